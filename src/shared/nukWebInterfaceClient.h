#pragma once

#include "nukEntryJournal.h"
#include "nukHTTPPostJson.h"
#include "nukJsonNode.h"
#include "nukMemoryBudget.h"
#include "nukWebInterfaceTypes.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QThreadPool;
class TnukProcessThread;
struct TnukPreparedPositions;
struct TnukPreparedHeatmap;

// A reply value that a reader cannot take: ends the reply, earlier pairs stay.
class TnukReplyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The data manager: the one object that talks to the selected tracking server.
//
// Threading: every post runs on a pool of the client's own and only posts and
// parses; the parsed reply comes back by a queued call and is applied on the
// main thread, in the order the replies arrive. So modules, which read the data
// objects on the main thread, never see an object half rebuilt. Retries and
// their 1 s waits are single-shot timers on the main thread: a waiting retry
// holds no pool thread and never delays other requests. The 1 s schedule is a
// TnukProcessThread whose ticks run on the main thread.
class TnukWebInterfaceClient : public QObject, public InukDataManager
{
    Q_OBJECT

public:
    // Intervals of the schedule; tests shorten them.
    struct TTimings
    {
        int TickMs = 1000;         // the timer's wait after each tick
        int RetryWaitMs = 1000;    // the wait after a failed (or skipped) attempt
        int PropsSpacingMs = 100;  // spacing of the requests of CheckDatasetProps
        int ShutdownWaitMs = 3000; // how long destruction waits for cancelled posts to end
        int OldAfterMs = 2500;     // without an answer for this long, what is held counts as old
        // A recording start or stop only makes sense at once: no attempt of
        // one begins later than this after the press (an attempt already on
        // its way still ends as it ends).
        int RecordingWindowMs = 13000;
    };

    explicit TnukWebInterfaceClient(const TTimings &aTimings, QObject *parent = nullptr);
    TnukWebInterfaceClient();
    ~TnukWebInterfaceClient() override;

    // InukDataManager
    void subscribeToSignals(InukWebInterfaceSignals *aSubscriber) override;
    void unsubscribeToSignals(InukWebInterfaceSignals *aSubscriber) override;
    void DoSystemStateReset() override;
    void DoGetPreparedExercises() override;
    void DoGetPlayers(int aPreparationID) override;
    void DoGetPlayerPicture(int aPlayerID) override;
    void DoStartRecording(int aPreperationID, int aDurationMin) override;
    void DoStopRecording() override;
    void DoStartExercise(const QString &aDescription, TDateTime aStartTime,
                         const QString &aGUID) override;
    void DoStopExercise(TDateTime aEndTime, const QString &aGUID) override;
    void DoSetExerciseRemark(const QString &aGUID, const QString &aRemark) override;
    void DoAddMarker(const QString &aDescription, TDateTime aTimestamp, const QString &aGUID,
                     int aSymbol) override;
    void DoPingServer(const TnukAvailableServer *aServer, TnukPingResult aCallback) override;
    void DoPing() override;
    void DoChangeEventTimestamp(const QString &aEventGUID, int aTimestampInMS) override;
    void DoFollowAthletes(const QString &aCam, const QString &aVestIDs) override;
    void DoAddExercise(int aExrID, const QString &aExrName) override;
    void AskNotForData() override;
    void AskForState() override;
    void DoGetState() override;
    void AskForPositions() override;
    void DoGetPositions() override;
    void AskForSpeedAndHeartbeat() override;
    void DoGetSpeedAndHeartbeat() override;
    void AskForExerciseInfo(bool aPlayerData) override;
    void DoGetExerciseInfo() override;
    void DoGetExerciseInfoOnly() override;
    void DoGetEvents() override;
    void DoSetPanTiltZoomSpeed(const QString &aCam, int aPanSpeed, int aTiltSpeed,
                               int aZoomSpeed) override;
    void DoSetCameraPreset(const QString &aCam, const QString &aPreset) override;
    void DoSetTransponderState(int aTPid, bool anActive) override;
    void DoGetHeatmap() override;
    void DoSaveHeatmap() override;
    void DoGetPitchEvents() override;
    void DoSetPitchEvent(int aPitchEventID, bool anActualDamage, bool aRepaired,
                         bool aHandled) override;
    void DoAddPitchEvent(const QString &aEventType, int anXinMM, int anYinMM, bool anActualDamage,
                         bool aRepaired, bool aHandled) override;
    void DoSavePitchEvents() override;
    void ProcessNow() override;
    void OpenEntryJournal(const QString &aFilename) override;
    std::vector<TnukHeldEntry> HeldEntries() const override;
    void ResendEntries(const std::vector<quint64> &anIDs) override;
    void DiscardEntries(const std::vector<quint64> &anIDs) override;

