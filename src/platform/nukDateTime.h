#pragma once

#include <QDateTime>

#include <optional>

// The system's date-times: a floating day count from 30 December 1899 whose
// fraction is the time of day, always taken as local time. Every conversion to
// and from calendar values goes through here.
using TDateTime = double;

inline constexpr double MSecsPerDay = 86400000.0;

// Day count of a calendar date, or nothing for an impossible one
// (month 13, 30 February, day 0).
std::optional<TDateTime> TryEncodeDate(int year, int month, int day);
// Day fraction of a time, or nothing for hour >= 24, minute >= 60,
// second >= 60 or msec >= 1000.
std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec);
std::optional<TDateTime> TryEncodeDateTime(int year, int month, int day, int hour, int minute,
                                           int second, int msec);

struct TDateTimeParts
{
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
};

// Calendar parts of a day count; the fraction is rounded to the nearest
// millisecond first, so 0.5 ms short of a second never reads as .999.
// Fails for values that are not finite or lie outside the years 1 to 9999.
bool TryDecodeDateTime(TDateTime value, TDateTimeParts &parts);
// As TryDecodeDateTime; an undecodable value gives the parts of day 0.
TDateTimeParts DecodeDateTime(TDateTime value);

// Local wall-clock time as a day count.
TDateTime NowDateTime();

// An undecodable day count gives an invalid QDateTime, an invalid QDateTime 0.
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime &value);

// Whole milliseconds since midnight 30 December 1899, rounded to nearest;
// 0 for a value that is no day count.
qint64 DateTimeToMSecs(TDateTime value);
inline TDateTime MSecsToDateTime(qint64 msecs)
{
    return double(msecs) / MSecsPerDay;
}
