#pragma once

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QToolButton;

// A row of controls that keeps its own width small: when the controls need
// more width than the row has, it scrolls sideways, and an arrow button at
// each end steps through what is out of sight. Every control keeps the width
// it asks for, so no caption is cut. The toolbar of the main window is one,
// so that large mode never makes the window wider than its screen.
class TnukScrollStrip : public QWidget
{
    Q_OBJECT
public:
    explicit TnukScrollStrip(QWidget *aParent = nullptr);

    // Controls go in from left to right.
    void AddWidget(QWidget *aWidget);
    // Space that takes what the controls leave while they all fit.
    void AddStretch();

    // Scrolls so that aWidget, one of the strip's controls, is wholly in
    // sight, and brings it into sight again whenever the strip changes size.
    void EnsureVisible(QWidget *aWidget);

    // Whether the controls need more width than the strip shows.
    bool Overflows() const;
    int ScrollPosition() const;
    QWidget *Viewport() const;
    QToolButton *BackButton() const { return btnBack; }
    QToolButton *ForwardButton() const { return btnForward; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void Layout();
    void UpdateArrows();
    void Step(int aDirection);

    QScrollArea *FArea = nullptr;
    QWidget *FContents = nullptr;
    QHBoxLayout *FRow = nullptr;
    QToolButton *btnBack = nullptr;
    QToolButton *btnForward = nullptr;
    QPointer<QWidget> FCurrent;
};
