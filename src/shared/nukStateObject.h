#pragma once

#include <QString>
#include <QStringList>

#include "nukKeyIndex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// State of the installation and of each of its parts. The ordinal indexes
// the state image lists directly, so the order is fixed.
enum TnukStateKind : std::uint8_t {
    stkUnknown,
    stkOK,
    stkRecording,
    stkInformation,
    stkWarning,
    stkError,
    stkFailed,
    stkTimeOut,
    stkReplay,
};

inline constexpr int StateKindCount = stkReplay + 1;

// Called before the new state is stored, so the handler still reads the old
// one from the object.
using TOnSystemStateChanged = std::function<void(TnukStateKind aOldState, TnukStateKind aNewState)>;

// True for a stream location the video player may be given: an rtsp:// or
// rtsps:// address with a host and nothing that a player could take as an
// option (no white space or control characters).
bool IsPlayableStreamLocation(const QString &location);

class TnukStateObject;

// A part of the state tree that reports changes to the root.
class TnukStateBaseObject
{
public:
    explicit TnukStateBaseObject(TnukStateObject *AOwner)
        : FOwner(AOwner)
    {}
    TnukStateBaseObject(const TnukStateBaseObject &) = delete;
    TnukStateBaseObject &operator=(const TnukStateBaseObject &) = delete;
    virtual ~TnukStateBaseObject() = default;

    TnukStateObject *Owner() const { return FOwner; }
    // Marks the root Modified, when there is one.
    void SetModified();

protected:
    TnukStateObject *FOwner; // not owned
};

// The recording part of the installation.
class TnukDataStateObject : public TnukStateBaseObject
{
public:
    explicit TnukDataStateObject(TnukStateObject *AOwner)
        : TnukStateBaseObject(AOwner)
    {}

    void Clear();

    bool Recording() const { return FRecording; }
    void SetRecording(bool value) { FRecording = value; }
    int RemainingInMS() const { return FRemainingInMS; }
    void SetRemainingInMS(int value) { FRemainingInMS = value; }
    int DurationInMS() const { return FDurationInMS; }
    void SetDurationInMS(int value) { FDurationInMS = value; }
    TnukStateKind State() const { return FState; }
    void SetState(TnukStateKind value) { FState = value; }
    const QString &Reason() const { return FReason; }
    void SetReason(const QString &value) { FReason = value; }
    const QString &DatasetGUID() const { return FDatasetGUID; }
    // Another data set at the server invalidates everything known of the
    // installation: a different text clears the whole tree first, then is
    // stored and marks the root Modified. An equal text does nothing.
    void SetDatasetGUID(const QString &value);

private:
    bool FRecording = false;
    int FRemainingInMS = 0;
    int FDurationInMS = 0;
    TnukStateKind FState = stkUnknown;
    QString FReason;
    QString FDatasetGUID;
};

class TnukCameraStateObject : public TnukStateBaseObject
{
public:
    explicit TnukCameraStateObject(TnukStateObject *AOwner)
        : TnukStateBaseObject(AOwner)
    {}

    // True when an item of the following list equals aVestID, ignoring case.
    bool IsFollowingVest(const QString &aVestID) const;
    // Throws std::out_of_range for a position outside the preset list.
    QString GetPreset(int aIndex) const;
    QString Preset(int aIndex) const { return GetPreset(aIndex); }
    int PresetCount() const { return int(FPresets.size()); }

    // The two lists as texts: items separated by ';' only (spaces belong to
    // the items); an empty text is an empty list.
    QString Following() const;
    void SetFollowing(const QString &value);
    QString Presets() const;
    void SetPresets(const QString &value);

