// Soak run of the data manager: hours of a live installation, squeezed into
// minutes. The tracking simulator runs as a process of its own with its time
// sped up (--time-scale), and the data manager follows it with its schedule
// sped up by the same factor, asking for the positions every (simulated)
// second as the overview does. Measured per simulated time: the growth of the
// process's resident memory, the CPU the client uses (main thread and pool
// together), the event loop's worst stall, and what the data manager still
// holds at the end.
//
//     bench_soak --benchmark_filter='BM_Soak/100/10800/'   (3 simulated hours)
//
// The arguments are athletes, simulated seconds, the time scale and the
// simulated seconds of warm-up.

#include "nukBenchUtils.h"
#include "nukModules.h"
#include "nukPositionsInfo.h"
#include "nukStallProbe.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using nukbench::CpuSecondsSelf;
using nukbench::FreePort;
using nukbench::RunFor;
using nukbench::WaitForListener;

double ResidentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    return fields.size() > 1
               ? double(fields.at(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024)
               : -1;
}

// Bytes the allocator has handed out and not got back: what the program
// holds, apart from the allocator's own slack that the resident size includes.
double HeapInUseMiB()
{
    return double(mallinfo2().uordblks) / (1024 * 1024);
}

// A reply in flight holds its body and its parsed tree (about 100 KiB for
// 100 athletes); read in the middle of one, the memory figures would count it
// as growth. So each reading waits for a moment with no request held.
void WaitForRest(const TnukWebInterfaceClient &aClient)
{
    QElapsedTimer wall;
    wall.start();
    while (aClient.RequestsHeld() > 0 && wall.elapsed() < 2000)
        RunFor(1);
}

// The simulated time as the simulator reports it in its positions.
double SimulatedSeconds(const TnukWebInterfaceClient &aClient)
{
    return aClient.GetPositions()->TimeStampInMS() / 1000.0;
}

// Runs the event loop until the simulator's clock passed aSeconds (or the
// wall clock aLimitMs).
bool RunUntil(const TnukWebInterfaceClient &aClient, double aSeconds, qint64 aLimitMs)
{
    QElapsedTimer wall;
    wall.start();
    while (SimulatedSeconds(aClient) < aSeconds) {
        if (wall.elapsed() > aLimitMs)
            return false;
        RunFor(20);
    }
    return true;
}

