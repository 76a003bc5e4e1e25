#include "nukWebInterfaceClient.h"

#include "nukCrashReport.h"
#include "nukDataSetInfo.h"
#include "nukEventInfo.h"
#include "nukHTTPPostJson.h"
#include "nukHttpClient.h"
#include "nukJSONUtils.h"
#include "nukJsonNode.h"
#include "nukModules.h"
#include "nukPitchRepair.h"
#include "nukPlayers.h"
#include "nukPositionsInfo.h"
#include "nukTabletConfig.h"
#include "nukThreadHandOff.h"
#include "nukThreadedProcess.h"
#include "nukUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>

// The pool tasks' only way back to the client. The destructor empties it
// under the mutex, so a task either queues to a live client or to nobody.
struct TnukWebInterfaceClient::TLink
{
    QMutex Mutex;
    TnukWebInterfaceClient *Client = nullptr;
    // Set at shutdown: every post of the pool ends within about a second.
    std::atomic<bool> Cancelled{false};
    // Requests alive, wherever they are held (a pool task, a queued result,
    // a retry's timer).
    std::atomic<int> Requests{0};
    // Results of pool tasks waiting for the main thread, in arrival order;
    // under Mutex. One queued call drains them all.
    std::deque<std::function<void(TnukWebInterfaceClient &)>> Results;

    // Hands a result to the client's thread; dropped when the client is gone.
    void Post(std::function<void(TnukWebInterfaceClient &)> aResult)
    {
        QMutexLocker lock(&Mutex);
        if (!Client)
            return;
        Results.push_back(std::move(aResult));
        if (Results.size() == 1)
            QMetaObject::invokeMethod(Client, &TnukWebInterfaceClient::TakeResults,
                                      Qt::QueuedConnection);
    }
};

namespace {

// A pool task whose captures the pool thread sees as the main thread wrote
// them (see nukThreadHandOff.h).
struct TPoolTask
{
    std::function<void()> Work;
    void operator()()
    {
        nukHandOffAcquire(this);
        Work();
    }
};

} // namespace

// One request from its first attempt to its result. Address and port are
// copied on the main thread when the request starts, so a settings save that
// rebuilds the server list cannot pull them away under a running post.
struct TnukWebInterfaceClient::TRequest
{
    explicit TRequest(std::shared_ptr<TLink> aLink)
        : Link(std::move(aLink))
    {
        ++Link->Requests;
    }
    ~TRequest() { --Link->Requests; }
    TRequest(const TRequest &) = delete;
    TRequest &operator=(const TRequest &) = delete;

    const std::shared_ptr<TLink> Link;
    QString Text;
    TwisItemType Wit = witNone;
    bool Retry = false;
    QString Address;
    int Port = 0;
    QString URL;
    quint64 Generation = 0;
    int Failures = 0;
    std::optional<QString> QueueKey;
    // Order of the latest attempt among all attempts sent (see FNewestAnswerSent).
    quint64 Sent = 0;
    TRequestOwner Owner;
    QElapsedTimer Age;
    bool InFlight = false;  // an attempt is on its way
    bool Withdrawn = false; // no attempt after the one on its way
    bool Ended = false;     // the owner has heard of its end
    QString LastFailure;

    bool PastWindow() const { return Owner.WindowMs > 0 && Age.elapsed() >= Owner.WindowMs; }
};

