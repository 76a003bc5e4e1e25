/*
 * Shows one athlete's MIP results, peak output and stamina per exercise part, on a bars tab and a
 * points tab. The top panel chooses an athlete by transponder id and an exercise, where value 0
 * means all of them. Changing the exercise refills the athlete list and replots. Changing the
 * athlete replots both charts from CollectParts. CollectParts reads the data manager's data set,
 * keeps parts where both values are nonzero, and orders them by end time. Selecting the module
 * asks the data manager for exercise info. When that info is signalled, the boxes are refilled,
 * both charts redrawn, and the request stopped. Config changes move the bands and scaling changes
 * re-derive the fonts.
 */
#include "modMIPAthlete.h"

#include "nukDataSetInfo.h"
#include "nukEventInfo.h"
#include "nukGUIUtils.h"
#include "nukModuleControls.h"
#include "nukPlayers.h"
#include "nukTabletConfig.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// The font family of every chart text that ApplyScale and PlotMIPAthlete set.
const QString kFamily = QStringLiteral("Segoe UI");
constexpr int kPointsDesignMax = 140;
// The bars' y axis runs from 0 to this many percent MIP.
constexpr int kBarMax = 140;
// The value marks of each bar series, so they can follow their series.
constexpr int kPeakMarkTag = 1;
constexpr int kStaminaMarkTag = 2;
// Each part's pair of bars: peak output left of the part's key, stamina right.
constexpr double kBarWidth = 0.4;

InukModuleManager *Manager()
{
    // Reads the shared module manager pointer, which can be null; FillTransponders checks it.
    return ModuleManager.load();
}

// The pictures of the two tabs: bars and points.
QIcon TabIcon(bool aBars)
{
    // Draws on a 32 x 32 transparent pixmap. The bars icon uses the two series' colours in pairs,
    // and the points icon draws four grey dots.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (aBars) {
        p.setBrush(QColor(68, 114, 196));
        p.drawRect(5, 12, 6, 18);
        p.drawRect(19, 6, 6, 24);
        p.setBrush(QColor(237, 125, 49));
        p.drawRect(11, 16, 6, 14);
        p.drawRect(25, 10, 6, 20);
    } else {
        for (const QPoint &c : {QPoint(8, 22), QPoint(15, 12), QPoint(24, 18), QPoint(26, 6)}) {
            p.setBrush(QColor(90, 90, 90));
            p.drawEllipse(c, 4, 4);
        }
    }
    return QIcon(pixmap);
}

} // namespace

TmodMIPAthleteFrame::TmodMIPAthleteFrame(QWidget *anOwner)
    : TnukTableModuleFrame(anOwner)
{
    setObjectName(QStringLiteral("modMIPAthleteFrame"));
    resize(1051, 840);
    // The widgets must exist before AfterConfigChanged and the fills use FPoints, cbtStaminaBar
    // and the boxes. The final change call plots once with whatever the fills chose.
    BuildForm();
    AfterConfigChanged();
    FillTransponders();
    FillExercises();
    cbxTransponderPropertiesChange();
    cxPageControl1->setCurrentIndex(0);
}

TmodMIPAthleteFrame::~TmodMIPAthleteFrame()
{
    ShutdownModule();
    // FPoints is a member and still lives in the destructor body, so its timer can be stopped
    // here.
    FPoints->Timer()->stop();
}

