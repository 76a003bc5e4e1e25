#pragma once

#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

// Raised by the file-name setter when the log file can be neither opened nor
// created; the logger then has no file.
class TnukFileLoggerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Appends text lines to a log file from a thread of its own, so that callers on
// any thread never wait for the disk. Lines are kept in memory until the writer
// is woken, or at the latest every UpdateInterval milliseconds. Without a file
// name every line is dropped. The writer takes the queued lines in one swap
// and writes them outside the queue's lock, so an Add waits at most for that
// swap, never for the write.
//
// The thread is created idle; the owner starts it with Start(). Destruction
// stops the thread after it has written every line handed to it before.
class TnukFileLogger : public QThread
{
    Q_OBJECT
public:
    TnukFileLogger();
    ~TnukFileLogger() override;

    void Start() { start(); }

    // Any thread. Texts that are blank once control characters and blanks are
    // trimmed, and every text while no file name is set, are dropped; the
    // others are queued as they are.
    void Add(const QString &aText);
    // Wakes the writer, so the queued lines are written now.
    void Flush();

    QString Filename() const;
    // Opens (appending) or creates the file; raises TnukFileLoggerError and
    // leaves the name empty when that fails. The same name again does nothing.
    void SetFilename(const QString &aFileName);

    QString Name() const;
    void SetName(const QString &aName);

    int UpdateInterval() const { return FUpdateInterval.load(); }
    void SetUpdateInterval(int aMSecs) { FUpdateInterval.store(aMSecs); }

    // Tells the thread to end; it writes what is queued before it does.
    void Terminate();
    bool IsTerminated() const { return FTerminated.load(); }

protected:
    void run() override;
    virtual void TerminatedSet();

private:
    void SetEvent();
    void WaitForEvent(int aMSecs);
    void WriteQueuedLines();
    void UpdateThreadName();

    // Manual-reset event: stays set until the writer takes it.
    // Standard primitives rather than QWaitCondition: the thread sanitizer
    // can follow them (it cannot see the mutex being released inside Qt's wait).
    std::mutex FEventMutex;
    std::condition_variable FEventCondition;
    bool FEvent = false;

    // Guards FLog, FFilename and FName; held for a moment only, never for
    // the disk.
    mutable QMutex FLock;
    QStringList FLog;
    std::atomic<int> FUpdateInterval{5000};
    QString FFilename;
    QString FName;
    // Guards FFileStream: the setter reopens the file while the writer may be
    // writing. Taken before FLock where both are held.
    QMutex FFileLock;
    std::unique_ptr<QFile> FFileStream;
    std::atomic<bool> FTerminated{false};
};