namespace {

const int kMaxFailures = 10;

// The ping of the online rule; its answers also tell whether what is held is current.
const QString kPingRequest = QStringLiteral("{ \"Ping\": \"\"}");

// What went wrong in a post's error text, without the request it begins
// with: "Error on Post: " + the request's first 25 characters + "...".
QString TransportMessage(const QString &anError, const QString &aRequest)
{
    const QString prefix
        = QStringLiteral("Error on Post: ") + aRequest.left(25) + QStringLiteral("...");
    return anError.startsWith(prefix) ? anError.mid(prefix.size()).trimmed() : anError;
}

// Requests that change something at the server (as against reads): their end
// is told to the page that sent them, also when the data manager gives up.
bool IsCommandRequest(const QString &aText)
{
    static const QRegularExpression re(QStringLiteral("^\\s*\\{\\s*\"(Set|Add|Save)[A-Za-z]*\""));
    return re.match(aText).hasMatch();
}

QString num(int value)
{
    return QString::number(value);
}

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString guidText(const QString &guid)
{
    return JsonEscape(StripGUIDBraces(guid));
}

// What an entry says in words, for the pages that show it waiting or held.
QString quotedCaption(const QString &aText)
{
    const QString text = aText.simplified();
    return QLatin1Char('"') + (text.size() > 60 ? text.left(59) + QChar(0x2026) : text)
           + QLatin1Char('"');
}

QString atTime(TDateTime aTime)
{
    const QDateTime time = DateTimeToQDateTime(aTime);
    return aTime != 0 && time.isValid()
               ? QStringLiteral(" at ") + time.toString(QStringLiteral("HH:mm:ss"))
               : QString();
}

QString pitchFlags(bool anActualDamage, bool aRepaired, bool aHandled)
{
    QStringList flags;
    if (anActualDamage)
        flags << QStringLiteral("damaged");
    if (aRepaired)
        flags << QStringLiteral("repaired");
    if (aHandled)
        flags << QStringLiteral("handled");
    return flags.isEmpty()
               ? QString()
               : QStringLiteral(" (") + flags.join(QStringLiteral(", ")) + QLatin1Char(')');
}

bool isHostName(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^(?=.{1,253}$)[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return re.match(text).hasMatch();
}

} // namespace

TnukWebInterfaceClient::TnukWebInterfaceClient()
    : TnukWebInterfaceClient(TTimings{})
{}

TnukWebInterfaceClient::TnukWebInterfaceClient(const TTimings &aTimings, QObject *parent)
    : QObject(parent)
    , FTimings(aTimings)
    , FClock(&NowDateTime)
    , FLink(std::make_shared<TLink>())
{
    FSystemState = std::make_unique<TnukStateObject>();
    FSystemState->SetOnSystemStateChanged(
        [this](TnukStateKind o, TnukStateKind n) { SystemStateChanged(o, n); });
    FPreparations = std::make_unique<TnukPreparationInfo>();
    FPlayers = std::make_unique<TnukPlayers>();
    FExerciseNames = std::make_unique<TnukExerciseNames>();
    FPositions = std::make_unique<TnukPositionsInfo>();
    FDataSetInfo = std::make_unique<TnukDataSetInfo>();
    FSpeedAndHeartbeatInfo = std::make_unique<TnukSpeedAndHeartbeatInfo>();
    FEventInfo = std::make_unique<TnukEventInfo>();
    FPreparedExerciseInfo = std::make_unique<TnukPreparedExerciseInfo>();
    FHeatmap = std::make_unique<TnukPitchRepairHeatmap>();
    FPitchEvents = std::make_unique<TnukPitchRepairEvents>();
    FPitchLiveStreams = std::make_unique<TnukPitchRepairLiveStreams>();
    FOnlineCounter = 0;

    FLink->Client = this;
    FPool = new QThreadPool;
    // Posts to a dead server each hold a thread for up to 12.5 s while a
    // ping goes out every second; retry waits hold none.
    FPool->setMaxThreadCount(48);
    FPool->setExpiryTimeout(30000);

    // The worker keeps time only; each tick runs on the main thread, and the
    // interval is counted from the end of one tick to the start of the next.
    FSystemStateTimer = std::make_unique<TnukProcessThread>(
        [this] { SystemStateTimerTick(); }, FTimings.TickMs,
        QStringLiteral("TnukWebInterfaceClient.SystemStateTimer"));
    FSystemStateTimer->Start();
}

TnukWebInterfaceClient::~TnukWebInterfaceClient()
{
    Shutdown();
}

void TnukWebInterfaceClient::Shutdown()
{
    if (FShuttingDown)
        return;
    // Starting or stopping a recording later would surprise: such a command
    // dies with the client. Entries stay in the journal for the next start.
    for (const std::weak_ptr<TRequest> *held : {&FRecordingStart, &FRecordingStop}) {
        const std::shared_ptr<TRequest> request = held->lock();
        if (!request || request->Ended)
            continue;
        Log(1, (request->Wit == witRecordStart ? QStringLiteral("Start recording")
                                               : QStringLiteral("Stop recording"))
                   + (request->InFlight
                          ? QStringLiteral(" was on its way to the tracking server when the client "
                                           "closed; its answer is not waited for.")
                          : QStringLiteral(" was still waiting for the tracking server when the "
                                           "client closed; dropped, not sent.")));
    }
    if (const auto waiting = std::count_if(FJournal.Entries().begin(), FJournal.Entries().end(),
                                           [](const auto &e) { return !e.Held; });
        waiting > 0 && !FJournal.Filename().isEmpty())
        Log(1, QStringLiteral("%1 entr%2 kept for the tracking server in \"%3\"; sent when it "
                              "answers again.")
                   .arg(waiting)
                   .arg(waiting == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                   .arg(FJournal.Filename()));
    FShuttingDown = true;
    // A post waiting for memory gives up at once.
    FReplyBudget->Close();
    // Stops the worker and waits for it; no tick runs after this.
    FSystemStateTimer.reset();
    {
        QMutexLocker lock(&FLink->Mutex);
        FLink->Client = nullptr;
        FLink->Results.clear();
    }
    // A post to a dead or slow server could take 12.5 s: the posts in flight
    // are cancelled instead, and woken so that each ends at once, so the pool
    // is done long before the bound. No task outlives the client: none can
    // run into the program's end, when what it reports into is being torn
    // down.
    FLink->Cancelled = true;
    HttpWakeExchanges();
    const std::unique_ptr<QThreadPool> pool(std::exchange(FPool, nullptr));
    if (!pool->waitForDone(FTimings.ShutdownWaitMs)) {
        // Only a parse of a reply that arrived before the cancel can still run.
        nukCrashReport::ReportSilent(QStringLiteral("TnukWebInterfaceClient.Shutdown"),
                                     QStringLiteral("posts still running after %1 ms; waiting")
                                         .arg(FTimings.ShutdownWaitMs));
        pool->waitForDone();
    }
}

// ---- Subscribers and signals ----

void TnukWebInterfaceClient::subscribeToSignals(InukWebInterfaceSignals *aSubscriber)
{
    if (!aSubscriber)
        return;
    QMutexLocker lock(&FLock);
    if (std::find(FSubscribers.begin(), FSubscribers.end(), aSubscriber) == FSubscribers.end())
        FSubscribers.push_back(aSubscriber);
}

void TnukWebInterfaceClient::unsubscribeToSignals(InukWebInterfaceSignals *aSubscriber)
{
    QMutexLocker lock(&FLock);
    auto it = std::find(FSubscribers.begin(), FSubscribers.end(), aSubscriber);
    if (it != FSubscribers.end())
        FSubscribers.erase(it);
}

void TnukWebInterfaceClient::SignalSubscribers(TwisItemType aWit, int anID, const QString &aMessage)
{
    if (aWit == witNone)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, aWit, anID, aMessage] {
            FSignalMessage = aMessage;
            NotifySubscribers(this, aWit, anID);
            FSignalMessage.clear();
        },
        Qt::QueuedConnection);
}

void TnukWebInterfaceClient::NotifySubscribers(const void *aSender, TwisItemType aWit, int anID)
{
    if (FShuttingDown)
        return;
    QMutexLocker lock(&FLock);
    // A subscriber may unsubscribe itself or another one while it is called.
    const std::vector<InukWebInterfaceSignals *> snapshot = FSubscribers;
    for (InukWebInterfaceSignals *s : snapshot) {
        if (std::find(FSubscribers.begin(), FSubscribers.end(), s) == FSubscribers.end())
            continue;
        if (s->WebInterfaceIsSelected())
            s->WebInterfaceSignalChanged(aSender, aWit, anID);
    }
}

// ---- Logging and setters ----

void TnukWebInterfaceClient::Log(int aLevel, const QString &aText) const
{
    ModuleManagerLog(aLevel, aText);
}

void TnukWebInterfaceClient::SetLastError(const QString &Value)
{
    if (Value == FLastError)
        return;
    FLastError = Value;
    Log(1, Value);
}

void TnukWebInterfaceClient::SetDataSetGUID(const QString &Value)
{
    if (Value.isEmpty()) {
        FDataSetGUID.clear();
        return;
    }
    if (Value == FDataSetGUID)
        return;
    FSystemState->Clear();
    FPlayers->Clear();
    FPositions->Clear();
    FDataSetInfo->Clear();
    FSpeedAndHeartbeatInfo->DataClear();
    FEventInfo->DataClear();
    FPreparedExerciseInfo->Clear();
    FExerciseNames->Clear();
    FDataSetGUID = Value;
    TabletConfig()->SetSettingsReceived(false);
}

void TnukWebInterfaceClient::SetPreparationID(int Value)
{
    if (Value == FPreparationID)
        return;
    FPreparationID = Value;
    DoGetPlayers(Value);
}

