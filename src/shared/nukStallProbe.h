#pragma once

#include <QByteArray>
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
    ~TnukStallProbe() override;

    void Start();
    void Stop();
    void Reset();

    // The longest time between two ticks, less the interval itself.
    [[nodiscard]] double WorstStallMs() const { return FWorstMs; }
    // How many gaps passed aThresholdMs (beyond the interval).
    [[nodiscard]] int StallsOver(int aThresholdMs) const;
    [[nodiscard]] int Ticks() const { return FTicks; }

    // What the thread itself did during its gaps: the processor time it used
    // between two ticks. A long gap with little of it was spent waiting, not
    // working; a gap the thread filled with its own work is a true stall.
    // Zero where the system cannot tell a thread's time.
    [[nodiscard]] double WorstBusyMs() const { return FWorstBusyMs; }
    [[nodiscard]] int BusyStallsOver(int aThresholdMs) const;
    // During the longest gap: the thread's own time, and the time it was
    // ready to run but waited for a processor the machine gave to others.
    // What is left of the gap it was blocked or asleep.
    [[nodiscard]] double WorstStallBusyMs() const { return FWorstStallBusyMs; }
    [[nodiscard]] double WorstStallQueuedMs() const { return FWorstStallQueuedMs; }

    // One line of key=value figures for measurement logs, gaps counted past
    // aThresholdMs.
    [[nodiscard]] QByteArray Summary(int aThresholdMs = 16) const;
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
    qint64 FLastCpuNs = 0;
    qint64 FLastQueuedNs = 0;
    int FSchedStat = -1; // the thread's scheduler figures, read at each tick
    double FWorstBusyMs = 0;
    double FWorstStallBusyMs = 0;
    double FWorstStallQueuedMs = 0;
    std::map<int, int> FBusyCounts; // the own time of those gaps, counted alike
};
