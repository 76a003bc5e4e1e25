// Every command of the data manager as it goes out to the fake tracking
// server: the request bytes, the signal that announces its result, whether it
// tries again after a failure, the commands that send nothing, and the escaping
// of the texts a user or a reply puts between the double quotes of a request.

#include "nukEventInfo.h"
#include "nukFakeModuleManager.h"
#include "nukFakeServerSelection.h"
#include "nukFakeSubscriber.h"
#include "nukFakeTrackingServer.h"
#include "nukFastTimings.h"
#include "nukPitchRepair.h"
#include "nukPlayers.h"
#include "nukPositionsInfo.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceClient.h"

#include <QtTest>

#include <functional>
#include <memory>

using nuksim::TSimFailure;

namespace {

const int kWait = 15000; // generous: the machine may be loaded

using TSubscriber = TnukFakeSubscriber;
using TClient = TnukWebInterfaceClient;

// One command: the call with its arguments, the request it must send (the
// wire text, %1 standing for a document the client writes itself), the signal
// of its result with its id, and whether a failed attempt is tried again.
struct TCommand
{
    const char *Name;
    QString Command; // the request's single key
    std::function<void(TClient &)> Send;
    QString Expected;
    TwisItemType Wit;
    int ID;
    bool Retry;
    std::function<QString(TClient &)> Document = nullptr;
};

TDateTime stamp()
{
    return *TryEncodeDateTime(2023, 5, 17, 10, 0, 0, 5);
}

// The table, below the test class: the meta-object compiler stops reading at
// raw string literals that hold escaped quotes.
const std::vector<TCommand> &commands();
QByteArray expectedBody(const TCommand &command, TClient &client);

} // namespace

class tst_nukTrackingCommands : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TnukFakeTrackingServer> FServer;
    std::unique_ptr<TClient> FClient;
    TnukFakeModuleManager FLog;
    TSubscriber FSub;

    void makeClient(int tickMs = 60000)
    {
        // No schedule runs unless a test asks for one.
        FClient = std::make_unique<TClient>(FastTimings(tickMs, 40));
        FClient->subscribeToSignals(&FSub);
        // Nothing is missing, so a ping reply fetches nothing on its own.
        TabletConfig()->SetSettingsReceived(true);
        FClient->GetPreparations()->SetReceived(true);
        FClient->GetPlayers()->SetReceived(true);
        FClient->GetPreparedExerciseInfo()->SetReceived(true);
    }

    void goOnline()
    {
        TnukStateKind state;
        QString message;
        int id = 0;
        FClient->ProcessReply(QStringLiteral("{\"Ping\":{\"State\":\"Information\"}}"), state,
                              message, id, true);
        QCOMPARE(FClient->OnlineCounter(), 10);
        // The reply's check of what the client lacks runs next and finds nothing.
        QCoreApplication::processEvents();
    }

    // Waits until a command has been answered: its signal arrived, or, for a
    // result that is not announced, its request count is reached and a
    // moment passed in which a stray signal would have come.
    void waitForResult(const TCommand &c, int requests, int signalCount)
    {
        if (c.Wit != witNone) {
            QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(c.Wit), signalCount, kWait);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(FServer->requestCount(c.Command), requests, kWait);
            QTest::qWait(300);
        }
    }

