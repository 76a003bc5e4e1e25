/*
 * Touch-sized controls and helpers. TouchScaleAfter turns the shell's scale factor into scale 1 or
 * 2, and two functions set up and detect QScroller swipe scrolling on a scroll area's viewport.
 * TnukPressAndHold filters its widget's mouse events and starts a single-shot timer on a left
 * press. On timeout it sends a release outside the widget, emits Held, and then swallows the rest
 * of that press. TnukToggleSwitch paints its track, knob, state text and caption itself.
 * TnukSpinField puts a button-less QSpinBox between minus and plus buttons; it takes typed values
 * only when editing ends and refuses out-of-range ones with Rejected.
 */
#include "nukTouchControls.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScroller>
#include <QScrollerProperties>
#include <QSpinBox>
#include <QStyleHints>
#include <QStyleOption>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace {

constexpr int kTrackHeight = 28;
constexpr int kTrackMinWidth = 64;
constexpr int kSpacing = 8;
constexpr int kTouchHeight = 36;

} // namespace

// A factor of 2 or more gives 2, a positive factor up to 0.5 gives 1, and any other factor (1, 0,
// a negative one, or one in between) keeps aScale. For example, (1, 2.0) gives 2, (2, 0.5) gives 1
// and (2, 1.0) gives 2.
int TouchScaleAfter(int aScale, double aScaleFactor)
{
    if (aScaleFactor >= 2)
        return 2;
    if (aScaleFactor > 0 && aScaleFactor <= 0.5)
        return 1;
    return aScale;
}

void EnableSwipeScrolling(QAbstractScrollArea *aArea)
{
    if (!aArea)
        return;
    // Item by item, a swipe would jump from row to row instead of following
    // the finger.
    if (auto *view = qobject_cast<QAbstractItemView *>(aArea)) {
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    }
    QWidget *viewport = aArea->viewport();
    // Touches that the viewport does not take come to it as left-button
    // presses, so the mouse gesture serves both; a touch gesture would leave
    // a mouse drag selecting rows instead.
    QScroller::grabGesture(viewport, QScroller::LeftMouseButtonGesture);
    QScroller *scroller = QScroller::scroller(viewport);
    QScrollerProperties properties = scroller->scrollerProperties();
    // An overshoot moves the viewport itself, away from the views and
    // headers that share its scroll bars.
    const QVariant off = QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff);
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, off);
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, off);
    scroller->setScrollerProperties(properties);
}

bool SwipeScrolls(const QAbstractScrollArea *aArea)
{
    // Both a scroller on the viewport and a grabbed gesture are needed; a gesture type of 0 means
    // that nothing was grabbed.
    return aArea && QScroller::hasScroller(aArea->viewport())
           && QScroller::grabbedGesture(aArea->viewport()) != Qt::GestureType(0);
}

// --- TnukPressAndHold

TnukPressAndHold::TnukPressAndHold(QWidget *aWatched)
    : QObject(aWatched)
    , FWatched(aWatched)
    , FTimer(new QTimer(this))
{
    // One timeout per press; every left press restarts the timer.
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, &TnukPressAndHold::Timeout);
    aWatched->installEventFilter(this);
}

