/*
 * Exercises the fake tracking server over real HTTP: each test builds its own server, which is
 * already running after construction, posts raw JSON bodies through HttpExchange and checks three
 * things. These are the parsed reply, the server's request log, and the simulated installation
 * read back through state(). loadSample fills in the data that several replies need, so tests that
 * read players, exercises or pitch events call it first. The setters for ping state, reply
 * overrides and failures change how later requests are answered, and clearReplyOverrides and
 * clearFailures undo them.
 */
#include "nukFakeTrackingServer.h"
#include "nukHttpClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <future>

using namespace nuksim;

// The fake tracking server is what the client's tests stand on: its replies
// must follow the installation's wire format, its switches must fail the way
// a broken installation fails, and its log must hold the bytes as sent.
class tst_nukFakeTrackingServer : public QObject
{
    Q_OBJECT

    static THttpReply post(const TnukFakeTrackingServer &server, const QByteArray &body,
                           int responseTimeoutMs = 10000)
    {
        // Every request goes to the server's own url with a JSON content type; the reply is
        // returned as is, so a failed exchange shows up as reply.ok being false rather than as a
        // thrown error.
        THttpRequest r;
        r.url = server.url();
        r.body = body;
        r.headers = {{"Content-Type", "application/json"}};
        r.responseTimeoutMs = responseTimeoutMs;
        return HttpExchange(r);
    }
    static QJsonObject replyObject(const THttpReply &reply)
    {
        // A body that is not a JSON object gives an empty object here, so lookups on a broken
        // reply fail their comparisons instead of crashing the test.
        return QJsonDocument::fromJson(reply.body).object();
    }

private Q_SLOTS:
    void repliesAreKeyedByCommand_data();
    void repliesAreKeyedByCommand();
    void pingCarriesStateAndDataSet();
    void exerciseInfoPartCarriesOnlyThatPartsAthletes();
    void exerciseInfoLayoutSwitch();
    void commandsChangeTheInstallation();
    void pitchEventsRoundTrip();
    void overridesShapeTheReply();
    void failuresBreakTheExchange();
    void silentRequestHoldsUntilReleased();
    void stoppedServerRefusesAndComesBack();
};

void tst_nukFakeTrackingServer::repliesAreKeyedByCommand_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("probe"); // a member the reply value must hold ("" for arrays)

    // Spacing inside the bodies differs from row to row, which makes the byte-exact log check
    // further down meaningful: any reformatting by the server would fail it.
    QTest::newRow("Ping") << QByteArray(R"({ "Ping": ""})") << "Ping"
                          << "PreparationID";
    QTest::newRow("GetState") << QByteArray(
        R"({"GetState": { "Basestations":"1", "Transponders":"1" }})")
                              << "GetState"
                              << "qtx";
    QTest::newRow("GetConfig") << QByteArray(R"({"GetConfig":""})") << "GetConfig"
                               << "HeartZones";
    QTest::newRow("GetPlayers") << QByteArray(R"({ "GetPlayers":{"PreparationID":"2"}})")
                                << "GetPlayers"
                                << "";
    QTest::newRow("GetPositions") << QByteArray(
        R"({"GetPositions":{"BeginTimeMS":"0","EndTimeMS":"0"}})")
                                  << "GetPositions"
                                  << "positions";
    QTest::newRow("GetExerciseInfo")
        << QByteArray(R"({"GetExerciseInfo":"" })") << "GetExerciseInfo"
        << "DatasetInfo";
    QTest::newRow("GetPreparations")
        << QByteArray(R"({"GetPreparations":"" })") << "GetPreparations"
        << "";
    QTest::newRow("GetPlayerPicture")
        << QByteArray(R"({ "GetPlayerPicture":{"PlayerID":"11"}})") << "GetPlayerPicture"
        << "Picture";
    QTest::newRow("GetSpeedAndHeartbeat") << QByteArray(
        R"({"GetSpeedAndHeartbeat":{"tpid":"101","BeginTimeMS":"1000","EndTimeMS":"3000" }})")
                                          << "GetSpeedAndHeartbeat"
                                          << "data";
    QTest::newRow("GetEvents") << QByteArray(R"({"GetEvents":"" })") << "GetEvents"
                               << "";
    QTest::newRow("GetPreparedExercises")
        << QByteArray(R"({"GetPreparedExercises":"" })") << "GetPreparedExercises"
        << "";
    QTest::newRow("GetHeatmap") << QByteArray(R"({ "GetHeatmap": "" })") << "GetHeatmap"
                                << "blocks";
    QTest::newRow("GetPitchEvents") << QByteArray(R"({"GetPitchEvents":""})") << "GetPitchEvents"
                                    << "items";
    QTest::newRow("SetPTZSpeed") << QByteArray(
        R"({"SetPTZSpeed":{ "Camera": "Cam1", "PanSpeed":"1","TiltSpeed":"2" , "ZoomSpeed":"3"} })")
                                 << "SetPTZSpeed"
                                 << "State";
}

