#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <map>

// Measures how long the event loop of the thread it lives in goes without
// turning: a short repeating timer notes the gap between its ticks, and any
// gap well past the interval is time the loop spent elsewhere. Used by the
// fault runs and the benchmarks to find work that freezes the window.
class TnukStallProbe : public QObject
{
public:
    explicit TnukStallProbe(QObject *aParent = nullptr, int aIntervalMs = 5);

    void Start();
    void Stop();
    void Reset();

    // The longest time between two ticks, less the interval itself.
    [[nodiscard]] double WorstStallMs() const { return FWorstMs; }
    // How many gaps passed aThresholdMs (beyond the interval).
    [[nodiscard]] int StallsOver(int aThresholdMs) const;
    [[nodiscard]] int Ticks() const { return FTicks; }
    [[nodiscard]] bool IsRunning() const { return FTimer.isActive(); }

private:
    void Tick();

    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLastNs = 0;
    int FIntervalMs;
    int FTicks = 0;
    double FWorstMs = 0;
    // Gaps past 1 ms beyond the interval, counted by the whole milliseconds
    // they passed (a gap of more than k and at most k + 1 ms under k): a
    // probe that runs for hours holds no more than its worst stall's count
    // of entries, not one per stall.
    std::map<int, int> FStallCounts;
};