void TmodMIPAthleteFrame::BuildForm()
{
    using namespace nukControls;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QHBoxLayout *row = nullptr;
    Panel1 = NewTopPanel(this, "Panel1", row);
    cxLabel1 = NewLabel(Panel1, "cxLabel1", TranslateText(QStringLiteral("Athlete")));
    cbxTransponder = new TnukValueComboBox(Panel1);
    cbxTransponder->setObjectName(QStringLiteral("cbxTransponder"));
    // TouchSize sets the minimum height, so the box is as tall as the touch-sized buttons.
    cbxTransponder->setMinimumSize(169, TouchSize);
    cbxTransponder->setMaxVisibleItems(16);
    cbxTransponder->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    btnPrevTP = NewNavButton(Panel1, "btnPrevTP", TranslateText(QStringLiteral("Previous")),
                             TdmGuiUtils::NavPrevious);
    btnNextTP = NewNavButton(Panel1, "btnNextTP", TranslateText(QStringLiteral("Next")),
                             TdmGuiUtils::NavNext);
    lblPart = NewLabel(Panel1, "lblPart", TranslateText(QStringLiteral("Exercise")));
    cbxExercise = new TnukValueComboBox(Panel1);
    cbxExercise->setObjectName(QStringLiteral("cbxExercise"));
    cbxExercise->setMinimumSize(169, TouchSize);
    cbxExercise->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    btnExercisePrev
        = NewNavButton(Panel1, "btnExercisePrev", TranslateText(QStringLiteral("Previous")),
                       TdmGuiUtils::NavPrevious);
    btnExerciseNext = NewNavButton(Panel1, "btnExerciseNext", TranslateText(QStringLiteral("Next")),
                                   TdmGuiUtils::NavNext);
    row->addWidget(cxLabel1);
    row->addWidget(cbxTransponder);
    row->addWidget(btnPrevTP);
    row->addWidget(btnNextTP);
    row->addSpacing(16);
    row->addWidget(lblPart);
    row->addWidget(cbxExercise);
    row->addWidget(btnExercisePrev);
    row->addWidget(btnExerciseNext);
    row->addStretch(1);
    layout->addWidget(Panel1);

    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    cxPageControl1->setIconSize(QSize(32, 32));
    layout->addWidget(cxPageControl1, 1);

    // Bars.
    auto *bars = new QWidget(cxPageControl1);
    bars->setObjectName(QStringLiteral("tbshtBarGraph"));
    auto *barRow = new QHBoxLayout(bars);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(0);
    FBarLegend = new TnukChartCheckLegend(bars);
    FBarLegend->setObjectName(QStringLiteral("chrtMIPAthleteLegend"));
    chrtMIPAthlete = new QCustomPlot(bars);
    chrtMIPAthlete->setObjectName(QStringLiteral("chrtMIPAthlete"));
    chrtMIPAthlete->legend->setVisible(false);
    nukChart::SetPanelGradient(chrtMIPAthlete);
    // A new top row of the plot layout holds the title above the axis rect.
    chrtMIPAthlete->plotLayout()->insertRow(0);
    FBarTitle = new QCPTextElement(chrtMIPAthlete, QString());
    chrtMIPAthlete->plotLayout()->addElement(0, 0, FBarTitle);
    chrtMIPAthlete->plotLayout()->setMargins(QMargins(16, 16, 16, 16));
    chrtMIPAthlete->yAxis->setLabel(QStringLiteral("% MIP"));
    chrtMIPAthlete->yAxis->setRange(0, kBarMax);
    chrtMIPAthlete->xAxis->setTickLabelRotation(90);
    // A text ticker shows one label per part at its integer key; PlotMIPAthlete adds the ticks.
    chrtMIPAthlete->xAxis->setTicker(QSharedPointer<QCPAxisTickerText>::create());
    chrtMIPAthlete->xAxis->setSubTicks(false);
    chrtMIPAthlete->xAxis->grid()->setVisible(false);
    serMIPPeakOutput = new QCPBars(chrtMIPAthlete->xAxis, chrtMIPAthlete->yAxis);
    serMIPPeakOutput->setName(TranslateText(QStringLiteral("Peak output")));
    serMIPPeakOutput->setBrush(QColor(68, 114, 196));
    serMIPStamina = new QCPBars(chrtMIPAthlete->xAxis, chrtMIPAthlete->yAxis);
    serMIPStamina->setName(TranslateText(QStringLiteral("Stamina")));
    serMIPStamina->setBrush(QColor(237, 125, 49));
    for (QCPBars *series : {serMIPPeakOutput, serMIPStamina}) {
        // Widths are in key units, so each bar is 0.4 of the one-key slot whatever the chart's
        // pixel width. The legend takes each series' fill colour.
        series->setWidthType(QCPBars::wtPlotCoords);
        series->setWidth(kBarWidth);
        series->setPen(Qt::NoPen);
        FBarLegend->Add(series, series->name(), series->brush().color());
    }
    FBarItems = std::make_unique<TnukChartItems>(chrtMIPAthlete);
    QPen line(QColor(0, 0, 0), 3, Qt::DashLine);
    line.setCapStyle(Qt::RoundCap);
    // A dashed line at 100 % on the background layer, drawn behind the bars; tag 0 keeps it out of
    // the mark removals.
    FBarItems->AddColourLine(chrtMIPAthlete->yAxis, 100, line, 0)
        ->setLayer(QStringLiteral("background"));
    cbtStaminaBar
        = FBarItems->AddBand(chrtMIPAthlete->yAxis, 0, 0, nukChart::ChartColor(13434828, 50), 0);
    // Its edges are dragged as on the points tab; the chart owns the drag.
    auto *bandDrag = new TnukBandEdgeDrag(chrtMIPAthlete);
    // The drag object has the chart as its Qt parent, so it lives and dies with the chart.
    bandDrag->SetResizable(cbtStaminaBar, chrtMIPAthlete->yAxis, true);
    barRow->addWidget(FBarLegend);
    barRow->addWidget(chrtMIPAthlete, 1);
    cxPageControl1->addTab(bars, TabIcon(true), TranslateText(QStringLiteral("Bars")));

    // Points.
    FPoints
        = std::make_unique<TnukMIPChart>(cxPageControl1, "chrtMIPPart", kPointsDesignMax, kTimerMS);
    FPoints->SetLegendPixels(16);
    FPoints->SetBandResizable(FPoints->PeakBand(), true);
    FPoints->Widget()->setObjectName(QStringLiteral("tbshtPoints"));
    cxPageControl1->addTab(FPoints->Widget(), TabIcon(false),
                           TranslateText(QStringLiteral("Points")));

    // Connections are made only after every widget exists, so no handler can run on a half-built
    // form.
    connect(cbxTransponder, &TnukValueComboBox::ValueChanged, this,
            &TmodMIPAthleteFrame::cbxTransponderPropertiesChange);
    connect(cbxExercise, &TnukValueComboBox::ValueChanged, this,
            &TmodMIPAthleteFrame::cbxExercisePropertiesChange);
    connect(btnPrevTP, &QToolButton::clicked, this, &TmodMIPAthleteFrame::btnPrevTPClick);
    connect(btnNextTP, &QToolButton::clicked, this, &TmodMIPAthleteFrame::btnNextTPClick);
    connect(btnExercisePrev, &QToolButton::clicked, this,
            &TmodMIPAthleteFrame::btnExercisePrevClick);
    connect(btnExerciseNext, &QToolButton::clicked, this,
            &TmodMIPAthleteFrame::btnExerciseNextClick);
    connect(FPoints.get(), &TnukMIPChart::UndoneZoom, this,
            &TmodMIPAthleteFrame::chrtMIPPartUndoZoom);
    // A series switched off in the legend takes its value marks with it.
    connect(FBarLegend, &TnukChartCheckLegend::Clicked, this, &TmodMIPAthleteFrame::SyncBarMarks);
    // Called once here with FScale still 1, to give the fonts their base sizes.
    ApplyScale();
}

