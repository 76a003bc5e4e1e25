// The video frame against the fake camera (RTSP on loopback) and the fake
// tracking server: live frames, a stop that does not wait, a camera that dies
// and comes back, a frozen camera, refused locations, and drags on the
// picture that steer the camera and end with a stop.

#include "nukFakeModuleManager.h"
#include "nukFakeRtspServer.h"
#include "nukFakeServerSelection.h"
#include "nukFakeTrackingServer.h"
#include "nukFastTimings.h"
#include "nukGUIUtils.h"
#include "nukVLC.h"
#include "nukWebInterfaceClient.h"

#include <QMouseEvent>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

const int kWait = 30000; // generous: the machine may be loaded

// One SetPTZSpeed request's pan, tilt and zoom. The defaulted == lets QCOMPARE compare whole lists
// of them.
struct TSpeed
{
    int Pan, Tilt, Zoom;
    bool operator==(const TSpeed &) const = default;
};

// The speeds of the SetPTZSpeed requests the server received, in order.
QList<TSpeed> ReceivedSpeeds(const TnukFakeTrackingServer &aServer)
{
    // The pattern depends on the body's exact spacing, including the blank on each side of the
    // comma before ZoomSpeed. A body that does not match is recorded as 999, 999, 999, so it still
    // counts and makes any list comparison fail. Being static, the expression is built once.
    static const QRegularExpression value(QStringLiteral(
        "\"PanSpeed\":\"(-?\\d+)\",\"TiltSpeed\":\"(-?\\d+)\" , \"ZoomSpeed\":\"(-?\\d+)\""));
    QList<TSpeed> speeds;
    for (const QByteArray &body : aServer.bodies(QStringLiteral("SetPTZSpeed"))) {
        const QRegularExpressionMatch m = value.match(QString::fromUtf8(body));
        if (m.hasMatch())
            speeds.append({m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()});
        else
            speeds.append({999, 999, 999});
    }
    return speeds;
}

// The event is built by hand and delivered synchronously with sendEvent, which lets the caller
// choose the changed button and the held buttons separately, as a move with the left button down
// needs. The global position is mapped from aPos.
void SendMouse(QWidget *aWidget, QEvent::Type aType, QPoint aPos, Qt::MouseButton aButton,
               Qt::MouseButtons aButtons)
{
    QMouseEvent event(aType, QPointF(aPos), aWidget->mapToGlobal(QPointF(aPos)), aButton, aButtons,
                      Qt::NoModifier);
    QApplication::sendEvent(aWidget, &event);
}

} // namespace

// This lets QList<TSpeed> serve as a QTest data column.
Q_DECLARE_METATYPE(QList<TSpeed>)

class tst_nukVLC : public QObject
{
    Q_OBJECT

private:
    // Stored into the global ModuleManager for the whole run. Its log lines, read through Lines(),
    // are cleared before each test.
    TnukFakeModuleManager FManager;
    std::unique_ptr<TdmGuiUtils> FGuiUtils;
    // The server and camera live across all tests. The frame is made anew in init and dropped in
    // cleanup.
    std::unique_ptr<TnukFakeTrackingServer> FServer;
    std::unique_ptr<TnukFakeRtspServer> FCamera;
    std::unique_ptr<TnukVLCFrame> FFrame;

