/*
 * A byte budget shared by holds, each tracking its own byte count. Resize turns a change into Grow
 * or Shrink, and the destructor resizes to 0. Grow waits while the total would pass the limit and
 * some other hold that is not waiting could still give bytes back. It refuses, and counts the
 * refusal, when the budget is closed, the hold alone would pass the limit, or no such hold exists.
 * FHolders counts holds with nonzero bytes, and every Shrink or Close wakes waiters.
 */
#include "nukMemoryBudget.h"

#include <algorithm>

TnukMemoryBudget::TnukMemoryBudget(qint64 aLimitBytes)
    : FLimit(std::max<qint64>(0, aLimitBytes))
{}

qint64 TnukMemoryBudget::Used() const
{
    std::lock_guard lock(FMutex);
    return FUsed;
}

qint64 TnukMemoryBudget::Peak() const
{
    std::lock_guard lock(FMutex);
    return FPeak;
}

int TnukMemoryBudget::Refusals() const
{
    std::lock_guard lock(FMutex);
    return FRefusals;
}

void TnukMemoryBudget::Close()
{
    {
        std::lock_guard lock(FMutex);
        FClosed = true;
    }
    FChanged.notify_all();
}

bool TnukMemoryBudget::Grow(qint64 aOwn, qint64 aDelta)
{
    std::unique_lock lock(FMutex);
    const bool holder = aOwn > 0;
    const auto refuse = [this] {
        ++FRefusals;
        return false;
    };
    // A hold that alone passes the limit can never be granted, so it is refused without waiting:
    // with a limit of 100, own 60 and delta 50 gives 110.
    if (FClosed || aOwn + aDelta > FLimit)
        return refuse();
    while (FUsed + aDelta > FLimit) {
        // Only a hold that is not waiting itself can give bytes back; when there
        // is none, waiting would never end.
        const int running = FHolders - FWaitingHolders - (holder ? 1 : 0);
        if (FClosed || running <= 0)
            return refuse();
        if (holder)
            ++FWaitingHolders;
        FChanged.wait(lock);
        if (holder)
            --FWaitingHolders;
    }
    FUsed += aDelta;
    FPeak = std::max(FPeak, FUsed);
    if (!holder)
        ++FHolders;
    return true;
}

void TnukMemoryBudget::Shrink(qint64 aDelta, bool aLastBytes)
{
    {
        std::lock_guard lock(FMutex);
        FUsed -= aDelta;
        if (aLastBytes)
            --FHolders;
    }
    FChanged.notify_all();
}

TnukMemoryBudget::THold::THold(std::shared_ptr<TnukMemoryBudget> aBudget)
    : FBudget(std::move(aBudget))
{}

TnukMemoryBudget::THold::~THold()
{
    Resize(0);
}

bool TnukMemoryBudget::THold::Resize(qint64 aBytes)
{
    aBytes = std::max<qint64>(0, aBytes);
    if (!FBudget || aBytes == FBytes)
        return true;
    if (aBytes < FBytes) {
        FBudget->Shrink(FBytes - aBytes, aBytes == 0);
        FBytes = aBytes;
        return true;
    }
    if (!FBudget->Grow(FBytes, aBytes - FBytes))
        return false;
    FBytes = aBytes;
    return true;
}
