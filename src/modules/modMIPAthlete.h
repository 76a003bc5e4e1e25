#pragma once

#include "nukMIPChart.h"
#include "nukModuleTabletFrame.h"
#include "nukValueComboBox.h"

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QTabWidget;
class QToolButton;

// MIP athlete: one athlete's peak output and stamina over the parts of one
// exercise or of all of them, as pairs of bars per part and as one point per
// part, in greys from the earliest part (light) to the latest (dark). It
// follows the focused transponder, also while another page is shown.
class TmodMIPAthleteFrame : public TnukTableModuleFrame
{
    Q_OBJECT
public:
    explicit TmodMIPAthleteFrame(QWidget *anOwner = nullptr);
    ~TmodMIPAthleteFrame() override;

    void signalModuleSelect(InukModule *aModule) override;
    void signalFocusedTransponder(int aTPid) override;
    void AfterConfigChanged() override;
    void signalAfterScaling(double aScaleFactor) override;
    void WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                   int anID) override;

    // Handlers of the form, callable directly.
    void cbxTransponderPropertiesChange();
    void cbxExercisePropertiesChange();
    void btnPrevTPClick();
    void btnNextTPClick();
    void btnExercisePrevClick();
    void btnExerciseNextClick();
    void chrtMIPPartUndoZoom();
    void tmrAnnotationTimer();

    void FillTransponders();
    void FillExercises();
    void PlotMIPAthlete(int aTransponderID, int anExerciseID);
    void PlotMIPPartChart(int aTransponderID, int anExerciseID);

    // One plotted part.
    struct TData
    {
        int StartTime = 0;
        int EndTime = 0;
        int PeakOutput = 0;
        int Stamina = 0;
        QString PartName;
        QColor Color;
    };
    // Earlier end first, a part still under way (no end yet) last; on equal
    // end, the later begin first.
    static bool DataBefore(const TData &a, const TData &b);
    // The grey of entry anIndex of aCount parts.
    static int GreyLevel(int anIndex, int aCount);

    // What tests look at.
    TnukValueComboBox *TransponderBox() const { return cbxTransponder; }
    TnukValueComboBox *ExerciseBox() const { return cbxExercise; }
    QTabWidget *Pages() const { return cxPageControl1; }
    QCustomPlot *BarChart() const { return chrtMIPAthlete; }
    QCPBars *PeakOutputBars() const { return serMIPPeakOutput; }
    QCPBars *StaminaBars() const { return serMIPStamina; }
    QString BarTitle() const;
    QStringList BarLabels() const { return FBarLabels; }
    QCPItemRect *StaminaBarBand() const { return cbtStaminaBar; }
    // The value marks of one bar series.
    QList<QCPItemText *> BarMarks(const QCPBars *aSeries) const;
    TnukMIPChart *PointsChart() const { return FPoints.get(); }
    TnukChartCheckLegend *BarLegend() const { return FBarLegend; }

    static constexpr int kTimerMS = 100;
    static constexpr int kPartTag = 1;

private:
    void BuildForm();
    void ApplyScale();
    // The usable parts of an athlete, in the order they are visited; aLabel
    // makes the label of an exercise's part.
    std::vector<TData>
    CollectParts(int aTransponderID, int anExerciseID,
                 const std::function<QString(const QString &, const QString &)> &aLabel) const;
    void SetTitles(const QString &anAthleteName, int anExerciseID);
    // Shows each bar series' value marks with the series.
    void SyncBarMarks();

    QWidget *Panel1 = nullptr;
    QLabel *cxLabel1 = nullptr;
    TnukValueComboBox *cbxTransponder = nullptr;
    QToolButton *btnPrevTP = nullptr;
    QToolButton *btnNextTP = nullptr;
    QLabel *lblPart = nullptr;
    TnukValueComboBox *cbxExercise = nullptr;
    QToolButton *btnExercisePrev = nullptr;
    QToolButton *btnExerciseNext = nullptr;
    QTabWidget *cxPageControl1 = nullptr;
    QCustomPlot *chrtMIPAthlete = nullptr;
    QCPTextElement *FBarTitle = nullptr;
    QCPBars *serMIPPeakOutput = nullptr;
    QCPBars *serMIPStamina = nullptr;
    QCPItemRect *cbtStaminaBar = nullptr;
    TnukChartCheckLegend *FBarLegend = nullptr;
    std::unique_ptr<TnukChartItems> FBarItems;
    std::unique_ptr<TnukMIPChart> FPoints;
    QStringList FBarLabels;
    double FScale = 1;
};
