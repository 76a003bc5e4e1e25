// The data manager against real HTTP on 127.0.0.1: the schedule, the online
// rule, retries, stale results, signal delivery. The request texts of the
// commands: tst_nukTrackingCommands.

#include "nukEventInfo.h"
#include "nukFakeModuleManager.h"
#include "nukFakeSubscriber.h"
#include "nukFakeTrackingServer.h"
#include "nukFastTimings.h"
#include "nukMiniTrackingServer.h"
#include "nukPitchRepair.h"
#include "nukPlayers.h"
#include "nukPositionsInfo.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceClient.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace {

// Upper bound in ms for each QTRY wait and for the loop in picturesAskedForOneAtATime. A passing
// condition ends the wait as soon as it holds, so a large value only lengthens a failing run.
const int kWait = 15000; // generous: the machine may be loaded

using TSubscriber = TnukFakeSubscriber;
using TSignal = TnukFakeSubscriber::TSignal;

// These are the timings most tests use: the short intervals from FastTimings plus a 3000 ms wait
// at shutdown. A test that needs another tick, retry wait or age threshold copies this and changes
// one field. The ticks come out at about 40 ms, so scheduleStartsWithAskFor treats 400 ms as some
// ten ticks.
TnukWebInterfaceClient::TTimings fastTimings()
{
    TnukWebInterfaceClient::TTimings t = FastTimings(40, 40);
    t.ShutdownWaitMs = 3000;
    return t;
}

// Registers a server under the name "srv" plus its port, so servers on the same address get
// distinct names. It passes false and an empty text for the remaining settings.
TnukAvailableServer *addServer(const QString &address, int port)
{
    return TabletConfig()->AddAvailableServer(QStringLiteral("srv%1").arg(port), address, port,
                                              false, QString());
}

// Selection lives in the global TabletConfig, so it outlasts the client and is seen by any client
// created later.
void selectServer(TnukAvailableServer *server)
{
    TabletConfig()->SetSelectedServer(server);
}

} // namespace

// Each test slot gets a fresh FServer from init, already selected, and builds its own client
// through makeClient. The client talks to FServer over real HTTP, and the tests watch both ends:
// the requests FServer logged and the signals FSub received.
class tst_nukWebInterfaceClient : public QObject
{
    Q_OBJECT

private:
    // The selected server of every test. init replaces it, and cleanup drops it only after the
    // client.
    std::unique_ptr<TMiniTrackingServer> FServer;
    // Created per test by makeClient and reset first in cleanup, so its shutdown runs while the
    // servers it may still be talking to exist.
    std::unique_ptr<TnukWebInterfaceClient> FClient;
    // Installed as the global ModuleManager by init. Tests compare its Lines(), which carry a "1 -
    // " or "2 - " prefix, against exact log texts.
    TnukFakeModuleManager FLog;
    // Reset to a default subscriber in init so signal counts, the Selected flag and OnSignal start
    // clean in every test.
    TSubscriber FSub;

    // Replaces any earlier client and subscribes FSub, so every signal the new client delivers is
    // counted from the start.
    void makeClient(const TnukWebInterfaceClient::TTimings &t = fastTimings())
    {
        FClient = std::make_unique<TnukWebInterfaceClient>(t);
        FClient->subscribeToSignals(&FSub);
    }

    // Everything the client would fetch after a ping is there already, so
    // only the requests a test makes go out.
    void markAllReceived()
    {
        // The settings flag is global and init sets it back to false. The other three flags belong
        // to the client, so this must run after makeClient.
        TabletConfig()->SetSettingsReceived(true);
        FClient->GetPreparations()->SetReceived(true);
        FClient->GetPlayers()->SetReceived(true);
        FClient->GetPreparedExerciseInfo()->SetReceived(true);
    }

    // A ping answer as if from the selected server; "Information" does not
    // start the preparations request that a change to OK would.
    void goOnline()
    {
        TnukStateKind state;
        QString message;
        int id = 0;
        // The reply is fed straight to ProcessReply, with no HTTP involved. That is why goOnline
        // also works when the selected server is a dropper or another port.
        FClient->ProcessReply(TMiniTrackingServer::PingReply(QStringLiteral("Information")), state,
                              message, id, true);
        // One accepted ping answer sets the counter to 10. Pings without a usable answer run it
        // down to 0, as serverStopsAnsweringAndComesBack shows.
        QCOMPARE(FClient->OnlineCounter(), 10);
    }

private Q_SLOTS:
    void init()
    {
        // The client logs through this global, so it must point at FLog before any client exists.
        ModuleManager = &FLog;
        FLog.Clear();
        FSub = TSubscriber();
        // Both the server list and the selection are cleared before the new server is added. This
        // way a pointer left over from an earlier test cannot stay selected.
        TabletConfig()->ServersClear();
        TabletConfig()->ServerRemove();
        TabletConfig()->SetSettingsReceived(false);
        // Each test gets its own server with fresh counts, bodies, replies and delays. Its Port()
        // is used for the address.
        FServer = std::make_unique<TMiniTrackingServer>();
        selectServer(addServer(QStringLiteral("127.0.0.1"), FServer->Port()));
    }
    void cleanup()
    {
        // Client first: its destructor may still have requests on their way to FServer, and those
        // must be cancelled before the server goes.
        FClient.reset();
        FServer.reset();
        TabletConfig()->ServersClear();
        TabletConfig()->ServerRemove();
        // Nothing may log into FLog once the next test or the process teardown begins.
        ModuleManager = nullptr;
    }

    // A positions reply slower than the tick: the schedule sends the read
    // again only once its reply has come, while the pings go on every tick,
    // and sends it every tick again once the replies are quick.
    void slowReadIsNotSentAgainWhileOnItsWay()
    {
        FServer->SetReply(QStringLiteral("Ping"),
                          TMiniTrackingServer::PingReply(QStringLiteral("Information")));
        // 300 ms is many ticks of about 40 ms each, so several ticks pass while one read is
        // outstanding.
        FServer->SetDelay(QStringLiteral("GetPositions"), 300);
        makeClient();
        markAllReceived();
        goOnline();
        FClient->AskForPositions();
        QElapsedTimer clock;
        clock.start();
        int mostOnTheirWay = 0;
        while (clock.elapsed() < 2000) {
            // The number of reads on their way is the reads the server counted minus the
            // witPlayerData signals already delivered. A maximum of 1 means a second read never
            // overlapped the first.
            mostOnTheirWay = std::max(mostOnTheirWay, FServer->Count(QStringLiteral("GetPositions"))
                                                          - FSub.Count(witPlayerData));
            QTest::qWait(5);
        }
        QCOMPARE(mostOnTheirWay, 1);
        const int sent = FServer->Count(QStringLiteral("GetPositions"));
        // A round of 300 ms or more fits some six times in 2000 ms. The bounds allow for
        // scheduling jitter on both sides.
        QVERIFY2(sent >= 3 && sent <= 8, qPrintable(QString::number(sent)));
        // More than three pings per read shows the ticks kept pinging while a read was
        // outstanding.
        QVERIFY2(FServer->Count(QStringLiteral("Ping")) > 3 * sent,
                 qPrintable(QString::number(FServer->Count(QStringLiteral("Ping")))));

        FServer->SetDelay(QStringLiteral("GetPositions"), 0);
        // With no delay, ten more reads within the wait show the schedule is back to one read per
        // tick.
        QTRY_VERIFY_WITH_TIMEOUT(FServer->Count(QStringLiteral("GetPositions")) >= sent + 10,
                                 kWait);
    }