private Q_SLOTS:
    void init()
    {
        ModuleManager = &FLog;
        FLog.Clear();
        FSub = TSubscriber();
        FServer = std::make_unique<TnukFakeTrackingServer>();
        QVERIFY(FServer->isRunning());
        SelectOnlyLoopbackServer(FServer->port());
    }
    void cleanup()
    {
        FClient.reset();
        FServer.reset();
        TabletConfig()->ServersClear();
        TabletConfig()->ServerRemove();
        TabletConfig()->SetSettingsReceived(false);
        ModuleManager = nullptr;
    }

    void everyCommand_data()
    {
        QTest::addColumn<int>("row");
        for (size_t i = 0; i < commands().size(); ++i)
            QTest::newRow(commands()[i].Name) << int(i);
    }
    // The request goes out byte for byte as the wire format has it, its
    // result comes back as its signal; then, after one broken connection, a
    // retrying command tries again and one that does not retry reports it.
    void everyCommand()
    {
        QFETCH(int, row);
        const TCommand &c = commands()[size_t(row)];
        makeClient();
        goOnline();

        c.Send(*FClient);
        const QByteArray expected = expectedBody(c, *FClient);
        waitForResult(c, 1, 1);
        QCOMPARE(FServer->bodies(), QByteArrayList{expected});
        // The server's own parser took it as JSON with the command as its one key.
        QCOMPARE(FServer->requestCount(c.Command), 1);
        if (c.Wit == witNone) {
            QCOMPARE(FSub.Received.size(), size_t(0));
        } else {
            QCOMPARE(FSub.Received.size(), size_t(1));
            QCOMPARE(int(FSub.Received[0].ID), c.ID);
            QCOMPARE(FSub.Received[0].Sender, static_cast<const void *>(FClient.get()));
        }
        QVERIFY2(FClient->GetLastError().isEmpty(), qPrintable(FClient->GetLastError()));

        FServer->clearRequests();
        FServer->setFailure(c.Command, TSimFailure::CloseConnection, 0, 1);
        c.Send(*FClient);
        // A ping that fails after an answer also announces at once that what
        // the client holds is old now, before its failure is reported.
        const size_t announced = c.Wit == witNone ? 0 : (c.Command == u"Ping" ? 3 : 2);
        if (c.Retry) {
            waitForResult(c, 2, 2);
            QCOMPARE(FServer->bodies(), (QByteArrayList{expected, expected}));
            QVERIFY2(FClient->GetLastError().isEmpty(), qPrintable(FClient->GetLastError()));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(
                FClient->GetLastError().startsWith(QStringLiteral("Error on Post: ")), kWait);
            // A failure is announced as a result is.
            if (c.Wit != witNone)
                QTRY_COMPARE_WITH_TIMEOUT(size_t(FSub.Count(c.Wit)), announced, kWait);
            QTest::qWait(300);
            QCOMPARE(FServer->bodies(), QByteArrayList{expected});
            QCOMPARE(int(FClient->GetSystemState()->State()), int(stkFailed));
        }
        QCOMPARE(FSub.Received.size(), announced);
    }

    // Commands whose preconditions fail do nothing and report nothing; the
    // held heatmap and pitch events are announced without a request.
    void commandsThatSendNothing()
    {
        makeClient();
        goOnline();
        FClient->DoChangeEventTimestamp(QString(), 5);

        TnukPlayers *players = FClient->GetPlayers();
        players->SetPreparationID(2);
        players->SetReceived(true);
        players->SetLoading(true);
        FClient->DoGetPlayers(3);
        QVERIFY(players->Received());
        QCOMPARE(players->PreparationID(), 2);
        players->SetLoading(false);

        FClient->GetEventInfo()->SetLoading(true);
        FClient->DoGetEvents();
        FClient->GetEventInfo()->SetLoading(false);
        FClient->GetPreparations()->SetLoading(true);
        FClient->DoGetPreparations();
        FClient->GetPreparations()->SetLoading(false);

        FClient->GetHeatmap()->SetDataReceived(true);
        FClient->GetPitchEvents()->SetDataReceived(true);
        FClient->DoGetHeatmap();
        FClient->DoGetHeatmap();
        FClient->DoGetPitchEvents();
        QCOMPARE(FSub.Received.size(), size_t(0)); // after the calling handler only
        QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(witHeatmap), 2, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(witPitchEvents), 1, kWait);

        // No server selected: nothing is sent, nothing announced.
        TabletConfig()->SetSelectedServer(nullptr);
        FClient->DoGetState();
        FClient->DoStopRecording();
        QTest::qWait(300);
        QCOMPARE(FServer->requestCount(), 0);
        QCOMPARE(FSub.Received.size(), size_t(3));
    }

    // What some commands change on the calling thread before they post.
    void sideEffectsBeforeTheRequest()
    {
        makeClient();
        QCOMPARE(FClient->OnlineCounter(), 0);
        FClient->DoPing(); // not below 0
        QCOMPARE(FClient->OnlineCounter(), 0);
        goOnline();
        FClient->DoPing();
        QCOMPARE(FClient->OnlineCounter(), 9);

        TnukPlayers *players = FClient->GetPlayers();
        FClient->DoGetPlayers(12);
        QVERIFY(!players->Received());
        QCOMPARE(players->PreparationID(), 12);

        // A part request makes the next scheduled request wait a full period.
        FClient->AskForExerciseInfo(true);
        QCOMPARE(FClient->UpdateCounter(), 0);
        FClient->DoGetExerciseInfoPart(QStringLiteral("{E1}"), 1);
        QCOMPARE(FClient->UpdateCounter(), 5);
        FClient->AskNotForData();
        QTRY_COMPARE_WITH_TIMEOUT(FServer->requestCount(QStringLiteral("GetExerciseInfo")), 1,
                                  kWait);
    }

    // The escaped texts mean what the user typed: the server's own JSON
    // parser reads them back unchanged.
    void escapedTextsArriveUnchanged()
    {
        const QString tricky
            = QString::fromUtf8("\"quoted\" back\\slash tab\t line\r\n ctl\x01\x1f del\x7f "
                                "\u00e9\u20ac\U0001F600 %1");
        FServer->loadSample();
        const QString exercise = FServer->state().exercises.front().guid;
        makeClient();
        goOnline();
        FClient->DoAddMarker(tricky, stamp(), QStringLiteral("{MARK-1}"), 4);
        FClient->DoSetExerciseRemark(QLatin1Char('{') + exercise + QLatin1Char('}'), tricky);
        FClient->DoAddExercise(1, tricky);
        FClient->DoAddPitchEvent(tricky, 10, 20, false, false, false);
        FClient->DoFollowAthletes(QStringLiteral("Cam1"), QStringLiteral("1;2"));
        QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(witMarker) + FSub.Count(witAddExerciseParts)
                                      + FSub.Count(witAddPitchEvent)
                                      + FSub.Count(witFollowTransponders),
                                  4, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(FServer->requestCount(QStringLiteral("SetExerciseRemark")), 1,
                                  kWait);
        for (const nuksim::TSimRequest &r : FServer->requests()) {
            QVERIFY2(!r.command.isEmpty(), r.body.constData()); // valid JSON, one pair
            for (const char ch : r.body)
                QVERIFY2(uchar(ch) < 0x80, r.body.constData()); // plain ASCII on the wire
        }

        const nuksim::TSimState s = FServer->state();
        const nuksim::TSimEvent *marker = nullptr;
        for (const auto &e : s.events)
            if (e.guid == QLatin1String("MARK-1"))
                marker = &e;
        QVERIFY(marker);
        QCOMPARE(marker->description, tricky);
        QCOMPARE(marker->symbol, 4);
        QCOMPARE(s.exercises.front().remark, tricky);
        QCOMPARE(s.exercises.back().name, tricky);
        QCOMPARE(s.pitchEvents.back().eventName, tricky);
        QCOMPARE(s.pitchEvents.back().posYmm, 20);
        QCOMPARE(s.transponders.front().followed, QStringLiteral("Cam1"));
        QVERIFY(FClient->GetLastError().isEmpty());
    }
};