void BM_Soak(benchmark::State &aState)
{
    const int athletes = int(aState.range(0));
    const double seconds = double(aState.range(1));
    const int scale = int(aState.range(2));
    // Simulated seconds before the measurement starts.
    const double warmUp = aState.range(3) > 0 ? double(aState.range(3)) : 300;
    for (auto _ : aState) {
        const int port = FreePort();
        QProcess sim;
        sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim.start(QStringLiteral(NUK_TRACKINGSIM),
                  {QStringLiteral("--port"), QString::number(port), QStringLiteral("--quiet"),
                   QStringLiteral("--bare"), QStringLiteral("--athletes"),
                   QString::number(athletes), QStringLiteral("--time-scale"),
                   QString::number(scale)});
        if (!sim.waitForStarted(10000) || !WaitForListener(port, 10000)) {
            aState.SkipWithError("the tracking simulator does not start");
            return;
        }
        TnukTabletConfig *config = TabletConfig();
        config->ServersClear();
        config->SetSelectedServer(config->AddAvailableServer(
            QStringLiteral("soak"), QStringLiteral("127.0.0.1"), port, true, QString()));

        TnukWebInterfaceClient::TTimings timings;
        timings.TickMs = std::max(1, 1000 / scale);
        timings.RetryWaitMs = std::max(1, 1000 / scale);
        timings.PropsSpacingMs = std::max(1, 100 / scale);
        auto client = std::make_unique<TnukWebInterfaceClient>(timings);
        client->AskForPositions();
        // Generous: a loaded machine may run the simulation slower.
        const qint64 limitMs = qint64((seconds + warmUp) * 1000 / scale) * 4 + 60000;
        if (!RunUntil(*client, warmUp, limitMs)) {
            aState.SkipWithError("no positions from the simulator");
            return;
        }
        TnukStallProbe probe(nullptr, 5);
        probe.Start();
        WaitForRest(*client);
        const double rss0 = ResidentMiB();
        const double heap0 = HeapInUseMiB();
        const double cpu0 = CpuSecondsSelf();
        const double sim0 = SimulatedSeconds(*client);
        double rssHour1 = -1;
        double heapHour1 = -1;
        if (seconds > 3600) {
            RunUntil(*client, sim0 + 3600, limitMs);
            WaitForRest(*client);
            rssHour1 = ResidentMiB();
            heapHour1 = HeapInUseMiB();
        }
        // The resident size between requests, in twenty steps: whether it
        // stays flat, not only where it ends.
        double rssLow = rss0;
        double rssHigh = rss0;
        bool done = true;
        for (int step = 1; step <= 20 && done; ++step) {
            done = RunUntil(*client, sim0 + seconds * step / 20, limitMs);
            WaitForRest(*client);
            const double rss = ResidentMiB();
            rssLow = std::min(rssLow, rss);
            rssHigh = std::max(rssHigh, rss);
        }
        const double simulated = SimulatedSeconds(*client) - sim0;
        const double cpu = CpuSecondsSelf() - cpu0;
        WaitForRest(*client);
        const double rss1 = ResidentMiB();
        const double heap1 = HeapInUseMiB();
        probe.Stop();
        aState.counters["sim_s"] = simulated;
        aState.counters["cpu_ms_per_sim_s"] = cpu * 1000 / simulated;
        aState.counters["rss_start_MiB"] = rss0;
        aState.counters["rss_end_MiB"] = rss1;
        aState.counters["rss_growth_KiB_per_sim_h"] = (rss1 - rss0) * 1024 / (simulated / 3600);
        if (rssHour1 >= 0) {
            const double hours = (simulated - 3600) / 3600;
            aState.counters["rss_growth_after_h1_KiB_per_sim_h"] = (rss1 - rssHour1) * 1024 / hours;
            aState.counters["heap_growth_after_h1_KiB_per_sim_h"]
                = (heap1 - heapHour1) * 1024 / hours;
        }
        aState.counters["heap_growth_KiB_per_sim_h"] = (heap1 - heap0) * 1024 / (simulated / 3600);
        aState.counters["worst_stall_ms"] = probe.WorstStallMs();
        aState.counters["positions_held"] = client->GetPositions()->Count();
        aState.counters["requests_held"] = client->RequestsHeld();
        aState.counters["reply_budget_peak_KiB"] = double(client->ReplyBudget().Peak()) / 1024;
        // Highest against lowest resident size of the readings, in per cent
        // of the lowest.
        aState.counters["rss_spread_pct"] = (rssHigh - rssLow) * 100 / rssLow;
        aState.counters["rss_high_MiB"] = rssHigh;
        aState.counters["busy_stalls_over_16ms"] = probe.BusyStallsOver(16);
        aState.counters["worst_busy_ms"] = probe.WorstBusyMs();
        if (!done)
            aState.SkipWithError("the simulation fell behind the wall-clock limit");
        QElapsedTimer closing;
        closing.start();
        client.reset();
        aState.counters["close_ms"] = double(closing.elapsed());
        sim.terminate();
        sim.waitForFinished(5000);
    }
}

// The bounded run (ten simulated minutes) and the soak (three simulated hours),
// 100 athletes each; then large installations in real time (a positions reply
// every second, 10,000 and 40,000 athletes), a minute of warm-up and four of
// measurement (ten minutes with BM_Soak/N/600/1/60).
BENCHMARK(BM_Soak)
    ->Args({100, 600, 50, 300})
    ->Args({100, 3 * 3600, 50, 300})
    ->Args({10000, 240, 1, 60})
    ->Args({40000, 240, 1, 60})
    ->Args({10000, 600, 1, 60})
    ->Args({40000, 600, 1, 60})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The tablet's settings of this run stay in a scratch home.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/.local/share")));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
