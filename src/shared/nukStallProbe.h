#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <vector>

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
    [[nodiscard]] int StallsOver(double aThresholdMs) const;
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
    std::vector<double> FStallsMs; // gaps past 1 ms beyond the interval
};
