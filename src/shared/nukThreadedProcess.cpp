#include "nukThreadedProcess.h"

#include "nukCrashReport.h"

#include <QThread>

#include <chrono>
#include <pthread.h>

TnukProcessThread::TnukProcessThread(TnukDoProcess aProcess, int aInterval, const QString &aName,
                                     QObject *aParent)
    : QObject(aParent)
    , FOnProcess(std::move(aProcess))
    , FUpdateInterval(aInterval)
    , FInternalInterval(aInterval)
    , FName(aName)
{
    // The loop flag is set here and nowhere else: a body that set it on entry
    // could undo a stop that came between Start and its first statement.
}

TnukProcessThread::~TnukProcessThread()
{
    FContinueFetching = false;
    {
        std::lock_guard l(FLock);
        FStopping = true;
        FEventSet = true;
        // A run the owner has not begun is dropped rather than run here.
        FSyncPending = false;
        FSyncProcess = nullptr;
    }
    FChanged.notify_all();
    if (FThread.joinable())
        FThread.join();
}

void TnukProcessThread::Start()
{
    if (FThread.joinable() || FFinished)
        return;
    FThread = std::thread([this] { Execute(); });
}

void TnukProcessThread::Terminate()
{
    FOnLogMessage = nullptr;
    FTerminated = true;
    FContinueFetching = false;
    SetEvent();
    if (!FThread.joinable())
        FFinished = true;
}

void TnukProcessThread::DoPause()
{
    if (!FPaused) {
        FPaused = true;
        FUpdateInterval = 10 * FInternalInterval;
    }
}

void TnukProcessThread::DoContinue()
{
    if (FPaused) {
        FPaused = false;
        FUpdateInterval = FInternalInterval;
    }
}

void TnukProcessThread::UpdateNow()
{
    SetEvent();
}

QString TnukProcessThread::Name() const
{
    std::lock_guard l(FLock);
    return FName;
}

void TnukProcessThread::SetName(const QString &aName)
{
    {
        std::lock_guard l(FLock);
        FName = aName;
    }
    if (FThread.joinable() && !FFinished) {
        // The system allows 15 bytes and a terminator; a failure only costs
        // the debugger its label.
        const QByteArray name = aName.toUtf8().left(15);
        pthread_setname_np(FThread.native_handle(), name.constData());
    }
}

TnukDoProcess TnukProcessThread::OnProcess() const
{
    std::lock_guard l(FLock);
    return FOnProcess;
}

void TnukProcessThread::SetOnProcess(TnukDoProcess aProcess)
{
    std::lock_guard l(FLock);
    FOnProcess = std::move(aProcess);
}

void TnukProcessThread::Execute()
{
    ApplyThreadName();
    const QString name = Name();
    Log(name + QStringLiteral(".Execute: Begin"));
    QString lastMessage;
    while (FContinueFetching && !FTerminated) {
        // Everything is caught here: an exception leaving a thread would end
        // the whole program, and one failing run must not end the timer.
        try {
            RunProcess();
        } catch (const std::exception &e) {
            HandleFailure(QString::fromUtf8(e.what()), lastMessage);
        } catch (...) {
            HandleFailure(QStringLiteral("Unknown exception"), lastMessage);
        }
        WaitForEvent(FUpdateInterval);
    }
    Log(name + QStringLiteral(".Execute: End"));
    FFinished = true;
}

void TnukProcessThread::RunProcess()
{
    TnukDoProcess process = OnProcess();
    if (!process)
        return;
    if (!FSynchronized) {
        process();
        return;
    }
    std::unique_lock l(FLock);
    if (FStopping)
        return;
    FSyncProcess = std::move(process);
    FSyncPending = true;
    FSyncDone = false;
    FSyncFailure = nullptr;
    // Bound to this object: the call is dropped if the object goes first.
    QMetaObject::invokeMethod(this, &TnukProcessThread::ServeSynchronized, Qt::QueuedConnection);
    FChanged.wait(l, [this] { return FSyncDone || FStopping; });
    if (FSyncDone && FSyncFailure) {
        std::exception_ptr failure = FSyncFailure;
        FSyncFailure = nullptr;
        l.unlock();
        std::rethrow_exception(failure);
    }
}

void TnukProcessThread::ServeSynchronized()
{
    TnukDoProcess process;
    {
        std::lock_guard l(FLock);
        if (!FSyncPending)
            return;
        FSyncPending = false;
        process = std::move(FSyncProcess);
        FSyncProcess = nullptr;
    }
    std::exception_ptr failure;
    try {
        process();
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard l(FLock);
        FSyncDone = true;
        FSyncFailure = failure;
    }
    FChanged.notify_all();
}

void TnukProcessThread::HandleFailure(const QString &aMessage, QString &aLastMessage)
{
    // The remembered message starts empty, so a failure without a message is
    // never reported; a repeated one is reported once only.
    if (aMessage == aLastMessage)
        return;
    aLastMessage = aMessage;
    const QString name = Name();
    nukCrashReport::ReportSilent(name + QStringLiteral(".Execute"), aMessage);
    Log(name + QStringLiteral(".Execute: ") + aMessage);
}

void TnukProcessThread::WaitForEvent(int aMilliseconds)
{
    std::unique_lock l(FLock);
    const bool set = FChanged.wait_for(l, std::chrono::milliseconds(qMax(0, aMilliseconds)),
                                       [this] { return FEventSet; });
    if (set && !FStopping)
        FEventSet = false;
}

void TnukProcessThread::SetEvent()
{
    {
        std::lock_guard l(FLock);
        FEventSet = true;
    }
    FChanged.notify_all();
}

void TnukProcessThread::Log(const QString &aLine)
{
    if (QThread::currentThread() == thread()) {
        if (FOnLogMessage)
            FOnLogMessage(aLine);
        return;
    }
    // Lines wait under the lock and one queued call delivers them all, so the
    // owner's thread takes them over through the lock rather than through a
    // copy made on this thread (which the thread sanitizer cannot follow
    // through Qt's event queue).
    bool first = false;
    {
        std::lock_guard l(FLock);
        FLogLines.push_back(aLine);
        first = FLogLines.size() == 1;
    }
    if (first)
        QMetaObject::invokeMethod(this, &TnukProcessThread::DeliverLogLines, Qt::QueuedConnection);
}

void TnukProcessThread::DeliverLogLines()
{
    std::vector<QString> lines;
    {
        std::lock_guard l(FLock);
        lines.swap(FLogLines);
    }
    // The callback is looked up when the lines arrive, so a line queued
    // before Terminate reaches nobody.
    for (const QString &line : lines)
        if (FOnLogMessage)
            FOnLogMessage(line);
}

void TnukProcessThread::ApplyThreadName()
{
    const QByteArray name = Name().toUtf8().left(15);
    pthread_setname_np(pthread_self(), name.constData());
}
