// The readers of the tracking server's replies. Every reply is an object of
// pairs keyed by command names; each pair goes to the reader of its command,
// in the order of the object. Readers are lenient: a missing or unreadable
// value gives its default.

#include "nukWebInterfaceClient.h"

#include "nukDataSetInfo.h"
#include "nukEventInfo.h"
#include "nukHeatmapGrid.h"
#include "nukJSONUtils.h"
#include "nukJsonNode.h"
#include "nukModules.h"
#include "nukPitchRepair.h"
#include "nukPlayers.h"
#include "nukPositionsInfo.h"
#include "nukSummaryValues.h"
#include "nukTabletConfig.h"
#include "nukUtils.h"
#include "nukZones.h"

#include <QByteArray>
#include <QMutexLocker>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

// The positions of one reply, read into a list of their own, apart from the
// data objects: the client reads a reply's list on the pool thread that parsed
// it, and the main thread only takes the list over.
struct TnukPreparedPositions
{
    // The "positions" array this was read from.
    const TJsonNode *List = nullptr;
    TnukPositionsInfo Positions;
    // Each position's transponder and whether it is active, in reply order:
    // the athletes' flags, set when the list is taken over.
    std::vector<std::pair<int, bool>> Actives;
    // Where the reading stopped (a value that ends the reply); what was read
    // before it is taken over, then it is thrown.
    std::exception_ptr Error;
};

// The heatmap of one reply, read and gridded on the pool thread that parsed
// it: the main thread only swaps the squares in and keeps the grid.
struct TnukPreparedHeatmap
{
    // The "GetHeatmap" value this was read from.
    const TJsonNode *Value = nullptr;
    TnukPitchRepairHeatmapReading Reading;
    // The grid of the heatmap once it has taken the reading over; none when
    // the reading leaves the squares as they were.
    std::shared_ptr<const TnukHeatmapGrid> Grid;
};

// What the pool thread read of one reply.
struct TnukPreparedReply : TnukReplyPreparation
{
    std::unique_ptr<TnukPreparedPositions> Positions;
    std::unique_ptr<TnukPreparedHeatmap> Heatmap;
};

namespace {

const TJsonNode *member(const TJsonNode &object, QStringView key)
{
    return object.find(key);
}

QString text(const TJsonNode &object, QStringView key, const QString &def = QString())
{
    return JSONToStrDef(member(object, key), def);
}

int integer(const TJsonNode &object, QStringView key, int def = 0)
{
    return JSONToIntDef(member(object, key), def);
}

bool flag(const TJsonNode &object, QStringView key)
{
    return JSONToIntDef(member(object, key), 0) != 0;
}

double number(const TJsonNode &object, QStringView key)
{
    return JSONToFloatDef(member(object, key), 0);
}

// A value's text as UTF-8 bytes, read in place: what JSONToStrDef gives, with
// nothing for a missing value.
QByteArrayView utf8Of(const TJsonNode *value)
{
    return value ? value->utf8() : QByteArrayView();
}

QString guid(const TJsonNode &object, QStringView key)
{
    return JSONToGUIDDef(member(object, key), QString());
}

// The value taken as an integer: a number or a text of digits; nothing for a
// missing key, null, or anything else.
std::optional<qint64> typedIntegerOpt(const TJsonNode *value)
{
    if (!value || value->isNull())
        return std::nullopt;
    if (value->isNumber() || value->isString())
        return Utf8ToInt64Opt(value->utf8());
    return std::nullopt;
}

int typedInteger(const TJsonNode &object, QStringView key, int def = 0)
{
    const std::optional<qint64> v = typedIntegerOpt(member(object, key));
    return v ? int(*v) : def;
}

const TJsonNode *arrayMember(const TJsonNode &object, QStringView key)
{
    const TJsonNode *v = member(object, key);
    return v && v->isArray() ? v : nullptr;
}

const TJsonNode *objectMember(const TJsonNode &object, QStringView key)
{
    const TJsonNode *v = member(object, key);
    return v && v->isObject() ? v : nullptr;
}

// The members of a position in a positions reply.
enum TPositionMember : std::uint8_t {
    pmTpid,
    pmVestid,
    pmName,
    pmActive,
    pmAntennaid,
    pmShirtColor,
    pmPlayerid,
    pmTeamnr,
    pmX,
    pmY,
    pmZ,
    pmDistance,
    pmHid,
    pmSpeed,
    pmSpeedMax,
    pmSpeedIndex,
    pmSpeedDistribute,
    pmAthleteMaxSpeed,
    pmNrActions,
    pmActionsPerCat,
    pmNrAccel,
    pmAccelPerCat,
    pmAccelIndex,
    pmAthleteMaxAccel,
    pmNrDecel,
    pmDecelPerCat,
    pmAthleteMaxDecel,
    pmDecelIndex,
    pmHeartbeat,
    pmHeartbeatMax,
    pmHeartrateIndex,
    pmAthleteMaxHeartbeat,
    pmHeartbeatHiTime,
    pmCount
};

const TJSONKeyTable<pmCount> &positionMembers()
{
    static const TJSONKeyTable<pmCount> table({"tpid",
                                               "vestid",
                                               "name",
                                               "active",
                                               "antennaid",
                                               "shirt_color",
                                               "playerid",
                                               "teamnr",
                                               "x",
                                               "y",
                                               "z",
                                               "distance",
                                               "hid",
                                               "speed",
                                               "speed_max_value",
                                               "speed_index",
                                               "speed_distibute",
                                               "athlete_max_speed",
                                               "nr_actions",
                                               "actions_per_cat",
                                               "nr_accel",
                                               "accel_per_cat",
                                               "accel_index",
                                               "athlete_max_acceleration",
                                               "nr_decel",
                                               "decel_per_cat",
                                               "athlete_max_deceleration",
                                               "decel_index",
                                               "heartbeat",
                                               "heartbeat_max_value",
                                               "heartrate_index",
                                               "athlete_max_heartbeat",
                                               "heartbeat_hi_time"});
    return table;
}

// The members of a transponder in the system state.
enum TTransponderMember : std::uint8_t {
    tmTPID,
    tmVestID,
    tmAthleteName,
    tmActive,
    tmFrequency,
    tmQuality,
    tmBaseStations,
    tmBatteryValue,
    tmFollowed,
    tmCount
};

const TJSONKeyTable<tmCount> &transponderMembers()
{
    static const TJSONKeyTable<tmCount> table({"TPID", "VestID", "AthleteName", "Active",
                                               "Frequency", "Quality", "BaseStations",
                                               "BatteryValue", "Followed"});
    return table;
}

// The members of an athlete's entry in an exercise part: the transponder,
// the player, the name, then the summary values in the order of
// SummaryValues.
constexpr size_t kPlayerDataTPID = 0;
constexpr size_t kPlayerDataPlayerID = 1;
constexpr size_t kPlayerDataName = 2;
constexpr size_t kPlayerDataValues = 3;
using TPlayerDataMembers = TJSONKeyTable<kPlayerDataValues + SummaryValues.size()>;

const TPlayerDataMembers &playerDataMembers()
{
    static const TPlayerDataMembers table([] {
        std::array<std::string_view, kPlayerDataValues + SummaryValues.size()> keys{
            "TPID", "PlayerID", "Name"};
        for (size_t i = 0; i < SummaryValues.size(); ++i) {
            const QLatin1String key = SummaryValueTable[SummaryValues[i]].Key;
            keys[kPlayerDataValues + i] = std::string_view(key.data(), size_t(key.size()));
        }
        return keys;
    }());
    return table;
}

// "$" + text read as a hexadecimal number of at most 32 bits, as the server's
// colour texts are meant; anything else ends the reply.
quint32 hexColor(QByteArrayView value)
{
    quint32 colour = 0;
    const bool digits = std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    const auto [end, ec] = std::from_chars(value.begin(), value.end(), colour, 16);
    if (value.isEmpty() || value.size() > 8 || !digits || ec != std::errc() || end != value.end())
        throw TnukReplyError(QStringLiteral("'$%1' is not a valid integer value")
                                 .arg(QString::fromUtf8(value))
                                 .toStdString());
    return colour;
}

// Hands every object of a JSON array to aRead; other elements are skipped.
template <typename F> void forEachObject(const TJsonNode &array, F &&aRead)
{
    for (const TJsonNode &e : array.children()) {
        if (e.isObject())
            aRead(e);
    }
}

// Clears a Loading flag on every way out of a reader.
template <typename T> class TLoadingScope
{
public:
    explicit TLoadingScope(T *list)
        : FList(list)
    {
        FList->SetLoading(true);
    }
    ~TLoadingScope() { FList->SetLoading(false); }
    TLoadingScope(const TLoadingScope &) = delete;
    TLoadingScope &operator=(const TLoadingScope &) = delete;

private:
    T *FList;
};

} // namespace

