#pragma once

#include "nukChartHelpers.h"
#include "nukModuleTabletFrame.h"
#include "nukSummaryValues.h"
#include "nukValueComboBox.h"

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QToolButton;
class TnukZones;
class TnukPosition;

// The bar graph: one bar per athlete for a chosen summary value of the live
// positions, redrawn every second. Distance and the three counts are split
// into one stacked series per speed zone or category, switched on and off in
// the legend. Values can be shown on the bars, per minute of the observed
// time, sorted by name or by value; the switches are kept per user.
class TmodBarGraphFrame : public TnukTableModuleFrame
{
    Q_OBJECT
public:
    explicit TmodBarGraphFrame(QWidget *anOwner = nullptr);
    ~TmodBarGraphFrame() override;

    void signalModuleSelect(InukModule *aModule) override;
    void updateModule() override;
    void AfterConfigChanged() override;
    void signalAfterScaling(double aScaleFactor) override;
    void WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                   int anID) override;

    // Handlers of the form, callable directly.
    void cbGraphTypePropertiesChange();
    void btnGraphPrevClick();
    void btnGraphNextClick();
    void tglShowValuesPropertiesChange();
    void tglInversValuesPropertiesChange();
    void swIntensityPropertiesChange();
    void tglSortOnValueNamePropertiesChange();
    void barGraphClickLegend();

    void FillGraphType();
    void SetGraphType(TnukSummaryValuesEnum aType);
    void UpdateBarGraph();

    // The factor the values are multiplied by: per minute of the span from
    // the positions' begin to their time stamp, when that is a minute or more
    // and the per-minute view is on; else 1.
    static double PerMinuteFactor(bool anIntensityView, int aBeginMS, int aTimeStampMS);
    // The left axis title: the value's caption, " per minute" only when the
    // values were scaled.
    static QString AxisTitle(TnukSummaryValuesEnum aType, bool aScaled);
    // The zone list of a zone type in the configuration, or null.
    static TnukZones *ZoneList(TnukSummaryValuesEnum aType);
    static const QList<int> *ZoneValues(TnukSummaryValuesEnum aType, const TnukPosition &aPosition);

    // What tests look at.
    TnukSummaryValuesEnum BarGraphType() const { return FBarGraphType; }
    bool IntensityView() const { return FIntensityView; }
    QCustomPlot *Chart() const { return barGraph; }
    QCPBars *ValueSeries() const { return serGraphType; }
    int ZoneSeriesCount() const { return int(FBarSeries.size()); }
    QCPBars *ZoneSeries(int anIndex) const { return FBarSeries.at(size_t(anIndex)).Bars; }
    // The zone a zone series was made for.
    int ZoneOfSeries(int anIndex) const { return FBarSeries.at(size_t(anIndex)).Zone; }
    TnukChartCheckLegend *Legend() const { return FLegend; }
    TnukValueComboBox *GraphTypeBox() const { return cbGraphType; }
    QCheckBox *ShowValuesSwitch() const { return tglShowValues; }
    QCheckBox *InversValuesSwitch() const { return tglInversValues; }
    QCheckBox *IntensitySwitch() const { return tglIntensity; }
    QCheckBox *SortSwitch() const { return tglSortOnValueName; }
    QToolButton *PrevButton() const { return btnGraphPrev; }
    QToolButton *NextButton() const { return btnGraphNext; }
    // The athletes' names along the bottom axis, in bar order.
    QStringList BarNames() const { return FNames; }
    bool AverageLineVisible() const;
    double AverageLineValue() const;
    int MarkCount() const { return FItems->Count(kMarkTag); }
    QStringList MarkTexts() const;
    QList<QCPItemText *> Marks() const;
    // Per-minute view and plain bars: the heights of the value bars.
    QVector<double> ValueHeights() const;

    static constexpr int kMarkTag = 1;

private:
    struct TZoneSeries
    {
        QCPBars *Bars = nullptr;
        int Zone = 0;
    };

    void BuildForm();
    void ApplyScale();
    void ReadToggles();
    void WriteToggle(QCheckBox *aToggle);
    void ToggleChanged(QCheckBox *aToggle);
    void ClearZoneSeries();
    QCPBars *AddZoneSeries(const QString &aTitle, TColor aColor, bool anActive, bool aMarksVisible,
                           bool anInLegend);
    void SetSortCaption();
    void LayoutBottomAxis(int aCount);
    // The value axis from 0 to the highest bar with the room above it; true
    // when the range changed.
    bool ApplyValueRange();
    // The value axis's title, kept whole; FitAxisTitle breaks it into lines
    // that fit the axis as it is laid out now, true when the label changed.
    void SetAxisTitle(const QString &aTitle);
    bool FitAxisTitle();

    QWidget *Panel3 = nullptr;
    QLabel *lblGraphtype = nullptr;
    TnukValueComboBox *cbGraphType = nullptr;
    QToolButton *btnGraphPrev = nullptr;
    QToolButton *btnGraphNext = nullptr;
    QCheckBox *tglShowValues = nullptr;
    QCheckBox *tglInversValues = nullptr;
    QCheckBox *tglIntensity = nullptr;
    QCheckBox *tglSortOnValueName = nullptr;
    QCustomPlot *barGraph = nullptr;
    QCPBars *serGraphType = nullptr;
    QCPItemStraightLine *Series1 = nullptr;
    TnukChartCheckLegend *FLegend = nullptr;
    std::unique_ptr<TnukChartItems> FItems;

    TnukSummaryValuesEnum FBarGraphType = soeNone;
    std::vector<TZoneSeries> FBarSeries;
    bool FIntensityView = false;
    bool FValueMarks = false;
    QStringList FNames;
    double FTop = 0;
    int FTopRoomPixels = 0;
    QString FAxisTitle;
    double FScale = 1;
};
