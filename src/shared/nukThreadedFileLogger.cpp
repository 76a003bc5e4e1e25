#include "nukThreadedFileLogger.h"

#include "nukCrashReport.h"

#include <QMutexLocker>

#include <chrono>
#include <exception>
#include <utility>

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
    QMutexLocker locker(&FFileLock);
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
    // The file lock waits for a write under way; the queue's lock is taken
    // only to change the name, so Add goes on while the file opens.
    std::exception_ptr failure;
    {
        QMutexLocker fileLocker(&FFileLock);
        {
            QMutexLocker locker(&FLock);
            if (aFileName == FFilename)
                return;
        }
        FFileStream.reset();
        if (!aFileName.isEmpty()) {
            try {
                FFileStream = OpenLogFile(aFileName);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        QMutexLocker locker(&FLock);
        FFilename = FFileStream ? aFileName : QString();
    }
    UpdateThreadName();
    if (failure)
        std::rethrow_exception(failure);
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
    // The lines are swapped out under the queue's lock and written under the
    // file's alone: callers of Add meanwhile queue into an empty list.
    QMutexLocker fileLocker(&FFileLock);
    if (!FFileStream || !FFileStream->isOpen())
        return;
    QStringList lines;
    {
        QMutexLocker locker(&FLock);
        lines.swap(FLog);
    }
    // In blocks, so a long queue needs no second copy of itself in memory.
    constexpr qsizetype kBlockBytes = 64 * 1024;
    QByteArray block;
    block.reserve(kBlockBytes + 1024);
    for (const QString &line : std::as_const(lines)) {
        block += line.toUtf8();
        block += "\r\n";
        if (block.size() >= kBlockBytes) {
            FFileStream->write(block);
            block.clear();
        }
    }
    if (!block.isEmpty())
        FFileStream->write(block);
    FFileStream->flush();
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
    QMutexLocker locker(&FFileLock);
    if (FFileStream)
        FFileStream->close();
}
