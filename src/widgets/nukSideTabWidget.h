#pragma once

#include <QTabBar>
#include <QTabWidget>

// Tabs on the left side, one under the other, each with its picture and its
// caption written across: seven captions written along the side would need
// more height than a tablet screen has, so they would be cut, in large mode
// at any screen size. A tab is as wide as its caption needs, never elided.
class TnukSideTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit TnukSideTabBar(QWidget *aParent = nullptr);

    // Where the caption of a tab is written, inside its tab rectangle.
    QRect CaptionRect(int anIndex) const;
    // Where the picture of a tab is drawn, inside its tab rectangle.
    QRect IconRect(int anIndex) const;

protected:
    QSize tabSizeHint(int anIndex) const override;
    QSize minimumTabSizeHint(int anIndex) const override { return tabSizeHint(anIndex); }
    void paintEvent(QPaintEvent *aEvent) override;

private:
    // Padding inside a tab and the gap between picture and caption, from the
    // font, so they grow with it in large mode.
    int Padding() const;
    int Gap() const;
};

class TnukSideTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit TnukSideTabWidget(QWidget *aParent = nullptr);

    TnukSideTabBar *SideTabBar() const { return FBar; }

private:
    TnukSideTabBar *FBar = nullptr;
};
