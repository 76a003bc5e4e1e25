// The readers of the tracking server's replies. Every reply is an object of
// pairs keyed by command names; each pair goes to the reader of its command,
// in the order of the object. Readers are lenient: a missing or unreadable
// value gives its default.

#include "nukWebInterfaceClient.h"

#include "nukDataSetInfo.h"
#include "nukEventInfo.h"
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

#include <cstdlib>
#include <optional>

namespace {

const TJsonNode *member(const TJsonNode &object, const char *key)
{
    return object.find(QLatin1String(key));
}

QString text(const TJsonNode &object, const char *key, const QString &def = QString())
{
    return JSONToStrDef(member(object, key), def);
}

int integer(const TJsonNode &object, const char *key, int def = 0)
{
    return JSONToIntDef(member(object, key), def);
}

bool flag(const TJsonNode &object, const char *key)
{
    return JSONToIntDef(member(object, key), 0) != 0;
}

double number(const TJsonNode &object, const char *key)
{
    return JSONToFloatDef(member(object, key), 0);
}

QString guid(const TJsonNode &object, const char *key)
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
        return StrToInt64Opt(value->text());
    return std::nullopt;
}

int typedInteger(const TJsonNode &object, const char *key, int def = 0)
{
    const std::optional<qint64> v = typedIntegerOpt(member(object, key));
    return v ? int(*v) : def;
}

int requiredInteger(const TJsonNode &object, const char *key)
{
    const std::optional<qint64> v = typedIntegerOpt(member(object, key));
    if (!v)
        throw TnukReplyError(QStringLiteral("Required value \"%1\" missing or not an integer")
                                 .arg(QLatin1String(key))
                                 .toStdString());
    return int(*v);
}

const TJsonNode *arrayMember(const TJsonNode &object, const char *key)
{
    const TJsonNode *v = member(object, key);
    return v && v->isArray() ? v : nullptr;
}

const TJsonNode *objectMember(const TJsonNode &object, const char *key)
{
    const TJsonNode *v = member(object, key);
    return v && v->isObject() ? v : nullptr;
}

