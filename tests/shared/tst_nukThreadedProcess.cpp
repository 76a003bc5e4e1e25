/*
 * Tests for TnukProcessThread, which calls a given function again and again with a wait of its
 * update interval between calls. By default each call is made on the main thread, and only while
 * that thread processes events. After SetSynchronized(false), the calls run on the worker thread.
 * initTestCase sends crash reports to a file in a temporary folder, so each test can count the
 * reports made under its thread's name. Each test builds its own thread object and lets
 * destruction or Terminate end it. The QTRY macros process events while they wait, which lets
 * synchronized calls and log callbacks reach the main thread.
 */
#include "nukCrashReport.h"
#include "nukThreadedProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

// Tests that check promptness require less than kLong / 2 = 30000 ms, so a pass shows the wait was
// cut short and not waited out.
constexpr int kLong = 60000; // an interval no test ever waits out

// A file that cannot be opened counts as 0, so a crash log never written reads as no reports at
// all.
int countInFile(const QString &path, const QString &text)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(QString::fromUtf8(f.readAll()).count(text));
}

} // namespace

class TestThreadedProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void runsOnMainThreadByDefault();
    void unsynchronisedRunsOnWorker();
    void updateNowEndsTheWait();
    void runsOncePerInterval();
    void pace();
    void failuresReportedOncePerMessage();
    void emptyMessageNeverReported();
    void terminateIsPrompt();
    void destroyIsPromptAndDropsPendingRun();
    void destroyWithoutStart();
    void logLines();

private:
    QTemporaryDir FDir;
    QString FCrashLog;
};

void TestThreadedProcess::initTestCase()
{
    QVERIFY(FDir.isValid());
    // The folder lives as long as the test object, so all tests share this one log. Messages carry
    // each thread's own name, so counts do not mix between tests.
    FCrashLog = FDir.filePath("crash.log");
    nukCrashReport::SetLogFilePath(FCrashLog);
}

void TestThreadedProcess::runsOnMainThreadByDefault()
{
    QThread *main = QThread::currentThread();
    std::atomic<int> runs{0};
    std::atomic<bool> elsewhere{false};
    TnukProcessThread t(
        [&] {
            if (QThread::currentThread() != main)
                elsewhere = true;
            ++runs;
        },
        10, "MainRuns");
    QVERIFY(t.Synchronized());
    t.Start();
    QTRY_VERIFY_WITH_TIMEOUT(runs >= 3, 20000);
    QVERIFY(!elsewhere);
}

void TestThreadedProcess::unsynchronisedRunsOnWorker()
{
    QThread *main = QThread::currentThread();
    std::atomic<int> onMain{0};
    std::atomic<int> runs{0};
    TnukProcessThread t(
        [&] {
            if (QThread::currentThread() == main)
                ++onMain;
            ++runs;
        },
        10, "WorkerRuns");
    // The wait below sleeps without processing events, so the runs it counts cannot have needed
    // the main thread.
    t.SetSynchronized(false);
    t.Start();
    // No event loop runs here: the worker needs none.
    QElapsedTimer timer;
    timer.start();
    while (runs < 3 && timer.elapsed() < 20000)
        QThread::msleep(5);
    QVERIFY(runs >= 3);
    QCOMPARE(onMain.load(), 0);
}

void TestThreadedProcess::updateNowEndsTheWait()
{
    int runs = 0;
    // With kLong as the interval, only the run at Start and runs asked for by UpdateNow can happen
    // within these timeouts.
    TnukProcessThread t([&] { ++runs; }, kLong, "UpdateNow");
    t.Start();
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 20000);
    t.UpdateNow();
    QTRY_COMPARE_WITH_TIMEOUT(runs, 2, 20000);
    // The wait after it is a full interval again.
    QTest::qWait(300);
    QCOMPARE(runs, 2);

    // A call during a run leaves the event set: the next wait returns at once.
    TnukProcessThread *self = nullptr;
    int calls = 0;
    TnukProcessThread u(
        [&] {
            if (++calls == 1)
                self->UpdateNow();
        },
        kLong, "DuringRun");
    // The pointer is set before Start, so it is valid by the first run, which calls UpdateNow on
    // its own thread object.
    self = &u;
    u.Start();
    QTRY_COMPARE_WITH_TIMEOUT(calls, 2, 20000);
    QTest::qWait(300);
    QCOMPARE(calls, 2);
}

