// The system-state page against the fake tracking server through the real
// data manager: what it shows of the installation, starting and stopping a
// recording by real requests, the transponders' Active column, the
// preparation box, and the waiting buttons.

#include "modSystemState.h"
#include "modSystemStateModels.h"
#include "nukEventInfo.h"
#include "nukFakeModuleManager.h"
#include "nukFakeServerSelection.h"
#include "nukFakeTrackingServer.h"
#include "nukFastTimings.h"
#include "nukGUIUtils.h"
#include "nukShellPages.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceClient.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Drives the system-state page end to end against a fake tracking server running in the same
// process. init starts a fresh server with the sample state and makes it the only selectable
// server. StartPage then installs a real web-interface client as the global DataManager and builds
// the page on top of it. While a test runs, a 50 ms timer calls the page's update as the main
// window would, but the button animation only advances when a test calls Tick, so image indexes
// can be compared exactly. The server counts requests and keeps their bodies, which is how tests
// check what the page sent. kWait is the limit in milliseconds for every polled check.
const int kWait = 20000;

// The fake server that can also refuse a recording command: the command then
// changes nothing and answers with the given value (JSON or not).
class TTrackingServer : public TnukFakeTrackingServer
{
public:
    // Stops the server from the derived destructor, while the applyCommand override is still part
    // of the object; once the base destructor runs, requests would reach only the base behaviour.
    ~TTrackingServer() override { stop(); }
    // Both set before the client starts.
    QString RefusedCommand = QStringLiteral("SetStartRecording");
    // An empty value means nothing is refused: applyCommand only returns it when it is non-empty,
    // so a fresh server behaves like the plain fake.
    QByteArray Refusal;

protected:
    QByteArray applyCommand(const QString &command, const QJsonValue &argument,
                            nuksim::TSimState &state) override
    {
        // Only the one named command is refused, and the state is not passed on, so a refused
        // start leaves the simulated recording off. Every other command, and this one when Refusal
        // is empty, goes through the base and changes the state.
        if (command == RefusedCommand && !Refusal.isEmpty())
            return Refusal;
        return TnukFakeTrackingServer::applyCommand(command, argument, state);
    }
};

} // namespace

// The members are shared across test functions. FManager and FGuiUtils live for the whole run. The
// server, client, page and refresh timer are rebuilt for each test by init and StartPage, and torn
// down by cleanup.
class tst_modSystemState : public QObject
{
    Q_OBJECT

private:
    // Created once in initTestCase and reset in cleanupTestCase; the tests compare button image
    // lists against the dmGuiUtils lists, so it must outlive every page.
    std::unique_ptr<TdmGuiUtils> FGuiUtils;
    // Installed as the global ModuleManager; registeredAsModuleSeven shows that creating a page
    // adds one entry here and deleting it removes that entry again.
    TnukFakeModuleManager FManager;
    // Created again in init for every test, so request counts and bodies always start from zero.
    std::unique_ptr<TTrackingServer> FServer;
    // Raw pointer kept only for convenience; cleanup clears it right after DataManager.reset(),
    // when the object it points to is gone.
    TnukWebInterfaceClient *FClient = nullptr; // owned by DataManager
    TmodSystemStateFrame *FFrame = nullptr;
    // Parented to FFrame, so deleting the page in cleanup also deletes this timer and ends its
    // connection.
    QTimer *FRefresh = nullptr;

