#include "nukDateTime.h"

#include <cmath>

namespace {

const QDate &epoch()
{
    static const QDate d(1899, 12, 30);
    return d;
}

} // namespace

std::optional<TDateTime> TryEncodeDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return std::nullopt;
    return double(epoch().daysTo(QDate(year, month, day)));
}

std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0
        || msec > 999)
        return std::nullopt;
    const qint64 ms = ((qint64(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    return double(ms) / MSecsPerDay;
}

std::optional<TDateTime> TryEncodeDateTime(int year, int month, int day, int hour, int minute,
                                           int second, int msec)
{
    const auto d = TryEncodeDate(year, month, day);
    const auto t = TryEncodeTime(hour, minute, second, msec);
    if (!d || !t)
        return std::nullopt;
    // Before the epoch the fraction counts away from zero: the whole days give
    // the date and the fraction's size the time of day, so -1.25 is 06:00 of
    // the day before the epoch, as stored values have it.
    return *d >= 0 ? *d + *t : *d - *t;
}

qint64 DateTimeToMSecs(TDateTime value)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e8)
        return 0;
    return qint64(std::llround(value * MSecsPerDay));
}

bool TryDecodeDateTime(TDateTime value, TDateTimeParts &p)
{
    // 1 January 0001 and the last millisecond of 31 December 9999.
    constexpr double first = -693593.0;
    constexpr double last = 2958466.0;
    if (!std::isfinite(value) || value <= -last || value >= last)
        return false;
    double whole = std::trunc(value);
    double frac = std::fabs(value - whole);
    qint64 ms = qint64(std::llround(frac * MSecsPerDay));
    // A time of day that rounds up to 24:00 is midnight of the next calendar day,
    // also before the epoch, where the day count and the time run apart.
    if (ms >= qint64(MSecsPerDay)) {
        ms -= qint64(MSecsPerDay);
        whole += 1;
    }
    const QDate d = epoch().addDays(qint64(whole));
    if (whole < first || !d.isValid() || d.year() < 1 || d.year() > 9999)
        return false;
    p.year = d.year();
    p.month = d.month();
    p.day = d.day();
    p.hour = int(ms / 3600000);
    p.minute = int(ms / 60000 % 60);
    p.second = int(ms / 1000 % 60);
    p.msec = int(ms % 1000);
    return true;
}

TDateTimeParts DecodeDateTime(TDateTime value)
{
    TDateTimeParts p;
    if (!TryDecodeDateTime(value, p))
        return TDateTimeParts();
    return p;
}

TDateTime NowDateTime()
{
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    TDateTimeParts p;
    if (!TryDecodeDateTime(value, p))
        return QDateTime();
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec),
                     Qt::LocalTime);
}

TDateTime QDateTimeToDateTime(const QDateTime &value)
{
    if (!value.isValid())
        return 0;
    const QDateTime local = value.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return TryEncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(),
                             t.msec())
        .value_or(0);
}
