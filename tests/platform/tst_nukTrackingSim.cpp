/*
 * Tests a tracking-server simulator. TSimTrackingServer holds a TSimState and answers JSON
 * commands posted to it over HTTP, while TSimInstallation drives that state forward one tick at a
 * time. Some tests read the state directly, others post bodies through HttpExchange to a started
 * server, and the range checks walk a shared half-hour session that is built once. The last three
 * tests start the built simulator program on a free loopback port and skip when no executable sits
 * beside the tests.
 */
#include "nukFakeTrackingServer.h"
#include "nukHttpClient.h"
#include "nukSimInstallation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <memory>
#include <numeric>

using namespace nuksim;

// The simulator is how people try the client without an installation: it has
// to answer every command with a well-formed reply and keep its installation
// moving the way the client's pages expect.
class tst_nukTrackingSim : public QObject
{
    Q_OBJECT

    static QJsonObject post(const TSimTrackingServer &server, const QByteArray &body)
    {
        // Posts body to the server's URL and returns the top-level object of the reply; a body
        // that is not a JSON object gives an empty object.
        THttpRequest r;
        r.url = server.url();
        r.body = body;
        const THttpReply reply = HttpExchange(r);
        return QJsonDocument::fromJson(reply.body).object();
    }

    // The simulator program built beside the tests, or nothing.
    static QString simulatorProgram()
    {
        // The path is relative to the directory of the test binary.
        const QString exe = QCoreApplication::applicationDirPath()
                            + QStringLiteral("/../tools/trackingsim/nukTrackingSim");
        // An empty result makes the tests that need the program skip.
        return QFileInfo(exe).isExecutable() ? exe : QString();
    }

    // Listening on port 0 lets the system choose a free port, which is read back; the probe closes
    // when it goes out of scope, so the port is free for the simulator. Answers 0 when it cannot
    // listen.
    static int freePort()
    {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
    }

    // A training under way, made once: the tables below all read it.
    static const TSimState &session()
    {
        // A function-local static is built on the first call only, and C++ makes that construction
        // thread-safe. The server and installation are temporaries, so only the copied state
        // outlives the lambda, and startSession(30, true) makes it a 30-minute session.
        static const TSimState state = [] {
            TSimTrackingServer server;
            TSimInstallation installation(server);
            installation.startSession(30, true);
            return server.state();
        }();
        return state;
    }

    // Every value under aKey of the objects that aPath leads to inside
    // aValue; "*" steps into each element of an array.
    static void collect(const QJsonValue &aValue, QStringList aPath, const QString &aKey,
                        QList<QJsonValue> &aOut)
    {
        if (aPath.isEmpty()) {
            if (aValue.isArray()) {
                for (const auto &e : aValue.toArray())
                    collect(e, {}, aKey, aOut);
            } else if (aValue.toObject().contains(aKey)) {
                // A value that is not an object, or lacks the key, adds nothing.
                aOut << aValue.toObject().value(aKey);
            }
            return;
        }
        const QString step = aPath.takeFirst();
        if (step == u"*") {
            for (const auto &e : aValue.toArray())
                collect(e, aPath, aKey, aOut);
        } else {
            // A missing step yields an undefined value, whose empty object adds nothing further
            // down.
            collect(aValue.toObject().value(step), aPath, aKey, aOut);
        }
    }

    // The session's reply of one kind, as the value of its command's pair.
    static QJsonValue sessionReply(const QString &aKind)
    {
        // Builds the reply text with the same reply functions the server uses. The samples are
        // those of the first athlete's transponder, asked with 0 for both begin and end.
        const TSimState &s = session();
        QByteArray text;
        if (aKind == u"positions")
            text = reply::getPositions(s);
        else if (aKind == u"config")
            text = reply::getConfig(s);
        else if (aKind == u"heatmap")
            text = reply::heatmap(s.heatmap);
        else if (aKind == u"pitchEvents")
            text = reply::pitchEvents(s.pitchEvents);
        else if (aKind == u"samples")
            text = reply::getSpeedAndHeartbeat(s, s.positions.front().tpid, 0, 0);
        // Parts lie inside the exercise info replies, so they are gathered one exercise at a time
        // instead of parsed from a single reply.
        if (aKind == u"parts") {
            // Every part of every exercise, with its athletes' values.
            QJsonArray parts;
            for (const TSimExercise &x : s.exercises) {
                const QJsonObject info
                    = QJsonDocument::fromJson(reply::getExerciseInfo(s, x.guid, 0)).object();
                // The reply may list several exercises, so only the one whose GUID matches
                // contributes its parts.
                for (const auto &e :
                     info.value("DatasetInfo").toObject().value("Exercises").toArray())
                    if (e.toObject().value("GUID").toString() == x.guid)
                        for (const auto &part : e.toObject().value("Parts").toArray())
                            parts << part;
            }
            return parts;
        }
        // A kind that matches no branch leaves the text empty, which parses to an empty object.
        return QJsonDocument::fromJson(text).object();
    }

private Q_SLOTS:
    void answersEveryCommand_data();
    void answersEveryCommand();
    void athletesMoveAndHeartsRespond_data();
    void athletesMoveAndHeartsRespond();
    void recordingWithExercise();
    void prerecordedRecording();
    void recordingEndsWhenItsDurationIsOver();
    void recordedExercisesServeEveryPart();
    void repliesLieInTheirUnits_data();
    void repliesLieInTheirUnits();
    void sessionAthletesDiffer();
    void sessionHoldsRecordingAndExercises();
    void vestNumbersAreSquadNumbers_data();
    void vestNumbersAreSquadNumbers();
    void anHourOfTrainingIsBelievable();
    void partValuesAreEachAthletesOwn();
    void executableServesOnLoopback_data();
    void executableServesOnLoopback();
    void quietPrintsOnlyErrors();
    void droppedCommandsGetNoAnswer();
};

