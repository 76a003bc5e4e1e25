// The exercise-info table model on hand-made data sets: the band tree and its
// updates in place, part 0, part colours, time captions, unit conversions,
// the green and red of clear deviations and the widths of new columns.

#include "modExerciseInfoModel.h"
#include "nukDeviationBars.h"
#include "nukTabletConfig.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Builds small exercise data sets by hand and checks the exercise-info table model built from them
// by repeated FillFromDataSet calls on one model. Reread, AddExercise, AddPart and ShowOnly shape
// the data and the global column options. The test class keeps one model, its
// QAbstractItemModelTester and one data set per test; init and cleanup rebuild all three. The test
// slots then fill, change the set and fill again, and read bands, cells, widths and emitted
// signals to see how each refresh updates the table in place.
struct TAthleteValue
{
    int TPid;
    TnukSummaryValuesEnum Soe;
    double Value;
};

// The athlete values of a part read again, as the reader does: emptied and
// filled anew.
void Reread(TnukExercisePartData *aPart, const QList<TAthleteValue> &aValues)
{
    // Emptied first, so the part ends with only the athletes and values listed in aValues.
    aPart->PlayerDataClear();
    for (const TAthleteValue &v : aValues) {
        // A TPid listed more than once reuses the record made for its first entry, so several
        // values of one athlete land on one record; the name is set only when the record is made.
        TnukExercisePlayerData *d = aPart->PlayerDataByTPid(v.TPid);
        if (!d) {
            d = aPart->PlayerDataAdd();
            d->SetTpID(v.TPid);
            d->SetAthletename(QStringLiteral("Athlete %1").arg(v.TPid));
        }
        d->SetValue(v.Soe, v.Value);
    }
}

TnukExerciseInfo *AddExercise(TnukDataSetInfo &aSet, int anID, const QString &aName)
{
    TnukExerciseInfo *e = aSet.ExerciseInfoAdd(QStringLiteral("GUID-%1").arg(anID));
    e->SetID(anID);
    e->SetExerciseName(aName);
    return e;
}

TnukExercisePartData *AddPart(TnukExerciseInfo *anExercise, int aPartID,
                              const QList<TAthleteValue> &aValues = {})
{
    TnukExercisePartData *p = anExercise->PartAdd(aPartID);
    p->SetPartName(QStringLiteral("Part %1").arg(aPartID));
    // 450000 ms and 60000 ms are the "Time: 07:30" and "Rest: 01:00" captions checked in the first
    // test.
    p->SetDurationInMS(450000);
    p->SetRestTimeInMS(60000);
    // Values the part already holds are read back for every summary value, and aValues are
    // appended after them, so an entry in aValues is set later than a kept value of the same
    // athlete and kind.
    QList<TAthleteValue> values;
    for (const auto &d : p->PlayersData())
        for (const TnukSummaryValuesEnum soe : SummaryValues)
            values.append({d->TpID(), soe, d->GetValue(soe)});
    Reread(p, values + aValues);
    return p;
}

void ShowOnly(const QList<TnukSummaryValuesEnum> &aShown)
{
    // Every summary value is set, so any value left out of aShown is hidden and an empty list
    // hides them all; the options sit in the global tablet config, which is why init calls this
    // before each test.
    for (const TnukSummaryValuesEnum soe : SummaryValues)
        TabletConfig()->ExerciseInfoOptions()->GetValue(soe)->SetVisible(aShown.contains(soe));
}

} // namespace

