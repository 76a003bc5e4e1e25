// The floor of the idle measurements: a Qt Widgets application that shows one
// maximised, empty window on the same display and does nothing else. What it
// costs idle is what any window of this toolkit costs there. With
// NUK_STALL_PROBE_LOG set it runs the client's event-loop probe from 5 s
// after its start until SIGTERM and appends its worst gap to that file, the
// floor of the client's stall figures on the same machine at the same time.
#include "nukStallProbe.h"

#include <QApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

void onTerminate(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &c, 1);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Idle floor"));
    window.showMaximized();

    const QString log = QString::fromLocal8Bit(qgetenv("NUK_STALL_PROBE_LOG"));
    std::unique_ptr<TnukStallProbe> probe;
    if (!log.isEmpty() && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) == 0) {
        probe = std::make_unique<TnukStallProbe>();
        QTimer::singleShot(5000, probe.get(), [&probe] { probe->Start(); });
        struct sigaction sa = {};
        sa.sa_handler = onTerminate;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        auto *notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, &window);
        QObject::connect(notifier, &QSocketNotifier::activated, &window, [] {
            char c = 0;
            [[maybe_unused]] const ssize_t n = ::read(g_pipe[1], &c, 1);
            QApplication::quit();
        });
    }
    const int result = QApplication::exec();
    if (probe) {
        probe->Stop();
        QFile file(log);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            file.write(probe->Summary() + '\n');
    }
    return result;
}
