/*
 * Looks up items of the simulated state and turns the state into the JSON replies of the tracking
 * server's commands. The lookups scan their vectors in order and return a pointer to the first
 * match or nullptr; GUIDs compare without regard to case, camera names with it. Each reply
 * function builds a fresh TSimJsonWriter, writes members in the fixed order of its calls and
 * returns the text, and none of them changes the state. kSummaryKeys names the per-athlete part
 * values by index, and kConfigKeys fixes which configuration lists are written and in what order.
 */
#include "nukSimState.h"

#include "nukSimJsonWriter.h"

namespace nuksim {

// Index i names values[i] of each part's player data in writePart, so this order and the order in
// which those values are filled must agree, and each values array must hold at least these twenty
// entries.
const std::array<const char *, 20> kSummaryKeys = {"Distance",
                                                   "HID",
                                                   "NumberSprints",
                                                   "NumberAccel",
                                                   "NumberDecel",
                                                   "SpeedIndex",
                                                   "AccelIndex",
                                                   "DecelIndex",
                                                   "MaxAccelSprints",
                                                   "HeartbeatRelative",
                                                   "HeartbeatAbsolute",
                                                   "HIHBTime",
                                                   "HMLD",
                                                   "HBIndex",
                                                   "number_shifts",
                                                   "avg_toi_shift",
                                                   "mip_peak_output",
                                                   "mip_stamina",
                                                   "speed_max",
                                                   "hb_max"};

// Only these keys of config are written, in this order; any other list stored in config never
// reaches getConfig's reply.
const std::array<const char *, 7> kConfigKeys
    = {"SpeedZones",       "HeartZones",      "AccelZones",     "DecelZones",
       "SprintCategories", "AccelCategories", "DecelCategories"};

// The pointer points into exercises and is valid only until that vector is resized or reordered;
// with duplicate GUIDs the first one wins.
TSimExercise *TSimState::exerciseByGuid(const QString &guid)
{
    for (auto &e : exercises)
        if (e.guid.compare(guid, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

// Case-insensitive like exerciseByGuid; with duplicates the first event wins.
TSimEvent *TSimState::eventByGuid(const QString &guid)
{
    for (auto &e : events)
        if (e.guid.compare(guid, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

TSimPlayer *TSimState::playerById(int playerId)
{
    for (auto &p : players)
        if (p.playerId == playerId)
            return &p;
    return nullptr;
}

TSimPitchEvent *TSimState::pitchEventById(int eventId)
{
    for (auto &e : pitchEvents)
        if (e.eventId == eventId)
            return &e;
    return nullptr;
}

// An exact, case-sensitive match, unlike the GUID lookups above.
TSimCamera *TSimState::cameraByName(const QString &name)
{
    for (auto &c : cameras)
        if (c.name == name)
            return &c;
    return nullptr;
}

namespace reply {

namespace {

// A reply that is an array of one object per element of aList; aMembers
// writes the pairs of one element.
template <typename List, typename F> QByteArray objectArray(const List &aList, F &&aMembers)
{
    // An empty list gives the reply [].
    TSimJsonWriter w;
    w.beginArray();
    for (const auto &e : aList) {
        w.beginObject();
        aMembers(w, e);
        w.endObject();
    }
    w.endArray();
    return w.text();
}

} // namespace

// A flat object with the overall state and the times of the current recording, each written from
// the stored fields as they are.
QByteArray ping(const TSimState &s)
{
    TSimJsonWriter w;
    w.beginObject()
        .member("State", s.state)
        .member("Reason", s.reason)
        .member("DatasetGUID", s.datasetGuid)
        .member("PreparationID", s.preparationId)
        .member("RemainingInMS", s.remainingMS)
        .member("DurationInMS", s.durationMS)
        .endObject();
    return w.text();
}

// The reply nests the dataset block under data, then the overall State and Reason, then qtx with
// the base stations inside it, and transponders, cameras and ball tracking at the top level.
QByteArray getState(const TSimState &s)
{
    TSimJsonWriter w;
    w.beginObject();
    w.key("data")
        .beginObject()
        .member("DatasetGUID", s.datasetGuid)
        .member("State", s.dataState)
        .member("Reason", s.dataReason)
        .member("Recording", s.recording ? 1 : 0)
        .member("Duration", s.durationMS)
        .member("Remaining", s.remainingMS)
        .endObject();
    w.member("State", s.state).member("Reason", s.reason);

    // Counted here from the base stations' flags rather than stored, so it always agrees with the
    // list written below.
    int failed = 0;
    for (const auto &b : s.baseStations)
        failed += b.failed ? 1 : 0;
    w.key("qtx")
        .beginObject()
        .member("State", s.qtxState)
        .member("Reason", s.qtxReason)
        .member("Failed Basestations", failed)
        .member("Pitch", s.pitch)
        .member("Preparation", s.preparation)
        .member("PreparationID", s.preparationId);
    // The base station array is a member of the still open qtx object; the endObject after this
    // array is what closes qtx.
    w.key("Basestations").beginArray();
    for (const auto &b : s.baseStations)
        w.beginObject()
            .member("Name", b.name)
            .member("NormValue", b.normValue)
            .member("Failed", b.failed ? 1 : 0)
            .member("DBValue", b.dbValue)
            .endObject();
    w.endArray().endObject();

    w.key("Transponders").beginArray();
    for (const auto &t : s.transponders)
        w.beginObject()
            .member("TPID", t.tpid)
            .member("VestID", t.vestId)
            .member("AthleteName", t.athleteName)
            .member("Active", t.active)
            .member("Frequency", t.frequency)
            .member("Quality", t.quality)
            .member("BaseStations", t.baseStations)
            .member("BatteryValue", t.batteryValue)
            .member("Followed", t.followed)
            .endObject();
    w.endArray();

    w.key("cameraInfo")
        .beginObject()
        .member("State", s.camerasState)
        .member("Reason", s.camerasReason)
        .endObject();
    w.key("cameras").beginArray();
    // Camera flags are sent as 0 or 1 rather than as JSON booleans.
    for (const auto &c : s.cameras)
        w.beginObject()
            .member("ID", c.id)
            .member("Camera", c.name)
            .member("PTZ", c.ptz ? 1 : 0)
            .member("State", c.state)
            .member("Reason", c.reason)
            .member("Recording", c.recording ? 1 : 0)
            .member("Filesize", c.fileSize)
            .member("Following", c.following)
            .member("RTSPStream", c.rtspStream)
            .member("Presets", c.presets)
            .endObject();
    w.endArray();

    w.key("BallTrackingInfo")
        .beginObject()
        .member("State", s.ballTrackingState)
        .member("Reason", s.ballTrackingReason)
        .endObject();
    w.key("balltracking").beginArray();
    // Active and Recording also go out as 0 or 1; the camera counts are passed through as stored.
    for (const auto &b : s.ballTracking)
        w.beginObject()
            .member("ID", b.id)
            .member("Name", b.name)
            .member("State", b.state)
            .member("Reason", b.reason)
            .member("Active", b.active ? 1 : 0)
            .member("Recording", b.recording ? 1 : 0)
            .member("Cameras", b.cameras)
            .member("ActiveCameras", b.activeCameras)
            .endObject();
    w.endArray();
    w.endObject();
    return w.text();
}

QByteArray getPreparations(const TSimState &s)
{
    return objectArray(s.preparations, [](TSimJsonWriter &w, const auto &p) {
        w.member("ID", p.id)
            .member("Description", p.description)
            .member("PitchID", p.pitchId)
            .member("PitchName", p.pitchName);
    });
}

// The field size is given in millimetres, while x, y and z are written as stored in each position.
QByteArray getPositions(const TSimState &s)
{
    TSimJsonWriter w;
    w.beginObject()
        .member("timestamp", s.positionsTimestamp)
        .member("fieldLengthInMM", s.fieldLengthInMM)
        .member("fieldWidthInMM", s.fieldWidthInMM);
    w.key("positions").beginArray();
    for (const auto &p : s.positions) {
        w.beginObject()
            .member("vestid", p.vestId)
            .member("tpid", p.tpid)
            .member("name", p.name)
            .member("active", p.active)
            .member("antennaid", p.antennaId)
            .member("shirt_color", p.shirtColor)
            .member("playerid", p.playerId)
            .member("teamnr", p.teamNr)
            .member("x", p.x)
            .member("y", p.y)
            .member("z", p.z)
            .member("distance", p.distance)
            .member("hid", p.hid)
            .member("speed", p.speed)
            .member("speed_max_value", p.speedMax)
            .member("speed_index", p.speedIndex)
            .member("speed_distibute", p.speedDistribute)
            .member("athlete_max_speed", p.athleteMaxSpeed)
            .member("nr_actions", p.nrActions)
            .member("actions_per_cat", p.actionsPerCat)
            .member("nr_accel", p.nrAccel)
            .member("accel_per_cat", p.accelPerCat)
            .member("accel_index", p.accelIndex)
            .member("athlete_max_acceleration", p.athleteMaxAcceleration)
            .member("nr_decel", p.nrDecel)
            .member("decel_per_cat", p.decelPerCat)
            .member("athlete_max_deceleration", p.athleteMaxDeceleration)
            .member("decel_index", p.decelIndex)
            .member("heartbeat", p.heartbeat)
            .member("heartbeat_max_value", p.heartbeatMax)
            .member("heartrate_index", p.heartrateIndex)
            .member("athlete_max_heartbeat", p.athleteMaxHeartbeat)
            .member("heartbeat_hi_time", p.heartbeatHiTime)
            .endObject();
    }
    w.endArray().endObject();
    return w.text();
}

QByteArray getPlayers(const TSimState &s)
{
    return objectArray(s.players, [](TSimJsonWriter &w, const auto &p) {
        w.member("TPID", p.tpid)
            .member("AntennaID", p.antennaId)
            .member("VestID", p.vestId)
            .member("PlayerID", p.playerId)
            .member("AthleteName", p.athleteName)
            .member("MaxHB", p.maxHB)
            .member("Active", p.active ? 1 : 0);
    });
}

QByteArray getPlayerPicture(const TSimState &s, int playerId)
{
    // Searches itself because the state is const here and playerById is not a const method.
    const TSimPlayer *found = nullptr;
    for (const auto &p : s.players)
        if (p.playerId == playerId) {
            found = &p;
            break;
        }
    TSimJsonWriter w;
    w.beginObject().member("PlayerID", playerId);
    // An unknown id gives Exists 0 and no Picture, the same as a player without a photo; the
    // picture bytes are sent as Base64 text.
    const bool exists = found && found->pictureExists;
    w.member("Exists", exists ? 1 : 0);
    if (exists)
        w.member("Picture", QString::fromLatin1(found->picture.toBase64()));
    w.endObject();
    return w.text();
}

// With withPlayers it adds PlayerData, one object per athlete with TPID, PlayerID, Name and the
// twenty summary values under the names of kSummaryKeys; without it only the part's times and
// dimensions go out.
static void writePart(TSimJsonWriter &w, const TSimPart &p, bool withPlayers)
{
    w.beginObject()
        .member("Number", p.number)
        .member("Name", p.name)
        .member("BeginTimeMS", p.beginMS)
        .member("EndTimeMS", p.endMS)
        .member("Duration", p.durationMS)
        .member("RestTime", p.restTimeMS)
        .member("Dimensions", p.dimensions);
    if (withPlayers) {
        w.key("PlayerData").beginArray();
        for (const auto &pl : p.players) {
            w.beginObject()
                .member("TPID", pl.tpid)
                .member("PlayerID", pl.playerId)
                .member("Name", pl.name);
            for (size_t i = 0; i < kSummaryKeys.size(); ++i)
                w.member(kSummaryKeys[i], pl.values[i]);
            w.endObject();
        }
        w.endArray();
    }
    w.endObject();
}

// Every exercise is listed with all its parts, but player values appear only for the exercise
// whose GUID matches, and of that one only for the part numbered partId, or for every part when
// partId is 0. An empty guid gives no player values at all. Example: the GUID of exercise B and
// partId 2 fill PlayerData of B's part 2 only.
static void writeExercises(TSimJsonWriter &w, const TSimState &s, const QString &guid, int partId)
{
    w.key("Exercises").beginArray();
    for (const auto &e : s.exercises) {
        w.beginObject().member("GUID", e.guid);
        // An id of 0 means none, so the ID member is left out.
        if (e.id != 0)
            w.member("ID", e.id);
        w.member("Name", e.name)
            .member("BeginTimeInMS", e.beginMS)
            .member("EndTimeInMS", e.endMS)
            .member("Remark", e.remark);
        w.key("Parts").beginArray();
        const bool thisExercise = !guid.isEmpty() && e.guid.compare(guid, Qt::CaseInsensitive) == 0;
        for (const auto &p : e.parts)
            writePart(w, p, thisExercise && (partId == 0 || p.number == partId));
        w.endArray().endObject();
    }
    w.endArray();
}

QByteArray getExerciseInfo(const TSimState &s, const QString &guid, int partId)
{
    // The two layouts differ in where ExerciseGUID, PartID and Exercises go: with
    // InsideDatasetInfo they stay within the DatasetInfo object, which is closed only after them;
    // otherwise DatasetInfo is closed first and they sit at the top level.
    const bool inside = s.exerciseInfoLayout == TSimExerciseInfoLayout::InsideDatasetInfo;
    TSimJsonWriter w;
    w.beginObject();
    w.key("DatasetInfo")
        .beginObject()
        .member("Date", s.dataSetInfo.date)
        .member("BeginTime", s.dataSetInfo.beginTime)
        .member("EndTime", s.dataSetInfo.endTime)
        .member("Temperature", s.dataSetInfo.temperature)
        .member("Humidity", s.dataSetInfo.humidity)
        .member("Surface", s.dataSetInfo.surface);
    if (!inside)
        w.endObject();
    w.member("ExerciseGUID", guid).member("PartID", partId);
    writeExercises(w, s, guid, partId);
    // Closes DatasetInfo in the inside layout, so each layout ends with its begin and end calls
    // balanced.
    if (inside)
        w.endObject();
    w.endObject();
    return w.text();
}

QByteArray getSpeedAndHeartbeat(const TSimState &s, int tpid, qint64 beginMS, qint64 endMS)
{
    TSimJsonWriter w;
    w.beginObject().member("tpid", tpid);
    const auto it = s.samples.find(tpid);
    // A tpid without samples gives zero maxima and an empty data array rather than an error reply.
    if (it == s.samples.end()) {
        w.member("MaxSpeed", 0).member("MaxHeartbeat", 0);
        w.key("data").beginArray().endArray();
    } else {
        w.member("MaxSpeed", it->second.maxSpeed).member("MaxHeartbeat", it->second.maxHeartbeat);
        w.key("data").beginArray();
        for (const auto &d : it->second.data) {
            // beginMS is always a lower bound, while endMS limits the samples only when above 0.
            // Example: beginMS 1000 and endMS 0 send every sample from t = 1000 on.
            if (d.t < beginMS || (endMS > 0 && d.t > endMS))
                continue;
            w.beginObject().member("t", d.t).member("s", d.s).member("h", d.h).endObject();
        }
        w.endArray();
    }
    w.endObject();
    return w.text();
}

QByteArray getEvents(const TSimState &s)
{
    return objectArray(s.events, [](TSimJsonWriter &w, const auto &e) {
        w.member("Type", e.type)
            .member("Description", e.description)
            .member("GUID", e.guid)
            .member("ID", e.id)
            .member("BeginTimeMS", e.beginMS)
            .member("EndTimeMS", e.endMS)
            .member("Symbol", e.symbol);
    });
}

QByteArray getPreparedExercises(const TSimState &s)
{
    return objectArray(s.preparedExercises, [](TSimJsonWriter &w, const auto &e) {
        w.member("ID", e.id)
            .member("Name", e.name)
            .member("Order", e.order)
            .member("ExpectedParts", e.expectedParts);
    });
}

QByteArray getConfig(const TSimState &s)
{
    TSimJsonWriter w;
    w.beginObject();
    for (const char *key : kConfigKeys) {
        // Lists missing from config are skipped, so the reply may lack some of these keys.
        const auto it = s.config.find(QString::fromLatin1(key));
        if (it == s.config.end())
            continue;
        // Only heart zones carry MinValue and MaxValue; the other lists send ID, Description,
        // Color and Visible.
        const bool heart = qstrcmp(key, "HeartZones") == 0;
        w.key(key).beginArray();
        for (const auto &z : it->second) {
            w.beginObject().member("ID", z.id).member("Description", z.description);
            if (heart)
                w.member("MinValue", z.minValue).member("MaxValue", z.maxValue);
            w.member("Color", z.color).member("Visible", z.visible ? 1 : 0).endObject();
        }
        w.endArray();
    }
    w.endObject();
    return w.text();
}

QByteArray heatmap(const TSimHeatmap &h)
{
    TSimJsonWriter w;
    // gridSize is the count of blocks written below, taken from the vector's size.
    w.beginObject()
        .member("gridSize", static_cast<int>(h.blocks.size()))
        .member("fieldSizeXM", h.fieldSizeXM)
        .member("fieldSizeYM", h.fieldSizeYM)
        .member("partId", h.partId);
    w.key("blocks").beginArray();
    for (const auto &b : h.blocks)
        w.beginObject()
            .member("x", b.x)
            .member("y", b.y)
            .member("intensity", b.intensity)
            .endObject();
    w.endArray().endObject();
    return w.text();
}

static void writePitchEvent(TSimJsonWriter &w, const TSimPitchEvent &e)
{
    // Positions are stored in millimetres and written here in metres, e.g. posXmm 52500 gives
    // 52.5.
    w.member("eventId", e.eventId)
        .member("eventTypeId", e.eventTypeId)
        .member("eventName", e.eventName)
        .member("timestampMs", e.timestampMs)
        .member("partId", e.partId)
        .member("positionX", e.posXmm / 1000.0)
        .member("positionY", e.posYmm / 1000.0)
        .member("actualDamage", e.actualDamage ? 1 : 0)
        .member("repaired", e.repaired ? 1 : 0)
        .member("handled", e.handled ? 1 : 0);
}

QByteArray pitchEvents(const std::vector<TSimPitchEvent> &events)
{
    TSimJsonWriter w;
    // total is the size of the list given, and every event in it is written, so total always
    // equals the number of items.
    w.beginObject().member("total", static_cast<int>(events.size()));
    w.key("items").beginArray();
    for (const auto &e : events) {
        w.beginObject();
        writePitchEvent(w, e);
        w.endObject();
    }
    w.endArray().endObject();
    return w.text();
}

QByteArray pitchEvent(const TSimPitchEvent &e, bool saved)
{
    // The AddPitchEvent reply carries the position in millimetres.
    TSimJsonWriter w;
    // Unlike writePitchEvent, this leaves out the type, timestamp and part, and adds saved as 0 or
    // 1.
    w.beginObject()
        .member("saved", saved ? 1 : 0)
        .member("eventId", e.eventId)
        .member("eventName", e.eventName)
        .member("positionX", e.posXmm)
        .member("positionY", e.posYmm)
        .member("actualDamage", e.actualDamage ? 1 : 0)
        .member("repaired", e.repaired ? 1 : 0)
        .member("handled", e.handled ? 1 : 0)
        .endObject();
    return w.text();
}

// The short reply for commands that only report a state and a reason.
QByteArray stateReason(const QString &state, const QString &reason)
{
    TSimJsonWriter w;
    w.beginObject().member("State", state).member("Reason", reason).endObject();
    return w.text();
}

} // namespace reply
} // namespace nuksim
