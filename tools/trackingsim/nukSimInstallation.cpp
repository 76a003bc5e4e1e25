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

void putLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

QString speedZones(const double zones[5])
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
        pos.heartbeat = 70;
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
    s.config[QStringLiteral("HeartZones")]
        = {zone(1, "Recovery", "#2196F3", 0, 120), zone(2, "Aerobic", "#4CAF50", 120, 150),
           zone(3, "Threshold", "#FF9800", 150, 170), zone(4, "Maximum", "#F44336", 170, 230)};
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

void TSimInstallation::addRecordedExercises(TSimState &s)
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
    qint64 begin = 120000;
    int id = int(s.exercises.size());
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
            part.durationMS = 300000 + 90000 * n + 7000 * x.id;
            part.endMS = begin + part.durationMS;
            part.restTimeMS = n == plan.parts ? 0 : 60000 + 15000 * n;
            part.dimensions = QStringLiteral("40x30");
            begin = part.endMS + part.restTimeMS;
            for (const TSimPosition &p : s.positions) {
                TSimPartPlayer pl{p.tpid, p.playerId, p.name, {}};
                // Spread about the part's mean, the same for every run.
                const double f = 0.7 + 0.06 * double((p.tpid * 7 + n * 3 + x.id) % 11);
                const double minutes = part.durationMS / 60000.0;
                auto &v = pl.values;
                v[0] = std::round(105 * minutes * f);                         // Distance
                v[1] = std::round(14 * minutes * f * f);                      // HID
                v[2] = std::round(0.6 * minutes * f);                         // NumberSprints
                v[3] = std::round(1.1 * minutes * f);                         // NumberAccel
                v[4] = std::round(1.0 * minutes * f);                         // NumberDecel
                v[5] = std::round(140 * f);                                   // SpeedIndex
                v[6] = std::round(95 * f);                                    // AccelIndex
                v[7] = std::round(90 * f);                                    // DecelIndex
                v[8] = 3.2 + 0.1 * double(p.tpid % 4);                        // MaxAccelSprints
                v[9] = std::round(62 + 20 * f);                               // HeartbeatRelative
                v[10] = std::round(p.athleteMaxHeartbeat * (0.62 + 0.2 * f)); // HeartbeatAbsolute
                v[11] = std::round(part.durationMS * 0.3 * f * f / 1000) * 1000; // HIHBTime
                v[12] = std::round(30 * minutes * f);                            // HMLD
                v[13] = std::round(70 * f);                                      // HBIndex
                v[14] = 3 + n;                                                   // number_shifts
                v[15] = part.durationMS / v[14];                                 // avg_toi_shift
                v[16] = std::round(70 * f);                                      // mip_peak_output
                v[17] = std::round(60 * f);                                      // mip_stamina
                v[18] = std::round(p.athleteMaxSpeed * (0.75 + 0.2 * f) * 100) / 100; // speed_max
                v[19] = std::round(p.athleteMaxHeartbeat * (0.85 + 0.1 * f));         // hb_max
                part.players.push_back(pl);
            }
            x.parts.push_back(part);
        }
        x.endMS = x.parts.back().endMS;
        s.events.push_back({QStringLiteral("ExerciseBegin"), x.name, x.guid, s.nextEventId++,
                            x.beginMS, x.endMS, 0});
        s.exercises.push_back(std::move(x));
    }
    s.durationMS = std::max(s.durationMS, begin + 60000);
}

TSimInstallation::TSimInstallation(TSimTrackingServer &server, unsigned seed, int athletes)
    : m_server(server)
    , m_rng(seed)
    , m_heat(size_t(kFieldX) * size_t(kFieldY), 0.0)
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

void TSimInstallation::prerecord(int aMinutes)
{
    const qint64 length = qint64(aMinutes) * 60000;
    m_server.withState([length](TSimState &s) {
        s.recording = true;
        s.datasetGuid = newGuid();
        s.durationMS = 0;
        s.remainingMS = 0;
        s.state = s.dataState = QStringLiteral("Recording");
        s.recordingStartEpochMS = QDateTime::currentMSecsSinceEpoch() - length;
        s.exercises.clear();
        s.samples.clear();
        const QString exercise = newGuid();
        s.events = {{QStringLiteral("ExerciseBegin"), QStringLiteral("Rondo 5 v 2"), exercise, 1,
                     length / 5, length * 3 / 5, 0},
                    {QStringLiteral("Marker"), QStringLiteral("Good pressing"), newGuid(), 2,
                     length * 2 / 5, length * 2 / 5, 3},
                    {QStringLiteral("ExerciseEnd"), QStringLiteral("Rondo 5 v 2 end"), newGuid(), 3,
                     length * 3 / 5, length * 3 / 5, 0},
                    {QStringLiteral("Marker"), QStringLiteral("Water break"), newGuid(), 4,
                     length * 4 / 5, length * 4 / 5, 7}};
        s.nextEventId = 5;
    });
    for (qint64 t = 0; t < length; t += 1000)
        tick();
}