    // Valid only while FFrame exists, that is between init and cleanup.
    TnukVideoPlayer *Player() const { return FFrame->Player(); }
    // Waits up to kWait for the first decoded frame, then requires the Playing state.
    void PlayUntilFrames()
    {
        FFrame->Play(FCamera->url(), QStringLiteral("Cam1"));
        QTRY_VERIFY_WITH_TIMEOUT(Player()->FrameCount() > 0, kWait);
        QCOMPARE(Player()->State(), TnukVideoPlayer::TState::Playing);
    }

private Q_SLOTS:
    // The availability check comes first so that a missing video backend is reported by name. The
    // fake module manager and the loopback-only server selection are in place before the web
    // client is built with FastTimings(50, 50).
    void initTestCase()
    {
        QString missing;
        QVERIFY2(TnukVideoPlayer::Available(&missing), qPrintable(missing));
        FGuiUtils = std::make_unique<TdmGuiUtils>();
        ModuleManager.store(&FManager);
        FServer = std::make_unique<TnukFakeTrackingServer>();
        QVERIFY(FServer->isRunning());
        FServer->loadSample();
        SelectOnlyLoopbackServer(FServer->port());
        DataManager = std::make_unique<TnukWebInterfaceClient>(FastTimings(50, 50));
        FCamera = std::make_unique<TnukFakeRtspServer>();
        QVERIFY(FCamera->isRunning());
    }
    // The frame and camera go first. Stop does not wait for the pipeline, so stops still pending
    // are awaited before the client, the server and the global module manager are dropped.
    void cleanupTestCase()
    {
        FFrame.reset();
        FCamera.reset();
        QVERIFY(TnukVideoPlayer::WaitForPendingStops(kWait));
        DataManager.reset();
        FServer.reset();
        ModuleManager.store(nullptr);
    }
    // Each test starts with a running, unfrozen camera, a server with no injected failures or
    // logged requests, an empty log, and a fresh 400 by 300 frame that is shown and exposed.
    void init()
    {
        if (!FCamera->isRunning())
            QVERIFY(FCamera->restart());
        FCamera->setFrozen(false);
        FServer->clearFailures();
        FServer->clearRequests();
        FManager.Clear();
        FFrame = std::make_unique<TnukVLCFrame>();
        FFrame->resize(400, 300);
        FFrame->show();
        QVERIFY(QTest::qWaitForWindowExposed(FFrame.get()));
    }
    void cleanup() { FFrame.reset(); }

