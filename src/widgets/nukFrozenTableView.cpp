#include "nukFrozenTableView.h"

#include "nukTouchControls.h"

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScrollEvent>
#include <QScrollPrepareEvent>
#include <QScroller>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>

#include <QVarLengthArray>

#include <algorithm>
#include <utility>

// The rows of the source that are pinned (or, for the body, the others), in
// the source's order: sorting is the source's business.
class TnukPinnedRowsProxy : public QSortFilterProxyModel
{
public:
    TnukPinnedRowsProxy(bool aPinned, QObject *aParent)
        : QSortFilterProxyModel(aParent)
        , FPinned(aPinned)
    {
        // A row's place is read again when its first cell changes (see
        // SetModel), not on every change of its cells: a live table changes
        // hundreds of cells a second, and none of the others moves a row.
        setDynamicSortFilter(false);
    }

    void SetFunc(TnukFrozenTableView::TPinnedRowFunc aFunc)
    {
        FFunc = std::move(aFunc);
        invalidateRowsFilter();
    }
    void Refilter() { invalidateRowsFilter(); }
    // The row's answer differs from where the row is now.
    bool Moved(int aSourceRow, const QModelIndex &aSourceParent) const
    {
        const bool holds
            = mapFromSource(sourceModel()->index(aSourceRow, 0, aSourceParent)).isValid();
        return filterAcceptsRow(aSourceRow, aSourceParent) != holds;
    }

protected:
    bool filterAcceptsRow(int aSourceRow, const QModelIndex &aSourceParent) const override
    {
        if (!FFunc)
            return !FPinned;
        return FFunc(sourceModel()->index(aSourceRow, 0, aSourceParent)) == FPinned;
    }

private:
    bool FPinned;
    TnukFrozenTableView::TPinnedRowFunc FFunc;
};

namespace {

// A part of the table. Scrolling a cell into view keeps it clear of the
// fixed band laid over the left edge.
class TnukFrozenPart : public QTableView
{
public:
    TnukFrozenPart(QWidget *aParent, std::function<int()> aBandWidth,
                   std::function<bool(int)> aInBand)
        : QTableView(aParent)
        , FBandWidth(std::move(aBandWidth))
        , FInBand(std::move(aInBand))
    {
        // The grid is drawn below, not by the view: the view strokes a pen
        // line along every repainted cell, which costs more than the cells.
        setShowGrid(false);
    }

    // The part whose scroll bars a swipe over this part moves (the body's):
    // the others follow those bars.
    void SetScrollOwner(QAbstractScrollArea *anOwner) { FScrollOwner = anOwner; }

