#include "nukCrashReport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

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

void fatalSignal(int sig)
{
    if (g_fatalFd >= 0) {
        writeAll(g_fatalFd, "\n*** fatal signal ");
        writeAll(g_fatalFd, strsignal(sig));
        writeAll(g_fatalFd, "\n");
        void *frames[64];
        const int n = backtrace(frames, 64);
        backtrace_symbols_fd(frames, n, g_fatalFd);
    }
    std::signal(sig, SIG_DFL);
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
    if (g_fatalFd >= 0) {
        void *frames[64];
        const int n = backtrace(frames, 64);
        backtrace_symbols_fd(frames, n, g_fatalFd);
    }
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
        if (!f.open(QIODevice::Append | QIODevice::Text))
            return;
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QString line = QStringLiteral("%1 [%2] %3: %4\n")
                                 .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                                      QString::number(quintptr(QThread::currentThreadId()), 16), where,
                                      message);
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
        g_fatalFd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                           0600);
    std::set_terminate(onTerminate);
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS})
        std::signal(sig, fatalSignal);
}

} // namespace nukCrashReport