void TmodMIPAthleteFrame::ApplyScale()
{
    // The fonts are derived from the chart after its scale is set, so they grow with FScale.
    nukChart::SetChartScale(chrtMIPAthlete, FScale);
    FBarTitle->setFont(nukChart::ChartFont(chrtMIPAthlete, kFamily, 19, true));
    chrtMIPAthlete->yAxis->setLabelFont(nukChart::ChartFont(chrtMIPAthlete, kFamily, 16, true));
    chrtMIPAthlete->xAxis->setTickLabelFont(
        nukChart::ChartFont(chrtMIPAthlete, kFamily, 13, false));
    FBarLegend->SetEntryFont(nukChart::ChartFont(chrtMIPAthlete, kFamily, 15, false));
    cxPageControl1->setIconSize(QSize(32, 32) * FScale);
    FPoints->SetScale(FScale);
}

void TmodMIPAthleteFrame::signalAfterScaling(double aScaleFactor)
{
    TnukTableModuleFrame::signalAfterScaling(aScaleFactor);
    // The new scale is stored before ApplyScale reads it. The replot that follows re-lays out the
    // marks and ticks with the new fonts.
    FScale = nukControls::LargeModeScale(aScaleFactor, FScale);
    ApplyScale();
    cbxTransponderPropertiesChange();
}

