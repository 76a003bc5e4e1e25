/*
 * Plots the athletes of one exercise part as points of peak output against stamina, with their
 * average and a trend line fitted through these summary points. FillParts lists every part with a
 * non-zero end time in the part box, and PlotMIPPart rebuilds the chart for a part ID: each
 * athlete with both values non-zero becomes one point series, and FSummary collects the points
 * plus the average for PlotTrend. Clicking a series stores its tag in FSelectedTP, and a
 * double-click hands that transponder to the module manager and opens the athlete page. The box,
 * the buttons, the switches, scaling and incoming exercise info each end in a replot of the chosen
 * part.
 */
#include "modMIPPart.h"

#include "nukDataSetInfo.h"
#include "nukEventInfo.h"
#include "nukGUIUtils.h"
#include "nukModuleControls.h"
#include "nukPlayers.h"
#include "nukTabletConfig.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kFamily = QStringLiteral("Segoe UI");
constexpr int kDesignMax = 150;
// The page the double-click opens.
constexpr quint8 kMIPAthleteModule = 11;

// Reads the shared ModuleManager at call time, and the caller tests the result for null before
// using it.
InukModuleManager *Manager()
{
    return ModuleManager.load();
}

// An athlete's series before it goes onto the chart.
struct TAthleteSeries
{
    // Title is "<shirt> = <name>" and is both the legend text and the sort key, while Label is the
    // text beside the point, which is either the athlete name or the shirt depending on
    // swShirtNumber.
    QString Title;
    QString Label;
    int TpID = 0;
    int Peak = 0;
    int Stamina = 0;
};

} // namespace

TmodMIPPartsFrame::TmodMIPPartsFrame(QWidget *anOwner)
    : TnukTableModuleFrame(anOwner)
{
    setObjectName(QStringLiteral("modMIPPartsFrame"));
    resize(1158, 728);
    BuildForm();
    // AfterConfigChanged uses FChart, so it must run after BuildForm has created the chart.
    AfterConfigChanged();
    // The quadrant texts are kept, but never shown.
    for (QCPItemText *annotation : std::as_const(FAnnotations))
        annotation->setVisible(false);
    // The first plot uses part ID 0 while the box is still empty, so its title has no part name,
    // and FillParts then fills the box with its signals blocked, so no replot follows.
    PlotMIPPart(0);
    FillParts();
}

TmodMIPPartsFrame::~TmodMIPPartsFrame()
{
    ShutdownModule();
    // FChart is still alive here because members are destroyed only after the destructor body.
    FChart->Timer()->stop();
}