    void scrollTo(const QModelIndex &anIndex, ScrollHint aHint) override
    {
        QTableView::scrollTo(anIndex, aHint);
        if (!FBandWidth || !anIndex.isValid() || FInBand(anIndex.column()))
            return;
        const QRect cell = visualRect(anIndex);
        const int band = FBandWidth();
        if (cell.left() < band)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (band - cell.left()));
    }

protected:
    bool viewportEvent(QEvent *anEvent) override
    {
        if (!FScrollOwner)
            return QTableView::viewportEvent(anEvent);
        if (anEvent->type() == QEvent::ScrollPrepare) {
            // The view's own answer first: it keeps the selection of a press
            // that turns into a swipe.
            const bool handled = QTableView::viewportEvent(anEvent);
            auto *prepare = static_cast<QScrollPrepareEvent *>(anEvent);
            if (!prepare->isAccepted())
                return handled;
            const QScrollBar *across = FScrollOwner->horizontalScrollBar();
            const QScrollBar *down = FScrollOwner->verticalScrollBar();
            prepare->setViewportSize(QSizeF(FScrollOwner->viewport()->size()));
            prepare->setContentPosRange(QRectF(QPointF(across->minimum(), down->minimum()),
                                               QPointF(across->maximum(), down->maximum())));
            prepare->setContentPos(QPointF(across->value(), down->value()));
            return true;
        }
        if (anEvent->type() == QEvent::Scroll) {
            const QPointF at = static_cast<QScrollEvent *>(anEvent)->contentPos();
            FScrollOwner->horizontalScrollBar()->setValue(qRound(at.x()));
            FScrollOwner->verticalScrollBar()->setValue(qRound(at.y()));
            return true;
        }
        return QTableView::viewportEvent(anEvent);
    }

public:
    // Repaints the cells of a changed block of rows and columns that this
    // part shows, and nothing else: a stock view repaints its whole viewport
    // for any change of more than one cell. aSkip names columns another part
    // paints over this one (the fixed band over the body). Rows of a block
    // are neighbours in this part's model; its columns are repainted column
    // run by column run as they lie on screen, so columns the user moved in
    // between are left alone.
    void ShowChange(const QModelIndex &aTopLeft, const QModelIndex &aBottomRight,
                    const std::function<bool(int)> &aSkip)
    {
        if (!aTopLeft.isValid() || !aBottomRight.isValid() || !isVisible()
            || aTopLeft.model() != model())
            return;
        const QRect shown = viewport()->rect();
        const int top = rowViewportPosition(aTopLeft.row());
        const int bottom = rowViewportPosition(aBottomRight.row()) + rowHeight(aBottomRight.row());
        if (bottom <= shown.top() || top > shown.bottom() || bottom <= top)
            return;
        const QHeaderView *columns = horizontalHeader();
        QVarLengthArray<std::pair<int, int>, 32> spans;
        for (int c = aTopLeft.column(); c <= aBottomRight.column(); ++c) {
            if (columns->isSectionHidden(c) || (aSkip && aSkip(c)))
                continue;
            const int width = columnWidth(c);
            const int left = columnViewportPosition(c);
            if (width <= 0 || left + width <= shown.left() || left > shown.right())
                continue;
            spans.append({left, left + width});
        }
        if (spans.isEmpty())
            return;
        std::sort(spans.begin(), spans.end());
        const auto repaint = [&](int aLeft, int aRight) {
            viewport()->update(QRect(aLeft, top, aRight - aLeft, bottom - top) & shown);
        };
        int left = spans.front().first;
        int right = spans.front().second;
        for (qsizetype i = 1; i < spans.size(); ++i) {
            if (spans[i].first > right) {
                repaint(left, right);
                left = spans[i].first;
            }
            right = std::max(right, spans[i].second);
        }
        repaint(left, right);
    }

protected:
    void dataChanged(const QModelIndex &aTopLeft, const QModelIndex &aBottomRight,
                     const QList<int> &aRoles) override
    {
        Q_UNUSED(aRoles);
        ShowChange(aTopLeft, aBottomRight, nullptr);
    }

    void paintEvent(QPaintEvent *anEvent) override
    {
        QTableView::paintEvent(anEvent);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QColor color = QColor::fromRgba(
            static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
        QPainter painter(viewport());
        // Rectangle by rectangle of the repainted region: a fill clipped to
        // one rectangle is a plain fill, one clipped to the whole region
        // (many cells) walks all of its rectangles.
        for (const QRect &area : anEvent->region()) {
            painter.setClipRect(area);
            PaintGrid(painter, area, color);
        }
    }

private:
    // One filled line per row and column that crosses the repainted area, on
    // the last pixel of each cell, as the view's own grid lies.
    void PaintGrid(QPainter &aPainter, const QRect &anArea, const QColor &aColor)
    {
        const QHeaderView *rows = verticalHeader();
        const QHeaderView *columns = horizontalHeader();
        if (rows->count() == 0 || columns->count() == 0)
            return;
        const QRect table(0, 0, columns->length() - columns->offset(),
                          rows->length() - rows->offset());
        const QRect area = anArea & table;
        if (area.isEmpty())
            return;
        const int firstRow = std::max(0, rows->visualIndexAt(area.top()));
        int lastRow = rows->visualIndexAt(area.bottom());
        if (lastRow < 0)
            lastRow = rows->count() - 1;
        for (int v = firstRow; v <= lastRow; ++v) {
            const int row = rows->logicalIndex(v);
            if (rows->isSectionHidden(row))
                continue;
            const int y = rowViewportPosition(row) + rowHeight(row) - 1;
            aPainter.fillRect(QRect(area.left(), y, area.width(), 1), aColor);
        }
        const bool rightToLeft = isRightToLeft();
        int firstColumn = columns->visualIndexAt(rightToLeft ? area.right() : area.left());
        int lastColumn = columns->visualIndexAt(rightToLeft ? area.left() : area.right());
        if (firstColumn < 0)
            firstColumn = 0;
        if (lastColumn < 0)
            lastColumn = columns->count() - 1;
        for (int v = firstColumn; v <= lastColumn; ++v) {
            const int column = columns->logicalIndex(v);
            if (columns->isSectionHidden(column))
                continue;
            const int left = columnViewportPosition(column);
            const int x = rightToLeft ? left : left + columnWidth(column) - 1;
            aPainter.fillRect(QRect(x, area.top(), 1, area.height()), aColor);
        }
    }

    std::function<int()> FBandWidth;
    std::function<bool(int)> FInBand;
    QAbstractScrollArea *FScrollOwner = nullptr;
};

int HeaderHeight(const QHeaderView *aHeader)
{
    // A header of fixed height (a page's, or the one set below) is that tall
    // whatever its hint. The hint lays out every caption again whenever a
    // section changed, and a re-sort of a live table restores each hidden
    // column, each time asking for the geometry again.
    if (aHeader->minimumHeight() == aHeader->maximumHeight())
        return aHeader->minimumHeight();
    // As the table view sizes its header.
    return std::clamp(aHeader->sizeHint().height(), aHeader->minimumHeight(),
                      aHeader->maximumHeight());
}

} // namespace