// The rows run in the order of a real session: recording started, marker and exercise set, queries
// made, and recording stopped last. Their spacing varies, so the server has to read any
// well-formed JSON.
void tst_nukTrackingSim::answersEveryCommand_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("command");
    const std::pair<const char *, const char *> rows[] = {
        {"Ping", R"({ "Ping": ""})"},
        {"GetState", R"({"GetState": { "Basestations":"1", "Transponders":"1" }})"},
        {"GetPreparations", R"({"GetPreparations":"" })"},
        {"GetPositions", R"({"GetPositions":{"BeginTimeMS":"0","EndTimeMS":"0"}})"},
        {"GetPlayerPicture", R"({ "GetPlayerPicture":{"PlayerID":"1001"}})"},
        {"GetPlayers", R"({ "GetPlayers":{"PreparationID":"1"}})"},
        {"SetStartRecording", R"({"SetStartRecording":{"PreparationID":"1", "Duration":"90"} })"},
        {"SetMarker",
         R"({"SetMarker":{"Timestamp":"","GUID":"M-1","Description":"Goal", "Symbol":3} })"},
        {"SetStartExercise",
         R"({"SetStartExercise":{"Timestamp":"","GUID":"E-1","Description":"Rondo"} })"},
        {"SetExerciseRemark", R"({"SetExerciseRemark":{"GUID":"E-1","Remark":"ok"}})"},
        {"SetEventTimestamp", R"({"SetEventTimestamp":{"GUID":"M-1", "TimestampMS":"5000"} })"},
        {"SetFollowTransponders",
         R"({ "SetFollowTransponders": { "Camera" : "Main stand", "VestIDs" : "1;2" } })"},
        {"SetAddExercise", R"({"SetAddExercise":{"ExerciseID":"2", "Name":"Rondo 5 v 2" }})"},
        {"GetSpeedAndHeartbeat",
         R"({"GetSpeedAndHeartbeat":{"tpid":"301","BeginTimeMS":"0","EndTimeMS":"0" }})"},
        {"GetExerciseInfo", R"({"GetExerciseInfo":"" })"},
        {"GetExerciseInfo", R"({"GetExerciseInfo":{"Info Only":"1"} })"},
        {"GetExerciseInfo", R"({"GetExerciseInfo":{"ExerciseGUID":"E-1", "PartID" :1 } })"},
        {"GetEvents", R"({"GetEvents":"" })"},
        {"GetPreparedExercises", R"({"GetPreparedExercises":"" })"},
        {"GetConfig", R"({"GetConfig":""})"},
        {"GetHeatmap", R"({ "GetHeatmap": "" })"},
        {"GetPitchEvents", R"({"GetPitchEvents":""})"},
        {"SetPitchEvent",
         R"({ "SetPitchEvent": {"eventId": 1, "actualDamage": 1, "repaired": 1, "handled": 1 }})"},
        {"AddPitchEvent",
         R"({ "AddPitchEvent" : { "eventName": "Hole", "positionX": 1000, "positionY": 2000,  "actualDamage": 1, "repaired": 0, "handled": 0 }})"},
        {"SaveHeatmap",
         R"({"SaveHeatmap": {"gridSize":0,"fieldSizeXM":105,"fieldSizeYM":68,"partId":0,"blocks":[]}})"},
        {"SavePitchEvents", R"({"SavePitchEvents": {"total":0,"items":[]}})"},
        {"SetCameraPreset",
         R"({"SetCameraPreset":{ "Camera": "Main stand", "Preset":"Left goal"} })"},
        {"SetPTZSpeed",
         R"({"SetPTZSpeed":{ "Camera": "Main stand", "PanSpeed":"1","TiltSpeed":"0" , "ZoomSpeed":"0"} })"},
        {"SetTransponderState", R"({ "SetTransponderState": {"TPid":"301", "Active":"0"}})"},
        {"SetStopExercise", R"({"SetStopExercise":{"Timestamp":"","GUID":"E-1"} })"},
        {"SetStopRecording", R"({"SetStopRecording":"" })"},
    };
    // A counter prefixes each row name because GetExerciseInfo appears three times; row 15 is
    // named "15 GetExerciseInfo".
    int i = 0;
    for (const auto &[command, body] : rows)
        QTest::addRow("%02d %s", ++i, command) << QByteArray(body) << QString::fromLatin1(command);
}

// Each command must be answered under its own name with an object or array, and any State or saved
// field must report success.
void tst_nukTrackingSim::answersEveryCommand()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, command);
    // One installation for all rows, so each command meets the state the
    // commands before it made (recording running, exercise started ...).
    static TSimTrackingServer server;
    // Static locals outlive each row, so the server is started on the first row only and every
    // later command meets the state left by those before it.
    static TSimInstallation installation(server);
    if (!server.isRunning())
        QVERIFY(server.start());
    // One tick before each command moves the installation on, as time passing between requests.
    installation.tick();

    const QJsonObject reply = post(server, body);
    // The reply must hold exactly one key, the command's name.
    QCOMPARE(reply.keys(), QStringList{command});
    const QJsonValue value = reply.value(command);
    QVERIFY(value.isObject() || value.isArray());
    const QJsonObject o = value.toObject();
    if (o.contains("State"))
        QCOMPARE(o.value("State").toString(), QStringLiteral("OK"));
    if (o.contains("saved"))
        QCOMPARE(o.value("saved").toInt(), 1);
}

