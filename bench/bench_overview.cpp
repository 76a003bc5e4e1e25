// The main thread's cost of one positions update of the overview: applying
// the parsed reply to the data manager's objects, and the table's update (model
// and one repaint of a full-HD view), for 30, 100 and 500 athletes.

#include "dxControlsSkinHelper.h"
#include "modOverview.h"
#include "nukGUIUtils.h"
#include "nukJsonNode.h"
#include "nukModules.h"
#include "nukPositionsInfo.h"
#include "nukSimState.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceClient.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace {

// Two replies with different values, so that every update changes cells as
// a live second does; with aOvertakes every other athlete passes the one
// before it by distance and back, so a table sorted by distance moves half
// its rows at every update.
std::array<QString, 2> PositionsReplies(int aAthletes, bool aOvertakes = false)
{
    std::array<QString, 2> replies;
    for (int k = 0; k < 2; ++k) {
        nuksim::TSimState s;
        s.positionsTimestamp = 3600000 + k * 1000;
        for (int i = 0; i < aAthletes; ++i) {
            nuksim::TSimPosition p;
            p.tpid = 100 + i;
            p.vestId = QString::number(i + 1);
            p.name = QStringLiteral("Athlete %1").arg(i + 1);
            p.playerId = 1000 + i;
            p.x = 1 + (i % 50) + k * 0.5;
            p.y = 2 + (i % 30) + k * 0.25;
            p.distance = 1000 + 7 * i + k * 5 + (aOvertakes && k && i % 2 ? 9 : 0);
            p.hid = 100 + i % 40 + k;
            p.speed = 1 + (i % 8) * 0.5 + k * 0.1;
            p.speedMax = 7 + (i % 5) * 0.3;
            p.speedIndex = 40 + i % 20 + k;
            p.nrActions = i % 9;
            p.nrAccel = i % 11 + k;
            p.accelIndex = 10 + i % 7;
            p.nrDecel = i % 13;
            p.decelIndex = 12 + i % 5;
            p.heartbeat = 110 + i % 70 + k;
            p.heartbeatMax = 170 + i % 20;
            p.heartrateIndex = 50 + i % 30;
            p.athleteMaxHeartbeat = 190;
            p.heartbeatHiTime = 60000 * (i % 6) + k * 1000;
            s.positions.push_back(p);
        }
        replies[size_t(k)] = QStringLiteral("{\"GetPositions\":")
                             + QString::fromUtf8(nuksim::reply::getPositions(s))
                             + QStringLiteral("}");
    }
    return replies;
}

TnukWebInterfaceClient *Client()
{
    return static_cast<TnukWebInterfaceClient *>(DataManager.get());
}

// The parse runs on a pool thread; the main thread applies the parsed reply.
using TParsedReplies = std::array<std::unique_ptr<TJsonNode>, 2>;

TParsedReplies Parse(const std::array<QString, 2> &aReplies)
{
    return {TJsonNode::parse(aReplies[0]), TJsonNode::parse(aReplies[1])};
}

void Apply(const std::unique_ptr<TJsonNode> &aReply)
{
    TnukStateKind state = stkUnknown;
    QString message;
    int id = 0;
    Client()->ProcessReply(aReply.get(), QString(), state, message, id, true);
}

void BM_ApplyPositionsReply(benchmark::State &state)
{
    const int athletes = int(state.range(0));
    const TParsedReplies replies = Parse(PositionsReplies(athletes));
    size_t k = 0;
    for (auto _ : state) {
        Apply(replies[k]);
        k ^= 1;
    }
    state.SetComplexityN(athletes);
}

// The table's share after the reply: the model update (cells rewritten in
// place, changed ranges signalled, the sorting proxy re-sorting changed
// rows) and one repaint of the table in a full-HD frame, painted
// into an image so that it does not depend on the platform's window exposure.
// The parts are timed alone and together; what is not timed still runs, so
// every paint shows fresh values.
//
// tmChanged times what the live client does after the update instead: the
// window repaints the cells that changed, through the event loop, as it does
// once a second. Every case lets that repaint run (untimed where it is not
// timed), so an update starts with nothing left to paint, as a live one does.
enum TTimed { tmModel = 1, tmPaint = 2, tmOvertakes = 4, tmChanged = 8 };