void TestThreadedProcess::runsOncePerInterval()
{
    int runs = 0;
    TnukProcessThread t([&] { ++runs; }, 400, "Interval");
    QElapsedTimer timer;
    timer.start();
    t.Start();
    QTRY_VERIFY_WITH_TIMEOUT(runs >= 3, 30000);
    // Three runs need at least two full waits.
    QVERIFY2(timer.elapsed() >= 790, qPrintable(QString::number(timer.elapsed())));
}

void TestThreadedProcess::pace()
{
    // With no function, the object is only used for its interval bookkeeping and is never started.
    TnukProcessThread t(nullptr, 1000, "Pace");
    t.DoContinue();
    QCOMPARE(t.UpdateInterval(), 1000);
    QVERIFY(!t.Paused());
    t.DoPause();
    // Pausing makes the interval ten times longer: 1000 becomes 10000.
    QCOMPARE(t.UpdateInterval(), 10000);
    t.SetUpdateInterval(300);
    t.DoPause(); // already paused: nothing changes
    QCOMPARE(t.UpdateInterval(), 300);
    t.DoContinue();
    // Continuing brings back the interval from before the pause (1000), not the 300 set while
    // paused.
    QCOMPARE(t.UpdateInterval(), 1000);
    QVERIFY(!t.Paused());
}

