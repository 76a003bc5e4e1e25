#pragma once

#include <QLatin1String>

#include <array>
#include <cstdint>

// The per-athlete summary values. The ordinal indexes every per-value array
// of the system (display options, live values, part averages), so the order
// is fixed; a new value needs one member here and one row in the table.
enum TnukSummaryValuesEnum : std::uint8_t {
    soeNone,
    soeDistance,
    soeHID,
    soeNumberSprints,
    soeNumberAccelerations,
    soeNumberDecelerations,
    soeSpeedIntensity,
    soeAccelIntensity,
    soeDecelIntensity,
    soeAverageMaxAccelSprint,
    soeHeartbeatRelative,
    soeHeartbeatAbsolute,
    soeHIHBTime,
    soeHMLD,
    soeHeartbeatIndex,
    soeNumberShifts,
    soeAvgTIOShift,
    soeMIPPeakOutput,
    soeMIPStamina,
    soeSpeedMax,
    soeHeartbeatMax,
};

// Number of members, soeNone included: the size of every per-value array.
inline constexpr int SummaryValueCount = soeHeartbeatMax + 1;

struct TnukSummaryValueInfo
{
    QLatin1String ShortCaption;
    QLatin1String Caption;
    // Both the ini section of the value's display options and the JSON key
    // under which the server sends it; spelled as the server spells it.
    QLatin1String Key;
    bool InBarGraph;
    bool PerMinute;
};

inline constexpr std::array<TnukSummaryValueInfo, SummaryValueCount> SummaryValueTable{{
    {QLatin1String(""), QLatin1String(""), QLatin1String(""), false, false},
    {QLatin1String("Dist"), QLatin1String("Distance (m)"), QLatin1String("Distance"), true, true},
    {QLatin1String("HID."), QLatin1String("High intensity distance (m)"), QLatin1String("HID"),
     true, true},
    {QLatin1String("#Sprt"), QLatin1String("Number of sprints"), QLatin1String("NumberSprints"),
     true, true},
    {QLatin1String("#Acc"), QLatin1String("Number of accelerations"), QLatin1String("NumberAccel"),
     true, true},
    {QLatin1String("#Dec"), QLatin1String("Number of decelerations"), QLatin1String("NumberDecel"),
     true, true},
    {QLatin1String("Sp Int"), QLatin1String("Speed index"), QLatin1String("SpeedIndex"), true,
     true},
    {QLatin1String("Acc Int"), QLatin1String("Acceleration index"), QLatin1String("AccelIndex"),
     true, true},
    {QLatin1String("Dec Int"), QLatin1String("Deceleration index"), QLatin1String("DecelIndex"),
     true, true},
    {QLatin1String("AMA sp"), QLatin1String("Average maximum accelerations in sprints"),
     QLatin1String("MaxAccelSprints"), false, false},
    {QLatin1String("HR rel"), QLatin1String("Relative average heart rate (%)"),
     QLatin1String("HeartbeatRelative"), true, true},
    {QLatin1String("HR abs"), QLatin1String("Absolute average heart rate (bpm)"),
     QLatin1String("HeartbeatAbsolute"), true, false},
    {QLatin1String("HI HR"), QLatin1String("High intensity heart rate time (min)"),
     QLatin1String("HIHBTime"), true, true},
    {QLatin1String("HMLD"), QLatin1String("High metabolic load distance"), QLatin1String("HMLD"),
     false, true},
    {QLatin1String("HR Int"), QLatin1String("Heart rate index"), QLatin1String("HBIndex"), true,
     true},
    {QLatin1String("#Shifts"), QLatin1String("Number of shifts"), QLatin1String("number_shifts"),
     true, false},
    {QLatin1String("Avg TOI"), QLatin1String("Average Time on ice per Shift"),
     QLatin1String("avg_toi_shift"), true, false},
    {QLatin1String("Peak-Output"), QLatin1String("MIP Peak-Output"),
     QLatin1String("mip_peak_output"), false, false},
    {QLatin1String("Stamina"), QLatin1String("MIP Stamina"), QLatin1String("mip_stamina"), false,
     false},
    {QLatin1String("SpeedMax"), QLatin1String("Max. speed (km/h)"), QLatin1String("speed_max"),
     true, false},
    {QLatin1String("HR Max"), QLatin1String("Max. heart rate (bpm)"), QLatin1String("hb_max"), true,
     false},
}};

// The real values, soeDistance to soeHeartbeatMax in ordinal order: what
// every loop over summary values visits (never soeNone).
inline constexpr std::array<TnukSummaryValuesEnum, SummaryValueCount - 1> SummaryValues = [] {
    std::array<TnukSummaryValuesEnum, SummaryValueCount - 1> values{};
    for (int i = 0; i < SummaryValueCount - 1; ++i)
        values[i] = static_cast<TnukSummaryValuesEnum>(i + 1);
    return values;
}();

inline constexpr const TnukSummaryValueInfo &SummaryValueInfo(TnukSummaryValuesEnum value)
{
    return SummaryValueTable[value];
}
