#pragma once

#include <QHash>
#include <QHeaderView>
#include <QList>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QWidget>

#include <array>
#include <functional>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QGridLayout;
class QSortFilterProxyModel;
class TnukPinnedRowsProxy;

// A table with a fixed band of columns on the left and pinned rows on top,
// as the athlete tables show them: the band stays in place while the table
// scrolls sideways, the pinned rows (an averages row) stay on screen while it
// scrolls down, whatever the sorting.
//
// It is built of four table views on one model:
//   Top()        the pinned rows with the visible horizontal header, the
//                header the user clicks, drags and sizes (Header());
//   Body()       every other row; it owns the scroll bars;
//   FrozenTop()  laid over the left edge of Top(), the band's columns only,
//                with a header of its own (FrozenHeader());
//   FrozenBody() laid over the left edge of Body(), the band's rows.
// Top() and FrozenTop() share the model PinnedModel() and its selection
// model, Body() and FrozenBody() share BodyModel() and its selection model;
// both are filters of the model given to SetModel() (the rows IsPinned
// answers true for, and the others), so sorting and filtering belong to that
// model. At most one of the two selections is set at a time.
//
// Header() is the truth for column order, widths and visibility: the other
// three headers follow it, and moves or resizes the user makes in
// FrozenHeader() are passed on to it, so that Header()'s signals are the
// ones to connect to (sectionMoved, sortIndicatorChanged...). Clicks and
// the column menu come from both visible headers through HeaderSectionClicked
// and HeaderMenuRequested; a press and hold on a header asks for the menu as
// a right click does, since a touch screen has no right button. Clicks and
// double clicks on cells of any part come as Clicked and DoubleClicked with
// indexes of Model().
//
// Every part scrolls by swipe (see EnableSwipeScrolling): a finger dragged
// over any part moves the body's scroll bars, which the band and the pinned
// rows follow, so the table moves as one; a tap selects.
//
// A change of a block of cells repaints those cells only, in the parts that
// show them, not their neighbours nor columns the user moved in between.
//
// A 2-pixel line (the palette's mid colour) marks the band's right edge.
// The band's columns must stay leftmost in Header()'s visual order (the
// caller refuses moves across the band's edge). The views keep their
// vertical headers hidden and show no frames.
//
// Usage:
//   auto *grid = new TnukFrozenTableView(parent);
//   grid->SetHeaders(new MyHeader, new MyHeader);   // optional
//   grid->SetModel(sortProxy);
//   grid->SetPinnedRowFunc([](const QModelIndex &i) { return i.data(IdRole) == 0; });
//   grid->SetFrozenColumns({0, 1, 2});
//   grid->ForEachView([](QTableView *v) { v->setWordWrap(false); });
class TnukFrozenTableView : public QWidget
{
    Q_OBJECT
public:
    using TPinnedRowFunc = std::function<bool(const QModelIndex &aRowIndex)>;

    explicit TnukFrozenTableView(QWidget *aParent = nullptr);
    ~TnukFrozenTableView() override;

    // Header classes of the caller's own for Header() and FrozenHeader()
    // (horizontal); call before SetModel. The views take ownership.
    void SetHeaders(QHeaderView *aHeader, QHeaderView *aFrozenHeader);
    // The model every part shows rows of; not owned.
    void SetModel(QAbstractItemModel *aModel);
    QAbstractItemModel *Model() const { return FModel; }
    // Which rows of Model() sit above the body; given column 0 of the row.
    // Answers are read when a row comes, again when a change reaches the
    // row's column 0, and on RefilterPinnedRows; changes of the other cells
    // leave a row where it is.
    void SetPinnedRowFunc(TPinnedRowFunc aFunc);
    void RefilterPinnedRows();
    // The logical columns of the fixed band.
    void SetFrozenColumns(const QList<int> &aColumns);
    const QList<int> &FrozenColumns() const { return FFrozen; }
    bool IsFrozenColumn(int aColumn) const { return FFrozen.contains(aColumn); }

    void SetItemDelegate(QAbstractItemDelegate *aDelegate);
    // The height of every row, in all parts.
    void SetRowHeight(int aHeight);
    int RowHeight() const { return FRowHeight; }
    // The widest a column gets from a double click on its header's edge; 0
    // (the default) for no limit.
    void SetBestFitMaxWidth(int aColumn, int aWidth);
    // Sizes a column to its caption and the rows in view of every part, up
    // to its best-fit maximum.
    void BestFitColumn(int aColumn);