// A count of 0 selects the constructor without a count, whose default is 12 athletes.
void tst_nukTrackingSim::athletesMoveAndHeartsRespond_data()
{
    QTest::addColumn<int>("athletes");
    QTest::newRow("default dozen") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("100") << 100;
}

void tst_nukTrackingSim::athletesMoveAndHeartsRespond()
{
    QFETCH(int, athletes);
    TSimTrackingServer server;
    // 0 stands for the simulator's default.
    std::unique_ptr<TSimInstallation> made
        = athletes > 0 ? std::make_unique<TSimInstallation>(server, 7, athletes)
                       : std::make_unique<TSimInstallation>(server);
    TSimInstallation &installation = *made;
    const size_t expected = size_t(athletes > 0 ? athletes : 12);
    // A copy, so the positions after the ticks can be compared against it.
    const TSimState before = server.state();
    QCOMPARE(before.positions.size(), expected);
    QCOMPARE(before.players.size(), expected);
    QCOMPARE(before.transponders.size(), expected);
    // Every athlete has a transponder, player and name of its own.
    QSet<int> tpids, players;
    QSet<QString> names;
    for (const TSimPosition &p : before.positions) {
        tpids.insert(p.tpid);
        players.insert(p.playerId);
        names.insert(p.name);
    }
    QCOMPARE(size_t(tpids.size()), expected);
    QCOMPARE(size_t(players.size()), expected);
    QCOMPARE(size_t(names.size()), expected);
    QVERIFY(before.baseStations.size() >= 3);
    // Thirty ticks; by the recording test's timing that is 30 seconds of simulated time.
    for (int i = 0; i < 30; ++i)
        installation.tick();
    const TSimState after = server.state();
    int moved = 0;
    for (size_t i = 0; i < after.positions.size(); ++i) {
        const TSimPosition &p = after.positions[i];
        // On the pitch, from the centre spot.
        QVERIFY(p.x >= -52.5 && p.x <= 52.5 && p.y >= -34 && p.y <= 34);
        QVERIFY(p.speed <= p.athleteMaxSpeed);
        // Every eleventh of a dozen runs without a heart-rate belt.
        if (i % 12 == 11)
            QCOMPARE(p.heartbeat, 0.0);
        else
            QVERIFY(p.heartbeat > 50 && p.heartbeat <= p.athleteMaxHeartbeat);
        // Counts athletes whose position changed; every one of them must have moved.
        moved += (p.x != before.positions[i].x || p.y != before.positions[i].y) ? 1 : 0;
        QVERIFY(p.distance > 0);
    }
    QCOMPARE(size_t(moved), expected);
    QVERIFY(!after.heatmap.blocks.empty());
    // No recording yet: no samples are kept.
    QVERIFY(after.samples.empty());
}

void tst_nukTrackingSim::recordingWithExercise()
{
    TSimTrackingServer server;
    TSimInstallation installation(server);
    QVERIFY(server.start());
    // Preparation 2 and a Duration of 60, which the remaining time below reads in minutes.
    post(server, R"({"SetStartRecording":{"PreparationID":"2", "Duration":"60"} })");
    post(server, R"({"SetStartExercise":{"Timestamp":"","GUID":"E-9","Description":"Game"} })");
    for (int i = 0; i < 10; ++i)
        installation.tick();
    const TSimState s = server.state();
    QCOMPARE(s.durationMS, 10000);
    // Each tick adds 1000 ms while recording. Ten ticks give 10000 ms recorded, and 60 minutes is
    // 3600000 ms, so 3590000 ms remain.
    QCOMPARE(s.remainingMS, 60 * 60000 - 10000);
    QCOMPARE(s.preparation, QStringLiteral("Match day"));
    // One sample per tick for transponder 301, so ten ticks give ten samples.
    QCOMPARE(s.samples.at(301).data.size(), size_t(10));
    const TSimPart &part = s.exercises.at(0).parts.at(0);
    QCOMPARE(part.players.size(), size_t(12));
    QVERIFY(part.players.at(0).values[0] > 0); // distance
    QVERIFY(part.durationMS > 0);

    const QJsonObject ping = post(server, R"({ "Ping": ""})").value("Ping").toObject();
    QCOMPARE(ping.value("State").toString(), QStringLiteral("Recording"));
    QCOMPARE(ping.value("DatasetGUID").toString(), s.datasetGuid);
    const QJsonArray samples
        = post(
              server,
              R"({"GetSpeedAndHeartbeat":{"tpid":"301","BeginTimeMS":"3000","EndTimeMS":"5000" }})")
              .value("GetSpeedAndHeartbeat")
              .toObject()
              .value("data")
              .toArray();
    // With one sample a second, the window from 3000 to 5000 ms includes both ends: samples at
    // 3000, 4000 and 5000.
    QCOMPARE(samples.size(), 3);
}

void tst_nukTrackingSim::prerecordedRecording()
{
    TSimTrackingServer server;
    TSimInstallation installation(server);
    // Three minutes prerecorded without any ticks and without a running server: 180000 ms and 180
    // samples, the last at 180000 ms.
    installation.prerecord(3);
    const TSimState s = server.state();
    QVERIFY(s.recording);
    QCOMPARE(s.durationMS, qint64(180000));
    // One sample a second of every athlete, and events inside the recording
    // that can be moved.
    QCOMPARE(s.samples.at(301).data.size(), size_t(180));
    QCOMPARE(s.samples.at(301).data.back().t, qint64(180000));
    QCOMPARE(s.events.size(), size_t(4));
    for (const TSimEvent &e : s.events)
        QVERIFY(e.beginMS > 0 && e.beginMS < 180000);
    // The server starts only now, so the HTTP command acts on the prerecorded state.
    QVERIFY(server.start());
    const QString guid = s.events.at(1).guid;
    // The event's GUID is known only at run time, so the body is joined by hand instead of written
    // as a raw literal.
    post(server, "{\"SetEventTimestamp\":{\"GUID\":\"" + guid.toLatin1()
                     + "\", \"TimestampMS\":\"90000\"} }");
    QCOMPARE(server.state().events.at(1).beginMS, qint64(90000));
}