namespace {

const std::vector<TCommand> &commands()
{
    static const std::vector<TCommand> table = {
        {"Ping", "Ping", [](TClient &c) { c.DoPing(); }, R"({ "Ping": ""})", witSystemState, 0,
         false},
        {"GetState", "GetState", [](TClient &c) { c.DoGetState(); },
         R"({"GetState": { "Basestations":"1", "Transponders":"1" }})", witSystemState, 0, false},
        {"GetPreparations", "GetPreparations", [](TClient &c) { c.DoGetPreparations(); },
         R"({"GetPreparations":"" })", witNone, 0, false},
        {"GetPositions", "GetPositions",
         [](TClient &c) {
             c.GetPositions()->SetBeginTimeMS(1000);
             c.GetPositions()->SetEndTimeMS(61000);
             c.DoGetPositions();
         },
         R"({"GetPositions":{"BeginTimeMS":"1000","EndTimeMS":"61000"}})", witPlayerData, 0, false},
        {"GetPlayerPicture", "GetPlayerPicture", [](TClient &c) { c.DoGetPlayerPicture(40); },
         R"({ "GetPlayerPicture":{"PlayerID":"40"}})", witPlayerPicture, 40, true},
        {"GetPlayers, negative id", "GetPlayers", [](TClient &c) { c.DoGetPlayers(-7); },
         R"({ "GetPlayers":{"PreparationID":"-7"}})", witPlayerInfo, 0, false},
        {"SetStartRecording", "SetStartRecording", [](TClient &c) { c.DoStartRecording(7, 90); },
         R"({"SetStartRecording":{"PreparationID":"7", "Duration":"90"} })", witRecordStart,
         int(stkOK), true},
        {"SetStopRecording", "SetStopRecording", [](TClient &c) { c.DoStopRecording(); },
         R"({"SetStopRecording":"" })", witRecordStop, int(stkError), true},
        {"SetMarker at time 0, quote and backslash", "SetMarker",
         [](TClient &c) {
             c.DoAddMarker(QStringLiteral("Goal \"A\" \\ 1"), 0, QStringLiteral("{AB-12}"), 3);
         },
         R"({"SetMarker":{"Timestamp":"","GUID":"AB-12","Description":"Goal \"A\" \\ 1", "Symbol":3} })",
         witMarker, int(stkOK), true},
        {"SetMarker, control characters", "SetMarker",
         [](TClient &c) {
             c.DoAddMarker(QStringLiteral("a\tb\nc\x01\x1f\x7f"), stamp(), QStringLiteral("M"), -1);
         },
         "{\"SetMarker\":{\"Timestamp\":\"2023-05-17T10:00:00.005Z\",\"GUID\":\"M\","
         "\"Description\":\"a\\u0009b\\u000Ac\\u0001\\u001F\x7f\", \"Symbol\":-1} }",
         witMarker, int(stkOK), true},
        {"SetStartExercise, GUID without braces, not ASCII", "SetStartExercise",
         [](TClient &c) {
             c.DoStartExercise(QString::fromUtf8("Rondo \u00e9 \u20ac \U0001F600"), stamp(),
                               QStringLiteral("X-1"));
         },
         R"({"SetStartExercise":{"Timestamp":"2023-05-17T10:00:00.005Z","GUID":"X-1","Description":"Rondo \u00E9 \u20AC \uD83D\uDE00"} })",
         witExerciseStart, int(stkOK), true},
        {"SetStopExercise", "SetStopExercise",
         [](TClient &c) { c.DoStopExercise(stamp(), QStringLiteral("{X-1}")); },
         R"({"SetStopExercise":{"Timestamp":"2023-05-17T10:00:00.005Z","GUID":"X-1"} })",
         witExerciseStop, int(stkError), true},
        {"SetExerciseRemark", "SetExerciseRemark",
         [](TClient &c) {
             c.DoSetExerciseRemark(QStringLiteral("{G-1}"),
                                   QStringLiteral("line 1\r\nline \"2\" \\ \u00fc"));
         },
         R"({"SetExerciseRemark":{"GUID":"G-1","Remark":"line 1\u000D\u000Aline \"2\" \\ \u00FC"}})",
         witExerciseRemark, int(stkError), true},
        {"SetEventTimestamp, GUID from a reply", "SetEventTimestamp",
         [](TClient &c) { c.DoChangeEventTimestamp(QStringLiteral("{G\"1}"), 1500); },
         R"({"SetEventTimestamp":{"GUID":"G\"1", "TimestampMS":"1500"} })", witExerciseInfo, 0,
         true},
        {"SetFollowTransponders", "SetFollowTransponders",
         [](TClient &c) {
             c.DoFollowAthletes(QStringLiteral("Cam \"1\""), QStringLiteral("7;9\\"));
         },
         R"({ "SetFollowTransponders": { "Camera" : "Cam \"1\"", "VestIDs" : "7;9\\" } })",
         witFollowTransponders, 0, true},
        {"SetAddExercise", "SetAddExercise",
         [](TClient &c) { c.DoAddExercise(3, QStringLiteral("Sprint \"max\"\n")); },
         R"({"SetAddExercise":{"ExerciseID":"3", "Name":"Sprint \"max\"\u000A" }})",
         witAddExerciseParts, 0, true},
        {"GetSpeedAndHeartbeat, closed range", "GetSpeedAndHeartbeat",
         [](TClient &c) {
             TnukSpeedAndHeartbeatInfo *info = c.GetSpeedAndHeartbeatInfo();
             info->SetTransponderID(7);
             info->SetBeginTimeMS(100);
             info->SetEndTimeMS(200);
             info->SetModified(true);
             c.DoGetSpeedAndHeartbeat();
         },
         R"({"GetSpeedAndHeartbeat":{"tpid":"7","BeginTimeMS":"100","EndTimeMS":"200" }})",
         witPlayerSpeedAndHeartbeat, 0, false},
        {"GetExerciseInfo", "GetExerciseInfo", [](TClient &c) { c.DoGetExerciseInfo(); },
         R"({"GetExerciseInfo":"" })", witExerciseInfo, 0, false},
        {"GetExerciseInfo, info only", "GetExerciseInfo",
         [](TClient &c) { c.DoGetExerciseInfoOnly(); }, R"({"GetExerciseInfo":{"Info Only":"1"} })",
         witExerciseInfo, 0, false},
        {"GetExerciseInfo, one part, GUID from a reply", "GetExerciseInfo",
         [](TClient &c) { c.DoGetExerciseInfoPart(QStringLiteral("{E\\1}"), 2); },
         R"({"GetExerciseInfo":{"ExerciseGUID":"E\\1", "PartID" :2 } })", witExerciseInfo, 0, true},
        {"GetEvents", "GetEvents", [](TClient &c) { c.DoGetEvents(); }, R"({"GetEvents":"" })",
         witEvents, 0, false},
        {"GetPreparedExercises", "GetPreparedExercises",
         [](TClient &c) { c.DoGetPreparedExercises(); }, R"({"GetPreparedExercises":"" })",
         witPreparedExercises, 0, true},
        {"GetConfig", "GetConfig", [](TClient &c) { c.DoGetConfig(); }, R"({"GetConfig":""})",
         witGetConfig, 0, true},
        {"GetHeatmap", "GetHeatmap",
         [](TClient &c) {
             c.GetHeatmap()->SetDataReceived(false);
             c.DoGetHeatmap();
         },
         R"({ "GetHeatmap": "" })", witHeatmap, 0, true},
        {"GetPitchEvents", "GetPitchEvents",
         [](TClient &c) {
             c.GetPitchEvents()->SetDataReceived(false);
             c.DoGetPitchEvents();
         },
         R"({"GetPitchEvents":""})", witPitchEvents, 0, true},
        {"SaveHeatmap", "SaveHeatmap",
         [](TClient &c) {
             c.GetHeatmap()->Clear();
             c.GetHeatmap()->Add(1000, 2000, 0.5);
             c.DoSaveHeatmap();
         },
         R"({"SaveHeatmap": %1})", witNone, 0, true,
         [](TClient &c) { return c.GetHeatmap()->ToJSON(); }},
        {"SavePitchEvents", "SavePitchEvents",
         [](TClient &c) {
             c.GetPitchEvents()->Clear();
             c.GetPitchEvents()->NewItem(4)->SetEventName(QStringLiteral("Divot \"x\""));
             c.DoSavePitchEvents();
         },
         R"({"SavePitchEvents": %1})", witNone, 0, true,
         [](TClient &c) { return c.GetPitchEvents()->ToJSON(); }},
        {"SetPitchEvent, all flags set", "SetPitchEvent",
         [](TClient &c) { c.DoSetPitchEvent(5, true, true, true); },
         R"({ "SetPitchEvent": {"eventId": 5, "actualDamage": 1, "repaired": 1, "handled": 1 }})",
         witSetPitchEvent, 0, true},
        {"SetPitchEvent, no flag set", "SetPitchEvent",
         [](TClient &c) { c.DoSetPitchEvent(-2, false, false, false); },
         R"({ "SetPitchEvent": {"eventId": -2, "actualDamage": 0, "repaired": 0, "handled": 0 }})",
         witSetPitchEvent, 0, true},
        {"AddPitchEvent", "AddPitchEvent",
         [](TClient &c) {
             c.DoAddPitchEvent(QStringLiteral("Divot \"deep\" \\ %1"), 1500, -200, true, false,
                               true);
         },
         R"({ "AddPitchEvent" : { "eventName": "Divot \"deep\" \\ %1", "positionX": 1500, "positionY": -200,  "actualDamage": 1, "repaired": 0, "handled": 1 }})",
         witAddPitchEvent, 0, true},
        {"SetCameraPreset", "SetCameraPreset",
         [](TClient &c) {
             c.DoSetCameraPreset(QStringLiteral("Cam\\1"), QStringLiteral("Home\t\"x\""));
         },
         R"({"SetCameraPreset":{ "Camera": "Cam\\1", "Preset":"Home\u0009\"x\""} })", witNone, 0,
         true},
        {"SetPTZSpeed", "SetPTZSpeed",
         [](TClient &c) { c.DoSetPanTiltZoomSpeed(QStringLiteral("Cam\""), -5, 3, 0); },
         R"({"SetPTZSpeed":{ "Camera": "Cam\"", "PanSpeed":"-5","TiltSpeed":"3" , "ZoomSpeed":"0"} })",
         witNone, 0, false},
        {"SetTransponderState, off", "SetTransponderState",
         [](TClient &c) { c.DoSetTransponderState(7, false); },
         R"({ "SetTransponderState": {"TPid":"7", "Active":"0"}})", witNone, 0, false},
        {"SetTransponderState, on", "SetTransponderState",
         [](TClient &c) { c.DoSetTransponderState(-1, true); },
         R"({ "SetTransponderState": {"TPid":"-1", "Active":"1"}})", witNone, 0, false},
    };
    return table;
}

QByteArray expectedBody(const TCommand &command, TClient &client)
{
    QString text = command.Expected;
    if (command.Document)
        text = text.arg(command.Document(client));
    return text.toUtf8();
}

} // namespace

NUK_TEST_GUILESS_MAIN(tst_nukTrackingCommands)
#include "tst_nukTrackingCommands.moc"