TnukFrozenTableView::TnukFrozenTableView(QWidget *aParent)
    : QWidget(aParent)
    , FPinned(new TnukPinnedRowsProxy(true, this))
    , FBody(new TnukPinnedRowsProxy(false, this))
{
    const auto bandWidth = [this] { return FrozenWidth(); };
    const auto inBand = [this](int column) { return IsFrozenColumn(column); };
    FViews[ptTop] = new TnukFrozenPart(this, bandWidth, inBand);
    FViews[ptBody] = new TnukFrozenPart(this, bandWidth, inBand);
    FViews[ptFrozenTop] = new TnukFrozenPart(FViews[ptTop], nullptr, nullptr);
    FViews[ptFrozenBody] = new TnukFrozenPart(FViews[ptBody], nullptr, nullptr);
    FViews[ptTop]->setObjectName(QStringLiteral("PinnedRows"));
    FViews[ptBody]->setObjectName(QStringLiteral("Body"));
    FViews[ptFrozenTop]->setObjectName(QStringLiteral("FrozenPinnedRows"));
    FViews[ptFrozenBody]->setObjectName(QStringLiteral("FrozenBody"));
    for (int p = 0; p < ptCount; ++p) {
        QTableView *view = FViews[size_t(p)];
        view->setFrameShape(QFrame::NoFrame);
        view->verticalHeader()->hide();
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->verticalHeader()->setDefaultSectionSize(FRowHeight);
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        if (p != ptBody) {
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
    }
    // The band lies over its part, and its own header over the part's.
    FViews[ptTop]->viewport()->stackUnder(FViews[ptFrozenTop]);
    FViews[ptBody]->viewport()->stackUnder(FViews[ptFrozenBody]);
    FViews[ptTop]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    for (size_t i = 0; i < FBandEdges.size(); ++i) {
        QWidget *edge = new QWidget(i == 0 ? FViews[ptTop] : FViews[ptBody]);
        edge->setAutoFillBackground(true);
        edge->setBackgroundRole(QPalette::Mid);
        edge->setAttribute(Qt::WA_TransparentForMouseEvents);
        FBandEdges[i] = edge;
    }

    FScrollBarGap = new QWidget(this);
    FScrollBarGap->setFixedWidth(0);
    FLayout = new QGridLayout(this);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    FLayout->addWidget(FViews[ptTop], 0, 0);
    FLayout->addWidget(FScrollBarGap, 0, 1);
    FLayout->addWidget(FViews[ptBody], 1, 0, 1, 2);
    FLayout->setRowStretch(1, 1);

    SetHeaders(new QHeaderView(Qt::Horizontal), new QHeaderView(Qt::Horizontal));
    // Every part scrolls by swipe, and moves the body's scroll bars, which
    // the other parts follow.
    for (QTableView *view : FViews) {
        EnableSwipeScrolling(view);
        if (view != FViews[ptBody])
            static_cast<TnukFrozenPart *>(view)->SetScrollOwner(FViews[ptBody]);
        view->viewport()->installEventFilter(this);
    }
    ConnectViews();
    connect(qApp, &QApplication::focusChanged, this, &TnukFrozenTableView::FocusChanged);
}

TnukFrozenTableView::~TnukFrozenTableView()
{
    // The application's focus signal would otherwise still reach this view
    // while QWidget's destructor hides it, when it is no longer a
    // TnukFrozenTableView.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

QTableView *TnukFrozenTableView::Top() const
{
    return FViews[ptTop];
}

QTableView *TnukFrozenTableView::Body() const
{
    return FViews[ptBody];
}

QTableView *TnukFrozenTableView::FrozenTop() const
{
    return FViews[ptFrozenTop];
}

QTableView *TnukFrozenTableView::FrozenBody() const
{
    return FViews[ptFrozenBody];
}

QHeaderView *TnukFrozenTableView::Header() const
{
    return FViews[ptTop]->horizontalHeader();
}

QHeaderView *TnukFrozenTableView::FrozenHeader() const
{
    return FViews[ptFrozenTop]->horizontalHeader();
}

QSortFilterProxyModel *TnukFrozenTableView::PinnedModel() const
{
    return FPinned;
}

QSortFilterProxyModel *TnukFrozenTableView::BodyModel() const
{
    return FBody;
}

void TnukFrozenTableView::InstallHeader(TPart aPart, QHeaderView *aHeader)
{
    QTableView *view = FViews[size_t(aPart)];
    aHeader->setParent(view);
    view->setHorizontalHeader(aHeader);
    // Best fit looks at the rows of every part, not only the view's own.
    disconnect(aHeader, &QHeaderView::sectionHandleDoubleClicked, view, nullptr);
    const bool visible = aPart == ptTop || aPart == ptFrozenTop;
    aHeader->setVisible(visible);
    if (visible) {
        aHeader->setContextMenuPolicy(Qt::CustomContextMenu);
        auto *hold = new TnukPressAndHold(aHeader->viewport());
        connect(hold, &TnukPressAndHold::Held, this, &TnukFrozenTableView::HeaderMenuRequested);
    }
}

void TnukFrozenTableView::SetHeaders(QHeaderView *aHeader, QHeaderView *aFrozenHeader)
{
    InstallHeader(ptTop, aHeader);
    InstallHeader(ptFrozenTop, aFrozenHeader);
    InstallHeader(ptBody, new QHeaderView(Qt::Horizontal));
    InstallHeader(ptFrozenBody, new QHeaderView(Qt::Horizontal));
    ConnectHeaders();
    if (FModel)
        SetModel(FModel);
}

void TnukFrozenTableView::ConnectHeaders()
{
    QHeaderView *master = Header();
    QHeaderView *frozen = FrozenHeader();
    connect(master, &QHeaderView::sectionResized, this, [this](int logical) {
        if (!FSyncing) {
            SyncSection(logical);
            RequestGeometry();
        }
    });
    connect(master, &QHeaderView::sectionMoved, this, [this] {
        if (!FSyncing)
            SyncOrder();
    });
    connect(master, &QHeaderView::sectionCountChanged, this, [this] { SyncAll(); });
    connect(master, &QHeaderView::sortIndicatorChanged, this, [this] {
        SyncSort();
        // A handler may put the indicator back without a signal.
        QMetaObject::invokeMethod(this, &TnukFrozenTableView::SyncSort, Qt::QueuedConnection);
    });
    connect(frozen, &QHeaderView::sectionMoved, this, &TnukFrozenTableView::UserMovedInFrozen);
    connect(frozen, &QHeaderView::sectionResized, this, &TnukFrozenTableView::UserResizedInFrozen);
    connect(frozen, &QHeaderView::sortIndicatorChanged, this,
            [this](int logical, Qt::SortOrder order) {
                if (FSyncing)
                    return;
                Header()->setSortIndicator(logical, order);
                SyncSort();
            });
    for (QHeaderView *header : {master, frozen}) {
        connect(header, &QHeaderView::sectionClicked, this,
                &TnukFrozenTableView::HeaderSectionClicked);
        connect(header, &QHeaderView::sectionHandleDoubleClicked, this,
                &TnukFrozenTableView::BestFitColumn);
        connect(header, &QWidget::customContextMenuRequested, this,
                [this, header](const QPoint &pos) {
                    Q_EMIT HeaderMenuRequested(header->viewport()->mapToGlobal(pos));
                });
    }
}

void TnukFrozenTableView::ConnectViews()
{
    const auto follow = [](QScrollBar *a, QScrollBar *b) {
        connect(a, &QScrollBar::valueChanged, b, &QScrollBar::setValue);
        connect(b, &QScrollBar::valueChanged, a, &QScrollBar::setValue);
    };
    follow(Body()->verticalScrollBar(), FrozenBody()->verticalScrollBar());
    follow(Body()->horizontalScrollBar(), Top()->horizontalScrollBar());
    connect(Body()->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &TnukFrozenTableView::UpdateGeometry);
    for (int p = 0; p < ptCount; ++p) {
        const TPart part = TPart(p);
        connect(FViews[size_t(p)], &QAbstractItemView::clicked, this,
                [this, part](const QModelIndex &index) { Q_EMIT Clicked(ToModel(part, index)); });
        connect(
            FViews[size_t(p)], &QAbstractItemView::doubleClicked, this,
            [this, part](const QModelIndex &index) { Q_EMIT DoubleClicked(ToModel(part, index)); });
    }
    connect(FPinned, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &aTopLeft, const QModelIndex &aBottomRight) {
                DeliverChange(ptTop, ptFrozenTop, aTopLeft, aBottomRight);
            });
    connect(FBody, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &aTopLeft, const QModelIndex &aBottomRight) {
                DeliverChange(ptBody, ptFrozenBody, aTopLeft, aBottomRight);
            });
    for (QAbstractItemModel *model :
         {static_cast<QAbstractItemModel *>(FPinned), static_cast<QAbstractItemModel *>(FBody)}) {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                &TnukFrozenTableView::UpdateGeometry);
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                &TnukFrozenTableView::UpdateGeometry);
        connect(model, &QAbstractItemModel::modelReset, this, &TnukFrozenTableView::UpdateGeometry);
        connect(model, &QAbstractItemModel::layoutChanged, this,
                &TnukFrozenTableView::UpdateGeometry);
    }
}

