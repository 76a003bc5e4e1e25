#include "nukThreadedFileLogger.h"

#include "nukCrashReport.h"

#include <QMutexLocker>

#include <chrono>

#include <sys/file.h>

namespace {

bool IsBlankChar(QChar c)
{
    return c.unicode() <= 0x20;
}

bool IsBlank(const QString &text)
{
    for (const QChar c : text) {
        if (!IsBlankChar(c))
            return false;
    }
    return true;
}

// Opens an existing file at its end or creates a missing one; other writers
// are kept out with an exclusive advisory lock, the nearest thing to a
// deny-write share mode here.
std::unique_ptr<QFile> OpenLogFile(const QString &fileName)
{
    auto file = std::make_unique<QFile>(fileName);
    const bool existed = file->exists();
    const QIODevice::OpenMode mode
        = existed ? (QIODevice::ReadWrite | QIODevice::Append) : QIODevice::WriteOnly;
    if (!file->open(mode)) {
        throw TnukFileLoggerError(
            QStringLiteral("Cannot %1 file \"%2\": %3")
                .arg(existed ? QStringLiteral("open") : QStringLiteral("create"), fileName,
                     file->errorString())
                .toStdString());
    }
    if (::flock(file->handle(), LOCK_EX | LOCK_NB) != 0) {
        throw TnukFileLoggerError(
            QStringLiteral("File \"%1\" is in use by another writer").arg(fileName).toStdString());
    }
    return file;
}

} // namespace

TnukFileLogger::TnukFileLogger()
    : FName(QStringLiteral("TnukFileLogger"))
{
    UpdateThreadName();
}

TnukFileLogger::~TnukFileLogger()
{
    Terminate();
    wait();
    // A logger that was never started still writes what it was given.
    try {
        WriteQueuedLines();
    } catch (...) {
        nukCrashReport::ReportSilent(QStringLiteral("TnukFileLogger.Destroy"),
                                     QStringLiteral("writing the last lines failed"));
    }
    QMutexLocker locker(&FLock);
    FFileStream.reset();
}

void TnukFileLogger::Add(const QString &aText)
{
    if (IsBlank(aText))
        return;
    {
        QMutexLocker locker(&FLock);
        if (FFilename.isEmpty())
            return;
        FLog.append(aText);
    }
    SetEvent();
}

void TnukFileLogger::Flush()
{
    SetEvent();
}

QString TnukFileLogger::Filename() const
{
    QMutexLocker locker(&FLock);
    return FFilename;
}

void TnukFileLogger::SetFilename(const QString &aFileName)
{
    {
        QMutexLocker locker(&FLock);
        if (aFileName == FFilename)
            return;
        FFilename = aFileName;
        FFileStream.reset();
        if (!aFileName.isEmpty()) {
            try {
                FFileStream = OpenLogFile(aFileName);
            } catch (...) {
                FFilename.clear();
                locker.unlock();
                UpdateThreadName();
                throw;
            }
        }
    }
    UpdateThreadName();
}

QString TnukFileLogger::Name() const
{
    QMutexLocker locker(&FLock);
    return FName;
}

void TnukFileLogger::SetName(const QString &aName)
{
    {
        QMutexLocker locker(&FLock);
        FName = aName;
    }
    UpdateThreadName();
}

void TnukFileLogger::UpdateThreadName()
{
    QMutexLocker locker(&FLock);
    setObjectName(FName + QStringLiteral(": ") + FFilename);
}

void TnukFileLogger::Terminate()
{
    FTerminated.store(true);
    TerminatedSet();
}

void TnukFileLogger::TerminatedSet()
{
    SetEvent();
}

void TnukFileLogger::SetEvent()
{
    {
        const std::lock_guard locker(FEventMutex);
        FEvent = true;
    }
    FEventCondition.notify_all();
}

void TnukFileLogger::WaitForEvent(int aMSecs)
{
    std::unique_lock locker(FEventMutex);
    // A negative interval waits for the event alone.
    if (aMSecs < 0)
        FEventCondition.wait(locker, [this] { return FEvent; });
    else
        FEventCondition.wait_for(locker, std::chrono::milliseconds(aMSecs),
                                 [this] { return FEvent; });
    FEvent = false;
}

void TnukFileLogger::WriteQueuedLines()
{
    QMutexLocker locker(&FLock);
    if (!FFileStream || !FFileStream->isOpen())
        return;
    while (!FLog.isEmpty()) {
        QByteArray bytes = FLog.takeFirst().toUtf8();
        bytes.append("\r\n");
        FFileStream->write(bytes);
        FFileStream->flush();
    }
}

void TnukFileLogger::run()
{
    while (!FTerminated.load()) {
        try {
            WaitForEvent(FUpdateInterval.load());
            WriteQueuedLines();
        } catch (const std::exception &e) {
            nukCrashReport::ReportSilent(QStringLiteral("TnukFileLogger.Execute"), e);
        } catch (...) {
            nukCrashReport::ReportSilent(QStringLiteral("TnukFileLogger.Execute"),
                                         QStringLiteral("unknown exception"));
        }
    }
    // A line added after the last drain but before the loop saw the
    // termination would otherwise be lost.
    try {
        WriteQueuedLines();
    } catch (const std::exception &e) {
        nukCrashReport::ReportSilent(QStringLiteral("TnukFileLogger.Execute"), e);
    } catch (...) {
        nukCrashReport::ReportSilent(QStringLiteral("TnukFileLogger.Execute"),
                                     QStringLiteral("unknown exception"));
    }
    QMutexLocker locker(&FLock);
    if (FFileStream)
        FFileStream->close();
}
