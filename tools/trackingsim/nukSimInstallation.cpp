#include "nukSimInstallation.h"

#include "nukSimTrackingServer.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numeric>
#include <random>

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

// The pace bands an athlete moves in (m/s): walking or standing, jogging,
// running, high speed, sprinting (up to the athlete's top speed).
constexpr double kBandLow[5] = {0.2, 2.0, 4.0, kHighSpeed, kSprintSpeed};
constexpr double kBandHigh[5] = {1.6, 4.0, kHighSpeed, kSprintSpeed, 0};
// How long (s) a pace of each band is kept, on average.
constexpr double kBandSeconds[5] = {10, 8, 6, 4, 3};

// What an athlete is like: drawn once from a generator seeded with the
// installation's seed and the athlete's place, so the same session comes back
// at every start and no two athletes are alike.
struct TTraits
{
    double workRate = 1.5;       // mean speed over a training, m/s (5.4 km an hour)
    double highSpeedShare = 0.1; // share of the distance above high speed
    double topSpeed = 8.5;       // m/s
    double maxHeart = 190;       // bpm
    double restHeart = 55;       // bpm
    double heartOffset = 0;      // share of the heart-rate reserve above the squad's
    double accelPerMinute = 1;   // accelerations and decelerations over 2 m/s2
    double maxAccel = 3.5;       // m/s2 in sprints
    double battery = 100;        // per cent at the start
    double batteryPerHour = 12;  // per cent
};