    const QString &Filename() const { return FFilename; }
    void SetFilename(const QString &value) { FFilename = value; }
    bool Recording() const { return FRecording; }
    void SetRecording(bool value) { FRecording = value; }
    const QString &Camera() const { return FCamera; }
    void SetCamera(const QString &value) { FCamera = value; }
    // The camera's id at the server.
    int CamIndex() const { return FID; }
    void SetCamIndex(int value) { FID = value; }
    qint64 Filesize() const { return FFilesize; }
    void SetFilesize(qint64 value) { FFilesize = value; }
    TnukStateKind State() const { return FState; }
    void SetState(TnukStateKind value) { FState = value; }
    const QString &Reason() const { return FReason; }
    void SetReason(const QString &value) { FReason = value; }
    bool PTZ() const { return FPTZ; }
    void SetPTZ(bool value) { FPTZ = value; }
    // As the server sent it; check with IsPlayableStreamLocation before playing.
    const QString &RTSPStream() const { return FRTSPStream; }
    void SetRTSPStream(const QString &value) { FRTSPStream = value; }

private:
    QString FFilename;
    bool FRecording = false;
    QString FCamera;
    int FID = 0;
    qint64 FFilesize = 0;
    TnukStateKind FState = stkUnknown;
    QStringList FFollowing;
    QString FReason;
    bool FPTZ = false;
    QString FRTSPStream;
    QStringList FPresets;
};

// The cameras; rebuilt from every state reply, so nobody may keep pointers
// to its items across replies (look a camera up again by CamIndex).
class TnukCamerasStateObject : public TnukStateBaseObject
{
public:
    explicit TnukCamerasStateObject(TnukStateObject *AOwner)
        : TnukStateBaseObject(AOwner)
    {}

    // Empties the list; State and Reason stay.
    void Clear() { FCameras.clear(); }
    // Always appends (no lookup), in state stkOK.
    TnukCameraStateObject *AddCamera(int aIndex, const QString &aDescription, bool aPTZ);
    int Count() const { return int(FCameras.size()); }
    // The first camera with that id at the server, or nullptr.
    TnukCameraStateObject *CamByIndex(int aCamIndex) const;
    // Throws std::out_of_range for a position outside the list.
    TnukCameraStateObject *GetItems(int aIndex) const;
    TnukCameraStateObject *Item(int aIndex) const { return GetItems(aIndex); }

    TnukStateKind State() const { return FState; }
    void SetState(TnukStateKind value) { FState = value; }
    const QString &Reason() const { return FReason; }
    void SetReason(const QString &value) { FReason = value; }

private:
    std::vector<std::unique_ptr<TnukCameraStateObject>> FCameras;
    TnukStateKind FState = stkUnknown;
    QString FReason;
};

class TnukBallTrackingStateObject : public TnukStateBaseObject
{
public:
    explicit TnukBallTrackingStateObject(TnukStateObject *AOwner)
        : TnukStateBaseObject(AOwner)
    {}

    const QString &Name() const { return FName; }
    void SetName(const QString &value) { FName = value; }
    bool Recording() const { return FRecording; }
    void SetRecording(bool value) { FRecording = value; }
    int ActiveCameras() const { return FActiveCameras; }
    void SetActiveCameras(int value) { FActiveCameras = value; }
    bool Active() const { return FActive; }
    void SetActive(bool value) { FActive = value; }
    TnukStateKind State() const { return FState; }
    void SetState(TnukStateKind value) { FState = value; }
    int ConfiguredCameras() const { return FConfiguredCameras; }
    void SetConfiguredCameras(int value) { FConfiguredCameras = value; }
    int ID() const { return FID; }
    void SetID(int value) { FID = value; }
    const QString &Reason() const { return FReason; }
    void SetReason(const QString &value) { FReason = value; }

private:
    QString FName;
    bool FRecording = false;
    int FActiveCameras = 0;
    bool FActive = false;
    TnukStateKind FState = stkUnknown;
    int FConfiguredCameras = 0;
    int FID = 0;
    QString FReason;
};

