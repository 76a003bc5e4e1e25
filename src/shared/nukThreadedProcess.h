#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using TnukDoProcess = std::function<void()>;
using TnukLogMessageEvent = std::function<void(const QString &aMessage)>;

// A background thread that runs one callback over and over, waiting
// UpdateInterval milliseconds between the runs, until it is stopped. By
// default the callback runs on the thread that owns this object (the main
// thread) while the worker waits for it, so the worker only keeps time and the
// callback may touch the data model freely.
//
// A failing run does not end the thread: the failure goes to the crash log as
// a silent report and to the log callback, once per new message. Log lines are
// handed to the owner's thread; lines still queued when the object goes are
// dropped.
//
// Create it, then Start it; destroy it from the owner's thread, never from
// inside its own callback. Destruction stops the loop, wakes the wait and
// waits for the worker, so the callback is never running once the destructor
// has returned. A synchronised run that has not begun by then is dropped, so
// the owner never sees a run while it is being destroyed.
class TnukProcessThread : public QObject
{
    Q_OBJECT

public:
    TnukProcessThread(TnukDoProcess aProcess, int aInterval, const QString &aName,
                      QObject *aParent = nullptr);
    ~TnukProcessThread() override;

    TnukProcessThread(const TnukProcessThread &) = delete;
    TnukProcessThread &operator=(const TnukProcessThread &) = delete;

    // Starts the loop; a second call does nothing.
    void Start();
    // Ends the loop once the current run has returned, without waiting out the
    // interval. The log callback is unset first, so from here on no line
    // reaches it, not even the ones already queued.
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // True once the loop has ended (or was never started and was terminated).
    bool Finished() const { return FFinished; }

    // Ten times the creation interval while paused.
    void DoPause();
    void DoContinue();
    bool Paused() const { return FPaused; }
    // Ends the current wait at once; a call during a run makes the next wait
    // return at once.
    void UpdateNow();

    QString Name() const;
    // Also names the system thread for debuggers (its first 15 bytes).
    void SetName(const QString &aName);
    bool Synchronized() const { return FSynchronized; }
    void SetSynchronized(bool aValue) { FSynchronized = aValue; }
    TnukDoProcess OnProcess() const;
    void SetOnProcess(TnukDoProcess aProcess);
    TnukLogMessageEvent OnLogMessage() const { return FOnLogMessage; }
    void SetOnLogMessage(TnukLogMessageEvent aEvent) { FOnLogMessage = std::move(aEvent); }
    // Read at the start of each wait.
    int UpdateInterval() const { return FUpdateInterval; }
    void SetUpdateInterval(int aValue) { FUpdateInterval = aValue; }

private:
    void Execute();
    void RunProcess();
    void ServeSynchronized();
    void HandleFailure(const QString &aMessage, QString &aLastMessage);
    void WaitForEvent(int aMilliseconds);
    void SetEvent();
    void Log(const QString &aLine);
    void DeliverLogLines();
    void ApplyThreadName();

    // The event of the loop: manual reset, set by stop and UpdateNow.
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    bool FEventSet = false;

    std::atomic<bool> FContinueFetching{true};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    TnukLogMessageEvent FOnLogMessage; // owner's thread only
    TnukDoProcess FOnProcess;          // under FLock
    std::atomic<bool> FPaused{false};
    std::atomic<int> FUpdateInterval;
    const int FInternalInterval;
    std::atomic<bool> FSynchronized{true};
    QString FName; // under FLock

    // One synchronised run handed to the owner's thread, under FLock.
    bool FSyncPending = false;
    bool FSyncDone = false;
    bool FStopping = false;
    TnukDoProcess FSyncProcess;
    std::exception_ptr FSyncFailure;
    // Log lines of the worker waiting for the owner's thread, under FLock.
    std::vector<QString> FLogLines;

    std::thread FThread;
};
