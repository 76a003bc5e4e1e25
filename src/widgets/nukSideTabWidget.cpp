/*
 * Gives a QTabWidget a tab bar on the west side whose captions are written horizontally. The bar
 * sizes each tab from its picture, its caption and padding taken from the font. paintEvent lets
 * the style draw the tab shape and then paints the picture and caption itself, into the rectangles
 * from IconRect and CaptionRect. Both painting and sizing use the same Padding and Gap, so text
 * and size agree.
 */
#include "nukSideTabWidget.h"

#include <QStyleOptionTab>
#include <QStylePainter>

#include <algorithm>

TnukSideTabBar::TnukSideTabBar(QWidget *aParent)
    : QTabBar(aParent)
{
    setShape(QTabBar::RoundedWest);
    setElideMode(Qt::ElideNone);
    // Without scroll buttons every tab is laid out at its full hinted size.
    setUsesScrollButtons(false);
    setExpanding(false);
}

int TnukSideTabBar::Padding() const
{
    // A font 20 pixels high gives padding 10 and gap 6; small fonts use at least 4.
    return std::max(4, fontMetrics().height() / 2);
}

int TnukSideTabBar::Gap() const
{
    return std::max(4, fontMetrics().height() / 3);
}

QSize TnukSideTabBar::tabSizeHint(int anIndex) const
{
    const QFontMetrics fm = fontMetrics();
    const QSize icon = tabIcon(anIndex).isNull() ? QSize(0, 0) : iconSize();
    // A tab without a picture has no gap, so its caption starts right after the padding.
    const int gap = icon.isEmpty() ? 0 : Gap();
    const int width
        = Padding() + icon.width() + gap + fm.horizontalAdvance(tabText(anIndex)) + Padding();
    // The picture's or the caption's height with room above and below: a
    // finger's height at the least.
    const int height = std::max(icon.height(), fm.height()) + Padding() * 2;
    return QSize(width, height);
}

QRect TnukSideTabBar::IconRect(int anIndex) const
{
    const QRect tab = tabRect(anIndex);
    if (tabIcon(anIndex).isNull())
        return QRect(tab.left() + Padding(), tab.center().y(), 0, 0);
    const QSize icon = iconSize();
    return QRect(QPoint(tab.left() + Padding(), tab.top() + (tab.height() - icon.height()) / 2),
                 icon);
}

QRect TnukSideTabBar::CaptionRect(int anIndex) const
{
    const QRect tab = tabRect(anIndex);
    const QRect icon = IconRect(anIndex);
    const int left = icon.isEmpty() ? tab.left() + Padding() : icon.right() + 1 + Gap();
    return QRect(QPoint(left, tab.top()), QPoint(tab.right() - Padding(), tab.bottom()));
}

void TnukSideTabBar::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        // The style draws the tab itself, as for any tab on the left side.
        painter.drawControl(QStyle::CE_TabBarTabShape, option);
        // Disabled tabs take the disabled picture, the selected tab the active one, and the others
        // the normal one.
        const QIcon::Mode mode = !option.state.testFlag(QStyle::State_Enabled)   ? QIcon::Disabled
                                 : option.state.testFlag(QStyle::State_Selected) ? QIcon::Active
                                                                                 : QIcon::Normal;
        const QRect icon = IconRect(i);
        if (!icon.isEmpty())
            tabIcon(i).paint(&painter, icon, Qt::AlignCenter, mode);
        painter.drawItemText(CaptionRect(i), Qt::AlignLeft | Qt::AlignVCenter, option.palette,
                             option.state.testFlag(QStyle::State_Enabled), tabText(i),
                             QPalette::WindowText);
    }
}

TnukSideTabWidget::TnukSideTabWidget(QWidget *aParent)
    : QTabWidget(aParent)
    , FBar(new TnukSideTabBar(this))
{
    setTabBar(FBar);
    setTabPosition(QTabWidget::West);
}
