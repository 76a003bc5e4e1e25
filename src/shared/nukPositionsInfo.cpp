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
    FByTpID.Cleared();
    FItems.clear();
    FListed = 0;
}

TnukPosition *TnukPositionsInfo::Add(int aTPID)
{
    if (TnukPosition *found = FByTpID.Find(aTPID))
        return found;
    auto position = std::make_unique<TnukPosition>();
    position->SetTpID(aTPID);
    position->FSlot = FItems.size();
    FItems.push_back(std::move(position));
    FByTpID.Added(FItems.back().get());
    return FItems.back().get();
}

void TnukPositionsInfo::BeginListing()
{
    ++FListing;
    FListed = 0;
}

TnukPosition *TnukPositionsInfo::List(int aTPID, bool &aFirst)
{
    TnukPosition *position = FByTpID.Find(aTPID);
    aFirst = !position || position->FListedIn != FListing;
    if (!aFirst)
        return position;
    if (!position)
        position = Add(aTPID);
    position->FListedIn = FListing;
    // Swapped into its place: in a steady reply it stands there already.
    const size_t from = position->FSlot;
    if (from != FListed) {
        std::swap(FItems[from], FItems[FListed]);
        FItems[from]->FSlot = from;
        position->FSlot = FListed;
    }
    ++FListed;
    return position;
}

TnukPosition *TnukPositionsInfo::Renew(TnukPosition *aPosition)
{
    const size_t slot = aPosition->FSlot;
    auto fresh = std::make_unique<TnukPosition>();
    fresh->SetTpID(aPosition->TpID());
    fresh->FSlot = slot;
    fresh->FListedIn = aPosition->FListedIn;
    FByTpID.Removed(aPosition);
    FItems[slot] = std::move(fresh);
    FByTpID.Added(FItems[slot].get());
    return FItems[slot].get();
}

void TnukPositionsInfo::EndListing()
{
    for (size_t i = FListed; i < FItems.size(); ++i)
        FByTpID.Removed(FItems[i].get());
    FItems.resize(std::min(FListed, FItems.size()));
}

TnukPosition *TnukPositionsInfo::GetItem(int aIndex) const
{
    return ListItemAt(FItems, aIndex, "TnukPositionsInfo");
}

double TnukPositionsInfo::GetAvgValue(TnukSummaryValuesEnum soe) const
{
    double sum = 0;
    int count = 0;
    for (const auto &position : FItems) {
        const double v = position->GetValue(soe);
        if (v != 0) {
            sum += v;
            ++count;
        }
    }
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
    for (const auto &position : FItems) {
        const double v = position->GetValue(soe);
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
    for (const auto &position : FItems) {
        const double v = position->GetValue(soe);
        if (v != 0 && (!found || v < result)) {
            result = v;
            found = true;
        }
    }
    return result;
}
