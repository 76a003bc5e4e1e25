#pragma once

#include "nukAvailableServer.h"
#include "nukDateTime.h"
#include "nukStateObject.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TnukDataSetInfo;
class TnukEventInfo;
class TnukPreparationInfo;
class TnukPreparedExerciseInfo;
class TnukSpeedAndHeartbeatInfo;
class TnukExerciseNames;
class TnukPositionsInfo;
class TnukPlayers;
class TnukPitchRepairHeatmap;
class TnukHeatmapGrid;
class TnukPitchRepairEvents;
class TnukPitchRepairLiveStreams;

// The kind of result a signal announces. The ordinals are fixed: modules switch
// on them and the record signals travel with them.
enum TwisItemType : std::uint8_t {
    witNone,
    witSystemState,
    witPreparation,
    witPlayerData,
    witPlayerPicture,
    witRecordStart,
    witRecordStop,
    witMarker,
    witExerciseStart,
    witExerciseStop,
    witPlayerSpeedAndHeartbeat,
    witPlayerInfo,
    witExerciseInfo,
    witEvents,
    witExerciseNames,
    witPreparedExercises,
    witFollowTransponders,
    witAddExerciseParts,
    witGetConfig,
    witHeatmap,
    witPitchEvents,
    witSetPitchEvent,
    witAddPitchEvent,
    witExerciseRemark,
    // The entries the tracking server did not take (HeldEntries) changed.
    witHeldEntries,
};

// Whether a signal of this kind carries, as its ID, the TnukStateKind of the
// command's result: the commands whose outcome a page shows as done or failed.
constexpr bool SignalCarriesState(TwisItemType aWit)
{
    return aWit == witRecordStart || aWit == witRecordStop || aWit == witMarker
           || aWit == witExerciseStart || aWit == witExerciseStop || aWit == witExerciseRemark;
}

// What a subscriber of the data manager offers. Both operations are called on
// the main thread only.
class InukWebInterfaceSignals
{
public:
    virtual ~InukWebInterfaceSignals() = default;

    // A result of kind anItemType is available. anObject is the sender: the
    // data manager itself, or its system-state object for a reset. anID is the
    // player id for witPlayerPicture, the TnukStateKind ordinal of the result
    // for the kinds of SignalCarriesState, else 0.
    virtual void WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType, int anID)
        = 0;
    // Whether the subscriber wants signals now; asked at every delivery.
    virtual bool WebInterfaceIsSelected() = 0;
};

// An entry the user made (a marker, a remark, an exercise's start or stop, a
// damage point or its marks) that the tracking server did not take: it gave
// no answer to any attempt, or it now records another data set. It waits
// for the user to send it again or to discard it.
struct TnukHeldEntry
{
    quint64 ID = 0;
    TwisItemType Kind = witNone; // the signal its result comes with
    QString Caption;             // what the user entered, in words
    QString Reason;              // why it was not taken
};

// Result of a ping to any configured server. aServer is the entry as it is
// when the reply has arrived; a server that was removed meanwhile gets no call.
using TnukPingResult = std::function<void(TnukAvailableServer *aServer, TnukStateKind aState,
                                          const QString &aResultText)>;

// The data manager: everything outside the data layer reaches the tracking
// server through this interface, on the main thread. The objects handed out
// by the getters live as long as the data manager; callers never free them.
class InukDataManager
{
public:
    virtual ~InukDataManager() = default;