void TSimInstallation::moveAthletes(TSimState &s)
{
    const int count = int(std::min(s.positions.size(), m_athletes.size()));
    for (int i = 0; i < count; ++i) {
        TSimPosition &p = s.positions[size_t(i)];
        TAthlete &a = m_athletes[size_t(i)];
        if (p.active != u"1") {
            p.speed = 0;
            p.heartbeat = 0;
            continue;
        }
        double dx = a.targetX - p.x, dy = a.targetY - p.y;
        double dist = std::hypot(dx, dy);
        if (dist < 1.5 || uniform(0, 1) < 0.05) {
            a.targetX = uniform(3 - kHalfX, kHalfX - 3);
            a.targetY = uniform(3 - kHalfY, kHalfY - 3);
            // Mostly jogging, now and then a sprint.
            a.pace = uniform(0, 1) < 0.15 ? uniform(6.5, p.athleteMaxSpeed) : uniform(0.8, 5);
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
        p.distance = std::round((p.distance + step) * 10) / 10;
        if (speed > kHighSpeed)
            p.hid = std::round((p.hid + step) * 10) / 10;
        const int z = speed < 2              ? 0
                      : speed < 4            ? 1
                      : speed < kHighSpeed   ? 2
                      : speed < kSprintSpeed ? 3
                                             : 4;
        a.timeInZone[z] += 1;
        p.speedDistribute = speedZones(a.timeInZone);
        p.actionsPerCat = QStringLiteral("%1;%2;%3")
                              .arg(p.nrActions / 2)
                              .arg(p.nrActions / 3)
                              .arg(p.nrActions - p.nrActions / 2 - p.nrActions / 3);
        p.accelPerCat = QStringLiteral("%1;%2;0").arg(p.nrAccel - p.nrAccel / 3).arg(p.nrAccel / 3);
        p.decelPerCat = QStringLiteral("%1;%2;0").arg(p.nrDecel - p.nrDecel / 3).arg(p.nrDecel / 3);

        // The heart follows the effort with some lag.
        const double target = 65 + speed * 16 + uniform(-3, 3);
        p.heartbeat
            = std::clamp(p.heartbeat + (target - p.heartbeat) * 0.25, 50.0, p.athleteMaxHeartbeat);
        p.heartbeat = std::round(p.heartbeat);
        p.heartbeatMax = std::max(p.heartbeatMax, int(p.heartbeat));
        if (p.heartbeat > 0.85 * p.athleteMaxHeartbeat)
            p.heartbeatHiTime += 1000;
        const double minutes = std::max(1.0, (m_ticks) / 60.0);
        p.speedIndex = std::round(p.hid / minutes * 10) / 10;
        p.accelIndex = int(p.nrAccel * 10 / minutes);
        p.decelIndex = int(p.nrDecel * 10 / minutes);
        p.heartrateIndex = std::round(p.heartbeat / p.athleteMaxHeartbeat * 1000) / 10;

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
        part.durationMS = int(std::max<qint64>(0, s.durationMS - part.beginMS));
        const double minutes = std::max(1.0 / 60, part.durationMS / 60000.0);
        for (size_t i = 0; i < s.positions.size(); ++i) {
            const TSimPosition &p = s.positions[i];
            if (p.active != u"1")
                continue;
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
            v[10] = std::round((v[10] * (hbSeconds - 1) + p.heartbeat)
                               / std::max(1.0, hbSeconds)); // HeartbeatAbsolute
            v[9] = std::round(v[10] / std::max(1.0, p.athleteMaxHeartbeat)
                              * 100);                                       // HeartbeatRelative
            v[11] += p.heartbeat > 0.85 * p.athleteMaxHeartbeat ? 1000 : 0; // HIHBTime
            v[12] += speed > 4 ? speed : 0;                                 // HMLD
            v[13] = std::round(v[9] * 0.8);                                 // HBIndex
            v[14] = std::floor(part.durationMS / 120000.0) + 1;             // number_shifts
            v[15] = part.durationMS / std::max(1.0, v[14]);                 // avg_toi_shift
            v[16] = std::max(v[16], std::round(speed * 90) / 10);           // mip_peak_output
            v[17] = std::round(v[0] / minutes) / 10;                        // mip_stamina
            v[18] = std::max(v[18], speed);                                 // speed_max
            v[19] = std::max(v[19], p.heartbeat);                           // hb_max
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
        const auto busiest = std::max_element(m_heat.begin(), m_heat.end()) - m_heat.begin();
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