TnukStateKind StateKindFromText(const TJsonNode *value)
{
    if (!value || !value->isString())
        return stkUnknown;
    const QString &t = value->text();
    if (t == QLatin1String("OK"))
        return stkOK;
    if (t == QLatin1String("Recording"))
        return stkRecording;
    if (t == QLatin1String("Information"))
        return stkInformation;
    if (t == QLatin1String("Warning"))
        return stkWarning;
    if (t == QLatin1String("Error"))
        return stkError;
    if (t == QLatin1String("Failed"))
        return stkFailed;
    // The server's "Unknown" means it knows it is in no definite state.
    if (t == QLatin1String("Unknown"))
        return stkInformation;
    if (t == QLatin1String("Replay"))
        return stkReplay;
    return stkUnknown;
}

namespace {

TnukStateKind state(const TJsonNode &object, QStringView key)
{
    return StateKindFromText(member(object, key));
}

// The "State" and "Reason" pair every part of the installation reports.
template <typename T> void readStateAndReason(T *aTarget, const TJsonNode &object)
{
    aTarget->SetState(state(object, u"State"));
    aTarget->SetReason(text(object, u"Reason"));
}

} // namespace

void TnukWebInterfaceClient::ProcessReply(const QString &aReply, TnukStateKind &aState,
                                          QString &aMessage, int &anID, bool aApplyPing)
{
    TParsed parsed;
    parsed.Root = TJsonNode::parse(aReply, &parsed.ParseError);
    ProcessParsedReply(parsed, aState, aMessage, anID, aApplyPing);
}

namespace {
// From here on a reply is freed on a pool thread rather than the main thread.
constexpr qint64 kFreedAsideFromBytes = 1024 * 1024;
} // namespace

void TnukWebInterfaceClient::ProcessParsedReply(TParsed &aParsed, TnukStateKind &aState,
                                                QString &aMessage, int &anID, bool aApplyPing)
{
    // What the pool thread read of this reply, for its readers to take over.
    const auto *prepared = static_cast<TnukPreparedReply *>(aParsed.Prepared.get());
    FPreparedPositions = prepared ? prepared->Positions.get() : nullptr;
    FPreparedHeatmap = prepared ? prepared->Heatmap.get() : nullptr;
    const struct TAfter
    {
        TnukWebInterfaceClient &Client;
        TParsed &Parsed;
        ~TAfter()
        {
            Client.FPreparedPositions = nullptr;
            Client.FPreparedHeatmap = nullptr;
            // A large reply (and the list of positions its reader replaced)
            // is thousands of blocks to free: that is done on the pool, its
            // budget share given back once it is freed.
            //
            // The allocator keeps what a thread freed for that thread's next
            // allocations, and every pool thread that received or read a
            // large reply has its own such store: tens of threads, tens of
            // megabytes each, which the resident size never lost. So once a
            // large reply is freed, what stands free goes back to the system.
            if (Parsed.Prepared || (Parsed.Hold && Parsed.Hold->Bytes() >= kFreedAsideFromBytes))
                Client.RunInPool([aside = std::make_shared<TParsed>(std::move(Parsed))]() mutable {
                    aside.reset();
#ifdef __GLIBC__
                    malloc_trim(0);
#endif
                });
        }
    } after{*this, aParsed};
    ProcessReply(aParsed.Root.get(), aParsed.ParseError, aState, aMessage, anID, aApplyPing);
}

