#include "nukSimInstallation.h"

#include "nukSimTrackingServer.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace nuksim {

namespace {

constexpr double kFieldX = 105.0;
constexpr double kFieldY = 68.0;
// Everything on the pitch is reported from the centre spot.
constexpr double kHalfX = kFieldX / 2;
constexpr double kHalfY = kFieldY / 2;
constexpr double kSprintSpeed = 7.0;
constexpr double kHighSpeed = 5.5;

const char *const kNames[12]
    = {"Lena Vogt",   "Mia Hansen", "Sara Novak",   "Ida Berg",   "Nora Lind",   "Eva Kral",
       "Jonas Weber", "Tim Larsen", "Luca Moretti", "Finn Meyer", "Omar Haddad", "Paul Schulz"};

// How an athlete trains, by place in the squad (repeating every dozen).
enum class TProfile { Normal, Hard, Resting, NoBelt };

TProfile profileOf(size_t aIndex)
{
    switch (aIndex % 12) {
    case 2:
    case 7: return TProfile::Hard;
    case 4: return TProfile::Resting;
    case 11: return TProfile::NoBelt;
    default: return TProfile::Normal;
    }
}

// Resting heart rate (bpm) of the athlete at aIndex.
double restingHeartRate(size_t aIndex)
{
    return 55 + double(aIndex % 5) * 2;
}

// The share of the heart-rate reserve an effort (speed over the athlete's
// top speed, 0 to 1) calls for.
double heartReserveShare(TProfile aProfile, double aEffort)
{
    switch (aProfile) {
    case TProfile::Hard: return std::min(1.0, 0.72 + 0.3 * aEffort);
    case TProfile::Resting: return 0.2 + 0.3 * aEffort;
    default: return 0.45 + 0.55 * aEffort;
    }
}

void putLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

QString zoneDistances(const double zones[5])
{
    QStringList parts;
    for (int i = 0; i < 5; ++i)
        parts << QString::number(qRound(zones[i]));
    return parts.join(u';');
}

TSimZone zone(int id, const char *description, const char *color, double lo = 0, double hi = 0)
{
    return {id, QString::fromUtf8(description), QString::fromUtf8(color), true, lo, hi};
}

} // namespace

QByteArray SimPicture(unsigned rgb, int size)
{
    const int rowBytes = (size * 3 + 3) & ~3;
    QByteArray bmp;
    bmp.append("BM");
    putLe(bmp, quint32(54 + rowBytes * size), 4);
    putLe(bmp, 0, 4);
    putLe(bmp, 54, 4);
    putLe(bmp, 40, 4);
    putLe(bmp, quint32(size), 4);
    putLe(bmp, quint32(size), 4);
    putLe(bmp, 1, 2);
    putLe(bmp, 24, 2);
    putLe(bmp, 0, 4);
    putLe(bmp, quint32(rowBytes * size), 4);
    putLe(bmp, 2835, 4);
    putLe(bmp, 2835, 4);
    putLe(bmp, 0, 4);
    putLe(bmp, 0, 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // A light disc (the head) on the team colour.
            const int dx = x - size / 2, dy = y - size * 3 / 5;
            const bool head = dx * dx + dy * dy < size * size / 12;
            const unsigned c = head ? 0xF0D0B0u : rgb;
            bmp.append(char(c & 0xFF)).append(char((c >> 8) & 0xFF)).append(char((c >> 16) & 0xFF));
        }
        for (int p = size * 3; p < rowBytes; ++p)
            bmp.append('\0');
    }
    return bmp;
}