// Orders parts by end time ascending, with a running part (end 0) last; on equal ends the later
// start comes first. Example: A (end 0, start 5), B (end 900, start 100), C (end 900, start 300)
// sort as C, B, A.
bool TmodMIPAthleteFrame::DataBefore(const TData &a, const TData &b)
{
    // A part still under way has no end yet (0): it is the latest, whatever it
    // began, so it takes the darkest grey and the last bar.
    const auto end = [](const TData &d) {
        return d.EndTime == 0 ? std::numeric_limits<int>::max() : d.EndTime;
    };
    if (end(a) != end(b))
        return end(a) < end(b);
    return a.StartTime > b.StartTime;
}

int TmodMIPAthleteFrame::GreyLevel(int anIndex, int aCount)
{
    // The step is 200 / aCount in integer division, so later parts get darker. Example: 3 parts
    // give a step of 66 and greys of 240, 174 and 108; 0 parts give 240.
    return aCount > 0 ? 240 - (200 / aCount) * anIndex : 240;
}

QString TmodMIPAthleteFrame::BarTitle() const
{
    return FBarTitle->text();
}

std::vector<TmodMIPAthleteFrame::TData> TmodMIPAthleteFrame::CollectParts(
    int aTransponderID, int anExerciseID,
    const std::function<QString(const QString &, const QString &)> &aLabel) const
{
    // An empty list without a data set. Callers read that as "nothing to show".
    std::vector<TData> list;
    const TnukDataSetInfo *set = DataManager ? DataManager->GetDataSetInfo() : nullptr;
    if (!set)
        return list;
    for (const auto &exercise : set->ExercisesInfo()) {
        // An exercise id of 0 means every exercise.
        if (anExerciseID != 0 && exercise->ID() != anExerciseID)
            continue;
        for (const auto &part : exercise->Parts()) {
            const TnukExercisePlayerData *data = part->PlayerDataByTPid(aTransponderID);
            if (!data)
                continue;
            TData d;
            d.PeakOutput = MIPValue(data->GetValue(soeMIPPeakOutput));
            d.Stamina = MIPValue(data->GetValue(soeMIPStamina));
            // A part where either value is 0 is left out of the list and of both charts, and does
            // not count toward listing the athlete.
            if (d.PeakOutput == 0 || d.Stamina == 0)
                continue;
            d.StartTime = part->BeginTimeInMS();
            d.EndTime = part->EndTimeInMS();
            // The caller's callback builds the label, so each chart can format exercise and part
            // its own way.
            d.PartName = aLabel(exercise->ExerciseName(), part->PartName());
            list.push_back(std::move(d));
        }
    }
    // The stable sort keeps parts that compare equal in the data set's order.
    std::stable_sort(list.begin(), list.end(), &TmodMIPAthleteFrame::DataBefore);
    return list;
}

void TmodMIPAthleteFrame::FillExercises()
{
    if (!DataManager)
        return;
    if (TnukEventInfo *events = DataManager->GetEventInfo())
        events->SortOnTime();
    {
        const QSignalBlocker block(cbxExercise);
        cbxExercise->clear();
        // The first item carries value 0, which CollectParts reads as all exercises.
        cbxExercise->addItem(TranslateText(QStringLiteral("All games and exercises")), 0);
        if (const TnukDataSetInfo *set = DataManager->GetDataSetInfo()) {
            for (const auto &exercise : set->ExercisesInfo()) {
                // Only exercises that have ended are offered. The "All" choice still includes the
                // parts of running ones.
                if (exercise->EndTimeInMS() != 0)
                    cbxExercise->addItem(exercise->ExerciseName(), exercise->ID());
            }
        }
    }
    // None counts as "All games and exercises".
    cbxExercise->SetValue(cbxExercise->IntValue());
}

