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
#include <sys/stat.h>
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
// A rotation puts the new log under the same descriptor number (dup2 swaps
// it in one step), so the handler always writes to the current log.
int g_fatalFd = -1;

// The log g_fatalFd writes to.
QString &fatalPath()
{
    static QString p;
    return p;
}

// A dead server adds a report a second: the log is rotated at this size, and
// the one before it kept beside it.
constexpr qint64 kRotateBytes = 1024 * 1024;

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString previousLogPath(const QString &path)
{
    return path + QStringLiteral(".1");
}

// Reports can hold server texts: readable by the user only, from creation on,
// and also when the log was made by something else or before this rule held.
bool openLog(QFile &f)
{
    if (!f.open(QIODevice::Append, kOwnerOnly))
        return false;
    f.setPermissions(kOwnerOnly);
    return true;
}

int openFatalFd(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::fchmod(fd, 0600);
    return fd;
}

// Called with the lock held and f open on the log.
void rotateIfFull(QFile &f, const QString &path, qint64 adding)
{
    if (f.size() == 0 || f.size() + adding <= kRotateBytes)
        return;
    f.close();
    QFile::remove(previousLogPath(path));
    QFile::rename(path, previousLogPath(path));
    if (!openLog(f))
        return;
    if (g_fatalFd >= 0 && path == fatalPath()) {
        const int fd = openFatalFd(path);
        if (fd >= 0) {
            ::dup2(fd, g_fatalFd);
            ::close(fd);
        }
    }
}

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
        if (!openLog(f))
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
        const QByteArray bytes = line.toUtf8();
        rotateIfFull(f, path, bytes.size());
        if (f.isOpen())
            f.write(bytes);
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
    if (g_fatalFd < 0) {
        QMutexLocker l(&lock());
        g_fatalFd = openFatalFd(path);
        fatalPath() = path;
    }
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
