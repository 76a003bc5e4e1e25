/*
 * Holds the live per-transponder values of the latest positions reply and computes summary values
 * over them. Each positions update lists the transponders again inside one store: BeginListing
 * starts a new listing number, List moves each transponder to the front part in reply order and
 * reuses its existing object, and EndListing drops whatever was not listed. Every position records
 * its slot and the listing that last listed it, and List relies on both. The average, maximum and
 * minimum all skip values that are exactly 0.
 */
#include "nukPositionsInfo.h"

#include "nukUtils.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// The server's mark for a transponder off the pitch: 99999.999 m.
constexpr double kOffFieldMM = 99999999.0;

} // namespace

double TnukPosition::GetValue(TnukSummaryValuesEnum soe) const
{
    switch (soe) {
    case soeDistance: return FDistanceInM;
    case soeHID: return FHIDinM;
    case soeNumberSprints: return FSprints;
    case soeNumberAccelerations: return FAccelerations;
    case soeNumberDecelerations: return FDecelerations;
    case soeSpeedIntensity: return FSpeedIndex;
    case soeAccelIntensity: return FAccelIndex;
    case soeDecelIntensity: return FDecelIndex;
    case soeHeartbeatRelative:
        // Only exactly 0 means "not set" here, unlike TnukPlayers::MaxHB.
        return FHeartbeat * 100.0 / (FAthleteMaxHB == 0 ? 200.0 : double(FAthleteMaxHB));
    case soeHeartbeatAbsolute: return FHeartbeat;
    // Milliseconds to minutes: 90000 ms gives 1.5.
    case soeHIHBTime: return FHeartbeatHITimeMS / 60000.0;
    case soeHeartbeatIndex: return FHRIndex;
    case soeNumberShifts: return FNumberShifts;
    case soeAvgTIOShift: return FAvgTOIShiftMS;
    case soeSpeedMax: return FSpeedMax;
    case soeHeartbeatMax: return FHeartbeatMax;
    case soeNone:
    case soeAverageMaxAccelSprint:
    case soeHMLD:
    case soeMIPPeakOutput:
    case soeMIPStamina: break;
    }
    return 0;
}

bool TnukPosition::OnField() const
{
    // Compared as doubles: converting a huge or NaN coordinate to an integer
    // would be undefined.
    return std::nearbyint(Fx_pos * 1000.0) != kOffFieldMM
           && std::nearbyint(Fy_pos * 1000.0) != kOffFieldMM;
}

void TnukPositionsInfo::Clear()
{
    FStore->ByTpID.Cleared();
    FStore->Items.clear();
    FStore->Listed = 0;
}

TnukPosition *TnukPositionsInfo::Add(int aTPID)
{
    if (TnukPosition *found = FStore->ByTpID.Find(aTPID))
        return found;
    auto position = std::make_unique<TnukPosition>();
    position->SetTpID(aTPID);
    // The slot is the index that push_back is about to fill, which List needs for its swap.
    position->FSlot = FStore->Items.size();
    FStore->Items.push_back(std::move(position));
    FStore->ByTpID.Added(FStore->Items.back().get());
    return FStore->Items.back().get();
}

void TnukPositionsInfo::BeginListing()
{
    // Raising the number makes every position's FListedIn stale, so each position counts as first
    // again in this listing.
    ++FStore->Listing;
    FStore->Listed = 0;
}

TnukPosition *TnukPositionsInfo::List(int aTPID, bool &aFirst)
{
    TnukPosition *position = FStore->ByTpID.Find(aTPID);
    // When a transponder is repeated within one listing, its position comes back unmoved with
    // aFirst false.
    aFirst = !position || position->FListedIn != FStore->Listing;
    if (!aFirst)
        return position;
    if (!position)
        position = Add(aTPID);
    position->FListedIn = FStore->Listing;
    // Swapped into its place: in a steady reply it stands there already.
    const size_t from = position->FSlot;
    if (from != FStore->Listed) {
        // For example, with Listed 2 and the position at slot 5, it swaps into slot 2, and the
        // item it displaces moves to slot 5 with FSlot 5.
        std::swap(FStore->Items[from], FStore->Items[FStore->Listed]);
        FStore->Items[from]->FSlot = from;
        position->FSlot = FStore->Listed;
    }
    ++FStore->Listed;
    return position;
}

TnukPosition *TnukPositionsInfo::Renew(TnukPosition *aPosition)
{
    const size_t slot = aPosition->FSlot;
    auto fresh = std::make_unique<TnukPosition>();
    fresh->SetTpID(aPosition->TpID());
    fresh->FSlot = slot;
    fresh->FListedIn = aPosition->FListedIn;
    FStore->ByTpID.Removed(aPosition);
    FStore->Items[slot] = std::move(fresh);
    FStore->ByTpID.Added(FStore->Items[slot].get());
    return FStore->Items[slot].get();
}

void TnukPositionsInfo::EndListing()
{
    // Positions from Listed onward were not listed again; they leave the index before resize frees
    // them.
    for (size_t i = FStore->Listed; i < FStore->Items.size(); ++i)
        FStore->ByTpID.Removed(FStore->Items[i].get());
    FStore->Items.resize(std::min(FStore->Listed, FStore->Items.size()));
}

TnukPosition *TnukPositionsInfo::GetItem(int aIndex) const
{
    return ListItemAt(FStore->Items, aIndex, "TnukPositionsInfo");
}

double TnukPositionsInfo::GetAvgValue(TnukSummaryValuesEnum soe) const
{
    double sum = 0;
    int count = 0;
    for (const auto &position : FStore->Items) {
        const double v = position->GetValue(soe);
        if (v != 0) {
            sum += v;
            ++count;
        }
    }
    // For example, the values 0, 4 and 6 give 5.
    return count == 0 ? 0.0 : sum / count;
}

int TnukPositionsInfo::GetAvgValueInt(TnukSummaryValuesEnum soe) const
{
    return int(RoundHalfEven(GetAvgValue(soe)));
}

double TnukPositionsInfo::GetMaxValue(TnukSummaryValuesEnum soe) const
{
    double result = 0;
    bool found = false;
    for (const auto &position : FStore->Items) {
        const double v = position->GetValue(soe);
        // Without the found flag, the first non-zero value could not replace the starting 0 when
        // it is negative.
        if (v != 0 && (!found || v > result)) {
            result = v;
            found = true;
        }
    }
    return result;
}

double TnukPositionsInfo::GetMinValue(TnukSummaryValuesEnum soe) const
{
    double result = 0;
    bool found = false;
    for (const auto &position : FStore->Items) {
        const double v = position->GetValue(soe);
        if (v != 0 && (!found || v < result)) {
            result = v;
            found = true;
        }
    }
    return result;
}