TSimState TSimInstallation::initialState(int aAthletes)
{
    const int athletes = std::max(1, aAthletes);
    TSimState s;
    s.state = QStringLiteral("OK");
    s.reason = QStringLiteral("Simulated installation");
    s.preparationId = 1;
    s.pitch = QStringLiteral("Training pitch 1");
    s.preparation = QStringLiteral("Morning training");
    for (int i = 1; i <= 4; ++i)
        s.baseStations.push_back({QStringLiteral("Basestation %1").arg(i), 80, false, -45});

    for (int i = 0; i < athletes; ++i) {
        const int tpid = 301 + i;
        const QString vest = QString::number(i + 1);
        QString name = QString::fromUtf8(kNames[i % 12]);
        if (i >= 12)
            name += QStringLiteral(" %1").arg(i / 12 + 1);
        const bool home = i % 12 < 6;
        // The first dozen as they always were; the others spread over the pitch.
        const double fx = i < 12 ? 0.2 + 0.05 * i : 0.1 + 0.8 * double((i * 37) % 100) / 100;
        const double fy = i < 12 ? 0.2 + 0.05 * (11 - i) : 0.1 + 0.8 * double((i * 61) % 100) / 100;
        s.transponders.push_back({tpid, vest, name, 1, 25, 95, 4, std::max(5, 100 - i), QString()});
        TSimPlayer p;
        p.tpid = tpid;
        p.antennaId = i + 1;
        p.vestId = vest;
        p.playerId = 1001 + i;
        p.athleteName = name;
        p.maxHB = 185 + (i % 5) * 3;
        p.active = true;
        p.pictureExists = true;
        p.picture = SimPicture(home ? 0xC02020u : 0x2040C0u);
        s.players.push_back(p);

        TSimPosition pos;
        pos.vestId = vest;
        pos.tpid = tpid;
        pos.name = name;
        pos.antennaId = i + 1;
        pos.shirtColor = home ? QStringLiteral("0000FF") : QStringLiteral("FF0000"); // BGR
        pos.playerId = p.playerId;
        pos.teamNr = home ? 1 : 2;
        // Positions are centre-relative metres, as a tracker reports them.
        pos.x = kFieldX * fx - kHalfX;
        pos.y = kFieldY * fy - kHalfY;
        pos.z = 1.1;
        pos.athleteMaxSpeed = 8.5 + 0.1 * (i % 12);
        pos.athleteMaxAcceleration = 4.0;
        pos.athleteMaxDeceleration = 5.0;
        pos.athleteMaxHeartbeat = p.maxHB;
        pos.heartbeat
            = profileOf(size_t(i)) == TProfile::NoBelt ? 0 : restingHeartRate(size_t(i)) + 10;
        pos.speedDistribute = QStringLiteral("0;0;0;0;0");
        pos.actionsPerCat = pos.accelPerCat = pos.decelPerCat = QStringLiteral("0;0;0");
        s.positions.push_back(pos);
    }

    // The first camera has id 0, the one the following page shows first.
    TSimCamera c1;
    c1.id = 0;
    c1.name = QStringLiteral("Main stand");
    c1.ptz = true;
    c1.rtspStream = QStringLiteral("rtsp://127.0.0.1:8554/main");
    c1.presets = QStringLiteral("Overview;Left goal;Right goal");
    TSimCamera c2;
    c2.id = 1;
    c2.name = QStringLiteral("Goal line");
    c2.rtspStream = QStringLiteral("rtsp://127.0.0.1:8554/goal");
    s.cameras = {c1, c2};
    s.ballTracking.push_back(
        {1, QStringLiteral("Ball tracker"), QStringLiteral("OK"), QString(), true, false, 2, 2});

    s.preparations
        = {{1, QStringLiteral("Morning training"), 1, QStringLiteral("Training pitch 1")},
           {2, QStringLiteral("Match day"), 2, QStringLiteral("Stadium")},
           {3, QStringLiteral("Recovery"), 1, QStringLiteral("Training pitch 1")}};
    s.preparedExercises = {{1, QStringLiteral("Warm-up"), 1, 1},
                           {2, QStringLiteral("Rondo 5 v 2"), 2, 3},
                           {3, QStringLiteral("Small-sided game"), 3, 4},
                           {4, QStringLiteral("Sprints"), 4, 2}};

    s.config[QStringLiteral("SpeedZones")] = {
        zone(1, "Walking", "#9E9E9E"), zone(2, "Jogging", "#4CAF50"), zone(3, "Running", "#FFEB3B"),
        zone(4, "High speed", "#FF9800"), zone(5, "Sprinting", "#F44336")};
    // Heart-rate zones in per cent of each athlete's maximum heart rate.
    s.config[QStringLiteral("HeartZones")]
        = {zone(1, "Recovery", "#2196F3", 0, 60), zone(2, "Aerobic", "#4CAF50", 60, 70),
           zone(3, "Tempo", "#CDDC39", 70, 80), zone(4, "Threshold", "#FF9800", 80, 90),
           zone(5, "Maximum", "#F44336", 90, 100)};
    s.config[QStringLiteral("AccelZones")]
        = {zone(1, "Low", "#A5D6A7"), zone(2, "High", "#2E7D32")};
    s.config[QStringLiteral("DecelZones")]
        = {zone(1, "Low", "#EF9A9A"), zone(2, "High", "#C62828")};
    s.config[QStringLiteral("SprintCategories")]
        = {zone(1, "Short", "#FFF59D"), zone(2, "Medium", "#FFEE58"), zone(3, "Long", "#F9A825")};
    s.config[QStringLiteral("AccelCategories")]
        = {zone(1, "2-3 m/s2", "#81D4FA"), zone(2, "3-4 m/s2", "#29B6F6"),
           zone(3, "> 4 m/s2", "#0277BD")};
    s.config[QStringLiteral("DecelCategories")]
        = {zone(1, "2-3 m/s2", "#CE93D8"), zone(2, "3-4 m/s2", "#AB47BC"),
           zone(3, "> 4 m/s2", "#6A1B9A")};

    const QDateTime now = QDateTime::currentDateTime();
    s.dataSetInfo = {now.toString(QStringLiteral("yyyy-MM-dd")),
                     now.toString(QStringLiteral("HH:mm:ss.zzz")),
                     QString(),
                     17,
                     55,
                     QStringLiteral("Natural grass")};

    s.pitchEvents = {{1, 1, QStringLiteral("Divot"), 0, 0, -36000, 0, true, false, false},
                     {2, 1, QStringLiteral("Divot"), 0, 0, 35500, -3500, true, true, false},
                     {3, 2, QStringLiteral("Wear"), 0, 0, 0, 0, false, false, false},
                     {4, 1, QStringLiteral("Manual"), 0, 0, -47000, 26000, true, true, true}};
    return s;
}

