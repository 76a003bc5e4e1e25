/*
 * Implements the system's state tree. A TnukStateObject owns a data-state object and one
 * collection each of QTX systems, cameras, ball-tracking servers and transponders. Nodes built
 * with the owner pointer can mark the whole tree modified. Items live in vectors of unique_ptr and
 * are handed out as raw pointers that stay valid until their list is cleared or the item erased.
 * Lookups either scan a vector or use an index object kept in step with it on add, clear and
 * erase. The file also decides which stream locations a player may open.
 */
#include "nukStateObject.h"

#include <QUrl>

#include <algorithm>
#include <stdexcept>

namespace {

// Only ';' separates items and spaces belong to them; an empty text is an
// empty list (QString::split would give one empty item).
QStringList splitStrict(const QString &text)
{
    // An empty text gives no items, so a cleared Following or Presets round-trips to an empty
    // list.
    if (text.isEmpty())
        return {};
    // KeepEmptyParts keeps positions: "a;;b" gives three items, the middle one empty, and joining
    // them gives back the same text.
    return text.split(u';', Qt::KeepEmptyParts);
}

template <typename T> T *itemAt(const std::vector<std::unique_ptr<T>> &list, int index)
{
    // The sign is tested before the cast to size_t, so a negative index cannot wrap into a large
    // one.
    if (index < 0 || size_t(index) >= list.size())
        throw std::out_of_range("List index out of bounds");
    return list[size_t(index)].get();
}

} // namespace

