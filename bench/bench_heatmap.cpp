// The main thread's work for a heatmap of a million blocks from the tracking
// server, beside a positions reply of the same size. Both replies are read on
// the pool thread that parsed them (PrepareReply); the main thread takes the
// reading over (ProcessParsedReply), and for the heatmap the page copies the
// grid made on the pool into its colour map and replots the chart later, on
// a turn of its own. Each stretch of the main thread is timed alone, and its
// longest run is reported in `longest_ms`. For comparison: the pool's share,
// and the heatmap read and gridded on the main thread (a reply handed over
// without its reading, as every heatmap was before).

#include "modHeatmap.h"
#include "nukGUIUtils.h"
#include "nukHTTPPostJson.h"
#include "nukJsonNode.h"
#include "nukPitchChart.h"
#include "nukPitchRepair.h"
#include "nukPositionsInfo.h"
#include "nukSimState.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceClient.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr int kBlocks = 1000000;

// A million blocks over the 105 x 68 m pitch, many to each square metre.
const QByteArray &HeatmapReply()
{
    static const QByteArray text = [] {
        nuksim::TSimHeatmap h;
        h.partId = 3;
        h.blocks.reserve(kBlocks);
        for (int i = 0; i < kBlocks; ++i)
            h.blocks.push_back(
                {double(i % 105 - 52), double(i / 105 % 68 - 34), (i % 997) / 100.0 + 0.5});
        return "{\"GetHeatmap\":" + nuksim::reply::heatmap(h) + '}';
    }();
    return text;
}

// The positions and the players of aAthletes athletes.
nuksim::TSimState Athletes(int aAthletes)
{
    nuksim::TSimState s;
    s.positionsTimestamp = 3600000;
    for (int i = 0; i < aAthletes; ++i) {
        nuksim::TSimPosition p;
        p.tpid = 100 + i;
        p.vestId = QString::number(i + 1);
        p.name = QStringLiteral("Athlete %1").arg(i + 1);
        p.playerId = 1000 + i;
        p.x = 1 + (i % 50) * 0.5;
        p.y = 2 + (i % 30) * 0.25;
        p.distance = 1000 + 7 * i;
        p.speed = 1 + (i % 8) * 0.5;
        p.heartbeat = 110 + i % 70;
        s.positions.push_back(p);
        nuksim::TSimPlayer player;
        player.tpid = p.tpid;
        player.antennaId = i + 1;
        player.vestId = p.vestId;
        player.playerId = p.playerId;
        player.athleteName = p.name;
        player.maxHB = 190;
        s.players.push_back(player);
    }
    return s;
}

QByteArray PositionsReply(const nuksim::TSimState &aState)
{
    return "{\"GetPositions\":" + nuksim::reply::getPositions(aState) + '}';
}

// As many athletes as make a positions reply of the heatmap reply's size.
int AthletesOfTheHeatmapsSize()
{
    static const int athletes = [] {
        const qsizetype perAthlete = PositionsReply(Athletes(1000)).size() / 1000;
        return int(HeatmapReply().size() / std::max<qsizetype>(perAthlete, 1));
    }();
    return athletes;
}

TnukWebInterfaceClient *Client()
{
    return static_cast<TnukWebInterfaceClient *>(DataManager.get());
}

// What the pool thread hands over: the parsed reply and, unless aInPlace,
// its reading.
TnukParsedReply Received(const QByteArray &aText, bool aInPlace = false)
{
    TnukParsedReply parsed;
    parsed.Root = TJsonNode::parse(QByteArray(aText.constData(), aText.size()));
    if (!aInPlace)
        TnukWebInterfaceClient::PrepareReply(parsed);
    return parsed;
}

void Apply(TnukParsedReply &aParsed)
{
    TnukStateKind kind = stkUnknown;
    QString message;
    int id = 0;
    Client()->ProcessParsedReply(aParsed, kind, message, id, true);
}

std::unique_ptr<TmodHeatmapFrame> NewPage()
{
    std::unique_ptr<TmodHeatmapFrame> page(CreateModuleFrame<TmodHeatmapFrame>(nullptr, nullptr));
    page->resize(1028, 597);
    page->show();
    return page;
}