    // PanTiltOf measures from the centre of a 400 by 300 picture, from -100 to 100. At (300,225),
    // 100 of the half-width 200 gives 50, and 75 of the half-height 150 gives 50. At (201,151),
    // pan 0.5 rounds to even 0 and tilt 0.67 is cut to 0. At (203,151), pan 1.5 rounds to 2. At
    // (200,148), tilt -1.33 is cut toward zero to -1. Points outside clamp to ±100.
    void panTiltOfAPoint_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("pan");
        QTest::addColumn<int>("tilt");
        QTest::newRow("right edge") << QPoint(400, 150) << 100 << 0;
        QTest::newRow("top left") << QPoint(0, 0) << -100 << -100;
        QTest::newRow("half way") << QPoint(300, 225) << 50 << 50;
        QTest::newRow("0.5 to even, 0.67 cut") << QPoint(201, 151) << 0 << 0;
        QTest::newRow("1.5 to even") << QPoint(203, 151) << 2 << 0;
        QTest::newRow("outside clamps") << QPoint(900, -300) << 100 << -100;
        QTest::newRow("tilt cut toward zero") << QPoint(200, 148) << 0 << -1;
    }
    void panTiltOfAPoint()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, pan);
        QFETCH(int, tilt);
        QCOMPARE(TnukVLCFrame::PanTiltOf(pos, QSize(400, 300)), std::make_pair(pan, tilt));
    }

    // The decoded image must carry the fake camera's frame stamp, read using the stream width. The
    // shown picture must then change while more than five new frames arrive, with no status text
    // left over.
    void framesArriveAndThePictureChanges()
    {
        PlayUntilFrames();
        const QImage frame = Player()->Frame();
        QVERIFY(nuksim::TSimRtspServer::ReadFrameStamp(frame.constBits(), int(frame.bytesPerLine()),
                                                       frame.width(), frame.height(),
                                                       Player()->StreamSize().width())
                    .has_value());
        QTRY_VERIFY_WITH_TIMEOUT(!FFrame->VLCPlayer()->grab().toImage().isNull(), kWait);
        const QImage first = FFrame->VLCPlayer()->grab().toImage();
        const quint64 seen = Player()->FrameCount();
        QTRY_VERIFY_WITH_TIMEOUT(Player()->FrameCount() > seen + 5, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(FFrame->VLCPlayer()->grab().toImage() != first, kWait);
        QVERIFY(FFrame->VLCPlayer()->StatusText().isEmpty());
    }

    // The aspect ratio 384:216 into 400 by 300 gives 400 by 225. A 900 by 300 box gives about 533
    // by 300, a 520 by 700 box about 520 by 292, and a 200 by 180 box about 200 by 112.
    void framesFollowTheShownSizeAfterAResize_data()
    {
        // The camera sends 384 x 216 (16:9); the picture starts at 400 x 300.
        QTest::addColumn<QSize>("box");
        QTest::addColumn<bool>("larger");
        QTest::newRow("wide: the height bounds") << QSize(900, 300) << true;
        QTest::newRow("tall: the width bounds") << QSize(520, 700) << true;
        QTest::newRow("smaller than the stream") << QSize(200, 180) << false;
    }
    void framesFollowTheShownSizeAfterAResize()
    {
        QFETCH(QSize, box);
        QFETCH(bool, larger);
        const QSize stream(TnukFakeRtspServer::SmallPicture().Width,
                           TnukFakeRtspServer::SmallPicture().Height);
        PlayUntilFrames();
        QCOMPARE(Player()->StreamSize(), stream);
        // Scaled from the first frame on, not after a frame at the stream's size.
        QCOMPARE(Player()->Frame().size(), QSize(400, 225));

        FFrame->resize(box);
        QCOMPARE(FFrame->VLCPlayer()->size(), box);
        const quint64 before = Player()->FrameCount();
        QTRY_VERIFY_WITH_TIMEOUT(Player()->Frame().size() != QSize(400, 225), kWait);
        QVERIFY(Player()->FrameCount() > before);
        QCOMPARE(Player()->State(), TnukVideoPlayer::TState::Playing);
        const QImage frame = Player()->Frame();
        // Fits the box: one side fills it, the stream's shape kept to a pixel.
        QVERIFY2(frame.width() <= box.width() && frame.height() <= box.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height())));
        QVERIFY(frame.width() == box.width() || frame.height() == box.height());
        // The sides are compared cross-multiplied: width*216 and height*384 may differ by at most
        // 384, the stream's larger side, which amounts to about one pixel of height.
        QVERIFY(qAbs(frame.width() * stream.height() - frame.height() * stream.width())
                <= std::max(stream.width(), stream.height()));
        // The whole picture, scaled, not a part of it: the stamp strip at the
        // top left is there at its scaled size.
        if (larger)
            QVERIFY(nuksim::TSimRtspServer::ReadFrameStamp(frame.constBits(),
                                                           int(frame.bytesPerLine()), frame.width(),
                                                           frame.height(), stream.width())
                        .has_value());
        // Painted without a second scaling: the picture's pixels are the
        // frame's, centred, with black beside them.
        const QImage shown
            = FFrame->VLCPlayer()->grab().toImage().convertToFormat(QImage::Format_RGB888);
        // The frame-sized rectangle is centred in the box. The grabbed pixels there must equal the
        // frame exactly. A point beside it, at the left middle when the picture is narrower than
        // the box and otherwise at the top middle, is checked for black only when it lies outside
        // the picture.
        QRect picture(QPoint(), frame.size());
        picture.moveCenter(QRect(QPoint(), box).center());
        QCOMPARE(shown.copy(picture), frame.convertToFormat(QImage::Format_RGB888));
        const QPoint beside = picture.width() < box.width() ? QPoint(0, box.height() / 2)
                                                            : QPoint(box.width() / 2, 0);
        if (!picture.contains(beside))
            QCOMPARE(shown.pixelColor(beside), QColor(Qt::black));

        // Frames keep coming at the new size.
        const quint64 seen = Player()->FrameCount();
        QTRY_VERIFY_WITH_TIMEOUT(Player()->FrameCount() > seen + 3, kWait);
        QCOMPARE(Player()->Frame().size(), frame.size());
    }

    void stopReturnsAtOnce()
    {
        // A server that takes the connection and never answers: winding the
        // pipeline down has to give up on it, which the GUI must not wait for.
        QTcpServer silent;
        // The server listens on loopback and never answers, so the connection hangs while Stop is
        // timed.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        FFrame->Play(QStringLiteral("rtsp://127.0.0.1:%1/main").arg(silent.serverPort()),
                     QStringLiteral("Cam1"));
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), kWait);
        QElapsedTimer timer;
        timer.start();
        FFrame->Stop();
        // Stop must return within a second, leave the player Stopped and clear the location.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(Player()->State(), TnukVideoPlayer::TState::Stopped);
        QVERIFY(FFrame->MRL().isEmpty());

        // A playing stream stops as quickly, and no frame of it comes late.
        PlayUntilFrames();
        timer.restart();
        FFrame->Stop();
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        const quint64 frames = Player()->FrameCount();
        // After 300 ms the frame count is unchanged, so no frame arrived after Stop. The frame is
        // cleared and the status reads "No video".
        QTest::qWait(300);
        QCOMPARE(Player()->FrameCount(), frames);
        QVERIFY(Player()->Frame().isNull());
        QCOMPARE(FFrame->VLCPlayer()->StatusText(), QStringLiteral("No video"));
    }

    void cameraKilledAndRestartedComesBack()
    {
        PlayUntilFrames();
        FCamera->stop();
        // Stopping the camera must move Problem away from Playing, show a status and log a line
        // containing "reconnecting". After the restart, frames resume and the status clears
        // without any further call.
        QTRY_VERIFY_WITH_TIMEOUT(Player()->Problem() != TnukVideoPlayer::TState::Playing, kWait);
        QVERIFY(!FFrame->VLCPlayer()->StatusText().isEmpty());
        QVERIFY(FManager.Lines().join(u'\n').contains(QStringLiteral("reconnecting")));
        const quint64 frames = Player()->FrameCount();
        QVERIFY(FCamera->restart());
        QTRY_VERIFY_WITH_TIMEOUT(Player()->FrameCount() > frames, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(Player()->Problem(), TnukVideoPlayer::TState::Playing, kWait);
        QVERIFY(FFrame->VLCPlayer()->StatusText().isEmpty());
    }

    void frozenCameraTripsTheWatchdog()
    {
        PlayUntilFrames();
        const QImage live = FFrame->VLCPlayer()->grab().toImage();
        // The camera stays connected but sends no new pictures. The watchdog must trip, report
        // Frozen with its status text, and the shown picture must no longer be the live one.
        FCamera->setFrozen(true);
        QTRY_VERIFY_WITH_TIMEOUT(Player()->WatchdogTrips() >= 1, kWait);
        QCOMPARE(Player()->Problem(), TnukVideoPlayer::TState::Frozen);
        QCOMPARE(FFrame->VLCPlayer()->StatusText(),
                 QStringLiteral("Picture frozen - reconnecting"));
        QVERIFY(FFrame->VLCPlayer()->grab().toImage() != live);
        const quint64 frames = Player()->FrameCount();
        FCamera->setFrozen(false);
        QTRY_VERIFY_WITH_TIMEOUT(Player()->FrameCount() > frames, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(Player()->Problem(), TnukVideoPlayer::TState::Playing, kWait);
    }

    void locationsOtherThanRtspAreRefused_data()
    {
        QTest::addColumn<QString>("location");
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1/stream");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
        // The last row starts with a valid rtsp location and adds text after a blank; it must be
        // refused as a whole.
        QTest::newRow("option after a blank")
            << QStringLiteral("rtsp://127.0.0.1:1/main :sout=#file{dst=/tmp/x}");
    }
    void locationsOtherThanRtspAreRefused()
    {
        QFETCH(QString, location);
        PlayUntilFrames();
        // Refusing stops the previous stream yet still takes the new camera name. Repeating the
        // same refused Play must add no log line.
        FFrame->Play(location, QStringLiteral("Cam2"));
        // The previous camera's video does not go on under the new name.
        QCOMPARE(Player()->State(), TnukVideoPlayer::TState::Stopped);
        QCOMPARE(FFrame->CamName(), QStringLiteral("Cam2"));
        QVERIFY(FManager.Lines().join(u'\n').contains(QStringLiteral("not an rtsp:// location")));
        // Logged once, not at every refresh.
        const int lines = int(FManager.Lines().size());
        FFrame->Play(location, QStringLiteral("Cam2"));
        QCOMPARE(int(FManager.Lines().size()), lines);
    }

    void emptyLocationStopsSameLocationKeepsPlaying()
    {
        PlayUntilFrames();
        // The same location does not restart playback, since the current frame is still there. An
        // empty location stops the video but still takes the new name.
        FFrame->Play(FCamera->url(), QStringLiteral("Cam1"));
        QVERIFY(!Player()->Frame().isNull()); // not restarted
        QCOMPARE(Player()->State(), TnukVideoPlayer::TState::Playing);
        FFrame->Play(QString(), QStringLiteral("Cam2"));
        QCOMPARE(Player()->State(), TnukVideoPlayer::TState::Stopped);
        QCOMPARE(FFrame->CamName(), QStringLiteral("Cam2"));
    }

    // Through PanTiltOf on 400 by 300, the press at (300,225) gives 50,50, the move to (203,151)
    // gives 2,0, the move to (0,0) gives -100,-100, and the release sends the 0,0 stop. Zoom stays
    // 0. With a 400 ms delay, speeds that come while one request is still under way are replaced
    // by the latest one, so only the stop follows the first.
    void dragSteersAndEndsWithTheStop_data()
    {
        QTest::addColumn<int>("serverDelayMs");
        QTest::addColumn<QList<TSpeed>>("expected");
        QTest::newRow("quick server: every speed, in order")
            << 0 << QList<TSpeed>{{50, 50, 0}, {2, 0, 0}, {-100, -100, 0}, {0, 0, 0}};
        // While the first is under way the others wait, and only the latest.
        QTest::newRow("slow server: the first, then the stop")
            << 400 << QList<TSpeed>{{50, 50, 0}, {0, 0, 0}};
    }
    void dragSteersAndEndsWithTheStop()
    {
        QFETCH(int, serverDelayMs);
        QFETCH(QList<TSpeed>, expected);
        if (serverDelayMs > 0)
            FServer->setFailure(QStringLiteral("SetPTZSpeed"), nuksim::TSimFailure::Delay,
                                serverDelayMs);
        // An empty location plays nothing but sets the camera name Cam1 that appears in each
        // request body, so steering works without a stream.
        FFrame->Play(QString(), QStringLiteral("Cam1"));
        QWidget *picture = FFrame->VLCPlayer();
        QCOMPARE(picture->size(), QSize(400, 300));
        // A quick server answers each before the next move.
        auto step = [&](QEvent::Type aType, QPoint aPos, Qt::MouseButton aButton,
                        Qt::MouseButtons aButtons, int aCount) {
            SendMouse(picture, aType, aPos, aButton, aButtons);
            if (serverDelayMs == 0)
                QTRY_COMPARE_WITH_TIMEOUT(int(ReceivedSpeeds(*FServer).size()), aCount, kWait);
        };
        step(QEvent::MouseButtonPress, {300, 225}, Qt::LeftButton, Qt::LeftButton, 1);
        step(QEvent::MouseMove, {203, 151}, Qt::NoButton, Qt::LeftButton, 2);
        step(QEvent::MouseMove, {0, 0}, Qt::NoButton, Qt::LeftButton, 3);
        step(QEvent::MouseButtonRelease, {0, 0}, Qt::LeftButton, Qt::NoButton, 4);
        QTRY_COMPARE_WITH_TIMEOUT(ReceivedSpeeds(*FServer).size(), expected.size(), kWait);
        // Waiting twice the delay plus 100 ms shows that no request comes after the stop.
        QTest::qWait(serverDelayMs * 2 + 100); // nothing comes after the stop
        QCOMPARE(ReceivedSpeeds(*FServer), expected);
        QVERIFY(FServer->lastBody(QStringLiteral("SetPTZSpeed")).contains("\"Camera\": \"Cam1\""));
    }

    void leavingThePictureDuringADragStopsAtOnce()
    {
        FFrame->Play(QString(), QStringLiteral("Cam1"));
        QWidget *picture = FFrame->VLCPlayer();
        // A press at the right edge gives pan 100 and tilt 0. A move to x = 450 lies outside the
        // 400-pixel width, so the drag ends and the stop goes out at once. The later move back
        // inside, with the button still held, sends nothing.
        SendMouse(picture, QEvent::MouseButtonPress, {400, 150}, Qt::LeftButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(int(ReceivedSpeeds(*FServer).size()), 1, kWait);
        // The button is still down; Qt would tell of the leave only at the release.
        SendMouse(picture, QEvent::MouseMove, {450, 150}, Qt::NoButton, Qt::LeftButton);
        QVERIFY(!FFrame->LeftMouseButtonDown());
        QTRY_COMPARE_WITH_TIMEOUT(int(ReceivedSpeeds(*FServer).size()), 2, kWait);
        SendMouse(picture, QEvent::MouseMove, {300, 150}, Qt::NoButton, Qt::LeftButton);
        QTest::qWait(200);
        QCOMPARE(ReceivedSpeeds(*FServer), (QList<TSpeed>{{100, 0, 0}, {0, 0, 0}}));
    }

    void otherButtonsSendNothingUntilLeave()
    {
        FFrame->Play(QString(), QStringLiteral("Cam1"));
        QWidget *picture = FFrame->VLCPlayer();
        // A right-button press and move send no speed. A Leave event alone is enough to send the
        // 0,0 stop.
        SendMouse(picture, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::RightButton);
        SendMouse(picture, QEvent::MouseMove, {20, 20}, Qt::NoButton, Qt::RightButton);
        QTest::qWait(200);
        QCOMPARE(ReceivedSpeeds(*FServer).size(), 0);
        // Leaving sends the stop also without a drag.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(picture, &leave);
        QTRY_COMPARE_WITH_TIMEOUT(ReceivedSpeeds(*FServer), (QList<TSpeed>{{0, 0, 0}}), kWait);
    }
};

NUK_TEST_MAIN(tst_nukVLC)
#include "tst_nukVLC.moc"