// A small generator (splitmix64) for the figures drawn from a seed and a key:
// cheap to set up for every athlete and part, and the same on every platform.
class TDraw
{
public:
    explicit TDraw(std::initializer_list<quint64> aKey) { Add(aKey); }
    void Add(std::initializer_list<quint64> aKey)
    {
        for (quint64 k : aKey)
            FState = Mix(FState ^ k);
    }
    double operator()(double aLo, double aHi)
    {
        FState = Mix(FState);
        return aLo + (aHi - aLo) * double(FState >> 11) * 0x1.0p-53;
    }

private:
    static quint64 Mix(quint64 z)
    {
        z += 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    quint64 FState = 0x5EED;
};

TTraits traitsOf(unsigned aSeed, size_t aIndex)
{
    TDraw u{aSeed, quint64(aIndex), 0x41544Cu};
    TTraits t;
    switch (profileOf(aIndex)) {
    case TProfile::Hard:
        t.workRate = u(1.95, 2.15);
        t.highSpeedShare = u(0.12, 0.15);
        t.heartOffset = u(0.0, 0.03);
        break;
    case TProfile::Resting:
        t.workRate = u(0.35, 0.55);
        t.highSpeedShare = 0;
        break;
    default:
        t.workRate = u(1.25, 1.85);
        t.highSpeedShare = u(0.07, 0.12);
        t.heartOffset = u(-0.06, 0.08);
        break;
    }
    t.topSpeed = std::round(u(8.0, 9.4) * 10) / 10;
    t.maxHeart = std::round(u(182, 200));
    t.restHeart = std::round(u(46, 62));
    t.accelPerMinute = u(0.7, 1.4);
    t.maxAccel = std::round(u(2.8, 4.2) * 10) / 10;
    t.battery = std::round(u(55, 100));
    t.batteryPerHour = u(9, 14);
    return t;
}

// The share of the heart-rate reserve an effort (speed over the athlete's
// top speed, 0 to 1) calls for.
double heartReserveShare(TProfile aProfile, double aEffort)
{
    switch (aProfile) {
    case TProfile::Hard: return std::min(1.0, 0.86 + 0.3 * aEffort);
    case TProfile::Resting: return 0.2 + 0.3 * aEffort;
    default: return 0.5 + 0.55 * aEffort;
    }
}

// The shares of time in each pace band that give the athlete's work rate and
// high-speed share, as weights for the choice of a new pace (a band whose
// paces are kept longer is chosen less often).
void paceShares(const TTraits &t, TProfile aProfile, double aShares[5])
{
    for (int b = 0; b < 5; ++b)
        aShares[b] = 0;
    if (aProfile == TProfile::Resting) {
        aShares[0] = 1;
        return;
    }
    const double sprintMean = (kSprintSpeed + t.topSpeed) / 2;
    const double highMean = (kHighSpeed + kSprintSpeed) / 2;
    const double fast = t.workRate * t.highSpeedShare;
    const double high = 0.7 * fast / highMean;
    const double sprint = 0.3 * fast / sprintMean;
    const double run = aProfile == TProfile::Hard ? 0.08 : 0.05;
    const double rest = t.workRate - fast - run * (4.0 + kHighSpeed) / 2;
    const double time = 1 - high - sprint - run;
    const double walkMean = (kBandLow[0] + kBandHigh[0]) / 2, jogMean = 3.0;
    const double jog = std::clamp((rest - time * walkMean) / (jogMean - walkMean), 0.0, time);
    const double shareOfTime[5] = {time - jog, jog, run, high, sprint};
    for (int b = 0; b < 5; ++b)
        aShares[b] = shareOfTime[b] / kBandSeconds[b];
}

// A number from aLo to aHi, the same for every start: aKey picks it.
double spread(unsigned aSeed, std::initializer_list<quint64> aKey, double aLo, double aHi)
{
    TDraw draw{aSeed, 0x50415254u};
    draw.Add(aKey);
    return draw(aLo, aHi);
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

TSimState TSimInstallation::initialState(int aAthletes, unsigned aSeed)
{
    const int athletes = std::max(1, aAthletes);
    // Squad numbers: 1 to 99 in an order of the seed's, then on from 100.
    std::vector<int> vests(99);
    std::iota(vests.begin(), vests.end(), 1);
    std::shuffle(vests.begin(), vests.end(), std::mt19937(aSeed));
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
        const TTraits traits = traitsOf(aSeed, size_t(i));
        const QString vest = QString::number(i < int(vests.size()) ? vests[size_t(i)] : i + 1);
        QString name = QString::fromUtf8(kNames[i % 12]);
        if (i >= 12)
            name += QStringLiteral(" %1").arg(i / 12 + 1);
        const bool home = i % 12 < 6;
        // The first dozen as they always were; the others spread over the pitch.
        const double fx = i < 12 ? 0.2 + 0.05 * i : 0.1 + 0.8 * double((i * 37) % 100) / 100;
        const double fy = i < 12 ? 0.2 + 0.05 * (11 - i) : 0.1 + 0.8 * double((i * 61) % 100) / 100;
        s.transponders.push_back({tpid, vest, name, 1, 25, 95, 4, int(traits.battery), QString()});
        TSimPlayer p;
        p.tpid = tpid;
        p.antennaId = i + 1;
        p.vestId = vest;
        p.playerId = 1001 + i;
        p.athleteName = name;
        p.maxHB = int(traits.maxHeart);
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
        pos.athleteMaxSpeed = traits.topSpeed;
        pos.athleteMaxAcceleration = 4.0;
        pos.athleteMaxDeceleration = 5.0;
        pos.athleteMaxHeartbeat = p.maxHB;
        pos.heartbeat = profileOf(size_t(i)) == TProfile::NoBelt ? 0 : traits.restHeart + 10;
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

void TSimInstallation::addRecordedExercises(TSimState &s, qint64 aSpanMS, unsigned aSeed)
{
    // How an exercise loads the athletes against their training mean: its
    // running (distance a minute), its share of high-speed running, its
    // accelerations, its heart rate in per cent of the maximum and how near
    // the athletes come to their top speed.
    struct TPlan
    {
        const char *guid;
        const char *name;
        int parts;
        double work, highSpeed, accel, heart, topSpeed;
        const char *remark;
    };
    const TPlan plans[]
        = {{"3C1D7E52-5A0B-4C77-9E21-0D4A6B8F1E01", "Warm-up", 1, 0.8, 0.3, 0.6, 64, 0.7,
            "Sharp tempo from the start; the left back ran short of breath after the third "
            "repetition and should rest longer next time"},
           {"3C1D7E52-5A0B-4C77-9E21-0D4A6B8F1E02", "Small-sided game", 3, 1.15, 0.9, 1.6, 84, 0.85,
            "Good pressing in the second part"},
           {"3C1D7E52-5A0B-4C77-9E21-0D4A6B8F1E03", "Sprints", 2, 1.0, 2.2, 1.1, 78, 0.96, ""}};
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
        x.remark = QString::fromUtf8(plan.remark);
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
                const TTraits t = traitsOf(aSeed, i);
                TSimPartPlayer pl{p.tpid, p.playerId, p.name, {}};
                // This athlete's day in this part: a spread of its own for
                // each figure, drawn from the seed, the part and the athlete.
                const auto vary = [&](unsigned aFigure, double aBy) {
                    return spread(aSeed, {quint64(x.id), quint64(n), quint64(i), aFigure}, 1 - aBy,
                                  1 + aBy);
                };
                const double minutes = part.durationMS / 60000.0;
                const bool resting = profile == TProfile::Resting;
                const bool belt = profile != TProfile::NoBelt;
                const double maxHB = p.athleteMaxHeartbeat;
                const double perMinute
                    = 60 * t.workRate * (resting ? 1 : plan.work) * vary(1, 0.08);
                const double distance = perMinute * minutes;
                const double hid = distance * t.highSpeedShare * plan.highSpeed * vary(2, 0.15);
                const double accels = t.accelPerMinute * plan.accel * minutes * (resting ? 0.1 : 1);
                // Relative heart rate in per cent of the athlete's maximum.
                const double relative = std::clamp(resting ? 52 * vary(3, 0.04)
                                                           : (plan.heart + 100 * t.heartOffset
                                                              + (profile == TProfile::Hard ? 7 : 0))
                                                                 * vary(3, 0.04),
                                                   40.0, 97.0);
                // Time above 85 % of the maximum: none far below it, most of
                // the part close to the top.
                const double hiShare = std::clamp((relative - 72) / 25, 0.0, 0.9);
                auto &v = pl.values;
                v[0] = std::round(distance);                             // Distance
                v[1] = std::round(hid);                                  // HID
                v[2] = std::round(hid / 22 * vary(4, 0.2));              // NumberSprints
                v[3] = std::round(accels * vary(5, 0.2));                // NumberAccel
                v[4] = std::round(accels * 0.95 * vary(6, 0.2));         // NumberDecel
                v[5] = std::round(hid / minutes * 10) / 10;              // SpeedIndex
                v[6] = std::round(v[3] * 10 / minutes);                  // AccelIndex
                v[7] = std::round(v[4] * 10 / minutes);                  // DecelIndex
                v[8] = std::round(t.maxAccel * vary(7, 0.06) * 10) / 10; // MaxAccelSprints
                v[9] = belt ? std::round(relative) : 0;                  // HeartbeatRelative
                v[10] = belt ? std::round(maxHB * relative / 100) : 0;   // HeartbeatAbsolute
                v[11] = belt ? std::round(part.durationMS * hiShare / 1000) * 1000 : 0; // HIHBTime
                v[12] = std::round(distance * (0.12 + 1.2 * t.highSpeedShare * plan.highSpeed)
                                   * vary(8, 0.1));            // HMLD
                v[13] = belt ? std::round(relative * 0.8) : 0; // HBIndex
                // One spell on the pitch per part: football has no shifts.
                v[14] = 1;               // number_shifts
                v[15] = part.durationMS; // avg_toi_shift
                // MIP figures in per cent of the athlete's match MIP (a match
                // runs about 110 m a minute).
                v[16] = std::round(std::clamp(
                    100 * plan.topSpeed * (resting ? 0.5 : 1) * vary(9, 0.12) + 15, 30.0, 145.0));
                v[17] = std::round(std::clamp(100 * perMinute / 110 * vary(10, 0.1), 20.0, 145.0));
                v[18] = std::round(t.topSpeed * (resting ? 0.25 : plan.topSpeed) * vary(11, 0.03)
                                   * 100)
                        / 100; // speed_max
                v[19] = belt ? std::min(maxHB, std::round(v[10] * 1.12 * vary(12, 0.03)))
                             : 0; // hb_max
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
    , m_seed(seed)
    , m_rng(seed)
    , m_heat(size_t(kFieldX) * size_t(kFieldY), 0.0)
    , m_worn(m_heat.size(), false)
{
    const TSimState state = initialState(athletes, seed);
    m_server.setState(state);
    m_athletes.resize(state.positions.size());
    for (size_t i = 0; i < m_athletes.size(); ++i) {
        TAthlete &a = m_athletes[i];
        const TTraits t = traitsOf(seed, i);
        a.targetX = uniform(5, kFieldX - 5) - kHalfX;
        a.targetY = uniform(5, kFieldY - 5) - kHalfY;
        a.topSpeed = t.topSpeed;
        a.restHeart = t.restHeart;
        a.heartOffset = t.heartOffset;
        a.maxAccel = t.maxAccel;
        a.battery = t.battery;
        a.batteryPerHour = t.batteryPerHour;
        paceShares(t, profileOf(i), a.paceShare);
        choosePace(a, profileOf(i) == TProfile::Resting);
    }
}

void TSimInstallation::choosePace(TAthlete &a, bool aResting)
{
    if (aResting) {
        // Walks up and down the side line, or stands.
        a.pace = uniform(0.2, 0.9);
        a.paceSeconds = int(uniform(8, 20));
        return;
    }
    double total = 0;
    for (double w : a.paceShare)
        total += w;
    double pick = uniform(0, total);
    int band = 0;
    while (band < 4 && pick >= a.paceShare[band]) {
        pick -= a.paceShare[band];
        ++band;
    }
    const double high = band == 4 ? a.topSpeed : kBandHigh[band];
    a.pace = uniform(kBandLow[band], std::max(kBandLow[band], high));
    a.paceSeconds = std::max(1, int(std::round(kBandSeconds[band] * uniform(0.5, 1.5))));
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
        m_server.withState(
            [length, seed = m_seed](TSimState &s) { addRecordedExercises(s, length, seed); });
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
        // A pace is kept for a few seconds, then another is chosen; the
        // shares of the pace bands make the athlete's work rate.
        if (--a.paceSeconds <= 0)
            choosePace(a, profile == TProfile::Resting);
        double dx = a.targetX - p.x, dy = a.targetY - p.y;
        double dist = std::hypot(dx, dy);
        if (dist < 1.5) {
            if (profile == TProfile::Resting) {
                a.targetX = uniform(3 - kHalfX, kHalfX - 3);
                a.targetY = uniform(-kHalfY + 0.5, -kHalfY + 3);
            } else {
                a.targetX = uniform(3 - kHalfX, kHalfX - 3);
                a.targetY = uniform(3 - kHalfY, kHalfY - 3);
            }
            dx = a.targetX - p.x;
            dy = a.targetY - p.y;
            dist = std::hypot(dx, dy);
        }
        // Up to 4 m/s2 faster and 5 m/s2 slower from one second to the next.
        const double speed = std::clamp(a.lastSpeed + std::clamp(a.pace - a.lastSpeed, -5.0, 4.0),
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
            const double rest = a.restHeart;
            const double max = p.athleteMaxHeartbeat;
            const double effort = p.athleteMaxSpeed > 0 ? speed / p.athleteMaxSpeed : 0;
            const double share
                = std::clamp(heartReserveShare(profile, effort) + a.heartOffset, 0.0, 1.0);
            const double target = rest + (max - rest) * share + uniform(-3, 3);
            // A heart follows a change of effort within half a minute or so.
            p.heartbeat = std::clamp(p.heartbeat + (target - p.heartbeat) * 0.1, rest - 5, max);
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
                        : 0;                                             // NumberSprints
            v[3] += uniform(0, 1) < 0.05 ? 1 : 0;                        // NumberAccel
            v[4] += uniform(0, 1) < 0.05 ? 1 : 0;                        // NumberDecel
            v[5] = std::round(v[1] / minutes * 10) / 10;                 // SpeedIndex
            v[6] = std::round(v[3] * 10 / minutes);                      // AccelIndex
            v[7] = std::round(v[4] * 10 / minutes);                      // DecelIndex
            v[8] = i < m_athletes.size() ? m_athletes[i].maxAccel : 3.5; // MaxAccelSprints
            const double hbSeconds = part.durationMS / 1000.0;
            v[10] = belt ? std::round((v[10] * (hbSeconds - 1) + p.heartbeat)
                                      / std::max(1.0, hbSeconds))
                         : 0; // HeartbeatAbsolute
            v[9] = std::round(v[10] / std::max(1.0, p.athleteMaxHeartbeat)
                              * 100); // HeartbeatRelative
            v[11] += belt && p.heartbeat > 0.85 * p.athleteMaxHeartbeat ? 1000 : 0; // HIHBTime
            v[12] += speed > 4 ? speed : 0;                                         // HMLD
            v[13] = std::round(v[9] * 0.8);                                         // HBIndex
            v[14] = 1;               // number_shifts: football has no shifts
            v[15] = part.durationMS; // avg_toi_shift
            // MIP figures in per cent of the athlete's match MIP.
            v[16] = std::max(v[16], std::round(speed / std::max(1.0, p.athleteMaxSpeed) * 130));
            // Stamina: the distance per minute against 110 m a minute, the
            // pace of a match.
            v[17] = std::min(150.0, std::round(100 * v[0] / minutes / 110));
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
    for (size_t i = 0; i < s.transponders.size(); ++i) {
        auto &t = s.transponders[i];
        t.quality = int(std::clamp(t.quality + uniform(-2, 2), 70.0, 100.0));
        t.baseStations = int(s.baseStations.size()) - failed;
        // A charge lasts a long training day.
        if (i < m_athletes.size()) {
            TAthlete &a = m_athletes[i];
            a.battery = std::max(3.0, a.battery - a.batteryPerHour / 3600);
            t.batteryValue = int(std::ceil(a.battery));
        }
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
