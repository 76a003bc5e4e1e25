// Fault runs: the data manager and the overview page against a tracking
// server that goes away and comes back, answers too late, answers garbage,
// accepts and never answers, or breaks off in the middle of a reply. The
// client must keep running, keep what it holds, be online again soon after
// the server is back, and lose no retrying command made while the server was
// away. Each run prints the event loop's worst stall and the memory figures;
// times are printed, never asserted.

#include "modOverview.h"
#include "nukPageTestEnvironment.h"
#include "nukPositionsInfo.h"
#include "nukStallProbe.h"
#include "nukStateObject.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUuid>
#include <QtTest>

#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

const int kWait = 30000;      // generous: the machine may be loaded, or sanitized
const int kDrainWait = 60000; // late replies of a slow or silent server end first
// The server's return to the client being online: a ping a tick, so one tick
// plus the ping itself; the margin is for a loaded machine.
const int kBackOnlineMs = 2000;
const int kBackOnlineMarginMs = 1500;

using TSimFailure = nuksim::TSimFailure;

qint64 ResidentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

TnukWebInterfaceClient::TTimings DefaultTimings()
{
    return TnukWebInterfaceClient::TTimings{};
}

// Ticks of 50 ms: a flap takes a fraction of a second. Retries wait 100 ms,
// so a retrying command's window (ten failed tries) is about a second.
TnukWebInterfaceClient::TTimings ShortTimings()
{
    return FastTimings(50, 100);
}

} // namespace

class tst_faultRuns : public QObject
{
    Q_OBJECT

private:
    TnukPageTestEnvironment FEnv;
    QPointer<TmodOverviewFrame> FFrame;
    std::unique_ptr<TnukStallProbe> FProbe;
    QStringList FMarkers;

    static TnukWebInterfaceClient *Client() { return TnukPageTestEnvironment::Client(); }
    TnukFakeTrackingServer &Server() { return *FEnv.Server; }
    static TnukStateKind State() { return Client()->GetSystemState()->State(); }
    int Rows() const { return FFrame ? FFrame->Model()->rowCount() : -1; }