// The probe column selects the check: with a member name, the reply value must be an object
// holding that member; when empty, it must be a non-empty array.
void tst_nukFakeTrackingServer::repliesAreKeyedByCommand()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, command);
    QFETCH(QString, probe);

    TnukFakeTrackingServer server;
    QVERIFY(server.isRunning());
    server.loadSample();
    const THttpReply reply = post(server, body);
    QVERIFY2(reply.ok, qPrintable(reply.error));
    const QJsonObject top = replyObject(reply);
    // The reply's top level must hold exactly one key, the command itself, so by default no extra
    // pairs surround the answer.
    QCOMPARE(top.keys(), QStringList{command});
    if (probe.isEmpty())
        QVERIFY(!top.value(command).toArray().isEmpty());
    else
        QVERIFY2(top.value(command).toObject().contains(probe), reply.body.constData());

    // The log keeps the bytes exactly as they came.
    QCOMPARE(server.requestCount(command), 1);
    QCOMPARE(server.lastBody(command), body);
    // The server is fresh, so the first logged request is the one just posted.
    QCOMPARE(server.requests().constFirst().contentType, QByteArray("application/json"));
}

void tst_nukFakeTrackingServer::pingCarriesStateAndDataSet()
{
    TnukFakeTrackingServer server;
    // No loadSample is needed here; the reason holds quotes, so it only comes back intact if the
    // server escapes it in the JSON it writes.
    server.setPingState(QStringLiteral("Warning"), QStringLiteral("Base station \"2\" down"),
                        QStringLiteral("ABCD-1"));
    const QJsonObject ping = replyObject(post(server, R"({ "Ping": ""})")).value("Ping").toObject();
    QCOMPARE(ping.value("State").toString(), QStringLiteral("Warning"));
    QCOMPARE(ping.value("Reason").toString(), QStringLiteral("Base station \"2\" down"));
    QCOMPARE(ping.value("DatasetGUID").toString(), QStringLiteral("ABCD-1"));
    // These two members appear even though the test never set them.
    QVERIFY(ping.contains("RemainingInMS") && ping.contains("DurationInMS"));
}

void tst_nukFakeTrackingServer::exerciseInfoPartCarriesOnlyThatPartsAthletes()
{
    TnukFakeTrackingServer server;
    server.loadSample();
    // PartID is sent as a number while other fields are strings, and the request still selects
    // part 2.
    const QByteArray part2
        = R"({"GetExerciseInfo":{"ExerciseGUID":"6F9619FF-8B86-D011-B42D-00C04FC964FF", "PartID" :2 } })";
    const QJsonObject info = replyObject(post(server, part2)).value("GetExerciseInfo").toObject();
    const QJsonObject ds = info.value("DatasetInfo").toObject();
    QCOMPARE(ds.value("PartID").toInt(), 2);
    const QJsonArray parts
        = ds.value("Exercises").toArray().at(0).toObject().value("Parts").toArray();
    QCOMPARE(parts.size(), 2); // every part is listed, or the client would drop the others
    // Only the asked-for part carries athletes: the first part is listed without PlayerData, the
    // second with the sample's three players.
    QVERIFY(!parts.at(0).toObject().contains("PlayerData"));
    const QJsonArray players = parts.at(1).toObject().value("PlayerData").toArray();
    QCOMPARE(players.size(), 3);
    QCOMPARE(players.at(0).toObject().value("hb_max").toDouble(), 219.0);

    // With "Info Only" set, the whole serialized reply is searched, so PlayerData may not appear
    // at any depth.
    const QJsonObject full = replyObject(post(server, R"({"GetExerciseInfo":{"Info Only":"1"} })"));
    QVERIFY(!QJsonDocument(full).toJson().contains("PlayerData"));
}