void TestThreadedProcess::failuresReportedOncePerMessage()
{
    QStringList logged;
    int runs = 0;
    // The tests change *fail between waits to switch what the next run throws. The runs are
    // synchronized and happen on this thread, so the change does not race with a run.
    const auto fail = std::make_shared<QString>("boom A");
    TnukProcessThread t(
        [&] {
            ++runs;
            if (*fail == "int")
                throw 42;
            throw std::runtime_error(fail->toStdString());
        },
        10, "Failing");
    t.SetOnLogMessage([&](const QString &line) { logged.append(line); });
    t.Start();
    QTRY_VERIFY_WITH_TIMEOUT(runs >= 5, 20000);
    // At least five runs threw the same text, yet the crash log and the log callback each got it
    // once.
    QCOMPARE(countInFile(FCrashLog, "Failing.Execute: boom A"), 1);
    QCOMPARE(logged.count("Failing.Execute: boom A"), 1);

    *fail = "boom B";
    const int before = runs;
    QTRY_VERIFY_WITH_TIMEOUT(runs >= before + 3, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(logged.count("Failing.Execute: boom B"), 1, 20000);
    QCOMPARE(countInFile(FCrashLog, "Failing.Execute: boom B"), 1);

    // Something that is no exception object does not end the loop either.
    *fail = "int";
    const int beforeInt = runs;
    QTRY_VERIFY_WITH_TIMEOUT(runs >= beforeInt + 3, 20000);
    // A thrown int is logged as "Unknown exception", and Finished() stays false, so the loop kept
    // running.
    QTRY_COMPARE_WITH_TIMEOUT(logged.count("Failing.Execute: Unknown exception"), 1, 20000);
    QVERIFY(!t.Finished());
}

void TestThreadedProcess::emptyMessageNeverReported()
{
    QStringList logged;
    int runs = 0;
    TnukProcessThread t(
        [&] {
            ++runs;
            throw std::runtime_error("");
        },
        10, "Silent");
    t.SetOnLogMessage([&](const QString &line) { logged.append(line); });
    t.Start();
    QTRY_VERIFY_WITH_TIMEOUT(runs >= 3, 20000);
    // Only the start line was logged: a failure with an empty message shows up neither here nor in
    // the crash log.
    QCOMPARE(logged, QStringList({"Silent.Execute: Begin"}));
    QCOMPARE(countInFile(FCrashLog, "Silent.Execute"), 0);
}

void TestThreadedProcess::terminateIsPrompt()
{
    std::atomic<int> runs{0};
    TnukProcessThread t(
        [&] {
            ++runs;
            QThread::msleep(100);
        },
        kLong, "Terminate");
    // Unsynchronized, the run's 100 ms sleep happens on the worker. Terminate then comes during
    // that run or the long wait after it.
    t.SetSynchronized(false);
    QStringList logged;
    t.SetOnLogMessage([&](const QString &line) { logged.append(line); });
    t.Start();
    QTRY_COMPARE_WITH_TIMEOUT(runs.load(), 1, 20000);
    QElapsedTimer timer;
    timer.start();
    t.Terminate();
    QVERIFY(t.Terminated());
    QTRY_VERIFY_WITH_TIMEOUT(t.Finished(), 20000);
    QVERIFY(timer.elapsed() < kLong / 2);
    // A single run shows Terminate ended the long wait and did not start another run.
    QCOMPARE(runs.load(), 1);
    // The log callback went with Terminate: "End" reached nobody.
    QTest::qWait(50);
    QVERIFY(!logged.contains("Terminate.Execute: End"));
}

void TestThreadedProcess::destroyIsPromptAndDropsPendingRun()
{
    // A worker that waits out a long interval.
    {
        std::atomic<int> runs{0};
        // A unique_ptr lets reset() destroy the object at a chosen moment, so its destruction can
        // be timed.
        auto t = std::make_unique<TnukProcessThread>([&] { ++runs; }, kLong, "Waiting");
        t->SetSynchronized(false);
        t->Start();
        QElapsedTimer wait;
        wait.start();
        while (runs < 1 && wait.elapsed() < 20000)
            QThread::msleep(5);
        QElapsedTimer timer;
        timer.start();
        t.reset();
        QVERIFY(timer.elapsed() < kLong / 2);
    }
    // A worker that waits for its synchronised run while this thread runs no
    // event loop: no dead lock, and the run never happens after the destructor.
    {
        bool ran = false;
        auto t = std::make_unique<TnukProcessThread>([&] { ran = true; }, kLong, "Pending");
        t->Start();
        QThread::msleep(200); // the worker has asked for its run by now
        QElapsedTimer timer;
        timer.start();
        t.reset();
        QVERIFY(timer.elapsed() < kLong / 2);
        // Events are processed only after destruction, so any queued request for a run would be
        // delivered now; ran staying false shows it was dropped.
        QCoreApplication::processEvents();
        QVERIFY(!ran);
    }
}

void TestThreadedProcess::destroyWithoutStart()
{
    bool ran = false;
    {
        TnukProcessThread t([&] { ran = true; }, 10, "NeverStarted");
    }
    QCoreApplication::processEvents();
    QVERIFY(!ran);
}

void TestThreadedProcess::logLines()
{
    QStringList logged;
    QThread *main = QThread::currentThread();
    bool elsewhere = false;
    {
        // Even with no function, the thread logs its start line, which is the only line the test
        // expects.
        TnukProcessThread t(nullptr, 10, "Logger");
        t.SetOnLogMessage([&](const QString &line) {
            if (QThread::currentThread() != main)
                elsewhere = true;
            logged.append(line);
        });
        t.Start();
        QTRY_COMPARE_WITH_TIMEOUT(logged, QStringList({"Logger.Execute: Begin"}), 20000);
        t.SetName("Renamed");
    }
    // Lines still queued when the object went are dropped.
    QCoreApplication::processEvents();
    QCOMPARE(logged, QStringList({"Logger.Execute: Begin"}));
    QVERIFY(!elsewhere);
}

NUK_TEST_GUILESS_MAIN(TestThreadedProcess)
#include "tst_nukThreadedProcess.moc"