void TnukFrozenTableView::DeliverChange(TPart aPart, TPart aBand, const QModelIndex &aTopLeft,
                                        const QModelIndex &aBottomRight)
{
    if (!aTopLeft.isValid() || !aBottomRight.isValid())
        return;
    bool inBand = false;
    bool beside = false;
    for (int c = aTopLeft.column(); c <= aBottomRight.column() && !(inBand && beside); ++c)
        (IsFrozenColumn(c) ? inBand : beside) = true;
    auto *band = static_cast<TnukFrozenPart *>(FViews[size_t(aBand)]);
    // The band's cells lie under the band's own part while it is shown.
    const bool bandShown = !band->isHidden();
    if (inBand && bandShown)
        band->ShowChange(aTopLeft, aBottomRight, nullptr);
    if (beside || !bandShown) {
        static_cast<TnukFrozenPart *>(FViews[size_t(aPart)])
            ->ShowChange(aTopLeft, aBottomRight,
                         bandShown ? [this](int c) { return IsFrozenColumn(c); }
                                   : std::function<bool(int)>());
    }
}

void TnukFrozenTableView::SetModel(QAbstractItemModel *aModel)
{
    if (FModel)
        disconnect(FModel, nullptr, this, nullptr);
    FModel = aModel;
    FLayoutChanging = 0;
    FPinned->setSourceModel(aModel);
    FBody->setSourceModel(aModel);
    if (aModel) {
        // Connected after the filters were given the model, so these run
        // after the filters, their views and their headers have handled the
        // change.
        connect(aModel, &QAbstractItemModel::layoutAboutToBeChanged, this,
                [this] { ++FLayoutChanging; });
        connect(aModel, &QAbstractItemModel::layoutChanged, this, [this] {
            if (FLayoutChanging > 0 && --FLayoutChanging == 0 && FGeometryPending)
                UpdateGeometry();
        });
        connect(aModel, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &aTopLeft, const QModelIndex &aBottomRight) {
                    if (aTopLeft.column() != 0)
                        return;
                    for (int r = aTopLeft.row(); r <= aBottomRight.row(); ++r) {
                        if (FPinned->Moved(r, aTopLeft.parent())) {
                            RefilterPinnedRows();
                            return;
                        }
                    }
                });
    }
    const auto share = [](QTableView *aOwner, QTableView *aFollower, QAbstractItemModel *aModel) {
        aOwner->setModel(aModel);
        aFollower->setModel(aModel);
        // The follower's own selection goes; when the model was the same
        // already (new headers), it shares the owner's, which stays.
        QItemSelectionModel *own = aFollower->selectionModel();
        if (own != aOwner->selectionModel()) {
            aFollower->setSelectionModel(aOwner->selectionModel());
            delete own;
        }
    };
    share(Top(), FrozenTop(), FPinned);
    share(Body(), FrozenBody(), FBody);
    // Changes reach the parts through DeliverChange only, not through the
    // views' and headers' own connections: a part is told of the cells it
    // shows, and a header, which shows no cells, of none.
    for (QTableView *view : FViews) {
        for (QObject *receiver :
             {static_cast<QObject *>(view), static_cast<QObject *>(view->horizontalHeader()),
              static_cast<QObject *>(view->verticalHeader())}) {
            disconnect(view->model(), &QAbstractItemModel::dataChanged, receiver, nullptr);
        }
    }
    connect(Top()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    PartSelected(ptTop);
            });
    connect(Body()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    PartSelected(ptBody);
            });
    SyncAll();
}