    // Runs a setting on all four views (selection behaviour, edit triggers,
    // word wrap...).
    void ForEachView(const std::function<void(QTableView *)> &aFunc);

    QTableView *Top() const;
    QTableView *Body() const;
    QTableView *FrozenTop() const;
    QTableView *FrozenBody() const;
    QHeaderView *Header() const;
    QHeaderView *FrozenHeader() const;
    QSortFilterProxyModel *PinnedModel() const;
    QSortFilterProxyModel *BodyModel() const;

    // The current cell, as an index of Model(), from whichever part holds
    // it; invalid when none does. Setting it selects its row in its part.
    QModelIndex CurrentIndex() const;
    void SetCurrentIndex(const QModelIndex &aIndex);
    // A view of the table (any part) or one of its children has the focus.
    bool GridHasFocus() const;
    // For delegates: whether aView (a part of a TnukFrozenTableView, or any
    // other view) shows its selection now: only while its grid has the
    // focus.
    static bool ShowsSelection(const QWidget *aView);
    // For delegates: the cell's option as it shows now. A selected cell of a
    // grid without the focus comes back unselected, with the selection the
    // view painted beneath it covered in the base colour.
    static QStyleOptionViewItem ShownOption(QPainter *aPainter,
                                            const QStyleOptionViewItem &aOption);

    // Where a cell of Model() is drawn, in this widget's coordinates, by the
    // part that shows it (the fixed band for its columns); empty when the
    // cell is not in view.
    QRect CellRect(const QModelIndex &aIndex) const;

Q_SIGNALS:
    void HeaderSectionClicked(int aLogicalIndex);
    // A right click or a press and hold on a header; global position.
    void HeaderMenuRequested(const QPoint &aGlobalPos);
    // Indexes of Model().
    void Clicked(const QModelIndex &aIndex);
    void DoubleClicked(const QModelIndex &aIndex);

protected:
    bool eventFilter(QObject *aWatched, QEvent *anEvent) override;
    void resizeEvent(QResizeEvent *anEvent) override;

private:
    enum TPart { ptTop, ptBody, ptFrozenTop, ptFrozenBody, ptCount };

    void InstallHeader(TPart aPart, QHeaderView *aHeader);
    void ConnectHeaders();
    void ConnectViews();
    void SyncAll();
    void SyncSection(int aLogical);
    void SyncOrder();
    void SyncSort();
    void UserMovedInFrozen(int aLogical, int anOldVisual, int aNewVisual);
    void UserResizedInFrozen(int aLogical, int anOldSize, int aNewSize);
    void UpdateGeometry();
    // UpdateGeometry, or, while the model's layout changes, once it has.
    void RequestGeometry();
    int FrozenWidth() const;
    void PartSelected(TPart aPart);
    // A change of cells of one filter's rows, to the part that shows them
    // (aPart) and its band (aBand).
    void DeliverChange(TPart aPart, TPart aBand, const QModelIndex &aTopLeft,
                       const QModelIndex &aBottomRight);
    void FocusChanged(QWidget *anOld, QWidget *aNew);
    bool IsPart(const QWidget *aWidget) const;
    QModelIndex ToModel(TPart aPart, const QModelIndex &anIndex) const;

    std::array<QTableView *, ptCount> FViews{};
    // The line at the band's right edge, in the pinned rows and the body.
    std::array<QWidget *, 2> FBandEdges{};
    QGridLayout *FLayout = nullptr;
    QWidget *FScrollBarGap = nullptr;
    QAbstractItemModel *FModel = nullptr;
    TnukPinnedRowsProxy *FPinned = nullptr;
    TnukPinnedRowsProxy *FBody = nullptr;
    QList<int> FFrozen;
    QHash<int, int> FBestFitMax;
    int FRowHeight = 30;
    bool FSyncing = false;
    // A layout change of the model (a re-sort) makes every header restore
    // each of its hidden columns, one resize at a time; the geometry is
    // worked out once at its end instead of after every one.
    int FLayoutChanging = 0;
    bool FGeometryPending = false;
    TPart FCurrentPart = ptBody;
    // A press stopped a swipe of another part; its release is swallowed too.
    bool FSwipeStopped = false;
};