bool IsPlayableStreamLocation(const QString &location)
{
    // A player reads white space and what follows as its own options, and
    // other schemes reach local files or devices.
    const bool hasSeparators = std::any_of(location.begin(), location.end(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control;
    });
    if (location.isEmpty() || hasSeparators)
        return false;
    // StrictMode rejects malformed escapes and characters, and a location without a host, such as
    // rtsp:/x, is refused.
    const QUrl url(location, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("rtsp") || scheme == QLatin1String("rtsps");
}

void TnukStateBaseObject::SetModified()
{
    if (FOwner)
        FOwner->SetModified();
}

void TnukDataStateObject::Clear()
{
    // Fields are written directly: the GUID setter would clear the tree again.
    FRecording = false;
    FRemainingInMS = 0;
    FDurationInMS = 0;
    FState = stkUnknown;
    FReason.clear();
    FDatasetGUID.clear();
}

void TnukDataStateObject::SetDatasetGUID(const QString &value)
{
    // Setting the same GUID does nothing and keeps the tree.
    if (value == FDatasetGUID)
        return;
    // A new dataset clears the whole tree through the owner, this object's fields included, before
    // the GUID is stored. Without an owner only this object is cleared.
    if (FOwner)
        FOwner->Clear();
    else
        Clear();
    FDatasetGUID = value;
    SetModified();
}

bool TnukCameraStateObject::IsFollowingVest(const QString &aVestID) const
{
    return std::any_of(FFollowing.begin(), FFollowing.end(), [&](const QString &item) {
        // Vest IDs match without regard to case.
        return item.compare(aVestID, Qt::CaseInsensitive) == 0;
    });
}

QString TnukCameraStateObject::GetPreset(int aIndex) const
{
    // Checked first, so a bad index throws std::out_of_range like the GetItems lookups.
    if (aIndex < 0 || aIndex >= FPresets.size())
        throw std::out_of_range("List index out of bounds");
    return FPresets.at(aIndex);
}

QString TnukCameraStateObject::Following() const
{
    return FFollowing.join(u';');
}

void TnukCameraStateObject::SetFollowing(const QString &value)
{
    FFollowing = splitStrict(value);
}

QString TnukCameraStateObject::Presets() const
{
    return FPresets.join(u';');
}

void TnukCameraStateObject::SetPresets(const QString &value)
{
    FPresets = splitStrict(value);
}

TnukCameraStateObject *TnukCamerasStateObject::AddCamera(int aIndex, const QString &aDescription,
                                                         bool aPTZ)
{
    // The camera gets the tree's owner rather than this collection, so its changes mark the whole
    // state modified.
    auto camera = std::make_unique<TnukCameraStateObject>(FOwner);
    camera->SetCamIndex(aIndex);
    camera->SetCamera(aDescription);
    camera->SetState(stkOK);
    camera->SetPTZ(aPTZ);
    FCameras.push_back(std::move(camera));
    return FCameras.back().get();
}

TnukCameraStateObject *TnukCamerasStateObject::CamByIndex(int aCamIndex) const
{
    // A linear scan: AddCamera does not reject duplicate indices, and the first camera with the
    // index wins.
    for (const auto &camera : FCameras) {
        if (camera->CamIndex() == aCamIndex)
            return camera.get();
    }
    return nullptr;
}

TnukCameraStateObject *TnukCamerasStateObject::GetItems(int aIndex) const
{
    return itemAt(FCameras, aIndex);
}

TnukBallTrackingStateObject *
TnukBallTrackingServersStateObject::AddBallTracking(int aIndex, const QString &aDescription)
{
    auto server = std::make_unique<TnukBallTrackingStateObject>(FOwner);
    server->SetID(aIndex);
    server->SetName(aDescription);
    FBallTrackings.push_back(std::move(server));
    return FBallTrackings.back().get();
}

TnukBallTrackingStateObject *TnukBallTrackingServersStateObject::GetItems(int aIndex) const
{
    return itemAt(FBallTrackings, aIndex);
}

void TnukBasestationStateObject::Clear()
{
    FDBValue = 0;
    FNormValue = 0;
    FFailed = false;
}

TnukQTXStateObject::TnukQTXStateObject(TnukStateObject *AOwner, int aFieldID,
                                       const QString &aDescription)
    : TnukStateBaseObject(AOwner)
    , FDescription(aDescription)
    , FFieldID(aFieldID)
{}

void TnukQTXStateObject::Clear()
{
    FPitch.clear();
    FPreparation.clear();
    FFailedBaseStations = 0;
    FActivated = false;
    // The name index is reset before the stations it points to are freed.
    FByBSName.Cleared();
    FBaseStations.clear();
    FLostPackages = 0;
    FInvalidPacketSize = 0;
    FState = stkUnknown;
    FPreparationID = 0;
    FReceivingErors = 0;
    FReason.clear();
}

TnukBasestationStateObject *TnukQTXStateObject::GetBaseStation(const QString &aBSName)
{
    // An empty name neither finds nor creates a station.
    if (aBSName.isEmpty())
        return nullptr;
    if (TnukBasestationStateObject *found = FByBSName.Find(aBSName))
        return found;
    // An unknown name creates a station on demand, so a non-empty name always gets one back.
    FBaseStations.push_back(std::make_unique<TnukBasestationStateObject>(aBSName));
    FByBSName.Added(FBaseStations.back().get());
    return FBaseStations.back().get();
}

TnukQTXStateObject *TnukQTXSystemsStateObject::AddQTXSystem(int aFieldID,
                                                            const QString &aDescription)
{
    // An existing field ID returns its system and ignores aDescription.
    if (TnukQTXStateObject *found = QTXByFieldID(aFieldID))
        return found;
    FQTXSystems.push_back(std::make_unique<TnukQTXStateObject>(FOwner, aFieldID, aDescription));
    return FQTXSystems.back().get();
}

TnukQTXStateObject *TnukQTXSystemsStateObject::QTXByFieldID(int aFieldID) const
{
    for (const auto &system : FQTXSystems) {
        if (system->FieldID() == aFieldID)
            return system.get();
    }
    return nullptr;
}

TnukQTXStateObject *TnukQTXSystemsStateObject::GetItems(int aIndex) const
{
    return itemAt(FQTXSystems, aIndex);
}

void TnukTransponderStateObject::Clear()
{
    // The id goes through its setter, so the list's index follows.
    const int tpid = FTpID;
    *this = TnukTransponderStateObject();
    FTpID = tpid;
    SetTpID(0);
}

void TnukTranspondersInfo::Clear()
{
    // The index is reset before the transponders it points to are freed.
    FByTpID.Cleared();
    FTransponders.clear();
    FPreparationID = 0;
}

TnukTransponderStateObject *TnukTranspondersInfo::AddTransponder(int aTPID)
{
    // An existing id returns its transponder instead of adding a second one.
    if (TnukTransponderStateObject *found = TransponderStateByTPid(aTPID))
        return found;
    auto transponder = std::make_unique<TnukTransponderStateObject>();
    transponder->SetTpID(aTPID);
    FTransponders.push_back(std::move(transponder));
    FByTpID.Added(FTransponders.back().get());
    return FTransponders.back().get();
}

TnukTransponderStateObject *TnukTranspondersInfo::TransponderStateByTPid(int aTPID) const
{
    return FByTpID.Find(aTPID);
}

void TnukTranspondersInfo::DeleteByTPid(int aTPID)
{
    EraseFirstByKey(FTransponders, FByTpID, aTPID);
}

TnukTransponderStateObject *TnukTranspondersInfo::GetItems(int aIndex) const
{
    return itemAt(FTransponders, aIndex);
}

TnukStateObject::TnukStateObject()
{
    // Each collection gets this object as its owner. The transponders info gets none, so its
    // changes do not mark the tree.
    FQTXSystems = std::make_unique<TnukQTXSystemsStateObject>(this);
    FCameras = std::make_unique<TnukCamerasStateObject>(this);
    FDataState = std::make_unique<TnukDataStateObject>(this);
    FBallTrackings = std::make_unique<TnukBallTrackingServersStateObject>(this);
    FTranspondersInfo = std::make_unique<TnukTranspondersInfo>();
}

TnukStateObject::~TnukStateObject() = default;

void TnukStateObject::Clear()
{
    // The state is written directly: a reset is no state change to report.
    FState = stkUnknown;
    FStateDescription.clear();
    FQTXSystems->Clear();
    FDataState->Clear();
    FCameras->Clear();
    FBallTrackings->Clear();
    FTranspondersInfo->Clear();
}

void TnukStateObject::SetState(TnukStateKind value)
{
    if (value == FState)
        return;
    if (FOnSystemStateChanged) {
        // A copy, so a handler that replaces itself does not destroy the
        // function while it runs.
        const TOnSystemStateChanged handler = FOnSystemStateChanged;
        // The handler runs before FState changes, so it receives the old and the new state and
        // still finds the old one on the object.
        handler(FState, value);
    }
    FState = value;
    FModified = true;
}

TnukQTXStateObject *TnukStateObject::QTX()
{
    // On first use a field-0 system with no description is created, so QTX never returns null.
    if (FQTXSystems->Count() == 0)
        FQTXSystems->AddQTXSystem(0, QString());
    return FQTXSystems->GetItems(0);
}