    QString GetDataSetGUID() const override { return FDataSetGUID; }
    TnukDataSetInfo *GetDataSetInfo() const override { return FDataSetInfo.get(); }
    TnukEventInfo *GetEventInfo() const override { return FEventInfo.get(); }
    QString GetLastError() const override { return FLastError; }
    QString GetLastMessage() const override { return FLastMessage; }
    QString GetSignalMessage() const override { return FSignalMessage; }
    TnukPreparationInfo *GetPreparations() const override { return FPreparations.get(); }
    int GetPreparationID() const override { return FPreparationID; }
    TnukPreparedExerciseInfo *GetPreparedExerciseInfo() const override
    {
        return FPreparedExerciseInfo.get();
    }
    TnukSpeedAndHeartbeatInfo *GetSpeedAndHeartbeatInfo() const override
    {
        return FSpeedAndHeartbeatInfo.get();
    }
    TnukStateObject *GetSystemState() const override { return FSystemState.get(); }
    TnukExerciseNames *GetExerciseNames() const override { return FExerciseNames.get(); }
    TnukPositionsInfo *GetPositions() const override { return FPositions.get(); }
    TnukPlayers *GetPlayers() const override { return FPlayers.get(); }
    TnukPitchRepairHeatmap *GetHeatmap() const override { return FHeatmap.get(); }
    std::shared_ptr<const TnukHeatmapGrid> GetHeatmapGrid() const override;
    TnukPitchRepairEvents *GetPitchEvents() const override { return FPitchEvents.get(); }
    TnukPitchRepairLiveStreams *GetPitchLiveStreams() const override
    {
        return FPitchLiveStreams.get();
    }
    void SetLastError(const QString &Value) override;
    void SetDataSetGUID(const QString &Value) override;
    void SetPreparationID(int Value) override;
    bool ValuesAreOld() const override { return FLastAnswer.isValid() && !FAnswering; }
    qint64 MsSinceLastAnswer() const override
    {
        return FLastAnswer.isValid() ? FLastAnswer.elapsed() : -1;
    }

    // The client's lock: held while a reply other than GetState and Ping is
    // applied and while signals are delivered.
    void AcquireLock() { FLock.lock(); }
    void ReleaseLock() { FLock.unlock(); }

    // Announces a result after the current event handler has returned, with
    // the message subscribers read through GetSignalMessage meanwhile.
    void SignalSubscribers(TwisItemType aWit, int anID, const QString &aMessage = QString());

    void DoGetConfig();
    void DoGetExerciseInfoPart(const QString &aExerciseGUID, int aPartID);
    void DoGetPreparations();

    // Applies a reply text. aState, aMessage and anID are outputs (anID is kept
    // unless a picture reply names a player); aApplyPing false leaves a Ping
    // pair unapplied. Throws TnukReplyError (or std::exception) from a reader
    // after the pairs before it have been applied.
    void ProcessReply(const QString &aReply, TnukStateKind &aState, QString &aMessage, int &anID,
                      bool aApplyPing);
    // The same for a reply parsed already (on a pool thread); a null aRoot is
    // a reply that was no JSON, with the parser's aParseError.
    void ProcessReply(const TJsonNode *aRoot, const QString &aParseError, TnukStateKind &aState,
                      QString &aMessage, int &anID, bool aApplyPing);

