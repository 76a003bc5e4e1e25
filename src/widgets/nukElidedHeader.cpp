/*
 * Keeps header captions on one line. paintSection asks the style for the label rectangle, cuts the
 * caption with an ellipsis to that width less a small slack, and hands it back with the style's
 * own eliding turned off. CaptionWidth repeats the same measurement for a section at its current
 * size, so CaptionElided agrees with what is painted. Tool-tip events go to SectionHint, which
 * returns the whole caption when it is cut, or else the model's tool tip unless that repeats the
 * caption.
 */
#include "nukElidedHeader.h"

#include "nukHints.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

namespace nukElidedCaption {

bool Fits(const QFontMetrics &aMetrics, const QString &aCaption, int aWidth)
{
    return aMetrics.horizontalAdvance(aCaption) <= aWidth;
}

QString Elided(const QFontMetrics &aMetrics, const QString &aCaption, int aWidth)
{
    if (Fits(aMetrics, aCaption, aWidth))
        return aCaption;
    // A label narrower than the slack gives a negative width, which is raised to 0 before it
    // reaches elidedText.
    return aMetrics.elidedText(aCaption, Qt::ElideRight, std::max(aWidth, 0));
}

} // namespace nukElidedCaption

namespace {

// The style's own rule may leave a pixel or two less than the label rect says.
constexpr int kCaptionSlack = 2;

} // namespace

TnukElidedHeaderView::TnukElidedHeaderView(Qt::Orientation anOrientation, QWidget *aParent)
    : QHeaderView(anOrientation, aParent)
{
    setTextElideMode(Qt::ElideRight);
}

int TnukElidedHeaderView::CaptionWidth(int aLogicalIndex) const
{
    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, aLogicalIndex);
    // A horizontal section spans its section size by the header's height; a vertical one spans the
    // header's width by its section size.
    option.rect = QRect(0, 0, sectionSize(aLogicalIndex), height());
    if (orientation() == Qt::Vertical)
        option.rect = QRect(0, 0, width(), sectionSize(aLogicalIndex));
    const QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
    // Uses the same slack as paintSection, so a label 80 pixels wide leaves 78 for the caption in
    // both places.
    return label.width() - kCaptionSlack;
}

bool TnukElidedHeaderView::CaptionElided(int aLogicalIndex) const
{
    if (!model())
        return false;
    const QString caption = model()->headerData(aLogicalIndex, orientation()).toString();
    // An empty caption never counts as elided.
    return !caption.isEmpty()
           && !nukElidedCaption::Fits(fontMetrics(), caption, CaptionWidth(aLogicalIndex));
}

QString TnukElidedHeaderView::SectionHint(int aLogicalIndex) const
{
    // logicalIndexAt gives -1 where no section lies under the pointer, so the result here is an
    // empty hint.
    if (!model() || aLogicalIndex < 0)
        return {};
    const QString caption = model()->headerData(aLogicalIndex, orientation()).toString();
    if (CaptionElided(aLogicalIndex))
        return caption;
    const QString tip = nukHints::ToolTipText(
        model()->headerData(aLogicalIndex, orientation(), Qt::ToolTipRole).toString());
    return tip == caption ? QString() : tip;
}

void TnukElidedHeaderView::paintSection(QPainter *aPainter, const QRect &aRect,
                                        int aLogicalIndex) const
{
    if (!aRect.isValid())
        return;
    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, aLogicalIndex);
    option.rect = aRect;
    const QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
    // Cut here, so the style neither wraps nor clips the caption.
    option.text
        = nukElidedCaption::Elided(option.fontMetrics, option.text, label.width() - kCaptionSlack);
    option.textElideMode = Qt::ElideNone;
    // The brush origin is moved to the section's corner so that patterned backgrounds start at
    // each section, and is put back afterwards so later painting is not shifted.
    const QPointF brushOrigin = aPainter->brushOrigin();
    aPainter->setBrushOrigin(option.rect.topLeft());
    style()->drawControl(QStyle::CE_Header, &option, aPainter, this);
    aPainter->setBrushOrigin(brushOrigin);
}

bool TnukElidedHeaderView::viewportEvent(QEvent *anEvent)
{
    if (anEvent->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(anEvent);
        const QString hint = SectionHint(logicalIndexAt(help->pos()));
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), nukHints::PlainToolTip(hint), this);
        // The event counts as handled even with an empty hint, so the base header shows no tip of
        // its own.
        return true;
    }
    return QHeaderView::viewportEvent(anEvent);
}
