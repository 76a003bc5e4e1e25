#pragma once

#include "modExerciseInfoModel.h"
#include "nukBandedHeaderView.h"
#include "nukDeviationBars.h"
#include "nukFrozenTableView.h"
#include "nukModuleTabletFrame.h"

class TnukStaleVeil;

// The banded header of the exercise-info table: each part's three band rows
// as one block in the part's colour framed in black, and the value columns
// as the summary value's picture on its option colour.
class TmodExerciseInfoHeader : public TnukBandedHeaderView
{
    Q_OBJECT
public:
    explicit TmodExerciseInfoHeader(QWidget *aParent = nullptr);

    void SetInfoModel(const TmodExerciseInfoModel *aModel) { FInfoModel = aModel; }
    // The select column shows whether the filter is on (its caption is the
    // hint: it does not fit a column of touch width).
    bool FilterShown() const { return FFilterShown; }
    void SetFilterShown(bool aOn);

protected:
    void PaintBand(QPainter *aPainter, const QRect &aRect,
                   const TnukHeaderBand &aBand) const override;
    void PaintColumnHeader(QPainter *aPainter, const QRect &aRect,
                           int aLogicalIndex) const override;

private:
    const TmodExerciseInfoModel *FInfoModel = nullptr;
    bool FFilterShown = false;
};

// Cells of the exercise-info table: deviation bars against the part's average
// in every value column with the part's borders, the average row's plain
// grey cells in the band "Athletes", and the athletes' pictures. The
// selected row keeps the colours of its cells and a readable text, framed in
// the selection colour (see SelectionTint); it looks unselected while the
// table has no focus.
class TmodExerciseInfoDelegate : public TnukDeviationBarDelegate
{
    Q_OBJECT
public:
    TmodExerciseInfoDelegate(const TmodExerciseInfoModel *aModel, QObject *aParent = nullptr);

    void paint(QPainter *aPainter, const QStyleOptionViewItem &aOption,
               const QModelIndex &aIndex) const override;

private:
    const TmodExerciseInfoModel *FModel;
};

// The exercise-info module: the load of every athlete in every exercise part
// of the current data set, with the part averages in a row on top.
class TmodExerciseInfoFrame : public TnukTableModuleFrame
{
    Q_OBJECT
public:
    explicit TmodExerciseInfoFrame(QWidget *anOwner = nullptr);
    ~TmodExerciseInfoFrame() override;

    void signalModuleSelect(InukModule *aModule) override;
    void signalAfterScaling(double aScaleFactor) override;
    void AfterConfigChanged() override;
    void WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                   int anID) override;

    // Handlers of the form, callable directly.
    void btvLiveSelectHeaderClick();
    void FillFromDataSet();

    bool FilterOn() const { return FFilter->SelectedOnly(); }
    static constexpr int TouchRowHeight = 40;
    bool LargeMode() const { return FScale > 1; }

    TmodExerciseInfoModel *Model() const { return FModel; }
    TmodExerciseInfoFilter *Filter() const { return FFilter; }
    // The table with the band "Athletes" fixed at the left and the average
    // row pinned on top; its model is Filter().
    TnukFrozenTableView *Grid() const
    {
        EnsureBuilt();
        return btvLive;
    }
    // The header of the scrolling part, which holds sorting and the column
    // layout; FrozenHeader() is the fixed band's.
    TmodExerciseInfoHeader *Header() const
    {
        EnsureBuilt();
        return FHeader;
    }
    TmodExerciseInfoHeader *FrozenHeader() const
    {
        EnsureBuilt();
        return FFrozenHeader;
    }
    // Over the table while its values are old.
    TnukStaleVeil *Veil() const
    {
        EnsureBuilt();
        return FVeil;
    }

private:
    // What the table is sorted on: a column of the band "Athletes", or a
    // part's summary value, so that the sorting finds its column again when
    // columns come and go.
    struct TSortKey
    {
        int FixedColumn = -1;
        int ExercisePartID = 0;
        TnukSummaryValuesEnum Soe = soeNone;
    };

    void BuildForm();
    void ApplyScale();
    void ApplyColumnWidths(int aFirst, int aLast);
    int ShownColumnWidth(int aColumn) const;
    void SetFilter(bool aOn);
    void CellClicked(const QModelIndex &anIndex);
    void HeaderSortChanged(int aLogical, Qt::SortOrder anOrder);
    int SortKeyColumn() const;
    void KeepSort();
    void ShowSortIndicator(int aColumn);

    TnukFrozenTableView *btvLive = nullptr;
    TmodExerciseInfoHeader *FHeader = nullptr;
    TmodExerciseInfoHeader *FFrozenHeader = nullptr;
    TmodExerciseInfoDelegate *FDelegate = nullptr;
    TmodExerciseInfoModel *FModel = nullptr;
    TmodExerciseInfoFilter *FFilter = nullptr;
    TnukStaleVeil *FVeil = nullptr;
    TSortKey FSortKey;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    bool FShowingSort = false;
    int FScale = 1;
};
