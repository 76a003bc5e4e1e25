/*
 * Measures event-loop stalls with a precise QTimer. Each Tick compares the wall time, the thread's
 * processor time and, on Linux, its run-queue wait with the previous tick's readings. Reset clears
 * the figures and takes fresh baselines, and Start calls it before the timer runs. Gaps over 1 ms
 * are binned by whole milliseconds in two maps that StallsOver, BusyStallsOver and Summary sum
 * from a threshold upward. Off Linux the processor and queue figures read as zero.
 */
#include "nukStallProbe.h"

#include <algorithm>
#include <cmath>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#endif

#include <cstdlib>

namespace {

qint64 threadCpuNs()
{
#ifdef Q_OS_LINUX
    timespec ts{};
    // CLOCK_THREAD_CPUTIME_ID counts only the calling thread, which is the probe's own thread
    // because Tick runs there.
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0)
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
#endif
    return 0;
}

// The second figure of the thread's schedstat: nanoseconds it spent ready to
// run on a run queue.
qint64 queuedNs(int aFd)
{
#ifdef Q_OS_LINUX
    char buffer[128];
    // pread at offset 0 rereads the file from its start without seeking, so one descriptor serves
    // every tick. One byte of the buffer is kept for the terminating zero.
    const ssize_t n = aFd >= 0 ? ::pread(aFd, buffer, sizeof buffer - 1, 0) : -1;
    if (n > 0) {
        buffer[n] = 0;
        char *end = nullptr;
        // The first figure is parsed only to move end past it.
        std::strtoll(buffer, &end, 10);
        return end ? std::strtoll(end, nullptr, 10) : 0;
    }
#else
    Q_UNUSED(aFd);
#endif
    return 0;
}

// Counts keyed by the whole milliseconds a figure passed: more than k and at
// most k + 1 ms is counted under k.
int wholeMsPast(double aMs)
{
    // ceil, then minus one: 3.2 ms gives 4 - 1 = 3, exactly 3.0 ms gives 2, and anything at or
    // below 1 ms gives 0.
    return std::max(0, int(std::ceil(aMs)) - 1);
}

int countFrom(const std::map<int, int> &aCounts, int aThresholdMs)
{
    int count = 0;
    // lower_bound starts at the first bin at or above the threshold: with bins {3: 2, 20: 1}, a
    // threshold of 16 counts 1.
    for (auto it = aCounts.lower_bound(aThresholdMs); it != aCounts.end(); ++it)
        count += it->second;
    return count;
}

} // namespace

TnukStallProbe::TnukStallProbe(QObject *aParent, int aIntervalMs)
    : QObject(aParent)
    , FIntervalMs(aIntervalMs)
{
    // A precise timer keeps Qt from coalescing the short ticks, which would add gaps the loop did
    // not cause.
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(FIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TnukStallProbe::Tick);
}

TnukStallProbe::~TnukStallProbe()
{
#ifdef Q_OS_LINUX
    if (FSchedStat >= 0)
        ::close(FSchedStat);
#endif
}

void TnukStallProbe::Start()
{
    Reset();
    FTimer.start();
}

void TnukStallProbe::Stop()
{
    FTimer.stop();
}

void TnukStallProbe::Reset()
{
    FClock.start();
    FLastNs = 0;
    FTicks = 0;
    FWorstMs = 0;
    FStallCounts.clear();
#ifdef Q_OS_LINUX
    // Opened here, on the probe's own thread: the file names the thread that
    // opens it.
    if (FSchedStat < 0)
        FSchedStat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
#endif
    FLastCpuNs = threadCpuNs();
    FLastQueuedNs = queuedNs(FSchedStat);
    FWorstBusyMs = 0;
    FWorstStallBusyMs = 0;
    FWorstStallQueuedMs = 0;
    FBusyCounts.clear();
}

int TnukStallProbe::StallsOver(int aThresholdMs) const
{
    return countFrom(FStallCounts, aThresholdMs);
}

int TnukStallProbe::BusyStallsOver(int aThresholdMs) const
{
    return countFrom(FBusyCounts, aThresholdMs);
}

QByteArray TnukStallProbe::Summary(int aThresholdMs) const
{
    const QByteArray over = QByteArray::number(aThresholdMs) + "ms=";
    return "worst_stall_ms=" + QByteArray::number(FWorstMs, 'f', 1) + " stalls_over_" + over
           + QByteArray::number(StallsOver(aThresholdMs)) + " ticks=" + QByteArray::number(FTicks)
           + " worst_stall_busy_ms=" + QByteArray::number(FWorstStallBusyMs, 'f', 1)
           + " worst_stall_queued_ms=" + QByteArray::number(FWorstStallQueuedMs, 'f', 1)
           + " worst_busy_ms=" + QByteArray::number(FWorstBusyMs, 'f', 1) + " busy_over_" + over
           + QByteArray::number(BusyStallsOver(aThresholdMs));
}

void TnukStallProbe::Tick()
{
    const qint64 now = FClock.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    const qint64 queued = queuedNs(FSchedStat);
    // The gap beyond the interval: ticks 21 ms apart with a 5 ms interval give 16 ms.
    const double gapMs = double(now - FLastNs) / 1e6 - FIntervalMs;
    const double busyMs = double(cpu - FLastCpuNs) / 1e6;
    const double queuedMs = double(queued - FLastQueuedNs) / 1e6;
    FLastNs = now;
    FLastCpuNs = cpu;
    FLastQueuedNs = queued;
    ++FTicks;
    if (FTicks == 1)
        return; // the first tick measures the start, not the loop
    // The busy and queued figures are kept together with the worst gap, so all three describe the
    // same gap.
    if (gapMs > FWorstMs) {
        FWorstMs = gapMs;
        FWorstStallBusyMs = busyMs;
        FWorstStallQueuedMs = queuedMs;
    }
    FWorstBusyMs = std::max(FWorstBusyMs, busyMs);
    if (gapMs > 1.0) {
        // Busy time is binned only for gaps that count as stalls, so both maps cover the same
        // ticks.
        ++FStallCounts[wholeMsPast(gapMs)];
        ++FBusyCounts[wholeMsPast(busyMs)];
    }
}