void TmodMIPAthleteFrame::FillTransponders()
{
    // The current athlete is read before the clear, so the choice survives the refill.
    const QVariant remembered = cbxTransponder->Value();
    {
        const QSignalBlocker block(cbxTransponder);
        cbxTransponder->clear();
        const TnukPlayers *players = DataManager ? DataManager->GetPlayers() : nullptr;
        InukModuleManager *manager = Manager();
        // When transponders are selected in the module manager, only those are listed. Otherwise
        // every active player is listed.
        const bool anySelected = manager && manager->SelectedTPCount() > 0;
        const int exerciseID = cbxExercise->IntValue();
        // The labels are not used here; only whether any part qualifies matters.
        const auto label = [](const QString &, const QString &) { return QString(); };
        for (int i = 0; players && i < players->Count(); ++i) {
            const TnukPlayer *player = players->GetItem(i);
            if (!player->Active() || (anySelected && !manager->IsSelectedTP(player->TpID())))
                continue;
            // An athlete is listed only when the current exercise choice has a part with both
            // values nonzero for them. This is why an exercise change refills the list.
            if (!CollectParts(player->TpID(), exerciseID, label).empty())
                cbxTransponder->addItem(player->Athletename(), player->TpID());
        }
    }
    // With no athlete listed, the box is left empty and nothing is chosen.
    if (cbxTransponder->count() == 0)
        return;
    // The remembered athlete is kept if still listed; otherwise the first item is chosen.
    if (cbxTransponder->findData(remembered) >= 0)
        cbxTransponder->SetValue(remembered);
    else
        cbxTransponder->ChooseItem(0);
}

void TmodMIPAthleteFrame::SetTitles(const QString &anAthleteName, int anExerciseID)
{
    const QString title
        = anExerciseID != 0 ? FormatText(TranslateText(QStringLiteral("MIP for exercise %s of %s")),
                                         {cbxExercise->currentText(), anAthleteName})
                            : FormatText(TranslateText(QStringLiteral("MIP for all parts of %s")),
                                         {anAthleteName});
    FBarTitle->setText(title);
    FPoints->SetTitle(title);
}