    // A fresh data manager with these timings, the overview shown on it, and
    // the probe started once the table is filled.
    void Begin(const TnukWebInterfaceClient::TTimings &aTimings)
    {
        Server().clearFailures();
        Server().clearRequests();
        FMarkers.clear();
        DataManager = std::make_unique<TnukWebInterfaceClient>(aTimings);
        DataManager->AskForState();
        FFrame = CreateModuleFrame<TmodOverviewFrame>(nullptr, nullptr);
        FFrame->resize(1280, 700);
        FFrame->show();
        FFrame->signalModuleSelect(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(Rows(), 4, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(State(), stkOK, kWait);
        FProbe = std::make_unique<TnukStallProbe>(nullptr, 5);
        FProbe->Start();
    }

    // The page goes and the schedule stops; every request ends and gives its
    // reply memory back. A large reply is freed on the pool after its request
    // has ended, so its share comes back a moment later.
    void End(const char *aRun)
    {
        if (FProbe)
            qInfo("%s: worst stall of the event loop %.1f ms, stalls over 50 ms: %d, "
                  "over 200 ms: %d",
                  aRun, FProbe->WorstStallMs(), FProbe->StallsOver(50), FProbe->StallsOver(200));
        FProbe.reset();
        if (FFrame) {
            FFrame->signalModuleUnselect(nullptr);
            delete FFrame;
        }
        Client()->AskNotForData();
        QTRY_COMPARE_WITH_TIMEOUT(Client()->RequestsHeld(), 0, kDrainWait);
        QTRY_COMPARE_WITH_TIMEOUT(Client()->ReplyBudget().Used(), 0, kDrainWait);
    }

    // A retrying command, told apart by its GUID.
    void AddMarker()
    {
        const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        Client()->DoAddMarker(QStringLiteral("Fault run %1").arg(FMarkers.size()), NowDateTime(),
                              guid, 1);
        FMarkers << guid;
    }
    int MarkersArrived()
    {
        return Server().withState([this](nuksim::TSimState &s) {
            return int(std::count_if(FMarkers.cbegin(), FMarkers.cend(),
                                     [&s](const QString &g) { return s.eventByGuid(g); }));
        });
    }

    // Brings the stopped server back on its port; the time until the client
    // is online again.
    qint64 Return()
    {
        QElapsedTimer clock;
        clock.start();
        if (!Server().start(QStringLiteral("127.0.0.1"), Server().port()))
            return -1;
        if (!QTest::qWaitFor([] { return State() == stkOK; }, kBackOnlineMs + kBackOnlineMarginMs))
            return -1;
        return clock.elapsed();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(FEnv.Start()); }
    void cleanupTestCase()
    {
        if (FFrame)
            delete FFrame;
        FEnv.Stop();
    }
    void cleanup()
    {
        Server().clearFailures();
        Server().releaseSilent();
        if (!Server().isRunning())
            Server().start(QStringLiteral("127.0.0.1"), Server().port());
    }

    // A hundred times away and back, with short timings: each time the client
    // notices, a marker made meanwhile reaches the server once it is back, and
    // nothing piles up (requests, reply memory, positions) across the flaps.
    void hundredFlaps()
    {
        Begin(ShortTimings());
        const int positions = Client()->GetPositions()->Count();
        const qint64 rssBefore = ResidentKiB();
        qint64 slowest = 0;
        const int flaps = 100;
        for (int i = 0; i < flaps; ++i) {
            Server().stop();
            QTRY_COMPARE_WITH_TIMEOUT(State(), stkFailed, kWait);
            AddMarker();
            // Away for up to a few tries of the marker, well inside its retry window.
            QTest::qWait(40 * (i % 4));
            const qint64 back = Return();
            QVERIFY2(back >= 0, qPrintable(QStringLiteral("not online after flap %1").arg(i)));
            slowest = std::max(slowest, back);
            QCOMPARE(Rows(), 4);
            // The server stays up until the marker is through: a window is
            // counted in tries, and tries that fell into the next flap's
            // downtime would use it up.
            QTRY_COMPARE_WITH_TIMEOUT(MarkersArrived(), i + 1, kWait);
        }
        QCOMPARE(Client()->GetPositions()->Count(), positions);
        QTRY_COMPARE_WITH_TIMEOUT(Rows(), 4, kWait);
        End("100 flaps");
        qInfo("100 flaps: slowest return to online %lld ms; resident memory before %lld KiB, "
              "after %lld KiB",
              slowest, rssBefore, ResidentKiB());
    }

    // With the real schedule (a ping a second) the client is online again
    // within two seconds of the server's return.
    void backOnlineWithTheRealSchedule()
    {
        Begin(DefaultTimings());
        qint64 slowest = 0;
        for (int i = 0; i < 3; ++i) {
            Server().stop();
            QTRY_COMPARE_WITH_TIMEOUT(State(), stkFailed, kWait);
            AddMarker();
            const qint64 back = Return();
            QVERIFY2(back >= 0, qPrintable(QStringLiteral("not online after flap %1").arg(i)));
            slowest = std::max(slowest, back);
        }
        QTRY_COMPARE_WITH_TIMEOUT(MarkersArrived(), 3, kWait);
        End("real schedule");
        qInfo("real schedule: slowest return to online %lld ms", slowest);
    }

    // A server that answers, but too late (slow: past the post's time-out) or
    // never (silent), reads as failed; the table keeps its rows, a marker made
    // meanwhile arrives, and the client is online again once answers come.
    void lateOrNoAnswers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("slow") << int(TSimFailure::Delay) << 11000;
        QTest::newRow("silent") << int(TSimFailure::Silent) << 0;
    }
    void lateOrNoAnswers()
    {
        QFETCH(int, kind);
        QFETCH(int, delayMs);
        Begin(DefaultTimings());
        Server().setSilentLimitMs(60000);
        Server().setFailure(QStringLiteral("*"), TSimFailure(kind), delayMs);
        AddMarker();
        QTRY_COMPARE_WITH_TIMEOUT(State(), stkFailed, kWait);
        QCOMPARE(Rows(), 4);
        QVERIFY(FProbe->Ticks() > 0);
        Server().clearFailures();
        Server().releaseSilent();
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE_WITH_TIMEOUT(State(), stkOK, kWait);
        const qint64 back = clock.elapsed();
        QTRY_COMPARE_WITH_TIMEOUT(MarkersArrived(), 1, kWait);
        QCOMPARE(Rows(), 4);
        qInfo("%s: online %lld ms after answers came again; requests held %d",
              QTest::currentDataTag(), back, Client()->RequestsHeld());
        End(QTest::currentDataTag());
    }

    // Replies that are no JSON, or that break off after their headers: the
    // server is no longer taken as online, what the client holds stays, and a
    // marker made meanwhile arrives once the replies are whole again.
    void brokenReplies_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("garbage") << int(TSimFailure::Malformed);
        QTest::newRow("closed mid-reply") << int(TSimFailure::CloseConnection);
    }
    void brokenReplies()
    {
        QFETCH(int, kind);
        Begin(ShortTimings());
        const int positions = Client()->GetPositions()->Count();
        Server().setFailure(QStringLiteral("*"), TSimFailure(kind));
        AddMarker();
        // Ten ticks without a good ping and retrying commands wait.
        QTRY_COMPARE_WITH_TIMEOUT(Client()->OnlineCounter(), 0, kWait);
        QCOMPARE(Rows(), 4);
        QCOMPARE(Client()->GetPositions()->Count(), positions);
        Server().clearFailures();
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(Client()->OnlineCounter() > 0 && State() == stkOK,
                                 kBackOnlineMs + kBackOnlineMarginMs);
        const qint64 back = clock.elapsed();
        QTRY_COMPARE_WITH_TIMEOUT(MarkersArrived(), 1, kWait);
        QCOMPARE(Rows(), 4);
        qInfo("%s: online %lld ms after whole replies came again", QTest::currentDataTag(), back);
        End(QTest::currentDataTag());
    }
};

NUK_TEST_MAIN(tst_faultRuns)

#include "tst_faultRuns.moc"