void TnukWebInterfaceClient::DoSystemStateReset()
{
    // The entry under way waits for its own server to be chosen again (an
    // attempt on its way still ends as it ends).
    Withdraw(FEntryRequest);
    ++FGeneration;
    TabletConfig()->SetSettingsReceived(false);
    FOnlineCounter = 0;
    FLastError.clear();
    FSystemState->Clear();
    FPlayers->Clear();
    FExerciseNames->Clear();
    FPreparedExerciseInfo->Clear();
    FPreparations->Clear();
    // The old server's pitch data must neither be shown nor saved to the new one.
    FHeatmap->Clear();
    FHeatmap->SetDataReceived(false);
    FHeatmapGrid.reset();
    // The new server's heatmap is asked for at once.
    FHeatmapRequest.reset();
    FPitchEvents->Clear();
    FPitchEvents->SetDataReceived(false);
    // Nor may its athletes: what a new data set empties goes here too.
    FPositions->Clear();
    FDataSetInfo->Clear();
    FSpeedAndHeartbeatInfo->DataClear();
    FEventInfo->DataClear();
    // Nothing is held of the new server yet, so nothing is old either.
    FAnswering = false;
    FLastAnswer.invalidate();
    FPictureRequests.clear();
    FPictureOnItsWay.reset();
    // A read on its way to the old server holds up none of the new one's.
    FScheduledRead.reset();
    NotifySubscribers(FSystemState.get(), witSystemState, 0);
    // Pages that list athletes redraw from the emptied positions.
    NotifySubscribers(FPositions.get(), witPlayerData, 0);
}

// ---- Schedule ----

void TnukWebInterfaceClient::SystemStateTimerTick()
{
    if (FShuttingDown || !FProcessingProcedure)
        return;
    // A server that takes pings and never answers fails them only after the
    // response time-out; what it sent last is old long before.
    if (FAnswering && FLastAnswer.isValid() && FLastAnswer.elapsed() > FTimings.OldAfterMs)
        SetAnswering(false);
    if (FUpdateCounter <= 0 && FOnlineCounter > 0) {
        // A read whose reply takes longer than the tick is not asked for
        // again while it is on its way: replies would pile up, each holding
        // its bytes, and the same data would be read twice. It stays due, so
        // it goes out on the first tick after its reply.
        if (SendScheduledRead())
            FUpdateCounter = FUpdateEverySeconds;
    }
    --FUpdateCounter;
    DoPing();
}

bool TnukWebInterfaceClient::SendScheduledRead()
{
    if (const std::shared_ptr<TRequest> held = FScheduledRead.lock(); held && !held->Ended)
        return false;
    const std::function<void()> procedure = FProcessingProcedure;
    FSendingScheduled = true;
    procedure();
    FSendingScheduled = false;
    return true;
}

void TnukWebInterfaceClient::ProcessNow()
{
    if (FSystemStateTimer)
        FSystemStateTimer->UpdateNow();
}

void TnukWebInterfaceClient::AskNotForData()
{
    FProcessingProcedure = nullptr;
}

void TnukWebInterfaceClient::AskForState()
{
    FUpdateEverySeconds = 1;
    FProcessingProcedure = [this] { DoGetState(); };
}

void TnukWebInterfaceClient::AskForPositions()
{
    FUpdateEverySeconds = 1;
    FProcessingProcedure = [this] { DoGetPositions(); };
    Log(1, QStringLiteral("Initiate \"AskForPositions\""));
}

void TnukWebInterfaceClient::AskForSpeedAndHeartbeat()
{
    FUpdateEverySeconds = 5;
    FProcessingProcedure = [this] { DoGetSpeedAndHeartbeat(); };
}

void TnukWebInterfaceClient::AskForExerciseInfo(bool aPlayerData)
{
    FUpdateEverySeconds = 5;
    if (aPlayerData)
        FProcessingProcedure = [this] { DoGetExerciseInfo(); };
    else
        FProcessingProcedure = [this] { DoGetExerciseInfoOnly(); };
}

void TnukWebInterfaceClient::SystemStateChanged(TnukStateKind aOldState, TnukStateKind aNewState)
{
    if (aOldState == stkUnknown && (aNewState == stkOK || aNewState == stkReplay))
        DoGetPreparations();
}

// ---- What the client still lacks ----

void TnukWebInterfaceClient::CheckDatasetProps()
{
    if (FCheckingDatasetProps.exchange(true))
        return;
    CheckDatasetPropsStep(0, {});
}

// The steps run on the main thread, spaced by single-shot timers, so the
// lists they look at are never being rebuilt at the same moment.
void TnukWebInterfaceClient::CheckDatasetPropsStep(int aStep, std::vector<int> aPlayerIDs)
{
    if (FShuttingDown) {
        FCheckingDatasetProps = false;
        return;
    }
    const auto next = [this](int step, std::vector<int> ids) {
        QTimer::singleShot(FTimings.PropsSpacingMs, this, [this, step, ids = std::move(ids)] {
            CheckDatasetPropsStep(step, ids);
        });
    };
    switch (aStep) {
    case 0:
        if (!TabletConfig()->SettingsReceived()) {
            DoGetConfig();
            next(1, {});
            return;
        }
        [[fallthrough]];
    case 1:
        if (!FPreparations->Received()) {
            DoGetPreparations();
            next(4, {});
            return;
        }
        if (FPlayers->Received()) {
            std::vector<int> ids;
            for (int i = FPlayers->Count() - 1; i >= 0; --i) {
                const TnukPlayer *p = FPlayers->GetItem(i);
                if (p && p->PlayerID() > 0 && PictureLacking(p->PlayerID()))
                    ids.push_back(p->PlayerID());
            }
            CheckDatasetPropsStep(2, std::move(ids));
            return;
        }
        DoGetPlayers(FPreparationID);
        [[fallthrough]];
    case 3:
        if (!FPreparedExerciseInfo->Received()) {
            DoGetPreparedExercises();
            next(4, {});
            return;
        }
        FCheckingDatasetProps = false;
        return;
    case 2:
        // The list is as old as the run: a picture that came in since, or
        // that an earlier run's request still fetches (one that waited out
        // an outage), is not asked for again.
        while (!aPlayerIDs.empty() && !PictureLacking(aPlayerIDs.back()))
            aPlayerIDs.pop_back();
        if (aPlayerIDs.empty()) {
            CheckDatasetPropsStep(3, {});
            return;
        }
        // One picture on its way at a time: a server slow to answer (one
        // busy with the positions of thousands of athletes) would otherwise
        // get another request every spacing, each holding a pool thread and
        // its buffers until it is answered.
        if (const std::shared_ptr<TRequest> held = FPictureOnItsWay.lock(); held && !held->Ended) {
            next(2, std::move(aPlayerIDs));
            return;
        }
        {
            const std::shared_ptr<TRequest> request = PostPlayerPicture(aPlayerIDs.back());
            FPictureRequests[aPlayerIDs.back()] = request;
            FPictureOnItsWay = request;
        }
        aPlayerIDs.pop_back();
        next(2, std::move(aPlayerIDs));
        return;
    default: FCheckingDatasetProps = false; return;
    }
}