void TSimInstallation::addRecordedExercises(TSimState &s, qint64 aSpanMS)
{
    struct TPlan
    {
        const char *guid;
        const char *name;
        int parts;
    };
    const TPlan plans[] = {{"3C1D7E52-5A0B-4C77-9E21-0D4A6B8F1E01", "Warm-up", 1},
                           {"3C1D7E52-5A0B-4C77-9E21-0D4A6B8F1E02", "Small-sided game", 3},
                           {"3C1D7E52-5A0B-4C77-9E21-0D4A6B8F1E03", "Sprints", 2}};
    const int firstId = int(s.exercises.size());
    const auto partLength = [](int aId, int aPart) { return 300000 + 90000 * aPart + 7000 * aId; };
    const auto restLength
        = [](int aPart, int aParts) { return aPart == aParts ? 0 : 60000 + 15000 * aPart; };
    // Inside a recording the exercises leave its first two minutes and its
    // last four free (for the exercise still running in a session).
    double scale = 1;
    if (aSpanMS > 0) {
        qint64 plan = 0;
        int id = firstId;
        for (const TPlan &p : plans) {
            ++id;
            for (int n = 1; n <= p.parts; ++n)
                plan += partLength(id, n) + restLength(n, p.parts);
        }
        const qint64 room = aSpanMS - 120000 - 240000;
        if (plan > room)
            scale = std::max(0.02, double(std::max<qint64>(room, 0)) / double(plan));
    }
    qint64 begin = qint64(120000 * std::min(1.0, scale));
    int id = firstId;
    for (const TPlan &plan : plans) {
        TSimExercise x;
        x.guid = QString::fromLatin1(plan.guid);
        x.id = ++id;
        x.name = QString::fromUtf8(plan.name);
        x.beginMS = begin;
        for (int n = 1; n <= plan.parts; ++n) {
            TSimPart part;
            // A single part is the exercise itself, numbered 0.
            part.number = plan.parts == 1 ? 0 : n;
            part.name = plan.parts == 1 ? x.name : QStringLiteral("Part %1").arg(n);
            part.beginMS = begin;
            part.durationMS = int(std::round(partLength(x.id, n) * scale / 1000) * 1000);
            part.endMS = begin + part.durationMS;
            part.restTimeMS = int(std::round(restLength(n, plan.parts) * scale / 1000) * 1000);
            part.dimensions = QStringLiteral("40x30");
            begin = part.endMS + part.restTimeMS;
            for (size_t i = 0; i < s.positions.size(); ++i) {
                const TSimPosition &p = s.positions[i];
                const TProfile profile = profileOf(i);
                TSimPartPlayer pl{p.tpid, p.playerId, p.name, {}};
                // Spread about the part's mean, the same for every run: f for
                // the load, g and h for the two MIP figures.
                const double f = 0.7 + 0.06 * double((p.tpid * 7 + n * 3 + x.id) % 11);
                const double g = double((p.tpid * 5 + n * 7 + x.id * 3) % 13) / 12;
                const double h = double((p.tpid * 11 + n * 5 + x.id) % 17) / 16;
                const double load = profile == TProfile::Resting ? 0.4
                                    : profile == TProfile::Hard  ? 1.2
                                                                 : 1.0;
                const double minutes = part.durationMS / 60000.0;
                // Relative heart rate in per cent of the athlete's maximum.
                const double relative = profile == TProfile::Hard      ? 86 + 8 * (f - 0.7) / 0.6
                                        : profile == TProfile::Resting ? 50 + 8 * (f - 0.7) / 0.6
                                                                       : 66 + 20 * (f - 0.7) / 0.6;
                const bool belt = profile != TProfile::NoBelt;
                const double maxHB = p.athleteMaxHeartbeat;
                auto &v = pl.values;
                v[0] = std::round(105 * minutes * f * load);           // Distance
                v[1] = std::round(14 * minutes * f * f * load * load); // HID
                v[2] = std::round(0.6 * minutes * f * load);           // NumberSprints
                v[3] = std::round(1.1 * minutes * f * load);           // NumberAccel
                v[4] = std::round(1.0 * minutes * f * load);           // NumberDecel
                v[5] = std::round(140 * f * load);                     // SpeedIndex
                v[6] = std::round(95 * f * load);                      // AccelIndex
                v[7] = std::round(90 * f * load);                      // DecelIndex
                v[8] = 3.2 + 0.1 * double(p.tpid % 4);                 // MaxAccelSprints
                v[9] = belt ? std::round(relative) : 0;                // HeartbeatRelative
                v[10] = belt ? std::round(maxHB * relative / 100) : 0; // HeartbeatAbsolute
                const double hiShare = profile == TProfile::Hard      ? 0.55 * f
                                       : profile == TProfile::Resting ? 0
                                                                      : 0.25 * f * f;
                v[11] = belt ? std::round(part.durationMS * hiShare / 1000) * 1000 : 0; // HIHBTime
                v[12] = std::round(30 * minutes * f * load);                            // HMLD
                v[13] = belt ? std::round(relative * 0.8) : 0;                          // HBIndex
                v[14] = 3 + n;                                                          // shifts
                v[15] = std::round(part.durationMS / v[14]);                       // avg_toi_shift
                v[16] = std::round(100 * (0.78 + 0.4 * g) * std::min(1.0, load));  // MIP peak
                v[17] = std::round(100 * (0.72 + 0.45 * h) * std::min(1.0, load)); // stamina
                v[18] = std::round(p.athleteMaxSpeed * (0.75 + 0.2 * f) * 100) / 100; // speed_max
                v[19] = belt ? std::min(maxHB, std::round(v[10] * 1.12)) : 0;         // hb_max
                part.players.push_back(pl);
            }
            x.parts.push_back(part);
        }
        x.endMS = x.parts.back().endMS;
        s.events.push_back({QStringLiteral("ExerciseBegin"), x.name, x.guid, s.nextEventId++,
                            x.beginMS, x.endMS, 0});
        s.exercises.push_back(std::move(x));
    }
    if (aSpanMS <= 0)
        s.durationMS = std::max(s.durationMS, begin + 60000);
}