void TnukWebInterfaceClient::ProcessReply(const TJsonNode *aRoot, const QString &aParseError,
                                          TnukStateKind &aState, QString &aMessage, int &anID,
                                          bool aApplyPing)
{
    aState = stkUnknown;
    if (!aRoot) {
        aState = stkError;
        aMessage = aParseError;
        return;
    }
    const TJsonNode &root = *aRoot;
    if (!root.isObject())
        return;
    for (qsizetype i = 0; i < root.count(); ++i) {
        const QString &key = root.keyAt(i);
        const TJsonNode &value = root.at(i);
        if (key == QLatin1String("Ping")) {
            ProcessPing(value, aState, aMessage, aApplyPing);
            continue;
        }
        // A reply of a server that is only being pinged fills nothing of the
        // selected server's data.
        if (!aApplyPing)
            continue;
        if (key == QLatin1String("GetState")) {
            ProcessGetState(value);
            continue;
        }
        QMutexLocker lock(&FLock);
        if (key == QLatin1String("GetPositions")) {
            ProcessGetPositions(value);
            aState = stkOK;
        } else if (key == QLatin1String("GetExerciseInfo")) {
            ProcessGetExerciseInfo(value);
            aState = stkOK;
        } else if (key == QLatin1String("GetSpeedAndHeartbeat")) {
            ProcessGetSpeedAndHeartbeat(value);
        } else if (key == QLatin1String("GetEvents")) {
            ProcessGetEvents(value);
        } else if (key == QLatin1String("GetPreparations")) {
            ProcessGetPreparations(value);
        } else if (key == QLatin1String("GetPlayers")) {
            ProcessGetPlayers(value);
        } else if (key == QLatin1String("GetPlayerPicture")) {
            ProcessGetPlayerPicture(value, anID);
        } else if (key == QLatin1String("GetPreparedExercises")) {
            ProcessGetPreparedExercises(value);
        } else if (key == QLatin1String("GetExerciseNames")) {
            ProcessGetExerciseNames(value);
        } else if (key == QLatin1String("SetStartExercise")
                   || key == QLatin1String("SetStopExercise") || key == QLatin1String("SetMarker")
                   || key == QLatin1String("SetExerciseRemark")) {
            // The remark's answer has the same form; its state tells the
            // page whether the remark was taken.
            ProcessSetExercise(value, aState, aMessage);
        } else if (key == QLatin1String("SetStartRecording")
                   || key == QLatin1String("SetStopRecording")) {
            ProcessSetRecording(value, aState);
        } else if (key == QLatin1String("SetEventTimestamp")) {
            ProcessSetEventTimestamp(value);
        } else if (key == QLatin1String("GetConfig")) {
            ProcessGetConfig(value);
        } else if (key == QLatin1String("GetHeatmap")) {
            ProcessGetHeatmap(value);
        } else if (key == QLatin1String("GetPitchEvents")) {
            ProcessGetPitchEvents(value);
        } else if (key == QLatin1String("SetPitchEvent")) {
            ProcessSetPitchEvent(value);
        } else if (key == QLatin1String("AddPitchEvent")) {
            ProcessAddPitchEvent(value);
        }
        // "SetFollowTransponders" and commands without a reader: nothing.
    }
}