bool TnukWebInterfaceClient::PictureLacking(int aPlayerID)
{
    const TnukPlayer *player = FPlayers->PlayerByPlayerID(aPlayerID);
    const auto it = FPictureRequests.find(aPlayerID);
    if (!player || player->PictureExists() >= 0) {
        // Its picture is known: nothing to remember of its request.
        if (it != FPictureRequests.end() && it->second.expired())
            FPictureRequests.erase(it);
        return false;
    }
    if (it == FPictureRequests.end())
        return true;
    if (!it->second.expired())
        return false;
    FPictureRequests.erase(it);
    return true;
}

// ---- Whether what is held is current ----

void TnukWebInterfaceClient::NotePingEnd(const TRequest &aRequest, bool anAnswered)
{
    // Pings end in any order; the latest one sent that has ended decides.
    if (aRequest.Text != kPingRequest || aRequest.Sent < FPingDecided || IsStale(aRequest))
        return;
    FPingDecided = aRequest.Sent;
    if (anAnswered)
        FLastAnswer.start();
    SetAnswering(anAnswered);
}

void TnukWebInterfaceClient::SetAnswering(bool aAnswering)
{
    if (aAnswering == FAnswering)
        return;
    FAnswering = aAnswering;
    // An answer announces itself; a failure is reported only a retry wait
    // after it happened, and the pages mark their values at once.
    if (!aAnswering)
        SignalSubscribers(witSystemState, 0);
}

// ---- Request task ----

QString TnukWebInterfaceClient::ServerURL(const QString &anAddress, int aPort)
{
    if (aPort < 1 || aPort > 65535)
        return QString();
    const QString host = anAddress.trimmed();
    QHostAddress literal;
    if (literal.setAddress(host)) {
        if (literal.protocol() == QAbstractSocket::IPv6Protocol)
            return QStringLiteral("http://[%1]:%2").arg(literal.toString()).arg(aPort);
        if (literal.protocol() == QAbstractSocket::IPv4Protocol
            && host.count(QLatin1Char('.')) == 3)
            return QStringLiteral("http://%1:%2").arg(literal.toString()).arg(aPort);
    }
    // Dotted digits that are no IPv4 address are no host name either.
    static const QRegularExpression digitsOnly(QStringLiteral("^[0-9.]+$"));
    if (!isHostName(host) || digitsOnly.match(host).hasMatch())
        return QString();
    return QStringLiteral("http://%1:%2").arg(host).arg(aPort);
}

int TnukWebInterfaceClient::RequestsHeld() const
{
    return FLink->Requests.load();
}

void TnukWebInterfaceClient::SetReplyBudgetBytes(qint64 aBytes)
{
    FReplyBudget = std::make_shared<TnukMemoryBudget>(aBytes);
}

void TnukWebInterfaceClient::RunInPool(std::function<void()> aWork)
{
    if (!FPool)
        return;
    std::function<void()> task = TPoolTask{std::move(aWork)};
    nukHandOffRelease(task.target<TPoolTask>());
    FPool->start(std::move(task));
}

void TnukWebInterfaceClient::TakeResults()
{
    std::deque<std::function<void(TnukWebInterfaceClient &)>> results;
    {
        QMutexLocker lock(&FLink->Mutex);
        results.swap(FLink->Results);
    }
    for (const auto &result : results)
        result(*this);
}

std::shared_ptr<TnukWebInterfaceClient::TRequest>
TnukWebInterfaceClient::DoJSONPost(const QString &aJSONRequest, TwisItemType aWit,
                                   bool aRetryWhenFailed, const std::optional<QString> &aQueueKey)
{
    if (FShuttingDown)
        return nullptr;
    const TnukAvailableServer *server = TabletConfig()->SelectedServer();
    if (!server)
        return nullptr;
    auto request = std::make_shared<TRequest>(FLink);
    request->Text = aJSONRequest;
    request->Wit = aWit;
    request->Retry = aRetryWhenFailed;
    request->Address = server->IPAddress();
    request->Port = server->PortNr();
    request->URL = ServerURL(request->Address, request->Port);
    request->Generation = FGeneration;
    request->QueueKey = aQueueKey;
    request->Age.start();
    if (FSendingScheduled)
        FScheduledRead = request;
    StartAttempt(request);
    return request;
}

std::weak_ptr<TnukWebInterfaceClient::TRequest>
TnukWebInterfaceClient::PostOwned(const QString &aJSONRequest, TwisItemType aWit,
                                  TRequestOwner anOwner)
{
    const TnukAvailableServer *server = TabletConfig()->SelectedServer();
    if (FShuttingDown || !server)
        return {};
    auto request = std::make_shared<TRequest>(FLink);
    request->Text = aJSONRequest;
    request->Wit = aWit;
    request->Retry = true;
    request->Address = server->IPAddress();
    request->Port = server->PortNr();
    request->URL = ServerURL(request->Address, request->Port);
    request->Generation = FGeneration;
    request->Owner = std::move(anOwner);
    request->Age.start();
    std::weak_ptr<TRequest> handle = request;
    StartAttempt(request);
    return handle;
}

void TnukWebInterfaceClient::Withdraw(const std::weak_ptr<TRequest> &aRequest)
{
    const std::shared_ptr<TRequest> request = aRequest.lock();
    if (!request || request->Ended)
        return;
    request->Withdrawn = true;
    // A post on its way is not called back: its answer, or its failure, is
    // still its end.
    if (!request->InFlight)
        EndRequest(*request, TRequestEnd::Withdrawn, request->LastFailure);
}

void TnukWebInterfaceClient::EndRequest(TRequest &aRequest, TRequestEnd anEnd,
                                        const QString &aError)
{
    if (aRequest.Ended)
        return;
    aRequest.Ended = true;
    if (aRequest.Owner.OnEnd) {
        const auto onEnd = std::move(aRequest.Owner.OnEnd);
        aRequest.Owner.OnEnd = nullptr;
        onEnd(anEnd, aError);
    }
}