TSimInstallation::TSimInstallation(TSimTrackingServer &server, unsigned seed, int athletes)
    : m_server(server)
    , m_rng(seed)
    , m_heat(size_t(kFieldX) * size_t(kFieldY), 0.0)
    , m_worn(m_heat.size(), false)
{
    const TSimState state = initialState(athletes);
    m_server.setState(state);
    m_athletes.resize(state.positions.size());
    for (auto &a : m_athletes) {
        a.targetX = uniform(5, kFieldX - 5);
        a.targetY = uniform(5, kFieldY - 5);
        a.pace = uniform(1, 5);
    }
}

double TSimInstallation::uniform(double lo, double hi)
{
    return std::uniform_real_distribution<double>(lo, hi)(m_rng);
}

void TSimInstallation::tick()
{
    ++m_ticks;
    m_server.withState([this](TSimState &s) {
        moveAthletes(s);
        updateRecording(s);
        updateParts(s);
        updateSystem(s);
        updateHeatmap(s);
    });
}

void TSimInstallation::beginRecording(qint64 aLengthMS, bool aRunningExercise)
{
    m_server.withState([aLengthMS, aRunningExercise](TSimState &s) {
        const qint64 length = aLengthMS;
        s.recording = true;
        s.datasetGuid = newGuid();
        s.durationMS = 0;
        s.remainingMS = 0;
        s.state = s.dataState = QStringLiteral("Recording");
        s.recordingStartEpochMS = QDateTime::currentMSecsSinceEpoch() - length;
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(s.recordingStartEpochMS);
        s.dataSetInfo.date = start.toString(QStringLiteral("yyyy-MM-dd"));
        s.dataSetInfo.beginTime = start.toString(QStringLiteral("HH:mm:ss.zzz"));
        s.dataSetInfo.endTime.clear();
        s.samples.clear();
        if (s.exercises.empty()) {
            const QString exercise = newGuid();
            s.events = {{QStringLiteral("ExerciseBegin"), QStringLiteral("Rondo 5 v 2"), exercise,
                         1, length / 5, length * 3 / 5, 0},
                        {QStringLiteral("Marker"), QStringLiteral("Good pressing"), newGuid(), 2,
                         length * 2 / 5, length * 2 / 5, 3},
                        {QStringLiteral("ExerciseEnd"), QStringLiteral("Rondo 5 v 2 end"),
                         newGuid(), 3, length * 3 / 5, length * 3 / 5, 0},
                        {QStringLiteral("Marker"), QStringLiteral("Water break"), newGuid(), 4,
                         length * 4 / 5, length * 4 / 5, 7}};
            s.nextEventId = 5;
        } else {
            // The exercises' own events stay; markers fall between them.
            s.events.push_back({QStringLiteral("Marker"), QStringLiteral("Good pressing"),
                                newGuid(), s.nextEventId++, length * 2 / 5, length * 2 / 5, 3});
            s.events.push_back({QStringLiteral("Marker"), QStringLiteral("Water break"), newGuid(),
                                s.nextEventId++, length * 4 / 5, length * 4 / 5, 7});
        }
        if (!aRunningExercise || length < 5 * 60000)
            return;
        // Started three minutes before now and not stopped yet: its values
        // grow with every tick from its begin on.
        TSimExercise x;
        x.guid = newGuid();
        x.id = int(s.exercises.size()) + 1;
        x.name = QStringLiteral("Rondo 5 v 2");
        x.beginMS = length - 180000;
        TSimPart part;
        part.number = 1;
        part.name = QStringLiteral("Part 1");
        part.beginMS = x.beginMS;
        part.dimensions = QStringLiteral("20x20");
        x.parts.push_back(part);
        s.events.push_back(
            {QStringLiteral("ExerciseBegin"), x.name, x.guid, s.nextEventId++, x.beginMS, 0, 0});
        s.exercises.push_back(std::move(x));
    });
    for (qint64 t = 0; t < aLengthMS; t += 1000)
        tick();
}