void TnukWebInterfaceClient::ProcessGetState(const TJsonNode &aValue)
{
    if (!aValue.isObject())
        return;
    TnukStateObject *s = FSystemState.get();
    if (const TJsonNode *data = objectMember(aValue, u"data")) {
        const QString g = guid(*data, u"DatasetGUID");
        if (!g.isEmpty()) {
            s->Data()->SetDatasetGUID(g);
            SetDataSetGUID(g);
        }
        TnukDataStateObject *d = s->Data();
        readStateAndReason(d, *data);
        d->SetRecording(flag(*data, u"Recording"));
        d->SetDurationInMS(int(JSONToInt64Def(member(*data, u"Duration"), 0)));
        d->SetRemainingInMS(int(JSONToInt64Def(member(*data, u"Remaining"), 0)));
    }
    s->SetState(state(aValue, u"State"));
    if (const TJsonNode *reason = member(aValue, u"Reason"))
        s->SetStateDescription(JSONToStrDef(reason, QString()));

    if (const TJsonNode *qtx = objectMember(aValue, u"qtx")) {
        TnukQTXStateObject *q = s->QTX();
        readStateAndReason(q, *qtx);
        q->SetFailedBaseStations(integer(*qtx, u"Failed Basestations"));
        q->SetPitch(text(*qtx, u"Pitch"));
        q->SetPreparation(text(*qtx, u"Preparation"));
        q->SetPreparationID(integer(*qtx, u"PreparationID"));
        if (const TJsonNode *stations = arrayMember(*qtx, u"Basestations")) {
            forEachObject(*stations, [&](const TJsonNode &e) {
                TnukBasestationStateObject *bs = q->GetBaseStation(text(e, u"Name"));
                if (!bs)
                    return;
                bs->SetNormValue(integer(e, u"NormValue"));
                bs->SetFailed(flag(e, u"Failed"));
                bs->SetDBValue(integer(e, u"DBValue"));
            });
        }
    }

    if (const TJsonNode *transponders = arrayMember(aValue, u"Transponders")) {
        const TJSONKeyTable<tmCount> &members = transponderMembers();
        TJSONKeyTable<tmCount>::TLayout layout;
        forEachObject(*transponders, [&](const TJsonNode &e) {
            const TJSONKeyTable<tmCount>::TValues v = members.Collect(e, layout);
            TnukTransponderStateObject *tp
                = s->TranspondersInfo()->AddTransponder(JSONToIntDef(v[tmTPID], 0));
            if (!tp)
                return;
            tp->SetVestID(JSONToStrDef(v[tmVestID], QString()));
            tp->SetAthletename(JSONToStrDef(v[tmAthleteName], QString()));
            tp->SetActive(JSONToIntDef(v[tmActive], 0));
            tp->SetFrequency(JSONToIntDef(v[tmFrequency], 0));
            tp->SetQuality(JSONToIntDef(v[tmQuality], 0));
            tp->SetBaseStations(JSONToIntDef(v[tmBaseStations], 0));
            tp->SetBatteryValue(JSONToIntDef(v[tmBatteryValue], 0));
            tp->SetFollowed(JSONToStrDef(v[tmFollowed], QString()));
        });
    }

    TnukCamerasStateObject *cameras = s->Cameras();
    cameras->Clear();
    if (const TJsonNode *info = objectMember(aValue, u"cameraInfo")) {
        readStateAndReason(cameras, *info);
    }
    if (const TJsonNode *list = arrayMember(aValue, u"cameras")) {
        forEachObject(*list, [&](const TJsonNode &e) {
            TnukCameraStateObject *cam
                = cameras->AddCamera(integer(e, u"ID", -1), text(e, u"Camera"), flag(e, u"PTZ"));
            if (!cam)
                return;
            readStateAndReason(cam, e);
            cam->SetRecording(flag(e, u"Recording"));
            cam->SetFilesize(JSONToInt64Def(member(e, u"Filesize"), 0));
            cam->SetFollowing(text(e, u"Following"));
            cam->SetRTSPStream(text(e, u"RTSPStream"));
            cam->SetPresets(text(e, u"Presets"));
        });
    }

    TnukBallTrackingServersStateObject *balls = s->BallTracking();
    balls->Clear();
    if (const TJsonNode *info = objectMember(aValue, u"BallTrackingInfo")) {
        readStateAndReason(balls, *info);
    }
    if (const TJsonNode *list = arrayMember(aValue, u"balltracking")) {
        forEachObject(*list, [&](const TJsonNode &e) {
            TnukBallTrackingStateObject *bt
                = balls->AddBallTracking(integer(e, u"ID", -1), text(e, u"Name"));
            if (!bt)
                return;
            readStateAndReason(bt, e);
            bt->SetActive(flag(e, u"Active"));
            bt->SetRecording(flag(e, u"Recording"));
            bt->SetConfiguredCameras(integer(e, u"Cameras"));
            bt->SetActiveCameras(integer(e, u"ActiveCameras"));
        });
    }
}

void TnukWebInterfaceClient::ProcessPing(const TJsonNode &aValue, TnukStateKind &aState,
                                         QString &aMessage, bool aApplyPing)
{
    if (!aValue.isObject())
        return;
    aState = state(aValue, u"State");
    if (!aApplyPing)
        return;
    const bool cameOnline = FOnlineCounter <= 0;
    FOnlineCounter = 10;
    if (cameOnline) {
        // The read the tick would send only at its next round goes now, as
        // if on the tick of this ping: a first start shows live values a
        // second sooner, and the schedule runs on from there.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (FShuttingDown || !FProcessingProcedure || FOnlineCounter <= 0
                    || FUpdateCounter > 0)
                    return;
                if (SendScheduledRead())
                    FUpdateCounter = FUpdateEverySeconds - 1;
            },
            Qt::QueuedConnection);
    }
    if (FSystemState->State() != aState)
        FSystemState->SetState(aState);
    SetDataSetGUID(guid(aValue, u"DatasetGUID"));
    FSystemState->Data()->SetRecording(!FDataSetGUID.isEmpty());
    aMessage = text(aValue, u"Reason");
    FSystemState->SetStateDescription(aMessage);
    FPreparationID = integer(aValue, u"PreparationID");
    FSystemState->Data()->SetRemainingInMS(integer(aValue, u"RemainingInMS"));
    FSystemState->Data()->SetDurationInMS(integer(aValue, u"DurationInMS"));
    // Runs after the rest of this reply has been applied.
    QMetaObject::invokeMethod(
        this, [this] { CheckDatasetProps(); }, Qt::QueuedConnection);
}

