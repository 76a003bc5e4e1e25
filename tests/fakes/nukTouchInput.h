#pragma once

// A finger on the touch screen, as the widgets see it: touches that a widget
// does not take arrive as left-button presses, moves and releases.

#include <QAbstractAnimation>
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QScroller>
#include <QTest>
#include <QWidget>
#include <QWindow>

// Drags from aFrom (in aTarget's coordinates) by aBy in steps, with the
// event loop running between them as it does between a finger's moves, and
// lifts the finger at the end. The target is a widget, or a window, whose
// events take the whole way through the window system's delivery.
template <class TTarget> void SwipeOver(TTarget *aTarget, const QPoint &aFrom, const QPoint &aBy)
{
    constexpr int kSteps = 12;
    QTest::mousePress(aTarget, Qt::LeftButton, {}, aFrom);
    for (int i = 1; i <= kSteps; ++i) {
        QTest::mouseMove(aTarget, aFrom + aBy * i / kSteps);
        QTest::qWait(15);
    }
    QTest::mouseRelease(aTarget, Qt::LeftButton, {}, aFrom + aBy);
}

// No scroller moves any more (a swipe has slowed down to a stop).
inline bool ScrollersAtRest()
{
    for (const QScroller *scroller : QScroller::activeScrollers()) {
        if (scroller->state() != QScroller::Inactive)
            return false;
    }
    return true;
}

// Counts the ticks of the animation timer, which carries a swipe on after
// the finger is lifted: while nothing moves it must not run.
class TnukAnimationTicks : public QObject
{
public:
    TnukAnimationTicks() { qApp->installEventFilter(this); }
    int Count = 0;
    // The timer of the last tick still runs: it stops at its next tick after
    // the last animation ended, which on a busy machine comes late.
    bool Running() const { return FDriver && FDriver->isRunning(); }

protected:
    bool eventFilter(QObject *aWatched, QEvent *anEvent) override
    {
        if (anEvent->type() == QEvent::Timer && aWatched->inherits("QAnimationDriver")) {
            ++Count;
            FDriver = static_cast<QAnimationDriver *>(aWatched);
        }
        return false;
    }

private:
    QPointer<QAnimationDriver> FDriver;
};