// Times one stretch of the main thread, keeping its longest run.
class TStretch
{
public:
    explicit TStretch(double &aLongestMs)
        : FLongestMs(aLongestMs)
    {
        FClock.start();
    }
    ~TStretch() { FLongestMs = std::max(FLongestMs, FClock.nsecsElapsed() / 1e6); }

private:
    double &FLongestMs;
    QElapsedTimer FClock;
};

void BM_HeatmapPoolShare(benchmark::State &state)
{
    const QByteArray &text = HeatmapReply();
    for (auto _ : state) {
        TnukParsedReply parsed = Received(text);
        benchmark::DoNotOptimize(parsed.Prepared.get());
        state.PauseTiming(); // its freeing is the pool's too, but after the handover
        parsed = TnukParsedReply();
        state.ResumeTiming();
    }
    state.counters["reply_MB"] = double(text.size()) / 1e6;
}

// The main thread's two stretches of a heatmap reply: the reply's handling
// up to the page's signal handler, which draws the grid into its colour map,
// and the chart's replot, queued by the page for a later turn. With aInPlace
// the reply comes without its reading, so both are done in the first.
void HeatmapMainShare(benchmark::State &state, bool aInPlace, bool aReplot)
{
    const QByteArray &text = HeatmapReply();
    const auto page = NewPage();
    double longestMs = 0;
    TnukParsedReply parsed;
    for (auto _ : state) {
        state.PauseTiming();
        parsed = Received(text, aInPlace);
        if (aReplot) {
            Apply(parsed);
            page->WebInterfaceSignalChanged(DataManager->GetHeatmap(), witHeatmap, 0);
        }
        state.ResumeTiming();
        if (aReplot) {
            const TStretch stretch(longestMs);
            page->Chart()->replot(QCustomPlot::rpImmediateRefresh);
        } else {
            const TStretch stretch(longestMs);
            Apply(parsed);
            page->WebInterfaceSignalChanged(DataManager->GetHeatmap(), witHeatmap, 0);
        }
        state.PauseTiming();
        // What is left of a reply the client frees on the pool.
        parsed = TnukParsedReply();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longestMs;
    state.counters["blocks"] = double(DataManager->GetHeatmap()->Count());
    state.counters["reply_MB"] = double(text.size()) / 1e6;
}

void BM_HeatmapMainShare(benchmark::State &state)
{
    HeatmapMainShare(state, false, false);
}
void BM_HeatmapReplot(benchmark::State &state)
{
    HeatmapMainShare(state, false, true);
}
void BM_HeatmapReadOnTheMainThread(benchmark::State &state)
{
    HeatmapMainShare(state, true, false);
}

// A positions reply as large as the heatmap's: its handling on the main thread.
void BM_PositionsMainShare(benchmark::State &state)
{
    const nuksim::TSimState athletes = Athletes(AthletesOfTheHeatmapsSize());
    TnukParsedReply players
        = Received("{\"GetPlayers\":" + nuksim::reply::getPlayers(athletes) + '}');
    Apply(players);
    const QByteArray text = PositionsReply(athletes);
    double longestMs = 0;
    TnukParsedReply parsed;
    for (auto _ : state) {
        state.PauseTiming();
        parsed = Received(text);
        state.ResumeTiming();
        {
            const TStretch stretch(longestMs);
            Apply(parsed);
        }
        state.PauseTiming();
        parsed = TnukParsedReply();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longestMs;
    state.counters["athletes"] = double(DataManager->GetPositions()->Count());
    state.counters["reply_MB"] = double(text.size()) / 1e6;
}

BENCHMARK(BM_HeatmapPoolShare)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeatmapMainShare)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeatmapReplot)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PositionsMainShare)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeatmapReadOnTheMainThread)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TdmGuiUtils guiUtils;
    // No server is selected: the benchmark hands the replies over itself.
    TabletConfig()->SetSelectedServer(nullptr);
    TnukWebInterfaceClient::TTimings timings;
    timings.TickMs = 3600000;
    DataManager = std::make_unique<TnukWebInterfaceClient>(timings);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DataManager.reset();
    return 0;
}