void TSimInstallation::prerecord(int aMinutes)
{
    beginRecording(qint64(aMinutes) * 60000, false);
}

void TSimInstallation::startSession(int aMinutes, bool aExercises)
{
    const qint64 length = qint64(std::max(0, aMinutes)) * 60000;
    if (aExercises)
        m_server.withState([length](TSimState &s) { addRecordedExercises(s, length); });
    if (length > 0)
        beginRecording(length, aExercises);
}

void TSimInstallation::moveAthletes(TSimState &s)
{
    const int count = int(std::min(s.positions.size(), m_athletes.size()));
    for (int i = 0; i < count; ++i) {
        TSimPosition &p = s.positions[size_t(i)];
        TAthlete &a = m_athletes[size_t(i)];
        const TProfile profile = profileOf(size_t(i));
        if (p.active != u"1") {
            p.speed = 0;
            p.heartbeat = 0;
            continue;
        }
        double dx = a.targetX - p.x, dy = a.targetY - p.y;
        double dist = std::hypot(dx, dy);
        if (dist < 1.5 || uniform(0, 1) < 0.05) {
            if (profile == TProfile::Resting) {
                // Walks up and down the side line.
                a.targetX = uniform(3 - kHalfX, kHalfX - 3);
                a.targetY = uniform(-kHalfY + 0.5, -kHalfY + 3);
                a.pace = uniform(0.3, 1.2);
            } else {
                a.targetX = uniform(3 - kHalfX, kHalfX - 3);
                a.targetY = uniform(3 - kHalfY, kHalfY - 3);
                // Mostly jogging, now and then a sprint; the hard workers
                // run faster and sprint more often.
                const bool hard = profile == TProfile::Hard;
                a.pace = uniform(0, 1) < (hard ? 0.3 : 0.15) ? uniform(6.5, p.athleteMaxSpeed)
                                                             : uniform(hard ? 3 : 0.8, 5);
            }
            dx = a.targetX - p.x;
            dy = a.targetY - p.y;
            dist = std::hypot(dx, dy);
        }
        const double speed = std::clamp(a.lastSpeed + std::clamp(a.pace - a.lastSpeed, -3.0, 3.0),
                                        0.0, p.athleteMaxSpeed);
        const double step = std::min(speed, dist);
        if (dist > 0) {
            p.x = std::clamp(p.x + dx / dist * step, -kHalfX, kHalfX);
            p.y = std::clamp(p.y + dy / dist * step, -kHalfY, kHalfY);
        }
        const double accel = speed - a.lastSpeed;
        if (a.lastSpeed < kSprintSpeed && speed >= kSprintSpeed)
            ++p.nrActions;
        if (accel > 2)
            ++p.nrAccel;
        if (accel < -2)
            ++p.nrDecel;
        a.lastSpeed = speed;
        // Positions to the centimetre and speeds to 0.01 m/s, as a tracker
        // would report them.
        p.x = std::round(p.x * 100) / 100;
        p.y = std::round(p.y * 100) / 100;
        p.speed = std::round(speed * 100) / 100;
        p.speedMax = std::max(p.speedMax, speed);
        // Reported to the decimetre from the whole distance, so that it stays
        // the sum of the zones' distances.
        a.distance += step;
        p.distance = std::round(a.distance * 10) / 10;
        if (speed > kHighSpeed)
            p.hid = std::round((p.hid + step) * 10) / 10;
        const int z = speed < 2              ? 0
                      : speed < 4            ? 1
                      : speed < kHighSpeed   ? 2
                      : speed < kSprintSpeed ? 3
                                             : 4;
        // The distance covered in each speed zone: the zones split the
        // distance bar of the bar graph.
        a.distanceInZone[z] += step;
        p.speedDistribute = zoneDistances(a.distanceInZone);
        p.actionsPerCat = QStringLiteral("%1;%2;%3")
                              .arg(p.nrActions / 2)
                              .arg(p.nrActions / 3)
                              .arg(p.nrActions - p.nrActions / 2 - p.nrActions / 3);
        p.accelPerCat = QStringLiteral("%1;%2;0").arg(p.nrAccel - p.nrAccel / 3).arg(p.nrAccel / 3);
        p.decelPerCat = QStringLiteral("%1;%2;0").arg(p.nrDecel - p.nrDecel / 3).arg(p.nrDecel / 3);

        const double minutes = std::max(1.0, (m_ticks) / 60.0);
        p.speedIndex = std::round(p.hid / minutes * 10) / 10;
        p.accelIndex = int(p.nrAccel * 10 / minutes);
        p.decelIndex = int(p.nrDecel * 10 / minutes);

        if (profile == TProfile::NoBelt) {
            // Without a belt the tracker knows nothing of the heart.
            p.heartbeat = 0;
        } else {
            // The heart follows the effort with some lag, between the
            // athlete's resting and maximum heart rate.
            const double rest = restingHeartRate(size_t(i));
            const double max = p.athleteMaxHeartbeat;
            const double effort = p.athleteMaxSpeed > 0 ? speed / p.athleteMaxSpeed : 0;
            const double target
                = rest + (max - rest) * heartReserveShare(profile, effort) + uniform(-3, 3);
            p.heartbeat = std::clamp(p.heartbeat + (target - p.heartbeat) * 0.25, rest - 5, max);
            p.heartbeat = std::round(p.heartbeat);
            p.heartbeatMax = std::max(p.heartbeatMax, int(p.heartbeat));
            if (p.heartbeat > 0.85 * max)
                p.heartbeatHiTime += 1000;
            p.heartrateIndex = std::round(p.heartbeat / max * 1000) / 10;
        }

        const size_t cell = size_t(std::clamp(p.y + kHalfY, 0.0, kFieldY - 1)) * size_t(kFieldX)
                            + size_t(std::clamp(p.x + kHalfX, 0.0, kFieldX - 1));
        if (cell < m_heat.size())
            m_heat[cell] += 1;
    }
    s.positionsTimestamp = s.recording ? s.durationMS : qint64(m_ticks) * 1000;
}

