// The overview's table model on its own: what one positions reply writes
// into the rows, how rows come and go, and that the averages row stays on top
// of any sorting.

#include "modOverviewModel.h"
#include "nukPlayers.h"
#include "nukPositionsInfo.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <array>
#include <memory>
#include <vector>

namespace {

// Encodes a 4 by 4 image of one colour as PNG bytes, so each colour gives its own byte array. This
// lets a test tell the placeholder (gray), a photo (red) and a replaced photo (blue) apart by
// comparing bytes alone.
QByteArray PngBytes(const QColor &aColor)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(aColor);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Adds an active athlete whose fields all come from the transponder ID: player ID aTPid + 1000,
// vest ID the ID as text, distance 1000 + aTPid, and heart rate 120 against a maximum of 200 (60
// %). Later tests depend on these defaults, for example RowOfPlayer(tp + 1000) or the 60 % zone
// bound. The pointer is returned so that a caller can override single fields.
TnukPosition *AddAthlete(TnukPositionsInfo &aPositions, int aTPid)
{
    TnukPosition *p = aPositions.Add(aTPid);
    p->SetActive(true);
    p->SetAthletename(QStringLiteral("Athlete %1").arg(aTPid));
    p->SetPlrID(aTPid + 1000);
    p->SetVestID(QString::number(aTPid));
    p->Setx_pos(1.5);
    p->Sety_pos(2.5);
    p->SetAthleteMaxHB(200);
    p->SetHeartbeat(120);
    p->SetDistanceInM(1000 + aTPid);
    return p;
}

} // namespace

class tst_modOverviewModel : public QObject
{
    Q_OBJECT

private:
    // The source model under test. Rows and cells are checked on this model directly.
    std::unique_ptr<TmodOverviewModel> FModel;
    // The sort and filter proxy placed over FModel. The sorting tests and the selected-only tests
    // read their rows through it.
    std::unique_ptr<TmodOverviewSortModel> FProxy;
    // Checks the source model's structural rules on every signal it sends and reports any breach
    // as a QtTest failure, so each test also checks what it does not assert.
    std::unique_ptr<QAbstractItemModelTester> FModelTester;
    std::unique_ptr<QAbstractItemModelTester> FProxyTester;
    // The positions reply fed to every Update(). It is a member, so init() must clear it. The
    // tests call Add with an ID that is already present to reach and change that athlete before
    // the next reply.
    TnukPositionsInfo FPositions;
    TnukPlayers FPlayers;
    // The placeholder picture bytes passed with every update. The tests compare cell images
    // against it when an athlete's picture state is not known.
    const QByteArray FUnknown = PngBytes(Qt::gray);

