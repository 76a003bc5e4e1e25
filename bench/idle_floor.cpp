// The floor of the idle measurements: a Qt Widgets application that shows one
// maximised, empty window on the same display and does nothing else. What it
// costs idle is what any window of this toolkit costs there. With
// NUK_STALL_PROBE_LOG set it runs the client's event-loop probe from 5 s
// after its start until SIGTERM and appends its worst gap to that file, the
// floor of the client's stall figures on the same machine at the same time.
// With NUK_START_PROBE_LOG set it appends, once its window has painted for the
// first time, the time from its exec to that paint (first_paint_ms=): the
// floor of the client's start. The exec is the moment the measuring script
// gives in NUK_EXEC_CLOCK_NS (CLOCK_MONOTONIC), or else the process's start
// as the kernel counts it (10 ms ticks).
#include "nukStallProbe.h"

#include <QApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <ctime>
#include <memory>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

void onTerminate(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &c, 1);
}

double clockMs(clockid_t aClock)
{
    timespec t{};
    clock_gettime(aClock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Milliseconds since the exec of this process.
double sinceExecMs()
{
    bool ok = false;
    const qint64 execNs = qEnvironmentVariable("NUK_EXEC_CLOCK_NS").toLongLong(&ok);
    if (ok)
        return clockMs(CLOCK_MONOTONIC) - double(execNs) / 1e6;
    // The 22nd field of /proc/self/stat: the start in ticks since the boot.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    return clockMs(CLOCK_BOOTTIME) - fields.at(19).toDouble() * 1e3 / double(sysconf(_SC_CLK_TCK));
}

// The empty window, which notes its first paint.
class TFloorWindow : public QWidget
{
public:
    explicit TFloorWindow(QString aLog)
        : FLog(std::move(aLog))
    {}

protected:
    void paintEvent(QPaintEvent *anEvent) override
    {
        QWidget::paintEvent(anEvent);
        if (FLog.isEmpty())
            return;
        QFile file(FLog);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            file.write("first_paint_ms=" + QByteArray::number(sinceExecMs(), 'f', 1) + '\n');
        FLog.clear();
    }

private:
    QString FLog;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TFloorWindow window(QString::fromLocal8Bit(qgetenv("NUK_START_PROBE_LOG")));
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
