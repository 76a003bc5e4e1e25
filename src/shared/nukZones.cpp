/*
 * Keeps an ordered list of value bands, each with bounds, colour, id, visibility, description and
 * weight, and finds the band a value falls into. Each zone is made by its list and points back to
 * it. Every setter except the weight's skips a value equal to the current one; otherwise it raises
 * the list's single Modified flag. Assign copies another list setter by setter, or rebuilds it
 * when the counts differ.
 */
#include "nukZones.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

bool ZoneBoundsSame(double a, double b)
{
    // Checked first so that two equal infinities, whose difference is NaN, still count as the
    // same.
    if (a == b)
        return true;
    // Example: for 1000 and 1000.0000000001 the tolerance is max(1e-12, 1e-9) = 1e-9, and the gap
    // of 1e-10 lies within it, so they are the same; near zero the floor of 1e-12 applies.
    const double epsilon = std::max(1e-12, std::min(std::fabs(a), std::fabs(b)) * 1e-12);
    // NaN fails both comparisons and so always counts as a change.
    return a > b ? (a - b) <= epsilon : (b - a) <= epsilon;
}

void TnukZone::SetMax(double value)
{
    if (ZoneBoundsSame(FMax, value))
        return;
    FMax = value;
    SetModified(true);
}

void TnukZone::SetMin(double value)
{
    if (ZoneBoundsSame(FMin, value))
        return;
    FMin = value;
    SetModified(true);
}

void TnukZone::SetColor(TColor value)
{
    if (FColor == value)
        return;
    FColor = value;
    SetModified(true);
}

void TnukZone::SetID(int value)
{
    if (FID == value)
        return;
    FID = value;
    SetModified(true);
}

void TnukZone::SetVisible(bool value)
{
    if (FVisible == value)
        return;
    FVisible = value;
    SetModified(true);
}

void TnukZone::SetDescription(const QString &value)
{
    if (FDescription == value)
        return;
    FDescription = value;
    SetModified(true);
}

void TnukZone::SetModified(bool value)
{
    if (FOwner)
        FOwner->SetModified(value);
}

TnukZones::TnukZones(const TnukZones &aSource)
    : TnukZones()
{
    Assign(aSource);
}

TnukZones::TnukZones(TnukBinKind binKind, TnukZoneClass zoneClass)
    : FZoneClass(zoneClass)
    , FBinKind(binKind)
{}

TnukZones::~TnukZones() = default;

void TnukZones::Assign(const TnukZones &aSource)
{
    // Assigning a list to itself changes nothing but clearing the flag.
    if (&aSource == this) {
        FModified = false;
        return;
    }
    FBinKind = aSource.FBinKind;
    FZoneClass = aSource.FZoneClass;
    // With different counts the zones are rebuilt, and the flag is set before any setter runs.
    if (Count() != aSource.Count()) {
        FModified = true;
        FZones.clear();
        for (const auto &z : aSource.FZones)
            AddZone(z->ID(), z->Min(), z->Max(), z->Weight(), z->Description(), z->Color(),
                    z->Visible());
        return;
    }
    // Reset before copying, so afterwards it is true only if some setter met a different value;
    // two empty lists end unmodified.
    FModified = false;
    for (int i = 0; i < Count(); ++i) {
        TnukZone &dst = *FZones[size_t(i)];
        const TnukZone &src = *aSource.FZones[size_t(i)];
        dst.SetID(src.ID());
        dst.SetMin(src.Min());
        dst.SetMax(src.Max());
        dst.SetWeight(src.Weight());
        dst.SetDescription(src.Description());
        dst.SetColor(src.Color());
        dst.SetVisible(src.Visible());
    }
}

void TnukZones::AddZone(int anID, double aMin, double aMax, double aWeight,
                        const QString &aDescription, TColor aColor, bool aVisible)
{
    // A new zone starts at zero, empty and hidden, so values equal to those defaults leave the
    // flag as it was.
    TnukZone *zone = Add();
    zone->SetID(anID);
    zone->SetMin(aMin);
    zone->SetMax(aMax);
    zone->SetDescription(aDescription);
    zone->SetWeight(aWeight);
    zone->SetColor(aColor);
    zone->SetVisible(aVisible);
}

TnukZone *TnukZones::Add()
{
    // The vector holds pointers, so a zone keeps its address while more are added, until Clear or
    // a rebuilding Assign frees it.
    FZones.push_back(std::unique_ptr<TnukZone>(new TnukZone(this)));
    return FZones.back().get();
}

void TnukZones::Clear()
{
    FZones.clear();
}

void TnukZones::Clear(TnukBinKind binKind, TnukZoneClass zoneClass)
{
    FZones.clear();
    FBinKind = binKind;
    FZoneClass = zoneClass;
}

TnukZone *TnukZones::ZoneByValue(double aValue) const
{
    for (const auto &zone : FZones) {
        if (zone->Covers(aValue))
            return zone.get();
    }
    return nullptr;
}

TColor TnukZones::ZoneColorByValue(double aValue) const
{
    const TnukZone *zone = ZoneByValue(aValue);
    return zone ? zone->Color() : clNone;
}

TnukZone *TnukZones::GetZone(int anIndex) const
{
    if (anIndex < 0 || anIndex >= Count())
        throw std::out_of_range("TnukZones: zone index out of range");
    return FZones[size_t(anIndex)].get();
}

// Example: '#FF8000' is reordered to '0080FF' and read as 0x0080FF; '#' alone leaves nothing to
// read and returns aDefault.
TColor WebColorToColor(const QString &text, TColor aDefault)
{
    // "#RRGGBB" is reordered to BBGGRR; anything else is taken as BBGGRR as it
    // stands. Missing characters of a short text contribute nothing.
    const QString hex
        = text.startsWith(u'#') ? text.mid(5, 2) + text.mid(3, 2) + text.mid(1, 2) : text;
    const QByteArray bytes = hex.toUtf8();
    if (bytes.isEmpty())
        return aDefault;
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    TColor value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, 16);
    // A non-hex character, a '0x' prefix, trailing text or a value too large for TColor makes
    // from_chars fail or stop before the end, which gives aDefault.
    if (ec != std::errc() || ptr != end)
        return aDefault;
    return value;
}
