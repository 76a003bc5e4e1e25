#pragma once

// The loopback tools end cleanly on SIGTERM and SIGINT. The handler only sets
// a flag, since quitting from inside a signal handler would not be safe; a
// timer of the event loop reads it.

#include <QCoreApplication>
#include <QTimer>

#include <csignal>

namespace nuktools {

inline volatile std::sig_atomic_t g_stopRequested = 0;

inline void QuitOnTerminateSignals(QCoreApplication &anApp)
{
    const auto request = [](int) { g_stopRequested = 1; };
    std::signal(SIGINT, request);
    std::signal(SIGTERM, request);
    auto *poll = new QTimer(&anApp);
    QObject::connect(poll, &QTimer::timeout, &anApp, [] {
        if (g_stopRequested)
            QCoreApplication::quit();
    });
    poll->start(100);
}

} // namespace nuktools