namespace {

// Reads a positions array into aInto as a new reply's positions are read:
// every position made anew, with the values the reply does not carry at
// their defaults, a position listed twice written twice.
void readPositionList(const TJsonNode &aList, TnukPreparedPositions &aInto)
{
    aInto.List = &aList;
    TnukPositionsInfo *positions = &aInto.Positions;
    std::vector<std::pair<int, bool>> &actives = aInto.Actives;
    actives.reserve(size_t(aList.count()));
    positions->BeginListing();
    const struct TEndListing
    {
        TnukPositionsInfo *Positions;
        ~TEndListing() { Positions->EndListing(); }
    } endListing{positions};
    try {
        const TJSONKeyTable<pmCount> &members = positionMembers();
        TJSONKeyTable<pmCount>::TLayout layout;
        forEachObject(aList, [&](const TJsonNode &e) {
            const TJSONKeyTable<pmCount>::TValues v = members.Collect(e, layout);
            const int tpid = JSONToIntDef(v[pmTpid], 0);
            // Made anew, at its defaults, unless the reply listed it before:
            // then it is written again.
            bool first = false;
            TnukPosition *p = positions->List(tpid, first);
            p->ReadVestID(v[pmVestid]);
            p->SetTpID(tpid);
            p->ReadAthletename(v[pmName]);
            const bool active = utf8Of(v[pmActive]) == QByteArrayView("1");
            p->SetActive(active);
            actives.emplace_back(tpid, active);
            p->SetAntennaID(quint16(JSONToIntDef(v[pmAntennaid], 0)));
            const TJsonNode *shirtColor = v[pmShirtColor];
            // A colour that is no colour ends the reply: this position holds
            // what was read so far.
            const TColor shirt = TColor(hexColor(shirtColor ? shirtColor->utf8() : "0"));
            p->SetShirtColor(shirt);
            p->SetPlrID(JSONToIntDef(v[pmPlayerid], 0));
            p->SetTeamID(JSONToIntDef(v[pmTeamnr], 0));
            p->Setx_pos(JSONToFloatDef(v[pmX], 0));
            p->Sety_pos(JSONToFloatDef(v[pmY], 0));
            p->Setz_pos(JSONToFloatDef(v[pmZ], 0));
            p->SetDistanceInM(JSONToFloatDef(v[pmDistance], 0));
            p->SetHIDinM(JSONToFloatDef(v[pmHid], 0));
            p->SetSpeed(JSONToFloatDef(v[pmSpeed], 0));
            p->SetSpeedMax(JSONToFloatDef(v[pmSpeedMax], 0));
            p->SetSpeedIndex(JSONToFloatDef(v[pmSpeedIndex], 0));
            const TJsonNode *speedDistribute = v[pmSpeedDistribute];
            p->ReadSpeedDistribute(speedDistribute);
            DelimitedToIntList(utf8Of(speedDistribute), p->SpeedArray());
            p->SetAthleteMaxSpeed(JSONToFloatDef(v[pmAthleteMaxSpeed], 0));
            p->SetSprints(JSONToIntDef(v[pmNrActions], 0));
            DelimitedToIntList(utf8Of(v[pmActionsPerCat]), p->SprintsArray());
            p->SetAccelerations(JSONToIntDef(v[pmNrAccel], 0));
            DelimitedToIntList(utf8Of(v[pmAccelPerCat]), p->AccelArray());
            p->SetAccelIndex(JSONToIntDef(v[pmAccelIndex], 0));
            p->SetAthleteMaxAccel(JSONToFloatDef(v[pmAthleteMaxAccel], 0));
            p->SetDecelerations(JSONToIntDef(v[pmNrDecel], 0));
            DelimitedToIntList(utf8Of(v[pmDecelPerCat]), p->DecelArray());
            p->SetAthleteMaxDecel(JSONToFloatDef(v[pmAthleteMaxDecel], 0));
            p->SetDecelIndex(JSONToIntDef(v[pmDecelIndex], 0));
            p->SetHeartbeat(JSONToFloatDef(v[pmHeartbeat], 0));
            p->SetHeartbeatMax(JSONToIntDef(v[pmHeartbeatMax], 0));
            p->SetHRIndex(JSONToFloatDef(v[pmHeartrateIndex], 0));
            p->SetAthleteMaxHB(int(RoundHalfEven(JSONToFloatDef(v[pmAthleteMaxHeartbeat], 0))));
            p->SetHeartbeatHITimeMS(JSONToIntDef(v[pmHeartbeatHiTime], 0));
        });
    } catch (...) {
        aInto.Error = std::current_exception();
    }
}

// A rough upper bound of what the positions of aList take once read: the
// objects, their texts and lists, and the index entry of each.
qint64 preparedBytes(const TJsonNode &aList)
{
    return qint64(aList.count()) * qint64(sizeof(TnukPosition) + 384);
}

} // namespace

bool TnukWebInterfaceClient::PrepareReply(TnukParsedReply &aParsed)
{
    if (!aParsed.Root || !aParsed.Root->isObject())
        return true;
    const TJsonNode *value = aParsed.Root->find(QByteArrayView("GetPositions"));
    const TJsonNode *list = value ? arrayMember(*value, u"positions") : nullptr;
    const TJsonNode *heatmap = aParsed.Root->find(QByteArrayView("GetHeatmap"));
    if (!list && !heatmap)
        return true;
    qint64 bytes = list ? preparedBytes(*list) : 0;
    if (heatmap)
        bytes += qint64(TnukPitchRepairHeatmap::SquaresIn(*heatmap))
                 * TnukPitchRepairHeatmap::kBytesPerSquare;
    if (aParsed.Hold && !aParsed.Hold->Resize(aParsed.Hold->Bytes() + bytes)) {
        aParsed.Root.reset();
        aParsed.ParseError = list ? QStringLiteral("the reply's positions need more memory "
                                                   "than its budget")
                                  : QStringLiteral("the reply's heatmap needs more memory "
                                                   "than its budget");
        return false;
    }
    auto prepared = std::make_unique<TnukPreparedReply>();
    if (list) {
        prepared->Positions = std::make_unique<TnukPreparedPositions>();
        readPositionList(*list, *prepared->Positions);
    }
    if (heatmap) {
        prepared->Heatmap = std::make_unique<TnukPreparedHeatmap>();
        TnukPreparedHeatmap &h = *prepared->Heatmap;
        h.Value = heatmap;
        h.Reading = TnukPitchRepairHeatmap::Read(*heatmap);
        if (h.Reading.BlocksFound())
            h.Grid = std::make_shared<const TnukHeatmapGrid>(h.Reading);
    }
    aParsed.Prepared = std::move(prepared);
    return true;
}

