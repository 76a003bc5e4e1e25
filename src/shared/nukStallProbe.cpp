#include "nukStallProbe.h"

#include <algorithm>
#include <cmath>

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
    FStallCounts.clear();
}

int TnukStallProbe::StallsOver(int aThresholdMs) const
{
    int count = 0;
    for (auto it = FStallCounts.lower_bound(aThresholdMs); it != FStallCounts.end(); ++it)
        count += it->second;
    return count;
}

void TnukStallProbe::Tick()
{
    const qint64 now = FClock.nsecsElapsed();
    const double gapMs = double(now - FLastNs) / 1e6 - FIntervalMs;
    FLastNs = now;
    ++FTicks;
    if (FTicks == 1)
        return; // the first tick measures the start, not the loop
    FWorstMs = std::max(FWorstMs, gapMs);
    if (gapMs > 1.0)
        ++FStallCounts[int(std::ceil(gapMs)) - 1];
}