class tst_modExerciseInfoModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TmodExerciseInfoModel> FModel;
    // Watches FModel's structure and signals during each test; cleanup resets it before the model
    // so it never outlives what it watches.
    std::unique_ptr<QAbstractItemModelTester> FTester;
    std::unique_ptr<TnukDataSetInfo> FSet;

    // Each call refreshes the same model from FSet; aScale is passed as the width scale, which
    // sizes the columns this call creates.
    void Fill(double aScale = 1)
    {
        FModel->FillFromDataSet(*FSet, nullptr, {}, QByteArray(), aScale);
    }
    // Part bands are found by the tag exercise ID × 10000 + part ID under their exercise's tag,
    // time bands under the part tag and rest bands under TimeBandTag; a band not found comes back
    // default-built.
    TnukHeaderBand BandOf(int aTag, std::optional<int> aParentTag = std::nullopt) const
    {
        const int i = FModel->BandIndex(aTag, aParentTag);
        return i < 0 ? TnukHeaderBand{} : FModel->Band(i);
    }
    double Cell(int aTPid, int aPartID, TnukSummaryValuesEnum soe) const
    {
        // Row by transponder ID and column by part tag and summary value, so a test names a cell
        // without knowing its place in the grid.
        return FModel->Value(FModel->RowOfTransponder(aTPid), FModel->ColumnOf(aPartID, soe));
    }

