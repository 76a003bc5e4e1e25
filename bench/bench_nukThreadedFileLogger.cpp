// The file logger's promise: a caller's Add never waits for the disk, also
// while the writer drains a long queue. Each iteration queues N lines before
// the writer starts, then times Add call by call until the file holds all N,
// and then as many calls with no long queue before them (the floor).

#include "nukThreadedFileLogger.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct TCall
{
    double Us = 0;
    // The calling thread gave up the processor (waited, for a lock say)
    // during the call, or had it taken away (a busy machine).
    bool Waited = false;
    bool Preempted = false;
};

TCall TimedAdd(TnukFileLogger &aLogger, const QString &aLine)
{
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    const auto start = Clock::now();
    aLogger.Add(aLine);
    const auto end = Clock::now();
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    return {std::chrono::duration<double, std::micro>(end - start).count(),
            after.ru_nvcsw > before.ru_nvcsw, after.ru_nivcsw > before.ru_nivcsw};
}

// The value below which the given share of the (sorted) waits lie.
double Quantile(const std::vector<double> &aSorted, double aShare)
{
    if (aSorted.empty())
        return 0;
    return aSorted[std::min(aSorted.size() - 1, std::size_t(aShare * double(aSorted.size())))];
}

void BM_AddWhileDraining(benchmark::State &state)
{
    const int queued = int(state.range(0));
    // A line as the log window writes one.
    const QString line = QStringLiteral("17.12.2026 10:50:12.345 Ping 127.0.0.1:12345 answered in "
                                        "3 ms: Recording, data set A1B2C3D4-0000-0000-0000-0000AA");
    const QString added = QStringLiteral("17.12.2026 10:50:12.346 a line added while draining");
    const qint64 queuedBytes = qint64(queued) * (line.toUtf8().size() + 2);

    std::vector<double> draining;
    std::vector<double> baseline;
    double drainMs = 0;
    int slow = 0;
    int slowPreempted = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        TnukFileLogger logger;
        logger.SetFilename(path);
        for (int i = 0; i < queued; ++i)
            logger.Add(line);

        const auto start = Clock::now();
        logger.Start();
        std::size_t calls = 0;
        while (QFileInfo(path).size() < queuedBytes) {
            const TCall call = TimedAdd(logger, added);
            draining.push_back(call.Us);
            if (call.Us > 1000) {
                ++slow;
                if (call.Preempted && !call.Waited)
                    ++slowPreempted;
            }
            ++calls;
        }
        drainMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();

        // The same number of calls once the writer has written what they
        // queued: what an Add costs with no long queue before it.
        logger.Flush();
        while (QFileInfo(path).size() < queuedBytes + qint64(calls) * (added.size() + 2))
            std::this_thread::yield();
        for (std::size_t i = 0; i < calls; ++i)
            baseline.push_back(TimedAdd(logger, added).Us);
    }
    std::sort(draining.begin(), draining.end());
    std::sort(baseline.begin(), baseline.end());
    state.counters["drain_ms"] = drainMs / double(state.iterations());
    state.counters["adds_while_draining"] = double(draining.size()) / double(state.iterations());
    state.counters["add_p50_us"] = Quantile(draining, 0.5);
    state.counters["add_p999_us"] = Quantile(draining, 0.999);
    state.counters["add_max_us"] = draining.empty() ? 0 : draining.back();
    // Calls over 1 ms while draining, and those of them that waited for
    // nothing: the processor was taken away, the thread gave it up for no
    // lock.
    state.counters["over_1ms"] = slow;
    state.counters["over_1ms_preempted_only"] = slowPreempted;
    state.counters["floor_p999_us"] = Quantile(baseline, 0.999);
    state.counters["floor_max_us"] = baseline.empty() ? 0 : baseline.back();
}

} // namespace

BENCHMARK(BM_AddWhileDraining)
    ->Arg(20000)
    ->Arg(200000)
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
