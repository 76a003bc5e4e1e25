#pragma once

#include "nukColors.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The kind of quantity a zone list bands.
enum TnukBinKind : std::uint8_t {
    binNone,
    binSpeed,
    binHeartbeat,
    binAcceleration,
    binDeceleration,
    binPower,
};

// Sport kinds as the server knows them; kept for completeness of the model.
enum TnukSports : std::uint8_t {
    sportGeneric,
    sportSoccer,
    sportSpeedskating,
    sportHandball,
    sportHockey,
    sportShortTrack,
    sportIceHockey,
    sportTrack,
    sportEquestrian,
    sportFigureSkate,
    sportTennis,
    sportUniHockey,
    sportBasketBall,
    sportBadminton,
    sportVolleyball,
    sportAmericanFootball,
    sportSkiJumping,
    sportWhiteWater,
    sportBlastFurnaces,
};

// The zone class has no named values; it is carried along as a plain byte.
using TnukZoneClass = std::uint8_t;

class TnukZones;

// One band of a zone list, covering Min <= v < Max. Created only by its list.
class TnukZone
{
public:
    TnukZone(const TnukZone &) = delete;
    TnukZone &operator=(const TnukZone &) = delete;

    double Max() const { return FMax; }
    void SetMax(double value);
    double Min() const { return FMin; }
    void SetMin(double value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    int ID() const { return FID; }
    void SetID(int value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    const QString &Description() const { return FDescription; }
    void SetDescription(const QString &value);
    // The weight is informational: changing it never marks the list.
    double Weight() const { return FWeight; }
    void SetWeight(double value) { FWeight = value; }

    // Passes the flag on to the owning list.
    void SetModified(bool value);

    // True when a zone would cover value (Min <= value < Max).
    bool Covers(double value) const { return FMin <= value && value < FMax; }

private:
    friend class TnukZones;
    explicit TnukZone(TnukZones *owner)
        : FOwner(owner)
    {}

    TnukZones *FOwner; // not owned
    double FMax = 0;
    double FMin = 0;
    TColor FColor = 0;
    int FID = 0;
    bool FVisible = false;
    QString FDescription;
    double FWeight = 0;
};

// An owning list of zones with a change flag that the zones' setters raise.
class TnukZones
{
public:
    TnukZones() = default;
    // A new list holding aSource's zones (through Assign, so Modified ends
    // true exactly when aSource holds zones).
    TnukZones(const TnukZones &aSource);
    TnukZones(TnukBinKind binKind, TnukZoneClass zoneClass);
    TnukZones &operator=(const TnukZones &) = delete;
    ~TnukZones();

    // Takes bin kind, zone class and every zone of aSource. With the same
    // number of zones the values are copied through the setters, so Modified
    // ends true only when a value other than a weight differed; otherwise the
    // list is rebuilt and Modified is set.
    void Assign(const TnukZones &aSource);

    void AddZone(int anID, double aMin, double aMax, double aWeight, const QString &aDescription,
                 TColor aColor, bool aVisible);
    TnukZone *Add();
    int Count() const { return int(FZones.size()); }
    // Frees every zone; Modified, bin kind and zone class stay.
    void Clear();
    void Clear(TnukBinKind binKind, TnukZoneClass zoneClass);

    // The first zone in list order that covers aValue, or nullptr.
    TnukZone *ZoneByValue(double aValue) const;
    // Its colour, or clNone when no zone covers aValue.
    TColor ZoneColorByValue(double aValue) const;

    // Throws std::out_of_range for a position outside the list.
    TnukZone *GetZone(int anIndex) const;
    TnukZone *Zone(int anIndex) const { return GetZone(anIndex); }

    TnukBinKind BinKind() const { return FBinKind; }
    TnukZoneClass ZoneClass() const { return FZoneClass; }
    bool Modified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }

private:
    std::vector<std::unique_ptr<TnukZone>> FZones;
    TnukZoneClass FZoneClass = 0;
    TnukBinKind FBinKind = binNone;
    bool FModified = false;
};

// Equal within max(1e-12, 1e-12 x the smaller magnitude): how zone bounds
// are compared, so that a bound re-read from text does not count as changed.
bool ZoneBoundsSame(double a, double b);

// A web colour text "#RRGGBB" (or, without '#', a hexadecimal BBGGRR value)
// as a system colour; aDefault for any text that is no hexadecimal number of
// at most 32 bits.
TColor WebColorToColor(const QString &text, TColor aDefault);