void TnukWebInterfaceClient::QueuedPostDone(const QString &aQueueKey)
{
    const auto it = FSpeedQueues.find(aQueueKey);
    if (it == FSpeedQueues.end())
        return;
    if (!it->second.HasPending) {
        FSpeedQueues.erase(it);
        return;
    }
    const QString text = it->second.Pending;
    it->second = TSpeedQueue();
    // The entry stays while the post is under way; a post that could not
    // start ends the queue.
    if (!DoJSONPost(text, witNone, false, aQueueKey))
        FSpeedQueues.erase(aQueueKey);
}

void TnukWebInterfaceClient::StartAttempt(const std::shared_ptr<TRequest> &aRequest)
{
    if (FShuttingDown || aRequest->Ended)
        return;
    if (aRequest->Withdrawn || aRequest->PastWindow()) {
        EndRequest(*aRequest, TRequestEnd::Withdrawn, aRequest->LastFailure);
        return;
    }
    if (aRequest->Retry && FOnlineCounter <= 0) {
        // Offline: wait without counting an attempt.
        QTimer::singleShot(FTimings.RetryWaitMs, this, [this, aRequest] { AfterWait(aRequest); });
        return;
    }
    if (aRequest->URL.isEmpty()) {
        const QString error = QStringLiteral("Error on Post: ") + aRequest->Text.left(25)
                              + QStringLiteral("...Invalid server address \"%1\" or port %2")
                                    .arg(aRequest->Address)
                                    .arg(aRequest->Port);
        aRequest->Sent = ++FAttemptsSent;
        AttemptDone(aRequest, error, nullptr);
        return;
    }
    aRequest->Sent = ++FAttemptsSent;
    aRequest->InFlight = true;
    std::shared_ptr<TLink> link = FLink;
    RunInPool([link, aRequest, budget = FReplyBudget] {
        const THttpCancelScope cancel(link->Cancelled);
        QString error;
        const std::shared_ptr<TParsed> parsed = PostAndParseJSON(
            budget, aRequest->URL, aRequest->Text, error, RequestMayRepeat(aRequest->Text));
        // The main thread then takes the positions over instead of reading
        // them; a client that is closing takes nothing.
        if (error.isEmpty() && !link->Cancelled)
            PrepareReply(*parsed);
        link->Post([aRequest, error, parsed](TnukWebInterfaceClient &client) {
            client.AttemptDone(aRequest, error, parsed);
        });
    });
}

void TnukWebInterfaceClient::AttemptDone(const std::shared_ptr<TRequest> &aRequest,
                                         const QString &aError,
                                         const std::shared_ptr<TParsed> &aParsed)
{
    if (FShuttingDown)
        return;
    aRequest->InFlight = false;
    NotePingEnd(*aRequest, aError.isEmpty() && aParsed && aParsed->Root);
    // The next speed of the camera goes out once this one has its answer
    // (or failed), so speeds reach it in the order they were asked for.
    if (aRequest->QueueKey)
        QueuedPostDone(*aRequest->QueueKey);
    if (aError.isEmpty()) {
        FinishRequest(aRequest, QString(), aParsed);
        return;
    }
    ++aRequest->Failures;
    aRequest->LastFailure = aError;
    QTimer::singleShot(FTimings.RetryWaitMs, this, [this, aRequest, aError] {
        if (FShuttingDown || aRequest->Ended)
            return;
        if (aRequest->Failures > kMaxFailures) {
            Log(1, QStringLiteral("Gave up after %1 failed attempts: ").arg(aRequest->Failures)
                       + aRequest->Text.left(25) + QStringLiteral("..."));
            // A command given up on is a failure for the page that sent it;
            // a read given up on is asked for again in its time.
            if (IsCommandRequest(aRequest->Text))
                FinishRequest(aRequest,
                              QStringLiteral("No answer to %1 attempts, the last: %2")
                                  .arg(aRequest->Failures)
                                  .arg(TransportMessage(aError, aRequest->Text)),
                              nullptr);
            else
                EndRequest(*aRequest, TRequestEnd::Failed, aError);
            return;
        }
        // Past its window a command's failed attempt is its end.
        if (!aRequest->Retry || aRequest->PastWindow()) {
            FinishRequest(aRequest, aError, nullptr);
            return;
        }
        AfterWait(aRequest);
    });
}

void TnukWebInterfaceClient::AfterWait(const std::shared_ptr<TRequest> &aRequest)
{
    if (FShuttingDown)
        return;
    // A command keeps going to the server it was given to, also after the
    // user switched servers: a marker or a recording stop must not be lost.
    // Only its result is dropped then.
    StartAttempt(aRequest);
}

bool TnukWebInterfaceClient::IsStale(const TRequest &aRequest) const
{
    if (aRequest.Generation != FGeneration)
        return true;
    const TnukAvailableServer *server = TabletConfig()->SelectedServer();
    return !server || server->IPAddress() != aRequest.Address || server->PortNr() != aRequest.Port;
}

void TnukWebInterfaceClient::FinishRequest(const std::shared_ptr<TRequest> &aRequest,
                                           const QString &aError,
                                           const std::shared_ptr<TParsed> &aParsed)
{
    if (FShuttingDown)
        return;
    // Its owner hears of the end also when the result is dropped: an entry
    // the server took is taken, whichever server is selected now.
    EndRequest(*aRequest, aError.isEmpty() ? TRequestEnd::Answered : TRequestEnd::Failed, aError);
    if (IsStale(*aRequest))
        return;
    TnukStateKind state = stkUnknown;
    int id = 0;
    QString message;
    if (!aError.isEmpty()) {
        message = aError;
        state = stkFailed;
        // A failed request's result is applied a retry wait after it failed,
        // so a request sent later may have been answered meanwhile: the
        // server was back by then, and the state that answer set stands.
        // The failure is still logged.
        const bool outdated = aRequest->Sent < FNewestAnswerSent;
        // What the pitch page reads as the save's result.
        if (aRequest->Wit == witAddPitchEvent || aRequest->Wit == witSetPitchEvent)
            FPitchEvents->SetLastPostSaved(false);
        if (!outdated)
            FSystemState->SetState(stkFailed);
        SetLastError(aError);
        if (!outdated) {
            FLastMessage = aError;
            FSystemState->SetStateDescription(aError);
        }
    } else {
        try {
            const bool isJson = aParsed->Root != nullptr;
            ProcessParsedReply(*aParsed, state, message, id, true);
            FLastMessage = message;
            if (isJson)
                FNewestAnswerSent = std::max(FNewestAnswerSent, aRequest->Sent);
        } catch (const std::exception &e) {
            SetLastError(aRequest->Text + QStringLiteral("\r\n") + QString::fromUtf8(e.what()));
        } catch (...) {
            SetLastError(aRequest->Text + QStringLiteral("\r\nunknown error"));
        }
    }
    int signalID = 0;
    if (aRequest->Wit == witPlayerPicture)
        signalID = id;
    else if (SignalCarriesState(aRequest->Wit))
        signalID = int(state);
    SignalSubscribers(aRequest->Wit, signalID,
                      SignalCarriesState(aRequest->Wit) ? message : QString());
    // A ping answer may be what the entries waited for.
    if (!FJournal.Entries().empty())
        PumpEntries();
}

