/*
 * Unit tests for the player list, the per-transponder position records and the position summary
 * container, written with Qt Test. Each slot builds its own objects, so no state carries between
 * tests. Rows added by a `_data` slot feed the slot of the same name through QFETCH, one run per
 * row. TnukPlayers is checked for lookup and default behaviour, TnukPosition for value selection
 * and conversion by summary enum, and TnukPositionsInfo for indexing, clearing and the aggregate
 * values computed over all its positions.
 */
#include "nukPlayers.h"
#include "nukPositionsInfo.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtTest>

#include <stdexcept>

class TestPlayers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Checks the defaults of a fresh player: no picture (PictureExists reports -1), a null decoded
    // image, a max heart rate of 0 and inactive. It also checks that transponder ID 0 is
    // de-duplicated by Add but is treated as "no player" by both lookups.
    void newPlayer()
    {
        TnukPlayers players;
        QVERIFY(!players.Loading());
        QVERIFY(!players.Received());
        TnukPlayer *p = players.Add(0);
        QCOMPARE(p->TpID(), 0);
        QCOMPARE(p->PictureExists(), -1);
        QVERIFY(p->Picture().isEmpty());
        QVERIFY(p->PictureImage().isNull());
        QCOMPARE(p->MaxHB(), 0);
        QVERIFY(!p->Active());
        // 0 is a key for Add ...
        QCOMPARE(players.Add(0), p);
        QCOMPARE(players.Count(), 1);
        // ... but never found by the lookups.
        QVERIFY(!players.PlayerByTPid(0));
        QVERIFY(!players.PlayerByPlayerID(0));
    }

    // Builds two players that share a player ID and, after SetTpID, a transponder ID, to show that
    // each lookup returns the earlier entry rather than failing or picking the later one.
    void lookupsUseTheFirstMatch()
    {
        TnukPlayers players;
        TnukPlayer *a = players.Add(5);
        a->SetPlayerID(50);
        a->SetMaxHB(30);
        TnukPlayer *b = players.Add(6);
        b->SetPlayerID(50);
        // Same transponder twice, possible only by writing TpID directly.
        b->SetTpID(5);
        b->SetMaxHB(190);
        QCOMPARE(players.PlayerByTPid(5), a);
        QCOMPARE(players.PlayerByPlayerID(50), a);
        // The first match `a` has a max of 30, which counts as missing, so the default 200 comes
        // back instead of b's 190.
        QCOMPARE(players.MaxHB(5), 200);
        // Add finds the existing entry by transponder and does not append a duplicate.
        QCOMPARE(players.Add(5), a);
        // b's transponder was rewritten to 5, so nothing answers to 6 any more.
        QVERIFY(!players.PlayerByTPid(6));
        QVERIFY(!players.PlayerByPlayerID(51));
        // Unlike TnukPositionsInfo::GetItem, an out-of-range index here yields null rather than
        // throwing.
        QCOMPARE(players.GetItem(1), b);
        QVERIFY(!players.GetItem(2));
        QVERIFY(!players.GetItem(-1));
    }

    // Values of 30 or below fall back to 200; 31 is the first value taken as is.
    void maxHB_data()
    {
        QTest::addColumn<int>("athleteMax");
        QTest::addColumn<int>("expected");
        QTest::newRow("unset") << 0 << 200;
        QTest::newRow("30 counts as missing") << 30 << 200;
        QTest::newRow("31 is accepted") << 31 << 31;
        QTest::newRow("normal") << 187 << 187;
        QTest::newRow("negative") << -5 << 200;
    }
    void maxHB()
    {
        QFETCH(int, athleteMax);
        QFETCH(int, expected);
        TnukPlayers players;
        players.Add(7)->SetMaxHB(athleteMax);
        QCOMPARE(players.MaxHB(7), expected);
        // An unknown transponder also gets the default of 200.
        QCOMPARE(players.MaxHB(8), 200);
    }

    // Received is cleared only when the preparation ID actually changes: 4 after 0 resets it, and
    // setting 4 again keeps it. Clear empties the list and resets Received but keeps the
    // preparation ID.
    void preparationIdAndClear()
    {
        TnukPlayers players;
        players.Add(1);
        players.SetReceived(true);
        players.SetPreparationID(0);
        QVERIFY(players.Received());
        players.SetPreparationID(4);
        QVERIFY(!players.Received());
        QCOMPARE(players.PreparationID(), 4);
        QCOMPARE(players.Count(), 1);
        players.SetReceived(true);
        players.SetPreparationID(4);
        QVERIFY(players.Received());

        players.Clear();
        QCOMPARE(players.Count(), 0);
        QVERIFY(!players.Received());
        QCOMPARE(players.PreparationID(), 4);
    }

    // A valid PNG decodes to its own size, and bytes that are not an image give a null image
    // instead of an error.
    void pictureDecoding()
    {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(QImageWriter(&buffer, "png").write(image));

        TnukPlayer p;
        p.SetPicture(png);
        QCOMPARE(p.PictureImage().size(), QSize(4, 3));

        p.SetPicture(QByteArray("no image at all"));
        QVERIFY(p.PictureImage().isNull());

        // A small file of a huge image (64 MB decoded) is refused.
        QImage huge(4096, 4096, QImage::Format_RGB32);
        huge.fill(Qt::blue);
        QByteArray hugePng;
        QBuffer hugeBuffer(&hugePng);
        QVERIFY(hugeBuffer.open(QIODevice::WriteOnly));
        QVERIFY(QImageWriter(&hugeBuffer, "png").write(huge));
        // Drops the source pixels so only the encoded bytes stay alive.
        huge = QImage();
        QVERIFY(hugePng.size() < 1024 * 1024);
        p.SetPicture(hugePng);
        QVERIFY(p.PictureImage().isNull());
    }

    // One row per summary enum, each expecting the value set in positionValues. The rows that
    // expect 0 select values that this test never sets.
    void positionValues_data()
    {
        QTest::addColumn<int>("soe");
        QTest::addColumn<double>("expected");
        QTest::newRow("distance") << int(soeDistance) << 1234.5;
        QTest::newRow("HID") << int(soeHID) << 210.25;
        QTest::newRow("sprints") << int(soeNumberSprints) << 7.0;
        QTest::newRow("accelerations") << int(soeNumberAccelerations) << 11.0;
        QTest::newRow("decelerations") << int(soeNumberDecelerations) << 13.0;
        QTest::newRow("speed index") << int(soeSpeedIntensity) << 1.5;
        QTest::newRow("accel index") << int(soeAccelIntensity) << 2.5;
        QTest::newRow("decel index") << int(soeDecelIntensity) << 3.5;
        // No athlete max is set, so 200 is used: 150 * 100 / 200 = 75.
        QTest::newRow("relative, max 0") << int(soeHeartbeatRelative) << 75.0;
        QTest::newRow("absolute") << int(soeHeartbeatAbsolute) << 150.0;
        // 90000 ms divided by 60000 gives 1.5 minutes.
        QTest::newRow("HI HR time in minutes") << int(soeHIHBTime) << 1.5;
        QTest::newRow("HR index") << int(soeHeartbeatIndex) << 4.5;
        QTest::newRow("shifts") << int(soeNumberShifts) << 0.0;
        // Shift fields are not set in this test, so the result is 0. shiftValues shows that the
        // millisecond value comes back without conversion.
        QTest::newRow("TOI unconverted") << int(soeAvgTIOShift) << 0.0;
        // Supplies each raw field once; the row's enum selects which of them GetValue returns.
        QTest::newRow("speed max in m/s") << int(soeSpeedMax) << 8.5;
        QTest::newRow("heart rate max") << int(soeHeartbeatMax) << 188.0;
        QTest::newRow("none") << int(soeNone) << 0.0;
        QTest::newRow("AMA") << int(soeAverageMaxAccelSprint) << 0.0;
        QTest::newRow("HMLD") << int(soeHMLD) << 0.0;
        QTest::newRow("peak output") << int(soeMIPPeakOutput) << 0.0;
        QTest::newRow("stamina") << int(soeMIPStamina) << 0.0;
    }
    void positionValues()
    {
        QFETCH(int, soe);
        QFETCH(double, expected);
        TnukPosition p;
        p.SetDistanceInM(1234.5);
        p.SetHIDinM(210.25);
        p.SetSprints(7);
        p.SetAccelerations(11);
        p.SetDecelerations(13);
        p.SetSpeedIndex(1.5);
        p.SetAccelIndex(2.5);
        p.SetDecelIndex(3.5);
        p.SetHeartbeat(150);
        p.SetHeartbeatHITimeMS(90000);
        p.SetHRIndex(4.5);
        p.SetSpeedMax(8.5);
        p.SetHeartbeatMax(188);
        p.SetAcceleration(9);
        p.SetSpeed(7);
        QCOMPARE(p.GetValue(TnukSummaryValuesEnum(soe)), expected);
    }

    // A max of 180 gives 150 * 100 / 180, about 83.3. Unlike TnukPlayers::MaxHB, a max of 20 is
    // divided by as is, giving 750.
    void relativeHeartRate_data()
    {
        QTest::addColumn<int>("athleteMax");
        QTest::addColumn<double>("expected");
        QTest::newRow("0 uses 200") << 0 << 75.0;
        QTest::newRow("180") << 180 << 150.0 * 100.0 / 180.0;
        // No lower threshold here.
        QTest::newRow("20") << 20 << 750.0;
    }
    void relativeHeartRate()
    {
        QFETCH(int, athleteMax);
        QFETCH(double, expected);
        TnukPosition p;
        p.SetHeartbeat(150);
        p.SetAthleteMaxHB(athleteMax);
        QCOMPARE(p.GetValue(soeHeartbeatRelative), expected);
    }

    // Shift count and average time on ice are returned raw; 95000 ms stays 95000.
    void shiftValues()
    {
        TnukPosition p;
        p.SetNumberShifts(4);
        p.SetAvgTOIShiftMS(95000);
        QCOMPARE(p.GetValue(soeNumberShifts), 4.0);
        QCOMPARE(p.GetValue(soeAvgTIOShift), 95000.0);
    }

    // A position counts as off field only when x or y equals the positive mark 99999.999, compared
    // after rounding. So 99999.9992 matches the mark, 99999.998 does not, and the negative value,
    // infinity-sized values and NaN all count as on.
    void onField_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<bool>("onField");
        QTest::newRow("centre") << 0.0 << 0.0 << true;
        QTest::newRow("x marked") << 99999.999 << 3.0 << false;
        QTest::newRow("x marked, y marked") << 99999.999 << 99999.999 << false;
        QTest::newRow("y marked") << -20.0 << 99999.999 << false;
        QTest::newRow("x rounds onto the mark") << 99999.9992 << 0.0 << false;
        QTest::newRow("x just below") << 99999.998 << 0.0 << true;
        QTest::newRow("negative mark is on") << -99999.999 << 0.0 << true;
        QTest::newRow("far away") << 1e300 << 0.0 << true;
        QTest::newRow("NaN") << std::nan("") << 0.0 << true;
    }
    void onField()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(bool, onField);
        TnukPosition p;
        p.Setx_pos(x);
        p.Sety_pos(y);
        // z is set to the mark in every row, yet "centre" is on field, so z plays no part in the
        // check.
        p.Setz_pos(99999.999);
        QCOMPARE(p.OnField(), onField);
    }

    // The array accessors return references, so appending through them changes the stored list.
    // The const overload sees the same contents.
    void positionLists()
    {
        TnukPosition p;
        QVERIFY(p.SpeedArray().isEmpty());
        p.SpeedArray() << 1 << 2;
        p.AccelArray() << 3;
        QCOMPARE(p.SpeedArray(), (QList<int>{1, 2}));
        QCOMPARE(std::as_const(p).AccelArray(), QList<int>{3});
        QVERIFY(p.SprintsArray().isEmpty());
        QVERIFY(p.DecelArray().isEmpty());
        QVERIFY(p.AccelIndexArray().isEmpty());
        QVERIFY(p.DecelIndexArray().isEmpty());
        QVERIFY(p.HeartIndexArray().isEmpty());
    }

    // Add de-duplicates by transponder ID, as in TnukPlayers, but GetItem throws std::out_of_range
    // for bad indexes instead of returning null.
    void positionsInfoList()
    {
        TnukPositionsInfo info;
        QCOMPARE(info.BeginTimeMS(), 0);
        QCOMPARE(info.EndTimeMS(), 0);
        TnukPosition *a = info.Add(3);
        QCOMPARE(a->TpID(), 3);
        QCOMPARE(info.Add(3), a);
        info.Add(4);
        QCOMPARE(info.Count(), 2);
        QCOMPARE(info.GetItem(0), a);
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, info.GetItem(2));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, info.GetItem(-1));

        info.SetBeginTimeMS(1000);
        info.SetFieldLengthInMM(105000);
        info.SetFieldWidthInMM(68000);
        info.SetTimeStampInMS(77);
        // Clear removes the positions only; timing and field dimensions survive it.
        info.Clear();
        QCOMPARE(info.Count(), 0);
        QCOMPARE(info.BeginTimeMS(), 1000);
        QCOMPARE(info.FieldLengthInMM(), 105000);
        QCOMPARE(info.FieldWidthInMM(), 68000);
        QCOMPARE(info.TimeStampInMS(), 77);
    }

    // Aggregates skip values that are exactly 0: {0, 4, 8} averages (4 + 8) / 2 = 6 with a minimum
    // of 4. An all-zero or empty list gives 0 everywhere.
    void averages_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("average");
        QTest::addColumn<int>("averageInt");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("min");

        QTest::newRow("empty") << QList<double>{} << 0.0 << 0 << 0.0 << 0.0;
        QTest::newRow("zeros left out") << QList<double>{0, 4, 8} << 6.0 << 6 << 8.0 << 4.0;
        QTest::newRow("only zeros") << QList<double>{0, 0} << 0.0 << 0 << 0.0 << 0.0;
        QTest::newRow("single athlete") << QList<double>{5} << 5.0 << 5 << 5.0 << 5.0;
        // The integer average rounds halves to even: 2.5 becomes 2 and 3.5 becomes 4.
        QTest::newRow("2.5 to even") << QList<double>{2, 3} << 2.5 << 2 << 3.0 << 2.0;
        QTest::newRow("3.5 to even") << QList<double>{3, 4} << 3.5 << 4 << 4.0 << 3.0;
        // Only exact zeros are left out here.
        QTest::newRow("tiny values count")
            << QList<double>{0.00001, 0.00003} << 0.00002 << 0 << 0.00003 << 0.00001;
        // The zero is skipped and the negatives are kept: (-2 + -4) / 2 = -3, with a max of -2 and
        // a min of -4.
        QTest::newRow("negatives") << QList<double>{-2, 0, -4} << -3.0 << -3 << -2.0 << -4.0;
    }
    void averages()
    {
        QFETCH(QList<double>, values);
        QFETCH(double, average);
        QFETCH(int, averageInt);
        QFETCH(double, max);
        QFETCH(double, min);

        TnukPositionsInfo info;
        // Transponder IDs start at 1 because an ID of 0 is not found by lookups, as checked in
        // newPlayer.
        int tp = 1;
        for (const double v : values)
            info.Add(tp++)->SetDistanceInM(v);
        QCOMPARE(info.GetAvgValue(soeDistance), average);
        QCOMPARE(info.GetAvgValueInt(soeDistance), averageInt);
        QCOMPARE(info.GetMaxValue(soeDistance), max);
        QCOMPARE(info.GetMinValue(soeDistance), min);
    }
};

NUK_TEST_GUILESS_MAIN(TestPlayers)
#include "tst_nukPlayers.moc"
