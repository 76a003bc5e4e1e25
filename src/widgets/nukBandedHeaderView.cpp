/*
 * Draws a horizontal header whose top strip shows band captions taken from an InukBandSource, with
 * the ordinary column headers painted in the strip below. The header's height is fixed at band
 * levels times band row height plus the column header height, and it is recomputed whenever the
 * source or either height changes. Columns of hidden bands are hidden and remembered in
 * FHiddenByBands, so that only those columns are shown again later. Painting runs the base header
 * first and then draws each band over the top strip; the mouse handlers swallow presses, releases,
 * double clicks and drags that begin in the band rows, so these never select or sort.
 */
#include "nukBandedHeaderView.h"

#include <QAbstractItemModel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

#include <algorithm>

TnukBandedHeaderView::TnukBandedHeaderView(QWidget *aParent)
    : QHeaderView(Qt::Horizontal, aParent)
{
    // Band rectangles are computed from section positions and sizes, so sections stay where the
    // code puts them.
    setSectionsMovable(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setHighlightSections(false);
    setSectionsClickable(true);
    setDefaultAlignment(Qt::AlignCenter);
    // With no source yet, BandsHeight is 0 and the header is just the column header height, 34 by
    // default.
    UpdateHeight();
}

void TnukBandedHeaderView::SetBandSource(const InukBandSource *aSource)
{
    FSource = aSource;
    // The list is rebuilt from the new source by ApplyBandVisibility below.
    FHiddenByBands.clear();
    // A model that is its own band source reports band changes as header
    // data changes and column insertions and removals.
    if (const auto *model = dynamic_cast<const QAbstractItemModel *>(aSource)) {
        const auto changed = [this] {
            UpdateHeight();
            ApplyBandVisibility();
            viewport()->update();
        };
        connect(model, &QAbstractItemModel::headerDataChanged, this, changed);
        connect(model, &QAbstractItemModel::columnsInserted, this, changed);
        connect(model, &QAbstractItemModel::columnsRemoved, this, changed);
    }
    UpdateHeight();
    ApplyBandVisibility();
    viewport()->update();
}

void TnukBandedHeaderView::SetBandRowHeight(int aHeight)
{
    // Zero or negative heights become 1 pixel.
    FBandRowHeight = std::max(1, aHeight);
    UpdateHeight();
}

void TnukBandedHeaderView::SetColumnHeaderHeight(int aHeight)
{
    FColumnHeaderHeight = std::max(1, aHeight);
    UpdateHeight();
}

int TnukBandedHeaderView::BandsHeight() const
{
    // For example, 2 band levels at 22 pixels give 44; a null source gives 0, so the header
    // behaves like a plain one.
    return FSource ? FSource->BandLevelCount() * FBandRowHeight : 0;
}

void TnukBandedHeaderView::UpdateHeight()
{
    // With 2 levels of 22 pixels and a 34-pixel column header, this gives 78.
    const int height = BandsHeight() + FColumnHeaderHeight;
    // setFixedHeight is called only when the height really differs, which avoids a needless
    // relayout.
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
}

QSize TnukBandedHeaderView::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    // The width stays the base header's, and the height matches the fixed height set by
    // UpdateHeight.
    size.setHeight(BandsHeight() + FColumnHeaderHeight);
    return size;
}

void TnukBandedHeaderView::SetHidesBandColumns(bool aOn)
{
    if (FHidesBandColumns == aOn)
        return;
    // Turning this off shows only the columns this header hid itself, and only those still in
    // range.
    if (!aOn) {
        // What it hid goes back to whoever hides columns now.
        for (const int c : std::as_const(FHiddenByBands)) {
            if (c < count())
                setSectionHidden(c, false);
        }
        FHiddenByBands.clear();
    }
    // The flag is set before ApplyBandVisibility runs: when switched on it rebuilds the hidden
    // set, and when switched off it returns at once.
    FHidesBandColumns = aOn;
    ApplyBandVisibility();
}

void TnukBandedHeaderView::ApplyBandVisibility()
{
    // When off, another header owns column visibility, so nothing is touched here.
    if (!FHidesBandColumns)
        return;
    QSet<int> hidden;
    if (FSource) {
        for (int i = 0; i < FSource->BandCount(); ++i) {
            const TnukHeaderBand band = FSource->Band(i);
            // Visible bands and bands covering no columns are skipped; a hidden parent's range
            // already includes its descendants' columns.
            if (band.Visible || band.FirstColumn < 0)
                continue;
            // The range is clipped to count(), so a band reaching past the model's columns hides
            // only those that exist.
            for (int c = band.FirstColumn; c <= band.LastColumn && c < count(); ++c)
                hidden.insert(c);
        }
    }
    // Only columns this header hid earlier are shown again. For example, if {3,4} was hidden
    // before and {4,5} now, 3 is shown and 4 and 5 are hidden; columns hidden by other means never
    // enter the set.
    for (const int c : std::as_const(FHiddenByBands)) {
        if (!hidden.contains(c) && c < count())
            setSectionHidden(c, false);
    }
    for (const int c : std::as_const(hidden))
        setSectionHidden(c, true);
    FHiddenByBands = std::move(hidden);
}