    virtual void subscribeToSignals(InukWebInterfaceSignals *aSubscriber) = 0;
    virtual void unsubscribeToSignals(InukWebInterfaceSignals *aSubscriber) = 0;
    virtual void DoSystemStateReset() = 0;
    virtual void DoGetPreparedExercises() = 0;
    virtual void DoGetPlayers(int aPreparationID) = 0;
    virtual void DoGetPlayerPicture(int aPlayerID) = 0;
    virtual void DoStartRecording(int aPreperationID, int aDurationMin) = 0;
    virtual void DoStopRecording() = 0;
    virtual void DoStartExercise(const QString &aDescription, TDateTime aStartTime,
                                 const QString &aGUID)
        = 0;
    virtual void DoStopExercise(TDateTime aEndTime, const QString &aGUID) = 0;
    virtual void DoSetExerciseRemark(const QString &aGUID, const QString &aRemark) = 0;
    virtual void DoAddMarker(const QString &aDescription, TDateTime aTimestamp,
                             const QString &aGUID, int aSymbol)
        = 0;
    virtual void DoPingServer(const TnukAvailableServer *aServer, TnukPingResult aCallback) = 0;
    virtual void DoPing() = 0;
    virtual void DoChangeEventTimestamp(const QString &aEventGUID, int aTimestampInMS) = 0;
    virtual void DoFollowAthletes(const QString &aCam, const QString &aVestIDs) = 0;
    virtual void DoAddExercise(int aExrID, const QString &aExrName) = 0;
    virtual void AskNotForData() = 0;
    virtual void AskForState() = 0;
    virtual void DoGetState() = 0;
    virtual void AskForPositions() = 0;
    virtual void DoGetPositions() = 0;
    virtual void AskForSpeedAndHeartbeat() = 0;
    virtual void DoGetSpeedAndHeartbeat() = 0;
    virtual void AskForExerciseInfo(bool aPlayerData) = 0;
    virtual void DoGetExerciseInfo() = 0;
    virtual void DoGetExerciseInfoOnly() = 0;
    virtual void DoGetEvents() = 0;
    virtual void DoSetPanTiltZoomSpeed(const QString &aCam, int aPanSpeed, int aTiltSpeed,
                                       int aZoomSpeed)
        = 0;
    virtual void DoSetCameraPreset(const QString &aCam, const QString &aPreset) = 0;
    virtual void DoSetTransponderState(int aTPid, bool anActive) = 0;
    virtual void DoGetHeatmap() = 0;
    virtual void DoSaveHeatmap() = 0;
    virtual void DoGetPitchEvents() = 0;
    virtual void DoSetPitchEvent(int aPitchEventID, bool anActualDamage, bool aRepaired,
                                 bool aHandled)
        = 0;
    virtual void DoAddPitchEvent(const QString &aEventType, int anXinMM, int anYinMM,
                                 bool anActualDamage, bool aRepaired, bool aHandled)
        = 0;
    virtual void DoSavePitchEvents() = 0;
    virtual void ProcessNow() = 0;

    virtual QString GetDataSetGUID() const = 0;
    virtual TnukDataSetInfo *GetDataSetInfo() const = 0;
    virtual TnukEventInfo *GetEventInfo() const = 0;
    virtual QString GetLastError() const = 0;
    virtual QString GetLastMessage() const = 0;
    // While subscribers hear a command's result: that reply's own message
    // (the server's "Reason", or why the post failed), which GetLastMessage
    // may no longer hold by then. Empty at any other time.
    virtual QString GetSignalMessage() const { return QString(); }
    virtual TnukPreparationInfo *GetPreparations() const = 0;
    virtual int GetPreparationID() const = 0;
    virtual TnukPreparedExerciseInfo *GetPreparedExerciseInfo() const = 0;
    virtual TnukSpeedAndHeartbeatInfo *GetSpeedAndHeartbeatInfo() const = 0;
    virtual TnukStateObject *GetSystemState() const = 0;
    virtual TnukExerciseNames *GetExerciseNames() const = 0;
    virtual TnukPositionsInfo *GetPositions() const = 0;
    virtual TnukPlayers *GetPlayers() const = 0;
    virtual TnukPitchRepairHeatmap *GetHeatmap() const = 0;
    // The grid of the heatmap as it is now, made where its reply was read;
    // null when there is none for it (the heatmap was changed another way).
    virtual std::shared_ptr<const TnukHeatmapGrid> GetHeatmapGrid() const { return nullptr; }
    virtual TnukPitchRepairEvents *GetPitchEvents() const = 0;
    virtual TnukPitchRepairLiveStreams *GetPitchLiveStreams() const = 0;
    virtual void SetLastError(const QString &Value) = 0;
    virtual void SetDataSetGUID(const QString &Value) = 0;
    virtual void SetPreparationID(int Value) = 0;
    // Whether what is held of the selected server is old: the server has
    // answered since it was chosen, but no longer does (its latest ping got no
    // answer, or none came for a few seconds). Pages show their live values
    // as not current meanwhile. A change is announced as witSystemState.
    virtual bool ValuesAreOld() const { return false; }
    // Milliseconds since the selected server last answered a ping; -1 before
    // its first answer.
    virtual qint64 MsSinceLastAnswer() const { return -1; }

    // Keeps the entries waiting for the server in that file from now on and
    // takes those it holds from an earlier run; they go out, in the order
    // they were made, once their server answers.
    virtual void OpenEntryJournal(const QString &aFilename) { (void)aFilename; }
    // The entries the server did not take, in the order they were made.
    virtual std::vector<TnukHeldEntry> HeldEntries() const { return {}; }
    // Sends held entries again (each to the server it was made for), or drops them.
    virtual void ResendEntries(const std::vector<quint64> &anIDs) { (void)anIDs; }
    virtual void DiscardEntries(const std::vector<quint64> &anIDs) { (void)anIDs; }
};

// The one data manager of the program, set by CreateWebInterfaceClient. The
// main window resets it at shutdown, which destroys the data manager while the
// event loop and the module manager still exist.
extern std::unique_ptr<InukDataManager> DataManager;
