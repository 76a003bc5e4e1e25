#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <map>
#include <vector>

namespace nuksim {

// What a simulated tracking server knows. Every reply is written from this
// state; tests and the simulator change it under the server's lock. Texts are
// kept as the server sends them: GUIDs without braces, states as state texts.

struct TSimBaseStation
{
    QString name;
    int normValue = 0;
    bool failed = false;
    int dbValue = 0;
};

struct TSimTransponder
{
    int tpid = 0;
    QString vestId;
    QString athleteName;
    int active = 1;
    int frequency = 0;
    int quality = 0;
    int baseStations = 0;
    int batteryValue = 0;
    QString followed;
};

struct TSimCamera
{
    int id = 0;
    QString name;
    bool ptz = false;
    QString state = QStringLiteral("OK");
    QString reason;
    bool recording = false;
    qint64 fileSize = 0;
    QString following; // ";"-separated vest ids
    QString rtspStream;
    QString presets; // ";"-separated
};

struct TSimBallTracking
{
    int id = 0;
    QString name;
    QString state = QStringLiteral("OK");
    QString reason;
    bool active = false;
    bool recording = false;
    int cameras = 0;
    int activeCameras = 0;
};

struct TSimPreparation
{
    int id = 0;
    QString description;
    int pitchId = 0;
    QString pitchName;
};

struct TSimPlayer
{
    int tpid = 0;
    int antennaId = 0;
    QString vestId;
    int playerId = 0;
    QString athleteName;
    int maxHB = 0;
    bool active = true;
    QByteArray picture; // image bytes, sent as Base64; empty with pictureExists gives ""
    bool pictureExists = false;
};

// One athlete of the GetPositions reply; members in the order of the reply.
struct TSimPosition
{
    QString vestId;
    int tpid = 0;
    QString name;
    QString active = QStringLiteral("1");
    int antennaId = 0;
    QString shirtColor = QStringLiteral("FF0000"); // hexadecimal text
    int playerId = 0;
    int teamNr = 0;
    double x = 0, y = 0, z = 0;
    double distance = 0;
    double hid = 0;
    double speed = 0;
    double speedMax = 0;
    double speedIndex = 0;
    QString speedDistribute; // sent as "speed_distibute"
    double athleteMaxSpeed = 0;
    int nrActions = 0;
    QString actionsPerCat;
    int nrAccel = 0;
    QString accelPerCat;
    int accelIndex = 0;
    double athleteMaxAcceleration = 0;
    int nrDecel = 0;
    QString decelPerCat;
    double athleteMaxDeceleration = 0;
    int decelIndex = 0;
    double heartbeat = 0;
    int heartbeatMax = 0;
    double heartrateIndex = 0;
    double athleteMaxHeartbeat = 0;
    int heartbeatHiTime = 0;
};

// The JSON keys of the 20 per-athlete summary values, in table order.
extern const std::array<const char *, 20> kSummaryKeys;

struct TSimPartPlayer
{
    int tpid = 0;
    int playerId = 0;
    QString name;
    std::array<double, 20> values{};
};

struct TSimPart
{
    int number = 1;
    QString name;
    qint64 beginMS = 0;
    qint64 endMS = 0;
    int durationMS = 0;
    int restTimeMS = 0;
    QString dimensions;
    std::vector<TSimPartPlayer> players;
};

struct TSimExercise
{
    QString guid; // without braces
    int id = 0;   // 0 leaves "ID" out of the reply
    QString name;
    qint64 beginMS = 0;
    qint64 endMS = 0;
    QString remark;
    std::vector<TSimPart> parts;
};

struct TSimDataSetInfo
{
    QString date;      // "yyyy-mm-dd"
    QString beginTime; // "hh:nn:ss.zzz"
    QString endTime;
    int temperature = 0;
    int humidity = 0;
    QString surface;
};

// Where the part naming members and the exercise list sit in GetExerciseInfo.
enum class TSimExerciseInfoLayout {
    InsideDatasetInfo, // "DatasetInfo": {..., "ExerciseGUID", "PartID", "Exercises"}
    BesideDatasetInfo, // {"DatasetInfo": {...}, "ExerciseGUID", "PartID", "Exercises"}
};

struct TSimSample
{
    qint64 t = 0; // ms
    double s = 0; // m/s
    double h = 0; // beats per minute
};

struct TSimSampleSeries
{
    double maxSpeed = 0;
    int maxHeartbeat = 0;
    std::vector<TSimSample> data;
};

struct TSimEvent
{
    QString type; // "Marker", "ExerciseBegin", ...
    QString description;
    QString guid; // without braces
    int id = 0;
    qint64 beginMS = 0;
    qint64 endMS = 0;
    int symbol = 0;
};

struct TSimPreparedExercise
{
    int id = 0;
    QString name;
    int order = 0;
    int expectedParts = 1;
};

struct TSimZone
{
    int id = 0;
    QString description;
    QString color; // "#RRGGBB"
    bool visible = true;
    double minValue = 0; // sent for heart-rate zones only
    double maxValue = 0;
};

struct TSimHeatmapBlock
{
    double x = 0; // metres
    double y = 0;
    double intensity = 0;
};

struct TSimHeatmap
{
    int fieldSizeXM = 105;
    int fieldSizeYM = 68;
    int partId = 0;
    std::vector<TSimHeatmapBlock> blocks;
};

struct TSimPitchEvent
{
    int eventId = 0;
    int eventTypeId = 0;
    QString eventName;
    qint64 timestampMs = 0;
    int partId = 0;
    int posXmm = 0;
    int posYmm = 0;
    bool actualDamage = false;
    bool repaired = false;
    bool handled = false;
};

struct TSimState
{
    // Overall state (Ping and GetState).
    QString state = QStringLiteral("OK");
    QString reason;
    QString datasetGuid; // without braces; empty when no data set is open
    int preparationId = 0;
    qint64 durationMS = 0;
    qint64 remainingMS = 0;
    // Data state of GetState.
    QString dataState = QStringLiteral("OK");
    QString dataReason;
    bool recording = false;
    qint64 recordingStartEpochMS = 0; // wall clock of the recording's start

