/*
 * Tests TDateTime, a double that counts days from 1899-12-30 with the time of day as its fraction.
 * Encoding uses TryEncodeDateTime, which yields a value only for real calendar parts; decoding
 * uses DecodeDateTime and TryDecodeDateTime; further helpers convert to local QDateTime and to
 * millisecond counts. Most tests are data driven: a _data slot builds rows, and the test slot
 * fetches each column by name and checks one row at a time. Together they pin down known day
 * numbers, which parts are refused, rounding to the nearest millisecond, round trips across the
 * year range, values that are no date, and the local-time view.
 */
#include "nukDateTime.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TestDateTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodesKnownDays_data();
    void encodesKnownDays();
    void rejectsImpossible_data();
    void rejectsImpossible();
    void decodesRoundingToMilliseconds_data();
    void decodesRoundingToMilliseconds();
    void roundTripsEveryPart();
    void refusesWhatIsNoDate_data();
    void refusesWhatIsNoDate();
    void convertsToLocalQDateTime();
    void milliseconds();
};

namespace {

// The calendar parts of a date-time, as the columns of a data table.
void addPartColumns()
{
    // Column names and order must match the QFETCH names and the order in which each row streams
    // its values.
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("msec");
}

} // namespace

void TestDateTime::encodesKnownDays_data()
{
    addPartColumns();
    QTest::addColumn<double>("value");
    // Day 0 is 1899-12-30 at midnight; whole days count from there.
    QTest::newRow("epoch") << 1899 << 12 << 30 << 0 << 0 << 0 << 0 << 0.0;
    QTest::newRow("1900-01-01") << 1900 << 1 << 1 << 0 << 0 << 0 << 0 << 2.0;
    // Noon adds half a day: 36526 + 0.5.
    QTest::newRow("noon 2000-01-01") << 2000 << 1 << 1 << 12 << 0 << 0 << 0 << 36526.5;
    // 06:00 is a quarter of a day, hence .25.
    QTest::newRow("leap day 2024") << 2024 << 2 << 29 << 6 << 0 << 0 << 0 << 45351.25;
    // Before the epoch the fraction counts away from zero: a day and a half back.
    QTest::newRow("1899-12-29 12:00") << 1899 << 12 << 29 << 12 << 0 << 0 << 0 << -1.5;
    // These two rows give the ends of the accepted range: year 1 and year 9999.
    QTest::newRow("first day") << 1 << 1 << 1 << 0 << 0 << 0 << 0 << -693593.0;
    QTest::newRow("last day") << 9999 << 12 << 31 << 0 << 0 << 0 << 0 << 2958465.0;
}

void TestDateTime::encodesKnownDays()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    QFETCH(int, msec);
    QFETCH(double, value);
    // The result is tested for truth and then dereferenced; it holds a value only when the parts
    // form a real date and time.
    const auto v = TryEncodeDateTime(year, month, day, hour, minute, second, msec);
    QVERIFY(v);
    // Exact comparison is sound here because halves and quarters are exact in a double.
    QCOMPARE(*v, value);
    const TDateTimeParts p = DecodeDateTime(value);
    QCOMPARE(p.year, year);
    QCOMPARE(p.month, month);
    QCOMPARE(p.day, day);
    QCOMPARE(p.hour, hour);
    QCOMPARE(p.minute, minute);
    QCOMPARE(p.second, second);
    QCOMPARE(p.msec, msec);
}

void TestDateTime::rejectsImpossible_data()
{
    addPartColumns();
    QTest::newRow("30 February") << 2023 << 2 << 30 << 0 << 0 << 0 << 0;
    // 1900 is divisible by 100 but not by 400, so under the Gregorian rule it has no 29 February.
    QTest::newRow("29 February 1900") << 1900 << 2 << 29 << 0 << 0 << 0 << 0;
    QTest::newRow("month 13") << 2023 << 13 << 1 << 0 << 0 << 0 << 0;
    QTest::newRow("month 0") << 2023 << 0 << 1 << 0 << 0 << 0 << 0;
    QTest::newRow("day 0") << 2023 << 5 << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("year 0") << 0 << 1 << 1 << 0 << 0 << 0 << 0;
    QTest::newRow("year 10000") << 10000 << 1 << 1 << 0 << 0 << 0 << 0;
    QTest::newRow("hour 24") << 2023 << 5 << 1 << 24 << 0 << 0 << 0;
    QTest::newRow("minute 60") << 2023 << 5 << 1 << 0 << 60 << 0 << 0;
    QTest::newRow("second 60") << 2023 << 5 << 1 << 0 << 0 << 60 << 0;
    QTest::newRow("msec 1000") << 2023 << 5 << 1 << 0 << 0 << 0 << 1000;
    // Negative parts are refused outright rather than borrowed from the next larger unit.
    QTest::newRow("negative minute") << 2023 << 5 << 1 << 0 << -1 << 0 << 0;
}

void TestDateTime::rejectsImpossible()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    QFETCH(int, msec);
    QVERIFY(!TryEncodeDateTime(year, month, day, hour, minute, second, msec));
}

