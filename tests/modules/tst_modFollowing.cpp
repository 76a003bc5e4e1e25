// The camera-following page against the fake tracking server through the
// real data manager: cameras and presets, the athletes and their follow
// toggles, the header toggle, zoom, and the video location of the camera.

#include "modFollowing.h"
#include "nukFakeHttpServer.h"
#include "nukFakeModuleManager.h"
#include "nukFakeRtspServer.h"
#include "nukFakeServerSelection.h"
#include "nukFakeTrackingServer.h"
#include "nukFastTimings.h"
#include "nukGUIUtils.h"
#include "nukPlayers.h"
#include "nukWebInterfaceClient.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Drives the camera-following page against a fake tracking server and a fake RTSP server, with the
// real web-interface client as the global data manager. initTestCase starts the servers, points
// the client at the loopback server and waits for the sample's players; init sets the server's
// cameras, waits until the client's state holds them and builds a fresh page. Each test shows the
// page and waits for the state to arrive, then acts on its widgets and reads back the widgets, the
// athlete model and the request bodies the fake server recorded. Camera lists and follow lists
// travel as ';'-joined strings on both sides.
const int kWait = 30000; // generous: the machine may be loaded

using nuksim::TSimCamera;
using nuksim::TSimState;

// Every camera built here is PTZ; presets and following are ';'-joined strings as the server state
// holds them.
TSimCamera Camera(int anId, const QString &aName, const QString &aStream,
                  const QString &aPresets = QString(), const QString &aFollowing = QString())
{
    TSimCamera cam;
    cam.id = anId;
    cam.name = aName;
    cam.ptz = true;
    cam.rtspStream = aStream;
    cam.presets = aPresets;
    cam.following = aFollowing;
    return cam;
}

void Click(QWidget *aWidget, QPoint aPos)
{
    QTest::mouseClick(aWidget, Qt::LeftButton, Qt::NoModifier, aPos);
}

} // namespace

class tst_modFollowing : public QObject
{
    Q_OBJECT

private:
    TnukFakeModuleManager FManager;
    std::unique_ptr<TdmGuiUtils> FGuiUtils;
    std::unique_ptr<TnukFakeTrackingServer> FServer;
    std::unique_ptr<TnukFakeRtspServer> FCamera;
    QPointer<TmodFollowingFrame> FFrame;
    QStringList FVests;