private Q_SLOTS:
    void init()
    {
        // Three values shown gives each part three value columns, which the column arithmetic of
        // the tests relies on.
        ShowOnly({soeDistance, soeHIHBTime, soeSpeedMax});
        TabletConfig()->ExerciseInfoOptions()->SetOnlyNumbersInTable(false);
        FModel = std::make_unique<TmodExerciseInfoModel>();
        FTester = std::make_unique<QAbstractItemModelTester>(FModel.get());
        FSet = std::make_unique<TnukDataSetInfo>();
    }
    void cleanup()
    {
        FTester.reset();
        FModel.reset();
        FSet.reset();
    }

    void bandLayoutOfTwoExercisesWithOtherPartCounts()
    {
        TnukExerciseInfo *a = AddExercise(*FSet, 1, QStringLiteral("Rondo"));
        AddPart(a, 0, {{101, soeDistance, 500}});
        TnukExerciseInfo *b = AddExercise(*FSet, 2, QStringLiteral("Game"));
        for (int p = 1; p <= 3; ++p)
            AddPart(b, p, {{101, soeDistance, 100.0 * p}, {102, soeDistance, 50.0 * p}});
        // Rondo has only part 0 and Game parts 1 to 3: four parts of three columns, Rondo at
        // ecFixedCount to +2, Game from +3, Game's part p at +3p, so part 3 ends at +11.
        Fill();

        // Athletes, then one exercise after the other; a single part shows
        // even as part 0, and each part has three values.
        QCOMPARE(FModel->columnCount(), ecFixedCount + 4 * 3);
        // Row 0 is the average row with transponder 0, followed by athletes 101 and 102.
        QCOMPARE(FModel->rowCount(), 3);
        QCOMPARE(FModel->TransponderID(0), 0);
        const TnukHeaderBand athletes = BandOf(0);
        QCOMPARE(athletes.Caption, QStringLiteral("Athletes"));
        QCOMPARE(athletes.FirstColumn, 0);
        QCOMPARE(athletes.LastColumn, ecFixedCount - 1);
        QVERIFY(!athletes.HasChildBands); // reaches down over every band row
        const TnukHeaderBand rondo = BandOf(1);
        QCOMPARE(rondo.Caption, QStringLiteral("Rondo"));
        QCOMPARE(rondo.FirstColumn, ecFixedCount);
        QCOMPARE(rondo.LastColumn, ecFixedCount + 2);
        QCOMPARE(BandOf(10000, 1).Caption, QStringLiteral("Part 0"));
        const TnukHeaderBand game = BandOf(2);
        QCOMPARE(game.FirstColumn, ecFixedCount + 3);
        QCOMPARE(game.LastColumn, ecFixedCount + 11);
        for (int p = 1; p <= 3; ++p) {
            const TnukHeaderBand part = BandOf(20000 + p, 2);
            QCOMPARE(part.Level, 1);
            QCOMPARE(part.FirstColumn, ecFixedCount + 3 * p);
            QCOMPARE(part.LastColumn, ecFixedCount + 3 * p + 2);
            QCOMPARE(Cell(102, 20000 + p, soeDistance), 50.0 * p);
        }
        const TnukHeaderBand time = BandOf(TmodExerciseInfoModel::TimeBandTag, 20002);
        QCOMPARE(time.Level, 2);
        QCOMPARE(time.Caption, QStringLiteral("Time: 07:30"));
        QVERIFY(time.HasChildBands);
        const TnukHeaderBand rest
            = BandOf(TmodExerciseInfoModel::RestBandTag, TmodExerciseInfoModel::TimeBandTag);
        QCOMPARE(rest.Level, 3);
        QCOMPARE(rest.Caption, QStringLiteral("Rest: 01:00"));
        // Columns in summary-value order; the first and last mark the part's
        // borders.
        QCOMPARE(FModel->ColumnSOE(ecFixedCount), soeDistance);
        QCOMPARE(FModel->ColumnSOE(ecFixedCount + 2), soeSpeedMax);
        QCOMPARE(FModel->FirstColumnSOE(), soeDistance);
        QCOMPARE(FModel->LastColumnSOE(), soeSpeedMax);
        // Column +4 lies inside Game part 1 (+3 to +5), so it gives 20001, while a fixed column
        // gives 0; in the average check that follows, Game part 2 holds 200 and 100, averaging
        // 150.
        QCOMPARE(FModel->ColumnPartID(ecFixedCount + 4), 20001);
        QCOMPARE(FModel->ColumnPartID(ecAthleteName), 0);
        // The average row holds the part averages.
        QCOMPARE(FModel->Value(0, FModel->ColumnOf(20002, soeDistance)), 150.0);

        // A part added to the first exercise goes between the exercises, and
        // the first exercise's part 0 goes with its columns.
        QSignalSpy inserted(FModel.get(), &QAbstractItemModel::columnsInserted);
        QSignalSpy removed(FModel.get(), &QAbstractItemModel::columnsRemoved);
        QSignalSpy resets(FModel.get(), &QAbstractItemModel::modelReset);
        // Held to show that the part's tag object is cleared once its band is gone.
        TnukExercisePartData *part0 = a->PartByID(0);
        AddPart(a, 1, {{101, soeDistance, 700}});
        Fill();
        // Rondo's part 0 columns, ecFixedCount to +2, go in one removal and part 1's three come in
        // at the same place in one insertion, with no reset, so Game still starts at +3.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), ecFixedCount);
        QCOMPARE(removed.at(0).at(2).toInt(), ecFixedCount + 2);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), ecFixedCount);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(FModel->BandIndex(10000, 1), -1);
        QVERIFY(part0->TagObject() == nullptr);
        QCOMPARE(Cell(101, 10001, soeDistance), 700.0);
        QCOMPARE(BandOf(2).FirstColumn, ecFixedCount + 3);
        QCOMPARE(Cell(101, 20003, soeDistance), 300.0);
        // The part numbers go on: five bands were made since the start.
        QCOMPARE(FModel->PartsCount(), 5);
        // Bands 10000, 20001 to 20003 and 10001 make five; the removed part 0's number is not
        // reused, so the new part gets 4.
        QCOMPARE(BandOf(10001, 1).UserValue, 4);
    }

    void refreshesSignalOnlyWhatChanged()
    {
        TnukExerciseInfo *e = AddExercise(*FSet, 1, QStringLiteral("Rondo"));
        TnukExercisePartData *p = AddPart(e, 1, {{101, soeDistance, 500}, {102, soeDistance, 700}});
        Fill();
        // Spies made after the first fill, so only the refreshes below are counted.
        QSignalSpy changed(FModel.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy header(FModel.get(), &QAbstractItemModel::headerDataChanged);
        QSignalSpy inserted(FModel.get(), &QAbstractItemModel::rowsInserted);
        Fill();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(header.count(), 0);
        QCOMPARE(inserted.count(), 0);
        // Values read again but equal change nothing either.
        Reread(p, {{101, soeDistance, 500}, {102, soeDistance, 700}});
        Fill();
        QCOMPARE(changed.count(), 0);

        // One value: its cell and the average above it.
        Reread(p, {{101, soeDistance, 500}, {102, soeDistance, 900}});
        Fill();
        // The changed cell and the average row's cell of the same column: (500 + 900) / 2 = 700.
        QCOMPARE(changed.count(), 2);
        const int column = FModel->ColumnOf(10001, soeDistance);
        for (const QList<QVariant> &signal : changed) {
            QCOMPARE(signal.at(0).toModelIndex().column(), column);
            QCOMPARE(signal.at(1).toModelIndex().column(), column);
        }
        QCOMPARE(Cell(102, 10001, soeDistance), 900.0);
        QCOMPARE(FModel->Value(0, column), 700.0);
        // A new athlete comes as a new row; an existing name stays.
        Reread(p, {{101, soeDistance, 500}, {102, soeDistance, 900}, {103, soeDistance, 100}});
        // Renamed after Reread, which names only new records; the row keeps the name it was made
        // with.
        p->PlayerDataByTPid(101)->SetAthletename(QStringLiteral("Renamed"));
        Fill();
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(FModel->index(FModel->RowOfTransponder(101), ecAthleteName).data().toString(),
                 QStringLiteral("Athlete 101"));
    }

    void partsAreColouredInTheOrderTheirBandsWereMade()
    {
        TnukExerciseInfo *e = AddExercise(*FSet, 1, QStringLiteral("Intervals"));
        for (int p = 1; p <= 7; ++p)
            AddPart(e, p);
        Fill();
        // Seven parts get numbers 0 to 6 in the order their bands were made; colour index 6 wraps
        // back to the colour of index 0.
        for (int p = 1; p <= 7; ++p)
            QCOMPARE(BandOf(10000 + p, 1).UserValue, p - 1);
        QCOMPARE(ExerciseInfoPartColor(0), QColor(165, 186, 226));
        QCOMPARE(ExerciseInfoPartColor(1), QColor(237, 125, 49));
        QCOMPARE(ExerciseInfoPartColor(5), QColor(112, 173, 71));
        QCOMPARE(ExerciseInfoPartColor(6), ExerciseInfoPartColor(0));
        // The time and rest bands carry their part's number too.
        QCOMPARE(BandOf(TmodExerciseInfoModel::TimeBandTag, 10003).UserValue, 2);

        // A new recording starts the table and the numbers afresh.
        FSet->SetRecordingDate(45000.5);
        // After a new recording date the fill starts over: only part 5 of the new exercise has a
        // band, numbered 0, and the fill clears the set's change flag.
        TnukExerciseInfo *again = AddExercise(*FSet, 1, QStringLiteral("Intervals"));
        AddPart(again, 5);
        Fill();
        QCOMPARE(FModel->PartsCount(), 1);
        QCOMPARE(BandOf(10005, 1).UserValue, 0);
        QCOMPARE(FModel->BandIndex(10001, 1), -1);
        QVERIFY(!FSet->RecordingChanged());
    }

    void timeCaptions_data()
    {
        // Under an hour the text is mm:ss, from an hour h:mm:ss with hours going past 24;
        // milliseconds are cut, so 59999 shows 00:59.
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("59 min 59 s") << 3599000 << QStringLiteral("59:59");
        QTest::newRow("1 h 5 min 3 s") << 3903000 << QStringLiteral("1:05:03");
        QTest::newRow("no rest") << 0 << QStringLiteral("00:00");
        QTest::newRow("part of a second") << 59999 << QStringLiteral("00:59");
        QTest::newRow("a day") << 90000000 << QStringLiteral("25:00:00");
    }
    void timeCaptions()
    {
        QFETCH(int, ms);
        QFETCH(QString, text);
        QCOMPARE(ExerciseInfoTimeText(ms), text);
        // The same duration is given to time and rest, so both band captions carry the text
        // checked above.
        TnukExercisePartData *p = AddPart(AddExercise(*FSet, 1, QStringLiteral("X")), 1);
        p->SetDurationInMS(ms);
        p->SetRestTimeInMS(ms);
        Fill();
        QCOMPARE(BandOf(TmodExerciseInfoModel::TimeBandTag, 10001).Caption,
                 QStringLiteral("Time: ") + text);
        QCOMPARE(
            BandOf(TmodExerciseInfoModel::RestBandTag, TmodExerciseInfoModel::TimeBandTag).Caption,
            QStringLiteral("Rest: ") + text);
    }

    void unitsOfTheCellsAndTheBars()
    {
        ShowOnly({soeHIHBTime, soeHMLD, soeSpeedMax});
        TnukExerciseInfo *e = AddExercise(*FSet, 1, QStringLiteral("X"));
        AddPart(e, 1,
                {{101, soeHIHBTime, 90000},
                 {102, soeHIHBTime, 150000},
                 {103, soeHIHBTime, 300000},
                 {101, soeHMLD, 12.5},
                 {102, soeHMLD, 13.5},
                 {101, soeSpeedMax, 5},
                 {102, soeSpeedMax, 7}});
        Fill();
        // Minutes with halves to even: 1.5 and 2.5 both give 2.
        QCOMPARE(Cell(101, 10001, soeHIHBTime), 2.0);
        QCOMPARE(Cell(102, 10001, soeHIHBTime), 2.0);
        QCOMPARE(Cell(103, 10001, soeHIHBTime), 5.0);
        // HMLD cells round halves to even as well, 12.5 to 12 and 13.5 to 14; speeds are m/s times
        // 3.6, 5 giving 18.
        QCOMPARE(Cell(101, 10001, soeHMLD), 12.0);
        QCOMPARE(Cell(102, 10001, soeHMLD), 14.0);
        QCOMPARE(Cell(101, 10001, soeSpeedMax), 18.0);
        // The average row: 180,000 ms are 3 minutes; HMLD is not rounded.
        const int hihb = FModel->ColumnOf(10001, soeHIHBTime);
        // (90000 + 150000 + 300000) / 3 = 180000 ms, shown as 3 minutes.
        QCOMPARE(FModel->Value(0, hihb), 3.0);
        // (12.5 + 13.5) / 2 = 13.
        QCOMPARE(FModel->Value(0, FModel->ColumnOf(10001, soeHMLD)), 13.0);
        QCOMPARE(FModel->Value(0, FModel->ColumnOf(10001, soeSpeedMax)), 6.0 * 3.6);
        // The bars compare minutes with minutes; the speed bar scales its
        // average itself.
        QCOMPARE(*FModel->BarAverage(hihb), 3.0);
        // The speed bar gets the plain (5 + 7) / 2 = 6, while the cell above it shows 21.6.
        QCOMPARE(*FModel->BarAverage(FModel->ColumnOf(10001, soeSpeedMax)), 6.0);
        // The bar text depends on the column's deviation option, set here before the bar is asked
        // for.
        TabletConfig()->ExerciseInfoOptions()->GetValue(soeHIHBTime)->SetDeviation(100);
        // 5 minutes against 3: two thirds of the run to the right.
        QCOMPARE(*GetDeviationBarText(5, soeHIHBTime, *FModel->BarAverage(hihb)),
                 QStringLiteral("5;1;49;2;33;16"));

        // A part that vanished leaves its cells without an average to draw
        // against.
        e->PartDelete(1);
        // No fill runs after the delete, so BarAverage finds the part gone when it is asked.
        QVERIFY(!FModel->BarAverage(hihb));
    }

    void clearDeviationsAreGreenOrRed_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("deviation");
        QTest::newRow("1.5 above avg + dev") << 1101.5 << 1;
        QTest::newRow("exactly 1 above") << 1101.0 << 0;
        QTest::newRow("1.5 below avg - dev") << 898.5 << -1;
        QTest::newRow("exactly 1 below") << 899.0 << 0;
    }
    void clearDeviationsAreGreenOrRed()
    {
        QFETCH(double, value);
        QFETCH(int, deviation);
        // Deviation 10 is taken as a percentage: 1000 ± 100 gives bounds 1100 and 900; a value 1
        // past a bound still counts as 0, 1.5 past counts as above or below.
        QCOMPARE(ExerciseInfoDeviation(value, 1000, 10), deviation);

        // In the table, against the average row's cell.
        TnukExerciseInfoColumn *options
            = TabletConfig()->ExerciseInfoOptions()->GetValue(soeDistance);
        options->SetDeviation(10);
        TnukExerciseInfo *e = AddExercise(*FSet, 1, QStringLiteral("X"));
        // Athlete 102 gets 2000 minus the value, so the average stays 1000 in every data row.
        AddPart(e, 1, {{101, soeDistance, value}, {102, soeDistance, 2000 - value}});
        Fill();
        const int column = FModel->ColumnOf(10001, soeDistance);
        QCOMPARE(FModel->Value(0, column), 1000.0);
        const QModelIndex cell = FModel->index(FModel->RowOfTransponder(101), column);
        const QColor green(0, 157, 0);
        const QColor red(255, 0, 0);
        const auto background = [&cell] { return cell.data(Qt::BackgroundRole).value<QColor>(); };
        // With low red on, above the band is green and below is red; off swaps the two; inside the
        // band there is no colour.
        options->SetLowRed(true);
        QCOMPARE(background(), deviation > 0 ? green : deviation < 0 ? red : QColor());
        options->SetLowRed(false);
        QCOMPARE(background(), deviation > 0 ? red : deviation < 0 ? green : QColor());
        // The average row itself, and "Only numbers in table", get no colour.
        QVERIFY(!FModel->index(0, column).data(Qt::BackgroundRole).isValid());
        TabletConfig()->ExerciseInfoOptions()->SetOnlyNumbersInTable(true);
        QVERIFY(!cell.data(Qt::BackgroundRole).isValid());
    }

    // With no value shown a part has its "Time: " and "Rest: " bands but no
    // value column; one column without a value gives the bands their width,
    // so that exercise, part, time and rest are still shown.
    void noValueShownLeavesPartsWithoutValueColumns()
    {
        ShowOnly({});
        TnukExerciseInfo *x = AddExercise(*FSet, 1, QStringLiteral("X"));
        AddPart(x, 1, {{101, soeDistance, 1}});
        AddPart(x, 2, {{101, soeDistance, 2}});
        // Scale 2, so each filler column is twice ValueColumnWidth.
        Fill(2);
        // One filler column for each of the two parts.
        QCOMPARE(FModel->columnCount(), int(ecFixedCount) + 2);
        for (int c = ecFixedCount; c < FModel->columnCount(); ++c) {
            QVERIFY(!FModel->IsValueColumn(c));
            QVERIFY(FModel->IsPartFillerColumn(c));
            QCOMPARE(FModel->ColumnWidth(c), 2 * TmodExerciseInfoModel::ValueColumnWidth);
            QVERIFY(std::isnan(FModel->Value(1, c)));
            QVERIFY(!FModel->BarAverage(c));
        }
        for (const TnukSummaryValuesEnum soe : SummaryValues)
            QCOMPARE(FModel->ColumnOf(10001, soe), -1);
        QCOMPARE(FModel->LastColumnSOE(), soeNone);
        QCOMPARE(BandOf(1).FirstColumn, int(ecFixedCount));
        QCOMPARE(BandOf(1).LastColumn, int(ecFixedCount) + 1);
        for (const int part : {10001, 10002}) {
            // Part 10001 at ecFixedCount and 10002 one column after.
            const int column = int(ecFixedCount) + part - 10001;
            QCOMPARE(BandOf(part, 1).FirstColumn, column);
            QCOMPARE(BandOf(TmodExerciseInfoModel::TimeBandTag, part).FirstColumn, column);
        }
        // The lookup finds the first part's rest band, which ends on that part's single column.
        QCOMPARE(BandOf(TmodExerciseInfoModel::RestBandTag, TmodExerciseInfoModel::TimeBandTag)
                     .LastColumn,
                 int(ecFixedCount));
        // The average row and athlete 101.
        QCOMPARE(FModel->rowCount(), 2);
        // A second part of an exercise that showed its part 0 alone takes
        // that part's column away with its band.
        TnukExerciseInfo *y = AddExercise(*FSet, 2, QStringLiteral("Y"));
        AddPart(y, 0, {{101, soeDistance, 1}});
        Fill();
        // Y showing its part 0 alone adds one filler column.
        QCOMPARE(FModel->columnCount(), int(ecFixedCount) + 3);
        AddPart(y, 1, {{101, soeDistance, 1}});
        Fill();
        // Part 1 takes part 0's place, so the count stays the same.
        QCOMPARE(FModel->columnCount(), int(ecFixedCount) + 3);
        QCOMPARE(FModel->BandIndex(20000, 2), -1);
        QCOMPARE(BandOf(20001, 2).FirstColumn, int(ecFixedCount) + 2);
    }

    void hiddenExerciseKeepsItsBand()
    {
        TnukExerciseInfo *e = AddExercise(*FSet, 1, QStringLiteral("X"));
        AddPart(e, 1, {{101, soeDistance, 1}});
        Fill();
        const int columns = FModel->columnCount();
        e->SetVisible(false);
        QSignalSpy header(FModel.get(), &QAbstractItemModel::headerDataChanged);
        // Hiding emits one headerDataChanged for the band and leaves the columns as they were.
        Fill();
        QVERIFY(!BandOf(1).Visible);
        QCOMPARE(header.count(), 1);
        QCOMPARE(FModel->columnCount(), columns);
        e->SetVisible(true);
        Fill();
        QVERIFY(BandOf(1).Visible);
        QCOMPARE(FModel->columnCount(), columns);
    }

    void exerciseIdsAreLookedUpAmongExercisesOnly()
    {
        // An exercise numbered 0 is no match for the band "Athletes".
        AddPart(AddExercise(*FSet, 0, QStringLiteral("Zero")), 1, {{101, soeDistance, 5}});
        Fill();
        // Athletes plus the exercise, part, time and rest bands of exercise 0.
        QCOMPARE(FModel->BandCount(), 1 + 4);
        const int zero = FModel->BandIndex(0);
        QCOMPARE(FModel->Band(zero).Caption, QStringLiteral("Athletes"));
        QCOMPARE(FModel->Band(zero).LastColumn, ecFixedCount - 1);
        // The part tag is 0 × 10000 + 1 = 1.
        QCOMPARE(Cell(101, 1, soeDistance), 5.0);
        // Back to the Athletes band and the fixed columns only, with no rows, not even the average
        // row.
        FModel->ClearGrid();
        QCOMPARE(FModel->BandCount(), 1);
        QCOMPARE(FModel->columnCount(), int(ecFixedCount));
        QCOMPARE(FModel->rowCount(), 0);
    }

    void newColumnsTakeTheScaleOfTheirTime()
    {
        TnukExerciseInfo *e = AddExercise(*FSet, 1, QStringLiteral("X"));
        AddPart(e, 1);
        Fill(0.5);
        QCOMPARE(FModel->ColumnWidth(FModel->ColumnOf(10001, soeDistance)), 60);
        AddPart(e, 2);
        Fill(2);
        // Each part's columns take the scale of the fill that made them; 10001 keeps its width
        // through Fill(2).
        QCOMPARE(FModel->ColumnWidth(FModel->ColumnOf(10002, soeDistance)), 120);
        QCOMPARE(FModel->ColumnWidth(FModel->ColumnOf(10001, soeDistance)), 60);
    }

    void partObjectMadeAgainKeepsItsBand()
    {
        TnukExerciseInfo *e = AddExercise(*FSet, 1, QStringLiteral("X"));
        AddPart(e, 1, {{101, soeDistance, 5}});
        AddPart(e, 2, {{101, soeDistance, 6}});
        Fill();
        // The reader dropped part 1 and listed it again as a new object.
        e->PartDelete(1);
        AddPart(e, 1, {{101, soeDistance, 9}});
        Fill();
        QCOMPARE(Cell(101, 10001, soeDistance), 9.0);
        // The new object keeps number 0 of the band the old object had, and the model hangs its
        // grid data on the new object.
        QCOMPARE(BandOf(10001, 1).UserValue, 0);
        QVERIFY(dynamic_cast<TnukPartGridData *>(e->PartByID(1)->TagObject()));
    }
};

NUK_TEST_MAIN(tst_modExerciseInfoModel)
#include "tst_modExerciseInfoModel.moc"