void TmodMIPPartsFrame::BuildForm()
{
    using namespace nukControls;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QHBoxLayout *row = nullptr;
    // NewTopPanel sets row through the reference argument, and the addWidget calls below depend on
    // that.
    Panel3 = NewTopPanel(this, "Panel3", row);
    lblPart = NewLabel(Panel3, "lblPart", TranslateText(QStringLiteral("Part")));
    cbxPart = new TnukValueComboBox(Panel3);
    cbxPart->setObjectName(QStringLiteral("cbxPart"));
    cbxPart->setMinimumSize(169, TouchSize);
    cbxPart->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    btnPartPrev = NewNavButton(Panel3, "btnPartPrev", TranslateText(QStringLiteral("Previous")),
                               TdmGuiUtils::NavPrevious);
    btnPartNext = NewNavButton(Panel3, "btnPartNext", TranslateText(QStringLiteral("Next")),
                               TdmGuiUtils::NavNext);
    swShowLegend = NewSwitch(Panel3, "swShowLegend", TranslateText(QStringLiteral("Show Legend")));
    // The caption is set by SetShirtNumberCaption from the switch state.
    swShirtNumber = NewSwitch(Panel3, "swShirtNumber", QString());
    SetShirtNumberCaption();
    row->addWidget(lblPart);
    row->addWidget(cbxPart);
    row->addWidget(btnPartPrev);
    row->addWidget(btnPartNext);
    row->addSpacing(16);
    row->addWidget(swShowLegend);
    row->addSpacing(16);
    row->addWidget(swShirtNumber);
    row->addStretch(1);
    layout->addWidget(Panel3);

    // The quadrant texts below sit at 10 to 140, within the chart's design maximum of kDesignMax
    // (150).
    FChart = std::make_unique<TnukMIPChart>(this, "chrtMIPPart", kDesignMax, kTimerMS);
    FChart->SetLegendPixels(15);
    FChart->SetBandResizable(FChart->StaminaBand(), true);
    // The legend starts hidden, and each PlotMIPPart shows or hides it to match swShowLegend.
    FChart->LegendArea()->hide();
    layout->addWidget(FChart->Widget(), 1);
    QCustomPlot *plot = FChart->Plot();

    // Peak output is the key axis and stamina the value axis, the same as the point series.
    FTrend = new QCPGraph(FChart->PeakAxis(), FChart->StaminaAxis());
    FTrend->setName(QStringLiteral("Trend"));
    QPen trend(QColor(0, 128, 0), 2);
    trend.setCapStyle(Qt::RoundCap);
    FTrend->setPen(trend);

    const QFont font = nukChart::ChartFont(plot, kFamily, 15, false);
    const struct
    {
        const char *Text;
        QPointF At;
    } quadrants[] = {
        {"Peak output - / Stamina +", {50, 140}},
        {"Peak output + / Stamina +", {140, 140}},
        {"Peak output - / Stamina -", {50, 10}},
        {"Peak output + / Stamina -", {140, 10}},
    };
    for (const auto &q : quadrants)
        FAnnotations << FChart->Items()->AddAnnotation(
            FChart->PeakAxis(), FChart->StaminaAxis(), q.At, TranslateText(QLatin1String(q.Text)),
            Qt::AlignCenter, font, QColor(64, 64, 64), 0);

    connect(btnPartPrev, &QToolButton::clicked, this, &TmodMIPPartsFrame::btnPartPrevClick);
    connect(btnPartNext, &QToolButton::clicked, this, &TmodMIPPartsFrame::btnPartNextClick);
    // A choice in the box redraws at once, as the buttons and switches do.
    connect(cbxPart, &QComboBox::activated, this, [this] { PlotMIPPart(cbxPart->IntValue()); });
    connect(swShowLegend, &QCheckBox::toggled, this,
            &TmodMIPPartsFrame::swShowLegendPropertiesChange);
    connect(swShirtNumber, &QCheckBox::toggled, this,
            &TmodMIPPartsFrame::swShirtNumberPropertiesChange);
    connect(FChart.get(), &TnukMIPChart::SeriesClicked, this,
            &TmodMIPPartsFrame::chrtMIPPartClickSeries);
    connect(FChart.get(), &TnukMIPChart::DoubleClicked, this,
            &TmodMIPPartsFrame::chrtMIPPartDblClick);
    connect(FChart.get(), &TnukMIPChart::UndoneZoom, this, &TmodMIPPartsFrame::chrtMIPPartUndoZoom);
    ApplyScale();
}

void TmodMIPPartsFrame::ApplyScale()
{
    FChart->SetScale(FScale);
}

void TmodMIPPartsFrame::signalAfterScaling(double aScaleFactor)
{
    TnukTableModuleFrame::signalAfterScaling(aScaleFactor);
    // The scale is worked out from the new factor and the previous FScale, and the replot makes
    // the sizes follow.
    FScale = nukControls::LargeModeScale(aScaleFactor, FScale);
    ApplyScale();
    PlotMIPPart(cbxPart->IntValue());
}

void TmodMIPPartsFrame::SetShirtNumberCaption()
{
    // The caption names what the point labels show: athlete names when checked and shirt numbers
    // when unchecked, as PlotMIPPart chooses Label.
    swShirtNumber->setText(swShirtNumber->isChecked()
                               ? TranslateText(QStringLiteral("Athletename"))
                               : TranslateText(QStringLiteral("Shirtnumber")));
}

