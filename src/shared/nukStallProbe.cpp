#include "nukStallProbe.h"

#include <algorithm>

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
}

int TnukStallProbe::StallsOver(double aThresholdMs) const
{
    return int(std::count_if(FStallsMs.begin(), FStallsMs.end(),
                             [aThresholdMs](double aMs) { return aMs > aThresholdMs; }));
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
        FStallsMs.push_back(gapMs);
}