void TnukFrozenTableView::SetPinnedRowFunc(TPinnedRowFunc aFunc)
{
    FPinned->SetFunc(aFunc);
    FBody->SetFunc(std::move(aFunc));
    UpdateGeometry();
}

void TnukFrozenTableView::RefilterPinnedRows()
{
    FPinned->Refilter();
    FBody->Refilter();
    UpdateGeometry();
}

void TnukFrozenTableView::SetFrozenColumns(const QList<int> &aColumns)
{
    FFrozen = aColumns;
    SyncAll();
}

void TnukFrozenTableView::SetItemDelegate(QAbstractItemDelegate *aDelegate)
{
    ForEachView([aDelegate](QTableView *view) { view->setItemDelegate(aDelegate); });
}

void TnukFrozenTableView::SetRowHeight(int aHeight)
{
    FRowHeight = aHeight;
    ForEachView(
        [aHeight](QTableView *view) { view->verticalHeader()->setDefaultSectionSize(aHeight); });
    UpdateGeometry();
}

void TnukFrozenTableView::SetBestFitMaxWidth(int aColumn, int aWidth)
{
    if (aWidth > 0)
        FBestFitMax.insert(aColumn, aWidth);
    else
        FBestFitMax.remove(aColumn);
}

void TnukFrozenTableView::BestFitColumn(int aColumn)
{
    if (!FModel || aColumn < 0 || aColumn >= Header()->count())
        return;
    int width = Header()->sectionSizeHint(aColumn);
    for (const QAbstractItemView *view : {Top(), Body()})
        width = std::max(width, view->sizeHintForColumn(aColumn));
    if (const int limit = FBestFitMax.value(aColumn, 0); limit > 0)
        width = std::min(width, limit);
    Header()->resizeSection(aColumn, width);
}