void BM_OverviewTable(benchmark::State &state, bool aSorted, int aTimed)
{
    const int athletes = int(state.range(0));
    const TParsedReplies replies = Parse(PositionsReplies(athletes, aTimed & tmOvertakes));
    std::unique_ptr<TmodOverviewFrame> frame(
        CreateModuleFrame<TmodOverviewFrame>(nullptr, nullptr));
    frame->resize(1920, 1080);
    frame->show();
    if (aSorted)
        frame->Proxy()->sort(ocDistance, Qt::DescendingOrder);
    Apply(replies[0]);
    frame->UpdatePositions();
    // The whole table: the pinned row, the body and the fixed band.
    QWidget *table = frame->Grid();
    QImage canvas(table->size(), QImage::Format_ARGB32_Premultiplied);
    table->render(&canvas);
    QCoreApplication::processEvents();
    size_t k = 1;
    for (auto _ : state) {
        state.PauseTiming();
        Apply(replies[k]);
        k ^= 1;
        if (!(aTimed & tmModel))
            frame->UpdatePositions();
        state.ResumeTiming();
        if (aTimed & tmModel)
            frame->UpdatePositions();
        if (aTimed & tmChanged) {
            QCoreApplication::processEvents();
        } else {
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        if (aTimed & tmPaint) {
            table->render(&canvas);
        } else if (!(aTimed & tmChanged)) {
            state.PauseTiming();
            table->render(&canvas);
            state.ResumeTiming();
        }
    }
    if (frame->Model()->rowCount() != athletes + 1)
        state.SkipWithError("rows missing");
    state.SetComplexityN(athletes);
}

BENCHMARK(BM_ApplyPositionsReply)
    ->Arg(30)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_OverviewTable, model_unsorted, false, tmModel)
    ->Arg(30)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_OverviewTable, model_sorted, true, tmModel)
    ->Arg(30)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
// Sorted by distance while athletes pass each other: the rows are put in
// order once per update, not once per row that moved.
BENCHMARK_CAPTURE(BM_OverviewTable, model_overtakes, true, tmModel | tmOvertakes)
    ->Arg(30)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oNLogN);
// Only the rows on screen are painted, whatever the number of athletes.
BENCHMARK_CAPTURE(BM_OverviewTable, paint, true, tmPaint)
    ->Arg(30)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::o1);
// One live second of the shown table: the update and the repaint of the
// cells it changed.
BENCHMARK_CAPTURE(BM_OverviewTable, changed_repaint, false, tmChanged)
    ->Arg(30)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OverviewTable, model_and_changed_repaint, false, tmModel | tmChanged)
    ->Arg(30)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OverviewTable, model_and_paint, true, tmModel | tmPaint)
    ->Arg(30)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond);

// The table's vertical scroll bar, 873 pixels long, painted as a repaint of
// the window paints it, by Fusion and by the skin's style. Wall time: Qt hands
// the long blended fills of Fusion's bar to its thread pool and waits.
void BM_ScrollBarPaint(benchmark::State &state, bool aSkin)
{
    const std::unique_ptr<QStyle> style(aSkin ? nukSkins::CreateStyle(1.0)
                                              : QStyleFactory::create(QStringLiteral("Fusion")));
    QStyleOptionSlider bar;
    bar.palette = nukSkins::Palette(nukSkins::SkinNames().constFirst());
    bar.orientation = Qt::Vertical;
    bar.rect = QRect(0, 0, 20, 873);
    bar.state = QStyle::State_Enabled;
    bar.subControls = QStyle::SC_All;
    bar.maximum = 100;
    bar.pageStep = 40;
    bar.sliderPosition = bar.sliderValue = 30;
    QImage image(bar.rect.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        style->drawComplexControl(QStyle::CC_ScrollBar, &bar, &painter, nullptr);
    }
}
BENCHMARK_CAPTURE(BM_ScrollBarPaint, fusion, false)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ScrollBarPaint, skin, true)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TdmGuiUtils guiUtils;
    // No server is selected: the benchmark applies the replies itself.
    DataManager = std::make_unique<TnukWebInterfaceClient>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DataManager.reset();
    return 0;
}