void tst_nukFakeTrackingServer::exerciseInfoLayoutSwitch()
{
    TnukFakeTrackingServer server;
    server.loadSample();
    // BesideDatasetInfo moves the Exercises array out of DatasetInfo to sit next to it in the
    // GetExerciseInfo value.
    server.withState(
        [](TSimState &s) { s.exerciseInfoLayout = TSimExerciseInfoLayout::BesideDatasetInfo; });
    const QJsonObject info = replyObject(post(server, R"({"GetExerciseInfo":"" })"))
                                 .value("GetExerciseInfo")
                                 .toObject();
    QVERIFY(info.value("Exercises").isArray());
    QVERIFY(!info.value("DatasetInfo").toObject().contains("Exercises"));
}

void tst_nukFakeTrackingServer::commandsChangeTheInstallation()
{
    TnukFakeTrackingServer server;
    server.loadSample();
    QCOMPARE(replyObject(
                 post(server, R"({"SetStartRecording":{"PreparationID":"1", "Duration":"90"} })"))
                 .value("SetStartRecording")
                 .toObject()
                 .value("State")
                 .toString(),
             QStringLiteral("OK"));
    const TSimState rec = server.state();
    QVERIFY(rec.recording);
    QVERIFY(!rec.datasetGuid.isEmpty());
    // Duration "90" is taken as minutes: 90 × 60000 = 5,400,000 ms remaining.
    QCOMPARE(rec.remainingMS, 90 * 60000);
    // A second start is refused while the first runs.
    QCOMPARE(replyObject(
                 post(server, R"({"SetStartRecording":{"PreparationID":"1", "Duration":"90"} })"))
                 .value("SetStartRecording")
                 .toObject()
                 .value("State")
                 .toString(),
             QStringLiteral("Error"));

    post(server,
         R"({"SetStartExercise":{"Timestamp":"","GUID":"AAAA-1","Description":"Sprint \"A\""} })");
    post(server,
         R"({"SetMarker":{"Timestamp":"","GUID":"BBBB-2","Description":"Goal", "Symbol":7} })");
    post(server, R"({"SetExerciseRemark":{"GUID":"AAAA-1","Remark":"tired"}})");
    post(server, R"({"SetStopExercise":{"Timestamp":"","GUID":"AAAA-1"} })");
    const QJsonArray events
        = replyObject(post(server, R"({"GetEvents":"" })")).value("GetEvents").toArray();
    // The exercise start and the marker give the two events; the remark and the stop add none, but
    // the remark lands on the first exercise in the state.
    QCOMPARE(events.size(), 2);
    QCOMPARE(events.at(0).toObject().value("Description").toString(),
             QStringLiteral("Sprint \"A\""));
    QCOMPARE(events.at(1).toObject().value("Symbol").toInt(), 7);
    QCOMPARE(server.state().exercises.at(0).remark, QStringLiteral("tired"));

    post(server, R"({ "SetFollowTransponders": { "Camera" : "Cam1", "VestIDs" : "1;3" } })");
    post(server, R"({ "SetTransponderState": {"TPid":"102", "Active":"0"}})");
    const TSimState s = server.state();
    // The VestIDs text "1;3" is stored on the camera unchanged, and the transponder at index 2 of
    // the sample then names Cam1 as its follower.
    QCOMPARE(s.cameras.at(0).following, QStringLiteral("1;3"));
    QCOMPARE(s.transponders.at(2).followed, QStringLiteral("Cam1"));
    QCOMPARE(s.positions.at(1).active, QStringLiteral("0"));

    // Stopping the recording clears the dataset GUID that the start created.
    post(server, R"({"SetStopRecording":"" })");
    QVERIFY(server.state().datasetGuid.isEmpty());
}