void TnukWebInterfaceClient::ProcessGetPositions(const TJsonNode &aValue)
{
    Log(3, QStringLiteral("ProcessGetPositions"));
    if (!aValue.isObject())
        return;
    TnukPositionsInfo *positions = FPositions.get();
    positions->SetTimeStampInMS(typedInteger(aValue, u"timestamp"));
    positions->SetFieldLengthInMM(typedInteger(aValue, u"fieldLengthInMM"));
    positions->SetFieldWidthInMM(typedInteger(aValue, u"fieldWidthInMM"));
    const TJsonNode *list = arrayMember(aValue, u"positions");
    if (!list)
        return;
    // Read on the pool thread already, unless the reply came another way.
    TnukPreparedPositions local;
    TnukPreparedPositions *prepared = FPreparedPositions;
    if (!prepared || prepared->List != list) {
        readPositionList(*list, local);
        prepared = &local;
    }
    for (const auto &[tpid, active] : prepared->Actives)
        if (TnukPlayer *player = FPlayers->PlayerByTPid(tpid))
            player->SetActive(active);
    // The list of the last reply goes where this one's was read, to be freed with it.
    positions->Adopt(prepared->Positions);
    if (prepared->Error)
        std::rethrow_exception(std::exchange(prepared->Error, nullptr));
}

void TnukWebInterfaceClient::ProcessGetExerciseInfo(const TJsonNode &aValue)
{
    if (!aValue.isObject())
        return;
    const TJsonNode *info = objectMember(aValue, u"DatasetInfo");
    if (!info)
        return;
    const int level = FExerciseInfoCounter;
    TnukDataSetInfo *ds = FDataSetInfo.get();
    ds->SetRecordingDate(JSONToDateTimeDef(member(*info, u"Date"), 0));
    ds->SetBeginTime(JSONToTimeDef(member(*info, u"BeginTime"), 0));
    ds->SetEndTime(JSONToTimeDef(member(*info, u"EndTime"), 0));
    ds->SetTemperature(integer(*info, u"Temperature"));
    ds->SetHumidity(integer(*info, u"Humidity"));
    ds->SetSurface(text(*info, u"Surface"));

    // Servers put the part's name and the exercises inside "DatasetInfo" or
    // beside it; both are read.
    const auto lookup = [&](QStringView key) -> const TJsonNode * {
        if (const TJsonNode *v = member(*info, key))
            return v;
        return member(aValue, key);
    };
    const QString replyGUID = JSONToGUIDDef(lookup(u"ExerciseGUID"), QString());
    const int replyPartID = JSONToIntDef(lookup(u"PartID"), 0);
    Log(level, QStringLiteral("Received GetExerciseInfo: ") + replyGUID + QStringLiteral(" - ")
                   + QString::number(replyPartID));

    const TJsonNode *exercises = lookup(u"Exercises");
    if (exercises && exercises->isArray()) {
        if (exercises->count() < ds->ExerciseInfoCount())
            ds->ExerciseInfoClear();
        for (qsizetype i = 0; i < exercises->count(); ++i) {
            const TJsonNode &e = exercises->at(i);
            if (!e.isObject())
                continue;
            TnukExerciseInfo *ex = ds->ExerciseInfoAdd(guid(e, u"GUID"));
            ex->SetID(integer(e, u"ID", int(i) + 1));
            ex->SetExerciseName(text(e, u"Name"));
            ex->SetBeginTimeInMS(integer(e, u"BeginTimeInMS"));
            ex->SetEndTimeInMS(integer(e, u"EndTimeInMS"));
            ex->SetRemark(text(e, u"Remark"));
            if (const TJsonNode *parts = arrayMember(e, u"Parts")) {
                for (int p = 0; p < ex->PartCount(); ++p)
                    ex->GetPart(p)->SetExists(false);
                forEachObject(*parts, [&](const TJsonNode &pe) {
                    TnukExercisePartData *part = ex->PartAdd(integer(pe, u"Number"));
                    part->SetPartName(text(pe, u"Name"));
                    const int begin = integer(pe, u"BeginTimeMS");
                    if (begin != part->BeginTimeInMS()) {
                        part->SetBeginTimeInMS(begin);
                        part->SetDataReceived(-std::abs(part->DataReceived()));
                    }
                    const int end = integer(pe, u"EndTimeMS");
                    if (end != part->EndTimeInMS()) {
                        part->SetEndTimeInMS(end);
                        part->SetDataReceived(-std::abs(part->DataReceived()));
                    }
                    // A part that ends within the last 10 s of the recording
                    // may still grow: fetch it again.
                    if (part->EndTimeInMS() > 0 && part->EndTimeInMS() > ds->DurationInMS() - 10000)
                        part->SetDataReceived(-std::abs(part->DataReceived()));
                    part->SetDurationInMS(integer(pe, u"Duration"));
                    part->SetRestTimeInMS(integer(pe, u"RestTime"));
                    part->SetDimensions(text(pe, u"Dimensions"));
                    if (const TJsonNode *players = arrayMember(pe, u"PlayerData")) {
                        Log(level, QStringLiteral("Received GetExerciseInfo Detail: ")
                                       + ex->ExerciseName() + QStringLiteral(" - ")
                                       + part->PartName());
                        part->PlayerDataClear();
                        const TPlayerDataMembers &members = playerDataMembers();
                        TPlayerDataMembers::TLayout layout;
                        forEachObject(*players, [&](const TJsonNode &pd) {
                            const TPlayerDataMembers::TValues v = members.Collect(pd, layout);
                            TnukExercisePlayerData *entry = part->PlayerDataAdd();
                            entry->SetTpID(JSONToIntDef(v[kPlayerDataTPID], 0));
                            entry->SetPlayerID(JSONToIntDef(v[kPlayerDataPlayerID], 0));
                            entry->SetAthletename(JSONToStrDef(v[kPlayerDataName], QString()));
                            for (size_t i = 0; i < SummaryValues.size(); ++i) {
                                entry->SetValue(SummaryValues[i],
                                                JSONToFloatDef(v[kPlayerDataValues + i], 0));
                            }
                        });
                        part->SetDataReceived(FExerciseInfoCounter);
                    }
                    part->SetModified(false);
                });
                for (int p = ex->PartCount() - 1; p >= 0; --p) {
                    if (!ex->GetPart(p)->Exists())
                        ex->PartDelete(ex->GetPart(p)->PartID());
                }
            }
            ex->SetModified(false);
        }
    }

    for (int e = 0; e < ds->ExerciseInfoCount(); ++e) {
        TnukExerciseInfo *ex = ds->GetExerciseInfo(e);
        for (int p = 0; p < ex->PartCount(); ++p) {
            TnukExercisePartData *part = ex->GetPart(p);
            if (part->DataReceived() != 0)
                continue;
            if (ex->GUID() == replyGUID && part->PartID() == replyPartID)
                continue;
            Log(level, QStringLiteral("Next part is set"));
            Log(level, QStringLiteral("GetExerciseInfo: ") + ex->GUID() + QStringLiteral(" - ")
                           + QString::number(part->PartID()));
            DoGetExerciseInfoPart(ex->GUID(), part->PartID());
            ++FExerciseInfoCounter;
            return;
        }
    }
}