    // The server's cameras, and the client's state holding them.
    void SetCameras(std::vector<TSimCamera> aCameras)
    {
        // Built before aCameras is moved into the server state.
        QStringList expected;
        for (const TSimCamera &c : aCameras)
            expected << c.name + u'|' + c.rtspStream + u'|' + c.presets + u'|' + c.following;
        FServer->withState([&](TSimState &s) { s.cameras = std::move(aCameras); });
        // Waits until the client's own state reports the same four fields, so the steps that
        // follow see the new list.
        QTRY_COMPARE_WITH_TIMEOUT(ClientCameras(), expected, kWait);
    }
    static QStringList ClientCameras()
    {
        QStringList cameras;
        const TnukCamerasStateObject *list = DataManager->GetSystemState()->Cameras();
        for (int i = 0; i < list->Count(); ++i) {
            const TnukCameraStateObject *c = list->GetItems(i);
            cameras << c->Camera() + u'|' + c->RTSPStream() + u'|' + c->Presets() + u'|'
                           + c->Following();
        }
        return cameras;
    }
    QByteArrayList Sent(const char *aCommand) const
    {
        // Bodies of that command recorded since init's clearRequests.
        return FServer->bodies(QString::fromLatin1(aCommand));
    }
    // The page shown and refreshed from a state reply that holds aName.
    void ShowWithCamera(const QString &aName)
    {
        FFrame->show();
        // Selected as the module manager would; then waits for the camera in the combo and one
        // athlete row per active vest.
        FFrame->signalModuleSelect(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(FFrame->CameraBox()->findText(aName) >= 0, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->AthleteModel()->rowCount(), int(FVests.size()), kWait);
    }
    bool FollowedOf(int aRow) const
    {
        return FFrame->AthleteModel()->Cell(aRow, TmodFollowingFrame::tvTPFollowing).toBool();
    }

private Q_SLOTS:
    void initTestCase()
    {
        FGuiUtils = std::make_unique<TdmGuiUtils>();
        // The fake module manager is stored before any frame is made, and both servers run before
        // the client is pointed at the loopback port.
        ModuleManager.store(&FManager);
        FServer = std::make_unique<TnukFakeTrackingServer>();
        QVERIFY(FServer->isRunning());
        FCamera = std::make_unique<TnukFakeRtspServer>();
        QVERIFY(FCamera->isRunning());
        SelectOnlyLoopbackServer(FServer->port());
        DataManager = std::make_unique<TnukWebInterfaceClient>(FastTimings(50, 50));
        FServer->loadSample();
        for (const auto &p : FServer->state().players)
            if (p.active)
                FVests << p.vestId;
        // At least two active vests, since the tests use vests 0 and 1.
        QVERIFY(FVests.size() >= 2);
        // The players come with the first pings.
        DataManager->AskForState();
        QTRY_VERIFY_WITH_TIMEOUT(DataManager->GetPlayers()->Count() >= FVests.size(), kWait);
    }
    void cleanupTestCase()
    {
        // The frame is deleted and pending video stops awaited before the client and servers they
        // use go away.
        delete FFrame;
        QVERIFY(TnukVideoPlayer::WaitForPendingStops(kWait));
        DataManager.reset();
        FCamera.reset();
        FServer.reset();
        ModuleManager.store(nullptr);
    }
    void init()
    {
        // Main with presets Home and Goal and Goal with none, reset before each test.
        SetCameras({Camera(0, QStringLiteral("Main"), FCamera->url(QStringLiteral("/main")),
                           QStringLiteral("Home;Goal")),
                    Camera(1, QStringLiteral("Goal"), FCamera->url(QStringLiteral("/goal")))});
        FServer->clearRequests();
        // FFrame is a QPointer, so it reads null if the frame is deleted elsewhere, which cleanup
        // checks.
        FFrame = CreateModuleFrame<TmodFollowingFrame>(nullptr, nullptr);
        FFrame->resize(1000, 600);
    }
    void cleanup()
    {
        if (FFrame)
            FFrame->signalModuleUnselect(nullptr);
        delete FFrame;
    }

    void createdWithThePresetsHidden()
    {
        for (int i = 0; i < 4; ++i)
            QVERIFY(FFrame->PresetButton(i)->isHidden());
        // "-" at first, emptied by the update without a camera.
        QVERIFY(FFrame->Presets().isEmpty());
    }

    void selectShowsCamerasPresetsAndVideo()
    {
        // Checks the athlete model for the length of the test.
        QAbstractItemModelTester tester(FFrame->AthleteModel());
        ShowWithCamera(QStringLiteral("Goal"));
        QTRY_VERIFY_WITH_TIMEOUT(!Sent("GetState").isEmpty(), kWait);
        // The camera of CamIndex 0 at first.
        QCOMPARE(FFrame->CameraBox()->currentText(), QStringLiteral("Main"));
        QCOMPARE(FFrame->CamName(), QStringLiteral("Main"));
        QCOMPARE(FFrame->VideoFrame()->MRL(), FCamera->url(QStringLiteral("/main")));
        QVERIFY(FFrame->PresetButton(0)->isVisible());
        QCOMPARE(FFrame->PresetButton(0)->text(), QStringLiteral("Home"));
        QCOMPARE(FFrame->PresetButton(1)->text(), QStringLiteral("Goal"));
        QVERIFY(FFrame->PresetButton(2)->isHidden());
        QVERIFY(FFrame->PresetButton(3)->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(FFrame->VideoFrame()->Player()->FrameCount() > 0, kWait);

        // Button 1 is "Goal"; the body carries the camera and the preset name.
        FFrame->PresetButton(1)->click();
        QTRY_COMPARE_WITH_TIMEOUT(Sent("SetCameraPreset").size(), 1, kWait);
        QVERIFY(
            Sent("SetCameraPreset").first().contains("\"Camera\": \"Main\", \"Preset\":\"Goal\""));

        // Another camera switches the stream; its presets are none.
        FFrame->NextButton()->click();
        QCOMPARE(FFrame->CamName(), QStringLiteral("Goal"));
        QCOMPARE(FFrame->VideoFrame()->MRL(), FCamera->url(QStringLiteral("/goal")));
        for (int i = 0; i < 4; ++i)
            QVERIFY(FFrame->PresetButton(i)->isHidden());
        // Next past the last camera stays at 1; Previous twice from 1 stops at 0.
        FFrame->NextButton()->click(); // the last one stays
        QCOMPARE(FFrame->CameraValue(), 1);
        FFrame->PreviousButton()->click();
        FFrame->PreviousButton()->click();
        QCOMPARE(FFrame->CameraValue(), 0);

        // Leaving the page stops the video; coming back starts it again.
        FFrame->signalModuleUnselect(nullptr);
        // Unselecting stops the player and empties its location.
        QCOMPARE(FFrame->VideoFrame()->Player()->State(), TnukVideoPlayer::TState::Stopped);
        QVERIFY(FFrame->VideoFrame()->MRL().isEmpty());
        FFrame->signalModuleSelect(nullptr);
        QCOMPARE(FFrame->VideoFrame()->MRL(), FCamera->url(QStringLiteral("/main")));
    }

    void presetsAtMostFourAndKeptApartFromCaptions()
    {
        // Five presets and no stream, against four buttons.
        SetCameras({Camera(0, QStringLiteral("Main"), QString(), QStringLiteral("A&B;2;3;4;5"))});
        ShowWithCamera(QStringLiteral("Main"));
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->Presets(), QStringLiteral("A&B;2;3;4;5"), kWait);
        for (int i = 0; i < 4; ++i)
            QVERIFY(FFrame->PresetButton(i)->isVisible());
        // A lone '&' in a button caption would be a mnemonic, so it is doubled; PresetOf and the
        // sent body keep the raw name.
        QCOMPARE(FFrame->PresetButton(0)->text(), QStringLiteral("A&&B"));
        QCOMPARE(FFrame->PresetOf(0), QStringLiteral("A&B"));
        FFrame->PresetButton(0)->click();
        QTRY_COMPARE_WITH_TIMEOUT(Sent("SetCameraPreset").size(), 1, kWait);
        QVERIFY(Sent("SetCameraPreset").first().contains("\"Preset\":\"A&B\""));
    }

    void cameraGoneKeepsVideoAndNameHidesPresets()
    {
        ShowWithCamera(QStringLiteral("Main"));
        QVERIFY(FFrame->PresetButton(0)->isVisible());
        SetCameras({});
        // An empty list empties the combo and hides the presets, yet the page keeps the last name
        // and stream.
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->CameraBox()->count(), 0, kWait);
        QVERIFY(FFrame->PresetButton(0)->isHidden());
        QCOMPARE(FFrame->CamName(), QStringLiteral("Main"));
        QCOMPARE(FFrame->VideoFrame()->MRL(), FCamera->url(QStringLiteral("/main")));
    }

