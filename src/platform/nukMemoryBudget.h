#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <memory>
#include <mutex>

// One memory budget shared by work that runs on many threads at once (the
// replies in flight: their bytes while they arrive, their parse, their tree
// until it is applied). Each piece of work holds a share through a THold and
// grows it before it allocates.
//
// A hold that would take the budget past its limit waits until others give
// bytes back. It is refused instead (Resize returns false, the work ends with
// an error) when it could never fit: when it alone would exceed the limit, when
// every other hold that holds bytes is waiting too (so nothing would ever be
// given back), or once the budget is closed. So the bytes held never exceed
// the limit, and waiting never deadlocks.
class TnukMemoryBudget
{
public:
    explicit TnukMemoryBudget(qint64 aLimitBytes);
    TnukMemoryBudget(const TnukMemoryBudget &) = delete;
    TnukMemoryBudget &operator=(const TnukMemoryBudget &) = delete;

    qint64 Limit() const { return FLimit; }
    qint64 Used() const;
    // The most bytes held at once since creation.
    qint64 Peak() const;
    // Holds refused so far.
    int Refusals() const;
    // Wakes every waiting hold with a refusal and refuses all growth from now
    // on; shrinking and releasing still work.
    void Close();

    class THold
    {
    public:
        explicit THold(std::shared_ptr<TnukMemoryBudget> aBudget);
        ~THold();
        THold(const THold &) = delete;
        THold &operator=(const THold &) = delete;

        // Sets the share to aBytes: less gives bytes back at once, more may
        // wait (see above). False when refused; the share then stays as it was.
        bool Resize(qint64 aBytes);
        qint64 Bytes() const { return FBytes; }
        const std::shared_ptr<TnukMemoryBudget> &Budget() const { return FBudget; }

    private:
        std::shared_ptr<TnukMemoryBudget> FBudget;
        qint64 FBytes = 0;
    };

private:
    bool Grow(qint64 aOwn, qint64 aDelta);
    void Shrink(qint64 aDelta, bool aLastBytes);

    const qint64 FLimit;
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    qint64 FUsed = 0;
    qint64 FPeak = 0;
    // Holds that hold bytes, and those of them that wait for more.
    int FHolders = 0;
    int FWaitingHolders = 0;
    int FRefusals = 0;
    bool FClosed = false;
};
