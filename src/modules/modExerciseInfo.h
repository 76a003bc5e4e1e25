#pragma once

#include "modExerciseInfoModel.h"
#include "nukBandedHeaderView.h"
#include "nukDeviationBars.h"
#include "nukModuleTabletFrame.h"

#include <QTableView>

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
// grey cells in the band "Athletes", and the athletes' pictures.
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
    QTableView *View() const { return btvLive; }
    TmodExerciseInfoHeader *Header() const { return FHeader; }

private:
    void BuildForm();
    void ApplyScale();
    void ApplyColumnWidths(int aFirst, int aLast);
    void SetFilter(bool aOn);
    void CellClicked(const QModelIndex &anIndex);

    QTableView *btvLive = nullptr;
    TmodExerciseInfoHeader *FHeader = nullptr;
    TmodExerciseInfoDelegate *FDelegate = nullptr;
    TmodExerciseInfoModel *FModel = nullptr;
    TmodExerciseInfoFilter *FFilter = nullptr;
    int FScale = 1;
};