    void emptyLocationStopsThePreviousVideo()
    {
        ShowWithCamera(QStringLiteral("Main"));
        SetCameras({Camera(0, QStringLiteral("Main"), QString())});
        QTRY_VERIFY_WITH_TIMEOUT(FFrame->VideoFrame()->MRL().isEmpty(), kWait);
        QCOMPARE(FFrame->VideoFrame()->Player()->State(), TnukVideoPlayer::TState::Stopped);
    }

    void togglesFollowTheServerAndSendTheirList()
    {
        // The server follows vest 1, in upper case.
        SetCameras(
            {Camera(0, QStringLiteral("Main"), QString(), QString(), FVests.at(1).toUpper())});
        ShowWithCamera(QStringLiteral("Main"));
        QTRY_VERIFY_WITH_TIMEOUT(FollowedOf(1), kWait); // case does not matter
        QVERIFY(!FollowedOf(0));
        // 2 with some athletes followed; the header test shows 1 with all and 0 with none.
        QCOMPARE(FFrame->AthleteHeader()->FollowedImage(), 2);
        // Refreshes set the toggles without a command.
        QTest::qWait(300);
        // After 300 ms of refreshes, none has sent a follow command.
        QCOMPARE(Sent("SetFollowTransponders").size(), 0);

        // A tap on row 0's toggle sends both.
        QTableView *view = FFrame->AthleteView();
        const QRect cell
            = view->visualRect(FFrame->AthleteModel()->index(0, TmodFollowingFrame::tvTPFollowing));
        // Row 0 toggled on, so the list sent holds both vests in row order joined by ';'.
        Click(view->viewport(), cell.center());
        QTRY_COMPARE_WITH_TIMEOUT(Sent("SetFollowTransponders").size(), 1, kWait);
        QVERIFY2(Sent("SetFollowTransponders")
                     .first()
                     .contains("\"VestIDs\" : \"" + FVests.at(0).toUtf8() + ';'
                               + FVests.at(1).toUtf8() + '"'),
                 Sent("SetFollowTransponders").first().constData());
    }

