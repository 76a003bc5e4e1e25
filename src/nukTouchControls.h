#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

class QSpinBox;

// The scale (1 or 2) of a page after the shell's scaling notification: the
// shell passes 2 when large mode goes on and 0.5 when it goes off, and 1 at
// creation, which keeps the scale as it is.
int TouchScaleAfter(int aScale, double aScaleFactor);
class QToolButton;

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