void TnukFrozenTableView::ForEachView(const std::function<void(QTableView *)> &aFunc)
{
    for (QTableView *view : FViews)
        aFunc(view);
}

void TnukFrozenTableView::SyncSection(int aLogical)
{
    QHeaderView *master = Header();
    if (aLogical < 0 || aLogical >= master->count())
        return;
    // A section being hidden reports its size 0 before it counts as hidden.
    const bool hidden = master->isSectionHidden(aLogical) || master->sectionSize(aLogical) == 0;
    const bool inBand = IsFrozenColumn(aLogical);
    FSyncing = true;
    for (int p = 0; p < ptCount; ++p) {
        QHeaderView *header = FViews[size_t(p)]->horizontalHeader();
        if (header == master || aLogical >= header->count())
            continue;
        const bool band = p == ptFrozenTop || p == ptFrozenBody;
        const bool hide = hidden || (band && !inBand);
        if (!hide && header->sectionSize(aLogical) != master->sectionSize(aLogical))
            header->resizeSection(aLogical, master->sectionSize(aLogical));
        if (header->isSectionHidden(aLogical) != hide)
            header->setSectionHidden(aLogical, hide);
        if (!hide && header->sectionSize(aLogical) != master->sectionSize(aLogical))
            header->resizeSection(aLogical, master->sectionSize(aLogical));
    }
    FSyncing = false;
}

void TnukFrozenTableView::SyncOrder()
{
    QHeaderView *master = Header();
    FSyncing = true;
    for (int p = 0; p < ptCount; ++p) {
        QHeaderView *header = FViews[size_t(p)]->horizontalHeader();
        if (header == master || header->count() != master->count())
            continue;
        for (int v = 0; v < master->count(); ++v) {
            const int logical = master->logicalIndex(v);
            if (header->visualIndex(logical) != v)
                header->moveSection(header->visualIndex(logical), v);
        }
    }
    FSyncing = false;
    RequestGeometry();
}

void TnukFrozenTableView::SyncSort()
{
    QHeaderView *master = Header();
    QHeaderView *frozen = FrozenHeader();
    frozen->setSortIndicatorShown(master->isSortIndicatorShown());
    if (frozen->sortIndicatorSection() == master->sortIndicatorSection()
        && frozen->sortIndicatorOrder() == master->sortIndicatorOrder())
        return;
    FSyncing = true;
    {
        const QSignalBlocker block(frozen);
        frozen->setSortIndicator(master->sortIndicatorSection(), master->sortIndicatorOrder());
    }
    frozen->viewport()->update();
    FSyncing = false;
}