void tst_nukTrackingSim::recordingEndsWhenItsDurationIsOver()
{
    TSimTrackingServer server;
    TSimInstallation installation(server);
    QVERIFY(server.start());
    // A Duration of 1 is one minute, which at 1000 ms a tick takes 60 ticks.
    post(server, R"({"SetStartRecording":{"PreparationID":"1", "Duration":"1"} })");
    for (int i = 0; i < 59; ++i)
        installation.tick();
    // After 59 ticks the recording is still running; the sixtieth ends it and clears its dataset
    // GUID.
    QVERIFY(server.state().recording);
    installation.tick();
    QVERIFY(!server.state().recording);
    QVERIFY(server.state().datasetGuid.isEmpty());
}

void tst_nukTrackingSim::recordedExercisesServeEveryPart()
{
    TSimTrackingServer server;
    TSimInstallation installation(server);
    // withState lets the callback change the server's state in place before the server starts
    // answering.
    server.withState([](TSimState &s) { TSimInstallation::addRecordedExercises(s); });
    QVERIFY(server.start());
    const QJsonArray exercises = post(server, R"({"GetExerciseInfo":"" })")
                                     .value("GetExerciseInfo")
                                     .toObject()
                                     .value("DatasetInfo")
                                     .toObject()
                                     .value("Exercises")
                                     .toArray();
    // The added recorded exercises are three, with 1, 3 and 2 parts in that order.
    QCOMPARE(exercises.size(), 3);
    QList<int> parts;
    for (const auto &e : exercises)
        parts << int(e.toObject().value("Parts").toArray().size());
    QCOMPARE(parts, (QList<int>{1, 3, 2}));
    // A single part is part 0; the part form brings every athlete's values.
    const QJsonObject single = exercises.at(0).toObject().value("Parts").toArray().at(0).toObject();
    QCOMPARE(single.value("Number").toInt(), 0);
    const QString guid = exercises.at(1).toObject().value("GUID").toString();
    // Asks for PartID 2 of the second exercise; the test expects that part's PlayerData, 12
    // athletes, at index 1 of that exercise's Parts.
    const QJsonArray players = post(server, QByteArray(R"({"GetExerciseInfo":{"ExerciseGUID":")")
                                                + guid.toLatin1() + R"(", "PartID" :2 } })")
                                   .value("GetExerciseInfo")
                                   .toObject()
                                   .value("DatasetInfo")
                                   .toObject()
                                   .value("Exercises")
                                   .toArray()
                                   .at(1)
                                   .toObject()
                                   .value("Parts")
                                   .toArray()
                                   .at(1)
                                   .toObject()
                                   .value("PlayerData")
                                   .toArray();
    QCOMPARE(players.size(), 12);
    QVERIFY(players.at(0).toObject().value("Distance").toDouble() > 0);
}

void tst_nukTrackingSim::repliesLieInTheirUnits_data()
{
    // What the pages read each value as: metres from the centre spot, m/s,
    // beats per minute, per cent of the athlete's maximum, milliseconds, per
    // cent of the match MIP. A value outside its range is a value in another
    // unit (heart-rate zones in bpm make every relative heart rate "blue").
    QTest::addColumn<QString>("kind");
    // lo and hi are inclusive, and each row checks one key under one path of one kind of reply.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    const struct
    {
        const char *kind, *path, *key;
        double lo, hi;
    } rows[] = {
        {"positions", "positions", "x", -52.5, 52.5},
        {"positions", "positions", "y", -34, 34},
        {"positions", "positions", "speed", 0, 12},
        {"positions", "positions", "speed_max_value", 0, 12},
        {"positions", "positions", "athlete_max_speed", 5, 12},
        {"positions", "positions", "heartbeat", 0, 220},
        {"positions", "positions", "heartbeat_max_value", 0, 220},
        {"positions", "positions", "athlete_max_heartbeat", 150, 220},
        {"positions", "positions", "heartrate_index", 0, 100},
        {"positions", "positions", "distance", 1, 12000},
        {"positions", "positions", "hid", 0, 12000},
        {"positions", "positions", "heartbeat_hi_time", 0, 30 * 60000},
        {"config", "HeartZones", "MinValue", 0, 100},
        {"config", "HeartZones", "MaxValue", 1, 110},
        {"parts", "*/PlayerData", "HeartbeatRelative", 0, 100},
        {"parts", "*/PlayerData", "HeartbeatAbsolute", 0, 220},
        {"parts", "*/PlayerData", "hb_max", 0, 220},
        {"parts", "*/PlayerData", "speed_max", 0, 12},
        {"parts", "*/PlayerData", "Distance", 0, 12000},
        {"parts", "*/PlayerData", "HIHBTime", 0, 30 * 60000},
        {"parts", "*/PlayerData", "avg_toi_shift", 0, 30 * 60000},
        // Football has one spell on the pitch per part.
        {"parts", "*/PlayerData", "number_shifts", 1, 1},
        {"parts", "*/PlayerData", "mip_peak_output", 0, 150},
        {"parts", "*/PlayerData", "mip_stamina", 0, 150},
        {"samples", "data", "s", 0, 12},
        {"samples", "data", "h", 40, 220},
        {"samples", "data", "t", 1000, 30 * 60000},
        {"heatmap", "blocks", "x", -53, 52.5},
        {"heatmap", "blocks", "y", -34, 34},
        {"heatmap", "blocks", "intensity", 0, 1},
        {"pitchEvents", "items", "positionX", -52.5, 52.5},
        {"pitchEvents", "items", "positionY", -34, 34},
    };
    // Rows are named from kind and key, as in "positions speed"; each pair is unique in the table.
    for (const auto &r : rows)
        QTest::addRow("%s %s", r.kind, r.key)
            << QString::fromLatin1(r.kind) << QString::fromLatin1(r.path)
            << QString::fromLatin1(r.key) << r.lo << r.hi;
}

