#include "nukStallProbe.h"

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <time.h>
#endif

namespace {

qint64 threadCpuNs()
{
#ifdef Q_OS_LINUX
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0)
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
#endif
    return 0;
}

long threadPreemptions()
{
#ifdef Q_OS_LINUX
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) == 0)
        return usage.ru_nivcsw;
#endif
    return 0;
}

} // namespace

TnukStallProbe::TnukStallProbe(QObject *aParent, int aIntervalMs)
    : QObject(aParent)
    , FIntervalMs(aIntervalMs)
{
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(FIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TnukStallProbe::Tick);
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
    FStallsMs.clear();
    FLastCpuNs = threadCpuNs();
    FLastPreemptions = threadPreemptions();
    FWorstBusyMs = 0;
    FWorstStallBusyMs = 0;
    FWorstStallPreemptions = 0;
    FBusyMs.clear();
}

int TnukStallProbe::StallsOver(double aThresholdMs) const
{
    return int(std::count_if(FStallsMs.begin(), FStallsMs.end(),
                             [aThresholdMs](double aMs) { return aMs > aThresholdMs; }));
}

int TnukStallProbe::BusyStallsOver(double aThresholdMs) const
{
    return int(std::count_if(FBusyMs.begin(), FBusyMs.end(),
                             [aThresholdMs](double aMs) { return aMs > aThresholdMs; }));
}

QByteArray TnukStallProbe::Summary(double aThresholdMs) const
{
    const QByteArray over = QByteArray::number(aThresholdMs, 'g', 3) + "ms=";
    return "worst_stall_ms=" + QByteArray::number(FWorstMs, 'f', 1) + " stalls_over_" + over
           + QByteArray::number(StallsOver(aThresholdMs)) + " ticks=" + QByteArray::number(FTicks)
           + " worst_stall_busy_ms=" + QByteArray::number(FWorstStallBusyMs, 'f', 1)
           + " worst_stall_preempted=" + QByteArray::number(qlonglong(FWorstStallPreemptions))
           + " worst_busy_ms=" + QByteArray::number(FWorstBusyMs, 'f', 1) + " busy_over_" + over
           + QByteArray::number(BusyStallsOver(aThresholdMs));
}

void TnukStallProbe::Tick()
{
    const qint64 now = FClock.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    const long preemptions = threadPreemptions();
    const double gapMs = double(now - FLastNs) / 1e6 - FIntervalMs;
    const double busyMs = double(cpu - FLastCpuNs) / 1e6;
    const long preempted = preemptions - FLastPreemptions;
    FLastNs = now;
    FLastCpuNs = cpu;
    FLastPreemptions = preemptions;
    ++FTicks;
    if (FTicks == 1)
        return; // the first tick measures the start, not the loop
    if (gapMs > FWorstMs) {
        FWorstMs = gapMs;
        FWorstStallBusyMs = busyMs;
        FWorstStallPreemptions = preempted;
    }
    FWorstBusyMs = std::max(FWorstBusyMs, busyMs);
    if (gapMs > 1.0) {
        FStallsMs.push_back(gapMs);
        FBusyMs.push_back(busyMs);
    }
}