void TnukWebInterfaceClient::ProcessGetSpeedAndHeartbeat(const TJsonNode &aValue)
{
    if (!aValue.isObject())
        return;
    TnukSpeedAndHeartbeatInfo *info = FSpeedAndHeartbeatInfo.get();
    // Replies are applied one after the other on the main thread, so no other
    // reader can hold Loading here.
    TLoadingScope loading(info);
    info->DataClear();
    // The maxima belong to the transponder of the reply: a reply for another
    // one must not overwrite those of the transponder shown.
    if (integer(aValue, u"tpid") != info->TransponderID())
        return;
    info->SetMaxSpeed(number(aValue, u"MaxSpeed"));
    info->SetMaxHeartbeat(integer(aValue, u"MaxHeartbeat"));
    if (const TJsonNode *data = arrayMember(aValue, u"data")) {
        forEachObject(*data, [&](const TJsonNode &e) {
            info->DataAdd(integer(e, u"t"), number(e, u"s"), number(e, u"h"));
        });
        info->SetModified(false);
    }
}

void TnukWebInterfaceClient::ProcessGetEvents(const TJsonNode &aValue)
{
    if (!aValue.isArray())
        return;
    TnukEventInfo *events = FEventInfo.get();
    if (events->Loading())
        return;
    TLoadingScope loading(events);
    events->DataClear();
    forEachObject(aValue, [&](const TJsonNode &e) {
        TnukEventData *ev = events->DataAdd();
        ev->SetEventType(EventTypeFromText(text(e, u"Type")));
        ev->SetDescription(text(e, u"Description"));
        ev->SetGUID(guid(e, u"GUID"));
        ev->SetID(integer(e, u"ID"));
        ev->SetBeginTimeMS(integer(e, u"BeginTimeMS"));
        ev->SetEndTimeMS(integer(e, u"EndTimeMS"));
        ev->SetSymbol(integer(e, u"Symbol"));
    });
}

void TnukWebInterfaceClient::ProcessGetPreparations(const TJsonNode &aValue)
{
    if (!aValue.isArray())
        return;
    TnukPreparationInfo *list = FPreparations.get();
    if (list->Loading())
        return;
    TLoadingScope loading(list);
    list->Clear();
    forEachObject(aValue, [&](const TJsonNode &e) {
        TnukPreparation *p = list->Add(integer(e, u"ID"));
        p->SetDescription(text(e, u"Description"));
        p->SetPitchID(integer(e, u"PitchID"));
        p->SetPitchName(text(e, u"PitchName"));
    });
    list->SetReceived(true);
}

void TnukWebInterfaceClient::ProcessGetPlayers(const TJsonNode &aValue)
{
    if (!aValue.isArray())
        return;
    TnukPlayers *list = FPlayers.get();
    if (list->Loading())
        return;
    TLoadingScope loading(list);
    list->Clear();
    forEachObject(aValue, [&](const TJsonNode &e) {
        TnukPlayer *p = list->Add(typedInteger(e, u"TPID"));
        p->SetAntennaID(quint16(integer(e, u"AntennaID")));
        p->SetVestID(text(e, u"VestID"));
        p->SetPlayerID(integer(e, u"PlayerID"));
        p->SetAthletename(text(e, u"AthleteName"));
        p->SetMaxHB(integer(e, u"MaxHB"));
        p->SetActive(flag(e, u"Active"));
    });
    list->SetReceived(true);
}

void TnukWebInterfaceClient::ProcessGetPlayerPicture(const TJsonNode &aValue, int &anID)
{
    if (!aValue.isObject())
        return;
    const int playerID = integer(aValue, u"PlayerID");
    anID = playerID;
    const int exists = integer(aValue, u"Exists");
    // Decoded straight from the reply's bytes: a picture is the largest text
    // a reply carries.
    const TJsonNode *pictureNode = exists != 0 ? member(aValue, u"Picture") : nullptr;
    const QByteArrayView picture = pictureNode ? pictureNode->utf8() : QByteArrayView();
    if (playerID == 0)
        return;
    TnukPlayer *player = FPlayers->PlayerByPlayerID(playerID);
    if (!player)
        return;
    if (exists == 0) {
        player->SetPictureExists(0);
    } else if (!picture.isEmpty()) {
        player->SetPicture(
            QByteArray::fromBase64(QByteArray::fromRawData(picture.data(), picture.size())));
        player->SetPictureExists(1);
    } else {
        player->SetPictureExists(-1);
    }
}