void tst_nukTrackingSim::repliesLieInTheirUnits()
{
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(double, lo);
    QFETCH(double, hi);
    QList<QJsonValue> values;
    collect(sessionReply(kind), path.split(u'/'), key, values);
    // At least five values are required, so a wrong path or key that finds nothing cannot pass
    // unchecked.
    QVERIFY2(values.size() >= 5, qPrintable(QStringLiteral("%1 values").arg(values.size())));
    for (const QJsonValue &v : values) {
        // Each value must be a JSON number; a number sent as a string fails here.
        QVERIFY2(v.isDouble(), qPrintable(key));
        QVERIFY2(v.toDouble() >= lo && v.toDouble() <= hi,
                 qPrintable(QStringLiteral("%1 = %2").arg(key).arg(v.toDouble())));
    }
}

void tst_nukTrackingSim::sessionAthletesDiffer()
{
    const QJsonArray positions
        = sessionReply(QStringLiteral("positions")).toObject().value("positions").toArray();
    QJsonArray zones
        = sessionReply(QStringLiteral("config")).toObject().value("HeartZones").toArray();
    // At least four heart-rate zones, each starting where the one before ends.
    QVERIFY(zones.size() >= 4);
    // The zones follow each other without gaps, from rest to the maximum.
    for (qsizetype i = 1; i < zones.size(); ++i)
        QCOMPARE(zones.at(i).toObject().value("MinValue").toDouble(),
                 zones.at(i - 1).toObject().value("MaxValue").toDouble());
    // Gives the index of the first zone whose MaxValue reaches the percentage, or zones.size()
    // when it lies above them all. A heartbeat of 150 against a maximum of 200 is 75 per cent,
    // which falls in the first zone whose MaxValue is at least 75.
    const auto zoneOf = [&zones](double aPercent) {
        for (qsizetype i = 0; i < zones.size(); ++i)
            if (aPercent <= zones.at(i).toObject().value("MaxValue").toDouble())
                return int(i);
        return int(zones.size());
    };
    QSet<int> heartZones;
    QSet<qint64> distances;
    int withoutBelt = 0, resting = 0;
    // Splits a semicolon-separated list; a part that is not a number counts as 0.
    const auto numbers = [](const QJsonValue &aList) {
        QList<double> out;
        for (const QString &n : aList.toString().split(u';'))
            out << n.toDouble();
        return out;
    };
    for (const auto &e : positions) {
        const QJsonObject p = e.toObject();
        const double hr = p.value("heartbeat").toDouble();
        const double max = p.value("athlete_max_heartbeat").toDouble();
        // A heartbeat of 0 marks an athlete without a belt, who is kept out of the zone count.
        if (hr == 0)
            ++withoutBelt;
        else
            heartZones.insert(zoneOf(hr * 100 / max));
        // The bool adds 1 for each athlete who ran less than half of the first athlete's distance.
        resting += p.value("distance").toDouble() < 0.5 * positions.at(0)["distance"].toDouble();
        distances.insert(qRound64(p.value("distance").toDouble()));
        // The speed zones split the distance, the categories the counts.
        double zoneDistance = 0;
        for (double d : numbers(p.value("speed_distibute")))
            zoneDistance += d;
        // The distances per speed zone must add up to the total within 3 metres.
        QVERIFY2(qAbs(zoneDistance - p.value("distance").toDouble()) <= 3,
                 qPrintable(p.value("speed_distibute").toString()));
        const std::pair<const char *, const char *> counts[] = {{"nr_actions", "actions_per_cat"},
                                                                {"nr_accel", "accel_per_cat"},
                                                                {"nr_decel", "decel_per_cat"}};
        for (const auto &[total, split] : counts) {
            double sum = 0;
            for (double n : numbers(p.value(split)))
                sum += n;
            // For each count, the per-category split must add up to the total exactly.
            QCOMPARE(sum, p.value(total).toDouble());
        }
        QVERIFY(p.value("hid").toDouble() <= p.value("distance").toDouble());
        if (hr > 0)
            QVERIFY(hr >= 40 && hr <= max);
    }
    // Heart rates must spread over at least three zones, and at least one must reach the top zone
    // or above it.
    QVERIFY2(heartZones.size() >= 3, qPrintable(QString::number(heartZones.size())));
    QVERIFY(heartZones.contains(int(zones.size()) - 1) || heartZones.contains(int(zones.size())));
    // Of the default dozen only index 11 runs without a belt, so exactly one.
    QCOMPARE(withoutBelt, 1);
    QVERIFY(resting >= 1);
    // Rounded to whole metres, at most one pair of athletes may share a distance.
    QVERIFY(distances.size() >= positions.size() - 1);
}

