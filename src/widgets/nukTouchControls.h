#pragma once

#include <QAbstractButton>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractScrollArea;
class QSpinBox;
class QTimer;

// The scale (1 or 2) of a page after the shell's scaling notification: the
// shell passes 2 when large mode goes on and 0.5 when it goes off, and 1 at
// creation, which keeps the scale as it is.
int TouchScaleAfter(int aScale, double aScaleFactor);
class QToolButton;

// Kinetic scrolling for a grid, list or scrolling page: a finger (or the
// left mouse button, as which a touch screen's touches arrive at widgets
// that take no touch events) dragged over aArea's viewport scrolls it, and a
// swipe carries it on until it slows down. A tap still reaches the cell or
// control under it, and so does a press held still past a moment (the
// scroller's press delay); a swipe selects nothing. The area scrolls by
// pixels and stops at its ends without overshooting them, so that views laid
// side by side stay aligned. Nothing runs while no finger is down and no
// swipe is under way.
void EnableSwipeScrolling(QAbstractScrollArea *aArea);
// aArea's viewport scrolls by swipe.
bool SwipeScrolls(const QAbstractScrollArea *aArea);

// A press and hold of the left button on a widget (a finger kept still on a
// touch screen, which has no right button) asks for the widget's menu as a
// right click does. The press then ends without a click, so that the hold
// neither clicks, sorts nor starts a drag, and the moves and the release of
// that press reach the widget no more. For a header or an item view, watch
// its viewport. The watcher is a child of the watched widget.
class TnukPressAndHold : public QObject
{
    Q_OBJECT
public:
    explicit TnukPressAndHold(QWidget *aWatched);

Q_SIGNALS:
    // Where the press was, in global coordinates.
    void Held(const QPoint &aGlobalPos);

protected:
    bool eventFilter(QObject *aWatched, QEvent *anEvent) override;

private:
    void Timeout();

    QPointer<QWidget> FWatched;
    QTimer *FTimer = nullptr;
    QPoint FPos;
    bool FFired = false;
    bool FSendingRelease = false;
};

// A switch with a caption beside it and its state written inside the track,
// big enough for a finger. Checkable; toggled() tells every change.
class TnukToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TnukToggleSwitch(const QString &aCaption = QString(), QWidget *aParent = nullptr);

    // The texts inside the track when on and when off ("On" and "Off" unless set).
    void SetStateTexts(const QString &anOn, const QString &anOff);
    QString StateText() const { return isChecked() ? FOnText : FOffText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *aEvent) override;
    bool hitButton(const QPoint &aPos) const override { return rect().contains(aPos); }

private:
    QRect TrackRect() const;
    int TrackWidth() const;

    QString FOnText;
    QString FOffText;
};

// A whole-number field with a minus button on its left and a plus button on
// its right. A typed number counts once typing ends (Return, leaving the
// field, or Commit), never digit by digit: typing 150 passes through 1 and 15,
// which are numbers the user never meant. A value outside the range is
// refused: the field shows the last accepted value again, and Rejected says
// why, so the page can show it.
class TnukSpinField : public QWidget
{
    Q_OBJECT
public:
    explicit TnukSpinField(QWidget *aParent = nullptr);

    void SetRange(int aMinimum, int aMaximum);
    int Minimum() const { return FMinimum; }
    int Maximum() const { return FMaximum; }
    // The last accepted value.
    int Value() const { return FValue; }
    // A value from code is brought into the range; ValueChanged follows a change.
    void SetValue(int aValue);
    // Takes a typed text as the user would: refused (Rejected, value kept)
    // unless it is a whole number within the range.
    bool SetText(const QString &aText);
    // Takes what is typed in the box now, as leaving the field would; false
    // when it was refused (the last accepted value stays). Text that is no
    // number at all just shows that value again.
    bool Commit();

    QSpinBox *SpinBox() const { return FSpin; }
    QToolButton *MinusButton() const { return FMinus; }
    QToolButton *PlusButton() const { return FPlus; }

Q_SIGNALS:
    void ValueChanged(int aValue);
    // A refused entry; aReason is a sentence for the user.
    void Rejected(const QString &aReason);

private:
    void SpinTextEdited(int aValue);
    void Step(int aDelta);
    QString RangeText() const;

    QSpinBox *FSpin = nullptr;
    QToolButton *FMinus = nullptr;
    QToolButton *FPlus = nullptr;
    int FMinimum = 0;
    int FMaximum = 99;
    int FValue = 0;
    bool FSetting = false;
    bool FRefused = false;
};
