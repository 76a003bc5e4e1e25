// A whole session of the data manager against the fake tracking server of
// tests/fakes, whose replies are written from the wire formats: the state, what
// the client fetches on its own, live positions, the exercise parts one by
// one, and a server that goes away and comes back.

#include "nukDataSetInfo.h"
#include "nukEventInfo.h"
#include "nukFakeModuleManager.h"
#include "nukFakeServerSelection.h"
#include "nukFakeSubscriber.h"
#include "nukFakeTrackingServer.h"
#include "nukFastTimings.h"
#include "nukPlayers.h"
#include "nukPositionsInfo.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceClient.h"

#include <QtTest>

#include <memory>

namespace {

// Timeout in milliseconds for every QTRY_*_WITH_TIMEOUT below. Those macros poll their condition
// while running the event loop, so a slow reply only makes a test wait, for at most 20 s, instead
// of failing at once.
const int kWait = 20000;

} // namespace

class tst_nukDataManagerSession : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init can build a new server for each test and cleanup can destroy it
    // after the client.
    std::unique_ptr<TnukFakeTrackingServer> FServer;
    std::unique_ptr<TnukWebInterfaceClient> FClient;
    // Set as the global ModuleManager in init and reset in cleanup, so it must outlive the client
    // that may log through it.
    TnukFakeModuleManager FLog;
    // Collects the client's signals. QtTest reuses one test object for all functions, so init
    // clears it to keep counts from earlier tests out.
    TnukFakeSubscriber FSignals;