void TmodMIPPartsFrame::FillParts()
{
    if (!DataManager)
        return;
    if (TnukEventInfo *events = DataManager->GetEventInfo())
        events->SortOnTime();
    const TnukDataSetInfo *set = DataManager->GetDataSetInfo();
    // Keeps the clearing and refilling from emitting the box's signals.
    const QSignalBlocker block(cbxPart);
    cbxPart->clear();
    if (set) {
        for (const auto &exercise : set->ExercisesInfo()) {
            for (const auto &part : exercise->Parts()) {
                // A part with end time 0 is never listed, and items come in exercise then part
                // order, labelled "exercise/part", with the part ID as the value.
                if (part->EndTimeInMS() == 0)
                    continue;
                cbxPart->addItem(exercise->ExerciseName() + QStringLiteral("/") + part->PartName(),
                                 part->ExercisePartID());
            }
        }
    }
    cbxPart->ShowValue();
}

void TmodMIPPartsFrame::PlotMIPPart(int anExercisePartID)
{
    // The series are rebuilt, so a double-click before any new click opens the athlete page with
    // transponder 0.
    FSelectedTP = 0;
    FChart->ClearPointSeries();
    FChart->LegendArea()->setVisible(swShowLegend->isChecked());
    FChart->SetTitle(
        FormatText(TranslateText(QStringLiteral("MIP for %s")), {cbxPart->currentText()}));
    FSummary.clear();

    TnukMIPExtremes extremes;
    int count = 0;
    int sumPeak = 0;
    int sumStamina = 0;
    std::vector<TAthleteSeries> athletes;
    const TnukDataSetInfo *set = DataManager ? DataManager->GetDataSetInfo() : nullptr;
    const TnukPlayers *players = DataManager ? DataManager->GetPlayers() : nullptr;
    if (const TnukExercisePartData *part
        = set ? set->ExercisePartByID(anExercisePartID) : nullptr) {
        for (const auto &data : part->PlayersData()) {
            // An athlete with either value 0 gets no point and is left out of count, extremes and
            // sums, so the average covers only plotted athletes.
            const int peak = MIPValue(data->GetValue(soeMIPPeakOutput));
            const int stamina = MIPValue(data->GetValue(soeMIPStamina));
            if (peak == 0 || stamina == 0)
                continue;
            const TnukPlayer *player = players ? players->PlayerByTPid(data->TpID()) : nullptr;
            ++count;
            extremes.Add(peak, stamina);
            sumPeak += peak;
            sumStamina += stamina;
            FSummary.push_back({QPointF(peak, stamina), data->Athletename(), QColor(255, 0, 0)});
            TAthleteSeries a;
            a.TpID = data->TpID();
            a.Peak = peak;
            a.Stamina = stamina;
            // Without a player record the transponder number serves as the shirt, so TpID 17 gives
            // the Title "17 = " followed by the name from the data.
            const QString shirt = player ? player->VestID() : QString::number(data->TpID());
            a.Title = shirt + QStringLiteral(" = ")
                      + (player ? player->Athletename() : data->Athletename());
            a.Label = swShirtNumber->isChecked() ? data->Athletename() : shirt;
            athletes.push_back(std::move(a));
        }
    }
    // The legend lists the athletes by title, whatever their case.
    std::stable_sort(athletes.begin(), athletes.end(),
                     [](const TAthleteSeries &a, const TAthleteSeries &b) {
                         return QString::compare(a.Title, b.Title, Qt::CaseInsensitive) < 0;
                     });
    // The series are added in sorted order, so the legend follows title order, and stable_sort
    // leaves titles that differ only in case in data order.
    for (const TAthleteSeries &a : athletes)
        FChart->AddPointSeries(a.Title, QColor(0, 0, 0), QColor(255, 0, 0), a.Peak, a.Stamina,
                               a.Label, a.TpID);
    FChart->FillLegend();
    // The average is added only when count is above 0, so it never divides by zero; peaks 80 and
    // 120 with staminas 60 and 100 give the point (100, 80).
    if (count > 0)
        FSummary.push_back({QPointF(double(sumPeak) / count, double(sumStamina) / count),
                            TranslateText(QStringLiteral("Average")), QColor(128, 0, 0)});
    // PlotTrend reads FSummary, so it must come after the average is appended, and the fitted line
    // therefore includes the average point.
    PlotTrend();
    FChart->SetBounds(MIPBounds(extremes, *TabletConfig()->MIPOptions()));
    // A queued replot runs once from the event loop, however many requests come in before it.
    FChart->Plot()->replot(QCustomPlot::rpQueuedReplot);
}

