/*
 * Unit tests for the data set model: TnukDataSetInfo owns exercises, exercises own parts, and
 * parts own athlete data and an optional tag object. The tests check lookups by GUID, id and
 * combined part id, and which setters raise the Modified and DataChanged flags. They also cover
 * how a new recording date or dataset GUID clears the data set, the sample averages and deviations
 * over athletes, and the conversion of day fractions to milliseconds. Each test builds its own
 * objects. CountingTag reports its deletions through an int it holds by reference.
 */
#include "nukDataSetInfo.h"

#include <QtTest>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

// Counts its own destruction, so a test sees when the part frees it.
class CountingTag : public TnukTagObject
{
public:
    // The counter is held by reference, so it must outlive every tag built on it.
    explicit CountingTag(int &freed)
        : m_freed(freed)
    {}
    ~CountingTag() override { ++m_freed; }

private:
    int &m_freed;
};

} // namespace

class TestDataSetInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Humidity -1 and RecordingChanged true are also what a change of recording date leaves behind
    // (see recordingDateClears).
    void newDataSetIsCleared()
    {
        TnukDataSetInfo info;
        QCOMPARE(info.Humidity(), -1);
        QVERIFY(info.RecordingChanged());
        QCOMPARE(info.RecordingDate(), 0.0);
        QCOMPARE(info.ExerciseInfoCount(), 0);
        QCOMPARE(info.NextPartID(), 0);
        QVERIFY(info.NextExerciseGUID().isEmpty());
    }

    // The combined id is the exercise id times 10000 plus the part id, so 3 * 10000 + 12 = 30012.
    // Id 30013 misses the part, and 40012 misses the exercise.
    void combinedPartId()
    {
        TnukDataSetInfo info;
        TnukExerciseInfo *e = info.ExerciseInfoAdd(QStringLiteral("{E3}"));
        e->SetID(3);
        TnukExercisePartData *p = e->PartAdd(12);
        QCOMPARE(p->ExerciseID(), 3);
        QCOMPARE(p->ExercisePartID(), 30012);
        QCOMPARE(info.ExercisePartByID(30012), p);
        QVERIFY(!info.ExercisePartByID(30013));
        QVERIFY(!info.ExercisePartByID(40012));
        QCOMPARE(p->PlayerDataAdd()->ExercisePartID(), 30012);

        // A part keeps the exercise id of its creation, while the lookup
        // goes by the exercise's current id.
        e->SetID(4);
        QCOMPARE(p->ExercisePartID(), 30012);
        QVERIFY(!info.ExercisePartByID(30012));
        QCOMPARE(info.ExercisePartByID(40012), p);
        // 4 * 10000 + 1 = 40001. GetPart counts by order of adding, so this second part sits at
        // index 1.
        QCOMPARE(e->PartAdd(1)->ExercisePartID(), 40001);
        QCOMPARE(info.ExercisePartByID(40001), e->GetPart(1));
    }

    // Adding a GUID that is already there returns the same exercise and sets only Exists again.
    // Modified, DataChanged and Visible keep whatever value they had.
    void exerciseInfoAdd()
    {
        TnukDataSetInfo info;
        TnukExerciseInfo *e = info.ExerciseInfoAdd(QStringLiteral("{A}"));
        QVERIFY(e->Visible());
        QVERIFY(e->Modified());
        QVERIFY(e->DataChanged());
        QVERIFY(e->Exists());
        QVERIFY(!e->DetailDataSet());
        QCOMPARE(e->GUID(), QStringLiteral("{A}"));

        e->SetModified(false);
        e->SetDataChanged(false);
        e->SetExists(false);
        e->SetVisible(false);
        QCOMPARE(info.ExerciseInfoAdd(QStringLiteral("{A}")), e);
        QVERIFY(e->Exists());
        QVERIFY(!e->Modified());
        QVERIFY(!e->DataChanged());
        QVERIFY(!e->Visible());
        QCOMPARE(info.ExerciseInfoCount(), 1);

        // GUIDs compare exactly.
        QVERIFY(info.ExerciseInfoAdd(QStringLiteral("{a}")) != e);
        QCOMPARE(info.ExerciseInfoCount(), 2);
        QCOMPARE(info.GetExerciseInfo(1)->GUID(), QStringLiteral("{a}"));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, info.GetExerciseInfo(2));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, info.GetExerciseInfo(-1));
    }

    // marks clears both flags, runs one setter and reports whether it raised both. keeps reports
    // whether it raised neither. Only a value that differs marks, and Remark compares
    // case-sensitively, so "wet" to "Wet" marks.
    void exerciseMarkingSetters()
    {
        TnukExerciseInfo e;
        QVERIFY(!e.Modified());
        const auto marks = [&e](auto set) {
            e.SetModified(false);
            e.SetDataChanged(false);
            set();
            return e.Modified() && e.DataChanged();
        };
        const auto keeps = [&e](auto set) {
            e.SetModified(false);
            e.SetDataChanged(false);
            set();
            return !e.Modified() && !e.DataChanged();
        };
        QVERIFY(keeps([&] { e.SetRemark(QString()); }));
        QVERIFY(marks([&] { e.SetRemark(QStringLiteral("wet")); }));
        QVERIFY(keeps([&] { e.SetRemark(QStringLiteral("wet")); }));
        QVERIFY(marks([&] { e.SetRemark(QStringLiteral("Wet")); }));
        QVERIFY(marks([&] { e.SetID(2); }));
        QVERIFY(keeps([&] { e.SetID(2); }));
        QVERIFY(marks([&] { e.SetBeginTimeInMS(10); }));
        QVERIFY(keeps([&] { e.SetBeginTimeInMS(10); }));
        QVERIFY(marks([&] { e.SetEndTimeInMS(20); }));
        QVERIFY(keeps([&] { e.SetEndTimeInMS(20); }));
        QVERIFY(marks([&] { e.SetGUID(QStringLiteral("{G}")); }));
        QVERIFY(keeps([&] { e.SetGUID(QStringLiteral("{G}")); }));
        // Plain properties do not mark.
        QVERIFY(keeps([&] { e.SetExerciseName(QStringLiteral("Rondo")); }));

        // Resetting Modified leaves DataChanged for the display.
        e.SetRemark(QStringLiteral("dry"));
        e.SetModified(false);
        QVERIFY(e.DataChanged());
    }

    // A new part starts with Modified, DataChanged and Exists set, DataReceived 0 and no tag.
    // Clearing Modified leaves DataChanged set.
    void partMarkingSetters()
    {
        TnukExerciseInfo e;
        TnukExercisePartData *p = e.PartAdd(5);
        QVERIFY(p->Modified());
        QVERIFY(p->DataChanged());
        QVERIFY(p->Exists());
        QCOMPARE(p->DataReceived(), 0);
        QVERIFY(!p->TagObject());

        p->SetModified(false);
        QVERIFY(p->DataChanged());
        p->SetDataChanged(false);
        // The part id marks even when it is the same.
        p->SetPartID(5);
        QVERIFY(p->Modified());
        QVERIFY(p->DataChanged());

        // Only begin, end and duration mark, and only when the value changes. PartName, RestTime
        // and DataReceived never mark.
        const auto marks = [p](auto set) {
            p->SetModified(false);
            p->SetDataChanged(false);
            set();
            return p->Modified() && p->DataChanged();
        };
        QVERIFY(marks([&] { p->SetBeginTimeInMS(1); }));
        QVERIFY(!marks([&] { p->SetBeginTimeInMS(1); }));
        QVERIFY(marks([&] { p->SetEndTimeInMS(2); }));
        QVERIFY(!marks([&] { p->SetEndTimeInMS(2); }));
        QVERIFY(marks([&] { p->SetDurationInMS(3); }));
        QVERIFY(!marks([&] { p->SetDurationInMS(3); }));
        QVERIFY(!marks([&] { p->SetPartName(QStringLiteral("1st half")); }));
        QVERIFY(!marks([&] { p->SetRestTimeInMS(4); }));
        QVERIFY(!marks([&] { p->SetDataReceived(-3); }));
    }

    // PartAdd with an id that is already there returns that part and sets Exists again, without
    // adding a second one. PartDelete of an unknown id changes nothing. PartClear raises
    // DataChanged.
    void partListOperations()
    {
        TnukExerciseInfo e;
        e.SetID(2);
        TnukExercisePartData *p1 = e.PartAdd(1);
        TnukExercisePartData *p2 = e.PartAdd(2);
        p1->SetExists(false);
        QCOMPARE(e.PartAdd(1), p1);
        QVERIFY(p1->Exists());
        QCOMPARE(e.PartCount(), 2);
        QVERIFY(e.PartExists(2));
        QVERIFY(!e.PartExists(3));
        QCOMPARE(e.PartByID(2), p2);
        QCOMPARE(e.GetPart(1), p2);
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, e.GetPart(2));

        e.PartDelete(3);
        QCOMPARE(e.PartCount(), 2);
        e.PartDelete(1);
        QCOMPARE(e.PartCount(), 1);
        QCOMPARE(e.GetPart(0), p2);

        e.SetDataChanged(false);
        e.PartClear();
        QCOMPARE(e.PartCount(), 0);
        QVERIFY(e.DataChanged());
    }

    // PlayerDataByTPid returns the first athlete with that id, so a wins over b. GetPlayerData
    // returns null for an index at or past the end, but throws for a negative index.
    void playerData()
    {
        TnukExercisePartData p(1);
        p.SetPartID(2);
        TnukExercisePlayerData *a = p.PlayerDataAdd();
        a->SetTpID(11);
        TnukExercisePlayerData *b = p.PlayerDataAdd();
        b->SetTpID(11);
        QCOMPARE(p.PlayerdataCount(), 2);
        QCOMPARE(p.PlayerDataByTPid(11), a);
        QVERIFY(!p.PlayerDataByTPid(12));
        QCOMPARE(p.GetPlayerData(1), b);
        QVERIFY(!p.GetPlayerData(2));
        QVERIFY(!p.GetPlayerData(100));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, p.GetPlayerData(-1));

        // A value never set reads as 0.
        a->SetValue(soeDistance, 1234.5);
        QCOMPARE(a->GetValue(soeDistance), 1234.5);
        QCOMPARE(a->GetValue(soeHeartbeatMax), 0.0);
        p.PlayerDataClear();
        QCOMPARE(p.PlayerdataCount(), 0);
    }

    void playerDataVersion()
    {
        // Every change of the athlete list gives a version never seen
        // before, also across parts: a part made anew never looks like the
        // one a display saw.
        auto p = std::make_unique<TnukExercisePartData>(1);
        const quint64 made = p->PlayerDataVersion();
        p->PlayerDataAdd();
        const quint64 added = p->PlayerDataVersion();
        QVERIFY(added != made);
        // Renaming the part or changing its duration leaves the athlete list untouched, so the
        // version stays the same.
        p->SetPartName(QStringLiteral("Other"));
        p->SetDurationInMS(5);
        QCOMPARE(p->PlayerDataVersion(), added);
        p->PlayerDataClear();
        QVERIFY(p->PlayerDataVersion() != added);
        const quint64 last = p->PlayerDataVersion();
        // The old part is destroyed here. The new one must differ from both versions seen before,
        // so versions are not counters that restart with each part.
        p = std::make_unique<TnukExercisePartData>(1);
        QVERIFY(p->PlayerDataVersion() != last && p->PlayerDataVersion() != made);
    }

    // Values with an absolute value of at most 0.0001 are left out, and the deviation is the
    // sample one, divided by n - 1. For the row "three": the mean of 2, 4, 9 is 5, the squared
    // differences 9 + 1 + 16 = 26, 26 / 2 = 13, giving sqrt(13). For "near zeros left out": 0 and
    // 0.00005 drop out, leaving 10 and 20, so the mean is 15 and the deviation sqrt((25 + 25) / 1)
    // = sqrt(50).
    void calculateAverages_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("average");
        QTest::addColumn<double>("deviation");

        QTest::newRow("no athletes") << QList<double>{} << 0.0 << 0.0;
        QTest::newRow("near zeros left out")
            << QList<double>{0, 0.00005, 10, 20} << 15.0 << std::sqrt(50.0);
        QTest::newRow("single value after zero") << QList<double>{0, 12} << 12.0 << 0.0;
        QTest::newRow("single athlete") << QList<double>{7.5} << 7.5 << 0.0;
        // Both -0.0001 and 0.0001 are left out, so the limit itself counts as near zero, while
        // 0.00011 in the next row is kept.
        QTest::newRow("only near zeros") << QList<double>{0, -0.0001, 0.0001} << 0.0 << 0.0;
        QTest::newRow("just above the limit") << QList<double>{0.00011, 0.00011} << 0.00011 << 0.0;
        QTest::newRow("signs") << QList<double>{-5, 5} << 0.0 << std::sqrt(50.0);
        QTest::newRow("three") << QList<double>{2, 4, 9} << 5.0 << std::sqrt(13.0);
    }
    void calculateAverages()
    {
        QFETCH(QList<double>, values);
        QFETCH(double, average);
        QFETCH(double, deviation);

        // soeNone is set to 99 and soeDistance preset to 42. The checks below show that
        // CalculateAverages overwrites every kind, with 0 where no athlete has a value, and never
        // computes soeNone.
        TnukExercisePartData p(1);
        for (const double v : values) {
            TnukExercisePlayerData *d = p.PlayerDataAdd();
            d->SetValue(soeHID, v);
            d->SetValue(soeNone, 99);
        }
        p.SetAverage(soeDistance, 42);
        p.SetStdDev(soeDistance, 42);
        p.CalculateAverages();
        QCOMPARE(p.GetAverage(soeHID), average);
        QVERIFY2(std::fabs(p.GetStdDev(soeHID) - deviation) < 1e-12,
                 qPrintable(QString::number(p.GetStdDev(soeHID), 'g', 17)));
        // Values nobody has average to 0, and soeNone is never computed.
        QCOMPARE(p.GetAverage(soeDistance), 0.0);
        QCOMPARE(p.GetStdDev(soeDistance), 0.0);
        QCOMPARE(p.GetAverage(soeNone), 0.0);
        QCOMPARE(p.Average(soeHeartbeatMax), 0.0);
    }

    // Alternates 1e9 - 1 (even i) and 1e9 + 1. The mean is 1e9, and the squared differences sum to
    // 1000, so the deviation is sqrt(1000 / 999), about 1.0005. Summing squares near 1e18 directly
    // would lose the ±1 in a double.
    void averagesOverManyValuesStayAccurate()
    {
        // Large values with a small spread: squaring differences must not lose them.
        TnukExercisePartData p(1);
        for (int i = 0; i < 1000; ++i)
            p.PlayerDataAdd()->SetValue(soeDistance, 1e9 + (i % 2 ? 1 : -1));
        p.CalculateAverages();
        QCOMPARE(p.GetAverage(soeDistance), 1e9);
        QVERIFY(std::fabs(p.GetStdDev(soeDistance) - std::sqrt(1000.0 / 999.0)) < 1e-9);
    }

    // Setting the same date changes nothing. A different date empties the exercises, sets Humidity
    // back to -1, clears Surface and DatasetType and raises RecordingChanged, while Temperature
    // and DurationInMS stay.
    void recordingDateClears()
    {
        TnukDataSetInfo info;
        info.SetRecordingDate(45000.25);
        info.ExerciseInfoAdd(QStringLiteral("{A}"));
        info.SetHumidity(60);
        info.SetTemperature(18);
        info.SetSurface(QStringLiteral("grass"));
        info.SetDatasetType(QStringLiteral("training"));
        info.SetDurationInMS(1000);
        info.SetRecordingChanged(false);

        info.SetRecordingDate(45000.25);
        QCOMPARE(info.ExerciseInfoCount(), 1);
        QCOMPARE(info.Humidity(), 60);
        QVERIFY(!info.RecordingChanged());

        info.SetRecordingDate(45001.5);
        QCOMPARE(info.ExerciseInfoCount(), 0);
        QCOMPARE(info.Humidity(), -1);
        QVERIFY(info.RecordingChanged());
        QCOMPARE(info.RecordingDate(), 45001.5);
        QVERIFY(info.Surface().isEmpty());
        QVERIFY(info.DatasetType().isEmpty());
        QCOMPARE(info.Temperature(), 18);
        QCOMPARE(info.DurationInMS(), 1000);

        // A NaN always counts as another date.
        info.SetRecordingDate(std::nan(""));
        info.ExerciseInfoAdd(QStringLiteral("{B}"));
        info.SetRecordingDate(std::nan(""));
        QCOMPARE(info.ExerciseInfoCount(), 0);
    }

    // A new dataset GUID clears like a new date and also sets the recording date back to 0.
    // ExerciseInfoClear raises RecordingChanged by itself.
    void datasetGUIDClears()
    {
        TnukDataSetInfo info;
        info.SetDatasetGUID(QStringLiteral("{D}"));
        info.SetRecordingDate(45000);
        info.ExerciseInfoAdd(QStringLiteral("{A}"));
        info.SetRecordingChanged(false);
        info.SetDatasetGUID(QStringLiteral("{D}"));
        QCOMPARE(info.ExerciseInfoCount(), 1);
        QVERIFY(!info.RecordingChanged());
        info.SetDatasetGUID(QStringLiteral("{E}"));
        QCOMPARE(info.ExerciseInfoCount(), 0);
        QCOMPARE(info.DatasetGUID(), QStringLiteral("{E}"));
        QCOMPARE(info.RecordingDate(), 0.0);
        QVERIFY(info.RecordingChanged());

        info.ExerciseInfoAdd(QStringLiteral("{A}"));
        info.SetRecordingChanged(false);
        info.ExerciseInfoClear();
        QCOMPARE(info.ExerciseInfoCount(), 0);
        QVERIFY(info.RecordingChanged());
        // Clear keeps the GUID.
        info.Clear();
        QCOMPARE(info.DatasetGUID(), QStringLiteral("{E}"));
    }

    // Dates are day counts with the time of day as the fraction. 0.25 day is 06:00 and 0.3125 is
    // 07:30, so the difference 0.0625 day * 86400000 = 5400000 ms. Half steps round to even: 0.5
    // ms gives 0 and 1.5 ms gives 2. Across midnight, the end 0.02 lies below the begin 0.98, so
    // it is taken on the next day: 1.02 - 0.98 = 0.04 day = 3456000 ms.
    void beginAndEndTime_data()
    {
        QTest::addColumn<double>("date");
        QTest::addColumn<double>("begin");
        QTest::addColumn<double>("end");
        QTest::addColumn<int>("duration");

        QTest::newRow("06:00 to 07:30") << 45000.25 << 0.25 << 0.3125 << 5400000;
        QTest::newRow("same time") << 45000.25 << 0.25 << 0.25 << 0;
        QTest::newRow("half a millisecond rounds to even")
            << 45000.0 << 0.0 << 0.5 / 86400000.0 << 0;
        QTest::newRow("1.5 ms rounds to even") << 45000.0 << 0.0 << 1.5 / 86400000.0 << 2;
        // 23:31:12 to 00:28:48 of the next day.
        QTest::newRow("across midnight") << 45000.98 << 0.98 << 0.02 << 3456000;
    }
    // EndTime is the recording date plus the duration in days, so 45000.98 + 0.04 = 45001.02
    // across midnight. BeginTime is the fractional part of the recording date, whatever begin was
    // passed.
    void beginAndEndTime()
    {
        QFETCH(double, date);
        QFETCH(double, begin);
        QFETCH(double, end);
        QFETCH(int, duration);

        TnukDataSetInfo info;
        info.SetRecordingDate(date);
        info.SetBeginTime(begin);
        info.SetEndTime(end);
        QCOMPARE(info.DurationInMS(), duration);
        QVERIFY(std::fabs(info.EndTime() - (date + duration / 86400000.0)) < 1e-9);
        QVERIFY(info.EndTime() >= info.RecordingDate());
        QVERIFY(std::fabs(info.BeginTime() - (date - std::floor(date))) < 1e-12);
    }

    void beginTimeReadsTheRecordingDate()
    {
        TnukDataSetInfo info;
        info.SetRecordingDate(45000.25);
        info.SetBeginTime(0.25);
        info.SetEndTime(0.3125);
        QCOMPARE(info.DurationInMS(), 5400000);
        QCOMPARE(info.EndTime(), 45000.3125);
        QCOMPARE(info.BeginTime(), 0.25);
        // The stored begin is not what BeginTime reads.
        info.SetBeginTime(0.5);
        QCOMPARE(info.BeginTime(), 0.25);
    }

    // A part owns its tag. Setting the same pointer again frees nothing. Replacing the tag frees
    // the old one (1), setting nullptr frees the current one (2), and destroying the part frees
    // the last one (3).
    void tagObjectOwnership()
    {
        int freed = 0;
        {
            TnukExercisePartData p(1);
            auto *first = new CountingTag(freed);
            p.SetTagObject(first);
            QCOMPARE(p.TagObject(), first);
            p.SetTagObject(first);
            QCOMPARE(freed, 0);
            QCOMPARE(p.TagObject(), first);
            p.SetTagObject(std::make_unique<CountingTag>(freed));
            QCOMPARE(freed, 1);
            p.SetTagObject(nullptr);
            QCOMPARE(freed, 2);
            QVERIFY(!p.TagObject());
            p.SetTagObject(new CountingTag(freed));
        }
        QCOMPARE(freed, 3);

        // Parts, with their tags, go with the data set's exercises.
        TnukDataSetInfo info;
        info.ExerciseInfoAdd(QStringLiteral("{A}"))
            ->PartAdd(1)
            ->SetTagObject(new CountingTag(freed));
        // The date moves from the default 0 to 45000, which clears the exercises and so frees the
        // part's tag, bringing the count to 4.
        info.SetRecordingDate(45000);
        QCOMPARE(freed, 4);
    }
};

NUK_TEST_GUILESS_MAIN(TestDataSetInfo)
#include "tst_nukDataSetInfo.moc"