// The ball-tracking servers; rebuilt from every state reply like the cameras.
class TnukBallTrackingServersStateObject : public TnukStateBaseObject
{
public:
    explicit TnukBallTrackingServersStateObject(TnukStateObject *AOwner)
        : TnukStateBaseObject(AOwner)
    {}

    // Empties the list; State and Reason stay.
    void Clear() { FBallTrackings.clear(); }
    // Always appends (no lookup), in state stkUnknown.
    TnukBallTrackingStateObject *AddBallTracking(int aIndex, const QString &aDescription);
    int Count() const { return int(FBallTrackings.size()); }
    // Throws std::out_of_range for a position outside the list.
    TnukBallTrackingStateObject *GetItems(int aIndex) const;
    TnukBallTrackingStateObject *Items(int aIndex) const { return GetItems(aIndex); }

    TnukStateKind State() const { return FState; }
    void SetState(TnukStateKind value) { FState = value; }
    const QString &Reason() const { return FReason; }
    void SetReason(const QString &value) { FReason = value; }

private:
    std::vector<std::unique_ptr<TnukBallTrackingStateObject>> FBallTrackings;
    TnukStateKind FState = stkUnknown;
    QString FReason;
};

class TnukBasestationStateObject : public TnukIndexedItem<QString, TnukBasestationStateObject>
{
public:
    explicit TnukBasestationStateObject(const QString &aBSName)
        : FBSName(aBSName)
    {}

    // Values back to zero; the name stays.
    void Clear();

    int DBValue() const { return FDBValue; }
    void SetDBValue(int value) { FDBValue = value; }
    bool Failed() const { return FFailed; }
    void SetFailed(bool value) { FFailed = value; }
    int NormValue() const { return FNormValue; }
    void SetNormValue(int value) { FNormValue = value; }
    const QString &BSName() const { return FBSName; }
    void SetBSName(const QString &value) { ChangeKey(FBSName, value); }

private:
    int FDBValue = 0;
    bool FFailed = false;
    int FNormValue = 0;
    QString FBSName;
};

// One tracking system (one per field) with its base stations, keyed by name.
class TnukQTXStateObject : public TnukStateBaseObject
{
public:
    TnukQTXStateObject(TnukStateObject *AOwner, int aFieldID, const QString &aDescription);

    // Everything but FieldID and Description back to empty; base stations freed.
    void Clear();
    int BaseStationCount() const { return int(FBaseStations.size()); }
    // The base station of that name (exact comparison), appended when there
    // is none yet; nullptr, adding nothing, for an empty name.
    TnukBasestationStateObject *GetBaseStation(const QString &aBSName);
    TnukBasestationStateObject *BaseStation(const QString &aBSName)
    {
        return GetBaseStation(aBSName);
    }
    const std::vector<std::unique_ptr<TnukBasestationStateObject>> &BaseStations() const
    {
        return FBaseStations;
    }

    int FieldID() const { return FFieldID; }
    const QString &Description() const { return FDescription; }

    const QString &Pitch() const { return FPitch; }
    void SetPitch(const QString &value) { FPitch = value; }
    const QString &Preparation() const { return FPreparation; }
    void SetPreparation(const QString &value) { FPreparation = value; }
    int FailedBaseStations() const { return FFailedBaseStations; }
    void SetFailedBaseStations(int value) { FFailedBaseStations = value; }
    bool Activated() const { return FActivated; }
    void SetActivated(bool value) { FActivated = value; }
    int LostPackages() const { return FLostPackages; }
    void SetLostPackages(int value) { FLostPackages = value; }
    int InvalidPacketSize() const { return FInvalidPacketSize; }
    void SetInvalidPacketSize(int value) { FInvalidPacketSize = value; }
    TnukStateKind State() const { return FState; }
    void SetState(TnukStateKind value) { FState = value; }
    int PreparationID() const { return FPreparationID; }
    void SetPreparationID(int value) { FPreparationID = value; }
    int ReceivingErors() const { return FReceivingErors; }
    void SetReceivingErors(int value) { FReceivingErors = value; }
    const QString &Reason() const { return FReason; }
    void SetReason(const QString &value) { FReason = value; }

private:
    QString FPitch;
    QString FPreparation;
    int FFailedBaseStations = 0;
    bool FActivated = false;
    std::vector<std::unique_ptr<TnukBasestationStateObject>> FBaseStations;
    TnukKeyIndex<QString, TnukBasestationStateObject> FByBSName{
        FBaseStations, [](const TnukBasestationStateObject &b) { return b.BSName(); }};
    int FLostPackages = 0;
    int FInvalidPacketSize = 0;
    TnukStateKind FState = stkUnknown;
    int FPreparationID = 0;
    int FReceivingErors = 0;
    QString FReason;
    QString FDescription;
    int FFieldID = 0;
};