void TnukFrozenTableView::SyncAll()
{
    QHeaderView *master = Header();
    FrozenHeader()->setSectionsMovable(master->sectionsMovable());
    FrozenHeader()->setSectionsClickable(master->sectionsClickable());
    SyncOrder();
    for (int c = 0; c < master->count(); ++c)
        SyncSection(c);
    SyncSort();
    UpdateGeometry();
}

void TnukFrozenTableView::UserMovedInFrozen(int aLogical, int anOldVisual, int aNewVisual)
{
    Q_UNUSED(anOldVisual);
    if (FSyncing)
        return;
    // Every header holds every column, so visual positions are the same in
    // all of them. The master's handlers may refuse the move; the band then
    // follows the master back.
    FSyncing = true;
    Header()->moveSection(Header()->visualIndex(aLogical), aNewVisual);
    FSyncing = false;
    SyncOrder();
}

void TnukFrozenTableView::UserResizedInFrozen(int aLogical, int anOldSize, int aNewSize)
{
    Q_UNUSED(anOldSize);
    if (FSyncing || aNewSize <= 0)
        return;
    FSyncing = true;
    Header()->resizeSection(aLogical, aNewSize);
    FSyncing = false;
    SyncSection(aLogical);
    UpdateGeometry();
}

int TnukFrozenTableView::FrozenWidth() const
{
    const QHeaderView *master = Header();
    int width = 0;
    for (int column : FFrozen) {
        if (column >= 0 && column < master->count() && !master->isSectionHidden(column))
            width += master->sectionSize(column);
    }
    return width;
}

void TnukFrozenTableView::RequestGeometry()
{
    if (FLayoutChanging > 0)
        FGeometryPending = true;
    else
        UpdateGeometry();
}

void TnukFrozenTableView::UpdateGeometry()
{
    FGeometryPending = false;
    const int headerHeight = HeaderHeight(Header());
    FrozenHeader()->setFixedHeight(headerHeight);
    Header()->setFixedHeight(headerHeight);
    int pinned = 0;
    for (int r = 0; r < FPinned->rowCount(); ++r)
        pinned += Top()->rowHeight(r);
    Top()->setFixedHeight(headerHeight + pinned);

    // The pinned rows are as wide as the body's viewport, so that both
    // scroll sideways over the same range.
    const QRect bodyViewport = Body()->viewport()->geometry();
    const int gap = std::max(0, Body()->width() - bodyViewport.right() - 1);
    FScrollBarGap->setFixedWidth(gap);

    const int band = FrozenWidth();
    FrozenBody()->setVisible(band > 0);
    FrozenTop()->setVisible(band > 0);
    FrozenBody()->setGeometry(bodyViewport.left(), bodyViewport.top(), band, bodyViewport.height());
    const QRect topViewport = Top()->viewport()->geometry();
    FrozenTop()->setGeometry(topViewport.left(), 0, band, Top()->height());
    // Above the parts' own headers, which come later among their children.
    FrozenTop()->raise();
    FrozenBody()->raise();
    constexpr int kEdge = 2;
    FBandEdges[0]->setGeometry(topViewport.left() + band, 0, kEdge, Top()->height());
    FBandEdges[1]->setGeometry(bodyViewport.left() + band, bodyViewport.top(), kEdge,
                               bodyViewport.height());
    for (QWidget *edge : FBandEdges) {
        edge->setVisible(band > 0);
        edge->raise();
    }
    FrozenBody()->verticalScrollBar()->setValue(Body()->verticalScrollBar()->value());
}

void TnukFrozenTableView::resizeEvent(QResizeEvent *anEvent)
{
    QWidget::resizeEvent(anEvent);
    UpdateGeometry();
}

void TnukFrozenTableView::PartSelected(TPart aPart)
{
    FCurrentPart = aPart;
    // One current row in the whole table.
    QTableView *other = aPart == ptTop ? Body() : Top();
    if (other->selectionModel() && other->selectionModel()->currentIndex().isValid()) {
        other->selectionModel()->clear();
        other->viewport()->update();
        (aPart == ptTop ? FrozenBody() : FrozenTop())->viewport()->update();
    }
}