void tst_nukTrackingSim::sessionHoldsRecordingAndExercises()
{
    const TSimState &s = session();
    QVERIFY(s.recording);
    QVERIFY(!s.datasetGuid.isEmpty());
    QCOMPARE(s.durationMS, qint64(30 * 60000));
    // Thirty minutes at one sample a second is 1800 samples for the first athlete.
    QCOMPARE(s.samples.at(s.positions.front().tpid).data.size(), size_t(30 * 60));
    // The recorded exercises and the one still running, all inside the
    // recording, each part with the values of every athlete.
    QCOMPARE(s.exercises.size(), size_t(4));
    for (const TSimExercise &x : s.exercises) {
        for (const TSimPart &part : x.parts) {
            QVERIFY(part.beginMS > 0 && part.beginMS < s.durationMS);
            QVERIFY(part.endMS <= s.durationMS);
            QCOMPARE(part.players.size(), s.positions.size());
            QVERIFY(part.players.front().values[0] > 0);
        }
    }
    // The last exercise is the one still running, marked by an endMS of 0.
    const TSimExercise &running = s.exercises.back();
    QCOMPARE(running.endMS, qint64(0));
    QCOMPARE(running.parts.front().durationMS, 180000);
    // Its MIP stamina in per cent of the athlete's match MIP, spread as in a
    // finished part, not held at the top of the scale.
    QSet<double> stamina;
    int atTheTop = 0;
    for (const TSimPartPlayer &pl : running.parts.front().players) {
        stamina.insert(pl.values[17]);
        // 140 and above count as the top of a scale that goes up to 150, as in the ranges table.
        atTheTop += pl.values[17] >= 140;
    }
    QVERIFY2(atTheTop <= 2, qPrintable(QString::number(atTheTop)));
    QVERIFY2(stamina.size() >= 4, qPrintable(QString::number(stamina.size())));
    int markers = 0, starts = 0;
    for (const TSimEvent &e : s.events) {
        QVERIFY(e.beginMS >= 0 && e.beginMS <= s.durationMS);
        markers += e.type == u"Marker";
        starts += e.type == u"ExerciseBegin";
    }
    QVERIFY(markers >= 2);
    // One ExerciseBegin event for each of the four exercises.
    QCOMPARE(starts, 4);
    QVERIFY(!s.preparedExercises.empty());
    QVERIFY(!s.heatmap.blocks.empty());
    // Wear events mark squares of their own.
    QSet<QPair<int, int>> places;
    for (const TSimPitchEvent &e : s.pitchEvents)
        places.insert({e.posXmm, e.posYmm});
    QCOMPARE(size_t(places.size()), s.pitchEvents.size());
    QVERIFY(s.pitchEvents.size() > 4);
    QVERIFY(s.cameras.size() >= 2);
    // Every camera stream points at a loopback address.
    for (const TSimCamera &c : s.cameras)
        QVERIFY(c.rtspStream.startsWith(u"rtsp://127.0.0.1:"));
}

void tst_nukTrackingSim::vestNumbersAreSquadNumbers_data()
{
    QTest::addColumn<int>("athletes");
    QTest::newRow("a dozen") << 12;
    QTest::newRow("more than 99") << 150;
}

void tst_nukTrackingSim::vestNumbersAreSquadNumbers()
{
    QFETCH(int, athletes);
    // initialState builds the starting state for the given athlete count and seed without a
    // server.
    const TSimState s = TSimInstallation::initialState(athletes, 7);
    QSet<int> vests;
    QList<int> inOrder;
    for (size_t i = 0; i < s.positions.size(); ++i) {
        bool ok = false;
        const int vest = s.positions[i].vestId.toInt(&ok);
        QVERIFY2(ok, qPrintable(s.positions[i].vestId));
        // The first 99 are squad numbers, the others go on from 100.
        QVERIFY2(i < 99 ? vest >= 1 && vest <= 99 : vest >= 100, qPrintable(QString::number(vest)));
        // The transponder and the player carry the same number.
        QCOMPARE(s.transponders[i].vestId, s.positions[i].vestId);
        QCOMPARE(s.players[i].vestId, s.positions[i].vestId);
        vests.insert(vest);
        inOrder << vest;
    }
    // Every vest number is distinct.
    QCOMPARE(vests.size(), athletes);
    // Not simply counted up: a squad's numbers.
    QList<int> counted(athletes);
    std::iota(counted.begin(), counted.end(), 1);
    QVERIFY(inOrder != counted);
    // The same seed gives the same squad at every start, another seed another.
    const TSimState again = TSimInstallation::initialState(athletes, 7);
    const TSimState other = TSimInstallation::initialState(athletes, 8);
    int same = 0;
    for (size_t i = 0; i < s.positions.size(); ++i) {
        QCOMPARE(again.positions[i].vestId, s.positions[i].vestId);
        QCOMPARE(again.positions[i].athleteMaxHeartbeat, s.positions[i].athleteMaxHeartbeat);
        same += other.positions[i].vestId == s.positions[i].vestId;
    }
    // Another seed must change at least half of the vests: fewer than 6 of 12, or fewer than 75 of
    // 150, may stay.
    QVERIFY(same < athletes / 2);
}