class TnukQTXSystemsStateObject : public TnukStateBaseObject
{
public:
    explicit TnukQTXSystemsStateObject(TnukStateObject *AOwner)
        : TnukStateBaseObject(AOwner)
    {}

    void Clear() { FQTXSystems.clear(); }
    // The first system with that field id, unchanged (its description is not
    // updated); else a new one, appended.
    TnukQTXStateObject *AddQTXSystem(int aFieldID, const QString &aDescription);
    int Count() const { return int(FQTXSystems.size()); }
    // The first system with that field id, or nullptr.
    TnukQTXStateObject *QTXByFieldID(int aFieldID) const;
    // Throws std::out_of_range for a position outside the list.
    TnukQTXStateObject *GetItems(int aIndex) const;
    TnukQTXStateObject *Item(int aIndex) const { return GetItems(aIndex); }

private:
    std::vector<std::unique_ptr<TnukQTXStateObject>> FQTXSystems;
};

class TnukTransponderStateObject : public TnukIndexedItem<int, TnukTransponderStateObject>
{
public:
    // Every field zero or empty, TpID included.
    void Clear();

    const QString &Athletename() const { return FAthletename; }
    void SetAthletename(const QString &value) { FAthletename = value; }
    int TpID() const { return FTpID; }
    void SetTpID(int value) { ChangeKey(FTpID, value); }
    const QString &VestID() const { return FVestID; }
    void SetVestID(const QString &value) { FVestID = value; }
    int Frequency() const { return FFrequency; }
    void SetFrequency(int value) { FFrequency = value; }
    const QString &Followed() const { return FFollowed; }
    void SetFollowed(const QString &value) { FFollowed = value; }
    // Number of base stations that receive the transponder.
    int BaseStations() const { return FBaseStations; }
    void SetBaseStations(int value) { FBaseStations = value; }
    // Battery charge in percent.
    int BatteryValue() const { return FBatteryValue; }
    void SetBatteryValue(int value) { FBatteryValue = value; }
    int Quality() const { return FQuality; }
    void SetQuality(int value) { FQuality = value; }
    // The server's active value as sent (not a flag).
    int Active() const { return FActive; }
    void SetActive(int value) { FActive = value; }

private:
    QString FAthletename;
    int FTpID = 0;
    QString FVestID;
    int FFrequency = 0;
    QString FFollowed;
    int FBaseStations = 0;
    int FBatteryValue = 0;
    int FQuality = 0;
    int FActive = 0;
};

// The transponders, keyed by transponder id; they accumulate until cleared.
class TnukTranspondersInfo
{
public:
    TnukTranspondersInfo() = default;
    TnukTranspondersInfo(const TnukTranspondersInfo &) = delete;
    TnukTranspondersInfo &operator=(const TnukTranspondersInfo &) = delete;

