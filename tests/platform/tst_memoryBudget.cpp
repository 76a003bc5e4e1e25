#include "nukMemoryBudget.h"

#include <QtTest>

#include <atomic>
#include <future>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr qint64 kMB = 1024 * 1024;

using THold = TnukMemoryBudget::THold;

} // namespace

class TestMemoryBudget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void growsShrinksAndRefusesWhatNeverFits();
    void waitsUntilBytesComeBack();
    void refusesInsteadOfWaitingForever();
    void closeWakesWaiters();
    void manyHoldersStayWithinTheLimit();
};

void TestMemoryBudget::growsShrinksAndRefusesWhatNeverFits()
{
    auto budget = std::make_shared<TnukMemoryBudget>(10 * kMB);
    {
        THold a(budget);
        QVERIFY(a.Resize(4 * kMB));
        QVERIFY(a.Resize(6 * kMB));
        QCOMPARE(budget->Used(), 6 * kMB);
        QVERIFY(a.Resize(2 * kMB));
        QCOMPARE(budget->Used(), 2 * kMB);
        // More than the whole budget is refused at once, and the share stays.
        QVERIFY(!a.Resize(11 * kMB));
        QCOMPARE(a.Bytes(), 2 * kMB);
        QCOMPARE(budget->Refusals(), 1);
    }
    // A hold gives everything back when it goes.
    QCOMPARE(budget->Used(), 0);
    QCOMPARE(budget->Peak(), 6 * kMB);
}

void TestMemoryBudget::waitsUntilBytesComeBack()
{
    auto budget = std::make_shared<TnukMemoryBudget>(10 * kMB);
    auto first = std::make_unique<THold>(budget);
    QVERIFY(first->Resize(8 * kMB));
    std::atomic<bool> granted = false;
    auto waiter = std::async(std::launch::async, [&] {
        THold second(budget);
        const bool ok = second.Resize(5 * kMB);
        granted = ok;
        return ok;
    });
    // The second hold waits while the first holds its bytes ...
    QCOMPARE(waiter.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    QVERIFY(!granted);
    first->Resize(4 * kMB);
    // ... and gets them once enough came back.
    QVERIFY(waiter.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    QVERIFY(waiter.get());
    QVERIFY(budget->Peak() <= 10 * kMB);
}

void TestMemoryBudget::refusesInsteadOfWaitingForever()
{
    // Two holds that each need more than is left: the one that would wait for
    // a hold that itself waits is refused, and the other goes on.
    auto budget = std::make_shared<TnukMemoryBudget>(10 * kMB);
    THold a(budget);
    QVERIFY(a.Resize(5 * kMB));
    std::promise<void> bHolds;
    auto b = std::async(std::launch::async, [&] {
        THold hold(budget);
        const bool first = hold.Resize(4 * kMB);
        bHolds.set_value();
        // Waits for a: a is running.
        const bool second = hold.Resize(9 * kMB);
        return std::pair(first, second);
    });
    bHolds.get_future().wait();
    QTRY_COMPARE_WITH_TIMEOUT(budget->Used(), 9 * kMB, 10000);
    QThread::msleep(50); // b reaches its wait; the outcome does not depend on it
    // a now wants more too; b waits for a, so a waiting for b would never end.
    const bool aGrew = a.Resize(7 * kMB);
    if (!aGrew) {
        // a refused and gives its bytes back: b gets its 9 MB.
        a.Resize(0);
        const auto [first, second] = b.get();
        QVERIFY(first);
        QVERIFY(second);
    } else {
        // b was not waiting yet and was refused when it came to wait.
        const auto [first, second] = b.get();
        QVERIFY(first);
        QVERIFY(!second);
    }
    QVERIFY(budget->Refusals() >= 1);
    QVERIFY(budget->Peak() <= 10 * kMB);
}

void TestMemoryBudget::closeWakesWaiters()
{
    auto budget = std::make_shared<TnukMemoryBudget>(10 * kMB);
    THold a(budget);
    QVERIFY(a.Resize(9 * kMB));
    auto waiter = std::async(std::launch::async, [&] {
        THold b(budget);
        return b.Resize(5 * kMB);
    });
    QCOMPARE(waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    budget->Close();
    QVERIFY(waiter.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    QVERIFY(!waiter.get());
    // Shrinking still works, growing no more.
    QVERIFY(a.Resize(1 * kMB));
    QVERIFY(!a.Resize(2 * kMB));
}

void TestMemoryBudget::manyHoldersStayWithinTheLimit()
{
    // 48 threads, as many as the client's pool, each growing a share in
    // steps, holding it a moment and letting it go, several times over.
    auto budget = std::make_shared<TnukMemoryBudget>(64 * kMB);
    std::atomic<int> completed = 0;
    std::atomic<int> refused = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 48; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random{unsigned(t)};
            for (int round = 0; round < 5; ++round) {
                THold hold(budget);
                const qint64 target = (1 + qint64(random() % 24)) * kMB;
                bool ok = true;
                for (qint64 size = kMB; ok && size <= target; size += kMB)
                    ok = hold.Resize(size);
                if (ok) {
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
                    ++completed;
                } else {
                    ++refused;
                }
            }
        });
    }
    for (auto &t : threads)
        t.join();
    QCOMPARE(completed + refused, 48 * 5);
    QVERIFY(completed > 0);
    QCOMPARE(budget->Used(), 0);
    QVERIFY2(budget->Peak() <= 64 * kMB, qPrintable(QString::number(budget->Peak())));
    QCOMPARE(budget->Refusals(), refused.load());
}

NUK_TEST_GUILESS_MAIN(TestMemoryBudget)
#include "tst_memoryBudget.moc"