void TmodMIPPartsFrame::PlotTrend()
{
    QVector<double> xs;
    QVector<double> ys;
    for (const TSummaryPoint &p : std::as_const(FSummary)) {
        xs << p.Point.x();
        ys << p.Point.y();
    }
    const auto trend = nukChart::Trend(xs, ys);
    // When no line can be fitted, the old line is cleared so nothing is left over from the
    // previous part.
    if (!trend) {
        FTrend->data()->clear();
        return;
    }
    const auto [lo, hi] = std::minmax_element(xs.cbegin(), xs.cend());
    // The segment spans only the peak outputs present, so x from 50 to 130 gives the points (50,
    // At(50)) and (130, At(130)); lo is not above hi, so the keys are passed as already sorted.
    FTrend->setData({*lo, *hi}, {trend->At(*lo), trend->At(*hi)}, true);
}

void TmodMIPPartsFrame::btnPartPrevClick()
{
    // The index is clamped at 0, so Previous on the first item stays there and still replots.
    cbxPart->ChooseItem(std::max(0, cbxPart->ValueIndex() - 1));
    PlotMIPPart(cbxPart->IntValue());
}

void TmodMIPPartsFrame::btnPartNextClick()
{
    // The index is clamped to the last item, so Next on it stays there and still replots.
    cbxPart->ChooseItem(std::min(cbxPart->count() - 1, cbxPart->ValueIndex() + 1));
    PlotMIPPart(cbxPart->IntValue());
}

void TmodMIPPartsFrame::swShowLegendPropertiesChange()
{
    PlotMIPPart(cbxPart->IntValue());
}

void TmodMIPPartsFrame::swShirtNumberPropertiesChange()
{
    SetShirtNumberCaption();
    PlotMIPPart(cbxPart->IntValue());
}

void TmodMIPPartsFrame::chrtMIPPartClickSeries(QCPAbstractPlottable *aSeries)
{
    // The tag is the transponder ID given to AddPointSeries, and it holds until the next
    // PlotMIPPart resets it.
    FSelectedTP = TnukMIPChart::Tag(aSeries);
}

void TmodMIPPartsFrame::chrtMIPPartDblClick()
{
    // The double-click uses the series clicked last, or transponder 0 when none was clicked since
    // the last plot.
    if (InukModuleManager *manager = Manager()) {
        manager->SetFocusedTransponder(FSelectedTP);
        manager->ShowModule(kMIPAthleteModule);
    }
}

void TmodMIPPartsFrame::chrtMIPPartUndoZoom()
{
    FChart->ShowFullRanges();
}

void TmodMIPPartsFrame::tmrAnnotationTimer()
{
    FChart->ApplyRangesAndZoom();
}

void TmodMIPPartsFrame::AfterConfigChanged()
{
    TnukTableModuleFrame::AfterConfigChanged();
    // Only the bands change here, and the points stay as they are until the next PlotMIPPart.
    FChart->SetBands(*TabletConfig()->MIPOptions());
}

void TmodMIPPartsFrame::signalModuleSelect(InukModule *aModule)
{
    TnukTableModuleFrame::signalModuleSelect(aModule);
    if (DataManager)
        DataManager->AskForExerciseInfo(true);
    // The box is filled from the data already loaded, and exercise info that arrives later is
    // handled in WebInterfaceSignalChanged.
    FillParts();
}

void TmodMIPPartsFrame::WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                                  int anID)
{
    TnukTableModuleFrame::WebInterfaceSignalChanged(anObject, anItemType, anID);
    if (anItemType != witExerciseInfo)
        return;
    // The box is refilled first, so the replot reads the current box value.
    FillParts();
    PlotMIPPart(cbxPart->IntValue());
    // Only the page that asked stops the request: a hidden page would stop
    // the one another page runs.
    if (DataManager && Selected())
        DataManager->AskNotForData();
}