// The simulator's default start: an hour of recording. What every athlete ran
// in it, as the overview shows it, is what a football training gives.
void tst_nukTrackingSim::anHourOfTrainingIsBelievable()
{
    TSimTrackingServer server;
    TSimInstallation installation(server);
    // Kept to measure what the hour took from each battery.
    const TSimState before = server.state();
    installation.startSession(60, true);
    const TSimState s = server.state();
    QSet<qint64> distances;
    for (size_t i = 0; i < s.positions.size(); ++i) {
        const TSimPosition &p = s.positions[i];
        const QString who
            = p.name + QStringLiteral(": %1 m, %2 m at high speed").arg(p.distance).arg(p.hid);
        distances.insert(qRound64(p.distance));
        // Index 4 of each dozen is the resting athlete.
        if (i % 12 == 4) {
            // The athlete resting at the side line walks only.
            QVERIFY2(p.distance < 2500 && p.hid == 0, qPrintable(who));
        } else {
            // About 4 to 8 km an hour, about a tenth of it at high speed.
            QVERIFY2(p.distance >= 3800 && p.distance <= 8500, qPrintable(who));
            QVERIFY2(p.hid >= 0.04 * p.distance && p.hid <= 0.2 * p.distance, qPrintable(who));
        }
        QVERIFY(p.speedMax <= p.athleteMaxSpeed);
        // A charge lasts a day: an hour takes a few per cent of it.
        const int used = before.transponders[i].batteryValue - s.transponders[i].batteryValue;
        QVERIFY2(used >= 5 && used <= 16, qPrintable(QString::number(used)));
        QVERIFY(s.transponders[i].batteryValue >= 3);
    }
    // No two athletes may end with the same rounded distance.
    QCOMPARE(size_t(distances.size()), s.positions.size());
}

void tst_nukTrackingSim::partValuesAreEachAthletesOwn()
{
    const TSimState &s = session();
    // The position of a name in kSummaryKeys, which is also its index in each player's values.
    const auto key = [](const char *aName) {
        return int(std::find_if(kSummaryKeys.begin(), kSummaryKeys.end(),
                                [aName](const char *k) { return qstrcmp(k, aName) == 0; })
                   - kSummaryKeys.begin());
    };
    const int distance = key("Distance"), hid = key("HID"), shifts = key("number_shifts"),
              toi = key("avg_toi_shift");
    // The figures of a continuous range (counts of a few may well meet).
    const int ranging[] = {distance,
                           hid,
                           key("HMLD"),
                           key("SpeedIndex"),
                           key("mip_peak_output"),
                           key("mip_stamina"),
                           key("speed_max")};
    for (const TSimExercise &x : s.exercises) {
        if (x.endMS == 0)
            continue; // the exercise still running grows from the live values
        for (const TSimPart &part : x.parts) {
            // A 180000 ms part is 3.0 minutes, so 300 m in it is 100 m a minute.
            const double minutes = part.durationMS / 60000.0;
            QSet<double> distances;
            for (size_t i = 0; i < part.players.size(); ++i) {
                const auto &v = part.players[i].values;
                distances.insert(v[size_t(distance)]);
                const double perMinute = v[size_t(distance)] / minutes;
                const QString what = QStringLiteral("%1 %2, %3: %4 m a minute")
                                         .arg(x.name, part.name, part.players[i].name)
                                         .arg(perMinute);
                // The resting athlete stays below 40 m a minute. The others run 55 to 150 m a
                // minute, with high-speed distance at most 40 per cent of it.
                if (i % 12 == 4) {
                    QVERIFY2(perMinute < 40, qPrintable(what));
                } else {
                    QVERIFY2(perMinute >= 55 && perMinute <= 150, qPrintable(what));
                    QVERIFY2(v[size_t(hid)] <= 0.4 * v[size_t(distance)], qPrintable(what));
                }
                // With one shift per part, the average time per shift is the whole part.
                QCOMPARE(v[size_t(shifts)], 1.0);
                QCOMPARE(v[size_t(toi)], double(part.durationMS));
                // No athlete repeats another's figures: athletes a dozen
                // apart once did in every column but the heart rate.
                for (size_t j = 0; j < i; ++j) {
                    const auto &w = part.players[j].values;
                    int equal = 0;
                    for (const int c : ranging)
                        equal += v[size_t(c)] == w[size_t(c)];
                    QVERIFY2(equal <= 4,
                             qPrintable(QStringLiteral("%1 and %2: %3 equal")
                                            .arg(part.players[i].name, part.players[j].name)
                                            .arg(equal)));
                }
            }
            // Short parts (a half-hour session shortens them) may let two meet.
            QVERIFY(size_t(distances.size()) + 1 >= part.players.size());
        }
    }
}

void tst_nukTrackingSim::executableServesOnLoopback_data()
{
    // The options and what the installation then holds.
    QTest::addColumn<QStringList>("options");
    // recording tells whether a dataset GUID is expected, and exercises how many exercises the
    // info reply lists.
    QTest::addColumn<bool>("recording");
    QTest::addColumn<int>("exercises");
    QTest::newRow("a session by default") << QStringList() << true << 4;
    QTest::newRow("exercises and a recording")
        << QStringList{QStringLiteral("--exercises"), QStringLiteral("--recorded-minutes"),
                       QStringLiteral("60")}
        << true << 4;
    QTest::newRow("bare") << QStringList{QStringLiteral("--bare")} << false << 0;
    QTest::newRow("bare with exercises")
        << QStringList{QStringLiteral("--bare"), QStringLiteral("--exercises")} << false << 3;
    QTest::newRow("bare with a recording")
        << QStringList{QStringLiteral("--bare"), QStringLiteral("--recorded-minutes"),
                       QStringLiteral("10")}
        << true << 0;
}