    // Tracking system ("qtx").
    QString qtxState = QStringLiteral("OK");
    QString qtxReason;
    QString pitch;
    QString preparation;
    std::vector<TSimBaseStation> baseStations;
    std::vector<TSimTransponder> transponders;
    QString camerasState = QStringLiteral("OK");
    QString camerasReason;
    std::vector<TSimCamera> cameras;
    QString ballTrackingState = QStringLiteral("OK");
    QString ballTrackingReason;
    std::vector<TSimBallTracking> ballTracking;

    std::vector<TSimPreparation> preparations;
    std::vector<TSimPlayer> players;

    qint64 positionsTimestamp = 0;
    int fieldLengthInMM = 105000;
    int fieldWidthInMM = 68000;
    std::vector<TSimPosition> positions;

    TSimDataSetInfo dataSetInfo;
    std::vector<TSimExercise> exercises;
    TSimExerciseInfoLayout exerciseInfoLayout = TSimExerciseInfoLayout::InsideDatasetInfo;

    std::map<int, TSimSampleSeries> samples; // by transponder id
    std::vector<TSimEvent> events;
    std::vector<TSimPreparedExercise> preparedExercises;
    // Zone lists of GetConfig by key ("SpeedZones", "HeartZones", ...); only
    // the keys present are sent, in the order of kConfigKeys.
    std::map<QString, std::vector<TSimZone>> config;

    TSimHeatmap heatmap;
    std::vector<TSimPitchEvent> pitchEvents;

    // Count of commands the server took, for GUIDs and ids it hands out.
    int nextEventId = 1;

    TSimExercise *exerciseByGuid(const QString &guid);
    TSimEvent *eventByGuid(const QString &guid);
    TSimPlayer *playerById(int playerId);
    TSimPitchEvent *pitchEventById(int eventId);
    TSimCamera *cameraByName(const QString &name);
};

extern const std::array<const char *, 7> kConfigKeys;

// Reply values (the value of the command's pair) written from the state.
namespace reply {
QByteArray ping(const TSimState &s);
QByteArray getState(const TSimState &s);
QByteArray getPreparations(const TSimState &s);
QByteArray getPositions(const TSimState &s);
QByteArray getPlayers(const TSimState &s);
QByteArray getPlayerPicture(const TSimState &s, int playerId);
// guid empty: no athlete values; else the values of that part (of all parts
// when partId is 0) are added.
QByteArray getExerciseInfo(const TSimState &s, const QString &guid, int partId);
QByteArray getSpeedAndHeartbeat(const TSimState &s, int tpid, qint64 beginMS, qint64 endMS);
QByteArray getEvents(const TSimState &s);
QByteArray getPreparedExercises(const TSimState &s);
QByteArray getConfig(const TSimState &s);
QByteArray heatmap(const TSimHeatmap &h);
QByteArray pitchEvents(const std::vector<TSimPitchEvent> &events);
QByteArray pitchEvent(const TSimPitchEvent &e, bool saved);
QByteArray stateReason(const QString &state, const QString &reason);
} // namespace reply

} // namespace nuksim