    void headerToggleFollowsAllOrNone()
    {
        SetCameras({Camera(0, QStringLiteral("Main"), QString(), QString(), FVests.join(u';'))});
        ShowWithCamera(QStringLiteral("Main"));
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->AthleteHeader()->FollowedImage(), 1, kWait);
        // With all followed, a header click clears every toggle and sends an empty list.
        FFrame->tvTPFollowingHeaderClick();
        QCOMPARE(FFrame->AthleteHeader()->FollowedImage(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(Sent("SetFollowTransponders").size(), 1, kWait);
        QVERIFY(Sent("SetFollowTransponders").first().contains("\"VestIDs\" : \"\""));

        SetCameras({Camera(0, QStringLiteral("Main"), QString())});
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->AthleteHeader()->FollowedImage(), 0, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!FollowedOf(0), kWait);
        // With none followed, a click follows all and sends every vest.
        FFrame->tvTPFollowingHeaderClick();
        QCOMPARE(FFrame->AthleteHeader()->FollowedImage(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(Sent("SetFollowTransponders").size(), 2, kWait);
        QVERIFY(Sent("SetFollowTransponders")
                    .last()
                    .contains("\"VestIDs\" : \"" + FVests.join(u';').toUtf8() + '"'));
    }

    void gridRebuiltWhenTheActiveVestsChange()
    {
        QAbstractItemModelTester tester(FFrame->AthleteModel());
        ShowWithCamera(QStringLiteral("Main"));
        QSignalSpy inserted(FFrame->AthleteModel(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(FFrame->AthleteModel(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(FFrame->AthleteModel(), &QAbstractItemModel::dataChanged);
        // An inactive player on the list: the grid stays as it is.
        TnukPlayer *first = DataManager->GetPlayers()->Item(0);
        const QString vest = first->VestID();
        first->SetActive(false);
        // SelectCamera(0) refreshes the grid from the client's players; the inactive one leaves a
        // row.
        FFrame->SelectCamera(0);
        QCOMPARE(FFrame->AthleteModel()->rowCount(), int(FVests.size()) - 1);
        const int rows = FFrame->AthleteModel()->rowCount();
        inserted.clear();
        removed.clear();
        // Selecting again with the same active set neither inserts nor removes rows.
        for (int i = 0; i < 3; ++i)
            FFrame->SelectCamera(0);
        QCOMPARE(inserted.size() + removed.size(), 0);
        QCOMPARE(FFrame->AthleteModel()->rowCount(), rows);

        // The same number of players with another vest: the grid shows it.
        first->SetActive(true);
        // Reactivated under vest X99, row 0 shows the new vest and dataChanged fires.
        first->SetVestID(QStringLiteral("X99"));
        changed.clear();
        FFrame->SelectCamera(0);
        QCOMPARE(FFrame->AthleteModel()->Cell(0, TmodFollowingFrame::tvTPVestID).toString(),
                 QStringLiteral("X99"));
        QVERIFY(!changed.isEmpty());
        // Restored so later tests still match FVests.
        first->SetVestID(vest);
    }

    // Switched to a server where nothing listens, the list keeps no athlete
    // of the server before, though no camera is left to select.
    void athletesGoWithTheirServer()
    {
        ShowWithCamera(QStringLiteral("Main"));
        // Picks the port, resets the client's system state and pings at once rather than waiting
        // for the next ping.
        const auto switchTo = [](int aPort) {
            SelectOnlyLoopbackServer(aPort);
            DataManager->DoSystemStateReset();
            DataManager->DoPing();
        };
        // Whatever the checks below find, the next test talks to the live server.
        const auto backToLive = qScopeGuard([&] { switchTo(FServer->port()); });
        // Nothing answers there, so cameras and athletes are cleared.
        switchTo(TnukFakeHttpServer::unusedPort());
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->CameraBox()->count(), 0, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->AthleteModel()->rowCount(), 0, kWait);

        switchTo(FServer->port());
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->AthleteModel()->rowCount(), int(FVests.size()), kWait);
    }

    void zoomButtonsSendWhilePressed()
    {
        ShowWithCamera(QStringLiteral("Main"));
        // Zoom in sends speed -100 as soon as the button is pressed.
        QTest::mousePress(FFrame->ZoomInButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Sent("SetPTZSpeed").size(), 1, kWait);
        QVERIFY(Sent("SetPTZSpeed").last().contains("\"ZoomSpeed\":\"-100\""));
        // Release sends zero pan, tilt and zoom.
        QTest::mouseRelease(FFrame->ZoomInButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Sent("SetPTZSpeed").size(), 2, kWait);
        QVERIFY(Sent("SetPTZSpeed")
                    .last()
                    .contains("\"PanSpeed\":\"0\",\"TiltSpeed\":\"0\" , \"ZoomSpeed\":\"0\""));
        QTest::mousePress(FFrame->ZoomOutButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Sent("SetPTZSpeed").size(), 3, kWait);
        QVERIFY(Sent("SetPTZSpeed").last().contains("\"ZoomSpeed\":\"100\""));
        // Leaving the button without a release also stops the zoom.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(FFrame->ZoomOutButton(), &leave);
        QTRY_COMPARE_WITH_TIMEOUT(Sent("SetPTZSpeed").size(), 4, kWait);
        QVERIFY(Sent("SetPTZSpeed").last().contains("\"ZoomSpeed\":\"0\""));
    }
};

NUK_TEST_MAIN(tst_modFollowing)
#include "tst_modFollowing.moc"