void tst_nukTrackingSim::executableServesOnLoopback()
{
    QFETCH(QStringList, options);
    QFETCH(bool, recording);
    QFETCH(int, exercises);
    const QString exe = simulatorProgram();
    if (exe.isEmpty())
        QSKIP("the simulator is not built beside the tests");
    const int port = freePort();
    QProcess sim;
    // The simulator takes the probed port, followed by the row's options.
    sim.start(exe, QStringList{QStringLiteral("--port"), QString::number(port)} + options);
    QVERIFY(sim.waitForStarted(10000));
    QByteArray out;
    // QTRY retries for up to 10 seconds, appending to out each time because reading consumes the
    // output; stderr becomes the failure message.
    QTRY_VERIFY2_WITH_TIMEOUT((out += sim.readAllStandardOutput()).contains("listening on"),
                              sim.readAllStandardError().constData(), 10000);
    THttpRequest r;
    r.url = QStringLiteral("http://127.0.0.1:%1").arg(port);
    r.body = R"({ "Ping": ""})";
    const THttpReply reply = HttpExchange(r);
    QVERIFY2(reply.ok, qPrintable(reply.error));
    const QJsonObject ping = QJsonDocument::fromJson(reply.body).object().value("Ping").toObject();
    // A non-empty DatasetGUID stands for a running recording.
    QCOMPARE(!ping.value("DatasetGUID").toString().isEmpty(), recording);
    r.body = R"({"GetExerciseInfo":"" })";
    const QJsonArray held = QJsonDocument::fromJson(HttpExchange(r).body)
                                .object()
                                .value("GetExerciseInfo")
                                .toObject()
                                .value("DatasetInfo")
                                .toObject()
                                .value("Exercises")
                                .toArray();
    QCOMPARE(int(held.size()), exercises);
    r.body = R"({"GetSpeedAndHeartbeat":{"tpid":"301","BeginTimeMS":"0","EndTimeMS":"0" }})";
    const QJsonArray samples = QJsonDocument::fromJson(HttpExchange(r).body)
                                   .object()
                                   .value("GetSpeedAndHeartbeat")
                                   .toObject()
                                   .value("data")
                                   .toArray();
    // The smallest recording in the table is 10 minutes, which at one sample a second gives 600
    // samples, so 600 separates recording from none.
    QCOMPARE(samples.size() >= 600, recording);
    // Each request is logged on one line.
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += sim.readAllStandardOutput()).contains("Ping { \"Ping\": \"\"} -> "), 10000);
    // Terminating must still end the program normally with code 0.
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);

    QProcess bad;
    // 70000 lies above the highest TCP port, 65535, and the program must exit with code 2.
    bad.start(exe, {QStringLiteral("--port"), QStringLiteral("70000")});
    QVERIFY(bad.waitForFinished(10000));
    QCOMPARE(bad.exitCode(), 2);
}

void tst_nukTrackingSim::quietPrintsOnlyErrors()
{
    const QString exe = simulatorProgram();
    if (exe.isEmpty())
        QSKIP("the simulator is not built beside the tests");
    const int port = freePort();
    QProcess sim;
    sim.start(exe, {QStringLiteral("--port"), QString::number(port), QStringLiteral("--quiet"),
                    QStringLiteral("--bare")});
    QVERIFY(sim.waitForStarted(10000));
    THttpRequest r;
    r.url = QStringLiteral("http://127.0.0.1:%1").arg(port);
    r.body = R"({ "Ping": ""})";
    // With --quiet there is no line to wait for, so ping is retried until the server answers.
    QTRY_VERIFY_WITH_TIMEOUT(HttpExchange(r).ok, 10000);
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    // Nothing at all may have been printed, not even the request log.
    QCOMPARE(sim.readAllStandardOutput(), QByteArray());
    QCOMPARE(sim.readAllStandardError(), QByteArray());

    // An error still shows.
    QProcess bad;
    // "many" is not a number of minutes: the program must exit with code 2 and name the option on
    // stderr despite --quiet.
    bad.start(exe, {QStringLiteral("--quiet"), QStringLiteral("--recorded-minutes"),
                    QStringLiteral("many")});
    QVERIFY(bad.waitForFinished(10000));
    QCOMPARE(bad.exitCode(), 2);
    QVERIFY(bad.readAllStandardError().contains("recorded minutes"));
}

// --drop leaves a command without an answer and without effect, as a
// server that never took it; the others are answered as always.
void tst_nukTrackingSim::droppedCommandsGetNoAnswer()
{
    const QString exe = simulatorProgram();
    if (exe.isEmpty())
        QSKIP("the simulator is not built beside the tests");
    const int port = freePort();
    QProcess sim;
    sim.start(exe,
              {QStringLiteral("--port"), QString::number(port), QStringLiteral("--quiet"),
               QStringLiteral("--bare"), QStringLiteral("--drop"), QStringLiteral("SetMarker")});
    QVERIFY(sim.waitForStarted(10000));
    THttpRequest r;
    r.url = QStringLiteral("http://127.0.0.1:%1").arg(port);
    r.body = R"({ "Ping": ""})";
    QTRY_VERIFY_WITH_TIMEOUT(HttpExchange(r).ok, 10000);
    r.body = R"({"SetMarker":{"Timestamp":"","GUID":"M-1","Description":"Goal", "Symbol":3} })";
    const THttpReply dropped = HttpExchange(r);
    // A dropped command may show as a failed exchange or as an empty reply.
    QVERIFY(!dropped.ok || dropped.body.isEmpty());
    r.body = R"({"GetEvents":"" })";
    const THttpReply events = HttpExchange(r);
    QVERIFY(events.ok);
    // The marker's description is missing from the events, so the dropped command had no effect.
    QVERIFY(!events.body.contains("Goal"));
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 0);
}

NUK_TEST_GUILESS_MAIN(tst_nukTrackingSim)
#include "tst_nukTrackingSim.moc"