void TmodMIPAthleteFrame::PlotMIPAthlete(int aTransponderID, int anExerciseID)
{
    const TnukPlayers *players = DataManager ? DataManager->GetPlayers() : nullptr;
    const TnukPlayer *player = players ? players->PlayerByTPid(aTransponderID) : nullptr;
    // The series, marks, labels and ticks are cleared before the player check, so an unknown
    // athlete leaves an empty chart.
    serMIPPeakOutput->data()->clear();
    serMIPStamina->data()->clear();
    FBarItems->Remove(kPeakMarkTag);
    FBarItems->Remove(kStaminaMarkTag);
    FBarLabels.clear();
    auto ticker = chrtMIPAthlete->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    if (ticker)
        ticker->clear();
    if (!player) {
        chrtMIPAthlete->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    SetTitles(player->Athletename(), anExerciseID);
    const std::vector<TData> list
        = CollectParts(aTransponderID, anExerciseID, [](const QString &e, const QString &p) {
              // The tick label uses two lines, exercise over part. The ticks swap CRLF for LF,
              // while FBarLabels keep CRLF.
              return e + QStringLiteral("\r\n") + p;
          });
    const int n = int(list.size());
    QVector<double> peakKeys(n), staminaKeys(n), peaks(n), staminas(n);
    QStringList peakTexts, staminaTexts;
    for (int i = 0; i < n; ++i) {
        const TData &d = list[size_t(i)];
        // Part i's bars are centred at i - 0.2 and i + 0.2 and are 0.4 wide, so they meet at i.
        // Example: part 2 has peak output over 1.6 to 2.0 and stamina over 2.0 to 2.4.
        peakKeys[i] = i - kBarWidth / 2;
        staminaKeys[i] = i + kBarWidth / 2;
        peaks[i] = d.PeakOutput;
        staminas[i] = d.Stamina;
        peakTexts << QString::number(d.PeakOutput);
        staminaTexts << QString::number(d.Stamina);
        FBarLabels << d.PartName;
        if (ticker)
            ticker->addTick(
                i, QString(d.PartName).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
    // The keys rise with i, so the data can be passed as already sorted.
    serMIPPeakOutput->setData(peakKeys, peaks, true);
    serMIPStamina->setData(staminaKeys, staminas, true);
    const QFont markFont = nukChart::ChartFont(chrtMIPAthlete, kFamily, 13, true);
    FBarItems->AddBarMarks(serMIPPeakOutput, peakKeys, peaks, peakTexts, true, markFont,
                           kPeakMarkTag);
    FBarItems->AddBarMarks(serMIPStamina, staminaKeys, staminas, staminaTexts, true, markFont,
                           kStaminaMarkTag);
    // The range shows 0.2 beyond the outer bar edges. Three parts give -0.6 to 2.6, and no parts
    // still give -0.6 to 0.6.
    chrtMIPAthlete->xAxis->setRange(-0.6, std::max(1, n) - 0.4);
    // New marks take their series' legend visibility, and this also does the replot.
    SyncBarMarks();
}

QList<QCPItemText *> TmodMIPAthleteFrame::BarMarks(const QCPBars *aSeries) const
{
    QList<QCPItemText *> marks;
    // Any other series has no marks.
    if (aSeries != serMIPPeakOutput && aSeries != serMIPStamina)
        return marks;
    const int tag = aSeries == serMIPPeakOutput ? kPeakMarkTag : kStaminaMarkTag;
    // Only text items carrying the series' tag are returned; any other item kinds under that tag
    // are skipped.
    for (QCPAbstractItem *item : FBarItems->Items(tag)) {
        if (auto *text = qobject_cast<QCPItemText *>(item))
            marks << text;
    }
    return marks;
}

void TmodMIPAthleteFrame::SyncBarMarks()
{
    for (QCPBars *series : {serMIPPeakOutput, serMIPStamina}) {
        for (QCPItemText *mark : BarMarks(series))
            mark->setVisible(series->visible());
    }
    chrtMIPAthlete->replot(QCustomPlot::rpQueuedReplot);
}

void TmodMIPAthleteFrame::PlotMIPPartChart(int aTransponderID, int anExerciseID)
{
    const TnukPlayers *players = DataManager ? DataManager->GetPlayers() : nullptr;
    const TnukPlayer *player = players ? players->PlayerByTPid(aTransponderID) : nullptr;
    // The point series are cleared on every call, before the player check.
    FPoints->ClearPointSeries();
    if (!player) {
        FPoints->Plot()->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    SetTitles(player->Athletename(), anExerciseID);
    const bool oneExercise = anExerciseID != 0;
    const std::vector<TData> list = CollectParts(
        aTransponderID, anExerciseID, [oneExercise](const QString &e, const QString &p) {
            return oneExercise ? p : e + QStringLiteral(" / ") + p;
        });
    TnukMIPExtremes extremes;
    const TnukMIPOptions &options = *TabletConfig()->MIPOptions();
    const int n = int(list.size());
    for (int i = 0; i < n; ++i) {
        const TData &d = list[size_t(i)];
        // Every part counts toward the extremes, hidden ones included, so the bounds from
        // MIPBounds cover any point the legend can show.
        extremes.Add(d.PeakOutput, d.Stamina);
        // The grey follows the sorted index, so the latest-ending part is the darkest.
        const int g = GreyLevel(i, n);
        const QColor grey(g, g, g);
        QCPGraph *series = FPoints->AddPointSeries(
            QString::number(i + 1) + QLatin1Char(' ') + d.PartName, grey, grey, d.PeakOutput,
            d.Stamina, QString::number(i + 1), kPartTag);
        // Below the minimum options: drawn hidden, the legend can show it.
        series->setVisible(!(d.Stamina < options.BubbleGraphMinStamina()
                             || d.PeakOutput < options.BubbleGraphMinPeakoutput()));
    }
    // The legend is filled after all series exist, so it lists every one of them, hidden or not.
    FPoints->FillLegend();
    FPoints->SyncLabels();
    FPoints->SetBounds(MIPBounds(extremes, options));
    FPoints->Plot()->replot(QCustomPlot::rpQueuedReplot);
}

void TmodMIPAthleteFrame::cbxTransponderPropertiesChange()
{
    // Both charts plot from the boxes' current values; an empty athlete box leaves both charts
    // empty.
    PlotMIPAthlete(cbxTransponder->IntValue(), cbxExercise->IntValue());
    PlotMIPPartChart(cbxTransponder->IntValue(), cbxExercise->IntValue());
}

void TmodMIPAthleteFrame::cbxExercisePropertiesChange()
{
    // The athlete list depends on the exercise, so it is refilled before the replot.
    FillTransponders();
    cbxTransponderPropertiesChange();
}

namespace {
void Previous(TnukValueComboBox *aBox)
{
    // Steps one item back, staying on the first item when already there.
    aBox->ChooseItem(std::max(0, aBox->ValueIndex() - 1));
}
void Next(TnukValueComboBox *aBox)
{
    // Steps one item forward, staying on the last item when already there.
    aBox->ChooseItem(std::min(aBox->count() - 1, aBox->ValueIndex() + 1));
}
} // namespace

void TmodMIPAthleteFrame::btnPrevTPClick()
{
    Previous(cbxTransponder);
}

void TmodMIPAthleteFrame::btnNextTPClick()
{
    Next(cbxTransponder);
}

void TmodMIPAthleteFrame::btnExercisePrevClick()
{
    Previous(cbxExercise);
}

void TmodMIPAthleteFrame::btnExerciseNextClick()
{
    Next(cbxExercise);
}

void TmodMIPAthleteFrame::chrtMIPPartUndoZoom()
{
    // Undoing the zoom shows every part series again, including those hidden below the minimum
    // options; series with other tags keep their visibility.
    for (int i = 0; i < FPoints->PointSeriesCount(); ++i) {
        if (TnukMIPChart::Tag(FPoints->PointSeries(i)) == kPartTag)
            FPoints->PointSeries(i)->setVisible(true);
    }
    FPoints->SyncLabels();
}

void TmodMIPAthleteFrame::tmrAnnotationTimer()
{
    // Ran by the points chart's timer, which the destructor stops.
    FPoints->ApplyRangesAndZoom();
}

void TmodMIPAthleteFrame::AfterConfigChanged()
{
    TnukTableModuleFrame::AfterConfigChanged();
    // The points tab's bands and the bars tab's stamina band both come from the tablet's MIP
    // options. The band spans the configured minimum to maximum stamina.
    const TnukMIPOptions &options = *TabletConfig()->MIPOptions();
    FPoints->SetBands(options);
    cbtStaminaBar->topLeft->setCoords(0, options.GradientGraphMaxStamina());
    cbtStaminaBar->bottomRight->setCoords(1, options.GradientGraphMinStamina());
    chrtMIPAthlete->replot(QCustomPlot::rpQueuedReplot);
}

void TmodMIPAthleteFrame::signalFocusedTransponder(int aTPid)
{
    TnukTableModuleFrame::signalFocusedTransponder(aTPid);
    cbxTransponder->SetValue(aTPid);
}

void TmodMIPAthleteFrame::signalModuleSelect(InukModule *aModule)
{
    TnukTableModuleFrame::signalModuleSelect(aModule);
    // Only asks for the exercise info; the reply arrives as witExerciseInfo in
    // WebInterfaceSignalChanged. The fills below use what is held now.
    if (DataManager)
        DataManager->AskForExerciseInfo(true);
    FillTransponders();
    FillExercises();
}

void TmodMIPAthleteFrame::WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                                    int anID)
{
    TnukTableModuleFrame::WebInterfaceSignalChanged(anObject, anItemType, anID);
    // Only exercise info is handled here; other signalled item types change nothing on this page.
    if (anItemType != witExerciseInfo)
        return;
    FillTransponders();
    FillExercises();
    // Replots explicitly, because refilled boxes can keep their values and then emit no change.
    cbxTransponderPropertiesChange();
    // Only the page that asked stops the request, and only once an athlete
    // is there to show.
    if (DataManager && Selected() && cbxTransponder->count() > 0)
        DataManager->AskNotForData();
}