    // Empties the list and sets PreparationID to 0.
    void Clear();
    // The transponder with that id, appended when there is none yet.
    TnukTransponderStateObject *AddTransponder(int aTPID);
    // The first transponder with that id, or nullptr.
    TnukTransponderStateObject *TransponderStateByTPid(int aTPID) const;
    // Removes and frees the first transponder with that id, if any.
    void DeleteByTPid(int aTPID);
    int Count() const { return int(FTransponders.size()); }
    // Throws std::out_of_range for a position outside the list.
    TnukTransponderStateObject *GetItems(int aIndex) const;
    TnukTransponderStateObject *Items(int aIndex) const { return GetItems(aIndex); }
    const std::vector<std::unique_ptr<TnukTransponderStateObject>> &Transponders() const
    {
        return FTransponders;
    }
    // The index by transponder id behind AddTransponder and the lookups.
    const TnukKeyIndex<int, TnukTransponderStateObject> &TpIDIndex() const { return FByTpID; }

    int PreparationID() const { return FPreparationID; }
    void SetPreparationID(int value) { FPreparationID = value; }

private:
    std::vector<std::unique_ptr<TnukTransponderStateObject>> FTransponders;
    TnukKeyIndex<int, TnukTransponderStateObject> FByTpID{
        FTransponders, [](const TnukTransponderStateObject &t) { return t.TpID(); }};
    int FPreparationID = 0;
};

// The installation's state as the last state reply (and every ping) left it.
class TnukStateObject
{
public:
    TnukStateObject();
    TnukStateObject(const TnukStateObject &) = delete;
    TnukStateObject &operator=(const TnukStateObject &) = delete;
    ~TnukStateObject();

    // Forgets everything known of the installation. The state goes back to
    // stkUnknown without an event; PreparationID, Modified, the handler and
    // the State and Reason of the camera and ball-tracking lists stay.
    void Clear();

    // The flag changes only through a state change, a new data-set GUID and
    // SetModified; plain property writes leave it alone.
    bool IsModified() const { return FModified; }
    void ClearModified() { FModified = false; }
    void SetModified() { FModified = true; }

    TnukStateKind State() const { return FState; }
    // An equal state does nothing. Otherwise OnSystemStateChanged sees
    // (old, new) while the object still holds the old state; then the state
    // is stored and Modified set.
    void SetState(TnukStateKind value);

    // StateDescription and Reason are two names of one text.
    const QString &StateDescription() const { return FStateDescription; }
    void SetStateDescription(const QString &value) { FStateDescription = value; }
    const QString &Reason() const { return FStateDescription; }
    void SetReason(const QString &value) { FStateDescription = value; }

    const TOnSystemStateChanged &OnSystemStateChanged() const { return FOnSystemStateChanged; }
    void SetOnSystemStateChanged(TOnSystemStateChanged handler)
    {
        FOnSystemStateChanged = std::move(handler);
    }

    int PreparationID() const { return FPreparationID; }
    void SetPreparationID(int value) { FPreparationID = value; }

    TnukDataStateObject *Data() const { return FDataState.get(); }
    TnukCamerasStateObject *Cameras() const { return FCameras.get(); }
    TnukQTXSystemsStateObject *QTXSytems() const { return FQTXSystems.get(); }
    // The first tracking system; one with field id 0 and no description is
    // added first when there is none, so this never yields nullptr.
    TnukQTXStateObject *QTX();
    TnukTranspondersInfo *TranspondersInfo() const { return FTranspondersInfo.get(); }
    TnukBallTrackingServersStateObject *BallTracking() const { return FBallTrackings.get(); }

private:
    bool FModified = false;
    std::unique_ptr<TnukDataStateObject> FDataState;
    std::unique_ptr<TnukCamerasStateObject> FCameras;
    std::unique_ptr<TnukQTXSystemsStateObject> FQTXSystems;
    std::unique_ptr<TnukTranspondersInfo> FTranspondersInfo;
    std::unique_ptr<TnukBallTrackingServersStateObject> FBallTrackings;
    TnukStateKind FState = stkUnknown;
    QString FStateDescription;
    TOnSystemStateChanged FOnSystemStateChanged;
    int FPreparationID = 0;
};
