#pragma once

// Small helpers the benchmarks that run an event loop share.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/resource.h>

namespace nukbench {

// CPU time of this process (every thread, user and system), in seconds.
inline double CpuSecondsSelf()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for aMs.
inline void RunFor(int aMs)
{
    QEventLoop loop;
    QTimer::singleShot(aMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// A loopback port free at the moment of the call.
inline int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Whether something accepts connections on the loopback port within aMs
// (a server started with --quiet says nothing when it listens).
inline bool WaitForListener(int aPort, int aMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < aMs) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(aPort));
        if (socket.waitForConnected(200))
            return true;
        RunFor(50);
    }
    return false;
}

} // namespace nukbench