void tst_nukFakeTrackingServer::pitchEventsRoundTrip()
{
    TnukFakeTrackingServer server;
    server.loadSample();
    // The sample holds two pitch events, so the added one gets id 3 and the list afterwards has
    // three; this reply echoes the position in millimetres.
    const QJsonObject added
        = replyObject(
              post(
                  server,
                  R"({ "AddPitchEvent" : { "eventName": "Hole", "positionX": 1500, "positionY": 2500,  "actualDamage": 1, "repaired": 0, "handled": 0 }})"))
              .value("AddPitchEvent")
              .toObject();
    QCOMPARE(added.value("saved").toInt(), 1);
    QCOMPARE(added.value("eventId").toInt(), 3);
    QCOMPARE(added.value("positionX").toInt(), 1500); // millimetres in this reply

    // Id 99 matches no event, so the update reports saved 0 and the list keeps its three entries.
    QCOMPARE(
        replyObject(
            post(
                server,
                R"({ "SetPitchEvent": {"eventId": 99, "actualDamage": 1, "repaired": 1, "handled": 1 }})"))
            .value("SetPitchEvent")
            .toObject()
            .value("saved")
            .toInt(),
        0);
    const QJsonArray items = replyObject(post(server, R"({"GetPitchEvents":""})"))
                                 .value("GetPitchEvents")
                                 .toObject()
                                 .value("items")
                                 .toArray();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items.at(0).toObject().value("positionX").toDouble(), 12.346); // metres here

    // Saving the list replaces it: three events before, one after, and positionX 1.5 in metres is
    // kept as 1500 mm.
    post(
        server,
        R"({"SavePitchEvents": {"total":1,"items":[{"eventId":5,"eventTypeId":1,"eventName":"X","timestampMs":1,"partId":2,"positionX":1.5,"positionY":2,"actualDamage":0,"repaired":1,"handled":0}]}})");
    QCOMPARE(server.state().pitchEvents.size(), size_t(1));
    QCOMPARE(server.state().pitchEvents.at(0).posXmm, 1500);
    post(
        server,
        R"({"SaveHeatmap": {"gridSize":1,"fieldSizeXM":100,"fieldSizeYM":60,"partId":7,"blocks":[{"x":1,"y":2,"intensity":0.5}]}})");
    QCOMPARE(server.state().heatmap.fieldSizeXM, 100);
    QCOMPARE(server.state().heatmap.blocks.size(), size_t(1));
}

void tst_nukFakeTrackingServer::overridesShapeTheReply()
{
    TnukFakeTrackingServer server;
    // Only the value under the command key is replaced; the wrapper object stays, written
    // compactly.
    server.setReplyValue(QStringLiteral("GetPlayers"), R"({"not":"an array"})");
    // The last argument places the pair: true puts it before the command's own pair, false after,
    // as the two body checks below show.
    server.addExtraPair(QStringLiteral("Ping"), QStringLiteral("GetPositions"), "{}", false);
    server.addExtraPair(QStringLiteral("Ping"), QStringLiteral("GetExerciseNames"), "[]", true);
    // Here the whole body is replaced, with no wrapping object at all.
    server.setReplyBody(QStringLiteral("GetEvents"), "[1,2]");

    QCOMPARE(post(server, R"({ "GetPlayers":{"PreparationID":"0"}})").body,
             QByteArray(R"({"GetPlayers":{"not":"an array"}})"));
    const QByteArray ping = post(server, R"({ "Ping": ""})").body;
    QVERIFY2(ping.startsWith(R"({"GetExerciseNames":[],"Ping":{)"), ping.constData());
    QVERIFY(ping.endsWith(R"(,"GetPositions":{}})"));
    QCOMPARE(post(server, R"({"GetEvents":"" })").body, QByteArray("[1,2]"));

    server.clearReplyOverrides();
    QVERIFY(post(server, R"({"GetEvents":"" })").body.startsWith(R"({"GetEvents":)"));
}

