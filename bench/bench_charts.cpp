// The chart pages' drawing cost on the main thread: the time graph's first
// plot of a 2-hour recording at one sample a second and its replot after a
// zoom, and the bar graph of 100 athletes split into 5 speed zones. Each
// beside the chart library's own replot of the same data without our pages
// and helpers: the floor.

#include "modBarGraph.h"
#include "modTimeGraph.h"
#include "nukGUIUtils.h"
#include "nukPositionsInfo.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceClient.h"
#include "nukZones.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>
#include <memory>

namespace {

// Shared by FillSamples and NewTimeGraph's transponder box, so the recorded samples and the page's
// selected entry carry the same transponder ID.
constexpr int kTPid = 7;
// 7200 samples, one per second, so the timestamps run from 0 to 7,199,000 ms.
constexpr int kSamples = 2 * 3600;
constexpr int kAthletes = 100;
constexpr int kZones = 5;
// Used by every chart here, so page and floor draw the same number of pixels.
const QSize kChartSize(1600, 800);

void FillSamples(TnukSpeedAndHeartbeatInfo &anInfo)
{
    anInfo.SetTransponderID(kTPid);
    // Cleared first, so a reused info object holds only these 7200 samples.
    anInfo.DataClear();
    // Speed is 3 ± 2.5 plus a saw tooth of 0 to 2.0, so it spans 0.5 to 7.5. Heartbeat is 130 ±
    // 30, except that it is 0 whenever t % 97 == 5 (t = 5, 102, …), which gives 75 samples with a
    // zero heartbeat.
    for (int t = 0; t < kSamples; ++t)
        anInfo.DataAdd(t * 1000, 3 + 2.5 * std::sin(t / 37.0) + (t % 11) * 0.2,
                       t % 97 == 5 ? 0 : 130 + 30 * std::sin(t / 300.0));
}

// The middle half of the plot area, as a user's drag gives it.
QRect MiddleHalf(const QCustomPlot *aPlot)
{
    const QRect area = aPlot->axisRect()->rect();
    // With an axis rect at left 60 and width 1400, this gives x from 410 to 1110. The 5 px taken
    // off the top and the bottom keep the drag inside the plot area.
    return QRect(area.left() + area.width() / 4, area.top() + 5, area.width() / 2,
                 area.height() - 10);
}

std::unique_ptr<TmodTimeGraphFrame> NewTimeGraph()
{
    std::unique_ptr<TmodTimeGraphFrame> frame(
        CreateModuleFrame<TmodTimeGraphFrame>(nullptr, nullptr));
    frame->resize(kChartSize);
    // Shown on the offscreen platform set in main, so the replots paint at kChartSize.
    frame->show();
    frame->TransponderBox()->addItem(QStringLiteral("Athlete"), kTPid);
    frame->TransponderBox()->SetValue(kTPid);
    // This untimed replot makes the first timed iteration pay only for the plot, not for the empty
    // chart's first paint.
    frame->Chart()->replot(QCustomPlot::rpImmediateRefresh);
    return frame;
}

void BM_TimeGraphFirstPlot(benchmark::State &state)
{
    auto frame = NewTimeGraph();
    TnukSpeedAndHeartbeatInfo info;
    FillSamples(info);
    for (auto _ : state) {
        // Every iteration plots the full 7200 samples anew, so each one costs what a first plot
        // costs.
        frame->PlotSpeedAndHeartbeat(info, true);
        frame->Chart()->replot(QCustomPlot::rpImmediateRefresh);
    }
}

void BM_TimeGraphZoomReplot(benchmark::State &state)
{
    auto frame = NewTimeGraph();
    TnukSpeedAndHeartbeatInfo info;
    FillSamples(info);
    // Plotted once before the loop, so only the zoom is timed.
    frame->PlotSpeedAndHeartbeat(info, true);
    frame->Chart()->replot(QCustomPlot::rpImmediateRefresh);
    const QRect rect = MiddleHalf(frame->Chart());
    for (auto _ : state) {
        // The zoom redraws the chart itself.
        frame->Zoom()->ZoomRect(rect);
        state.PauseTiming();
        // Back to the full view, untimed, so every ZoomRect starts from the same range.
        frame->Zoom()->UndoAll();
        frame->Chart()->replot(QCustomPlot::rpImmediateRefresh);
        state.ResumeTiming();
    }
}

// An event dragged across the chart: only the layer of the event marks is
// drawn again, the series stay in their buffer.
void BM_TimeGraphDragEvent(benchmark::State &state)
{
    auto frame = NewTimeGraph();
    TnukSpeedAndHeartbeatInfo info;
    FillSamples(info);
    frame->PlotSpeedAndHeartbeat(info, true);
    TnukEventMarks *marks = frame->EventMarks();
    marks->Add(TmodTimeGraphFrame::serMarkers, 0.02, 18, QStringLiteral("Goal"));
    frame->Chart()->replot(QCustomPlot::rpImmediateRefresh);
    int step = 0;
    // step cycles through 1..99 and then 0, so the mark moves between 0.02 and 0.02 + 99 × 0.0002
    // = 0.0398.
    for (auto _ : state)
        marks->SetX(TmodTimeGraphFrame::serMarkers, 0, 0.02 + (++step % 100) * 0.0002);
}

// The floor: two graphs on two value axes filled with the same data, with the
// library's default drawing (smoothed) or with plain polylines as the page
// draws them.
void BM_TimeGraphFloor(benchmark::State &state)
{
    const bool zoom = state.range(0) != 0;
    QCustomPlot plot;
    if (state.range(1) != 0) {
        // Only with range(1) set: fast polylines, cached labels and plottables drawn without
        // antialiasing.
        plot.setPlottingHints(plot.plottingHints() | QCP::phFastPolylines | QCP::phCacheLabels);
        plot.setNotAntialiasedElements(QCP::aePlottables);
    }
    plot.resize(kChartSize);
    plot.show();
    plot.yAxis2->setVisible(true);
    QCPGraph *speed = plot.addGraph(plot.xAxis, plot.yAxis);
    QCPGraph *heart = plot.addGraph(plot.xAxis, plot.yAxis2);
    speed->setPen(QPen(Qt::black, 2));
    heart->setPen(QPen(Qt::red, 4));
    TnukSpeedAndHeartbeatInfo info;
    FillSamples(info);
    QVector<double> keys, speeds, heartKeys, hearts;
    for (int i = 0; i < info.DataCount(); ++i) {
        const TnukSpeedAndHeartbeatData *d = info.GetData(i);
        // Milliseconds become days: the last sample, 7,199,000 ms, becomes about 0.0833.
        keys << d->TimeStampInMS() / 86400000.0;
        speeds << d->Speed() * 3.6;
        // Zero heartbeats are left out, so the heart graph gets 7125 points against 7200 for
        // speed. The heart graph uses the same keys, so it stays aligned in time.
        if (d->Heartbeat() > 0) {
            heartKeys << keys.back();
            hearts << d->Heartbeat() * 100 / 200;
        }
    }
    const auto fill = [&] {
        // The third argument tells QCustomPlot the keys are already sorted; they rise with t, so
        // it skips sorting.
        speed->setData(keys, speeds, true);
        heart->setData(heartKeys, hearts, true);
        plot.xAxis->setRange(keys.front(), keys.back());
    };
    fill();
    plot.replot(QCustomPlot::rpImmediateRefresh);
    // The full range is kept so that each zoom can be undone, untimed.
    const QCPRange whole = plot.xAxis->range();
    for (auto _ : state) {
        if (zoom)
            plot.xAxis->setRange(whole.lower + whole.size() / 4, whole.upper - whole.size() / 4);
        else
            fill();
        plot.replot(QCustomPlot::rpImmediateRefresh);
        if (zoom) {
            state.PauseTiming();
            plot.xAxis->setRange(whole);
            plot.replot(QCustomPlot::rpImmediateRefresh);
            state.ResumeTiming();
        }
    }
}

void PrepareBarData()
{
    TnukTabletConfig *config = TabletConfig();
    // Cleared first, because both bar benchmarks call PrepareBarData and would otherwise stack
    // their zones.
    config->SpeedZones()->Clear();
    for (int z = 0; z < kZones; ++z)
        config->SpeedZones()->AddZone(z + 1, z, z + 1, 1, QStringLiteral("Zone %1").arg(z + 1),
                                      RGBToColor(40 * z, 200 - 30 * z, 100), true);
    config->SetSettingsReceived(true);
    // The bar graph is switched to soeDistance below, so that value is made visible here.
    config->ExerciseInfoOptions()->GetValue(soeDistance)->SetVisible(true);
    TnukPositionsInfo *positions = DataManager->GetPositions();
    // Cleared for the same reason as the zones: a second call must not add a second 100 athletes.
    positions->Clear();
    positions->SetTimeStampInMS(3600000);
    for (int a = 0; a < kAthletes; ++a) {
        TnukPosition *p = positions->Add(1000 + a);
        // Names are padded to three digits: athlete 7 becomes "Athlete 007".
        p->SetAthletename(QStringLiteral("Athlete %1").arg(a, 3, 10, QLatin1Char('0')));
        p->SetActive(true);
        // Distances run from 5000 to 5000 + 37 × 99 = 8663 m.
        p->SetDistanceInM(5000 + 37 * a);
        // Emptied before its 5 entries are appended, so every athlete holds exactly kZones speeds.
        p->SpeedArray().clear();
        for (int z = 0; z < kZones; ++z)
            p->SpeedArray() << 800 + 13 * a + 100 * z;
    }
}

void BM_BarGraphZones(benchmark::State &state)
{
    PrepareBarData();
    std::unique_ptr<TmodBarGraphFrame> frame(
        CreateModuleFrame<TmodBarGraphFrame>(nullptr, nullptr));
    frame->resize(kChartSize);
    frame->show();
    frame->GraphTypeBox()->SetValue(int(soeDistance));
    frame->SetGraphType(soeDistance);
    // range(0) switches the value labels off (0) or on (1), timing both.
    frame->ShowValuesSwitch()->setChecked(state.range(0) != 0);
    for (auto _ : state) {
        // Every iteration rebuilds the bars from the positions and then paints them.
        frame->UpdateBarGraph();
        frame->Chart()->replot(QCustomPlot::rpImmediateRefresh);
    }
}

// The floor: five stacked bar series with the athletes' names along the axis.
void BM_BarGraphFloor(benchmark::State &state)
{
    PrepareBarData();
    QCustomPlot plot;
    plot.resize(kChartSize);
    plot.show();
    // A text ticker, so each bar's key can carry an athlete's name as its label.
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    plot.xAxis->setTicker(ticker);
    plot.xAxis->setTickLabelRotation(90);
    std::vector<QCPBars *> bars;
    for (int z = 0; z < kZones; ++z) {
        // QCPBars built on the plot's axes belong to the plot, which frees them.
        bars.push_back(new QCPBars(plot.xAxis, plot.yAxis));
        if (z > 0)
            bars.back()->moveAbove(bars[size_t(z - 1)]);
    }
    const TnukPositionsInfo *positions = DataManager->GetPositions();
    for (auto _ : state) {
        // Rebuilt inside the timed loop, so the floor also pays for reading the 100 positions, as
        // the page does.
        QVector<double> keys;
        QVector<QString> names;
        std::vector<QVector<double>> heights(kZones);
        for (int a = 0; a < positions->Count(); ++a) {
            const TnukPosition *p = positions->GetItem(a);
            keys << a;
            names << p->Athletename();
            for (int z = 0; z < kZones; ++z)
                heights[size_t(z)] << p->SpeedArray().at(z);
        }
        ticker->setTicks(keys, names);
        for (int z = 0; z < kZones; ++z)
            bars[size_t(z)]->setData(keys, heights[size_t(z)], true);
        // Fits both axes to the 100 keys and to the stack heights before each paint.
        plot.rescaleAxes();
        plot.replot(QCustomPlot::rpImmediateRefresh);
    }
}

BENCHMARK(BM_TimeGraphFirstPlot)->Unit(benchmark::kMillisecond);
// Args are {zoom, fast}: {0, 1} is the first plot drawn with polylines, {0, 0} is the library's
// default drawing.
BENCHMARK(BM_TimeGraphFloor)->Args({0, 1})->Args({0, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeGraphZoomReplot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeGraphDragEvent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeGraphFloor)->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarGraphZones)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarGraphFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TdmGuiUtils guiUtils;
    // No server is selected: the benchmark fills the data itself.
    DataManager = std::make_unique<TnukWebInterfaceClient>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Released here, while app and guiUtils still exist; those two are destroyed only at return.
    DataManager.reset();
    return 0;
}