    void scheduleStartsWithAskFor()
    {
        makeClient();
        QTest::qWait(400); // some ten ticks
        // Without an Ask call there is no schedule, so not even pings go out.
        QCOMPARE(FServer->Bodies().size(), 0);

        FClient->AskForState();
        QTRY_VERIFY_WITH_TIMEOUT(FServer->Count(QStringLiteral("GetState")) >= 2, kWait);
        // Offline at first: the first tick only pings.
        QCOMPARE(FServer->Commands().first(), QStringLiteral("Ping"));
        // Bodies are compared as exact texts, spacing included.
        QVERIFY(FServer->Bodies().contains(QStringLiteral("{ \"Ping\": \"\"}")));
        QVERIFY(FServer->Bodies().contains(
            QStringLiteral("{\"GetState\": { \"Basestations\":\"1\", \"Transponders\":\"1\" }}")));
        // The state answer is delivered to subscribers, not only requested.
        QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(witSystemState) > 0, true, kWait);

        // AskNotForData stops the whole schedule, pings included. After the 300 ms for in-flight
        // answers, neither the body count nor the online counter may move.
        FClient->AskNotForData();
        QTest::qWait(300); // answers in flight arrive
        const int sent = FServer->Bodies().size();
        const int online = FClient->OnlineCounter();
        QTest::qWait(400);
        QCOMPARE(FServer->Bodies().size(), sent);
        QCOMPARE(FClient->OnlineCounter(), online);
    }

    void lastScheduleWins()
    {
        makeClient();
        markAllReceived();
        // Only the later call is kept: no exercise request goes out, and the log records the
        // positions schedule and its requests.
        FClient->AskForExerciseInfo(true);
        FClient->AskForPositions();
        QTRY_VERIFY_WITH_TIMEOUT(FServer->Count(QStringLiteral("GetPositions")) >= 3, kWait);
        QCOMPARE(FServer->Count(QStringLiteral("GetExerciseInfo")), 0);
        QVERIFY(FLog.Lines().contains(QStringLiteral("1 - Initiate \"AskForPositions\"")));
        QVERIFY(FLog.Lines().contains(QStringLiteral("2 - DoGetPositions")));
        QTRY_VERIFY_WITH_TIMEOUT(FSub.Count(witPlayerData) > 0, kWait);
    }

    // The read waits for the server to answer a ping, not for the next
    // tick: with ticks a minute apart, the first answered ping brings it.
    void firstReadFollowsTheFirstAnsweredPing()
    {
        TnukWebInterfaceClient::TTimings t = fastTimings();
        // A one-minute tick keeps any second tick out of the test, so each read seen here is the
        // one the ping answer released.
        t.TickMs = 60000;
        makeClient(t);
        markAllReceived();
        FClient->AskForPositions();
        // The ping is sent at once instead of at the first tick. Its answer is what sends the
        // waiting read.
        FClient->DoPing();
        QTRY_VERIFY_WITH_TIMEOUT(FServer->Count(QStringLiteral("GetPositions")) == 1, kWait);
        QCOMPARE(FServer->Commands().first(), QStringLiteral("Ping"));
        // Once: the next read is the tick's again.
        QTest::qWait(300);
        QCOMPARE(FServer->Count(QStringLiteral("GetPositions")), 1);
    }

    void fifthTickSchedule()
    {
        makeClient();
        markAllReceived();
        // With false the request carries "Info Only" set to "1", as the body check below requires.
        FClient->AskForExerciseInfo(false);
        QTRY_VERIFY_WITH_TIMEOUT(FServer->Count(QStringLiteral("GetExerciseInfo")) >= 2, kWait);
        // Once online, one exercise request per five pings.
        const QStringList commands = FServer->Commands();
        // The pings are counted between the first and the second exercise request in the server's
        // arrival order.
        const int first = int(commands.indexOf(QStringLiteral("GetExerciseInfo")));
        const int second = int(commands.indexOf(QStringLiteral("GetExerciseInfo"), first + 1));
        // Requests of one tick run in parallel and may arrive in either order.
        const int pings = int(commands.mid(first, second - first).count(QStringLiteral("Ping")));
        // Five pings is the nominal count. One more or one less comes from requests of the same
        // tick arriving out of order.
        QVERIFY2(pings >= 4 && pings <= 6, qPrintable(commands.join(QLatin1Char(' '))));
        QVERIFY(FServer->Bodies().contains(
            QStringLiteral("{\"GetExerciseInfo\":{\"Info Only\":\"1\"} }")));
    }

    void serverStopsAnsweringAndComesBack()
    {
        makeClient();
        markAllReceived();
        FClient->AskForState();
        QTRY_VERIFY_WITH_TIMEOUT(FServer->Count(QStringLiteral("GetState")) >= 1, kWait);

        // Pings that get no usable answer: the counter runs down to 0.
        FServer->SetReply(QStringLiteral("Ping"), QStringLiteral("not json"));
        QTRY_COMPARE_WITH_TIMEOUT(FClient->OnlineCounter(), 0, kWait);
        // Gives requests already on their way time to arrive before the baseline counts are taken.
        QTest::qWait(200);
        const int states = FServer->Count(QStringLiteral("GetState"));
        const int pings = FServer->Count(QStringLiteral("Ping"));
        QTest::qWait(400);
        // While offline, the state requests stop even though the schedule is still set.
        QCOMPARE(FServer->Count(QStringLiteral("GetState")), states);
        QVERIFY(FServer->Count(QStringLiteral("Ping")) > pings); // pings go on
        // A reply that is not JSON leaves the parser's error text as the last message.
        QVERIFY(!FClient->GetLastMessage().isEmpty());           // the parser's text

        // The default ping answer is accepted again, so the counter rises and the state requests
        // resume.
        FServer->SetReply(QStringLiteral("Ping"), TMiniTrackingServer::PingReply());
        QTRY_VERIFY_WITH_TIMEOUT(FServer->Count(QStringLiteral("GetState")) > states, kWait);
        QVERIFY(FClient->OnlineCounter() > 0);
    }

    void retryWaitsForTheServer()
    {
        makeClient();
        markAllReceived();
        // This command retries. While the client is offline it waits instead of going out, as the
        // zero count after 300 ms shows.
        FClient->DoGetPreparedExercises();
        QTest::qWait(300);
        QCOMPARE(FServer->Count(QStringLiteral("GetPreparedExercises")), 0);
        // Another request is not held up by the waiting one.
        FClient->DoGetEvents();
        // GetEvents is sent at once even while offline.
        QTRY_COMPARE_WITH_TIMEOUT(FServer->Count(QStringLiteral("GetEvents")), 1, kWait);
        // Only this accepted ping answer releases the waiting request.
        goOnline();
        QTRY_COMPARE_WITH_TIMEOUT(FServer->Count(QStringLiteral("GetPreparedExercises")), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(witPreparedExercises), 1, kWait);
    }

    void retryReachesItsServerAfterASwitch()
    {
        TMiniTrackingServer other;
        // The second server shares the address but has its own port and its own counts.
        TnukAvailableServer *b = addServer(QStringLiteral("127.0.0.1"), other.Port());
        makeClient();
        markAllReceived();
        // Offline: the command waits for the server it was given to.
        FClient->DoGetPreparedExercises();
        QTest::qWait(200);
        // The switch happens while the command waits. The command still goes to FServer, the
        // server selected when it was issued.
        selectServer(b);
        goOnline();
        QTRY_COMPARE_WITH_TIMEOUT(FServer->Count(QStringLiteral("GetPreparedExercises")), 1, kWait);
        QTest::qWait(300);
        QCOMPARE(other.Count(QStringLiteral("GetPreparedExercises")), 0);
        // Its result belongs to the server the user left.
        QCOMPARE(FSub.Count(witPreparedExercises), 0);
    }

    void elevenFailedAttemptsThenSilence()
    {
        // Every request this server takes fails, and each attempt counts as one connection.
        TDroppingServer dropper;
        selectServer(addServer(QStringLiteral("127.0.0.1"), dropper.Port()));
        makeClient();
        markAllReceived();
        // Online first, so the command is sent and fails, instead of waiting offline.
        goOnline();
        FClient->DoGetPreparedExercises();
        QTRY_COMPARE_WITH_TIMEOUT(
            dropper.Requests().count(QStringLiteral("{\"GetPreparedExercises\":\"\" }")), 11,
            kWait);
        QTest::qWait(400);
        // Eleven requests over eleven connections, and no more after a further 400 ms: the command
        // gives up for good.
        QCOMPARE(dropper.Connections(), 11);
        QCOMPARE(FSub.Count(witPreparedExercises), 0);
        // Giving up after retries reports nothing. There is no last error and no state change; the
        // state stays the Information from goOnline.
        QVERIFY(FClient->GetLastError().isEmpty());
        QCOMPARE(int(FClient->GetSystemState()->State()), int(stkInformation));
        // The log quotes the request body cut short and ended with "...".
        QVERIFY(FLog.Lines().contains(QStringLiteral(
            "1 - Gave up after 11 failed attempts: {\"GetPreparedExercises\":\"...")));
    }

    void failureWithoutRetryIsReported()
    {
        TDroppingServer dropper;
        selectServer(addServer(QStringLiteral("127.0.0.1"), dropper.Port()));
        makeClient();
        FClient->DoStopRecording(); // retries: offline, so it waits silently
        // GetState does not retry, so its failure is reported at once, after one connection.
        FClient->DoGetState();
        QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(witSystemState), 1, kWait);
        QCOMPARE(dropper.Connections(), 1);
        const QString error = FClient->GetLastError();
        // The error text is "Error on Post: " followed by the body cut short and ended with "...".
        QVERIFY2(error.startsWith(QStringLiteral("Error on Post: {\"GetState\": { \"Basestati...")),
                 qPrintable(error));
        // One failure fills the last message, the state description and the log with the same
        // text.
        QCOMPARE(FClient->GetLastMessage(), error);
        QCOMPARE(FClient->GetSystemState()->StateDescription(), error);
        QCOMPARE(int(FClient->GetSystemState()->State()), int(stkFailed));
        QVERIFY(FLog.Lines().contains(QStringLiteral("1 - ") + error));
        // The waiting stop-recording command is never sent, so it signals nothing.
        QCOMPARE(FSub.Count(witRecordStop), 0);
    }

    // The server takes a read on the connection the pool thread kept from the
    // ping before and closes it without an answer. The read reaches the server
    // once: it fails (a read without retry is reported, a retrying one is sent
    // again after its wait), and is not sent a second time behind the client's
    // back on a new connection.
    void readReachesTheServerOncePerSend_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("retries");
        // Rows hold the command the server drops, and whether the client retries it after its
        // wait.
        QTest::newRow("Ping") << QStringLiteral("Ping") << false;
        QTest::newRow("GetPositions") << QStringLiteral("GetPositions") << false;
        QTest::newRow("GetPlayerPicture") << QStringLiteral("GetPlayerPicture") << true;
    }
    void readReachesTheServerOncePerSend()
    {
        QFETCH(QString, command);
        QFETCH(bool, retries);
        FServer->SetReply(QStringLiteral("Ping"),
                          TMiniTrackingServer::PingReply(QStringLiteral("Information")));
        TnukWebInterfaceClient::TTimings t = fastTimings();
        t.RetryWaitMs = 2000; // the client's own second try stays out of the window below
        makeClient(t);
        markAllReceived();
        // A real ping over HTTP leaves a kept connection on the server for the next request to
        // use.
        FClient->DoPing();
        QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(witSystemState), 1, kWait);
        QCOMPARE(FClient->OnlineCounter(), 10);

        // Clearing the log makes the counts below count only the dropped request and its retries.
        FServer->ClearLog();
        // The server takes the next request of this command and closes the connection without an
        // answer.
        FServer->DropNext(command);
        if (command == u"Ping")
            FClient->DoPing();
        else if (command == u"GetPositions")
            FClient->DoGetPositions();
        else
            FClient->DoGetPlayerPicture(11);
        // Exactly one arrival, and still one after 400 ms. A quiet resend on a new connection
        // would make it two.
        QTRY_COMPARE_WITH_TIMEOUT(FServer->Count(command), 1, kWait);
        QTest::qWait(400);
        QCOMPARE(FServer->Count(command), 1);
        // A retrying request is sent once more after RetryWaitMs, 2000 ms here. That second send
        // is answered and brings the picture signal.
        if (retries) {
            QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(witPlayerPicture), 1, kWait);
            QCOMPARE(FServer->Count(command), 2);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(
                FClient->GetLastError().startsWith(QStringLiteral("Error on Post: ")), kWait);
            // The reported error carries the transport's own text for the closed connection.
            QVERIFY2(FClient->GetLastError().contains(QStringLiteral("Empty reply")),
                     qPrintable(FClient->GetLastError()));
        }
    }

    // A failure is applied a retry wait after it happened, so the answer to a
    // ping sent after it can come first. Then the server is back and stays
    // shown as such; a failure of a ping sent after the answer still counts.
    void failureOlderThanAnAnswerLeavesTheState_data()
    {
        QTest::addColumn<bool>("failedFirst");
        QTest::addColumn<int>("expected");
        // The expected final state depends on which came first: a failure older than an answer
        // leaves OK, a failure newer than it sets Failed.
        QTest::newRow("failed ping, then an answered one") << true << int(stkOK);
        QTest::newRow("answered ping, then a failed one") << false << int(stkFailed);
    }
    void failureOlderThanAnAnswerLeavesTheState()
    {
        QFETCH(bool, failedFirst);
        QFETCH(int, expected);
        TnukFakeTrackingServer server;
        QVERIFY(server.isRunning());
        selectServer(addServer(QStringLiteral("127.0.0.1"), server.port()));
        TnukWebInterfaceClient::TTimings t = fastTimings();
        // A failure is applied 1500 ms after it happens. In the first row, the second ping's
        // answer arrives well before then.
        t.RetryWaitMs = 1500; // the answer is in long before the failure is applied
        makeClient(t);
        markAllReceived();
        // Reads the state as an int, so QTRY_COMPARE can compare it with the stkOK and stkFailed
        // values.
        const auto state = [this] { return int(FClient->GetSystemState()->State()); };
        const auto failNextPing = [&server] {
            // Arms the fake to close the connection on a coming ping request.
            server.setFailure(QStringLiteral("Ping"), nuksim::TSimFailure::CloseConnection, 0, 1);
        };
        if (failedFirst) {
            failNextPing();
            FClient->DoPing();
            // The second ping goes out only once the first has met its failure.
            QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(QStringLiteral("Ping")), 1, kWait);
            FClient->DoPing();
            QTRY_COMPARE_WITH_TIMEOUT(state(), int(stkOK), kWait);
        } else {
            FClient->DoPing();
            QTRY_COMPARE_WITH_TIMEOUT(state(), int(stkOK), kWait);
            failNextPing();
            FClient->DoPing();
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            FClient->GetLastError().startsWith(QStringLiteral("Error on Post: { \"Ping\"")), kWait);
        QCOMPARE(state(), expected);
        // The description takes the error text only when the failure actually changed the state,
        // which is the second row.
        QCOMPARE(FClient->GetSystemState()->StateDescription() == FClient->GetLastError(),
                 !failedFirst);
    }

    void recordSignalsCarryTheState()
    {
        makeClient();
        markAllReceived();
        goOnline();
        FServer->SetReply(QStringLiteral("SetStartRecording"),
                          QStringLiteral("{\"SetStartRecording\":{\"State\":\"Recording\","
                                         "\"Reason\":\"\"}}"));
        // The answer's State text is "Recording", and it comes back as stkRecording in the
        // signal's ID.
        FClient->DoStartRecording(3, 90);
        QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(witRecordStart), 1, kWait);
        QCOMPARE(FSub.Last(witRecordStart)->ID, int(stkRecording));
        // The signal's Sender is the client itself.
        QCOMPARE(FSub.Last(witRecordStart)->Sender, static_cast<const void *>(FClient.get()));

        // An answer that is not JSON gives a stop signal with stkError and a non-empty parser
        // message.
        FServer->SetReply(QStringLiteral("SetStopRecording"), QStringLiteral("<busy>"));
        FClient->DoStopRecording();
        QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(witRecordStop), 1, kWait);
        QCOMPARE(FSub.Last(witRecordStop)->ID, int(stkError));
        QVERIFY(!FClient->GetLastMessage().isEmpty());

        // The picture answer is applied to the player found by PlayerID, so that player must exist
        // first.
        FClient->GetPlayers()->Add(4)->SetPlayerID(40);
        FServer->SetReply(QStringLiteral("GetPlayerPicture"),
                          QStringLiteral("{\"GetPlayerPicture\":{\"PlayerID\":40,\"Exists\":0}}"));
        FClient->DoGetPlayerPicture(40);
        QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(witPlayerPicture), 1, kWait);
        QCOMPARE(FSub.Last(witPlayerPicture)->ID, 40);
        // "Exists":0 in the answer is stored on that player.
        QCOMPARE(FClient->GetPlayers()->PlayerByPlayerID(40)->PictureExists(), 0);
    }

    void readerErrorIsRecordedAndAnnounced()
    {
        makeClient();
        // The position reader rejects the shirt_color text. The signal is still delivered, with
        // the error recorded.
        FServer->SetReply(QStringLiteral("GetPositions"),
                          QStringLiteral("{\"GetPositions\":{\"positions\":[{\"tpid\":1,"
                                         "\"shirt_color\":\"xyz\"}]}}"));
        // A begin time of 5 shows in the request body as "BeginTimeMS":"5", next to
        // "EndTimeMS":"0".
        FClient->GetPositions()->SetBeginTimeMS(5);
        FClient->DoGetPositions();
        QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(witPlayerData), 1, kWait);
        // The error starts with the request body and a CRLF, then the reader's complaint.
        QVERIFY(FClient->GetLastError().startsWith(
            QStringLiteral("{\"GetPositions\":{\"BeginTimeMS\":\"5\",\"EndTimeMS\":\"0\"}}\r\n")));
    }

    void resultOfAnotherServerIsDropped()
    {
        TMiniTrackingServer other;
        TnukAvailableServer *a = TabletConfig()->SelectedServer();
        TnukAvailableServer *b = addServer(QStringLiteral("127.0.0.1"), other.Port());
        FServer->SetReply(QStringLiteral("GetState"),
                          QStringLiteral("{\"GetState\":{\"State\":\"Warning\"}}"));
        // A 400 ms delay leaves time to switch servers while the answer is still on its way.
        FServer->SetDelay(QStringLiteral("GetState"), 400);
        makeClient();

        // Same address, another port.
        FClient->DoGetState();
        QTRY_COMPARE_WITH_TIMEOUT(FServer->Count(QStringLiteral("GetState")), 1, kWait);
        selectServer(b);
        // 900 ms is well past the 400 ms delay. By then the answer has arrived and has been
        // dropped, so no signal comes and the state stays stkUnknown.
        QTest::qWait(900);
        QCOMPARE(FSub.Count(witSystemState), 0);
        QCOMPARE(int(FClient->GetSystemState()->State()), int(stkUnknown));

        // Same server, but the user reset the state meanwhile.
        selectServer(a);
        FClient->DoGetState();
        QTRY_COMPARE_WITH_TIMEOUT(FServer->Count(QStringLiteral("GetState")), 2, kWait);
        // The reset signals at once and synchronously, with the system state object as Sender. It
        // also makes the answer still on its way stale.
        FClient->DoSystemStateReset();
        QCOMPARE(FSub.Count(witSystemState), 1); // the reset's own, at once
        QCOMPARE(FSub.Last(witSystemState)->Sender,
                 static_cast<const void *>(FClient->GetSystemState()));
        // The stale Warning answer arrives during this wait and changes nothing.
        QTest::qWait(900);
        QCOMPARE(FSub.Count(witSystemState), 1);
        QCOMPARE(int(FClient->GetSystemState()->State()), int(stkUnknown));
    }

    void resetForgetsTheServer()
    {
        makeClient();
        goOnline();
        TabletConfig()->SetSettingsReceived(true);
        FClient->SetLastError(QStringLiteral("old"));
        FClient->GetPlayers()->Add(1);
        FClient->GetPositions()->Add(1);
        FClient->GetPitchEvents()->NewItem(3);
        FClient->GetPitchEvents()->SetDataReceived(true);
        FClient->GetHeatmap()->Add(0, 0, 1.0);
        FClient->GetHeatmap()->SetDataReceived(true);
        // Clearing the log here means the empty-log check below concerns only the reset.
        FLog.Clear();
        FClient->DoSystemStateReset();
        // The reset sets the online counter back to 0 and clears the settings flag, the last
        // error, the players, positions, pitch events and heatmap. It also clears the DataReceived
        // flags.
        QCOMPARE(FClient->OnlineCounter(), 0);
        QVERIFY(!TabletConfig()->SettingsReceived());
        QVERIFY(FClient->GetLastError().isEmpty());
        QVERIFY(FLog.Lines().isEmpty()); // not logged
        QCOMPARE(FClient->GetPlayers()->Count(), 0);
        // The old server's athletes go with it.
        QCOMPARE(FClient->GetPositions()->Count(), 0);
        QCOMPARE(FClient->GetPitchEvents()->Count(), 0);
        QVERIFY(!FClient->GetPitchEvents()->DataReceived());
        QCOMPARE(FClient->GetHeatmap()->Count(), 0);
        QVERIFY(!FClient->GetHeatmap()->DataReceived());
    }

    void dataSetGUID()
    {
        makeClient();
        // Setting a GUID that differs from the stored one clears the client's data and the
        // settings flag. Setting the same one again keeps them.
        FClient->SetDataSetGUID(QStringLiteral("{A}"));
        FClient->GetPositions()->Add(1);
        FClient->GetEventInfo()->DataAdd();
        TabletConfig()->SetSettingsReceived(true);
        // The same GUID as stored: the position added after the first call stays.
        FClient->SetDataSetGUID(QStringLiteral("{A}"));
        QCOMPARE(FClient->GetPositions()->Count(), 1);
        // The empty text only forgets the GUID...
        FClient->SetDataSetGUID(QString());
        QCOMPARE(FClient->GetPositions()->Count(), 1);
        QVERIFY(FClient->GetDataSetGUID().isEmpty());
        // ... so the same GUID again empties everything.
        FClient->SetDataSetGUID(QStringLiteral("{A}"));
        QCOMPARE(FClient->GetPositions()->Count(), 0);
        QCOMPARE(FClient->GetEventInfo()->DataCount(), 0);
        QVERIFY(!TabletConfig()->SettingsReceived());
    }

    void signalsOnlyToSelectedSubscribers()
    {
        makeClient();
        TSubscriber away;
        // An unselected subscriber is registered but gets no deliveries.
        away.Selected = false;
        TSubscriber second;
        FClient->subscribeToSignals(&away);
        FClient->subscribeToSignals(&second);
        // The second subscribe of the same pointer adds no second entry.
        FClient->subscribeToSignals(&second); // at most once
        // The first subscriber takes the second one off during a delivery.
        FSub.OnSignal = [&] { FClient->unsubscribeToSignals(&second); };

        // With the heatmap already received, DoGetHeatmap only signals from the held data and asks
        // the server nothing.
        FClient->GetHeatmap()->SetDataReceived(true);
        FClient->DoGetHeatmap();
        FClient->DoGetHeatmap();
        // Queued: nothing during the calling handler.
        QCOMPARE(FSub.Count(witHeatmap), 0);
        QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(witHeatmap), 2, kWait);
        QCOMPARE(away.Count(witHeatmap), 0);
        // FSub comes first and unsubscribes second during the first delivery. second then gets
        // neither that delivery nor the next.
        QCOMPARE(second.Count(witHeatmap), 0);
        QCOMPARE(FServer->Count(QStringLiteral("GetHeatmap")), 0);

        // Signals of kind witNone are never delivered, even when asked for.
        FClient->SignalSubscribers(witNone, 0);
        FClient->GetPitchEvents()->SetDataReceived(true);
        // This later signal arrives after the witNone one would have, so a count of 0 for witNone
        // below is meaningful.
        FClient->DoGetPitchEvents();
        QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(witPitchEvents), 1, kWait);
        QCOMPARE(FSub.Count(witNone), 0);
        // away lives on the stack, so it is removed before it goes out of scope.
        FClient->unsubscribeToSignals(&away);
    }

    void deliveryHoldsTheLock()
    {
        makeClient();
        std::atomic<bool> inDelivery{false};
        // Starts true, so the check fails unless the other thread really took the lock and
        // recorded the flag.
        std::atomic<bool> tookLockDuringDelivery{true};
        std::thread other;
        FSub.OnSignal = [&] {
            inDelivery = true;
            // Delivery runs in the event loop under the client's lock. The thread blocks in
            // AcquireLock until the handler has returned.
            other = std::thread([&] {
                FClient->AcquireLock();
                tookLockDuringDelivery = inDelivery.load();
                FClient->ReleaseLock();
            });
            // Holds the delivery open for 100 ms, long enough for the thread to reach AcquireLock.
            QThread::msleep(100);
            inDelivery = false;
        };
        // Called from the test thread. The delivery itself runs only once the QTRY wait spins the
        // event loop.
        FClient->SignalSubscribers(witEvents, 0);
        QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(witEvents), 1, kWait);
        other.join();
        QVERIFY(!tookLockDuringDelivery);
    }

    void speedAndHeartbeatRule_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("endTime");
        QTest::addColumn<int>("transponder");
        QTest::addColumn<double>("second");
        QTest::addColumn<bool>("sent");
        // A live range, end time 0, is requested only on clock seconds that are multiples of 5
        // after rounding: 5 and 54.6 go out, 3 and 55.6 do not.
        QTest::newRow("live, second 5") << false << 0 << 7 << 5.0 << true;
        QTest::newRow("live, second 3") << false << 0 << 7 << 3.0 << false;
        QTest::newRow("live, 54.6 rounds to 55") << false << 0 << 7 << 54.6 << true;
        QTest::newRow("live, 55.6 rounds to 56") << false << 0 << 7 << 55.6 << false;
        // A closed range goes out only when marked modified, whatever the second. A transponder ID
        // of 0 sends nothing.
        QTest::newRow("closed range fetched") << false << 500 << 7 << 5.0 << false;
        QTest::newRow("closed range changed") << true << 500 << 7 << 3.0 << true;
        QTest::newRow("no transponder") << true << 0 << 0 << 5.0 << false;
    }
    void speedAndHeartbeatRule()
    {
        QFETCH(bool, modified);
        QFETCH(int, endTime);
        QFETCH(int, transponder);
        QFETCH(double, second);
        QFETCH(bool, sent);
        makeClient();
        // A fixed day at 10:00:00 is used. The clock adds the row's second as a fraction of a day,
        // since TDateTime counts days.
        const TDateTime day = *TryEncodeDateTime(2023, 5, 17, 10, 0, 0, 0);
        FClient->SetClock([day, second] { return day + second / 86400.0; });
        TnukSpeedAndHeartbeatInfo *info = FClient->GetSpeedAndHeartbeatInfo();
        info->SetTransponderID(transponder);
        info->SetEndTimeMS(endTime);
        info->SetModified(modified);
        FClient->DoGetSpeedAndHeartbeat();
        if (sent) {
            QTRY_COMPARE_WITH_TIMEOUT(FServer->Count(QStringLiteral("GetSpeedAndHeartbeat")), 1,
                                      kWait);
            // A live range brings the events with it.
            QTRY_COMPARE_WITH_TIMEOUT(FServer->Count(QStringLiteral("GetEvents")),
                                      endTime == 0 ? 1 : 0, kWait);
        } else {
            QTest::qWait(300);
            QCOMPARE(FServer->Bodies().size(), 0);
        }
    }

    void fetchesWhatItLacks()
    {
        FServer->SetReply(QStringLiteral("GetPreparations"),
                          QStringLiteral("{\"GetPreparations\":[{\"ID\":1}]}"));
        FServer->SetReply(QStringLiteral("GetPlayers"),
                          QStringLiteral("{\"GetPlayers\":[{\"TPID\":4,\"PlayerID\":40},"
                                         "{\"TPID\":5,\"PlayerID\":50},{\"TPID\":6}]}"));
        FServer->SetReply(QStringLiteral("GetPlayerPicture"),
                          QStringLiteral("{\"GetPlayerPicture\":{\"PlayerID\":0,\"Exists\":0}}"));
        FServer->SetReply(QStringLiteral("GetPreparedExercises"),
                          QStringLiteral("{\"GetPreparedExercises\":[]}"));
        // An OK answer, unlike Information, starts the fetch of settings, preparations, players,
        // pictures and prepared exercises. The 9 comes back as the preparation ID.
        FServer->SetReply(QStringLiteral("Ping"),
                          TMiniTrackingServer::PingReply(QStringLiteral("OK"), QString(), 9));
        makeClient();
        FClient->AskForState();
        QTRY_VERIFY_WITH_TIMEOUT(FServer->Count(QStringLiteral("GetPreparedExercises")) >= 1,
                                 kWait);
        QTRY_VERIFY_WITH_TIMEOUT(FServer->Bodies().contains(QStringLiteral(
                                     "{ \"GetPlayerPicture\":{\"PlayerID\":\"50\"}}")),
                                 kWait);
        const QStringList bodies = FServer->Bodies();
        QVERIFY(bodies.contains(QStringLiteral("{\"GetConfig\":\"\"}")));
        // The players request carries the preparation ID taken from the ping answer.
        QVERIFY(bodies.contains(QStringLiteral("{ \"GetPlayers\":{\"PreparationID\":\"9\"}}")));
        // A picture is asked for each player that has a PlayerID, such as 40 and 50.
        QVERIFY(bodies.contains(QStringLiteral("{ \"GetPlayerPicture\":{\"PlayerID\":\"40\"}}")));
        QVERIFY(TabletConfig()->SettingsReceived());
        QTRY_VERIFY_WITH_TIMEOUT(FSub.Count(witPlayerInfo) >= 1, kWait);
        QCOMPARE(FClient->GetPreparationID(), 9);
    }

    // The list of pictures to fetch is taken once per run, and a run starts
    // with every ping answer. A picture whose request still waits out an
    // outage (its first tries dropped), or that came in since the list was
    // taken, is not asked for again by the runs meanwhile.
    void pictureAskedForOnce()
    {
        FServer->SetReply(QStringLiteral("GetPreparations"),
                          QStringLiteral("{\"GetPreparations\":[{\"ID\":1}]}"));
        FServer->SetReply(QStringLiteral("GetPlayers"),
                          QStringLiteral("{\"GetPlayers\":[{\"TPID\":4,\"PlayerID\":40}]}"));
        FServer->SetReply(QStringLiteral("GetPlayerPicture"),
                          QStringLiteral("{\"GetPlayerPicture\":{\"PlayerID\":40,\"Exists\":0}}"));
        FServer->SetReply(QStringLiteral("GetPreparedExercises"),
                          QStringLiteral("{\"GetPreparedExercises\":[]}"));
        FServer->SetReply(QStringLiteral("Ping"),
                          TMiniTrackingServer::PingReply(QStringLiteral("OK"), QString(), 9));
        // The first two picture requests are dropped, so the request only succeeds on its second
        // retry.
        FServer->DropNext(QStringLiteral("GetPlayerPicture"), 2);
        TnukWebInterfaceClient::TTimings t = fastTimings();
        t.RetryWaitMs = 250; // some runs of the check while the picture's request waits
        makeClient(t);
        FClient->AskForState();
        QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(witPlayerPicture), 1, kWait);
        QCOMPARE(FClient->GetPlayers()->PlayerByPlayerID(40)->PictureExists(), 0);
        const int pings = FServer->Count(QStringLiteral("Ping"));
        // More than five further pings means several more fetch runs started while the list was
        // being worked through.
        QTRY_VERIFY_WITH_TIMEOUT(FServer->Count(QStringLiteral("Ping")) > pings + 5, kWait);
        // The request and its own two retries, nothing more.
        QCOMPARE(FServer->Count(QStringLiteral("GetPlayerPicture")), 3);
        QCOMPARE(FSub.Count(witPlayerPicture), 1);
    }

    // A server slow with pictures gets the next one asked for only after it
    // answered the last: with thousands of athletes, requests every spacing
    // would pile up, each holding a pool thread.
    void picturesAskedForOneAtATime()
    {
        FServer->SetReply(QStringLiteral("GetPreparations"),
                          QStringLiteral("{\"GetPreparations\":[{\"ID\":1}]}"));
        FServer->SetReply(QStringLiteral("GetPlayers"),
                          QStringLiteral("{\"GetPlayers\":[{\"TPID\":4,\"PlayerID\":40},"
                                         "{\"TPID\":5,\"PlayerID\":41},{\"TPID\":6,"
                                         "\"PlayerID\":42},{\"TPID\":7,\"PlayerID\":43}]}"));
        FServer->SetReply(QStringLiteral("GetPlayerPicture"),
                          QStringLiteral("{\"GetPlayerPicture\":{\"PlayerID\":0,\"Exists\":0}}"));
        // Each picture answer takes 150 ms, far longer than a tick.
        FServer->SetDelay(QStringLiteral("GetPlayerPicture"), 150);
        FServer->SetReply(QStringLiteral("GetPreparedExercises"),
                          QStringLiteral("{\"GetPreparedExercises\":[]}"));
        FServer->SetReply(QStringLiteral("Ping"),
                          TMiniTrackingServer::PingReply(QStringLiteral("OK"), QString(), 9));
        makeClient();
        FClient->AskForState();
        int mostOnTheirWay = 0;
        QElapsedTimer clock;
        clock.start();
        while (FSub.Count(witPlayerPicture) < 4 && clock.elapsed() < kWait) {
            mostOnTheirWay
                = std::max(mostOnTheirWay, FServer->Count(QStringLiteral("GetPlayerPicture"))
                                               - FSub.Count(witPlayerPicture));
            QTest::qWait(5);
        }
        QVERIFY(FSub.Count(witPlayerPicture) >= 4);
        QCOMPARE(mostOnTheirWay, 1);
        const QStringList bodies = FServer->Bodies();
        for (const int id : {40, 41, 42, 43})
            QVERIFY2(bodies.contains(
                         QStringLiteral("{ \"GetPlayerPicture\":{\"PlayerID\":\"%1\"}}").arg(id)),
                     qPrintable(QString::number(id)));
    }

    // The values held count as old from a failed ping (announced at once,
    // before the failure itself is reported) or a silence of OldAfterMs, to
    // the first answer; a new server starts with nothing old.
    void valuesOldWhileTheServerIsAway()
    {
        FServer->SetReply(QStringLiteral("Ping"),
                          TMiniTrackingServer::PingReply(QStringLiteral("Information")));
        TnukWebInterfaceClient::TTimings t = fastTimings();
        // A 3000 ms retry wait delays the failure well past the announcement. 500 ms of silence
        // marks the values old.
        t.RetryWaitMs = 3000;
        t.OldAfterMs = 500;
        makeClient(t);
        markAllReceived();
        QVERIFY(!FClient->ValuesAreOld());
        // -1 stands for no answer yet.
        QCOMPARE(FClient->MsSinceLastAnswer(), qint64(-1));
        FClient->DoPing();
        QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(witSystemState), 1, kWait);
        QVERIFY(!FClient->ValuesAreOld());
        QVERIFY(FClient->MsSinceLastAnswer() >= 0);

        bool oldWhenAnnounced = false;
        FSub.OnSignal = [this, &oldWhenAnnounced] {
            // Only system-state signals delivered while there is still no error are checked. That
            // is the early announcement, not the later failure.
            if (FSub.Received.back().Wit == witSystemState && FClient->GetLastError().isEmpty())
                oldWhenAnnounced = FClient->ValuesAreOld();
        };
        // The next ping is closed without an answer, which makes the values old at once.
        FServer->DropNext(QStringLiteral("Ping"));
        FClient->DoPing();
        QTRY_VERIFY_WITH_TIMEOUT(oldWhenAnnounced, kWait);
        QVERIFY(FClient->GetLastError().isEmpty()); // the failure comes a retry wait later
        FSub.OnSignal = nullptr;

        // The first answer ends it.
        FClient->DoPing();
        QTRY_VERIFY_WITH_TIMEOUT(!FClient->ValuesAreOld(), kWait);
        // The answer is newer than the retry wait, so it came from this ping and not the one
        // before.
        QVERIFY(FClient->MsSinceLastAnswer() < t.RetryWaitMs);

        // A server that takes the pings and answers none of them in time.
        FServer->SetDelay(QStringLiteral("Ping"), 3000);
        FClient->AskForState();
        QTRY_VERIFY_WITH_TIMEOUT(FClient->ValuesAreOld(), t.OldAfterMs + kWait);
        QVERIFY(FClient->MsSinceLastAnswer() > t.OldAfterMs);
        // Stops the schedule so no more delayed pings are sent.
        FClient->AskNotForData();

        // After a reset the client starts as if it were new: nothing counts as old and there is no
        // last answer.
        FClient->DoSystemStateReset();
        QVERIFY(!FClient->ValuesAreOld());
        QCOMPARE(FClient->MsSinceLastAnswer(), qint64(-1));
    }

    void overlappingChecksRunOnce()
    {
        makeClient();
        // The settings answer is held 300 ms, so the second check starts while the first is still
        // waiting for it.
        FServer->SetDelay(QStringLiteral("GetConfig"), 300);
        TnukStateKind state;
        QString message;
        int id = 0;
        const QString ping = TMiniTrackingServer::PingReply(QStringLiteral("Information"));
        FClient->ProcessReply(ping, state, message, id, true);
        FClient->ProcessReply(ping, state, message, id, true);
        // Two ping answers in a row give one settings request and one preparations request, not
        // two of each.
        QTRY_COMPARE_WITH_TIMEOUT(FServer->Count(QStringLiteral("GetConfig")), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(FServer->Count(QStringLiteral("GetPreparations")), 1, kWait);
        QTest::qWait(300);
        QCOMPARE(FServer->Count(QStringLiteral("GetConfig")), 1);
    }

    void pingServer()
    {
        TMiniTrackingServer other;
        // The answer also carries GetState and GetConfig parts. DoPingServer reads only the Ping
        // part.
        other.SetReply(QStringLiteral("Ping"),
                       QStringLiteral("{\"Ping\":{\"State\":\"Warning\",\"Reason\":\"x\"},"
                                      "\"GetState\":{\"State\":\"Error\"},"
                                      "\"GetConfig\":{\"SpeedZones\":[{\"ID\":1}]}}"));
        TnukAvailableServer *b = addServer(QStringLiteral("127.0.0.1"), other.Port());
        makeClient();
        int calls = 0;
        TnukStateKind got = stkUnknown;
        QString text = QStringLiteral("unset");
        // The callback gets the pinged server, its state and a reason text. For Warning with
        // Reason "x" the text comes back empty.
        FClient->DoPingServer(b, [&](TnukAvailableServer *s, TnukStateKind st, const QString &t) {
            QCOMPARE(s, b);
            ++calls;
            got = st;
            text = t;
        });
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, kWait);
        QCOMPARE(int(got), int(stkWarning));
        QVERIFY(text.isEmpty());
        // The state is also stored on the server entry itself.
        QCOMPARE(int(b->State()), int(stkWarning));
        QCOMPARE(other.Bodies(), QStringList{QStringLiteral("{\"Ping\":\"\" }")});
        // Only the ping is read: the other server's data stay out.
        QCOMPARE(int(FClient->GetSystemState()->State()), int(stkUnknown));
        QCOMPARE(TabletConfig()->SpeedZones()->Count(), 0);
        // The data manager's own state, the settings and the online counter stay untouched.
        QCOMPARE(FClient->OnlineCounter(), 0);

        // A server that the settings removed meanwhile gets nothing.
        other.SetDelay(QStringLiteral("Ping"), 300);
        FClient->DoPingServer(
            b, [&](TnukAvailableServer *, TnukStateKind, const QString &) { ++calls; });
        TabletConfig()->ServersClear();
        TabletConfig()->ServerRemove();
        QTest::qWait(700);
        QCOMPARE(calls, 1);

        TDroppingServer dropper;
        TnukAvailableServer *c = addServer(QStringLiteral("127.0.0.1"), dropper.Port());
        FClient->DoPingServer(c, [&](TnukAvailableServer *, TnukStateKind st, const QString &t) {
            ++calls;
            got = st;
            text = t;
        });
        QTRY_COMPARE_WITH_TIMEOUT(calls, 2, kWait);
        QCOMPARE(int(got), int(stkFailed));
        // A failed post gives stkFailed and the usual "Error on Post: " text with the cut body.
        QVERIFY(text.startsWith(QStringLiteral("Error on Post: {\"Ping\":\"\" }...")));

        // A reply that is no JSON: an error state with the parser's text.
        TMiniTrackingServer garbled;
        garbled.SetReply(QStringLiteral("Ping"), QStringLiteral("<html>"));
        TnukAvailableServer *d = addServer(QStringLiteral("127.0.0.1"), garbled.Port());
        FClient->DoPingServer(d, [&](TnukAvailableServer *, TnukStateKind st, const QString &t) {
            ++calls;
            got = st;
            text = t;
        });
        QTRY_COMPARE_WITH_TIMEOUT(calls, 3, kWait);
        QCOMPARE(int(got), int(stkError));
        QVERIFY(!text.isEmpty());
        // The parser's text is also stored as the server entry's Reason.
        QCOMPARE(d->Reason(), text);
    }

    void serverAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("url");
        // Host names and IPv4 addresses are used as given, IPv6 goes in brackets, and blanks
        // around are trimmed. The port must lie in 1 to 65535.
        QTest::newRow("IPv4") << "192.168.1.20" << 8080 << "http://192.168.1.20:8080";
        QTest::newRow("IPv6") << "::1" << 80 << "http://[::1]:80";
        QTest::newRow("host name") << "tracker.local" << 1 << "http://tracker.local:1";
        QTest::newRow("blanks around") << " 10.0.0.1 " << 65535 << "http://10.0.0.1:65535";
        // Any rejected address or port gives an empty URL: a path, a user part, an embedded port,
        // a bad IPv4 address or a scheme.
        QTest::newRow("port 0") << "10.0.0.1" << 0 << "";
        QTest::newRow("port too large") << "10.0.0.1" << 65536 << "";
        QTest::newRow("empty") << "" << 80 << "";
        QTest::newRow("path") << "host/evil" << 80 << "";
        QTest::newRow("user part") << "a@b" << 80 << "";
        QTest::newRow("port in address") << "10.0.0.1:90" << 80 << "";
        QTest::newRow("bad IPv4") << "999.1.1.1" << 80 << "";
        QTest::newRow("scheme") << "http://x" << 80 << "";
    }
    void serverAddresses()
    {
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(QString, url);
        QCOMPARE(TnukWebInterfaceClient::ServerURL(address, port), url);
    }

    void badAddressIsAnError()
    {
        // ServerURL rejects this address, so the request fails without a connection.
        selectServer(addServer(QStringLiteral("host/evil"), 80));
        makeClient();
        FClient->DoGetState();
        QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(witSystemState), 1, kWait);
        // The failure is reported like a failed post: state stkFailed and one system-state signal.
        QVERIFY(FClient->GetLastError().contains(QStringLiteral("Invalid server address")));
        QCOMPARE(int(FClient->GetSystemState()->State()), int(stkFailed));
    }

    void settersAndProcessNow()
    {
        TnukWebInterfaceClient::TTimings t = fastTimings();
        t.TickMs = 60000; // only ProcessNow brings a tick
        makeClient(t);
        // Setting the same error twice logs it once.
        FClient->SetLastError(QStringLiteral("broken"));
        FClient->SetLastError(QStringLiteral("broken"));
        QCOMPARE(FLog.Lines().count(QStringLiteral("1 - broken")), 1);

        // A new preparation ID sends one players request with it. Setting the same value again
        // sends nothing more.
        FClient->SetPreparationID(5);
        FClient->SetPreparationID(5);
        QTRY_COMPARE_WITH_TIMEOUT(FServer->Count(QStringLiteral("GetPlayers")), 1, kWait);
        QVERIFY(FServer->Bodies().contains(
            QStringLiteral("{ \"GetPlayers\":{\"PreparationID\":\"5\"}}")));
        QCOMPARE(FClient->GetPlayers()->PreparationID(), 5);

        FClient->AskForState();
        QTest::qWait(200);
        const int pings = FServer->Count(QStringLiteral("Ping"));
        // ProcessNow runs one tick at once, so exactly one more ping goes out despite the
        // one-minute tick.
        FClient->ProcessNow();
        QTRY_COMPARE_WITH_TIMEOUT(FServer->Count(QStringLiteral("Ping")), pings + 1, kWait);
    }

    void createWebInterfaceClient()
    {
        // Creates the global DataManager. Resetting it at the end keeps it from outliving the
        // test.
        CreateWebInterfaceClient();
        QVERIFY(DataManager);
        QVERIFY(DataManager->GetLastError().isEmpty());
        QVERIFY(DataManager->GetSystemState());
        DataManager.reset();
    }

    void shutdownCancelsRequestsInFlight()
    {
        // Posts held far longer than the client waits at shutdown: they are
        // cancelled, so the client ends long before either, with no thread of
        // its own left running.
        FServer->SetDelay(QStringLiteral("GetState"), 60000);
        FServer->SetDelay(QStringLiteral("Ping"), 60000);
        TnukWebInterfaceClient::TTimings t = fastTimings();
        // 30000 ms is well above the 15000 ms bound below. Ending in time therefore shows the
        // requests were cancelled, not waited for.
        t.ShutdownWaitMs = 30000;
        makeClient(t);
        FClient->DoGetState();
        FClient->DoPing();
        QTRY_COMPARE_WITH_TIMEOUT(FServer->Count(QStringLiteral("GetState")), 1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(FServer->Count(QStringLiteral("Ping")) >= 1, kWait);
        QElapsedTimer timer;
        timer.start();
        FClient.reset();
        QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
        // The cancelled state request delivers no signal.
        QCOMPARE(FSub.Count(witSystemState), 0);
    }
};

// Builds main for the test class without a GUI application.
NUK_TEST_GUILESS_MAIN(tst_nukWebInterfaceClient)
#include "tst_nukWebInterfaceClient.moc"