// "$" + text read as a hexadecimal number of at most 32 bits, as the server's
// colour texts are meant; anything else ends the reply.
quint32 hexColor(const QString &value)
{
    bool ok = !value.isEmpty() && value.size() <= 8;
    for (const QChar c : value)
        ok = ok && ((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                    || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                    || (c >= QLatin1Char('A') && c <= QLatin1Char('F')));
    if (!ok)
        throw TnukReplyError(
            QStringLiteral("'$%1' is not a valid integer value").arg(value).toStdString());
    return value.toUInt(nullptr, 16);
}

// Clears a Loading flag on every way out of a reader.
template <typename T>
class TLoadingScope
{
public:
    explicit TLoadingScope(T *list) : FList(list) { FList->SetLoading(true); }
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

TnukStateKind state(const TJsonNode &object, const char *key)
{
    return StateKindFromText(member(object, key));
}

} // namespace

void TnukWebInterfaceClient::ProcessReply(const QString &aReply, TnukStateKind &aState,
                                          QString &aMessage, int &anID, bool aApplyPing)
{
    TParsed parsed;
    parsed.Root = TJsonNode::parse(aReply, &parsed.ParseError);
    ProcessParsedReply(parsed, aState, aMessage, anID, aApplyPing);
}

void TnukWebInterfaceClient::ProcessParsedReply(const TParsed &aParsed, TnukStateKind &aState,
                                                QString &aMessage, int &anID, bool aApplyPing)
{
    aState = stkUnknown;
    if (!aParsed.Root) {
        aState = stkError;
        aMessage = aParsed.ParseError;
        return;
    }
    const TJsonNode &root = *aParsed.Root;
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
        } else if (key == QLatin1String("SetStartExercise") || key == QLatin1String("SetStopExercise")
                   || key == QLatin1String("SetMarker")) {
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
    if (const TJsonNode *data = objectMember(aValue, "data")) {
        const QString g = guid(*data, "DatasetGUID");
        if (!g.isEmpty()) {
            s->Data()->SetDatasetGUID(g);
            SetDataSetGUID(g);
        }
        TnukDataStateObject *d = s->Data();
        d->SetState(state(*data, "State"));
        d->SetReason(text(*data, "Reason"));
        d->SetRecording(flag(*data, "Recording"));
        d->SetDurationInMS(int(JSONToInt64Def(member(*data, "Duration"), 0)));
        d->SetRemainingInMS(int(JSONToInt64Def(member(*data, "Remaining"), 0)));
    }
    s->SetState(state(aValue, "State"));
    if (const TJsonNode *reason = member(aValue, "Reason"))
        s->SetStateDescription(JSONToStrDef(reason, QString()));

    if (const TJsonNode *qtx = objectMember(aValue, "qtx")) {
        TnukQTXStateObject *q = s->QTX();
        q->SetState(state(*qtx, "State"));
        q->SetReason(text(*qtx, "Reason"));
        q->SetFailedBaseStations(integer(*qtx, "Failed Basestations"));
        q->SetPitch(text(*qtx, "Pitch"));
        q->SetPreparation(text(*qtx, "Preparation"));
        q->SetPreparationID(integer(*qtx, "PreparationID"));
        if (const TJsonNode *stations = arrayMember(*qtx, "Basestations")) {
            for (const TJsonNode &e : stations->children()) {
                if (!e.isObject())
                    continue;
                TnukBasestationStateObject *bs = q->GetBaseStation(text(e, "Name"));
                if (!bs)
                    continue;
                bs->SetNormValue(integer(e, "NormValue"));
                bs->SetFailed(flag(e, "Failed"));
                bs->SetDBValue(integer(e, "DBValue"));
            }
        }
    }

    if (const TJsonNode *transponders = arrayMember(aValue, "Transponders")) {
        for (const TJsonNode &e : transponders->children()) {
            if (!e.isObject())
                continue;
            TnukTransponderStateObject *tp =
                s->TranspondersInfo()->AddTransponder(integer(e, "TPID"));
            if (!tp)
                continue;
            tp->SetVestID(text(e, "VestID"));
            tp->SetAthletename(text(e, "AthleteName"));
            tp->SetActive(integer(e, "Active"));
            tp->SetFrequency(integer(e, "Frequency"));
            tp->SetQuality(integer(e, "Quality"));
            tp->SetBaseStations(integer(e, "BaseStations"));
            tp->SetBatteryValue(integer(e, "BatteryValue"));
            tp->SetFollowed(text(e, "Followed"));
        }
    }

    TnukCamerasStateObject *cameras = s->Cameras();
    cameras->Clear();
    if (const TJsonNode *info = objectMember(aValue, "cameraInfo")) {
        cameras->SetState(state(*info, "State"));
        cameras->SetReason(text(*info, "Reason"));
    }
    if (const TJsonNode *list = arrayMember(aValue, "cameras")) {
        for (const TJsonNode &e : list->children()) {
            if (!e.isObject())
                continue;
            TnukCameraStateObject *cam =
                cameras->AddCamera(integer(e, "ID", -1), text(e, "Camera"), flag(e, "PTZ"));
            if (!cam)
                continue;
            cam->SetState(state(e, "State"));
            cam->SetReason(text(e, "Reason"));
            cam->SetRecording(flag(e, "Recording"));
            cam->SetFilesize(JSONToInt64Def(member(e, "Filesize"), 0));
            cam->SetFollowing(text(e, "Following"));
            cam->SetRTSPStream(text(e, "RTSPStream"));
            cam->SetPresets(text(e, "Presets"));
        }
    }

    TnukBallTrackingServersStateObject *balls = s->BallTracking();
    balls->Clear();
    if (const TJsonNode *info = objectMember(aValue, "BallTrackingInfo")) {
        balls->SetState(state(*info, "State"));
        balls->SetReason(text(*info, "Reason"));
    }
    if (const TJsonNode *list = arrayMember(aValue, "balltracking")) {
        for (const TJsonNode &e : list->children()) {
            if (!e.isObject())
                continue;
            TnukBallTrackingStateObject *bt =
                balls->AddBallTracking(integer(e, "ID", -1), text(e, "Name"));
            if (!bt)
                continue;
            bt->SetState(state(e, "State"));
            bt->SetReason(text(e, "Reason"));
            bt->SetActive(flag(e, "Active"));
            bt->SetRecording(flag(e, "Recording"));
            bt->SetConfiguredCameras(integer(e, "Cameras"));
            bt->SetActiveCameras(integer(e, "ActiveCameras"));
        }
    }
}

void TnukWebInterfaceClient::ProcessPing(const TJsonNode &aValue, TnukStateKind &aState,
                                         QString &aMessage, bool aApplyPing)
{
    if (!aValue.isObject())
        return;
    aState = state(aValue, "State");
    if (!aApplyPing)
        return;
    FOnlineCounter = 10;
    if (FSystemState->State() != aState)
        FSystemState->SetState(aState);
    SetDataSetGUID(guid(aValue, "DatasetGUID"));
    FSystemState->Data()->SetRecording(!FDataSetGUID.isEmpty());
    aMessage = text(aValue, "Reason");
    FSystemState->SetStateDescription(aMessage);
    FPreparationID = integer(aValue, "PreparationID");
    FSystemState->Data()->SetRemainingInMS(integer(aValue, "RemainingInMS"));
    FSystemState->Data()->SetDurationInMS(integer(aValue, "DurationInMS"));
    // Runs after the rest of this reply has been applied.
    QMetaObject::invokeMethod(
        this, [this] { CheckDatasetProps(); }, Qt::QueuedConnection);
}

void TnukWebInterfaceClient::ProcessGetPositions(const TJsonNode &aValue)
{
    Log(3, QStringLiteral("ProcessGetPositions"));
    if (!aValue.isObject())
        return;
    TnukPositionsInfo *positions = FPositions.get();
    positions->SetTimeStampInMS(typedInteger(aValue, "timestamp"));
    positions->SetFieldLengthInMM(typedInteger(aValue, "fieldLengthInMM"));
    positions->SetFieldWidthInMM(typedInteger(aValue, "fieldWidthInMM"));
    const TJsonNode *list = arrayMember(aValue, "positions");
    if (!list)
        return;
    positions->Clear();
    for (const TJsonNode &e : list->children()) {
        if (!e.isObject())
            continue;
        const int tpid = integer(e, "tpid");
        TnukPosition *p = positions->Add(tpid);
        p->SetVestID(text(e, "vestid"));
        p->SetTpID(tpid);
        p->SetAthletename(text(e, "name"));
        const bool active = text(e, "active") == QLatin1String("1");
        p->SetActive(active);
        if (TnukPlayer *player = FPlayers->PlayerByTPid(tpid))
            player->SetActive(active);
        p->SetAntennaID(quint16(integer(e, "antennaid")));
        p->SetShirtColor(TColor(hexColor(text(e, "shirt_color", QStringLiteral("0")))));
        p->SetPlrID(integer(e, "playerid"));
        p->SetTeamID(integer(e, "teamnr"));
        p->Setx_pos(number(e, "x"));
        p->Sety_pos(number(e, "y"));
        p->Setz_pos(number(e, "z"));
        p->SetDistanceInM(number(e, "distance"));
        p->SetHIDinM(number(e, "hid"));
        p->SetSpeed(number(e, "speed"));
        p->SetSpeedMax(number(e, "speed_max_value"));
        p->SetSpeedIndex(number(e, "speed_index"));
        const QString speedDistribute = text(e, "speed_distibute");
        p->SetSpeedDistribute(speedDistribute);
        DelimitedToIntList(speedDistribute, p->SpeedArray());
        p->SetAthleteMaxSpeed(number(e, "athlete_max_speed"));
        p->SetSprints(integer(e, "nr_actions"));
        DelimitedToIntList(text(e, "actions_per_cat"), p->SprintsArray());
        p->SetAccelerations(integer(e, "nr_accel"));
        DelimitedToIntList(text(e, "accel_per_cat"), p->AccelArray());
        p->SetAccelIndex(integer(e, "accel_index"));
        p->SetAthleteMaxAccel(number(e, "athlete_max_acceleration"));
        p->SetDecelerations(integer(e, "nr_decel"));
        DelimitedToIntList(text(e, "decel_per_cat"), p->DecelArray());
        p->SetAthleteMaxDecel(number(e, "athlete_max_deceleration"));
        p->SetDecelIndex(integer(e, "decel_index"));
        p->SetHeartbeat(number(e, "heartbeat"));
        p->SetHeartbeatMax(integer(e, "heartbeat_max_value"));
        p->SetHRIndex(number(e, "heartrate_index"));
        p->SetAthleteMaxHB(int(RoundHalfEven(number(e, "athlete_max_heartbeat"))));
        p->SetHeartbeatHITimeMS(integer(e, "heartbeat_hi_time"));
    }
}

void TnukWebInterfaceClient::ProcessGetExerciseInfo(const TJsonNode &aValue)
{
    if (!aValue.isObject())
        return;
    const TJsonNode *info = objectMember(aValue, "DatasetInfo");
    if (!info)
        return;
    const int level = FExerciseInfoCounter;
    TnukDataSetInfo *ds = FDataSetInfo.get();
    ds->SetRecordingDate(JSONToDateTimeDef(member(*info, "Date"), 0));
    ds->SetBeginTime(JSONToTimeDef(member(*info, "BeginTime"), 0));
    ds->SetEndTime(JSONToTimeDef(member(*info, "EndTime"), 0));
    ds->SetTemperature(integer(*info, "Temperature"));
    ds->SetHumidity(integer(*info, "Humidity"));
    ds->SetSurface(text(*info, "Surface"));

    // Servers put the part's name and the exercises inside "DatasetInfo" or
    // beside it; both are read.
    const auto lookup = [&](const char *key) -> const TJsonNode * {
        if (const TJsonNode *v = member(*info, key))
            return v;
        return member(aValue, key);
    };
    const QString replyGUID = JSONToGUIDDef(lookup("ExerciseGUID"), QString());
    const int replyPartID = JSONToIntDef(lookup("PartID"), 0);
    Log(level, QStringLiteral("Received GetExerciseInfo: ") + replyGUID + QStringLiteral(" - ")
                   + QString::number(replyPartID));

    const TJsonNode *exercises = lookup("Exercises");
    if (exercises && exercises->isArray()) {
        if (exercises->count() < ds->ExerciseInfoCount())
            ds->ExerciseInfoClear();
        for (qsizetype i = 0; i < exercises->count(); ++i) {
            const TJsonNode &e = exercises->at(i);
            if (!e.isObject())
                continue;
            TnukExerciseInfo *ex = ds->ExerciseInfoAdd(guid(e, "GUID"));
            ex->SetID(integer(e, "ID", int(i) + 1));
            ex->SetExerciseName(text(e, "Name"));
            ex->SetBeginTimeInMS(integer(e, "BeginTimeInMS"));
            ex->SetEndTimeInMS(integer(e, "EndTimeInMS"));
            ex->SetRemark(text(e, "Remark"));
            if (const TJsonNode *parts = arrayMember(e, "Parts")) {
                for (int p = 0; p < ex->PartCount(); ++p)
                    ex->GetPart(p)->SetExists(false);
                for (const TJsonNode &pe : parts->children()) {
                    if (!pe.isObject())
                        continue;
                    TnukExercisePartData *part = ex->PartAdd(integer(pe, "Number"));
                    part->SetPartName(text(pe, "Name"));
                    const int begin = integer(pe, "BeginTimeMS");
                    if (begin != part->BeginTimeInMS()) {
                        part->SetBeginTimeInMS(begin);
                        part->SetDataReceived(-std::abs(part->DataReceived()));
                    }
                    const int end = integer(pe, "EndTimeMS");
                    if (end != part->EndTimeInMS()) {
                        part->SetEndTimeInMS(end);
                        part->SetDataReceived(-std::abs(part->DataReceived()));
                    }
                    // A part that ends within the last 10 s of the recording
                    // may still grow: fetch it again.
                    if (part->EndTimeInMS() > 0 && part->EndTimeInMS() > ds->DurationInMS() - 10000)
                        part->SetDataReceived(-std::abs(part->DataReceived()));
                    part->SetDurationInMS(integer(pe, "Duration"));
                    part->SetRestTimeInMS(integer(pe, "RestTime"));
                    part->SetDimensions(text(pe, "Dimensions"));
                    if (const TJsonNode *players = arrayMember(pe, "PlayerData")) {
                        Log(level, QStringLiteral("Received GetExerciseInfo Detail: ")
                                       + ex->ExerciseName() + QStringLiteral(" - ")
                                       + part->PartName());
                        part->PlayerDataClear();
                        for (const TJsonNode &pd : players->children()) {
                            if (!pd.isObject())
                                continue;
                            TnukExercisePlayerData *entry = part->PlayerDataAdd();
                            entry->SetTpID(integer(pd, "TPID"));
                            entry->SetPlayerID(integer(pd, "PlayerID"));
                            entry->SetAthletename(text(pd, "Name"));
                            for (const TnukSummaryValuesEnum soe : SummaryValues) {
                                const QLatin1String key = SummaryValueInfo(soe).Key;
                                entry->SetValue(soe, JSONToFloatDef(pd.find(key), 0));
                            }
                        }
                        part->SetDataReceived(FExerciseInfoCounter);
                    }
                    part->SetModified(false);
                }
                for (int p = ex->PartCount() - 1; p >= 0; --p) {
                    if (!ex->GetPart(p)->Exists())
                        ex->PartDeleteAt(p);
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
    if (integer(aValue, "tpid") != info->TransponderID())
        return;
    info->SetMaxSpeed(number(aValue, "MaxSpeed"));
    info->SetMaxHeartbeat(integer(aValue, "MaxHeartbeat"));
    if (const TJsonNode *data = arrayMember(aValue, "data")) {
        for (const TJsonNode &e : data->children()) {
            if (!e.isObject())
                continue;
            info->DataAdd(integer(e, "t"), number(e, "s"), number(e, "h"));
        }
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
    for (const TJsonNode &e : aValue.children()) {
        if (!e.isObject())
            continue;
        TnukEventData *ev = events->DataAdd();
        ev->SetEventType(EventTypeFromText(text(e, "Type")));
        ev->SetDescription(text(e, "Description"));
        ev->SetGUID(guid(e, "GUID"));
        ev->SetID(integer(e, "ID"));
        ev->SetBeginTimeMS(integer(e, "BeginTimeMS"));
        ev->SetEndTimeMS(integer(e, "EndTimeMS"));
        ev->SetSymbol(integer(e, "Symbol"));
    }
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
    for (const TJsonNode &e : aValue.children()) {
        if (!e.isObject())
            continue;
        TnukPreparation *p = list->Add(integer(e, "ID"));
        p->SetDescription(text(e, "Description"));
        p->SetPitchID(integer(e, "PitchID"));
        p->SetPitchName(text(e, "PitchName"));
    }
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
    for (const TJsonNode &e : aValue.children()) {
        if (!e.isObject())
            continue;
        TnukPlayer *p = list->Add(typedInteger(e, "TPID"));
        p->SetAntennaID(quint16(integer(e, "AntennaID")));
        p->SetVestID(text(e, "VestID"));
        p->SetPlayerID(integer(e, "PlayerID"));
        p->SetAthletename(text(e, "AthleteName"));
        p->SetMaxHB(integer(e, "MaxHB"));
        p->SetActive(flag(e, "Active"));
    }
    list->SetReceived(true);
}

void TnukWebInterfaceClient::ProcessGetPlayerPicture(const TJsonNode &aValue, int &anID)
{
    if (!aValue.isObject())
        return;
    const int playerID = integer(aValue, "PlayerID");
    anID = playerID;
    const int exists = integer(aValue, "Exists");
    const QString picture = exists != 0 ? text(aValue, "Picture") : QString();
    if (playerID == 0)
        return;
    TnukPlayer *player = FPlayers->PlayerByPlayerID(playerID);
    if (!player)
        return;
    if (exists == 0) {
        player->SetPictureExists(0);
    } else if (!picture.isEmpty()) {
        player->SetPicture(QByteArray::fromBase64(picture.toLatin1()));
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
    for (const TJsonNode &e : aValue.children()) {
        if (!e.isObject())
            continue;
        TnukPreparedExercise *p = list->Add(integer(e, "ID"));
        p->SetDescription(text(e, "Name"));
        p->SetOrder(integer(e, "Order"));
        p->SetParts(integer(e, "ExpectedParts"));
    }
    list->SetReceived(true);
}

void TnukWebInterfaceClient::ProcessGetExerciseNames(const TJsonNode &aValue)
{
    if (!aValue.isArray())
        return;
    TnukExerciseNames *list = FExerciseNames.get();
    list->Clear();
    for (const TJsonNode &e : aValue.children()) {
        if (!e.isObject())
            continue;
        list->Add(integer(e, "ID"), text(e, "Name"), QString());
    }
    list->SetReceived(true);
}

void TnukWebInterfaceClient::ProcessSetExercise(const TJsonNode &aValue, TnukStateKind &aState,
                                                QString &aMessage)
{
    if (!aValue.isObject())
        return;
    aState = state(aValue, "State");
    if (const TJsonNode *reason = member(aValue, "Reason"))
        aMessage = JSONToStrDef(reason, QString());
}

void TnukWebInterfaceClient::ProcessSetRecording(const TJsonNode &aValue, TnukStateKind &aState)
{
    if (!aValue.isObject())
        return;
    aState = state(aValue, "State");
}

void TnukWebInterfaceClient::ProcessSetEventTimestamp(const TJsonNode &aValue)
{
    if (!aValue.isObject())
        return;
    FEventInfo->ChangeEventTimestamp(guid(aValue, "GUID"), integer(aValue, "TimestampMS"));
}

void TnukWebInterfaceClient::ProcessGetConfig(const TJsonNode &aValue)
{
    TnukTabletConfig *config = TabletConfig();
    if (aValue.isObject()) {
        const struct
        {
            const char *Key;
            TnukZones *List;
            bool WithBounds;
        } lists[] = {
            {"SpeedZones", config->SpeedZones(), false},
            {"HeartZones", config->HeartZones(), true},
            {"AccelZones", config->AccelZones(), false},
            {"DecelZones", config->DecelZones(), false},
            {"SprintCategories", config->SprintCategories(), false},
            {"AccelCategories", config->AccelCategories(), false},
            {"DecelCategories", config->DecelCategories(), false},
        };
        for (const auto &l : lists) {
            const TJsonNode *array = arrayMember(aValue, l.Key);
            if (!array)
                continue;
            // Built apart and then put in place in one go, so a list is never
            // seen half filled.
            TnukZones fresh;
            for (const TJsonNode &e : array->children()) {
                if (!e.isObject())
                    continue;
                fresh.AddZone(integer(e, "ID"), l.WithBounds ? number(e, "MinValue") : 0.0,
                              l.WithBounds ? number(e, "MaxValue") : 0.0, 0.0,
                              text(e, "Description"),
                              WebColorToColor(text(e, "Color"), TColor(0x1FFFFFFF)),
                              flag(e, "Visible"));
            }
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
    FHeatmap->ParseJSON(aValue.toJson());
}

void TnukWebInterfaceClient::ProcessGetPitchEvents(const TJsonNode &aValue)
{
    FPitchEvents->ParseJSON(aValue.toJson());
}

void TnukWebInterfaceClient::ProcessSetPitchEvent(const TJsonNode &aValue)
{
    if (!aValue.isObject())
        return;
    FPitchEvents->SetLastPostSaved(typedInteger(aValue, "saved") != 0);
}

void TnukWebInterfaceClient::ProcessAddPitchEvent(const TJsonNode &aValue)
{
    if (!aValue.isObject())
        return;
    TnukPitchRepairEvents *events = FPitchEvents.get();
    if (typedInteger(aValue, "saved") == 0) {
        events->SetLastPostSaved(false);
        return;
    }
    // Everything is read before anything is changed: a reply that lacks a
    // flag neither counts as saved nor leaves a half-built event behind.
    int actualDamage = 0, repaired = 0, handled = 0;
    try {
        actualDamage = requiredInteger(aValue, "actualDamage");
        repaired = requiredInteger(aValue, "repaired");
        handled = requiredInteger(aValue, "handled");
    } catch (...) {
        events->SetLastPostSaved(false);
        throw;
    }
    events->SetLastPostSaved(true);
    TnukPitchRepairEvent *ev = events->NewItem(typedInteger(aValue, "eventId"));
    ev->SetEventName(text(aValue, "eventName", QStringLiteral("Manual")));
    ev->SetPosXmm(typedInteger(aValue, "positionX"));
    ev->SetPosYmm(typedInteger(aValue, "positionY"));
    ev->SetActualDamage(actualDamage != 0);
    ev->SetRepaired(repaired != 0);
    ev->SetHandled(handled != 0);
}