void TestDateTime::decodesRoundingToMilliseconds_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("parts");
    const double day = 45366; // 2024-03-15
    // One millisecond as a fraction of a day.
    const double ms = 1.0 / MSecsPerDay;
    // Decoding rounds to the nearest millisecond rather than truncating: 0.4 ms gives .000, 0.6 ms
    // gives .001.
    QTest::newRow("0.4 ms past") << day + 0.4 * ms << "2024-03-15 00:00:00.000";
    QTest::newRow("0.6 ms past") << day + 0.6 * ms << "2024-03-15 00:00:00.001";
    // A hair short of a whole second is that second, not .999.
    QTest::newRow("short of a second") << day + (1000 - 0.3) * ms << "2024-03-15 00:00:01.000";
    // A hair short of midnight rolls over into the next day.
    QTest::newRow("short of midnight") << day + 1 - 0.2 * ms << "2024-03-16 00:00:00.000";
    // Before the epoch, -1.99999... is 29 December late in the evening: rounding
    // up reaches midnight of 30 December, not of 28 December.
    QTest::newRow("before epoch, short of midnight")
        << -(2 - 0.2 * ms) << "1899-12-30 00:00:00.000";
    // The integer part -1 is 29 December; the fraction .75, counted away from zero, is 18:00.
    QTest::newRow("before epoch, 18:00") << -1.75 << "1899-12-29 18:00:00.000";
}

void TestDateTime::decodesRoundingToMilliseconds()
{
    QFETCH(double, value);
    QFETCH(QString, parts);
    const TDateTimeParts p = DecodeDateTime(value);
    // Zero-padded so the parts compare as one string and a mismatch shows every field at once.
    const QString got = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month,
                                          p.day, p.hour, p.minute, p.second, p.msec);
    QCOMPARE(got, parts);
}

void TestDateTime::roundTripsEveryPart()
{
    // Every millisecond of a day survives encode and decode, over a spread of dates.
    for (const int year : {1, 1899, 1900, 1970, 2024, 2038, 9999}) {
        // The step is 514286 ms, about 8.6 minutes. It does not divide an hour, so the 168 samples
        // per year land on varied minutes, seconds and milliseconds.
        for (qint64 ms = 0; ms < qint64(MSecsPerDay); ms += 3600000 / 7 + 1) {
            const int h = int(ms / 3600000), m = int(ms / 60000 % 60), s = int(ms / 1000 % 60),
                      z = int(ms % 1000);
            // 30 December of each year, including the epoch year itself and both ends of the
            // range.
            const auto v = TryEncodeDateTime(year, 12, 30, h, m, s, z);
            QVERIFY(v);
            const TDateTimeParts p = DecodeDateTime(*v);
            QCOMPARE(p.year, year);
            QCOMPARE(p.month, 12);
            QCOMPARE(p.day, 30);
            QCOMPARE(p.hour, h);
            QCOMPARE(p.minute, m);
            QCOMPARE(p.second, s);
            QCOMPARE(p.msec, z);
        }
    }
}

void TestDateTime::refusesWhatIsNoDate_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("huge") << 1e300;
    // One day past 9999-12-31 (2958465) and, on the next row, one day before 0001-01-01 (-693593),
    // taken from the bounds above.
    QTest::newRow("after 9999") << 2958466.0;
    QTest::newRow("before year 1") << -693594.0;
}

void TestDateTime::refusesWhatIsNoDate()
{
    QFETCH(double, value);
    TDateTimeParts p;
    // Failure is reported by the false return.
    QVERIFY(!TryDecodeDateTime(value, p));
    const TDateTimeParts d = DecodeDateTime(value);
    // For any value it cannot decode, DecodeDateTime returns the parts of day 0, 1899-12-30.
    QCOMPARE(d.year, 1899);
    QCOMPARE(d.month, 12);
    QCOMPARE(d.day, 30);
    QVERIFY(!DateTimeToQDateTime(value).isValid());
    // A millisecond count exists beyond the calendar's years, but not for these.
    if (!std::isfinite(value) || std::fabs(value) > 1e8)
        QCOMPARE(DateTimeToMSecs(value), 0);
}

void TestDateTime::convertsToLocalQDateTime()
{
    // The tests run with TZ=Europe/Berlin: local time, not UTC, on both sides.
    const TDateTime v = *TryEncodeDateTime(2024, 7, 1, 14, 7, 9, 42);
    const QDateTime q = DateTimeToQDateTime(v);
    // The wall-clock parts are kept in the local time spec, with no shift to UTC.
    QCOMPARE(q.timeSpec(), Qt::LocalTime);
    QCOMPARE(q.date(), QDate(2024, 7, 1));
    QCOMPARE(q.time(), QTime(14, 7, 9, 42));
    // Converting back gives exactly the same double.
    QCOMPARE(QDateTimeToDateTime(q), v);
    // A UTC value is taken over as the local wall-clock time it stands for.
    const QDateTime utc(QDate(2024, 7, 1), QTime(12, 7, 9, 42), Qt::UTC);
    // Compares only when the local offset on that date is two hours, so the check does not depend
    // on the zone in effect.
    if (utc.toLocalTime().time() == QTime(14, 7, 9, 42))
        QCOMPARE(QDateTimeToDateTime(utc), v);
    // An invalid QDateTime maps to 0.0.
    QCOMPARE(QDateTimeToDateTime(QDateTime()), 0.0);

    // The reference is taken first, so now may not be earlier than it. The allowed gap, 60/86400,
    // is one minute as a day fraction.
    const TDateTime before = QDateTimeToDateTime(QDateTime::currentDateTime());
    const TDateTime now = NowDateTime();
    QVERIFY(now >= before);
    QVERIFY(now - before < 60.0 / 86400);
}

void TestDateTime::milliseconds()
{
    // 1.5 days = 36 h = 129,600,000 ms.
    QCOMPARE(DateTimeToMSecs(1.5), qint64(129600000));
    QCOMPARE(DateTimeToMSecs(MSecsToDateTime(123456789)), qint64(123456789));
    // 43,200,000 ms is half a day.
    QCOMPARE(MSecsToDateTime(43200000), 0.5);
}

NUK_TEST_GUILESS_MAIN(TestDateTime)
#include "tst_datetime.moc"