void TnukPressAndHold::Timeout()
{
    // FWatched is a QPointer and reads null once the widget is gone, so the local copy is checked
    // before it is used.
    QWidget *watched = FWatched;
    if (!watched)
        return;
    // This is set before the release is sent, so that the filter swallows the later moves and the
    // real release of this press.
    FFired = true;
    // The widget ends its press outside itself, without a click.
    {
        // At (-1, -1) the release lies outside the widget's rect, so a button does not count it as
        // a click.
        const QPointF outside(-1, -1);
        QMouseEvent release(QEvent::MouseButtonRelease, outside, watched->mapToGlobal(outside),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        // While this flag is set, the filter lets the synthetic release through unchanged instead
        // of stopping the timer or swallowing it.
        FSendingRelease = true;
        QCoreApplication::sendEvent(watched, &release);
        FSendingRelease = false;
    }
    // FPos is in the widget's coordinates at the press; Held gets it in global coordinates.
    Q_EMIT Held(watched->mapToGlobal(FPos));
}

bool TnukPressAndHold::eventFilter(QObject *aWatched, QEvent *anEvent)
{
    // Events of other objects, and the release sent by Timeout, pass through untouched.
    if (aWatched != FWatched || FSendingRelease)
        return QObject::eventFilter(aWatched, anEvent);
    switch (anEvent->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(anEvent);
        if (mouse->button() == Qt::LeftButton) {
            FPos = mouse->position().toPoint();
            FFired = false;
            // A new left press clears FFired and waits for the platform's press-and-hold interval.
            FTimer->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(anEvent);
        // A move farther than the start-drag distance (Manhattan) from the press cancels the hold.
        // With a distance of 10, a move from (10,10) to (16,15) is 11 away and cancels it.
        if (FTimer->isActive()
            && (mouse->position().toPoint() - FPos).manhattanLength()
                   > QApplication::startDragDistance())
            FTimer->stop();
        // Once the hold has fired, the moves of that press are eaten, so no drag or selection
        // follows.
        if (FFired)
            return true;
        break;
    }
    case QEvent::MouseButtonRelease:
        FTimer->stop();
        // The real release of a fired press is eaten and clears the flag, so the next press starts
        // fresh.
        if (FFired) {
            FFired = false;
            return true;
        }
        break;
    case QEvent::Leave: FTimer->stop(); break;
    default: break;
    }
    return QObject::eventFilter(aWatched, anEvent);
}

// --- TnukToggleSwitch

TnukToggleSwitch::TnukToggleSwitch(const QString &aCaption, QWidget *aParent)
    : QAbstractButton(aParent)
    , FOnText(tr("On"))
    , FOffText(tr("Off"))
{
    // Being checkable, a click toggles the state and toggled() reports it.
    setCheckable(true);
    setText(aCaption);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumHeight(kTouchHeight);
}

void TnukToggleSwitch::SetStateTexts(const QString &anOn, const QString &anOff)
{
    FOnText = anOn;
    FOffText = anOff;
    updateGeometry();
    update();
}

int TnukToggleSwitch::TrackWidth() const
{
    const QFontMetrics fm(font());
    // The track fits the longer state text, the knob (font height + 6) and 16 px of padding, and
    // is at least 64 wide. For example, texts of 20 and 24 px with a font height of 14 give 24 +
    // 20 + 16 = 60, which is raised to 64.
    const int text = std::max(fm.horizontalAdvance(FOnText), fm.horizontalAdvance(FOffText));
    const int knob = fm.height() + 6;
    return std::max(kTrackMinWidth, text + knob + 16);
}

QSize TnukToggleSwitch::sizeHint() const
{
    const QFontMetrics fm(font());
    // The height is the largest of 36, the minimum height and the font height + 12.
    const int height = std::max({kTouchHeight, minimumHeight(), fm.height() + 12});
    int width = TrackWidth();
    if (!text().isEmpty())
        width += kSpacing + fm.horizontalAdvance(text());
    return {width, height};
}

QRect TnukToggleSwitch::TrackRect() const
{
    const int height = std::max(kTrackHeight, fontMetrics().height() + 8);
    // The track is at least 28 high or the font height + 8, whichever is larger. It is cut to the
    // widget's height less 2, centred vertically and starts at x = 1.
    const int h = std::min(height, this->height() - 2);
    return {1, (this->height() - h) / 2, TrackWidth(), h};
}

void TnukToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const QRect track = TrackRect();
    const bool on = isChecked();
    const qreal radius = track.height() / 2.0;

    QColor fill = on ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid);
    if (!isEnabled())
        fill = pal.color(QPalette::Disabled, QPalette::Mid);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);

    // The knob is inset 3 px and is the track height minus 6 (a 28 px track gives a 22 px knob).
    // It sits at the right when on and at the left when off.
    const int knobSize = track.height() - 6;
    const QRect knob(on ? track.right() - knobSize - 2 : track.left() + 3, track.top() + 3,
                     knobSize, knobSize);
    p.setBrush(pal.color(QPalette::Base));
    p.drawEllipse(knob);

    // The state text fills the side of the track the knob leaves free, 6 px in from the track's
    // ends.
    QRect stateRect = track.adjusted(6, 0, -6, 0);
    if (on)
        stateRect.setRight(knob.left() - 2);
    else
        stateRect.setLeft(knob.right() + 2);
    p.setPen(on ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText));
    p.drawText(stateRect, Qt::AlignCenter, StateText());

    if (!text().isEmpty()) {
        // The caption takes the width left after the track and the spacing, and is elided at the
        // right when it does not fit.
        const QRect caption(track.right() + kSpacing, 0, width() - track.right() - kSpacing,
                            height());
        p.setPen(
            pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.drawText(caption, int(Qt::AlignLeft | Qt::AlignVCenter),
                   fontMetrics().elidedText(text(), Qt::ElideRight, caption.width()));
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // The focus frame is drawn one pixel in on the right and bottom so that those edges stay
        // inside the widget.
        focus.rect = rect().adjusted(0, 0, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

// --- TnukSpinField

TnukSpinField::TnukSpinField(QWidget *aParent)
    : QWidget(aParent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    FMinus = new QToolButton(this);
    FMinus->setObjectName(QStringLiteral("btnMinus"));
    FMinus->setText(QStringLiteral("\u2212"));
    FPlus = new QToolButton(this);
    FPlus->setObjectName(QStringLiteral("btnPlus"));
    FPlus->setText(QStringLiteral("+"));
    for (QToolButton *b : {FMinus, FPlus}) {
        b->setFocusPolicy(Qt::NoFocus);
        // The buttons repeat while held. Because they take no focus, the box keeps the focus, and
        // Step commits the typed text itself.
        b->setAutoRepeat(true);
        b->setMinimumSize(kTouchHeight, kTouchHeight);
    }
    FSpin = new QSpinBox(this);
    FSpin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    FSpin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FSpin->setMinimumHeight(kTouchHeight);
    // The box takes any number, so that one outside the range can be refused
    // with a reason instead of being swallowed by the box's validator.
    FSpin->setRange(std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2);
    FSpin->setValue(FValue);
    // With keyboard tracking off, valueChanged comes only when editing ends, not on each digit, so
    // SpinTextEdited sees the finished number.
    FSpin->setKeyboardTracking(false);
    layout->addWidget(FMinus);
    layout->addWidget(FSpin, 1);
    layout->addWidget(FPlus);
    setFocusProxy(FSpin);

    connect(FMinus, &QToolButton::clicked, this, [this] { Step(-1); });
    connect(FPlus, &QToolButton::clicked, this, [this] { Step(1); });
    connect(FSpin, &QSpinBox::valueChanged, this, &TnukSpinField::SpinTextEdited);
    // When the box's number changes here, interpretText in Commit raises valueChanged, and
    // SpinTextEdited checks it.
    connect(FSpin, &QSpinBox::editingFinished, this, [this] { Commit(); });
}

QString TnukSpinField::RangeText() const
{
    return tr("enter a whole number from %1 to %2").arg(FMinimum).arg(FMaximum);
}

void TnukSpinField::SetRange(int aMinimum, int aMaximum)
{
    FMinimum = aMinimum;
    // A maximum below the minimum collapses to the minimum: SetRange(10, 5) gives 10..10. Setting
    // the value again clamps it, so 50 in 0..20 becomes 20 and ValueChanged follows.
    FMaximum = std::max(aMinimum, aMaximum);
    SetValue(FValue);
}

void TnukSpinField::SetValue(int aValue)
{
    const int value = std::clamp(aValue, FMinimum, FMaximum);
    {
        // The signal is blocked so that showing the value does not run SpinTextEdited again.
        const QSignalBlocker block(FSpin);
        FSpin->setValue(value);
    }
    // The box is set even when the value is the same, so that typed but uncommitted text is
    // replaced.
    if (value == FValue)
        return;
    FValue = value;
    Q_EMIT ValueChanged(FValue);
}

bool TnukSpinField::SetText(const QString &aText)
{
    bool ok = false;
    // Surrounding spaces are dropped before parsing, so " 12 " is taken; "12a" fails and is
    // refused.
    const int value = aText.trimmed().toInt(&ok);
    if (!ok || value < FMinimum || value > FMaximum) {
        Q_EMIT Rejected(tr("\"%1\" is not allowed: %2.").arg(aText.trimmed(), RangeText()));
        return false;
    }
    SetValue(value);
    return true;
}

bool TnukSpinField::Commit()
{
    bool isNumber = false;
    // Only whether the text parses as a number is checked here; the value itself is taken by
    // interpretText below.
    FSpin->cleanText().trimmed().toInt(&isNumber);
    if (!isNumber) {
        const QSignalBlocker block(FSpin);
        FSpin->setValue(FValue);
        return true;
    }
    // FRefused is cleared first. interpretText then calls SpinTextEdited synchronously, which sets
    // the flag on a refusal. When the text equals the box's value, no signal comes and the result
    // is true.
    FRefused = false;
    FSpin->interpretText();
    return !FRefused;
}

void TnukSpinField::SpinTextEdited(int aValue)
{
    // For example, in 0..99 a typed 150 puts the last accepted value back in the box and emits
    // "150 is not allowed: enter a whole number from 0 to 99."
    if (aValue < FMinimum || aValue > FMaximum) {
        FRefused = true;
        {
            // The box shows what counts, not the refused number.
            const QSignalBlocker block(FSpin);
            FSpin->setValue(FValue);
        }
        Q_EMIT Rejected(tr("%1 is not allowed: %2.").arg(aValue).arg(RangeText()));
        return;
    }
    // An unchanged value emits nothing.
    if (aValue == FValue)
        return;
    FValue = aValue;
    Q_EMIT ValueChanged(FValue);
}

void TnukSpinField::Step(int aDelta)
{
    // A number still being typed is the one the step starts from.
    Commit();
    // SetValue clamps, so a step past an end stays at that end without Rejected. For example, 99
    // in 0..99 plus one stays 99, with no ValueChanged.
    SetValue(FValue + aDelta);
}