void TnukWebInterfaceClient::DoPingServer(const TnukAvailableServer *aServer,
                                          TnukPingResult aCallback)
{
    if (!aServer || FShuttingDown)
        return;
    const QString guid = aServer->GUID();
    const QString url = ServerURL(aServer->IPAddress(), aServer->PortNr());
    const QString text = QStringLiteral("{\"Ping\":\"\" }");
    auto done
        = [this, guid, aCallback](const QString &error, const std::shared_ptr<TParsed> &parsed) {
              if (FShuttingDown)
                  return;
              // The settings may have rebuilt the server list meanwhile.
              TnukAvailableServer *server = TabletConfig()->ServerByGUID(guid);
              if (!server)
                  return;
              TnukStateKind state = stkUnknown;
              QString resultText;
              if (!error.isEmpty()) {
                  state = stkFailed;
                  resultText = error;
              } else {
                  int id = 0;
                  ProcessParsedReply(*parsed, state, resultText, id, false);
              }
              server->SetState(state);
              server->SetReason(resultText);
              if (aCallback)
                  aCallback(server, state, resultText);
          };
    if (url.isEmpty()) {
        const QString error = QStringLiteral("Error on Post: ") + text.left(25)
                              + QStringLiteral("...Invalid server address \"%1\" or port %2")
                                    .arg(aServer->IPAddress())
                                    .arg(aServer->PortNr());
        QMetaObject::invokeMethod(
            this, [done, error] { done(error, nullptr); }, Qt::QueuedConnection);
        return;
    }
    std::shared_ptr<TLink> link = FLink;
    RunInPool([link, url, text, done, budget = FReplyBudget] {
        const THttpCancelScope cancel(link->Cancelled);
        QString error;
        const std::shared_ptr<TParsed> parsed
            = PostAndParseJSON(budget, url, text, error, RequestMayRepeat(text));
        link->Post([done, error, parsed](TnukWebInterfaceClient &) { done(error, parsed); });
    });
}

// ---- Commands ----

void TnukWebInterfaceClient::DoPing()
{
    if (FOnlineCounter > 0)
        --FOnlineCounter;
    DoJSONPost(kPingRequest, witSystemState, false);
}

void TnukWebInterfaceClient::DoGetState()
{
    DoJSONPost(QStringLiteral("{\"GetState\": { \"Basestations\":\"1\", \"Transponders\":\"1\" }}"),
               witSystemState, false);
}

void TnukWebInterfaceClient::DoGetPreparations()
{
    if (FPreparations->Loading())
        return;
    DoJSONPost(QStringLiteral("{\"GetPreparations\":\"\" }"), witNone, false);
}

void TnukWebInterfaceClient::DoGetPositions()
{
    Log(2, QStringLiteral("DoGetPositions"));
    DoJSONPost(QStringLiteral("{\"GetPositions\":{\"BeginTimeMS\":\"%1\",\"EndTimeMS\":\"%2\"}}")
                   .arg(FPositions->BeginTimeMS())
                   .arg(FPositions->EndTimeMS()),
               witPlayerData, false);
}

void TnukWebInterfaceClient::DoGetPlayerPicture(int aPlayerID)
{
    PostPlayerPicture(aPlayerID);
}

std::shared_ptr<TnukWebInterfaceClient::TRequest>
TnukWebInterfaceClient::PostPlayerPicture(int aPlayerID)
{
    return DoJSONPost(QStringLiteral("{ \"GetPlayerPicture\":{\"PlayerID\":\"") + num(aPlayerID)
                          + QStringLiteral("\"}}"),
                      witPlayerPicture, true);
}

void TnukWebInterfaceClient::DoGetPlayers(int aPreparationID)
{
    if (FPlayers->Loading())
        return;
    FPlayers->SetReceived(false);
    FPlayers->SetPreparationID(aPreparationID);
    DoJSONPost(QStringLiteral("{ \"GetPlayers\":{\"PreparationID\":\"") + num(aPreparationID)
                   + QStringLiteral("\"}}"),
               witPlayerInfo, false);
}

void TnukWebInterfaceClient::DoStartRecording(int aPreperationID, int aDurationMin)
{
    DoRecordingCommand(QStringLiteral("{\"SetStartRecording\":{\"PreparationID\":\"")
                           + num(aPreperationID) + QStringLiteral("\", \"Duration\":\"")
                           + num(aDurationMin) + QStringLiteral("\"} }"),
                       witRecordStart, FRecordingStart, QStringLiteral("Start recording"));
}

void TnukWebInterfaceClient::DoStopRecording()
{
    DoRecordingCommand(QStringLiteral("{\"SetStopRecording\":\"\" }"), witRecordStop,
                       FRecordingStop, QStringLiteral("Stop recording"));
}

void TnukWebInterfaceClient::DoRecordingCommand(const QString &aJSONRequest, TwisItemType aWit,
                                                std::weak_ptr<TRequest> &aHeld,
                                                const QString &aCaption)
{
    if (const std::shared_ptr<TRequest> held = aHeld.lock(); held && !held->Ended) {
        Log(1, aCaption
                   + QStringLiteral(" is still waiting for the tracking server; not sent "
                                    "a second time."));
        return;
    }
    TRequestOwner owner;
    owner.WindowMs = FTimings.RecordingWindowMs;
    // Within its window the command retries as any other; past it, one that
    // is not on its way is withdrawn, so a command shown as failed never
    // happens later. Answers and failures are told the usual way.
    owner.OnEnd = [this, aWit, aCaption](TRequestEnd anEnd, const QString &aError) {
        if (anEnd != TRequestEnd::Withdrawn)
            return;
        const QString seconds = QString::number(FTimings.RecordingWindowMs / 1000.0, 'g', 3);
        const QString message
            = aError.isEmpty()
                  ? aCaption
                        + QStringLiteral(" was not sent: the tracking server did not answer "
                                         "within %1 s.")
                              .arg(seconds)
                  : aCaption
                        + QStringLiteral(" failed: no answer from the tracking server within "
                                         "%1 s. %2")
                              .arg(seconds, aError);
        SetLastError(message);
        SignalSubscribers(aWit, int(stkTimeOut), message);
    };
    aHeld = PostOwned(aJSONRequest, aWit, std::move(owner));
    QTimer::singleShot(FTimings.RecordingWindowMs, this, [this, held = aHeld] {
        if (const std::shared_ptr<TRequest> request = held.lock();
            request && !request->Ended && !request->InFlight)
            EndRequest(*request, TRequestEnd::Withdrawn, request->LastFailure);
    });
}

