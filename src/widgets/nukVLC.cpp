/*
 * Plays a camera's stream in a view and turns left-button drags on it into pan and tilt speeds for
 * that camera. TnukVLCFrame owns the player and the view in a margin-free layout. The view
 * repaints on each frame or state change of the player, painting the newest frame centred with
 * black bars and a status text over it. It hands its mouse events back to the frame. While the
 * left button is held, each move sends PanTiltOf's speeds for the camera named in the last Play,
 * and a release or a leave sends zero.
 */
#include "nukVLC.h"

#include "nukStateObject.h"
#include "nukUtils.h"
#include "nukWebInterfaceTypes.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TnukVideoView::TnukVideoView(TnukVLCFrame *aFrame, TnukVideoPlayer *aPlayer, QWidget *aParent)
    : QWidget(aParent)
    , FFrame(aFrame)
    , FPlayer(aPlayer)
{
    setObjectName(QStringLiteral("VLCPlayer"));
    // paintEvent covers every pixel, with the frame plus bars or an all-black fill, so Qt need not
    // clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 48);
    connect(FPlayer, &TnukVideoPlayer::FrameArrived, this, qOverload<>(&QWidget::update));
    connect(FPlayer, &TnukVideoPlayer::StateChanged, this, qOverload<>(&QWidget::update));
}

QString TnukVideoView::StatusText() const
{
    switch (FPlayer->Problem()) {
    case TnukVideoPlayer::TState::Lost: return tr("No signal - reconnecting");
    case TnukVideoPlayer::TState::Frozen: return tr("Picture frozen - reconnecting");
    default: break;
    }
    switch (FPlayer->State()) {
    case TnukVideoPlayer::TState::Stopped: return tr("No video");
    case TnukVideoPlayer::TState::Connecting: return tr("Connecting...");
    default: return QString();
    }
}

QSize TnukVideoView::DeviceSize() const
{
    const qreal ratio = devicePixelRatioF();
    // Rounded rather than truncated: a width of 101 at ratio 1.5 is 151.5 and gives 152 device
    // pixels.
    return QSize(qRound(width() * ratio), qRound(height() * ratio));
}

void TnukVideoView::resizeEvent(QResizeEvent *anEvent)
{
    QWidget::resizeEvent(anEvent);
    // The frames come at the size they are shown in, so the paint copies
    // them instead of scaling each one.
    FPlayer->SetShownSize(DeviceSize());
}

void TnukVideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QImage frame = FPlayer->Frame();
    QRect picture; // in device pixels
    if (!frame.isNull()) {
        const QSize device = DeviceSize();
        // Frames still on their way at the old size (a resize renegotiates
        // with the next frame) are scaled for as long as they come.
        picture.setSize(frame.size() == TnukVideoPlayer::FittedSize(FPlayer->StreamSize(), device)
                            ? frame.size()
                            : frame.size().scaled(device, Qt::KeepAspectRatio));
        // Centred in device pixels: a 1200x900 picture in a 1600x900 widget starts at x = 200.
        picture.moveCenter(QRect(QPoint(), device).center());
        const qreal ratio = devicePixelRatioF();
        // The painter works in logical pixels, so the device rectangle is divided back by the
        // ratio.
        const QRectF target(picture.x() / ratio, picture.y() / ratio, picture.width() / ratio,
                            picture.height() / ratio);
        // A plain unscaled copy is possible only when neither the frame's size nor the pixel ratio
        // calls for scaling.
        if (picture.size() == frame.size() && ratio == 1.0) {
            painter.drawImage(picture.topLeft(), frame);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, frame);
        }
        // Black only beside the picture: filling under it too would write
        // every pixel twice.
        const QRegion bars = QRegion(rect()).subtracted(target.toAlignedRect());
        // toAlignedRect rounds the picture outward, so the bars never paint over a pixel the
        // picture partly covers.
        for (const QRect &bar : bars)
            painter.fillRect(bar, Qt::black);
    } else {
        painter.fillRect(rect(), Qt::black);
    }
    const QString status = StatusText();
    if (!status.isEmpty()) {
        // Without a frame the background is already black; with one, a translucent veil keeps the
        // text readable.
        if (!frame.isNull())
            painter.fillRect(rect(), QColor(0, 0, 0, 140));
        QFont font = this->font();
        font.setPointSizeF(font.pointSizeF() * 1.5);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(0xFF, 0xC8, 0x40));
        painter.drawText(rect(), int(Qt::AlignCenter | Qt::TextWordWrap), status);
    }
    // The observer sees only frames that were painted, never a paint of plain black.
    if (!frame.isNull() && FFrame->PaintObserver())
        FFrame->PaintObserver()(frame);
}