    // Reads on the thread that parsed it what the main thread would spend
    // longest on in a reply (its positions list, its heatmap and that
    // heatmap's grid) into data of the reply's own, held in its budget share,
    // so that applying it only takes that data over. False (with the tree
    // dropped and ParseError set) when the budget refused the bytes.
    static bool PrepareReply(TnukParsedReply &aParsed);

    // Applies a reply as it comes from a pool thread (parsed, and prepared by
    // PrepareReply); what it holds is freed afterwards, a large reply's on
    // the pool. Outputs as for ProcessReply.
    void ProcessParsedReply(TnukParsedReply &aParsed, TnukStateKind &aState, QString &aMessage,
                            int &anID, bool aApplyPing);

    // Local wall-clock time as the speed and heart-rate rule sees it.
    void SetClock(std::function<TDateTime()> aClock) { FClock = std::move(aClock); }

    int OnlineCounter() const { return FOnlineCounter.load(); }
    int UpdateCounter() const { return FUpdateCounter.load(); }
    int ExerciseInfoCounter() const { return FExerciseInfoCounter; }

    // Requests not yet ended (result applied or dropped, or given up), waiting
    // retries and posts under way included.
    int RequestsHeld() const;

    // Stops the timer and every pending retry, and waits a bounded time for the
    // posts in flight; their results are dropped. Called by the destructor.
    void Shutdown();

    // The memory budget of the replies in flight: a reply holds its bytes in it
    // from its first byte to the end of its application (see TnukMemoryBudget).
    static constexpr qint64 kReplyBudgetBytes = 256 * 1024 * 1024;
    const TnukMemoryBudget &ReplyBudget() const { return *FReplyBudget; }
    // Replaces the budget for the posts started from now on.
    void SetReplyBudgetBytes(qint64 aBytes);

    // "http://" + host + ":" + port for a server whose address is an IPv4 or
    // IPv6 literal or a host name and whose port lies in 1..65535; empty otherwise.
    static QString ServerURL(const QString &anAddress, int aPort);

private:
    struct TRequest;
    struct TLink;
    // How a request ended, for the one that owns it (an entry, a recording
    // command): its reply came (whatever it said), its attempts failed for
    // good, or it was withdrawn before an attempt.
    enum class TRequestEnd { Answered, Failed, Withdrawn };
    struct TRequestOwner
    {
        std::function<void(TRequestEnd, const QString &aError)> OnEnd;
        // Above 0: no attempt begins later than this after the request.
        int WindowMs = 0;
    };
    // What a pool task hands back: the reply parsed, or the parser's complaint.
    using TParsed = TnukParsedReply;

    // The request, or null when nothing was sent (no server chosen, shutting
    // down). A request with a queue key belongs to that key's queue (see
    // DoSetPanTiltZoomSpeed).
    std::shared_ptr<TRequest> DoJSONPost(const QString &aJSONRequest, TwisItemType aWit,
                                         bool aRetryWhenFailed,
                                         const std::optional<QString> &aQueueKey = std::nullopt);
    // A retrying request whose end its owner hears of.
    std::weak_ptr<TRequest> PostOwned(const QString &aJSONRequest, TwisItemType aWit,
                                      TRequestOwner anOwner);
    // No further attempt: ends at once unless an attempt is on its way.
    void Withdraw(const std::weak_ptr<TRequest> &aRequest);
    void EndRequest(TRequest &aRequest, TRequestEnd anEnd, const QString &aError);
    void DoRecordingCommand(const QString &aJSONRequest, TwisItemType aWit,
                            std::weak_ptr<TRequest> &aHeld, const QString &aCaption);
    void QueuedPostDone(const QString &aQueueKey);
    void StartAttempt(const std::shared_ptr<TRequest> &aRequest);
    void AttemptDone(const std::shared_ptr<TRequest> &aRequest, const QString &aError,
                     const std::shared_ptr<TParsed> &aParsed);
    void AfterWait(const std::shared_ptr<TRequest> &aRequest);
    void FinishRequest(const std::shared_ptr<TRequest> &aRequest, const QString &aError,
                       const std::shared_ptr<TParsed> &aParsed);
    bool IsStale(const TRequest &aRequest) const;
    void RunInPool(std::function<void()> aWork);
    // Applies the results the pool tasks have handed over, in their order.
    void TakeResults();