    // The data manager and the page, selected, refreshed as the main window
    // does (here every 50 ms). The page's own animation timer is stopped so
    // that tests tick it themselves.
    void StartPage(int aRecordingWindowMs = 13000)
    {
        // Only the recording window is varied per test: resultOfAnAttemptOnItsWay passes 300 ms
        // and startWhileTheServerIsAway 1500 ms, so their windows close within the test.
        TnukWebInterfaceClient::TTimings timings = FastTimings(50, 50);
        timings.RecordingWindowMs = aRecordingWindowMs;
        auto client = std::make_unique<TnukWebInterfaceClient>(timings);
        FClient = client.get();
        // DataManager takes ownership; FClient stays valid until cleanup resets DataManager.
        DataManager = std::move(client);
        FFrame = CreateModuleFrame<TmodSystemStateFrame>(nullptr, nullptr);
        // Each tester is parented to the page, so it lives exactly as long as the models. It
        // checks every insert, remove and dataChanged that the refreshes cause, and reports a
        // broken model as a test failure.
        new QAbstractItemModelTester(FFrame->BaseStationModel(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     FFrame);
        new QAbstractItemModelTester(FFrame->TransponderModel(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     FFrame);
        new QAbstractItemModelTester(
            FFrame->CameraModel(), QAbstractItemModelTester::FailureReportingMode::QtTest, FFrame);
        // Stopped so the animation moves only through Tick: a running timer would add frames
        // between checks and make counts such as 'Tick(3) gives index 3' drift.
        Timer1()->stop();
        // Selects the page as the shell does when the user switches to it;
        // resultOfAnAttemptOnItsWay sends the matching unselect to test a hidden page.
        FFrame->signalModuleSelect(nullptr);
        FRefresh = new QTimer(FFrame);
        FRefresh->setInterval(50);
        // FFrame is the context object, so the connection ends when the page is deleted, even if
        // the timer fires during cleanup.
        connect(FRefresh, &QTimer::timeout, FFrame, [this] { FFrame->DoUpdateModule(); });
        FRefresh->start();
    }

    // Looks a widget up by object name. A missing name aborts the whole run with qFatal instead of
    // handing back a null that later checks would dereference.
    template <class T> T *Child(const char *aName) const
    {
        T *child = FFrame->findChild<T *>(QString::fromLatin1(aName));
        if (!child)
            qFatal("no child %s", aName);
        return child;
    }
    QString Text(const char *aLabel) const { return Child<QLabel>(aLabel)->text(); }
    TnukImageButton *StartButton() const { return Child<TnukImageButton>("btnRecordingStart"); }
    TnukImageButton *StopButton() const { return Child<TnukImageButton>("btnRecordingStop"); }
    QTimer *Timer1() const { return Child<QTimer>("Timer1"); }
    // Calls the animation slot directly, one call per frame, because StartPage stopped the timer
    // that would normally drive it.
    void Tick(int aCount)
    {
        for (int i = 0; i < aCount; ++i)
            FFrame->Timer1Timer();
    }
    // The TPage value is used as the tab index, so this is only right while the enum order matches
    // the tab order.
    bool TabShown(TmodSystemStateFrame::TPage aPage) const
    {
        auto *tabs = Child<QTabWidget>("pcSystemState");
        return tabs->isTabVisible(int(aPage));
    }
    // Waits until the page has taken a few more state replies.
    void WaitForStateReplies(int aCount)
    {
        const int target = FServer->requestCount(QStringLiteral("GetState")) + aCount;
        QTRY_VERIFY_WITH_TIMEOUT(FServer->requestCount(QStringLiteral("GetState")) >= target,
                                 kWait);
        QTest::qWait(150);
    }
    // Two entries is the number of preparations in the sample state; the first check makes sure
    // the list reply has arrived before the combo box is counted.
    void WaitForPreparations()
    {
        QTRY_VERIFY_WITH_TIMEOUT(FClient->GetPreparations()->Received(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(Child<QComboBox>("cbxPreparations")->count(), 2, kWait);
    }

private Q_SLOTS:
    void initTestCase()
    {
        FGuiUtils = std::make_unique<TdmGuiUtils>();
        // The page registers itself with this global when it is created, so it must be set before
        // any page exists.
        ModuleManager = &FManager;
    }
    void cleanupTestCase()
    {
        ModuleManager = nullptr;
        FGuiUtils.reset();
    }
    void init()
    {
        // A new server per test, so earlier refusals, failures and counters never leak into the
        // next test.
        FServer = std::make_unique<TTrackingServer>();
        QVERIFY(FServer->isRunning());
        FServer->loadSample();
        // Points the client's server selection at this server's port, so the client built in
        // StartPage talks only to it.
        SelectOnlyLoopbackServer(FServer->port());
        // Resets the settings flag, so each page starts as if the server's settings had not yet
        // arrived.
        TabletConfig()->SetSettingsReceived(false);
    }
    void cleanup()
    {
        // The page goes first, which stops its refresh timer and removes its model testers before
        // the client they read from is destroyed.
        delete FFrame;
        FFrame = nullptr;
        // Ends any request the server is still holding without an answer, so no open post is left
        // when the client is reset.
        FServer->releaseSilent();
        DataManager.reset();
        FClient = nullptr;
        FServer.reset();
        TabletConfig()->ServersClear();
        TabletConfig()->ServerRemove();
        // Deleting the page must also have removed its module registration; a leftover entry would
        // carry into the next test.
        QVERIFY(FManager.Modules.isEmpty());
    }

    void trackingSystemShown_data()
    {
        QTest::addColumn<int>("stations");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("qtxState");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<int>("tabImage");
        // With 10 stations and the first 2 marked failed, the label counts the working ones: "8 of
        // 10".
        QTest::newRow("10 stations, 2 failed") << 10 << 2 << "OK"
                                               << "8 of 10" << int(stkOK);
        // With no base stations the tracking state shows a warning even though the server reports
        // OK.
        QTest::newRow("no stations") << 0 << 0 << "Warning"
                                     << "0 of 0" << int(stkWarning);
    }
    void trackingSystemShown()
    {
        QFETCH(int, stations);
        QFETCH(int, failed);
        QFETCH(QString, qtxState);
        QFETCH(QString, counts);
        QFETCH(int, tabImage);
        // Rebuilds the stations so that row i is named BS(i+1), has norm value 50+i and dB value
        // -40-i, and is failed when i < failed. For i = 1 that gives BS2, 51 and -41, the values
        // checked on row 1 below.
        FServer->withState([&](nuksim::TSimState &s) {
            s.baseStations.clear();
            for (int i = 0; i < stations; ++i)
                s.baseStations.push_back(
                    {QStringLiteral("BS%1").arg(i + 1), 50 + i, i < failed, -40 - i});
            s.qtxState = qtxState;
            // Markup and an ampersand in the reason: the label must show them literally, which the
            // plain-text format check below confirms.
            s.qtxReason = QStringLiteral("<b>Tracking</b> & running");
            s.reason = QStringLiteral("All fine");
            return 0;
        });
        StartPage();

        // Polled because the page needs a first state reply before any label is filled; the plain
        // QCOMPAREs that follow depend on that same reply.
        QTRY_COMPARE_WITH_TIMEOUT(Text("lblQTXBasestations"), counts, kWait);
        QCOMPARE(Text("lblQTXState"), QStringLiteral("<b>Tracking</b> & running"));
        QCOMPARE(Child<QLabel>("lblQTXState")->textFormat(), Qt::PlainText);
        // Pitch and preparation names come from the sample state loaded in init, not from this
        // test's changes.
        QCOMPARE(Text("lblQTXPitch"), QStringLiteral("Main pitch"));
        QCOMPARE(Text("lblQTXPreparation"), QStringLiteral("Training"));
        QCOMPARE(FFrame->TabImageIndex(TmodSystemStateFrame::tsQTX), tabImage);
        QCOMPARE(FFrame->TabImageIndex(TmodSystemStateFrame::tsSession), 7);
        QTRY_COMPARE_WITH_TIMEOUT(Text("lblSystemState"), QStringLiteral("All fine"), kWait);
        QCOMPARE(Child<TnukImageButton>("btnSystem")->ImageIndex(), int(stkOK));

        TnukStateGridModel *bs = FFrame->BaseStationModel();
        QCOMPARE(bs->rowCount(), stations);
        if (stations > 0) {
            QCOMPARE(bs->index(0, TmodSystemStateFrame::tvBSName).data().toString(),
                     QStringLiteral("BS1"));
            // Row 0 is failed because 0 < failed. The last row (index 9 of 10) is not, since only
            // indexes 0 and 1 are failed in that row of data.
            QCOMPARE(bs->index(0, TmodSystemStateFrame::tvBSFailed).data(Qt::CheckStateRole),
                     QVariant(int(Qt::Checked)));
            QCOMPARE(
                bs->index(stations - 1, TmodSystemStateFrame::tvBSFailed).data(Qt::CheckStateRole),
                QVariant(int(Qt::Unchecked)));
            QCOMPARE(bs->index(1, TmodSystemStateFrame::tvBSdBValue).data().toInt(), -41);
            QCOMPARE(bs->index(1, TmodSystemStateFrame::tvBSNormValue).data().toInt(), 51);
        }

        // The bar of the base stations that receive a transponder reaches up
        // to the number of base stations shown.
        TnukStateGridModel *tp = FFrame->TransponderModel();
        // The sample state has three transponders, so this also waits for the transponder part of
        // the reply.
        QTRY_COMPARE_WITH_TIMEOUT(tp->rowCount(), 3, kWait);
        // The maximum of the base-station bar follows the number of stations in this test, 10 or
        // 0, instead of a fixed scale.
        QCOMPARE(tp->ProgressMaximum(TmodSystemStateFrame::tvTPBS), stations);
        QCOMPARE(tp->index(0, TmodSystemStateFrame::tvTPBS)
                     .data(TnukStateGridModel::ProgressMaximumRole)
                     .toInt(),
                 stations);
        QCOMPARE(tp->index(1, TmodSystemStateFrame::tvTPName).data().toString(),
                 QStringLiteral("Ben Cole"));
        QCOMPARE(tp->index(1, TmodSystemStateFrame::tvTPVest).data().toString(),
                 QStringLiteral("2"));
        QCOMPARE(tp->index(1, TmodSystemStateFrame::tvTPTPid).data().toInt(), 102);
        QCOMPARE(tp->index(1, TmodSystemStateFrame::tvTPFrequency).data().toInt(), 20);
        QCOMPARE(
            tp->index(1, TmodSystemStateFrame::tvTPFrequency).data(Qt::TextAlignmentRole).toInt(),
            int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(tp->index(1, TmodSystemStateFrame::tvTPQuality).data().toInt(), 90);
        QCOMPARE(tp->index(1, TmodSystemStateFrame::tvTPBattery).data().toDouble(), 80.0);
        QCOMPARE(tp->index(1, TmodSystemStateFrame::tvTPActive).data(Qt::CheckStateRole),
                 QVariant(int(Qt::Checked)));
        // The TPid column holds data (102 on row 1 above) but stays hidden from the user.
        QVERIFY(Child<QTableView>("tvTP")->isColumnHidden(TmodSystemStateFrame::tvTPTPid));

        // A camera without a stream is listed all the same; the ball
        // tracking shows its tab and label.
        TnukStateGridModel *cams = FFrame->CameraModel();
        QCOMPARE(cams->rowCount(), 1);
        QCOMPARE(cams->index(0, TmodSystemStateFrame::tvCamerasName).data().toString(),
                 QStringLiteral("Cam1"));
        QCOMPARE(cams->index(0, TmodSystemStateFrame::tvCamerasPTZ).data(Qt::CheckStateRole),
                 QVariant(int(Qt::Checked)));
        QVERIFY(TabShown(TmodSystemStateFrame::tsCameras));
        QVERIFY(TabShown(TmodSystemStateFrame::tsBalltracking));
        QVERIFY(!Child<QLabel>("lblBaltrackingState")->isHidden());
        QVERIFY(Child<QTableView>("tvCameras")->isColumnHidden(TmodSystemStateFrame::tvCamerasId));

        // Refreshes rewrite the cells in place: the current row survives.
        QTableView *view = Child<QTableView>("tvTP");
        // If a refresh reset the model instead of rewriting cells, the current index would be lost
        // and the row check below would fail.
        view->setCurrentIndex(tp->index(2, TmodSystemStateFrame::tvTPName));
        WaitForStateReplies(3);
        QCOMPARE(view->currentIndex().row(), 2);
    }

    void noTrackingSystem()
    {
        FServer->withState([](nuksim::TSimState &s) {
            s.reason = QStringLiteral("Nothing runs");
            return 0;
        });
        // Replaces the whole GetState reply with fixed JSON that has no tracking-system section
        // and empty transponder, camera and ball-tracking lists.
        FServer->setReplyValue(
            QStringLiteral("GetState"),
            R"({"data":{"DatasetGUID":"","State":"Warning","Reason":"Idle","Recording":0},)"
            R"("State":"OK","Reason":"Nothing runs","Transponders":[],)"
            R"("cameraInfo":{"State":"OK","Reason":""},"cameras":[],)"
            R"("BallTrackingInfo":{"State":"OK","Reason":""},"balltracking":[]})");
        StartPage();
        // The data label comes from the fixed reply's "data" part, so seeing "Idle" shows that the
        // replaced reply is in use.
        QTRY_COMPARE_WITH_TIMEOUT(Text("lblDataState"), QStringLiteral("Idle"), kWait);
        WaitForStateReplies(3);

        // With no tracking system in the reply, the page shows "Not Running" and leaves the other
        // tracking labels empty.
        QCOMPARE(Text("lblQTXState"), QStringLiteral("Not Running"));
        QCOMPARE(Text("lblQTXBasestations"), QString());
        QCOMPARE(Text("lblQTXPitch"), QString());
        QCOMPARE(Text("lblQTXPreparation"), QString());
        QCOMPARE(FFrame->TabImageIndex(TmodSystemStateFrame::tsQTX), int(stkUnknown));
        QCOMPARE(FFrame->TabImageIndex(TmodSystemStateFrame::tsData), int(stkWarning));
        QCOMPARE(FFrame->BaseStationModel()->rowCount(), 0);
        QCOMPARE(FFrame->TransponderModel()->rowCount(), 0);
        QCOMPARE(FFrame->CameraModel()->rowCount(), 0);
        QVERIFY(!TabShown(TmodSystemStateFrame::tsCameras));
        QVERIFY(!TabShown(TmodSystemStateFrame::tsBalltracking));
        QVERIFY(Child<QLabel>("lblBaltrackingState")->isHidden());
        // Showing the page added no tracking system to the state.
        QCOMPARE(FClient->GetSystemState()->QTXSytems()->Count(), 0);
    }

    void startAndStopRecording_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QByteArray>("body");
        // With nothing chosen in the box, the start request carries PreparationID "0".
        QTest::newRow("nothing chosen")
            << -1 << QByteArray(R"({"SetStartRecording":{"PreparationID":"0", "Duration":"0"} })");
        // Index 1 in the box carries preparation ID 2, so the request sends "2".
        QTest::newRow("second preparation")
            << 1 << QByteArray(R"({"SetStartRecording":{"PreparationID":"2", "Duration":"0"} })");
    }
    void startAndStopRecording()
    {
        QFETCH(int, choice);
        QFETCH(QByteArray, body);
        StartPage();
        WaitForPreparations();
        // Chosen after the list has arrived; an earlier choice would be lost when the box is
        // refilled.
        Child<QComboBox>("cbxPreparations")->setCurrentIndex(choice);

        QVERIFY(!StartButton()->isHidden());
        QVERIFY(StopButton()->isHidden());
        QVERIFY(StartButton()->isEnabled());
        // A click puts the button into its wait state at once, before any reply.
        StartButton()->click();
        // Waiting: the first frame of the animation, and no second click.
        QCOMPARE(StartButton()->Images(), &dmGuiUtils->imlWaitRequest);
        QCOMPARE(StartButton()->ImageIndex(), 0);
        QVERIFY(!StartButton()->isEnabled());
        // With the timer stopped, each Tick moves the animation exactly one frame: from 0 to 3.
        Tick(3);
        QCOMPARE(StartButton()->ImageIndex(), 3);

        QTRY_COMPARE_WITH_TIMEOUT(StartButton()->ImageIndex(), int(TdmGuiUtils::WaitDone), kWait);
        // Exactly one start request, with this exact body, shows that the disabled button did not
        // let a second click through.
        QCOMPARE(FServer->bodies(QStringLiteral("SetStartRecording")), QByteArrayList{body});
        QVERIFY(!StartButton()->isEnabled());
        QVERIFY(StopButton()->isEnabled());
        // The server then reports the recording: Stop comes into view.
        QTRY_VERIFY_WITH_TIMEOUT(!StopButton()->isHidden(), kWait);
        QVERIFY(StartButton()->isHidden());
        // Enough ticks to use up how long the result is shown (failedStart shows it lasts 20
        // ticks), after which the hidden Start button gets its recording image back.
        Tick(21);
        QCOMPARE(StartButton()->Images(), &dmGuiUtils->imgRecording2);
        QCOMPARE(StartButton()->ImageIndex(), int(TdmGuiUtils::RecordingStart));

        StopButton()->click();
        QVERIFY(!StopButton()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(StopButton()->ImageIndex(), int(TdmGuiUtils::WaitDone), kWait);
        // Exactly one stop request, with this exact body.
        QCOMPARE(FServer->bodies(QStringLiteral("SetStopRecording")),
                 QByteArrayList{R"({"SetStopRecording":"" })"});
        QTRY_VERIFY_WITH_TIMEOUT(!StartButton()->isHidden(), kWait);
        QVERIFY(StartButton()->isEnabled());
        QVERIFY(StopButton()->isHidden());
        // The client's own copy of the state shows the recording has ended, not just the buttons.
        QVERIFY(!FClient->GetSystemState()->Data()->Recording());
    }

    void failedStart_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // Four refusals, from explicit failure states to a reply that is not JSON; each must end
        // in the failed image.
        QTest::newRow("state Failed") << QByteArray(R"({"State":"Failed","Reason":"Disk full"})");
        QTest::newRow("state Error") << QByteArray(R"({"State":"Error","Reason":"Refused"})");
        QTest::newRow("unlisted state") << QByteArray(R"({"State":"Busy"})");
        QTest::newRow("no JSON") << QByteArray("Refused, try later");
    }
    void failedStart()
    {
        QFETCH(QByteArray, reply);
        // Set before StartPage, as the comment on the member requires.
        FServer->Refusal = reply;
        StartPage();
        StartButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(StartButton()->ImageIndex(), int(TdmGuiUtils::WaitFailed), kWait);
        // The refusal leads to no retry: one request only.
        QCOMPARE(FServer->requestCount(QStringLiteral("SetStartRecording")), 1);
        // The user can try again at once.
        QVERIFY(StartButton()->isEnabled());
        // After a failure both buttons are usable again, not just the one that was clicked.
        QVERIFY(StopButton()->isEnabled());
        QVERIFY(!StartButton()->isHidden());

        // The failed image holds for 20 ticks and goes back to the recording image on the 21st.
        Tick(20);
        QCOMPARE(StartButton()->ImageIndex(), int(TdmGuiUtils::WaitFailed));
        Tick(1);
        QCOMPARE(StartButton()->Images(), &dmGuiUtils->imgRecording2);
        QCOMPARE(StartButton()->ImageIndex(), int(TdmGuiUtils::RecordingStart));
        QVERIFY(StartButton()->isEnabled());

        // The second press sends a new request, which the server refuses again.
        StartButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(FServer->requestCount(QStringLiteral("SetStartRecording")), 2,
                                  kWait);
        QTRY_COMPARE_WITH_TIMEOUT(StartButton()->ImageIndex(), int(TdmGuiUtils::WaitFailed), kWait);
        QVERIFY(StartButton()->isEnabled());
        QVERIFY(!FClient->GetSystemState()->Data()->Recording());
    }

    void failedStop()
    {
        FServer->withState([](nuksim::TSimState &s) {
            // The server is already recording before the page starts, so the Stop button is the
            // one shown.
            s.recording = true;
            s.datasetGuid = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
            return 0;
        });
        // Only stopping is refused here; the start refusal set by default does nothing, because
        // Refusal was empty until the next line.
        FServer->RefusedCommand = QStringLiteral("SetStopRecording");
        FServer->Refusal = R"({"State":"Error","Reason":"Disk busy"})";
        StartPage();
        QTRY_VERIFY_WITH_TIMEOUT(!StopButton()->isHidden(), kWait);
        QVERIFY(StopButton()->isEnabled());
        StopButton()->click();
        QVERIFY(!StopButton()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(StopButton()->ImageIndex(), int(TdmGuiUtils::WaitFailed), kWait);
        QVERIFY(StopButton()->isEnabled());
        QVERIFY(StartButton()->isEnabled());
        // After the failed stop the server still reports recording, so two more replies keep Stop
        // in view and Start hidden.
        WaitForStateReplies(2);
        QVERIFY(!StopButton()->isHidden());
        QVERIFY(StartButton()->isHidden());
    }

    void gridModelUpdatesInPlace()
    {
        // Three columns: a check column, whose last field true makes it user-checkable, a text
        // column and a progress column.
        TnukStateGridModel model(
            {{QStringLiteral("On"), TnukGridCellKind::Check, Qt::AlignCenter, true},
             {QStringLiteral("Name"), TnukGridCellKind::Text},
             {QStringLiteral("Bar"), TnukGridCellKind::Progress}});
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy user(&model, &TnukStateGridModel::CheckedByUser);
        // Row i is checked when i is even, named "n"+i except row 1, which uses aSecond, and has
        // bar value i.
        auto rows = [](int aCount, const QString &aSecond = QStringLiteral("b")) {
            std::vector<TnukGridRow> r;
            for (int i = 0; i < aCount; ++i)
                r.push_back({i % 2 == 0, i == 1 ? aSecond : QStringLiteral("n%1").arg(i), i});
            return r;
        };

        // The first fill emits one rowsInserted covering rows 0 to 2, and never a reset.
        model.SetRows(rows(3));
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 2);
        // The same rows again must emit nothing: unchanged cells are not reported.
        model.SetRows(rows(3));
        QCOMPARE(changed.size(), 0);
        // Only row 1's name changes, so exactly one dataChanged is emitted, starting and ending at
        // row 1.
        model.SetRows(rows(3, QStringLiteral("changed")));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
        // Going from 3 rows to 2 removes from row 2; going to 4 then inserts rows 2 and 3. Neither
        // resets the model.
        model.SetRows(rows(2));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 2);
        model.SetRows(rows(4));
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(inserted.at(1).at(1).toInt(), 2);
        QCOMPARE(inserted.at(1).at(2).toInt(), 3);
        QCOMPARE(reset.size(), 0);
        // SetRows never counts as a user change, so the Active column can be refreshed without
        // sending anything.
        QCOMPARE(user.size(), 0);

        // Only the check state of the checkable column can be changed.
        QVERIFY(!model.setData(model.index(0, 1), QStringLiteral("x"), Qt::EditRole));
        QVERIFY(!model.setData(model.index(0, 1), int(Qt::Checked), Qt::CheckStateRole));
        // Changing the check of row 1 in column 0 emits CheckedByUser with row 1 and the new value
        // true.
        QVERIFY(model.setData(model.index(1, 0), int(Qt::Checked), Qt::CheckStateRole));
        QCOMPARE(user.size(), 1);
        QCOMPARE(user.at(0).at(0).toInt(), 1);
        QCOMPARE(user.at(0).at(2).toBool(), true);
        QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
        QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable));
        // The bar maximum is 100 unless set. SetProgressMaximum(2, 4) applies to the whole column,
        // as row 3 shows.
        QCOMPARE(model.index(0, 2).data(TnukStateGridModel::ProgressMaximumRole).toInt(), 100);
        model.SetProgressMaximum(2, 4);
        QCOMPARE(model.index(3, 2).data(TnukStateGridModel::ProgressMaximumRole).toInt(), 4);
        // Whole numbers lose their ".0" in the bar text, and fractions are kept.
        QCOMPARE(TnukProgressBarDelegate::BarText(QVariant(80.0)), QStringLiteral("80"));
        QCOMPARE(TnukProgressBarDelegate::BarText(QVariant(12.5)), QStringLiteral("12.5"));
    }

    void selectionShownOnlyWithFocus()
    {
        // Subclassed only to make the protected initStyleOption callable from the test.
        struct TProbe : TnukStateGridDelegate
        {
            using TnukStateGridDelegate::initStyleOption;
        };
        TnukStateGridModel model({{QStringLiteral("Name"), TnukGridCellKind::Text}});
        model.SetRows({{QStringLiteral("a")}});
        QWidget form;
        auto *other = new QLineEdit(&form);
        auto *view = new TnukStateGridView(&form);
        view->setModel(&model);
        auto *layout = new QVBoxLayout(&form);
        layout->addWidget(other);
        layout->addWidget(view);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TProbe probe;
        auto selectedState = [&] {
            QStyleOptionViewItem option;
            option.widget = view;
            // The option starts out selected; the check is whether the delegate keeps that flag.
            option.state = QStyle::State_Enabled | QStyle::State_Selected;
            probe.initStyleOption(&option, model.index(0, 0));
            return bool(option.state & QStyle::State_Selected);
        };
        // The window must be active for setFocus to give the view real focus; QTRY waits for the
        // focus change to be processed.
        form.activateWindow();
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        QVERIFY(selectedState());
        other->setFocus();
        QTRY_VERIFY(!view->hasFocus());
        QVERIFY(!selectedState());
    }

    // A start on its way when its window closes ends as that post ends, and
    // its result reaches the button also while another page is shown; no
    // second attempt follows.
    void resultOfAnAttemptOnItsWay()
    {
        // The server takes the start request but holds it without answering until releaseSilent.
        FServer->setFailure(QStringLiteral("SetStartRecording"), nuksim::TSimFailure::Silent);
        StartPage(300);
        StartButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(FServer->requestCount(QStringLiteral("SetStartRecording")), 1,
                                  kWait);
        // The page is unselected while its request is still open, to show that the result reaches
        // a button that is not on screen.
        FFrame->signalModuleUnselect(nullptr);
        // 600 ms is twice the 300 ms window, yet the post is still open, so the button must still
        // be waiting.
        QTest::qWait(600);
        // Past the window, but the post may still be taken: still waiting.
        QVERIFY(StartButton()->ImageIndex() < TdmGuiUtils::WaitDone);
        QVERIFY(!StartButton()->isEnabled());
        // Selecting the page again does not make a waiting button clickable.
        FFrame->signalModuleSelect(nullptr);
        QVERIFY(!StartButton()->isEnabled());
        FFrame->signalModuleUnselect(nullptr);
        // Releasing the held request ends the post, and the page then shows it as failed.
        FServer->releaseSilent();
        QTRY_COMPARE_WITH_TIMEOUT(StartButton()->ImageIndex(), int(TdmGuiUtils::WaitFailed), kWait);
        QVERIFY(StartButton()->isEnabled());
        QTest::qWait(300);
        // A further 300 ms with no second request shows the page does not try again after the
        // failure.
        QCOMPARE(FServer->requestCount(QStringLiteral("SetStartRecording")), 1);
        // Ticks are called directly, so the result display runs out even on an unselected page.
        Tick(21);
        QCOMPARE(StartButton()->Images(), &dmGuiUtils->imgRecording2);
        QVERIFY(StartButton()->isEnabled());
    }

    // "Start recording" while the server is away: shown as failed when its
    // window closes, and then never carried out; a second press while the
    // first still waits adds no second start.
    void startWhileTheServerIsAway_data()
    {
        QTest::addColumn<int>("presses");     // presses before the first result
        QTest::addColumn<bool>("pressAgain"); // once more after it was shown failed
        QTest::addColumn<int>("starts");      // starts that reach the server once it is back
        QTest::newRow("back after it was shown failed") << 1 << false << 0;
        QTest::newRow("pressed again, back while the second waits") << 1 << true << 1;
        // Two presses within the window still lead to a single start once the server is back.
        QTest::newRow("pressed twice, back within the window") << 2 << false << 1;
    }
    void startWhileTheServerIsAway()
    {
        QFETCH(int, presses);
        QFETCH(bool, pressAgain);
        QFETCH(int, starts);
        const int windowMs = 1500;
        StartPage(windowMs);
        // Wait until the client has been online before stopping the server, so that the count
        // falling to 0 really means the server went away.
        QTRY_VERIFY_WITH_TIMEOUT(FClient->OnlineCounter() > 0, kWait);
        const int port = FServer->port();
        FServer->stop();
        QTRY_COMPARE_WITH_TIMEOUT(FClient->OnlineCounter(), 0, kWait);
        for (int i = 0; i < presses; ++i)
            FFrame->btnRecordingStartClick();
        // With two presses the server comes back at once, inside the window, so the failed state
        // is never waited for.
        const bool backAtOnce = presses > 1;
        if (!backAtOnce) {
            QTRY_COMPARE_WITH_TIMEOUT(StartButton()->ImageIndex(), int(TdmGuiUtils::WaitFailed),
                                      kWait);
            QVERIFY(StartButton()->isEnabled());
            if (pressAgain)
                StartButton()->click();
        }
        // Restarting on the same port keeps the client's server selection valid.
        QVERIFY(FServer->start(QStringLiteral("127.0.0.1"), port));
        QTRY_VERIFY_WITH_TIMEOUT(FClient->OnlineCounter() > 0, kWait);
        if (starts > 0)
            QTRY_COMPARE_WITH_TIMEOUT(StartButton()->ImageIndex(), int(TdmGuiUtils::WaitDone),
                                      kWait);
        // Past every window: nothing more comes.
        QTest::qWait(windowMs + 500);
        // After every window has closed, the server has seen exactly the expected number of
        // starts: 0 when the only press had already been shown as failed.
        QCOMPARE(FServer->requestCount(QStringLiteral("SetStartRecording")), starts);
    }

    // The 100 ms animation ticks run only while a button waits (or shows its
    // result) on the shown page; an idle or hidden page has no timer running.
    void animationTimerOnlyWhileWaitingAndShown()
    {
        StartPage();
        QTimer *timer = FFrame->AnimationTimer();
        // Hidden: a click starts the wait, but no ticks.
        StartButton()->click();
        QVERIFY(!timer->isActive());
        // The page is shown as a top-level window so that its visibility can be switched on and
        // off.
        FFrame->resize(1000, 600);
        FFrame->show();
        QVERIFY(QTest::qWaitForWindowExposed(FFrame));
        QVERIFY(timer->isActive());
        FFrame->hide();
        QVERIFY(!timer->isActive());
        FFrame->show();
        QVERIFY(timer->isActive());
        // The server's result, then its 21 ticks, then the button's own
        // picture: nothing is left to animate.
        QTRY_COMPARE_WITH_TIMEOUT(StartButton()->ImageIndex(), int(TdmGuiUtils::WaitDone), kWait);
        // After the result and its display ticks, the timer stops on its own; showing the page
        // again must not restart it.
        QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), kWait);
        QCOMPARE(StartButton()->Images(), &dmGuiUtils->imgRecording2);
        FFrame->hide();
        FFrame->show();
        QVERIFY(!timer->isActive());
    }

    void activeColumnSendsUserChangesOnly()
    {
        StartPage();
        FFrame->resize(1000, 600);
        FFrame->show();
        QVERIFY(QTest::qWaitForWindowExposed(FFrame));
        auto *tabs = Child<QTabWidget>("pcSystemState");
        // The Data tab holds the transponder table; it must be current for visualRect and the
        // mouse click to hit a real cell.
        tabs->setCurrentIndex(TmodSystemStateFrame::tsData);
        TnukStateGridModel *tp = FFrame->TransponderModel();
        QTRY_COMPARE_WITH_TIMEOUT(tp->rowCount(), 3, kWait);

        // Refreshes rewrite the Active cells and send nothing.
        WaitForStateReplies(5);
        QCOMPARE(FServer->requestCount(QStringLiteral("SetTransponderState")), 0);

        auto *view = Child<QTableView>("tvTP");
        const QModelIndex cell = tp->index(1, TmodSystemStateFrame::tvTPActive);
        const QPoint where = view->visualRect(cell).center() + QPoint(12, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, where);
        QTRY_COMPARE_WITH_TIMEOUT(FServer->requestCount(QStringLiteral("SetTransponderState")), 1,
                                  kWait);
        // Row 1 is transponder 102 and starts out active, so the first click sends Active "0".
        QCOMPARE(FServer->lastBody(QStringLiteral("SetTransponderState")),
                 QByteArray(R"({ "SetTransponderState": {"TPid":"102", "Active":"0"}})"));
        QCOMPARE(view->currentIndex().row(), 1);
        // The cell turns unchecked once the server's own state says so. After that, five more
        // refreshes send nothing.
        QTRY_COMPARE_WITH_TIMEOUT(cell.data(Qt::CheckStateRole), QVariant(int(Qt::Unchecked)),
                                  kWait);
        WaitForStateReplies(5);
        QCOMPARE(FServer->requestCount(QStringLiteral("SetTransponderState")), 1);
        QCOMPARE(cell.data(Qt::CheckStateRole), QVariant(int(Qt::Unchecked)));

        // The same point clicked again turns the check back on and sends Active "1".
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, where);
        QTRY_COMPARE_WITH_TIMEOUT(FServer->requestCount(QStringLiteral("SetTransponderState")), 2,
                                  kWait);
        QCOMPARE(FServer->lastBody(QStringLiteral("SetTransponderState")),
                 QByteArray(R"({ "SetTransponderState": {"TPid":"102", "Active":"1"}})"));
        // A click on a column that is no check box sends nothing.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(tp->index(0, TmodSystemStateFrame::tvTPName)).center());
        WaitForStateReplies(3);
        QCOMPARE(FServer->requestCount(QStringLiteral("SetTransponderState")), 2);
    }

    void preparationsRefilled()
    {
        StartPage();
        WaitForPreparations();
        auto *box = Child<QComboBox>("cbxPreparations");
        // The server's list changes, then the client asks for it again; the
        // page refills from what the reply brought.
        const auto serverOffers = [this](const std::vector<nuksim::TSimPreparation> &list) {
            // Changes the server's list and at once asks the client for it again, so the refill
            // below comes from a reply.
            FServer->withState([&list](nuksim::TSimState &s) { s.preparations = list; });
            FClient->DoGetPreparations();
        };
        // A loaded machine may answer a read of the old list after this one,
        // or lose this one: the list is asked for again every few seconds,
        // as the client's own schedule would.
        const auto refilled = [this](const std::function<bool()> &aDone) {
            QElapsedTimer clock;
            clock.start();
            // Checks every 50 ms and asks again once more than 3000 ms have passed since the last
            // request (the first time counting from 0). It gives up with false after kWait.
            for (qint64 asked = 0; !aDone(); QTest::qWait(50)) {
                if (clock.elapsed() > kWait)
                    return false;
                if (clock.elapsed() - asked > 3000) {
                    FClient->DoGetPreparations();
                    asked = clock.elapsed();
                }
            }
            return true;
        };
        const QString pitch = QStringLiteral("Main pitch");

        // Nothing chosen: the server's current preparation is preselected.
        FClient->SetPreparationID(2);
        FFrame->FillPreparations();
        QCOMPARE(box->currentData().toInt(), 2);

        // The user's choice survives a refill; an equal count with another
        // description is refilled all the same.
        box->setCurrentIndex(0);
        serverOffers({{1, QStringLiteral("Match"), 1, pitch},
                      {2, QStringLiteral("Training <late>"), 1, pitch}});
        QVERIFY(refilled([box] { return box->itemText(1) == QStringLiteral("Training <late>"); }));
        QCOMPARE(box->currentData().toInt(), 1);

        // A chosen preparation that the server no longer offers is dropped.
        serverOffers(
            {{2, QStringLiteral("Training"), 1, pitch}, {3, QStringLiteral("Recovery"), 1, pitch}});
        QVERIFY(refilled([box] { return box->itemData(1).toInt() == 3; }));
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->currentData().toInt(), 2);

        // With no choice and no match nothing is chosen, and Start sends 0.
        FClient->SetPreparationID(7);
        box->setCurrentIndex(-1);
        FFrame->FillPreparations();
        QCOMPARE(box->currentIndex(), -1);
        StartButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(FServer->requestCount(QStringLiteral("SetStartRecording")), 1,
                                  kWait);
        QCOMPARE(FServer->lastBody(QStringLiteral("SetStartRecording")),
                 QByteArray(R"({"SetStartRecording":{"PreparationID":"0", "Duration":"0"} })"));
    }

    void waitButton_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("image");
        // Success states end in the done image; Failed, Error and Unknown all end in the failed
        // image.
        QTest::newRow("OK") << int(stkOK) << int(TdmGuiUtils::WaitDone);
        QTest::newRow("Recording") << int(stkRecording) << int(TdmGuiUtils::WaitDone);
        QTest::newRow("Failed") << int(stkFailed) << int(TdmGuiUtils::WaitFailed);
        QTest::newRow("Error") << int(stkError) << int(TdmGuiUtils::WaitFailed);
        QTest::newRow("Unknown") << int(stkUnknown) << int(TdmGuiUtils::WaitFailed);
    }
    void waitButton()
    {
        QFETCH(int, result);
        QFETCH(int, image);
        QWidget form;
        auto *button = new TnukImageButton(&form);
        button->setVisible(true);
        // These images are what the button must get back once its wait and result are over.
        button->SetImages(&dmGuiUtils->imgRecording2);
        button->SetImageIndex(TdmGuiUtils::RecordingStop);
        TWaitButtons buttons;
        buttons.Add(button);

        buttons.Wait(button);
        QCOMPARE(button->Images(), &dmGuiUtils->imlWaitRequest);
        QCOMPARE(button->ImageIndex(), 0);
        QVERIFY(!button->isEnabled());
        // The wait animation has frames 0 to 11: eleven steps reach 11, and the twelfth wraps to
        // 0.
        for (int i = 0; i < 11; ++i)
            buttons.CheckAll();
        QCOMPARE(button->ImageIndex(), 11);
        buttons.CheckAll();
        QCOMPARE(button->ImageIndex(), 0);

        buttons.State(button, TnukStateKind(result), false);
        QCOMPARE(button->ImageIndex(), image);
        QVERIFY(!button->isEnabled());
        // The result image stays for ResultTicks steps. The next step puts back the images and
        // index set before Wait, ends the wait and enables the button.
        for (int i = 0; i < TWaitButton::ResultTicks; ++i)
            buttons.CheckAll();
        QCOMPARE(button->ImageIndex(), image);
        buttons.CheckAll();
        QCOMPARE(button->Images(), &dmGuiUtils->imgRecording2);
        QCOMPARE(button->ImageIndex(), int(TdmGuiUtils::RecordingStop));
        QVERIFY(!buttons.Find(button)->Waiting());
        // Still the button in view: usable again.
        QVERIFY(button->isEnabled());
        // Once the button is no longer waiting, further ticks leave its image alone.
        buttons.CheckAll();
        QCOMPARE(button->ImageIndex(), int(TdmGuiUtils::RecordingStop));
    }

    void registeredAsModuleSeven()
    {
        const std::vector<TnukModulePageFactory> pages = ShellModulePages();
        const auto it
            = std::find_if(pages.begin(), pages.end(),
                           [](const TnukModulePageFactory &p) { return p.ModuleIndex == 7; });
        QVERIFY(it != pages.end());
        QWidget sheet;
        // The factory creates the frame under the given parent, and the frame registers one
        // module. Deleting it unregisters that module.
        QWidget *frame = it->Create(&sheet);
        QVERIFY(qobject_cast<TmodSystemStateFrame *>(frame));
        QCOMPARE(frame->parentWidget(), &sheet);
        QCOMPARE(FManager.Modules.size(), 1);
        delete frame;
        QCOMPARE(FManager.Modules.size(), 0);
    }

    void largeModeRowHeights()
    {
        StartPage();
        auto *view = Child<QTableView>("tvTP");
        const int normal = view->verticalHeader()->defaultSectionSize();
        const int active = view->horizontalHeader()->sectionSize(TmodSystemStateFrame::tvTPActive);
        // Scaling acts on the current sizes: 2.0 doubles row height and Active width, and 0.5
        // afterwards gives 2 × 0.5 = 1, the normal height again.
        FFrame->signalAfterScaling(2.0);
        QCOMPARE(view->verticalHeader()->defaultSectionSize(), 2 * normal);
        QCOMPARE(view->horizontalHeader()->sectionSize(TmodSystemStateFrame::tvTPActive),
                 2 * active);
        FFrame->signalAfterScaling(0.5);
        QCOMPARE(view->verticalHeader()->defaultSectionSize(), normal);
    }
};

NUK_TEST_MAIN(tst_modSystemState)
#include "tst_modSystemState.moc"
