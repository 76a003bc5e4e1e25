#include "nukCrashReport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace nukCrashReport {
namespace {

QMutex &lock()
{
    static QMutex m;
    return m;
}

QString &overridePath()
{
    static QString p;
    return p;
}

// Opened once by InstallHandlers, so the signal handler needs no allocation.
int g_fatalFd = -1;

void writeAll(int fd, const char *s)
{
    size_t n = strlen(s);
    while (n > 0) {
        const ssize_t w = ::write(fd, s, n);
        if (w <= 0)
            return;
        s += w;
        n -= size_t(w);
    }
}

// strsignal() may allocate and translate; a signal handler may not.
const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGBUS: return "SIGBUS";
    default: return "signal";
    }
}

void fatalSignal(int sig)
{
    if (g_fatalFd >= 0) {
        writeAll(g_fatalFd, "\n*** fatal ");
        writeAll(g_fatalFd, signalName(sig));
        writeAll(g_fatalFd, "\n");
        void *frames[64];
        const int n = backtrace(frames, 64);
        backtrace_symbols_fd(frames, n, g_fatalFd);
    }
    // The handler was installed with SA_RESETHAND: raising again ends the
    // program the default way (core dump included).
    std::raise(sig);
}

void onTerminate()
{
    QString what = QStringLiteral("terminate called");
    if (auto e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception &ex) {
            what = QStringLiteral("uncaught exception: ") + QString::fromUtf8(ex.what());
        } catch (...) {
            what = QStringLiteral("uncaught exception of unknown type");
        }
    }
    ReportSilent(QStringLiteral("terminate"), what);
    // The SIGABRT handler writes the backtrace.
    std::abort();
}

} // namespace

QString LogFilePath()
{
    QMutexLocker l(&lock());
    if (!overridePath().isEmpty())
        return overridePath();
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Corvantis/qtx3D/crash.log");
}

void SetLogFilePath(const QString &path)
{
    QMutexLocker l(&lock());
    overridePath() = path;
}

void ReportSilent(const QString &where, const QString &message)
{
    try {
        const QString path = LogFilePath();
        QMutexLocker l(&lock());
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // Reports can hold server texts: readable by the user only, from creation on.
        if (!f.open(QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return;
        // One report per line, so a message cannot forge further reports.
        QString text = message;
        text.replace(QLatin1String("\r\n"), QLatin1String(" | "))
            .replace(QLatin1Char('\n'), QLatin1String(" | "))
            .replace(QLatin1Char('\r'), QLatin1String(" | "));
        const QString line
            = QStringLiteral("%1 [%2] %3: %4\n")
                  .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                       QString::number(quintptr(QThread::currentThreadId()), 16), where, text);
        f.write(line.toUtf8());
    } catch (...) {
        // A report must never become a second failure.
    }
}

void ReportSilent(const QString &where, const std::exception &e)
{
    ReportSilent(where, QString::fromUtf8(e.what()));
}

void InstallHandlers()
{
    const QString path = LogFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (g_fatalFd < 0)
        g_fatalFd = ::open(QFile::encodeName(path).constData(),
                           O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    // backtrace() loads its unwinder on first use, which allocates: do that now,
    // not inside a signal handler.
    void *frames[4];
    backtrace(frames, 4);
    // A stack overflow leaves no stack for the handler: give it one of its own.
    static std::vector<char> altStack(size_t(std::max<long>(SIGSTKSZ, 64 * 1024)));
    stack_t ss{};
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    sigaltstack(&ss, nullptr);
    std::set_terminate(onTerminate);
    struct sigaction sa
    {
    };
    sa.sa_handler = fatalSignal;
    sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS})
        sigaction(sig, &sa, nullptr);
}

} // namespace nukCrashReport