QRect TnukBandedHeaderView::BandRect(int aIndex) const
{
    if (!FSource || aIndex < 0 || aIndex >= FSource->BandCount())
        return {};
    const TnukHeaderBand band = FSource->Band(aIndex);
    if (!band.Visible || band.FirstColumn < 0)
        return {};
    int left = -1;
    int right = -1;
    // The rectangle runs from the leftmost to the rightmost visible section of the band. For
    // example, columns 2 and 3 at x=100 (width 50) and x=150 (width 60) give left 100 and right
    // 210.
    for (int c = band.FirstColumn; c <= band.LastColumn && c < count(); ++c) {
        if (isSectionHidden(c) || sectionSize(c) <= 0)
            continue;
        const int x = sectionViewportPosition(c);
        left = left < 0 ? x : std::min(left, x);
        right = std::max(right, x + sectionSize(c));
    }
    if (left < 0 || right <= left)
        return {};
    // With 22-pixel rows and 2 levels, a level-0 band with children spans 0..22, a level-1 leaf
    // spans 22..44, and a level-0 leaf spans 0..44.
    const int top = band.Level * FBandRowHeight;
    const int bottom = band.HasChildBands ? top + FBandRowHeight : BandsHeight();
    return QRect(left, top, right - left, bottom - top);
}

int TnukBandedHeaderView::BandAt(const QPoint &aPos) const
{
    if (!FSource)
        return -1;
    // The first band in source order whose rectangle holds the point wins.
    for (int i = 0; i < FSource->BandCount(); ++i) {
        if (BandRect(i).contains(aPos))
            return i;
    }
    return -1;
}

void TnukBandedHeaderView::paintEvent(QPaintEvent *aEvent)
{
    // The base header paints the sections through paintSection below, which leaves the band strip
    // empty; the bands are then drawn into that strip.
    QHeaderView::paintEvent(aEvent);
    if (!FSource)
        return;
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    for (int i = 0; i < FSource->BandCount(); ++i) {
        const QRect rect = BandRect(i);
        if (rect.isEmpty() || !rect.intersects(area))
            continue;
        painter.save();
        // The clip keeps a band's frame and caption inside its own rectangle.
        painter.setClipRect(rect);
        PaintBand(&painter, rect, FSource->Band(i));
        painter.restore();
    }
}

void TnukBandedHeaderView::paintSection(QPainter *aPainter, const QRect &aRect,
                                        int aLogicalIndex) const
{
    QRect rect = aRect;
    // Qt hands over a section rectangle of full header height; moving its top down by BandsHeight
    // keeps the column header out of the band strip.
    rect.setTop(aRect.top() + BandsHeight());
    aPainter->save();
    aPainter->setClipRect(rect);
    PaintColumnHeader(aPainter, rect, aLogicalIndex);
    aPainter->restore();
}

void TnukBandedHeaderView::PaintColumnHeader(QPainter *aPainter, const QRect &aRect,
                                             int aLogicalIndex) const
{
    QHeaderView::paintSection(aPainter, aRect, aLogicalIndex);
}

void TnukBandedHeaderView::PaintBand(QPainter *aPainter, const QRect &aRect,
                                     const TnukHeaderBand &aBand) const
{
    PaintPlainSection(aPainter, aRect, aBand.Caption, true);
}

void TnukBandedHeaderView::PaintPlainSection(QPainter *aPainter, const QRect &aRect,
                                             const QString &aCaption, bool aBold) const
{
    QStyleOptionHeader option;
    option.initFrom(this);
    option.rect = aRect;
    option.orientation = Qt::Horizontal;
    option.position = QStyleOptionHeader::Middle;
    option.state |= QStyle::State_Raised | QStyle::State_Horizontal;
    style()->drawControl(QStyle::CE_HeaderSection, &option, aPainter, this);
    QFont font = this->font();
    font.setBold(aBold);
    aPainter->setFont(font);
    aPainter->setPen(palette().color(QPalette::ButtonText));
    // The caption gets 3 pixels of inset on each side and is elided on the right when it is wider
    // than that.
    const QRect text = aRect.adjusted(3, 0, -3, 0);
    const QFontMetrics metrics(font);
    aPainter->drawText(text, int(Qt::AlignCenter | Qt::TextSingleLine),
                       metrics.elidedText(aCaption, Qt::ElideRight, text.width()));
}

// Band rows take no clicks: a press there neither selects nor sorts.
void TnukBandedHeaderView::mousePressEvent(QMouseEvent *aEvent)
{
    // Whether the press began in the bands is remembered, so its moves and release are swallowed
    // even after the pointer leaves the band rows.
    FPressedInBands = InBands(aEvent->position().toPoint());
    if (FPressedInBands) {
        aEvent->accept();
        return;
    }
    QHeaderView::mousePressEvent(aEvent);
}

void TnukBandedHeaderView::mouseReleaseEvent(QMouseEvent *aEvent)
{
    if (FPressedInBands) {
        FPressedInBands = false;
        aEvent->accept();
        return;
    }
    QHeaderView::mouseReleaseEvent(aEvent);
}

void TnukBandedHeaderView::mouseDoubleClickEvent(QMouseEvent *aEvent)
{
    // Double clicks are judged by position alone, because they have no matching release here.
    if (InBands(aEvent->position().toPoint())) {
        aEvent->accept();
        return;
    }
    QHeaderView::mouseDoubleClickEvent(aEvent);
}

void TnukBandedHeaderView::mouseMoveEvent(QMouseEvent *aEvent)
{
    if (FPressedInBands) {
        aEvent->accept();
        return;
    }
    QHeaderView::mouseMoveEvent(aEvent);
}