private Q_SLOTS:
    // Runs before each test function, and the order matters. The server must be running and loaded
    // before its port is selected. SettingsReceived is reset so that a wait on it sees this
    // session's fetch. The client is built last so it starts against the selected server.
    void init()
    {
        ModuleManager = &FLog;
        FSignals.Received.clear();
        FServer = std::make_unique<TnukFakeTrackingServer>();
        QVERIFY(FServer->isRunning());
        FServer->loadSample();
        SelectOnlyLoopbackServer(FServer->port());
        TabletConfig()->SetSettingsReceived(false);
        FClient = std::make_unique<TnukWebInterfaceClient>(FastTimings(50, 50));
        FClient->subscribeToSignals(&FSignals);
    }
    // Runs after each test function. The client goes first so it stops before its server
    // disappears. The server list lives in the global TabletConfig, so it is emptied here to keep
    // it from leaking into the next test.
    void cleanup()
    {
        FClient.reset();
        FServer.reset();
        TabletConfig()->ServersClear();
        TabletConfig()->ServerRemove();
        ModuleManager = nullptr;
    }

    // One AskForState must be enough for the client to fetch settings, preparations, players,
    // exercise info and pictures on its own. The expected counts and names are those of the sample
    // loaded in init.
    void stateAndWhatTheClientLacks()
    {
        FClient->AskForState();
        TnukStateObject *s = FClient->GetSystemState();
        // Only the first check on a reply polls. The QCOMPAREs after it expect the rest of the
        // same data to be present already.
        QTRY_COMPARE_WITH_TIMEOUT(s->Cameras()->Count(), 1, kWait);
        QCOMPARE(s->Cameras()->GetItems(0)->Camera(), QStringLiteral("Cam1"));
        QCOMPARE(s->Cameras()->GetItems(0)->PresetCount(), 2);
        QCOMPARE(s->BallTracking()->Count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(TabletConfig()->SettingsReceived(), kWait);
        QCOMPARE(TabletConfig()->SpeedZones()->Count(), 2);
        QCOMPARE(TabletConfig()->HeartZones()->GetZone(0)->Max(), 140.0);
        QTRY_VERIFY_WITH_TIMEOUT(FClient->GetPreparations()->Received(), kWait);
        QCOMPARE(FClient->GetPreparations()->Count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(FClient->GetPlayers()->Count(), 3, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(FClient->GetPreparedExerciseInfo()->Received(), kWait);
        QCOMPARE(FClient->GetPreparedExerciseInfo()->Count(), 2);
        // Each athlete's picture is asked for once it is known not to be there.
        QTRY_VERIFY_WITH_TIMEOUT(FServer->requestCount(QStringLiteral("GetPlayerPicture")) >= 3,
                                 kWait);
        // A nonzero OnlineCounter shows that the replies above were counted as the server being
        // reachable.
        QVERIFY(FClient->OnlineCounter() > 0);
        QVERIFY(FSignals.Count(witSystemState) > 0);
        QVERIFY(FSignals.Count(witGetConfig) > 0);
    }

    // Positions are polled again and again, so at least two witPlayerData signals are expected
    // from the single AskForPositions call.
    void livePositions()
    {
        FClient->AskForPositions();
        QTRY_COMPARE_WITH_TIMEOUT(FClient->GetPositions()->Count(), 3, kWait);
        const TnukPosition *p = FClient->GetPositions()->GetItem(0);
        QCOMPARE(p->x_pos(), 10.5);
        QCOMPARE(p->SpeedArray().size(), 5);
        QCOMPARE(p->ShirtColor(), TColor(0xFF));
        QTRY_VERIFY_WITH_TIMEOUT(FSignals.Count(witPlayerData) >= 2, kWait);
    }

    // Each row runs exercisePartsOneByOne once, with the fake server placing the exercise list
    // either inside or beside DatasetInfo. The client must read both layouts the same way.
    void exercisePartsOneByOne_data()
    {
        QTest::addColumn<bool>("inside");
        QTest::newRow("exercises inside DatasetInfo") << true;
        QTest::newRow("exercises beside DatasetInfo") << false;
    }
    void exercisePartsOneByOne()
    {
        QFETCH(bool, inside);
        // Changes the fake server's state before the client asks, so the first reply already uses
        // the chosen layout.
        FServer->withState([inside](nuksim::TSimState &s) {
            s.exerciseInfoLayout = inside ? nuksim::TSimExerciseInfoLayout::InsideDatasetInfo
                                          : nuksim::TSimExerciseInfoLayout::BesideDatasetInfo;
            return 0;
        });
        FClient->AskForExerciseInfo(true);
        TnukDataSetInfo *ds = FClient->GetDataSetInfo();
        QTRY_COMPARE_WITH_TIMEOUT(ds->ExerciseInfoCount(), 1, kWait);
        TnukExerciseInfo *ex = ds->GetExerciseInfo(0);
        QCOMPARE(ex->ExerciseName(), QStringLiteral("Rondo"));
        // Parts and their athlete data come in later replies than the exercise list, so each count
        // is polled instead of compared once.
        QTRY_COMPARE_WITH_TIMEOUT(ex->PartCount(), 2, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(ex->GetPart(0)->PlayerdataCount(), 3, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(ex->GetPart(1)->PlayerdataCount(), 3, kWait);
        QVERIFY(ex->GetPart(0)->DataReceived() > 0);
        QVERIFY(ex->GetPart(1)->DataReceived() > 0);
        QCOMPARE(ex->GetPart(1)->GetPlayerData(0)->GetValue(soeDistance), 200.0);
        // Parts are fetched one request at a time, naming the part.
        QVERIFY(FServer->bodies(QStringLiteral("GetExerciseInfo"))
                    .contains("{\"GetExerciseInfo\":{\"ExerciseGUID\":\"6F9619FF-8B86-D011-B42D-"
                              "00C04FC964FF\", \"PartID\" :2 } }"));
    }

    // Fills every cache from the first server: exercises, events, samples, positions and players.
    // It then switches to an empty server and requires the reset to empty all of them at once,
    // with plain QCOMPAREs and no waiting.
    void serverSwitchLeavesNoOldAthletes()
    {
        FClient->AskForExerciseInfo(true);
        QTRY_COMPARE_WITH_TIMEOUT(FClient->GetDataSetInfo()->ExerciseInfoCount(), 1, kWait);
        FClient->DoGetEvents();
        QTRY_VERIFY_WITH_TIMEOUT(FClient->GetEventInfo()->DataCount() > 0, kWait);
        // Samples come only for a chosen athlete; one of the old server's stands in.
        FClient->GetSpeedAndHeartbeatInfo()->DataAdd(1000, 3.5, 120);
        FClient->AskForPositions();
        QTRY_COMPARE_WITH_TIMEOUT(FClient->GetPositions()->Count(), 3, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(FClient->GetPlayers()->Count(), 3, kWait);

        // Another installation, without athletes.
        TnukFakeTrackingServer other;
        QVERIFY(other.isRunning());
        SelectOnlyLoopbackServer(other.port());
        // Taken before the reset, so that the check further down proves the reset itself emitted
        // witPlayerData.
        const int playerSignals = FSignals.Count(witPlayerData);
        FClient->DoSystemStateReset();
        FClient->DoPing();
        QCOMPARE(FClient->GetPositions()->Count(), 0);
        QCOMPARE(FClient->GetPlayers()->Count(), 0);
        QCOMPARE(FClient->GetDataSetInfo()->ExerciseInfoCount(), 0);
        QCOMPARE(FClient->GetEventInfo()->DataCount(), 0);
        QCOMPARE(FClient->GetSpeedAndHeartbeatInfo()->DataCount(), 0);
        QVERIFY(FSignals.Count(witPlayerData) > playerSignals);

        // Replies of the old server still on their way change nothing.
        QTRY_VERIFY_WITH_TIMEOUT(other.requestCount(QStringLiteral("GetPositions")) >= 2, kWait);
        QCOMPARE(FClient->GetPositions()->Count(), 0);
        QCOMPARE(FClient->GetPlayers()->Count(), 0);
        QCOMPARE(FClient->GetDataSetInfo()->ExerciseInfoCount(), 0);
    }

    // The server is restarted on the same port, so the address the client already holds becomes
    // valid again. Recovery must then come from the client's own polling, without another
    // AskForState.
    void serverGoesAwayAndComesBack()
    {
        FClient->AskForState();
        QTRY_VERIFY_WITH_TIMEOUT(FClient->OnlineCounter() > 0, kWait);
        const int port = FServer->port();
        FServer->stop();
        QTRY_COMPARE_WITH_TIMEOUT(FClient->OnlineCounter(), 0, kWait);
        // The enum is compared as int so that QCOMPARE can print both values.
        QTRY_COMPARE_WITH_TIMEOUT(int(FClient->GetSystemState()->State()), int(stkFailed), kWait);
        QVERIFY(FClient->GetLastError().startsWith(QStringLiteral("Error on Post: ")));
        QVERIFY(FServer->start(QStringLiteral("127.0.0.1"), port));
        QTRY_VERIFY_WITH_TIMEOUT(FClient->OnlineCounter() > 0, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(int(FClient->GetSystemState()->State()), int(stkOK), kWait);
    }
};

NUK_TEST_GUILESS_MAIN(tst_nukDataManagerSession)
#include "tst_nukDataManagerSession.moc"