void TnukWebInterfaceClient::DoAddMarker(const QString &aDescription, TDateTime aTimestamp,
                                         const QString &aGUID, int aSymbol)
{
    AddEntry(QStringLiteral("SetMarker"),
             QStringLiteral("{\"SetMarker\":{\"Timestamp\":\"")
                 + JsonEscape(DateTimeToISO(aTimestamp)) + QStringLiteral("\",\"GUID\":\"")
                 + guidText(aGUID) + QStringLiteral("\",") + QStringLiteral("\"Description\":\"")
                 + JsonEscape(aDescription) + QStringLiteral("\", \"Symbol\":") + num(aSymbol)
                 + QStringLiteral("} }"),
             QStringLiteral("Marker ") + quotedCaption(aDescription) + atTime(aTimestamp));
}

void TnukWebInterfaceClient::DoStartExercise(const QString &aDescription, TDateTime aStartTime,
                                             const QString &aGUID)
{
    AddEntry(QStringLiteral("SetStartExercise"),
             QStringLiteral("{\"SetStartExercise\":{\"Timestamp\":\"")
                 + JsonEscape(DateTimeToISO(aStartTime)) + QStringLiteral("\",\"GUID\":\"")
                 + guidText(aGUID) + QStringLiteral("\",") + QStringLiteral("\"Description\":\"")
                 + JsonEscape(aDescription) + QStringLiteral("\"} }"),
             QStringLiteral("Start ") + quotedCaption(aDescription) + atTime(aStartTime));
}

void TnukWebInterfaceClient::DoStopExercise(TDateTime aEndTime, const QString &aGUID)
{
    AddEntry(QStringLiteral("SetStopExercise"),
             QStringLiteral("{\"SetStopExercise\":{\"Timestamp\":\"")
                 + JsonEscape(DateTimeToISO(aEndTime)) + QStringLiteral("\",\"GUID\":\"")
                 + guidText(aGUID) + QStringLiteral("\"} }"),
             QStringLiteral("Exercise stop") + atTime(aEndTime));
}

void TnukWebInterfaceClient::DoSetExerciseRemark(const QString &aGUID, const QString &aRemark)
{
    AddEntry(QStringLiteral("SetExerciseRemark"),
             QStringLiteral("{\"SetExerciseRemark\":{\"GUID\":\"") + guidText(aGUID)
                 + QStringLiteral("\",\"Remark\":\"") + JsonEscape(aRemark)
                 + QStringLiteral("\"}}"),
             QStringLiteral("Remark ") + quotedCaption(aRemark));
}

void TnukWebInterfaceClient::DoChangeEventTimestamp(const QString &aEventGUID, int aTimestampInMS)
{
    if (aEventGUID.isEmpty())
        return;
    DoJSONPost(QStringLiteral("{\"SetEventTimestamp\":{\"GUID\":\"") + guidText(aEventGUID)
                   + QStringLiteral("\", \"TimestampMS\":\"") + num(aTimestampInMS)
                   + QStringLiteral("\"} }"),
               witExerciseInfo, true);
}

void TnukWebInterfaceClient::DoFollowAthletes(const QString &aCam, const QString &aVestIDs)
{
    DoJSONPost(QStringLiteral("{ \"SetFollowTransponders\": { \"Camera\" : \"") + JsonEscape(aCam)
                   + QStringLiteral("\", \"VestIDs\" : \"") + JsonEscape(aVestIDs)
                   + QStringLiteral("\" } }"),
               witFollowTransponders, true);
}

void TnukWebInterfaceClient::DoAddExercise(int aExrID, const QString &aExrName)
{
    DoJSONPost(QStringLiteral("{\"SetAddExercise\":{\"ExerciseID\":\"") + num(aExrID)
                   + QStringLiteral("\", \"Name\":\"") + JsonEscape(aExrName)
                   + QStringLiteral("\" }}"),
               witAddExerciseParts, true);
}

void TnukWebInterfaceClient::DoGetSpeedAndHeartbeat()
{
    TnukSpeedAndHeartbeatInfo *info = FSpeedAndHeartbeatInfo.get();
    if (!info->Modified()) {
        if (info->EndTimeMS() != 0)
            return;
        // Live samples are refetched only on a clock second of 00, 05, ... 55.
        if (RoundHalfEven(FClock() * 86400.0) % 5 != 0)
            return;
    }
    if (info->TransponderID() == 0)
        return;
    DoJSONPost(QStringLiteral("{\"GetSpeedAndHeartbeat\":{\"tpid\":\"") + num(info->TransponderID())
                   + QStringLiteral("\",") + QStringLiteral("\"BeginTimeMS\":\"")
                   + num(info->BeginTimeMS()) + QStringLiteral("\",")
                   + QStringLiteral("\"EndTimeMS\":\"") + num(info->EndTimeMS())
                   + QStringLiteral("\"") + QStringLiteral(" }}"),
               witPlayerSpeedAndHeartbeat, false);
    if (info->EndTimeMS() == 0)
        DoGetEvents();
}

void TnukWebInterfaceClient::DoGetExerciseInfo()
{
    FExerciseInfoCounter = 1;
    Log(1, QStringLiteral("Initiate GetExerciseInfo"));
    {
        QMutexLocker lock(&FLock);
        for (int e = 0; e < FDataSetInfo->ExerciseInfoCount(); ++e) {
            TnukExerciseInfo *exercise = FDataSetInfo->GetExerciseInfo(e);
            for (int p = 0; p < exercise->PartCount(); ++p) {
                TnukExercisePartData *part = exercise->GetPart(p);
                if (part->DataReceived() < 0)
                    part->SetDataReceived(0);
            }
        }
    }
    DoJSONPost(QStringLiteral("{\"GetExerciseInfo\":\"\" }"), witExerciseInfo, false);
}