QModelIndex TnukFrozenTableView::ToModel(TPart aPart, const QModelIndex &anIndex) const
{
    if (!anIndex.isValid())
        return {};
    const bool top = aPart == ptTop || aPart == ptFrozenTop;
    return (top ? FPinned : FBody)->mapToSource(anIndex);
}

QModelIndex TnukFrozenTableView::CurrentIndex() const
{
    for (TPart part : {FCurrentPart, FCurrentPart == ptTop ? ptBody : ptTop}) {
        const QItemSelectionModel *selection = FViews[size_t(part)]->selectionModel();
        if (selection && selection->currentIndex().isValid())
            return ToModel(part, selection->currentIndex());
    }
    return {};
}

void TnukFrozenTableView::SetCurrentIndex(const QModelIndex &aIndex)
{
    if (!aIndex.isValid()) {
        for (QTableView *view : {Top(), Body()}) {
            if (view->selectionModel())
                view->selectionModel()->clear();
        }
        return;
    }
    const QModelIndex pinned = FPinned->mapFromSource(aIndex);
    if (pinned.isValid())
        Top()->setCurrentIndex(pinned);
    else
        Body()->setCurrentIndex(FBody->mapFromSource(aIndex));
}

QRect TnukFrozenTableView::CellRect(const QModelIndex &aIndex) const
{
    if (!aIndex.isValid())
        return {};
    const QModelIndex pinned = FPinned->mapFromSource(aIndex);
    const bool top = pinned.isValid();
    const bool band = IsFrozenColumn(aIndex.column());
    const QTableView *view
        = FViews[size_t(top ? (band ? ptFrozenTop : ptTop) : (band ? ptFrozenBody : ptBody))];
    const QModelIndex index = top ? pinned : FBody->mapFromSource(aIndex);
    const QRect cell = view->visualRect(index);
    if (!index.isValid() || !view->isVisible() || !cell.intersects(view->viewport()->rect()))
        return {};
    return QRect(view->viewport()->mapTo(this, cell.topLeft()), cell.size());
}

bool TnukFrozenTableView::GridHasFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

bool TnukFrozenTableView::ShowsSelection(const QWidget *aView)
{
    for (const QWidget *w = aView; w; w = w->parentWidget()) {
        if (const auto *grid = qobject_cast<const TnukFrozenTableView *>(w))
            return grid->GridHasFocus();
    }
    return aView && aView->hasFocus();
}

QStyleOptionViewItem TnukFrozenTableView::ShownOption(QPainter *aPainter,
                                                      const QStyleOptionViewItem &aOption)
{
    QStyleOptionViewItem shown = aOption;
    if (shown.state.testFlag(QStyle::State_Selected) && !ShowsSelection(aOption.widget)) {
        shown.state &= ~QStyle::State_Selected;
        aPainter->fillRect(shown.rect, shown.palette.brush(QPalette::Base));
    }
    return shown;
}

bool TnukFrozenTableView::IsPart(const QWidget *aWidget) const
{
    return aWidget && (aWidget == this || isAncestorOf(aWidget));
}

void TnukFrozenTableView::FocusChanged(QWidget *anOld, QWidget *aNew)
{
    // The selection shows only while the grid has the focus.
    if (IsPart(anOld) == IsPart(aNew))
        return;
    ForEachView([](QTableView *view) { view->viewport()->update(); });
}

bool TnukFrozenTableView::eventFilter(QObject *aWatched, QEvent *anEvent)
{
    if (anEvent->type() == QEvent::Resize
        && (aWatched == Body()->viewport() || aWatched == Top()->viewport())) {
        UpdateGeometry();
    } else if (anEvent->type() == QEvent::MouseButtonPress) {
        // A press on one part while another still carries a swipe on only
        // stops it, as a press on the swiping part itself does: the part
        // under the finger sees neither the press nor its release.
        for (QTableView *view : FViews) {
            if (view->viewport() != aWatched && QScroller::hasScroller(view->viewport())
                && QScroller::scroller(view->viewport())->state() == QScroller::Scrolling) {
                QScroller::scroller(view->viewport())->stop();
                FSwipeStopped = true;
            }
        }
        if (FSwipeStopped)
            return true;
    } else if (FSwipeStopped
               && (anEvent->type() == QEvent::MouseMove
                   || anEvent->type() == QEvent::MouseButtonDblClick
                   || anEvent->type() == QEvent::MouseButtonRelease)) {
        if (anEvent->type() == QEvent::MouseButtonRelease)
            FSwipeStopped = false;
        return true;
    }
    return QWidget::eventFilter(aWatched, anEvent);
}
