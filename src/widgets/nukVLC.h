#pragma once

#include "nukVideoPlayer.h"

#include <QFrame>
#include <QPoint>
#include <QSize>

#include <functional>
#include <utility>

class TnukVLCFrame;

// The picture of the video frame: the player's newest frame, which the player
// delivers at the size it is shown (the widget's size, keeping the stream's
// aspect ratio), copied 1:1; and over it what is wrong with the stream while
// something is. Its mouse events go to the video frame's handlers.
class TnukVideoView : public QWidget
{
    Q_OBJECT
public:
    TnukVideoView(TnukVLCFrame *aFrame, TnukVideoPlayer *aPlayer, QWidget *aParent);

    // The text shown over the picture now; empty while frames arrive.
    QString StatusText() const;

    // The widget's size in device pixels: the box the frames are scaled to.
    QSize DeviceSize() const;

protected:
    void paintEvent(QPaintEvent *anEvent) override;
    void resizeEvent(QResizeEvent *anEvent) override;
    void mousePressEvent(QMouseEvent *anEvent) override;
    void mouseMoveEvent(QMouseEvent *anEvent) override;
    void mouseReleaseEvent(QMouseEvent *anEvent) override;
    void leaveEvent(QEvent *anEvent) override;

private:
    TnukVLCFrame *FFrame;
    TnukVideoPlayer *FPlayer;
};

// The video frame of the camera-following page: plays the chosen camera's
// RTSP stream and turns drags on the picture into pan and tilt speeds of
// that camera.
class TnukVLCFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TnukVLCFrame(QWidget *anOwner = nullptr);
    TnukVLCFrame(const TnukVideoPlayer::TTimings &aTimings, QWidget *anOwner);
    ~TnukVLCFrame() override;

    // aCamName is always taken; the stream starts only when aMRL differs from
    // the one playing, so the same location again does not restart it. An
    // empty location, and one that is not rtsp:// or rtsps://, stops the
    // player (the previous camera's video must not go on under a new name).
    void Play(const QString &aMRL, const QString &aCamName);
    // Returns at once; the next Play of any location starts it again.
    void Stop();

    // The mouse on the picture, in its pixels.
    void VLCPlayerMouseDown(Qt::MouseButton aButton, QPoint aPos);
    void VLCPlayerMouseMove(QPoint aPos);
    void VLCPlayerMouseUp();
    void VLCPlayerMouseLeave();

    // Pan and tilt of a point of a picture of aSize: the centre stands
    // still, the edges are full speed, right and down positive. Pan is
    // rounded (halves to even), tilt truncated toward zero; both -100..100.
    static std::pair<int, int> PanTiltOf(QPoint aPos, QSize aSize);

    const QString &MRL() const { return FMRL; }
    const QString &CamName() const { return FCamName; }
    bool LeftMouseButtonDown() const { return FLeftMouseButtonDown; }
    TnukVideoPlayer *Player() const { return FPlayer; }
    TnukVideoView *VLCPlayer() const { return FView; }

    // Called after each paint of a frame with the frame painted (latency
    // measurements).
    using TPaintObserver = std::function<void(const QImage &)>;
    void SetPaintObserver(TPaintObserver anObserver) { FPaintObserver = std::move(anObserver); }
    const TPaintObserver &PaintObserver() const { return FPaintObserver; }

private:
    void SendSpeed(int aPan, int aTilt, int aZoom);

    TnukVideoPlayer *FPlayer = nullptr;
    TnukVideoView *FView = nullptr;
    QString FMRL;
    QString FCamName;
    bool FLeftMouseButtonDown = false;
    TPaintObserver FPaintObserver;
};