void TnukWebInterfaceClient::DoGetExerciseInfoOnly()
{
    DoJSONPost(QStringLiteral("{\"GetExerciseInfo\":{\"Info Only\":\"1\"} }"), witExerciseInfo,
               false);
}

void TnukWebInterfaceClient::DoGetExerciseInfoPart(const QString &aExerciseGUID, int aPartID)
{
    FUpdateCounter = FUpdateEverySeconds;
    DoJSONPost(QStringLiteral("{\"GetExerciseInfo\":{\"ExerciseGUID\":\"") + guidText(aExerciseGUID)
                   + QStringLiteral("\", \"PartID\" :") + num(aPartID) + QStringLiteral(" } }"),
               witExerciseInfo, true);
}

void TnukWebInterfaceClient::DoGetEvents()
{
    if (FEventInfo->Loading())
        return;
    DoJSONPost(QStringLiteral("{\"GetEvents\":\"\" }"), witEvents, false);
}

void TnukWebInterfaceClient::DoGetPreparedExercises()
{
    DoJSONPost(QStringLiteral("{\"GetPreparedExercises\":\"\" }"), witPreparedExercises, true);
}

void TnukWebInterfaceClient::DoGetConfig()
{
    DoJSONPost(QStringLiteral("{\"GetConfig\":\"\"}"), witGetConfig, true);
}

void TnukWebInterfaceClient::DoGetHeatmap()
{
    if (FHeatmap->DataReceived()) {
        SignalSubscribers(witHeatmap, 0);
        return;
    }
    // One at a time: its reply signals when it is in, and a heatmap may take
    // long to arrive and to read.
    if (const std::shared_ptr<TRequest> held = FHeatmapRequest.lock(); held && !held->Ended)
        return;
    FHeatmapRequest = DoJSONPost(QStringLiteral("{ \"GetHeatmap\": \"\" }"), witHeatmap, true);
}

void TnukWebInterfaceClient::DoSaveHeatmap()
{
    DoJSONPost(QStringLiteral("{\"SaveHeatmap\": ") + FHeatmap->ToJSON() + QStringLiteral("}"),
               witNone, true);
}

void TnukWebInterfaceClient::DoGetPitchEvents()
{
    if (FPitchEvents->DataReceived()) {
        SignalSubscribers(witPitchEvents, 0);
        return;
    }
    DoJSONPost(QStringLiteral("{\"GetPitchEvents\":\"\"}"), witPitchEvents, true);
}

void TnukWebInterfaceClient::DoSavePitchEvents()
{
    DoJSONPost(QStringLiteral("{\"SavePitchEvents\": ") + FPitchEvents->ToJSON()
                   + QStringLiteral("}"),
               witNone, true);
}

void TnukWebInterfaceClient::DoSetPitchEvent(int aPitchEventID, bool anActualDamage, bool aRepaired,
                                             bool aHandled)
{
    AddEntry(QStringLiteral("SetPitchEvent"),
             QStringLiteral("{ \"SetPitchEvent\": {\"eventId\": %1, \"actualDamage\": %2, "
                            "\"repaired\": %3, \"handled\": %4 }}")
                 .arg(num(aPitchEventID), flag(anActualDamage), flag(aRepaired), flag(aHandled)),
             QStringLiteral("Pitch event %1 marked").arg(aPitchEventID)
                 + pitchFlags(anActualDamage, aRepaired, aHandled));
}

void TnukWebInterfaceClient::DoAddPitchEvent(const QString &aEventType, int anXinMM, int anYinMM,
                                             bool anActualDamage, bool aRepaired, bool aHandled)
{
    AddEntry(QStringLiteral("AddPitchEvent"),
             QStringLiteral("{ \"AddPitchEvent\" : { \"eventName\": \"") + JsonEscape(aEventType)
                 + QStringLiteral("\", \"positionX\": %1, \"positionY\": %2,  \"actualDamage\": "
                                  "%3, \"repaired\": %4, \"handled\": %5 }}")
                       .arg(num(anXinMM), num(anYinMM), flag(anActualDamage), flag(aRepaired),
                            flag(aHandled)),
             QStringLiteral("Damage point ") + quotedCaption(aEventType)
                 + QStringLiteral(" at %1 m, %2 m")
                       .arg(QString::number(anXinMM / 1000.0, 'f', 1),
                            QString::number(anYinMM / 1000.0, 'f', 1))
                 + pitchFlags(anActualDamage, aRepaired, aHandled));
}

void TnukWebInterfaceClient::DoSetCameraPreset(const QString &aCam, const QString &aPreset)
{
    DoJSONPost(QStringLiteral("{\"SetCameraPreset\":{ \"Camera\": \"") + JsonEscape(aCam)
                   + QStringLiteral("\", \"Preset\":\"") + JsonEscape(aPreset)
                   + QStringLiteral("\"} }"),
               witNone, true);
}

void TnukWebInterfaceClient::DoSetPanTiltZoomSpeed(const QString &aCam, int aPanSpeed,
                                                   int aTiltSpeed, int aZoomSpeed)
{
    const QString text = QStringLiteral("{\"SetPTZSpeed\":{ \"Camera\": \"") + JsonEscape(aCam)
                         + QStringLiteral("\", \"PanSpeed\":\"") + num(aPanSpeed)
                         + QStringLiteral("\",\"TiltSpeed\":\"") + num(aTiltSpeed)
                         + QStringLiteral("\" ,") + QStringLiteral(" \"ZoomSpeed\":\"")
                         + num(aZoomSpeed) + QStringLiteral("\"} }");
    // One move sends one speed and a drag sends many; posted side by side,
    // a later stop could overtake an earlier speed and leave the camera
    // turning. So each camera's speeds are posted one after the other, and
    // while one is under way only the newest waits.
    const auto it = FSpeedQueues.find(aCam);
    if (it != FSpeedQueues.end()) {
        it->second.HasPending = true;
        it->second.Pending = text;
        return;
    }
    FSpeedQueues.emplace(aCam, TSpeedQueue());
    if (!DoJSONPost(text, witNone, false, aCam))
        FSpeedQueues.erase(aCam);
}

void TnukWebInterfaceClient::DoSetTransponderState(int aTPid, bool anActive)
{
    DoJSONPost(QStringLiteral("{ \"SetTransponderState\": {\"TPid\":\"") + num(aTPid)
                   + QStringLiteral("\", \"Active\":\"") + flag(anActive) + QStringLiteral("\"}}"),
               witNone, false);
}

void CreateWebInterfaceClient()
{
    auto client = std::make_unique<TnukWebInterfaceClient>();
    client->SetLastError(QString());
    DataManager = std::move(client);
}