void TnukWebInterfaceClient::ProcessGetPreparedExercises(const TJsonNode &aValue)
{
    if (!aValue.isArray())
        return;
    TnukPreparedExerciseInfo *list = FPreparedExerciseInfo.get();
    list->Clear();
    forEachObject(aValue, [&](const TJsonNode &e) {
        TnukPreparedExercise *p = list->Add(integer(e, u"ID"));
        p->SetDescription(text(e, u"Name"));
        p->SetOrder(integer(e, u"Order"));
        p->SetParts(integer(e, u"ExpectedParts"));
    });
    list->SetReceived(true);
}

void TnukWebInterfaceClient::ProcessGetExerciseNames(const TJsonNode &aValue)
{
    if (!aValue.isArray())
        return;
    TnukExerciseNames *list = FExerciseNames.get();
    list->Clear();
    forEachObject(aValue, [&](const TJsonNode &e) {
        list->Add(integer(e, u"ID"), text(e, u"Name"), QString());
    });
    list->SetReceived(true);
}

void TnukWebInterfaceClient::ProcessSetExercise(const TJsonNode &aValue, TnukStateKind &aState,
                                                QString &aMessage)
{
    if (!aValue.isObject())
        return;
    aState = state(aValue, u"State");
    if (const TJsonNode *reason = member(aValue, u"Reason"))
        aMessage = JSONToStrDef(reason, QString());
}

void TnukWebInterfaceClient::ProcessSetRecording(const TJsonNode &aValue, TnukStateKind &aState)
{
    if (!aValue.isObject())
        return;
    aState = state(aValue, u"State");
}

void TnukWebInterfaceClient::ProcessSetEventTimestamp(const TJsonNode &aValue)
{
    if (!aValue.isObject())
        return;
    FEventInfo->ChangeEventTimestamp(guid(aValue, u"GUID"), integer(aValue, u"TimestampMS"));
}

void TnukWebInterfaceClient::ProcessGetConfig(const TJsonNode &aValue)
{
    TnukTabletConfig *config = TabletConfig();
    if (aValue.isObject()) {
        const struct
        {
            QStringView Key;
            TnukZones *List;
            bool WithBounds;
        } lists[] = {
            {u"SpeedZones", config->SpeedZones(), false},
            {u"HeartZones", config->HeartZones(), true},
            {u"AccelZones", config->AccelZones(), false},
            {u"DecelZones", config->DecelZones(), false},
            {u"SprintCategories", config->SprintCategories(), false},
            {u"AccelCategories", config->AccelCategories(), false},
            {u"DecelCategories", config->DecelCategories(), false},
        };
        for (const auto &l : lists) {
            const TJsonNode *array = arrayMember(aValue, l.Key);
            if (!array)
                continue;
            // Built apart and then put in place in one go, so a list is never
            // seen half filled.
            TnukZones fresh;
            forEachObject(*array, [&](const TJsonNode &e) {
                fresh.AddZone(integer(e, u"ID"), l.WithBounds ? number(e, u"MinValue") : 0.0,
                              l.WithBounds ? number(e, u"MaxValue") : 0.0, 0.0,
                              text(e, u"Description"), WebColorToColor(text(e, u"Color"), clNone),
                              flag(e, u"Visible"));
            });
            l.List->Clear();
            for (int i = 0; i < fresh.Count(); ++i) {
                const TnukZone *z = fresh.GetZone(i);
                l.List->AddZone(z->ID(), z->Min(), z->Max(), z->Weight(), z->Description(),
                                z->Color(), z->Visible());
            }
        }
    }
    config->SetSettingsReceived(true);
}

void TnukWebInterfaceClient::ProcessGetHeatmap(const TJsonNode &aValue)
{
    // Read and gridded on the pool thread already, unless the reply came
    // another way.
    TnukPreparedHeatmap *prepared = FPreparedHeatmap;
    if (prepared && prepared->Value == &aValue) {
        // The squares replaced go to the pool with the reading, to be freed there.
        FHeatmap->TakeReading(prepared->Reading);
        if (prepared->Grid)
            FHeatmapGrid = std::move(prepared->Grid);
        return;
    }
    TnukPitchRepairHeatmapReading reading = TnukPitchRepairHeatmap::Read(aValue);
    FHeatmap->TakeReading(reading);
}

std::shared_ptr<const TnukHeatmapGrid> TnukWebInterfaceClient::GetHeatmapGrid() const
{
    if (!FHeatmapGrid || FHeatmapGrid->Revision() != FHeatmap->Revision())
        return nullptr;
    return FHeatmapGrid;
}

void TnukWebInterfaceClient::ProcessGetPitchEvents(const TJsonNode &aValue)
{
    FPitchEvents->ParseJSON(aValue.toJson());
}

void TnukWebInterfaceClient::ProcessSetPitchEvent(const TJsonNode &aValue)
{
    if (!aValue.isObject())
        return;
    FPitchEvents->SetLastPostSaved(typedInteger(aValue, u"saved") != 0);
}

void TnukWebInterfaceClient::ProcessAddPitchEvent(const TJsonNode &aValue)
{
    if (!aValue.isObject())
        return;
    // The events read the whole reply before they add anything; a reply that
    // lacks a flag counts as not saved and ends this reply with an error.
    if (!FPitchEvents->ReadAddPitchEventReply(aValue))
        throw TnukReplyError(FPitchEvents->LastError().toStdString());
}
