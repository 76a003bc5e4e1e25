#pragma once

#include "nukMIPChart.h"
#include "nukModuleTabletFrame.h"
#include "nukValueComboBox.h"

#include <QPointF>
#include <QVector>

class QCheckBox;
class QLabel;
class QToolButton;

// MIP parts: for one finished exercise part, every athlete as a point of peak
// output against stamina (both in per cent of the athlete's match MIP), with
// a trend line, lines at 100 and the target bands of the options. A
// double-click opens the MIP athlete page for the athlete clicked last.
class TmodMIPPartsFrame : public TnukTableModuleFrame
{
    Q_OBJECT
public:
    explicit TmodMIPPartsFrame(QWidget *anOwner = nullptr);
    ~TmodMIPPartsFrame() override;

    void signalModuleSelect(InukModule *aModule) override;
    void AfterConfigChanged() override;
    void signalAfterScaling(double aScaleFactor) override;
    void WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                   int anID) override;

    // Handlers of the form, callable directly.
    void btnPartPrevClick();
    void btnPartNextClick();
    void swShowLegendPropertiesChange();
    void swShirtNumberPropertiesChange();
    void chrtMIPPartClickSeries(QCPAbstractPlottable *aSeries);
    void chrtMIPPartDblClick();
    void chrtMIPPartUndoZoom();
    void tmrAnnotationTimer();

    void FillParts();
    void PlotMIPPart(int anExercisePartID);

    // A point of the summary series (the athletes and the average).
    struct TSummaryPoint
    {
        QPointF Point;
        QString Label;
        QColor Color;
    };

    // What tests look at.
    TnukMIPChart *Chart() const { return FChart.get(); }
    TnukValueComboBox *PartBox() const { return cbxPart; }
    QToolButton *PrevButton() const { return btnPartPrev; }
    QToolButton *NextButton() const { return btnPartNext; }
    QCheckBox *ShowLegendSwitch() const { return swShowLegend; }
    QCheckBox *ShirtNumberSwitch() const { return swShirtNumber; }
    const QVector<TSummaryPoint> &SummaryPoints() const { return FSummary; }
    QCPGraph *TrendSeries() const { return FTrend; }
    int SelectedTP() const { return FSelectedTP; }
    const QList<QCPItemText *> &Annotations() const { return FAnnotations; }

    static constexpr int kTimerMS = 200;

private:
    void BuildForm();
    void ApplyScale();
    void SetShirtNumberCaption();
    void PlotTrend();

    QWidget *Panel3 = nullptr;
    QLabel *lblPart = nullptr;
    TnukValueComboBox *cbxPart = nullptr;
    QToolButton *btnPartPrev = nullptr;
    QToolButton *btnPartNext = nullptr;
    QCheckBox *swShowLegend = nullptr;
    QCheckBox *swShirtNumber = nullptr;
    std::unique_ptr<TnukMIPChart> FChart;
    QCPGraph *FTrend = nullptr;
    QList<QCPItemText *> FAnnotations;

    QVector<TSummaryPoint> FSummary;
    int FSelectedTP = 0;
    double FScale = 1;
};