void TnukVideoView::mousePressEvent(QMouseEvent *anEvent)
{
    // The position is in logical widget pixels, the same units as the FView->size() that PanTiltOf
    // compares it with.
    FFrame->VLCPlayerMouseDown(anEvent->button(), anEvent->position().toPoint());
}

void TnukVideoView::mouseMoveEvent(QMouseEvent *anEvent)
{
    // A held button keeps the mouse with this widget, and Qt tells of the
    // leaving only at the release: a drag off the picture is a leave now.
    const QPoint pos = anEvent->position().toPoint();
    if (FFrame->LeftMouseButtonDown() && !rect().contains(pos))
        FFrame->VLCPlayerMouseLeave();
    else
        FFrame->VLCPlayerMouseMove(pos);
}

void TnukVideoView::mouseReleaseEvent(QMouseEvent *)
{
    FFrame->VLCPlayerMouseUp();
}

void TnukVideoView::leaveEvent(QEvent *anEvent)
{
    QWidget::leaveEvent(anEvent);
    FFrame->VLCPlayerMouseLeave();
}

// ---------------------------------------------------------------------------

TnukVLCFrame::TnukVLCFrame(QWidget *anOwner)
    : TnukVLCFrame(TnukVideoPlayer::TTimings(), anOwner)
{}

// The player is made before the view, because the view's constructor connects to the player's
// signals.
TnukVLCFrame::TnukVLCFrame(const TnukVideoPlayer::TTimings &aTimings, QWidget *anOwner)
    : QFrame(anOwner)
{
    setObjectName(QStringLiteral("nukVLCFrame"));
    setFrameShape(QFrame::NoFrame);
    FPlayer = new TnukVideoPlayer(aTimings, this);
    FView = new TnukVideoView(this, FPlayer, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FView);
}

TnukVLCFrame::~TnukVLCFrame()
{
    // The frame callback is cut off before the picture goes.
    FPlayer->Stop();
}

void TnukVLCFrame::Play(const QString &aMRL, const QString &aCamName)
{
    FCamName = aCamName;
    // The camera name is stored before this check, so a new name on the same stream takes effect
    // without restarting it.
    if (aMRL == FMRL)
        return;
    FMRL = aMRL;
    if (aMRL.isEmpty())
        FPlayer->Stop();
    else
        FPlayer->Play(aMRL); // stops and logs a location it refuses
}

void TnukVLCFrame::Stop()
{
    FPlayer->Stop();
    FMRL.clear();
    // Clearing the location lets the next Play of the same one start again. Clearing the button
    // keeps later moves from sending speeds.
    FLeftMouseButtonDown = false;
}

// Example for 200x100: (150, 75) gives halfW 100 and halfH 50, so pan = 50 and tilt = 25*100/50 =
// 50; (0, 0) gives -100, -100. For halves, width 400 at x = 201 gives 0.5, which rounds to 0, and
// x = 203 gives 1.5, which rounds to 2. Points dragged past the edge clamp to ±100.
std::pair<int, int> TnukVLCFrame::PanTiltOf(QPoint aPos, QSize aSize)
{
    const double halfW = aSize.width() / 2.0;
    const double halfH = aSize.height() / 2.0;
    // A widget with no area yields no motion instead of a division by zero.
    if (halfW <= 0 || halfH <= 0)
        return {0, 0};
    const double pan = (aPos.x() - halfW) * 100 / halfW;
    const double tilt = (aPos.y() - halfH) * 100 / halfH;
    const auto clamp = [](double v) { return int(std::clamp(v, -100.0, 100.0)); };
    return {clamp(double(RoundHalfEven(std::clamp(pan, -1000.0, 1000.0)))),
            clamp(std::trunc(tilt))};
}

void TnukVLCFrame::VLCPlayerMouseDown(Qt::MouseButton aButton, QPoint aPos)
{
    // Any other button clears the flag, so the following moves send nothing.
    FLeftMouseButtonDown = aButton == Qt::LeftButton;
    VLCPlayerMouseMove(aPos);
}

void TnukVLCFrame::VLCPlayerMouseMove(QPoint aPos)
{
    if (!FLeftMouseButtonDown)
        return;
    const auto [pan, tilt] = PanTiltOf(aPos, FView->size());
    SendSpeed(pan, tilt, 0);
}

void TnukVLCFrame::VLCPlayerMouseUp()
{
    FLeftMouseButtonDown = false;
    // Zero speeds stop the camera where it is.
    SendSpeed(0, 0, 0);
}

void TnukVLCFrame::VLCPlayerMouseLeave()
{
    FLeftMouseButtonDown = false;
    SendSpeed(0, 0, 0);
}

void TnukVLCFrame::SendSpeed(int aPan, int aTilt, int aZoom)
{
    // Without a DataManager no speed is sent.
    if (DataManager)
        DataManager->DoSetPanTiltZoomSpeed(FCamName, aPan, aTilt, aZoom);
}