    // Feeds the current positions and players as one reply, with no selection function and the
    // gray placeholder.
    void Update() { FModel->UpdatePositions(FPositions, &FPlayers, nullptr, FUnknown); }
    // Every column drawn as a deviation bar, 20 % either side of its average.
    void ShowBars()
    {
        // The lambda ignores which column it is asked about, so every summary column gets the same
        // 20 % green bar.
        FModel->SetBarColumnFunc([](TnukSummaryValuesEnum) {
            TnukDeviationBarColumn column;
            column.Deviation = 20;
            column.Color = Qt::green;
            return std::optional<TnukDeviationBarColumn>(column);
        });
    }
    QString Text(int aTPid, int aColumn) const
    {
        // Reaches a cell through the transponder's row. RowOfTransponder gives -1 for a
        // transponder that has no row, so use Text and Value only for athletes that are still
        // shown.
        return FModel->DisplayText(FModel->RowOfTransponder(aTPid), aColumn);
    }
    QVariant Value(int aTPid, int aColumn) const
    {
        return FModel->Cell(FModel->RowOfTransponder(aTPid), aColumn);
    }

private Q_SLOTS:
    void init()
    {
        // Positions and players are members that outlive a test function, so they are emptied
        // here. Otherwise one test's athletes would show up in the next test.
        FPositions.Clear();
        FPlayers.Clear();
        FModel = std::make_unique<TmodOverviewModel>();
        FProxy = std::make_unique<TmodOverviewSortModel>();
        // The proxy gets its source before the testers are built, so the proxy tester starts from
        // a proxy that already has rows to check.
        FProxy->setSourceModel(FModel.get());
        FModelTester = std::make_unique<QAbstractItemModelTester>(
            FModel.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        FProxyTester = std::make_unique<QAbstractItemModelTester>(
            FProxy.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    void cleanup()
    {
        // Teardown runs in the reverse order of construction: the testers go before the models
        // they watch, and the proxy goes before the source it points at.
        FProxyTester.reset();
        FModelTester.reset();
        FProxy.reset();
        FModel.reset();
    }

    // Row 0 is the averages row, carrying transponder 0. The athletes follow in reply order (7,
    // then 3), and an inactive position gets no row.
    void firstReplyMakesAveragesRowFirst()
    {
        AddAthlete(FPositions, 7)->SetDistanceInM(1000);
        AddAthlete(FPositions, 3)->SetDistanceInM(3000);
        FPositions.Add(9)->SetActive(false); // never makes a row
        Update();
        // Three rows: the averages row plus athletes 7 and 3, while the inactive transponder 9 is
        // left out.
        QCOMPARE(FModel->rowCount(), 3);
        QCOMPARE(FModel->TransponderID(0), 0);
        QCOMPARE(FModel->TransponderID(1), 7);
        QCOMPARE(FModel->TransponderID(2), 3);
        QCOMPARE(FModel->DisplayText(0, ocAthleteName), QStringLiteral("Averages"));
        QCOMPARE(FModel->Cell(0, ocSelect).toBool(), true);
        QCOMPARE(FModel->Cell(0, ocPictureExists).toInt(), 0);
        // The averages row's distance is the mean of the athletes' distances: (1000 + 3000) / 2 =
        // 2000, shown with a thousands separator.
        QCOMPARE(FModel->DisplayText(0, ocDistance), QStringLiteral("2,000"));
        // The speed of the averages row is never written.
        QVERIFY(FModel->Cell(0, ocSpeed).isNull());
        QCOMPARE(Text(7, ocAthleteName), QStringLiteral("Athlete 7 (0)"));
        // An athlete with no matching player starts at picture state -1, while the averages row
        // has 0.
        QCOMPARE(Value(7, ocPictureExists).toInt(), -1);
    }

    // One reply with two athletes checks the unit conversion, rounding, time formatting and
    // heart-rate maxima of each cell. Athlete b has an invalid personal maximum of 0.
    void rowValues()
    {
        TnukPosition *a = AddAthlete(FPositions, 1);
        a->SetSpeed(5);
        a->SetSpeedMax(4.25);
        a->SetDistanceInM(1234.5);
        a->SetHeartbeatHITimeMS(90000);
        a->SetAvgTOIShiftMS(75000);
        a->SetHeartbeatMax(180);
        a->SetAthleteMaxHB(190);
        TnukPosition *b = AddAthlete(FPositions, 2);
        b->SetAthleteMaxHB(0);
        b->SetHeartbeat(150);
        b->SetHeartbeatMax(170);
        b->SetHeartbeatHITimeMS(150000);
        // 65 × 60000 ms is one hour and five minutes, of which only the minutes and seconds are
        // shown.
        b->SetAvgTOIShiftMS(65 * 60000);
        b->SetHIDinM(12.5);
        Update();

        // Speeds are given in metres per second and shown in km/h with one decimal: 5 × 3.6 =
        // 18.0, and 4.25 × 3.6 = 15.3.
        QCOMPARE(Text(1, ocSpeed), QStringLiteral("18.0"));
        QCOMPARE(Text(1, ocSpeedMax), QStringLiteral("15.3"));  // halves away from zero
        QCOMPARE(Text(1, ocDistance), QStringLiteral("1,234")); // half to even
        QCOMPARE(Value(1, ocHBTimePerc).toInt(), 2);            // 1.5 min to even
        QCOMPARE(Value(2, ocHBTimePerc).toInt(), 2);            // 2.5 min to even
        // 75000 ms is 1 minute 15 seconds, shown as mm:ss.
        QCOMPARE(Text(1, ocAvgTOIShift), QStringLiteral("01:15"));
        QCOMPARE(Text(2, ocAvgTOIShift), QStringLiteral("05:00")); // the hour drops out
        // A high-intensity distance of 12.5 m shows as "12", with the half rounded to the even
        // neighbour.
        QCOMPARE(Text(2, ocHID), QStringLiteral("12"));
        QCOMPARE(Text(1, ocMaxHBAbs), QStringLiteral("180"));
        // The relative maximum is the reached maximum over the athlete's maximum: 180 / 190 = 94.7
        // %, shown as 95.
        QCOMPARE(Text(1, ocMaxHBRel), QStringLiteral("95"));
        // A maximum of 10 or less counts as 200, and the maxima stay empty.
        QCOMPARE(Value(2, ocHBPerc).toInt(), 75);
        QCOMPARE(Value(2, ocTPMaxHB).toInt(), 200);
        QVERIFY(Value(2, ocMaxHBAbs).isNull());
        QVERIFY(Value(2, ocMaxHBRel).isNull());
        // Only the valid maximum counts for the averages row: 180 / 190.
        QCOMPARE(FModel->Cell(0, ocMaxHBRel).toInt(), 95);
    }

    // Coordinates of 99999.999 in a reply stand for "off the pitch". The row then keeps the last
    // position it showed and its on-field flag, while real coordinates such as (0, 5) are written
    // and clear the flag.
    void offFieldKeepsLastPosition()
    {
        TnukPosition *a = AddAthlete(FPositions, 1);
        a->Setx_pos(10.26);
        a->Sety_pos(-3.5);
        Update();
        // 10.26 shows with one decimal as "10.3".
        QCOMPARE(Text(1, ocPositionX), QStringLiteral("10.3"));
        a->Setx_pos(99999.999);
        a->Sety_pos(99999.999);
        Update();
        QCOMPARE(Text(1, ocPositionX), QStringLiteral("10.3"));
        QCOMPARE(Text(1, ocPositionY), QStringLiteral("-3.5"));
        QCOMPARE(Value(1, ocOnField).toBool(), true);
        a->Setx_pos(0);
        a->Sety_pos(5);
        Update();
        QCOMPARE(Value(1, ocOnField).toBool(), false);
        QCOMPARE(Text(1, ocPositionX), QStringLiteral("0.0"));
    }

    // Follows a row through its picture replies, its removal, and its return. A row is removed
    // when the athlete is reported inactive and also when the athlete is not reported at all, and
    // the model must never reset along the way.
    void athleteLeavesAndComesBack()
    {
        AddAthlete(FPositions, 1);
        AddAthlete(FPositions, 2);
        // The player matches transponder 1 through PlrID 1001 (1 + 1000), which links that row's
        // picture cells to this player.
        TnukPlayer *player = FPlayers.Add(1);
        player->SetPlayerID(1001);
        Update();
        // The picture state is not known yet: the placeholder, asked again.
        QCOMPARE(Value(1, ocImage).toByteArray(), FUnknown);
        QCOMPARE(Value(1, ocPictureExists).toInt(), -1);
        const QByteArray photo = PngBytes(Qt::red);
        player->SetPictureExists(1);
        player->SetPicture(photo);
        Update();
        // Once the player reports a picture, the state moves from -1 to 1 and the image cell holds
        // exactly the player's bytes, for the display value and the raw role alike.
        QCOMPARE(Value(1, ocPictureExists).toInt(), 1);
        QCOMPARE(Value(1, ocImage).toByteArray(), photo);
        QCOMPARE(FModel
                     ->data(FModel->index(FModel->RowOfTransponder(1), ocImage),
                            TmodOverviewModel::RawValueRole)
                     .toByteArray(),
                 photo);

        // The spies are attached only now, so the counts below cover just the removals and the
        // return.
        QSignalSpy resets(FModel.get(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(FModel.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(FModel.get(), &QAbstractItemModel::rowsInserted);
        FPositions.Add(1)->SetActive(false);
        Update();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(FModel->RowOfTransponder(1), -1);
        // With transponder 1 gone, transponder 2 moves up from row 2 to row 1.
        QCOMPARE(FModel->RowOfTransponder(2), 1);

        // Not reported at all (another server, a new data set): the row goes
        // as well, and only the averages row is left.
        FPositions.Clear();
        Update();
        QCOMPARE(FModel->RowOfTransponder(2), -1);
        QCOMPARE(FModel->rowCount(), 1);

        AddAthlete(FPositions, 2);
        TnukPosition *back = AddAthlete(FPositions, 1);
        player->SetPicture(PngBytes(Qt::blue));
        back->SetDistanceInM(50);
        Update();
        // Each returning athlete brings its own insert signal. Transponder 1 comes back after 2 in
        // the reply, so its row is appended at the end.
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(FModel->RowOfTransponder(1), 2); // at the end
        // The picture is read again when the row returns, so the new blue photo replaces the red
        // one.
        QCOMPARE(Value(1, ocImage).toByteArray(), PngBytes(Qt::blue));
        QCOMPARE(resets.count(), 0);
    }

    // The (row, column) of every cell whose look differs between two Looks().
    static QSet<QPair<int, int>> ChangedCells(const QStringList &aBefore,
                                              const QStringList &anAfter)
    {
        QSet<QPair<int, int>> cells;
        for (int i = 0; i < anAfter.size(); ++i) {
            if (anAfter.at(i) != aBefore.at(i))
                cells.insert({i / ocColumnCount, i % ocColumnCount});
        }
        return cells;
    }

    // What a cell shows: its text, value, bar, background, picture and check.
    QStringList Looks() const
    {
        QStringList looks;
        for (int r = 0; r < FModel->rowCount(); ++r) {
            for (int c = 0; c < ocColumnCount; ++c) {
                const QModelIndex i = FModel->index(r, c);
                looks << QStringLiteral("%1|%2|%3|%4|%5|%6")
                             .arg(i.data(Qt::DisplayRole).toString(),
                                  i.data(Qt::EditRole).toString(),
                                  i.data(TnukDeviationBarDelegate::BarTextRole).toString(),
                                  i.data(Qt::BackgroundRole).value<QColor>().name(),
                                  QString::number(i.data(TmodOverviewModel::PictureRole)
                                                      .value<QImage>()
                                                      .cacheKey()),
                                  i.data(Qt::CheckStateRole).toString());
            }
        }
        return looks;
    }
    // The cells of the signals, each a block of rows and columns; {-1, -1}
    // among them for a signal that names a cell twice, which would make a
    // view repaint it twice.
    static QSet<QPair<int, int>> Signalled(const QSignalSpy &aSpy)
    {
        QSet<QPair<int, int>> cells;
        for (const QList<QVariant> &signal : aSpy) {
            const QModelIndex tl = signal.at(0).value<QModelIndex>();
            const QModelIndex br = signal.at(1).value<QModelIndex>();
            // An inverted range is reported like a duplicate, so a malformed signal can never
            // match any expected set of cells.
            if (tl.row() > br.row() || tl.column() > br.column())
                return {{-1, -1}};
            for (int r = tl.row(); r <= br.row(); ++r) {
                for (int c = tl.column(); c <= br.column(); ++c) {
                    if (cells.contains({r, c}))
                        return {{-1, -1}};
                    cells.insert({r, c});
                }
            }
        }
        return cells;
    }

    // Each update signals exactly the cells whose look changed, in blocks of
    // changed neighbours, each cell once:
    // values, bars that moved with their column's average, and heart-rate
    // colours that moved with the heart rate or the zones.
    void changedCellsSignalledInRuns_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("bars");
        for (bool bars : {false, true}) {
            const char *suffix = bars ? ", bars" : ", numbers";
            for (const char *change :
                 {"nothing", "speed", "distance", "heart rate", "zones", "off the pitch", "sprint"})
                QTest::newRow(qPrintable(QString::fromLatin1(change) + QLatin1String(suffix)))
                    << QString::fromLatin1(change) << bars;
        }
    }
    // Comparing the union of all signalled cells with the cells whose look changed checks two
    // things: no changed cell goes unsignalled, and no unchanged cell is signalled.
    void changedCellsSignalledInRuns()
    {
        QFETCH(QString, change);
        QFETCH(bool, bars);
        if (bars)
            ShowBars();
        // Zone bounds are given in hundredths of a percent: 6000 is 60 % and 8500 is 85 % of the
        // athlete's maximum. The default heart rate of 120 out of 200 sits exactly on the first
        // bound.
        FModel->SetZoneStyles({{6000, Qt::blue}, {8500, Qt::red}});
        for (int tp = 1; tp <= 5; ++tp) {
            TnukPosition *p = AddAthlete(FPositions, tp);
            // Distances 1100 to 1500 and sprint counts 1 to 5 give every athlete different values,
            // so a changed average moves each bar by a different amount.
            p->SetDistanceInM(1000 + 100 * tp);
            p->SetSprints(tp);
        }
        Update();
        // The snapshot is taken after a second, identical reply. The case "nothing" therefore
        // means a repeat of a reply already handled, not the first reply after insertion.
        Update();
        const QStringList before = Looks();
        QSignalSpy changed(FModel.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy layout(FModel.get(), &QAbstractItemModel::layoutChanged);
        QSignalSpy resets(FModel.get(), &QAbstractItemModel::modelReset);
        // Only athlete 4 changes in each case. A heart rate of 160 is 80 %, which falls in the red
        // zone instead of the blue one.
        TnukPosition *p = FPositions.Add(4);
        if (change == u"speed")
            p->SetSpeed(2);
        else if (change == u"distance")
            p->SetDistanceInM(4000);
        else if (change == u"heart rate")
            p->SetHeartbeat(160);
        else if (change == u"off the pitch") {
            p->Setx_pos(0);
            p->Sety_pos(0);
            p->SetHeartbeat(0);
        } else if (change == u"sprint")
            p->SetSprints(9);
        // Changing the zones needs no new reply. Moving the first bound to 65 % turns every 60 %
        // heart-rate cell from blue to green, and that must be signalled on its own.
        if (change == u"zones")
            FModel->SetZoneStyles({{6500, Qt::green}, {8500, Qt::red}});
        else
            Update();
        const QStringList after = Looks();
        const QSet<QPair<int, int>> expected = ChangedCells(before, after);
        QCOMPARE(Signalled(changed), expected);
        // Only "nothing" may leave every look unchanged. Every other case must change at least one
        // cell, or the test would pass without checking anything.
        QCOMPARE(change == u"nothing", expected.isEmpty());
        // Value changes must reach views only through dataChanged, never through a layout change
        // or a reset.
        QCOMPARE(layout.count(), 0);
        QCOMPARE(resets.count(), 0);
    }

    // One positions update signals a block of neighbouring rows whose same
    // cells changed as one change, not one per row or cell; an update that
    // changes nothing signals nothing.
    void changedRowsSignalledAsBlocks_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QList<int>>("athletes");
        QTest::addColumn<bool>("bars");
        QTest::addColumn<int>("signals");
        const QList<int> all{1, 2, 3, 4, 5, 6};
        QTest::newRow("nothing") << "nothing" << all << false << 0;
        QTest::newRow("speed of every athlete") << "speed" << all << false << 1;
        QTest::newRow("speed of athletes 2 to 4") << "speed" << QList<int>{2, 3, 4} << false << 1;
        QTest::newRow("speed of athletes 1, 2, 5 and 6")
            << "speed" << QList<int>{1, 2, 5, 6} << false << 2;
        // The averages row's heart rates move with them, its speed is none.
        QTest::newRow("speed and heart rate of every athlete")
            << "speed and heart rate" << all << false << 2;
        // The column's average moves every bar with it, the averages row's
        // cell too.
        QTest::newRow("distance of every athlete, bars") << "distance" << all << true << 1;
    }
    void changedRowsSignalledAsBlocks()
    {
        QFETCH(QString, change);
        QFETCH(QList<int>, athletes);
        QFETCH(bool, bars);
        QFETCH(int, signals);
        if (bars)
            ShowBars();
        // Every athlete starts at the same speed, so changing the speed of only the chosen
        // athletes changes only their speed cells.
        for (int tp = 1; tp <= 6; ++tp)
            AddAthlete(FPositions, tp)->SetSpeed(1);
        Update();
        Update();
        const QStringList before = Looks();
        QSignalSpy changed(FModel.get(), &QAbstractItemModel::dataChanged);
        for (int tp : athletes) {
            TnukPosition *p = FPositions.Add(tp);
            if (change.contains(u"speed"))
                p->SetSpeed(2);
            if (change.contains(u"heart rate"))
                p->SetHeartbeat(150);
            if (change == u"distance")
                p->SetDistanceInM(5000 + 10 * tp);
        }
        Update();
        const QStringList after = Looks();
        const QSet<QPair<int, int>> expected = ChangedCells(before, after);
        QCOMPARE(Signalled(changed), expected);
        // Besides covering the right cells, the number of signals checks that neighbouring changed
        // rows are joined into one block.
        QCOMPARE(changed.count(), signals);
    }

    // The sorting passes a block on run by run of the rows as it shows
    // them: two neighbouring rows that the sorting put apart are two
    // changes, not one range over the rows between them.
    void sortingPassesBlocksOnAsShownRuns_data()
    {
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<QList<int>>("athletes");
        QTest::addColumn<QList<int>>("runs"); // first and last shown row of each
        // Sorted by distance the athletes show as 1, 3, 2, 4 below the
        // averages row.
        QTest::newRow("unsorted, all") << false << QList<int>{1, 2, 3, 4} << QList<int>{1, 4};
        QTest::newRow("sorted, all") << true << QList<int>{1, 2, 3, 4} << QList<int>{1, 4};
        QTest::newRow("unsorted, 1 and 2") << false << QList<int>{1, 2} << QList<int>{1, 2};
        QTest::newRow("sorted, 1 and 2") << true << QList<int>{1, 2} << QList<int>{1, 1, 3, 3};
        QTest::newRow("sorted, 2 and 3") << true << QList<int>{2, 3} << QList<int>{2, 3};
    }
    void sortingPassesBlocksOnAsShownRuns()
    {
        QFETCH(bool, sorted);
        QFETCH(QList<int>, athletes);
        QFETCH(QList<int>, runs);
        const std::array<int, 4> distances{1000, 3000, 2000, 4000};
        for (int tp = 1; tp <= 4; ++tp)
            AddAthlete(FPositions, tp)->SetDistanceInM(distances[size_t(tp - 1)]);
        Update();
        if (sorted)
            FProxy->sort(ocDistance, Qt::AscendingOrder);
        // The spy watches the proxy, so its rows are the rows as shown after sorting, not source
        // rows.
        QSignalSpy changed(FProxy.get(), &QAbstractItemModel::dataChanged);
        for (int tp : athletes)
            FPositions.Add(tp)->SetSpeed(3);
        Update();
        QList<int> signalled;
        for (const QList<QVariant> &signal : changed) {
            const QModelIndex tl = signal.at(0).value<QModelIndex>();
            const QModelIndex br = signal.at(1).value<QModelIndex>();
            QCOMPARE(tl.column(), int(ocSpeed));
            QCOMPARE(br.column(), int(ocSpeed));
            signalled << tl.row() << br.row();
        }
        QCOMPARE(signalled, runs);
        for (int tp : athletes) {
            const QModelIndex shown
                = FProxy->mapFromSource(FModel->index(FModel->RowOfTransponder(tp), ocSpeed));
            // A speed of 3 m/s shows as 3 × 3.6 = 10.8 km/h in each changed row, reached through
            // the proxy's mapping.
            QCOMPARE(shown.data().toString(), QStringLiteral("10.8"));
        }
    }

    // Rows leave without the index being made anew: every other row is still
    // found by its transponder and its player, and a picture reply finds its
    // row by the player.
    void removedRowsKeepTheIndex()
    {
        for (int tp = 1; tp <= 6; ++tp)
            AddAthlete(FPositions, tp);
        Update();
        FPositions.Add(2)->SetActive(false);
        FPositions.Add(5)->SetActive(false);
        Update();
        QCOMPARE(FModel->rowCount(), 5);
        for (int r = 0; r < FModel->rowCount(); ++r) {
            const int tp = FModel->TransponderID(r);
            QCOMPARE(FModel->RowOfTransponder(tp), r);
            if (tp != 0)
                QCOMPARE(FModel->RowOfPlayer(tp + 1000), r);
        }
        QCOMPARE(FModel->RowOfTransponder(2), -1);
        QCOMPARE(FModel->RowOfPlayer(1002), -1);
        QCOMPARE(FModel->RowOfPlayer(1005), -1);

        TnukPlayer *player = FPlayers.Add(6);
        player->SetPlayerID(1006);
        player->SetPictureExists(1);
        const QByteArray photo = PngBytes(Qt::red);
        player->SetPicture(photo);
        QSignalSpy changed(FModel.get(), &QAbstractItemModel::dataChanged);
        // A picture reply for one player changes only that row's image and picture-state cells,
        // and the signals must name exactly those two cells.
        FModel->UpdatePlayerPicture(1006, &FPlayers, FUnknown);
        QCOMPARE(Value(6, ocImage).toByteArray(), photo);
        QCOMPARE(Value(6, ocPictureExists).toInt(), 1);
        const QSet<QPair<int, int>> picture{{FModel->RowOfTransponder(6), int(ocImage)},
                                            {FModel->RowOfTransponder(6), int(ocPictureExists)}};
        QCOMPARE(Signalled(changed), picture);
        // A player whose athlete changes transponder is found at the new row.
        FPositions.Add(3)->SetPlrID(1006);
        Update();
        QCOMPARE(FModel->RowOfPlayer(1006), FModel->RowOfTransponder(3));
        FPositions.Add(3)->SetPlrID(1003);
        Update();
        QCOMPARE(FModel->RowOfPlayer(1006), FModel->RowOfTransponder(6));
        QCOMPARE(FModel->RowOfPlayer(1003), FModel->RowOfTransponder(3));
    }

    // A reply without some transponders takes their rows away, run by run,
    // and leaves the other rows as they were: their values, their select
    // boxes, the row the user selected in the view, the sorting.
    void unreportedTranspondersLoseTheirRows()
    {
        for (int tp = 1; tp <= 6; ++tp)
            AddAthlete(FPositions, tp);
        Update();
        // Sorted by distance, highest first. The default distances of 1000 + tp give the shown
        // order 6, 5, 4, 3, 2, 1 below the averages row.
        FProxy->sort(ocDistance, Qt::DescendingOrder);
        QItemSelectionModel selection(FProxy.get());
        const auto proxyRowOf = [this](int aTPid) {
            return FProxy->mapFromSource(FModel->index(FModel->RowOfTransponder(aTPid), 0)).row();
        };
        selection.setCurrentIndex(FProxy->index(proxyRowOf(4), ocAthleteName),
                                  QItemSelectionModel::SelectCurrent | QItemSelectionModel::Rows);
        // Athlete 5's select box is checked by hand before the reply, to show that a user's edit
        // survives the removal of other rows.
        QVERIFY(FModel->setData(FModel->index(FModel->RowOfTransponder(5), ocSelect), Qt::Checked,
                                Qt::CheckStateRole));

        QSignalSpy resets(FModel.get(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(FModel.get(), &QAbstractItemModel::rowsRemoved);
        // A separate positions object stands for a whole new reply in which transponders 2, 3 and
        // 6 no longer appear. The distances it sets equal the defaults, so the remaining rows'
        // values do not change.
        TnukPositionsInfo next;
        for (int tp : {1, 4, 5})
            AddAthlete(next, tp)->SetDistanceInM(1000 + tp);
        FModel->UpdatePositions(next, &FPlayers, nullptr, FUnknown);

        QCOMPARE(resets.count(), 0);
        QCOMPARE(removed.count(), 2); // rows 2 and 3, then row 6
        QList<int> rows;
        for (int r = 0; r < FModel->rowCount(); ++r)
            rows << FModel->TransponderID(r);
        QCOMPARE(rows, (QList<int>{0, 1, 4, 5}));
        for (int r = 0; r < FModel->rowCount(); ++r)
            QCOMPARE(FModel->RowOfTransponder(FModel->TransponderID(r)), r);
        QCOMPARE(FModel->RowOfPlayer(1003), -1);
        QCOMPARE(FModel->RowOfPlayer(1005), FModel->RowOfTransponder(5));
        QCOMPARE(Text(4, ocDistance), QStringLiteral("1,004"));
        QCOMPARE(Value(5, ocSelect).toBool(), true);
        QCOMPARE(Value(4, ocSelect).toBool(), false);
        // The user's row is still the selected one, in the same order.
        QCOMPARE(selection.selectedRows().size(), 1);
        QCOMPARE(FProxy->mapToSource(selection.currentIndex()).row(), FModel->RowOfTransponder(4));
        QList<int> shown;
        for (int r = 0; r < FProxy->rowCount(); ++r)
            shown
                << FProxy->index(r, ocTransponderID).data(TmodOverviewModel::RawValueRole).toInt();
        // Descending by distance, the rows left show as 5, 4, 1 under the pinned averages row,
        // without any new call to sort.
        QCOMPARE(shown, (QList<int>{0, 5, 4, 1}));
    }

    void averagesRowPinnedUnderSorting_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<Qt::SortOrder>("order");
        QTest::newRow("distance up") << int(ocDistance) << Qt::AscendingOrder;
        QTest::newRow("distance down") << int(ocDistance) << Qt::DescendingOrder;
        QTest::newRow("name up") << int(ocAthleteName) << Qt::AscendingOrder;
        QTest::newRow("name down") << int(ocAthleteName) << Qt::DescendingOrder;
        QTest::newRow("vest down") << int(ocVestID) << Qt::DescendingOrder;
    }
    // Whatever the column and order, the averages row must stay at proxy row 0, both after sorting
    // and after a live update that re-sorts.
    void averagesRowPinnedUnderSorting()
    {
        QFETCH(int, column);
        QFETCH(Qt::SortOrder, order);
        AddAthlete(FPositions, 1)->SetDistanceInM(10);
        AddAthlete(FPositions, 2)->SetDistanceInM(99999);
        AddAthlete(FPositions, 3)->SetDistanceInM(500);
        Update();
        FProxy->sort(column, order);
        const auto tpAt = [this](int row) {
            return FProxy->index(row, ocTransponderID)
                .data(TmodOverviewModel::RawValueRole)
                .toInt();
        };
        QCOMPARE(tpAt(0), 0);
        // Live updates re-sort, and the averages row stays on top.
        FPositions.Add(1)->SetDistanceInM(1e7);
        AddAthlete(FPositions, 4)->SetDistanceInM(0);
        Update();
        QCOMPARE(FProxy->rowCount(), 5);
        QCOMPARE(tpAt(0), 0);
        if (column == ocDistance) {
            QCOMPARE(tpAt(1), order == Qt::AscendingOrder ? 4 : 1);
            QCOMPARE(tpAt(4), order == Qt::AscendingOrder ? 1 : 4);
        }
    }

    // One positions update is one batch: however many rows it moves, the
    // rows are put in order once at its end (a layout change walks the
    // table's filters and headers), and not at all when none moved (a layout
    // change repaints the whole table). The order is the one a fresh sort
    // gives.
    void batchSortsOnceAtItsEnd_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<Qt::SortOrder>("order");
        QTest::addColumn<int>("change"); // 0 none, 1 reverse, 2 one overtakes, 3 new athletes
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<int>("layoutChanges");
        QTest::newRow("nothing moves") << int(ocDistance) << Qt::DescendingOrder << 0 << false << 0;
        QTest::newRow("all reversed, down")
            << int(ocDistance) << Qt::DescendingOrder << 1 << false << 1;
        QTest::newRow("all reversed, up")
            << int(ocDistance) << Qt::AscendingOrder << 1 << false << 1;
        QTest::newRow("one overtakes") << int(ocDistance) << Qt::DescendingOrder << 2 << false << 1;
        QTest::newRow("new athletes") << int(ocDistance) << Qt::AscendingOrder << 3 << false << 1;
        QTest::newRow("filtered, selection changes")
            << int(ocDistance) << Qt::DescendingOrder << 1 << true << 1;
        QTest::newRow("other column sorted")
            << int(ocVestID) << Qt::AscendingOrder << 1 << false << 0;
    }
    // Forty athletes at 100 m steps, with even transponders selected. The final order must match
    // that of a new proxy sorted from scratch over the same source.
    void batchSortsOnceAtItsEnd()
    {
        QFETCH(int, column);
        QFETCH(Qt::SortOrder, order);
        QFETCH(int, change);
        QFETCH(bool, filtered);
        QFETCH(int, layoutChanges);
        constexpr int kAthletes = 40;
        for (int tp = 1; tp <= kAthletes; ++tp)
            AddAthlete(FPositions, tp)->SetDistanceInM(100 * tp);
        // 0 % 2 == 0, so this selector also keeps the averages row.
        const auto selected = [](int aTP) { return aTP % 2 == 0; };
        FModel->UpdatePositions(FPositions, &FPlayers, selected, FUnknown);
        FProxy->sort(column, order);
        FProxy->SetSelectedOnly(filtered);

        for (int tp = 1; tp <= kAthletes; ++tp) {
            if (change == 1)
                FPositions.Add(tp)->SetDistanceInM(100 * (kAthletes - tp) + 50);
            else if (change == 2 && tp == 3)
                FPositions.Add(tp)->SetDistanceInM(100 * kAthletes + 10);
            else
                FPositions.Add(tp)->SetDistanceInM(100 * tp + 1);
        }
        if (change == 3) {
            // Athlete 77 at 150 m lands between athletes 1 (101 m) and 2 (201 m), and athlete 78
            // at 1 m lands first.
            AddAthlete(FPositions, 77)->SetDistanceInM(150);
            AddAthlete(FPositions, 78)->SetDistanceInM(1);
        }
        // The selection moves to the odd athletes.
        const auto nowSelected
            = [&](int aTP) { return filtered ? aTP == 0 || aTP % 2 == 1 : selected(aTP); };
        // The spy is attached before both the selection change and the reply, so the single
        // expected layout change covers the two calls together.
        QSignalSpy layout(FProxy.get(), &QAbstractItemModel::layoutChanged);
        if (filtered)
            FModel->SetSelectedFrom(nowSelected);
        FModel->UpdatePositions(FPositions, &FPlayers, nowSelected, FUnknown);
        QCOMPARE(layout.count(), layoutChanges);

        TmodOverviewSortModel fresh;
        fresh.setSourceModel(FModel.get());
        fresh.SetSelectedOnly(filtered);
        fresh.sort(column, order);
        QCOMPARE(FProxy->rowCount(), fresh.rowCount());
        const auto tpAt = [](const QAbstractItemModel &aModel, int aRow) {
            return aModel.index(aRow, ocTransponderID)
                .data(TmodOverviewModel::RawValueRole)
                .toInt();
        };
        QCOMPARE(tpAt(*FProxy, 0), 0);
        for (int r = 0; r < FProxy->rowCount(); ++r) {
            const int tp = tpAt(*FProxy, r);
            QCOMPARE(tp, tpAt(fresh, r));
            if (filtered && tp != 0)
                QVERIFY(tp % 2 == 1);
        }
    }

    void zoneColoursAtBounds_data()
    {
        QTest::addColumn<double>("heartbeat");
        QTest::addColumn<QColor>("expected");
        // Zones up to 60 % and up to 85 % of the athlete's maximum of 200.
        QTest::newRow("below first bound") << 100.0 << QColor(Qt::blue);
        // 120 of 200 is exactly 60 %, and the bound is inclusive, so the first zone's colour
        // applies.
        QTest::newRow("at first bound") << 120.0 << QColor(Qt::blue);
        // 122 is 61 %, past the first bound, so the second zone applies. 170 is 85 % and still
        // red, while 172 is 86 %, above every zone, so no colour is set.
        QTest::newRow("just above") << 122.0 << QColor(Qt::red);
        QTest::newRow("at last bound") << 170.0 << QColor(Qt::red);
        QTest::newRow("above every zone") << 172.0 << QColor();
    }
    void zoneColoursAtBounds()
    {
        QFETCH(double, heartbeat);
        QFETCH(QColor, expected);
        FModel->SetZoneStyles({{6000, Qt::blue}, {8500, Qt::red}});
        AddAthlete(FPositions, 1)->SetHeartbeat(heartbeat);
        Update();
        const int row = FModel->RowOfTransponder(1);
        for (int column : {int(ocHBAbs), int(ocHBPerc)})
            QCOMPARE(FModel->index(row, column).data(Qt::BackgroundRole).value<QColor>(), expected);
        // Only the heart-rate columns are coloured by zone. Other columns carry no background at
        // all.
        QVERIFY(!FModel->index(row, ocDistance).data(Qt::BackgroundRole).isValid());
    }

    // With no heart rate, an athlete on the pitch at (0, 0) gets the off-field colour. An athlete
    // reported off the pitch gets no colour.
    void offFieldStyleWithoutHeartRate()
    {
        FModel->SetOffFieldColor(Qt::darkGray);
        TnukPosition *a = AddAthlete(FPositions, 1);
        a->SetHeartbeat(0);
        a->Setx_pos(0);
        a->Sety_pos(0);
        TnukPosition *b = AddAthlete(FPositions, 2);
        b->SetHeartbeat(0);
        b->Setx_pos(99999.999); // off the pitch: no coordinates written at all
        b->Sety_pos(99999.999);
        Update();
        QCOMPARE(FModel->HeartRateBackground(FModel->RowOfTransponder(1)), QColor(Qt::darkGray));
        QVERIFY(!FModel->HeartRateBackground(FModel->RowOfTransponder(2)).isValid());
    }

    void averageRelativeMaxHeartbeat_data()
    {
        QTest::addColumn<QList<int>>("athleteMax");
        QTest::addColumn<QList<int>>("heartbeatMax");
        QTest::addColumn<double>("expected");
        // An empty reply must give 0, not the result of dividing by zero. The isfinite check below
        // guards against that.
        QTest::newRow("none") << QList<int>{} << QList<int>{} << 0.0;
        QTest::newRow("one is its own value") << QList<int>{200} << QList<int>{150} << 75.0;
        // (150 / 200 + 95 / 100) / 2 = (75 + 95) / 2 = 85 %.
        QTest::newRow("mean of two") << QList<int>{200, 100} << QList<int>{150, 95} << 85.0;
        // An athlete whose maximum has not yet been reached (0) is left out, so 150 / 200 = 75 %
        // stands alone.
        QTest::newRow("no maximum yet") << QList<int>{200, 200} << QList<int>{150, 0} << 75.0;
        QTest::newRow("athlete maximum 0 left out")
            << QList<int>{0, 200} << QList<int>{180, 100} << 50.0;
        QTest::newRow("athlete maximum 10 left out")
            << QList<int>{10, 200, 11} << QList<int>{180, 100, 11} << 75.0;
    }
    void averageRelativeMaxHeartbeat()
    {
        QFETCH(QList<int>, athleteMax);
        QFETCH(QList<int>, heartbeatMax);
        QFETCH(double, expected);
        for (int i = 0; i < athleteMax.size(); ++i) {
            TnukPosition *p = AddAthlete(FPositions, i + 1);
            p->SetAthleteMaxHB(athleteMax.at(i));
            p->SetHeartbeatMax(heartbeatMax.at(i));
        }
        const double result = TmodOverviewModel::AverageRelativeMaxHeartbeat(FPositions);
        QVERIFY(std::isfinite(result));
        QCOMPARE(result, expected);
        Update();
        // The averages row's cell holds the same average rounded to a whole percent.
        QCOMPARE(FModel->Cell(0, ocMaxHBRel).toLongLong(), qint64(std::lround(expected)));
    }

    void selectedOnlyFilterKeepsCheckedRows()
    {
        for (int tp = 1; tp <= 3; ++tp)
            AddAthlete(FPositions, tp);
        // Only athlete 2 starts selected. The averages row passes the filter anyway, so two rows
        // are shown.
        FModel->UpdatePositions(
            FPositions, &FPlayers, [](int tp) { return tp == 2; }, FUnknown);
        FProxy->SetSelectedOnly(true);
        QCOMPARE(FProxy->rowCount(), 2); // the averages row and athlete 2
        QVERIFY(FModel->setData(FModel->index(FModel->RowOfTransponder(3), ocSelect), Qt::Checked,
                                Qt::CheckStateRole));
        // Checking athlete 3's box in the source takes effect in the filtered proxy at once,
        // without a new reply.
        QCOMPARE(FProxy->rowCount(), 3);
        FProxy->SetSelectedOnly(false);
        QCOMPARE(FProxy->rowCount(), 4);
        // Only the select column takes the user's edits.
        QVERIFY(!FModel->setData(FModel->index(1, ocOnField), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(FModel->flags(FModel->index(1, ocSelect)).testFlag(Qt::ItemIsUserCheckable));
        QVERIFY(!FModel->flags(FModel->index(1, ocOnField)).testFlag(Qt::ItemIsUserCheckable));
    }

    void transponderZeroNeverTakesTheAveragesRow()
    {
        AddAthlete(FPositions, 1);
        Update();
        // A real position under transponder 0, the ID the averages row uses, is added and made
        // inactive. The row count stays at two, and row 0 keeps its averages content.
        TnukPosition *zero = AddAthlete(FPositions, 0);
        zero->SetActive(false);
        Update();
        QCOMPARE(FModel->rowCount(), 2);
        QCOMPARE(FModel->DisplayText(0, ocAthleteName), QStringLiteral("Averages"));
    }
};

NUK_TEST_MAIN(tst_modOverviewModel)
#include "tst_modOverviewModel.moc"
