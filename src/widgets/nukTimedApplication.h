#pragma once

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>

#include <vector>

// The application object, which for measurements can time every event the
// main thread delivers: when a stall probe sees the loop held up, this names
// the receiver that held it. Off unless StartTiming() is called; then the
// cost is a clock read per delivered event.
class TnukTimedApplication : public QApplication
{
public:
    TnukTimedApplication(int &argc, char **argv);

    void StartTiming();
    void StopTiming() { FTiming = false; }

    // The longest deliveries seen (outermost events only, so nested ones are
    // not counted twice), slowest first, each with its time after
    // StartTiming: "12.3@40.5s:QWidgetWindow/UpdateRequest".
    [[nodiscard]] QByteArray Slowest() const;

    bool notify(QObject *aReceiver, QEvent *anEvent) override;

private:
    struct TDelivery
    {
        double Ms;
        QByteArray What;
    };
    static constexpr std::size_t kKept = 5;

    bool FTiming = false;
    int FDepth = 0;
    QElapsedTimer FClock;
    std::vector<TDelivery> FSlowest; // at most kKept, slowest first
};
