#include "nukStallProbe.h"

#include <QThread>

#ifdef Q_OS_LINUX
#include <time.h>
#endif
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

#ifdef Q_OS_LINUX
    // A gap the thread filled with its own work counts as busy; one it slept
    // through (as when the machine gives the processor to others) does not.
    void tellsWorkFromWaiting()
    {
        TnukStallProbe probe(nullptr, 5);
        probe.Start();
        QTRY_VERIFY(probe.Ticks() > 3);
        QTimer::singleShot(0, &probe, [] { QThread::msleep(150); });
        QTRY_VERIFY_WITH_TIMEOUT(probe.WorstStallMs() > 100, 5000);
        QVERIFY2(probe.WorstStallBusyMs() < 75, probe.Summary().constData());
        QCOMPARE(probe.BusyStallsOver(100), 0);

        probe.Reset();
        QTRY_VERIFY(probe.Ticks() > 3);
        QTimer::singleShot(0, &probe, [] {
            // Spins until the thread itself has used 150 ms, however loaded
            // the machine is.
            timespec start{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
            for (timespec now = start;; clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now)) {
                if ((now.tv_sec - start.tv_sec) * 1000000000LL + now.tv_nsec - start.tv_nsec
                    > 150000000LL)
                    break;
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(probe.WorstBusyMs() > 140, 5000);
        QCOMPARE(probe.BusyStallsOver(100), 1);
        QVERIFY(probe.WorstStallMs() >= 140);
        QVERIFY(probe.WorstStallBusyMs() > 140);
        QVERIFY(probe.Summary().contains("busy_over_16ms=1"));
    }
#endif
};

NUK_TEST_GUILESS_MAIN(TestStallProbe)
#include "tst_nukStallProbe.moc"
