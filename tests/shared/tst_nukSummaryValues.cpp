/*
 * Checks the summary-value table against a fixed list of twenty entries, comparing each enum
 * value's short caption, caption, key, bar-graph flag and per-minute flag as returned by
 * SummaryValueInfo. It also checks that the table row for soeNone is blank. Finally, iterating
 * SummaryValues must yield the numbers 1 to 20 in order.
 */
#include "nukSummaryValues.h"

#include <QTest>

class tst_nukSummaryValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rows_data();
    void rows();
    void noneRowIsEmpty();
    void loopSkipsNone();
};

// Each row carries the enum as an int because the data columns hold plain types, and rows() casts
// it back. Keys mix styles, such as "HIHBTime" beside "number_shifts", and must match exactly,
// with case.
void tst_nukSummaryValues::rows_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("shortCaption");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("inBarGraph");
    QTest::addColumn<bool>("perMinute");

    auto row = [](TnukSummaryValuesEnum v, const char *s, const char *c, const char *k, bool bar,
                  bool perMinute) {
        // The row tag joins the enum number and the key, so a failure names both. Tags stay unique
        // because no two keys are alike.
        QTest::addRow("%d %s", int(v), k)
            << int(v) << QString::fromLatin1(s) << QString::fromLatin1(c) << QString::fromLatin1(k)
            << bar << perMinute;
    };
    row(soeDistance, "Dist", "Distance (m)", "Distance", true, true);
    row(soeHID, "HID.", "High intensity distance (m)", "HID", true, true);
    row(soeNumberSprints, "#Sprt", "Number of sprints", "NumberSprints", true, true);
    row(soeNumberAccelerations, "#Acc", "Number of accelerations", "NumberAccel", true, true);
    row(soeNumberDecelerations, "#Dec", "Number of decelerations", "NumberDecel", true, true);
    row(soeSpeedIntensity, "Sp Int", "Speed index", "SpeedIndex", true, true);
    row(soeAccelIntensity, "Acc Int", "Acceleration index", "AccelIndex", true, true);
    row(soeDecelIntensity, "Dec Int", "Deceleration index", "DecelIndex", true, true);
    row(soeAverageMaxAccelSprint, "AMA sp", "Average maximum accelerations in sprints",
        "MaxAccelSprints", false, false);
    row(soeHeartbeatRelative, "HR rel", "Relative average heart rate (%)", "HeartbeatRelative",
        true, true);
    row(soeHeartbeatAbsolute, "HR abs", "Absolute average heart rate (bpm)", "HeartbeatAbsolute",
        true, false);
    row(soeHIHBTime, "HI HR", "High intensity heart rate time (min)", "HIHBTime", true, true);
    row(soeHMLD, "HMLD", "High metabolic load distance", "HMLD", false, true);
    row(soeHeartbeatIndex, "HR Int", "Heart rate index", "HBIndex", true, true);
    row(soeNumberShifts, "#Shifts", "Number of shifts", "number_shifts", true, false);
    row(soeAvgTIOShift, "Avg TOI", "Average Time on ice per Shift", "avg_toi_shift", true, false);
    row(soeMIPPeakOutput, "Peak-Output", "MIP Peak-Output", "mip_peak_output", false, false);
    row(soeMIPStamina, "Stamina", "MIP Stamina", "mip_stamina", false, false);
    row(soeSpeedMax, "SpeedMax", "Max. speed (km/h)", "speed_max", true, false);
    row(soeHeartbeatMax, "HR Max", "Max. heart rate (bpm)", "hb_max", true, false);
}

void tst_nukSummaryValues::rows()
{
    QFETCH(int, value);
    // The info is looked up by enum and compared field by field. Wrapping the string fields in
    // QString makes QCOMPARE compare text, whatever type the fields are stored as.
    const TnukSummaryValueInfo &info = SummaryValueInfo(static_cast<TnukSummaryValuesEnum>(value));
    QFETCH(QString, shortCaption);
    QFETCH(QString, caption);
    QFETCH(QString, key);
    QFETCH(bool, inBarGraph);
    QFETCH(bool, perMinute);
    QCOMPARE(QString(info.ShortCaption), shortCaption);
    QCOMPARE(QString(info.Caption), caption);
    QCOMPARE(QString(info.Key), key);
    QCOMPARE(info.InBarGraph, inBarGraph);
    QCOMPARE(info.PerMinute, perMinute);
}

void tst_nukSummaryValues::noneRowIsEmpty()
{
    // The table is indexed directly by enum value, so soeNone has its own slot. Every field in
    // that slot must be empty or false.
    const auto &none = SummaryValueTable[soeNone];
    QVERIFY(QString(none.ShortCaption).isEmpty());
    QVERIFY(QString(none.Caption).isEmpty());
    QVERIFY(QString(none.Key).isEmpty());
    QVERIFY(!none.InBarGraph);
    QVERIFY(!none.PerMinute);
}

void tst_nukSummaryValues::loopSkipsNone()
{
    // Starting at 1 and ending at 21 means exactly twenty values, consecutive and ascending. A
    // gap, a repeat or a value outside 1..20 fails the first comparison that meets it.
    int expected = 1;
    for (TnukSummaryValuesEnum v : SummaryValues) {
        QCOMPARE(int(v), expected);
        ++expected;
    }
    QCOMPARE(expected, 21);
}

NUK_TEST_GUILESS_MAIN(tst_nukSummaryValues)
#include "tst_nukSummaryValues.moc"