    // Entries: kept in the journal, sent one at a time in the order made,
    // each to its own server once it answers.
    void AddEntry(const QString &aCommand, const QString &aRequest, const QString &aCaption);
    void PumpEntries();
    void EntryEnded(quint64 anID, TRequestEnd anEnd, const QString &aError);
    void LogJournalWrite();

    void NotifySubscribers(const void *aSender, TwisItemType aWit, int anID);
    void SystemStateTimerTick();
    // Sends the scheduled read unless the last one is still on its way (then
    // it stays due); true when it went.
    bool SendScheduledRead();
    void SystemStateChanged(TnukStateKind aOldState, TnukStateKind aNewState);
    void CheckDatasetProps();
    // aPlayerIDs are taken from the back.
    void CheckDatasetPropsStep(int aStep, std::vector<int> aPlayerIDs);
    std::shared_ptr<TRequest> PostPlayerPicture(int aPlayerID);
    // The player is known and its picture neither reported nor being fetched.
    bool PictureLacking(int aPlayerID);
    // A ping to the selected server ended, answered or not.
    void NotePingEnd(const TRequest &aRequest, bool anAnswered);
    void SetAnswering(bool aAnswering);
    void Log(int aLevel, const QString &aText) const;

    void ProcessGetState(const TJsonNode &aValue);
    void ProcessPing(const TJsonNode &aValue, TnukStateKind &aState, QString &aMessage,
                     bool aApplyPing);
    void ProcessGetPositions(const TJsonNode &aValue);
    void ProcessGetExerciseInfo(const TJsonNode &aValue);
    void ProcessGetSpeedAndHeartbeat(const TJsonNode &aValue);
    void ProcessGetEvents(const TJsonNode &aValue);
    void ProcessGetPreparations(const TJsonNode &aValue);
    void ProcessGetPlayers(const TJsonNode &aValue);
    void ProcessGetPlayerPicture(const TJsonNode &aValue, int &anID);
    void ProcessGetPreparedExercises(const TJsonNode &aValue);
    void ProcessGetExerciseNames(const TJsonNode &aValue);
    void ProcessSetExercise(const TJsonNode &aValue, TnukStateKind &aState, QString &aMessage);
    void ProcessSetRecording(const TJsonNode &aValue, TnukStateKind &aState);
    void ProcessSetEventTimestamp(const TJsonNode &aValue);
    void ProcessGetConfig(const TJsonNode &aValue);
    void ProcessGetHeatmap(const TJsonNode &aValue);
    void ProcessGetPitchEvents(const TJsonNode &aValue);
    void ProcessSetPitchEvent(const TJsonNode &aValue);
    void ProcessAddPitchEvent(const TJsonNode &aValue);