void tst_nukFakeTrackingServer::failuresBreakTheExchange()
{
    TnukFakeTrackingServer server;
    // The HTTP exchange itself succeeds; only the body fails to parse as JSON.
    server.setFailure(QStringLiteral("Ping"), TSimFailure::Malformed);
    const THttpReply malformed = post(server, R"({ "Ping": ""})");
    QVERIFY(malformed.ok);
    QVERIFY(QJsonDocument::fromJson(malformed.body).isNull());

    // The rule ends after one request, so the next ping is answered normally.
    server.setFailure(QStringLiteral("Ping"), TSimFailure::CloseConnection, 0, 1);
    QVERIFY(!post(server, R"({ "Ping": ""})").ok);
    QVERIFY(post(server, R"({ "Ping": ""})").ok); // the rule was for one request only

    // "*" matches every command; the elapsed check allows 250 ms against the 300 ms delay to leave
    // slack for the timer.
    server.setFailure(QStringLiteral("*"), TSimFailure::Delay, 300);
    QElapsedTimer t;
    t.start();
    const THttpReply delayed = post(server, R"({"GetEvents":"" })");
    QVERIFY(delayed.ok);
    QVERIFY(t.elapsed() >= 250);
    QVERIFY(replyObject(delayed).contains("GetEvents"));
    server.clearFailures();
    // All four requests count: the malformed ping, the ping whose connection was closed, the
    // normal ping and the delayed GetEvents.
    QCOMPARE(server.requestCount(), 4);
}

void tst_nukFakeTrackingServer::silentRequestHoldsUntilReleased()
{
    TnukFakeTrackingServer server;
    // The 60 s client timeout is far longer than the 200 ms wait below, so the request is still
    // pending because the server holds it, not because the client gave up.
    server.setFailure(QStringLiteral("GetState"), TSimFailure::Silent);
    auto pending = std::async(std::launch::async, [&] {
        return post(server, R"({"GetState": { "Basestations":"1", "Transponders":"1" }})", 60000);
    });
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(QStringLiteral("GetState")), 1, 10000);
    // Other commands are still answered while one request hangs.
    QVERIFY(post(server, R"({ "Ping": ""})").ok);
    QCOMPARE(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    server.releaseSilent();
    // Once released, the held request ends as a failure, not as a late answer.
    QVERIFY(!pending.get().ok);
}

void tst_nukFakeTrackingServer::stoppedServerRefusesAndComesBack()
{
    TnukFakeTrackingServer server;
    // The port is kept so the restart binds the same one and url() still points at it.
    const int port = server.port();
    server.stop();
    QVERIFY(!post(server, R"({ "Ping": ""})").ok);
    QVERIFY(server.start(QStringLiteral("127.0.0.1"), port));
    QVERIFY(post(server, R"({ "Ping": ""})").ok);

    TnukFakeTrackingServer second(QStringLiteral("127.0.0.2"));
    QVERIFY(second.isRunning());
    QVERIFY(second.url().startsWith(QStringLiteral("http://127.0.0.2:")));
    QVERIFY(post(second, R"({ "Ping": ""})").ok);
    // Each server keeps its own log, and the ping refused while stopped was never logged, so only
    // the post after the restart counts.
    QCOMPARE(server.requestCount(), 1);
}

NUK_TEST_GUILESS_MAIN(tst_nukFakeTrackingServer)
#include "tst_nukFakeTrackingServer.moc"
