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

#include <memory>

using namespace nuksim;

// The simulator is how people try the client without an installation: it has
// to answer every command with a well-formed reply and keep its installation
// moving the way the client's pages expect.
class tst_nukTrackingSim : public QObject
{
    Q_OBJECT

    static QJsonObject post(const TSimTrackingServer &server, const QByteArray &body)
    {
        THttpRequest r;
        r.url = server.url();
        r.body = body;
        const THttpReply reply = HttpExchange(r);
        return QJsonDocument::fromJson(reply.body).object();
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
    void executableServesOnLoopback();
};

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
    int i = 0;
    for (const auto &[command, body] : rows)
        QTest::addRow("%02d %s", ++i, command) << QByteArray(body) << QString::fromLatin1(command);
}

void tst_nukTrackingSim::answersEveryCommand()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, command);
    // One installation for all rows, so each command meets the state the
    // commands before it made (recording running, exercise started ...).
    static TSimTrackingServer server;
    static TSimInstallation installation(server);
    if (!server.isRunning())
        QVERIFY(server.start());
    installation.tick();

    const QJsonObject reply = post(server, body);
    QCOMPARE(reply.keys(), QStringList{command});
    const QJsonValue value = reply.value(command);
    QVERIFY(value.isObject() || value.isArray());
    const QJsonObject o = value.toObject();
    if (o.contains("State"))
        QCOMPARE(o.value("State").toString(), QStringLiteral("OK"));
    if (o.contains("saved"))
        QCOMPARE(o.value("saved").toInt(), 1);
}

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
    for (int i = 0; i < 30; ++i)
        installation.tick();
    const TSimState after = server.state();
    int moved = 0;
    for (size_t i = 0; i < after.positions.size(); ++i) {
        const TSimPosition &p = after.positions[i];
        // On the pitch, from the centre spot.
        QVERIFY(p.x >= -52.5 && p.x <= 52.5 && p.y >= -34 && p.y <= 34);
        QVERIFY(p.speed <= p.athleteMaxSpeed);
        QVERIFY(p.heartbeat > 50 && p.heartbeat <= p.athleteMaxHeartbeat);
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
    post(server, R"({"SetStartRecording":{"PreparationID":"2", "Duration":"60"} })");
    post(server, R"({"SetStartExercise":{"Timestamp":"","GUID":"E-9","Description":"Game"} })");
    for (int i = 0; i < 10; ++i)
        installation.tick();
    const TSimState s = server.state();
    QCOMPARE(s.durationMS, 10000);
    QCOMPARE(s.remainingMS, 60 * 60000 - 10000);
    QCOMPARE(s.preparation, QStringLiteral("Match day"));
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
    QCOMPARE(samples.size(), 3);
}

void tst_nukTrackingSim::prerecordedRecording()
{
    TSimTrackingServer server;
    TSimInstallation installation(server);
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
    QVERIFY(server.start());
    const QString guid = s.events.at(1).guid;
    post(server, "{\"SetEventTimestamp\":{\"GUID\":\"" + guid.toLatin1()
                     + "\", \"TimestampMS\":\"90000\"} }");
    QCOMPARE(server.state().events.at(1).beginMS, qint64(90000));
}

void tst_nukTrackingSim::recordingEndsWhenItsDurationIsOver()
{
    TSimTrackingServer server;
    TSimInstallation installation(server);
    QVERIFY(server.start());
    post(server, R"({"SetStartRecording":{"PreparationID":"1", "Duration":"1"} })");
    for (int i = 0; i < 59; ++i)
        installation.tick();
    QVERIFY(server.state().recording);
    installation.tick();
    QVERIFY(!server.state().recording);
    QVERIFY(server.state().datasetGuid.isEmpty());
}

void tst_nukTrackingSim::recordedExercisesServeEveryPart()
{
    TSimTrackingServer server;
    TSimInstallation installation(server);
    server.withState([](TSimState &s) { TSimInstallation::addRecordedExercises(s); });
    QVERIFY(server.start());
    const QJsonArray exercises = post(server, R"({"GetExerciseInfo":"" })")
                                     .value("GetExerciseInfo")
                                     .toObject()
                                     .value("DatasetInfo")
                                     .toObject()
                                     .value("Exercises")
                                     .toArray();
    QCOMPARE(exercises.size(), 3);
    QList<int> parts;
    for (const auto &e : exercises)
        parts << int(e.toObject().value("Parts").toArray().size());
    QCOMPARE(parts, (QList<int>{1, 3, 2}));
    // A single part is part 0; the part form brings every athlete's values.
    const QJsonObject single = exercises.at(0).toObject().value("Parts").toArray().at(0).toObject();
    QCOMPARE(single.value("Number").toInt(), 0);
    const QString guid = exercises.at(1).toObject().value("GUID").toString();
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

void tst_nukTrackingSim::executableServesOnLoopback()
{
    const QString exe = QCoreApplication::applicationDirPath()
                        + QStringLiteral("/../tools/trackingsim/nukTrackingSim");
    if (!QFileInfo(exe).isExecutable())
        QSKIP("the simulator is not built beside the tests");
    int port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    QProcess sim;
    sim.start(exe, {QStringLiteral("--port"), QString::number(port)});
    QVERIFY(sim.waitForStarted(10000));
    QByteArray out;
    QTRY_VERIFY2_WITH_TIMEOUT((out += sim.readAllStandardOutput()).contains("listening on"),
                              sim.readAllStandardError().constData(), 10000);
    THttpRequest r;
    r.url = QStringLiteral("http://127.0.0.1:%1").arg(port);
    r.body = R"({ "Ping": ""})";
    const THttpReply reply = HttpExchange(r);
    QVERIFY2(reply.ok, qPrintable(reply.error));
    QVERIFY(QJsonDocument::fromJson(reply.body).object().contains("Ping"));
    // Each request is logged on one line.
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += sim.readAllStandardOutput()).contains("Ping { \"Ping\": \"\"} -> "), 10000);
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);

    QProcess bad;
    bad.start(exe, {QStringLiteral("--port"), QStringLiteral("70000")});
    QVERIFY(bad.waitForFinished(10000));
    QCOMPARE(bad.exitCode(), 2);
}

QTEST_GUILESS_MAIN(tst_nukTrackingSim)
#include "tst_nukTrackingSim.moc"