    QRecursiveMutex FLock;
    std::unique_ptr<TnukProcessThread> FSystemStateTimer;
    QString FLastError;
    int FUpdateEverySeconds = 1;
    std::atomic<int> FUpdateCounter{0};
    std::unique_ptr<TnukPreparationInfo> FPreparations;
    std::unique_ptr<TnukStateObject> FSystemState;
    std::unique_ptr<TnukPlayers> FPlayers;
    std::unique_ptr<TnukPositionsInfo> FPositions;
    std::unique_ptr<TnukExerciseNames> FExerciseNames;
    std::vector<InukWebInterfaceSignals *> FSubscribers;
    int FPreparationID = 0;
    QString FLastMessage;
    QString FSignalMessage;
    std::unique_ptr<TnukPreparedExerciseInfo> FPreparedExerciseInfo;
    std::unique_ptr<TnukDataSetInfo> FDataSetInfo;
    std::unique_ptr<TnukSpeedAndHeartbeatInfo> FSpeedAndHeartbeatInfo;
    std::unique_ptr<TnukEventInfo> FEventInfo;
    QString FDataSetGUID;
    std::atomic<bool> FCheckingDatasetProps{false};
    std::function<void()> FProcessingProcedure;
    std::atomic<int> FOnlineCounter{0};
    std::unique_ptr<TnukPitchRepairHeatmap> FHeatmap;
    // The grid made with the heatmap's last reading; shown only while the
    // heatmap is still as that reading left it.
    std::shared_ptr<const TnukHeatmapGrid> FHeatmapGrid;
    // The heatmap request under way: a large heatmap takes long to arrive
    // and to read, and the page asks every second until one is held.
    std::weak_ptr<TRequest> FHeatmapRequest;
    std::unique_ptr<TnukPitchRepairEvents> FPitchEvents;
    std::unique_ptr<TnukPitchRepairLiveStreams> FPitchLiveStreams;
    int FExerciseInfoCounter = 0;
    // Pan-tilt-zoom speeds, one queue per camera: one post under way at a
    // time, and of those asked for meanwhile only the latest waits, so the
    // last speed asked for (the stop) is the last to reach the camera.
    struct TSpeedQueue
    {
        bool HasPending = false;
        QString Pending;
    };
    std::map<QString, TSpeedQueue> FSpeedQueues;
    // The picture requests of CheckDatasetProps still under way, by player:
    // a picture being fetched is not asked for again.
    std::map<int, std::weak_ptr<TRequest>> FPictureRequests;
    // The picture request of CheckDatasetProps last sent.
    std::weak_ptr<TRequest> FPictureOnItsWay;
    // Whether the selected server answers its pings: set by an answer, cleared
    // by a ping that failed or by OldAfterMs without an answer. FLastAnswer is
    // invalid until its first answer since it was chosen.
    bool FAnswering = false;
    QElapsedTimer FLastAnswer;
    // Send order of the ping whose end last decided FAnswering.
    quint64 FPingDecided = 0;
    TnukEntryJournal FJournal;
    QString FJournalWriteError; // logged once until a write succeeds again
    quint64 FEntrySent = 0;     // the entry under way, 0 for none
    std::weak_ptr<TRequest> FEntryRequest;
    // The recording commands still held: a second press adds no second one.
    std::weak_ptr<TRequest> FRecordingStart;
    std::weak_ptr<TRequest> FRecordingStop;
    // The read the schedule sent last, and whether the schedule is sending one now.
    std::weak_ptr<TRequest> FScheduledRead;
    bool FSendingScheduled = false;

    TTimings FTimings;
    std::function<TDateTime()> FClock;
    // Raised by every reset: results of requests started before it are dropped.
    quint64 FGeneration = 0;
    // Attempts are numbered as they are sent. A failure of an attempt sent
    // before the newest one whose reply was applied no longer tells whether
    // the server is there, and leaves the state alone.
    quint64 FAttemptsSent = 0;
    quint64 FNewestAnswerSent = 0;
    bool FShuttingDown = false;
    // Outlives the client: pool tasks reach the client only through it.
    std::shared_ptr<TLink> FLink;
    std::shared_ptr<TnukMemoryBudget> FReplyBudget
        = std::make_shared<TnukMemoryBudget>(kReplyBudgetBytes);
    // The pool thread's reading of the reply being applied, if any.
    TnukPreparedPositions *FPreparedPositions = nullptr;
    TnukPreparedHeatmap *FPreparedHeatmap = nullptr;
    QThreadPool *FPool = nullptr; // owned; its posts are cancelled and waited for at shutdown
};

// A state text of a reply as a state kind, compared exactly; a missing value
// or an unlisted text gives stkUnknown, and "Unknown" gives stkInformation.
TnukStateKind StateKindFromText(const TJsonNode *value);

// Creates the data manager and publishes it in DataManager. Call once, on the
// main thread, before anything asks for data.
void CreateWebInterfaceClient();