void TSimInstallation::updateRecording(TSimState &s)
{
    for (auto &c : s.cameras) {
        c.recording = s.recording;
        if (s.recording)
            c.fileSize += 750000;
    }
    for (auto &b : s.ballTracking)
        b.recording = s.recording;
    if (!s.recording)
        return;
    s.durationMS += 1000;
    if (s.remainingMS > 0) {
        s.remainingMS = std::max<qint64>(0, s.remainingMS - 1000);
        if (s.remainingMS == 0) {
            // The planned duration is over: the installation ends the recording.
            s.recording = false;
            s.datasetGuid.clear();
            s.state = QStringLiteral("OK");
            s.dataState = QStringLiteral("OK");
            s.dataSetInfo.endTime
                = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
            return;
        }
    }
    for (const auto &p : s.positions) {
        TSimSampleSeries &series = s.samples[p.tpid];
        series.data.push_back({s.durationMS, p.speed, p.heartbeat});
        series.maxSpeed = std::max(series.maxSpeed, p.speed);
        series.maxHeartbeat = std::max(series.maxHeartbeat, int(p.heartbeat));
    }
}

void TSimInstallation::updateParts(TSimState &s)
{
    if (!s.recording)
        return;
    for (auto &x : s.exercises) {
        if (x.endMS != 0 || x.parts.empty())
            continue;
        TSimPart &part = x.parts.back();
        if (s.durationMS < part.beginMS)
            continue;
        part.durationMS = int(std::max<qint64>(0, s.durationMS - part.beginMS));
        const double minutes = std::max(1.0 / 60, part.durationMS / 60000.0);
        for (size_t i = 0; i < s.positions.size(); ++i) {
            const TSimPosition &p = s.positions[i];
            if (p.active != u"1")
                continue;
            const bool belt = profileOf(i) != TProfile::NoBelt;
            auto it = std::find_if(part.players.begin(), part.players.end(),
                                   [&](const TSimPartPlayer &pl) { return pl.tpid == p.tpid; });
            if (it == part.players.end()) {
                part.players.push_back({p.tpid, p.playerId, p.name, {}});
                it = part.players.end() - 1;
            }
            auto &v = it->values;
            const double speed = p.speed;
            v[0] = std::round((v[0] + speed) * 10) / 10; // Distance
            v[1] += speed > kHighSpeed ? speed : 0;      // HID
            v[2] += (speed >= kSprintSpeed && i < m_athletes.size()
                     && m_athletes[i].lastSpeed >= kSprintSpeed && uniform(0, 1) < 0.2)
                        ? 1
                        : 0;                             // NumberSprints
            v[3] += uniform(0, 1) < 0.05 ? 1 : 0;        // NumberAccel
            v[4] += uniform(0, 1) < 0.05 ? 1 : 0;        // NumberDecel
            v[5] = std::round(v[1] / minutes * 10) / 10; // SpeedIndex
            v[6] = std::round(v[3] * 10 / minutes);      // AccelIndex
            v[7] = std::round(v[4] * 10 / minutes);      // DecelIndex
            v[8] = 3.2 + 0.1 * double(i % 4);            // MaxAccelSprints
            const double hbSeconds = part.durationMS / 1000.0;
            v[10] = belt ? std::round((v[10] * (hbSeconds - 1) + p.heartbeat)
                                      / std::max(1.0, hbSeconds))
                         : 0; // HeartbeatAbsolute
            v[9] = std::round(v[10] / std::max(1.0, p.athleteMaxHeartbeat)
                              * 100); // HeartbeatRelative
            v[11] += belt && p.heartbeat > 0.85 * p.athleteMaxHeartbeat ? 1000 : 0; // HIHBTime
            v[12] += speed > 4 ? speed : 0;                                         // HMLD
            v[13] = std::round(v[9] * 0.8);                                         // HBIndex
            v[14] = std::floor(part.durationMS / 120000.0) + 1;                     // number_shifts
            v[15] = part.durationMS / std::max(1.0, v[14]);                         // avg_toi_shift
            // MIP figures in per cent of the athlete's match MIP.
            v[16] = std::max(v[16], std::round(speed / std::max(1.0, p.athleteMaxSpeed) * 130));
            // Stamina: the distance per minute against 200 m a minute, the
            // pace of a match (metres per minute alone would sit at the top
            // of the scale for nearly everyone).
            v[17] = std::min(150.0, std::round(100 * v[0] / minutes / 200));
            v[18] = std::max(v[18], speed);       // speed_max
            v[19] = std::max(v[19], p.heartbeat); // hb_max
        }
    }
}

