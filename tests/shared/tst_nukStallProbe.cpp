#include "nukStallProbe.h"

#include <QThread>
#include <QtTest>

#include <cmath>

class TestStallProbe : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A blocked loop must show as a stall of about the blocked time, and
    // a loop left alone must not.
    void seesABlockedLoop()
    {
        TnukStallProbe probe(nullptr, 5);
        probe.Start();
        QTRY_VERIFY(probe.Ticks() > 3);
        QTimer::singleShot(0, &probe, [] { QThread::msleep(120); });
        QTRY_VERIFY_WITH_TIMEOUT(probe.WorstStallMs() > 100, 5000);
        QCOMPARE(probe.StallsOver(100), 1);
        // Counted by whole milliseconds, exactly: past every whole number
        // below its length, not past the next one.
        const int ceiling = int(std::ceil(probe.WorstStallMs()));
        QCOMPARE(probe.StallsOver(ceiling - 1), 1);
        QCOMPARE(probe.StallsOver(ceiling), 0);
        probe.Reset();
        QCOMPARE(probe.WorstStallMs(), 0.0);
        QCOMPARE(probe.StallsOver(0), 0);
    }
};

QTEST_GUILESS_MAIN(TestStallProbe)
#include "tst_nukStallProbe.moc"