void TSimInstallation::updateSystem(TSimState &s)
{
    int failed = 0;
    for (size_t i = 0; i < s.baseStations.size(); ++i) {
        auto &b = s.baseStations[i];
        // Now and then the last station drops out for a while.
        if (i + 1 == s.baseStations.size() && m_ticks % 120 == 60)
            b.failed = true;
        if (b.failed && m_ticks % 120 == 90)
            b.failed = false;
        b.normValue = b.failed ? 0 : int(std::clamp(b.normValue + uniform(-3, 3), 60.0, 100.0));
        b.dbValue = b.failed ? -99 : -30 - (100 - b.normValue) / 2;
        failed += b.failed ? 1 : 0;
    }
    s.qtxState = failed ? QStringLiteral("Warning") : QStringLiteral("OK");
    s.qtxReason = failed ? QStringLiteral("%1 base station(s) failed").arg(failed) : QString();
    for (auto &t : s.transponders) {
        t.quality = int(std::clamp(t.quality + uniform(-2, 2), 70.0, 100.0));
        t.baseStations = int(s.baseStations.size()) - failed;
        if (m_ticks % 60 == 0 && t.batteryValue > 5)
            --t.batteryValue;
    }
}

void TSimInstallation::updateHeatmap(TSimState &s)
{
    if (m_ticks % 10 != 0)
        return;
    double most = 0;
    for (double h : m_heat)
        most = std::max(most, h);
    if (most <= 0)
        return;
    TSimHeatmap h;
    h.fieldSizeXM = int(kFieldX);
    h.fieldSizeYM = int(kFieldY);
    for (const auto &x : s.exercises)
        if (x.endMS == 0 && !x.parts.empty())
            h.partId = x.id * 10000 + x.parts.back().number;
    for (size_t cell = 0; cell < m_heat.size(); ++cell)
        if (m_heat[cell] > 0)
            h.blocks.push_back({double(cell % size_t(kFieldX)) - std::floor(kHalfX),
                                double(cell / size_t(kFieldX)) - kHalfY,
                                std::round(m_heat[cell] / most * 1000) / 1000});
    s.heatmap = std::move(h);

    // Heavy use wears the pitch: now and then a damage event where it is used most.
    if (m_ticks % 180 == 0) {
        // The busiest square without a wear event yet.
        qsizetype busiest = -1;
        for (size_t cell = 0; cell < m_heat.size(); ++cell)
            if (!m_worn[cell] && (busiest < 0 || m_heat[cell] > m_heat[size_t(busiest)]))
                busiest = qsizetype(cell);
        if (busiest < 0)
            return;
        m_worn[size_t(busiest)] = true;
        TSimPitchEvent e;
        for (const auto &p : s.pitchEvents)
            e.eventId = std::max(e.eventId, p.eventId);
        e.eventId += 1;
        e.eventTypeId = 2;
        e.eventName = QStringLiteral("Wear");
        e.timestampMs = s.durationMS;
        e.partId = s.heatmap.partId;
        e.posXmm = int(busiest % qsizetype(kFieldX) - qsizetype(kHalfX)) * 1000 + 500;
        e.posYmm = int(busiest / qsizetype(kFieldX) - qsizetype(kHalfY)) * 1000 + 500;
        s.pitchEvents.push_back(e);
    }
}

} // namespace nuksim
