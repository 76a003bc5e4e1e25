// The exercise-info page against the fake tracking server on loopback,
// through the real data manager: the table built from the exercise
// information, parts and exercises that come during a recording, the
// selection filter, the bars, the look of a selected row and large mode.

#include "dxControlsSkinHelper.h"
#include "modExerciseInfo.h"
#include "nukColors.h"
#include "nukFakeHttpServer.h"
#include "nukFakeModuleManager.h"
#include "nukFakeTrackingServer.h"
#include "nukFastTimings.h"
#include "nukGUIUtils.h"
#include "nukModules.h"
#include "nukTabletConfig.h"
#include "nukTouchInput.h"
#include "nukWebInterfaceClient.h"

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

const int kWait = 20000; // generous: the machine may be loaded
const QString kRondo = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

nuksim::TSimPart SimPart(int aNumber, int aFirstTPid, int aAthletes, double aBase)
{
    nuksim::TSimPart part;
    part.number = aNumber;
    part.name = QStringLiteral("Drill %1").arg(aNumber);
    part.beginMS = 1000000 + aNumber * 100000;
    part.endMS = part.beginMS + 90000;
    part.durationMS = 90000;
    part.restTimeMS = 30000;
    for (int i = 0; i < aAthletes; ++i) {
        nuksim::TSimPartPlayer pl;
        pl.tpid = aFirstTPid + i;
        pl.playerId = 11 + i;
        pl.name = QStringLiteral("Athlete %1").arg(pl.tpid);
        for (size_t k = 0; k < pl.values.size(); ++k)
            pl.values[k] = aBase + 10 * i + double(k);
        part.players.push_back(pl);
    }
    return part;
}

int Pixels(const QImage &anImage, const QColor &aColor)
{
    int count = 0;
    for (int y = 0; y < anImage.height(); ++y) {
        for (int x = 0; x < anImage.width(); ++x)
            count += anImage.pixelColor(x, y) == aColor;
    }
    return count;
}

// The grey level of the darkest pixel: the ink of a text.
int InkGray(const QImage &anImage)
{
    int ink = 255;
    for (int y = 0; y < anImage.height(); ++y) {
        for (int x = 0; x < anImage.width(); ++x)
            ink = std::min(ink, qGray(anImage.pixel(x, y)));
    }
    return ink;
}

} // namespace

class tst_modExerciseInfo : public QObject
{
    Q_OBJECT

private:
    TnukFakeModuleManager FManager;
    std::unique_ptr<TdmGuiUtils> FGuiUtils;
    std::unique_ptr<TnukFakeTrackingServer> FServer;
    QPointer<TmodExerciseInfoFrame> FFrame;

    TmodExerciseInfoModel *Model() const { return FFrame->Model(); }
    int Row(int aTPid) const { return Model()->RowOfTransponder(aTPid); }
    double Cell(int aTPid, int aPartID, TnukSummaryValuesEnum soe) const
    {
        return Model()->Value(Row(aTPid), Model()->ColumnOf(aPartID, soe));
    }
    // Where an athlete's cell is drawn in the grid, by the part that shows
    // it (the fixed band, the pinned row or the body); empty out of view.
    QRect CellRect(int aTPid, int aColumn) const
    {
        return FFrame->Grid()->CellRect(
            FFrame->Filter()->mapFromSource(Model()->index(Row(aTPid), aColumn)));
    }
    // The widget under a point of the grid, and the point in its terms.
    std::pair<QWidget *, QPoint> At(const QPoint &aPoint) const
    {
        QWidget *w = FFrame->Grid()->childAt(aPoint);
        return {w, w ? w->mapFrom(FFrame->Grid(), aPoint) : QPoint()};
    }
    void ClickCell(int aTPid, int aColumn, QPoint anOffset = {})
    {
        const QRect cell = CellRect(aTPid, aColumn);
        QVERIFY(!cell.isEmpty());
        const auto [w, pos] = At(cell.center() + anOffset);
        QVERIFY(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, pos);
    }
    QColor PixelAt(const QPoint &aPoint) const
    {
        return FFrame->Grid()->grab().toImage().pixelColor(aPoint);
    }
    // The athlete in a row of the body, as the table shows it sorted.
    int BodyTPid(int aRow) const
    {
        return FFrame->Grid()
            ->BodyModel()
            ->index(aRow, ecTPid)
            .data(TmodExerciseInfoModel::RawValueRole)
            .toInt();
    }
    int CurrentTPid() const
    {
        return FFrame->Grid()
            ->CurrentIndex()
            .siblingAtColumn(ecTPid)
            .data(TmodExerciseInfoModel::RawValueRole)
            .toInt();
    }
    // Every summary value shown and 30 athletes in two parts, on a small
    // page: the table scrolls both ways.
    void ShowLargeTable()
    {
        for (const TnukSummaryValuesEnum soe : SummaryValues)
            TabletConfig()->ExerciseInfoOptions()->GetValue(soe)->SetVisible(true);
        FServer->withState([](nuksim::TSimState &s) {
            s.exercises[0].parts = {SimPart(1, 101, 30, 100), SimPart(2, 101, 30, 300)};
        });
        FFrame->resize(800, 420);
        FFrame->show();
        FFrame->signalModuleSelect(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(Model()->rowCount(), 31, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!std::isnan(Cell(130, 10002, soeDistance)), kWait);
        QVERIFY(QTest::qWaitForWindowExposed(FFrame));
        // Laid out: the pinned row as wide as the body beside its scroll bar.
        TnukFrozenTableView *grid = FFrame->Grid();
        QTRY_VERIFY(grid->Body()->verticalScrollBar()->isVisible());
        QTRY_COMPARE(grid->Top()->viewport()->width(), grid->Body()->viewport()->width());
    }
    // The page shown, and the table filled with both parts of the sample.
    void ShowTable()
    {
        FFrame->show();
        FFrame->signalModuleSelect(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(Cell(103, 10002, soeDistance), 220.0, kWait);
    }

private Q_SLOTS:
    void initTestCase()
    {
        FGuiUtils = std::make_unique<TdmGuiUtils>();
        ModuleManager.store(&FManager);
        FServer = std::make_unique<TnukFakeTrackingServer>();
        QVERIFY(FServer->isRunning());
        TabletConfig()->SetSelectedServer(TabletConfig()->AddAvailableServer(
            QStringLiteral("fake"), QStringLiteral("127.0.0.1"), FServer->port(), true, QString()));
    }
    void cleanupTestCase()
    {
        DataManager.reset();
        FServer.reset();
        ModuleManager.store(nullptr);
    }
    void init()
    {
        FManager.Selected.clear();
        for (const TnukSummaryValuesEnum soe : SummaryValues)
            TabletConfig()->ExerciseInfoOptions()->GetValue(soe)->SetVisible(
                soe == soeDistance || soe == soeHID || soe == soeHIHBTime);
        TabletConfig()->ExerciseInfoOptions()->SetOnlyNumbersInTable(false);
        FServer->loadSample();
        FServer->clearRequests();
        // A data manager of its own per test, so no data set carries over.
        DataManager = std::make_unique<TnukWebInterfaceClient>(FastTimings(50, 50));
        FFrame = CreateModuleFrame<TmodExerciseInfoFrame>(nullptr, nullptr);
        FFrame->resize(1400, 600);
    }
    void cleanup()
    {
        if (FFrame)
            FFrame->signalModuleUnselect(nullptr);
        delete FFrame;
        DataManager.reset();
    }

    void tableFromTheServer()
    {
        QAbstractItemModelTester modelTester(Model());
        QAbstractItemModelTester filterTester(FFrame->Filter());
        QSignalSpy resets(Model(), &QAbstractItemModel::modelReset);
        ShowTable();
        // The data manager fetched the athletes' values part by part.
        const QByteArrayList bodies = FServer->bodies(QStringLiteral("GetExerciseInfo"));
        QVERIFY(bodies.join().contains("{\"GetExerciseInfo\":\"\" }"));
        QVERIFY(bodies.join().contains("\"ExerciseGUID\":\"" + kRondo.toLatin1()
                                       + "\", \"PartID\" :1"));
        QVERIFY(bodies.join().contains("\"ExerciseGUID\":\"" + kRondo.toLatin1()
                                       + "\", \"PartID\" :2"));

        QCOMPARE(Model()->rowCount(), 4);
        QCOMPARE(Model()->TransponderID(0), 0);
        QCOMPARE(Model()->index(0, ecAthleteName).data().toString(), QStringLiteral("Average"));
        QCOMPARE(Model()->index(Row(101), ecAthleteName).data().toString(),
                 QStringLiteral("Anna Berg"));
        QCOMPARE(Model()->columnCount(), ecFixedCount + 2 * 3);
        const TnukHeaderBand rondo = Model()->Band(Model()->BandIndex(1));
        QCOMPARE(rondo.Caption, QStringLiteral("Rondo"));
        QCOMPARE(Model()->Band(Model()->BandIndex(10002, 1)).Caption, QStringLiteral("Part 2"));
        QCOMPARE(
            Model()->Band(Model()->BandIndex(TmodExerciseInfoModel::TimeBandTag, 10002)).Caption,
            QStringLiteral("Time: 07:30"));
        // Values as sent, HI HR time in minutes; the averages on top.
        QCOMPARE(Cell(101, 10001, soeDistance), 100.0);
        QCOMPARE(Cell(102, 10002, soeHID), 211.0);
        QCOMPARE(Cell(101, 10001, soeHIHBTime), 0.0); // 111 ms
        QCOMPARE(Model()->Value(0, Model()->ColumnOf(10001, soeDistance)), 110.0);
        // Pictures: the player's own once the players are known, else the
        // placeholder; the lookup is repeated while the state is unknown.
        const auto pictureState = [this](int aTPid) {
            return Model()
                ->index(Row(aTPid), ecPictureExists)
                .data(TmodExerciseInfoModel::RawValueRole)
                .toInt();
        };
        const auto image = [this](int aTPid) {
            return Model()
                ->index(Row(aTPid), ecAthleteImage)
                .data(TmodExerciseInfoModel::RawValueRole)
                .toByteArray();
        };
        QTRY_COMPARE_WITH_TIMEOUT(pictureState(101), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(pictureState(102), 0, kWait);
        QVERIFY(image(101) != GetUnknownAthleteImage());
        QVERIFY(!Model()
                     ->index(Row(101), ecAthleteImage)
                     .data(TmodExerciseInfoModel::PictureRole)
                     .value<QImage>()
                     .isNull());
        QCOMPARE(image(102), GetUnknownAthleteImage());

        // The header shows the band rows over the columns, the parts side by
        // side under their exercise.
        TmodExerciseInfoHeader *header = FFrame->Header();
        QCOMPARE(header->BandsHeight(), 4 * header->BandRowHeight());
        const QRect exercise = header->BandRect(Model()->BandIndex(1));
        const QRect part1 = header->BandRect(Model()->BandIndex(10001, 1));
        const QRect part2 = header->BandRect(Model()->BandIndex(10002, 1));
        QCOMPARE(part1.left(), exercise.left());
        QCOMPARE(part2.left(), part1.right() + 1);
        QCOMPARE(part2.right(), exercise.right());
        QCOMPARE(part1.top(), header->BandRowHeight());
        QCOMPARE(header->BandAt(part2.center()), Model()->BandIndex(10002, 1));
        const QRect athletes = header->BandRect(Model()->BandIndex(0));
        QCOMPARE(athletes.height(), header->BandsHeight());

        // An exercise hidden in the markers page hides its band and columns
        // and brings them back when shown again.
        TnukExerciseInfo *rondoInfo = DataManager->GetDataSetInfo()->ExerciseInfoByID(1);
        rondoInfo->SetVisible(false);
        FFrame->FillFromDataSet();
        QVERIFY(header->isSectionHidden(ecFixedCount));
        QVERIFY(header->BandRect(Model()->BandIndex(10001, 1)).isEmpty());
        rondoInfo->SetVisible(true);
        FFrame->FillFromDataSet();
        QVERIFY(!header->isSectionHidden(ecFixedCount));
        QVERIFY(!header->isSectionHidden(ecFixedCount + 5));
        QVERIFY(header->isSectionHidden(ecTPid));
        // The fixed band's header shows its own columns only, also when an
        // exercise comes back, and paints the band "Athletes" alone.
        TmodExerciseInfoHeader *band = FFrame->FrozenHeader();
        QVERIFY(band->isSectionHidden(ecFixedCount));
        QVERIFY(band->isSectionHidden(ecFixedCount + 5));
        QVERIFY(!band->isSectionHidden(ecAthleteName));
        QCOMPARE(band->BandRect(Model()->BandIndex(0)), athletes);
        QVERIFY(band->BandRect(Model()->BandIndex(1)).isEmpty());
        QCOMPARE(header->BandRect(Model()->BandIndex(10001, 1)), part1);
        QCOMPARE(resets.count(), 0);
    }

    // Switched to a server where nothing listens, the table keeps no athlete
    // and no exercise of the server before; they come again from the
    // answering server.
    void deadServerLeavesNoAthleteRow()
    {
        ShowTable();
        TnukAvailableServer *live = TabletConfig()->SelectedServer();
        TnukAvailableServer *dead = TabletConfig()->AddAvailableServer(
            QStringLiteral("dead"), QStringLiteral("127.0.0.1"), TnukFakeHttpServer::unusedPort(),
            false, QString());
        const auto switchTo = [](TnukAvailableServer *aServer) {
            TabletConfig()->SetSelectedServer(aServer);
            DataManager->DoSystemStateReset();
            DataManager->DoPing();
        };
        // Whatever the checks below find, the next test talks to the live server.
        const auto backToLive = qScopeGuard([&] { switchTo(live); });
        switchTo(dead);
        QTRY_COMPARE_WITH_TIMEOUT(Model()->rowCount(), 1, kWait);
        QCOMPARE(Model()->TransponderID(0), 0);
        QCOMPARE(Model()->columnCount(), int(ecFixedCount));
        QCOMPARE(Model()->BandIndex(1), -1);

        switchTo(live);
        QTRY_COMPARE_WITH_TIMEOUT(Cell(103, 10002, soeDistance), 220.0, kWait);
        QCOMPARE(Model()->rowCount(), 4);
    }

    // With every value's "Visible" off, the exercise, part, "Time: " and
    // "Rest: " bands are still drawn, in the part's colour with its frame.
    void bandsDrawnWithoutAnyValueShown()
    {
        for (const TnukSummaryValuesEnum soe : SummaryValues)
            TabletConfig()->ExerciseInfoOptions()->GetValue(soe)->SetVisible(false);
        FFrame->show();
        FFrame->signalModuleSelect(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(Model()->rowCount(), 4, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(Model()->BandIndex(10002, 1) >= 0, true, kWait);
        QVERIFY(QTest::qWaitForWindowExposed(FFrame));
        TmodExerciseInfoHeader *header = FFrame->Header();
        const QImage shot = header->viewport()->grab().toImage();
        const QRect exercise = header->BandRect(Model()->BandIndex(1));
        QVERIFY(!exercise.isEmpty());
        int partNumber = 0;
        for (const int part : {10001, 10002}) {
            const QRect band = header->BandRect(Model()->BandIndex(part, 1));
            const QRect time
                = header->BandRect(Model()->BandIndex(TmodExerciseInfoModel::TimeBandTag, part));
            // The "Rest: " band under this part's "Time: " band.
            int restIndex = -1;
            for (int b = 0; b < Model()->BandCount(); ++b) {
                const TnukHeaderBand candidate = Model()->Band(b);
                if (candidate.Tag == TmodExerciseInfoModel::RestBandTag
                    && candidate.FirstColumn
                           == Model()->Band(Model()->BandIndex(part, 1)).FirstColumn)
                    restIndex = b;
            }
            QVERIFY(restIndex >= 0);
            const QRect rest = header->BandRect(restIndex);
            for (const QRect &r : {band, time, rest}) {
                QVERIFY(!r.isEmpty());
                QCOMPARE(r.left(), band.left());
                QCOMPARE(r.width(), band.width());
                // Inside the black frame: the part's colour.
                QCOMPARE(shot.pixelColor(r.left() + 6, r.top() + 3),
                         ExerciseInfoPartColor(partNumber));
            }
            // Wide enough for the time captions, which are not cut.
            QFont bold = header->font();
            bold.setBold(true);
            const QString caption
                = Model()
                      ->Band(Model()->BandIndex(TmodExerciseInfoModel::TimeBandTag, part))
                      .Caption;
            QVERIFY2(time.width() > QFontMetrics(bold).horizontalAdvance(caption),
                     qPrintable(caption));
            QCOMPARE(band.top(), exercise.bottom() + 1);
            QCOMPARE(time.top(), band.bottom() + 1);
            QCOMPARE(rest.top(), time.bottom() + 1);
            ++partNumber;
        }
        QCOMPARE(Model()->index(Row(101), ecAthleteName).data().toString(),
                 QStringLiteral("Anna Berg"));
    }

    void partsAndExercisesArriveDuringARecording()
    {
        // The recording has one part so far.
        FServer->withState([](nuksim::TSimState &s) { s.exercises[0].parts.pop_back(); });
        FFrame->show();
        FFrame->signalModuleSelect(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(Cell(103, 10001, soeDistance), 120.0, kWait);
        // The pictures settled, so that only values change from here on.
        QTRY_COMPARE_WITH_TIMEOUT(Model()
                                      ->index(Row(101), ecPictureExists)
                                      .data(TmodExerciseInfoModel::RawValueRole)
                                      .toInt(),
                                  1, kWait);
        QAbstractItemModelTester modelTester(Model());
        QSignalSpy inserted(Model(), &QAbstractItemModel::columnsInserted);
        QSignalSpy changed(Model(), &QAbstractItemModel::dataChanged);
        QSignalSpy resets(Model(), &QAbstractItemModel::modelReset);
        QCOMPARE(Model()->columnCount(), ecFixedCount + 3);

        // An exercise added: its band and columns follow the first one's.
        FServer->withState([](nuksim::TSimState &s) {
            nuksim::TSimExercise x;
            x.guid = QStringLiteral("1A2B3C4D-0000-4000-8000-00000000000A");
            x.id = 2;
            x.name = QStringLiteral("Sprints");
            x.parts = {SimPart(1, 101, 3, 400), SimPart(2, 101, 4, 500)};
            s.exercises.push_back(x);
        });
        QTRY_COMPARE_WITH_TIMEOUT(Cell(104, 20002, soeDistance), 530.0, kWait);
        QCOMPARE(Model()->rowCount(), 5);
        QCOMPARE(Model()->Band(Model()->BandIndex(2)).FirstColumn, ecFixedCount + 3);
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.at(0).at(1).toInt(), ecFixedCount + 3);

        // The first exercise's second part: its columns go between the two
        // exercises, the cells held stay as they were, and the sorting stays
        // on the column it was on, wherever that went.
        FFrame->Header()->setSortIndicator(Model()->ColumnOf(20002, soeDistance),
                                           Qt::DescendingOrder);
        inserted.clear();
        changed.clear();
        FServer->withState(
            [](nuksim::TSimState &s) { s.exercises[0].parts.push_back(SimPart(2, 101, 3, 700)); });
        QTRY_COMPARE_WITH_TIMEOUT(Cell(102, 10002, soeDistance), 710.0, kWait);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), ecFixedCount + 3);
        QCOMPARE(Model()->Band(Model()->BandIndex(2)).FirstColumn, ecFixedCount + 6);
        QCOMPARE(Cell(103, 10001, soeDistance), 120.0);
        QCOMPARE(Cell(104, 20002, soeDistance), 530.0);
        for (const QList<QVariant> &signal : std::as_const(changed)) {
            const int first = signal.at(0).toModelIndex().column();
            const int last = signal.at(1).toModelIndex().column();
            QVERIFY2(first >= ecFixedCount + 3 && last < ecFixedCount + 6,
                     "only the new part's cells change");
        }
        QCOMPARE(FFrame->Filter()->sortColumn(), Model()->ColumnOf(20002, soeDistance));
        QCOMPARE(FFrame->Header()->sortIndicatorSection(), Model()->ColumnOf(20002, soeDistance));
        QCOMPARE(BodyTPid(0), 104);
        // New columns have the width of their time.
        QCOMPARE(FFrame->Header()->sectionSize(ecFixedCount + 3),
                 TmodExerciseInfoModel::ValueColumnWidth);
        QCOMPARE(resets.count(), 0);
    }

    void selectHeaderFiltersTheSelection()
    {
        ShowTable();
        // The select column lies in the fixed band, under the band's header.
        TmodExerciseInfoHeader *header = FFrame->FrozenHeader();
        const QPoint selectHeader(header->sectionViewportPosition(ecSelect) + 5,
                                  header->BandsHeight() + 5);
        // A press on the band rows is no click of the column below.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(selectHeader.x(), 5));
        QVERIFY(!FFrame->FilterOn());
        // Nothing checked: the average row's own id is the selection.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, selectHeader);
        QVERIFY(FFrame->FilterOn());
        QVERIFY(FFrame->Header()->FilterShown());
        QVERIFY(header->FilterShown());
        QCOMPARE(FManager.Selected, QList<int>{0});
        QCOMPARE(FFrame->Filter()->rowCount(), 1);
        FFrame->btvLiveSelectHeaderClick();
        QVERIFY(!FFrame->FilterOn());
        QVERIFY(!FFrame->Header()->FilterShown());
        QVERIFY(FManager.Selected.isEmpty());
        QCOMPARE(FFrame->Filter()->rowCount(), 4);

        // A tap anywhere on an athlete's select cell checks it.
        const QRect cell = CellRect(102, ecSelect);
        ClickCell(102, ecSelect, QPoint(3, 3) - (cell.center() - cell.topLeft()));
        QVERIFY(Model()->IsSelected(Row(102)));
        FFrame->btvLiveSelectHeaderClick();
        QCOMPARE(FManager.Selected, (QList<int>{0, 102}));
        QCOMPARE(FFrame->Filter()->rowCount(), 2);

        // Selecting the page again takes the shared selection over.
        FFrame->signalModuleUnselect(nullptr);
        FManager.Selected = {103};
        FFrame->signalModuleSelect(nullptr);
        QVERIFY(FFrame->FilterOn());
        QTRY_COMPARE_WITH_TIMEOUT(Row(103) > 0 && Model()->IsSelected(Row(103)), true, kWait);
        FFrame->signalModuleUnselect(nullptr);
        FManager.Selected.clear();
        FFrame->signalModuleSelect(nullptr);
        QVERIFY(!FFrame->FilterOn());
    }

    void barsCompareInTheCellsUnit()
    {
        TnukExerciseInfoColumn *options
            = TabletConfig()->ExerciseInfoOptions()->GetValue(soeHIHBTime);
        options->SetColor(int(RGBToColor(255, 0, 0)));
        options->SetDeviation(100);
        // 1, 2 and 6 minutes: 3 on average.
        FServer->withState([](nuksim::TSimState &s) {
            for (auto &part : s.exercises[0].parts)
                for (size_t i = 0; i < part.players.size(); ++i)
                    part.players[i].values[11] = std::array<double, 3>{60000, 120000, 360000}[i];
        });
        ShowTable();
        const int column = Model()->ColumnOf(10001, soeHIHBTime);
        QCOMPARE(Model()->Value(0, column), 3.0);
        const QImage image = FFrame->Grid()->grab().toImage();
        const auto pixel = [&](int aTPid, int aPercent) {
            const QRect cell = CellRect(aTPid, column);
            return image.pixelColor(cell.left() + cell.width() * aPercent / 100, cell.center().y());
        };
        const QColor red(255, 0, 0);
        // 6 minutes lie 100 % above 3: a run to the right, nothing left.
        QCOMPARE(pixel(103, 90), red);
        QVERIFY(pixel(103, 25) != red);
        // 1 minute lies below: the run goes left (16 % to 49 %).
        QCOMPARE(pixel(101, 40), red);
        QVERIFY(pixel(101, 75) != red);
        // The average row is all option colour.
        QCOMPARE(pixel(0, 10), red);
    }

    void largeModeEnlargesThePage()
    {
        ShowTable();
        TnukFrozenTableView *grid = FFrame->Grid();
        const int row = grid->RowHeight();
        QVERIFY(row >= TmodExerciseInfoFrame::TouchRowHeight);
        const int select = FFrame->Header()->sectionSize(ecSelect);
        const int headerHeight = FFrame->Header()->height();
        const int value = FFrame->Header()->sectionSize(ecFixedCount);
        const QRect average = CellRect(0, ecAthleteName);
        FFrame->signalAfterScaling(2.0);
        QVERIFY(FFrame->LargeMode());
        QVERIFY(grid->RowHeight() >= 2 * TmodExerciseInfoFrame::TouchRowHeight);
        QCOMPARE(grid->Body()->verticalHeader()->defaultSectionSize(), grid->RowHeight());
        QCOMPARE(FFrame->Header()->sectionSize(ecSelect), 2 * select);
        QCOMPARE(FFrame->FrozenHeader()->sectionSize(ecSelect), 2 * select);
        QVERIFY(FFrame->Header()->height() >= 2 * headerHeight - 1);
        // Both headers and the pinned row grow together: the average row
        // sits below the taller header, at its new height, in the band too.
        QCOMPARE(FFrame->FrozenHeader()->height(), FFrame->Header()->height());
        QTRY_COMPARE(CellRect(0, ecAthleteName).top(), FFrame->Header()->height());
        QCOMPARE(CellRect(0, ecAthleteName).height(), grid->RowHeight());
        QCOMPARE(CellRect(0, ecFixedCount).top(), FFrame->Header()->height());
        QTRY_VERIFY(CellRect(101, ecAthleteName).top()
                    >= FFrame->Header()->height() + grid->RowHeight());
        // The value columns already shown grow with their text, so no value
        // is cut while the page stays shown, and shrink back after.
        QCOMPARE(FFrame->Header()->sectionSize(ecFixedCount), 2 * value);
        FFrame->signalAfterScaling(0.5);
        QVERIFY(!FFrame->LargeMode());
        QCOMPARE(grid->RowHeight(), row);
        QCOMPARE(FFrame->Header()->sectionSize(ecFixedCount), value);
        QTRY_COMPARE(CellRect(0, ecAthleteName), average);
    }

    void bandAndAverageRowStayInPlace()
    {
        ShowLargeTable();
        TnukFrozenTableView *grid = FFrame->Grid();
        QScrollBar *across = grid->Body()->horizontalScrollBar();
        QScrollBar *down = grid->Body()->verticalScrollBar();
        QTRY_VERIFY(across->maximum() > 1000);
        QVERIFY(down->maximum() > 200);
        const int lastColumn = Model()->columnCount() - 1;
        const QRect select = CellRect(105, ecSelect);
        const QRect name = CellRect(105, ecAthleteName);
        const QRect averageName = CellRect(0, ecAthleteName);
        const QRect averageValue = CellRect(0, ecFixedCount);
        QCOMPARE(select.left(), 0);
        QVERIFY(CellRect(105, lastColumn).isEmpty());

        // To the far right: the band stays at the left edge, in the body,
        // the pinned row and the header alike; the last part comes into view.
        across->setValue(across->maximum());
        QCOMPARE(grid->Top()->horizontalScrollBar()->value(), across->maximum());
        QCOMPARE(CellRect(105, ecSelect), select);
        QCOMPARE(CellRect(105, ecAthleteName), name);
        QCOMPARE(CellRect(0, ecAthleteName), averageName);
        QCOMPARE(FFrame->FrozenHeader()->BandRect(Model()->BandIndex(0)).left(), 0);
        QVERIFY(CellRect(0, ecFixedCount).isEmpty());
        const QRect last = CellRect(105, lastColumn);
        QVERIFY(!last.isEmpty());
        QCOMPARE(last.right(), grid->Body()->viewport()->width() - 1);
        QCOMPARE(CellRect(0, lastColumn).left(), last.left());
        QCOMPARE(FFrame->Header()->sectionViewportPosition(lastColumn), last.left());
        // What shows at the band's place is the band: the average row's grey
        // name cell and the athlete's name, not a scrolled value column.
        QCOMPARE(PixelAt(averageName.topRight() + QPoint(-2, 3)), QColor(0xF6, 0xF6, 0xF6));
        QCOMPARE(At(name.center()).first->parentWidget(), grid->FrozenBody());

        // Sorted on the last part's distance, longest first: the average row
        // stays on top, in place. (White headers, to see the sorting on.)
        for (const TnukSummaryValuesEnum soe : {soeDistance, soeHID})
            TabletConfig()->ExerciseInfoOptions()->GetValue(soe)->SetColor(
                int(RGBToColor(255, 255, 255)));
        const int distance = Model()->ColumnOf(10002, soeDistance);
        across->setValue(FFrame->Header()->sectionPosition(distance) - 200);
        TmodExerciseInfoHeader *header = FFrame->Header();
        const QPoint onDistance(header->sectionViewportPosition(distance) + 10,
                                header->height() - 5);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onDistance);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onDistance);
        QCOMPARE(header->sortIndicatorSection(), distance);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        // The sorted column's header shows it in its bottom right corner.
        const QImage headerImage = header->grab().toImage();
        const auto corner = [&](int aColumn) {
            const int size = std::max(6, (header->ColumnHeaderHeight() - 2) / 4);
            return headerImage.pixelColor(header->sectionViewportPosition(aColumn)
                                              + header->sectionSize(aColumn) - 6 - size / 2,
                                          header->height() - 3 - size / 2);
        };
        QCOMPARE(corner(distance), QColor(Qt::black));
        QCOMPARE(corner(distance + 1), QColor(Qt::white));
        QCOMPARE(grid->PinnedModel()->rowCount(), 1);
        QCOMPARE(BodyTPid(0), 130);
        QCOMPARE(BodyTPid(29), 101);
        QCOMPARE(CellRect(0, ecAthleteName), averageName);

        // Down to the end: the average row stays, the athletes move up.
        const QRect top = CellRect(130, ecAthleteName);
        down->setValue(down->maximum());
        QCOMPARE(grid->FrozenBody()->verticalScrollBar()->value(), down->maximum());
        QCOMPARE(CellRect(0, ecAthleteName), averageName);
        QCOMPARE(CellRect(0, distance).top(), averageValue.top());
        QVERIFY(CellRect(130, ecAthleteName).isEmpty());
        QCOMPARE(CellRect(101, ecAthleteName).left(), top.left());
        QCOMPARE(PixelAt(averageName.topRight() + QPoint(-2, 3)), QColor(0xF6, 0xF6, 0xF6));

        // The select column does not sort: its clicks switch the filter on
        // and off and keep the sorting. The name sorts from the band's
        // header.
        TmodExerciseInfoHeader *band = FFrame->FrozenHeader();
        const int columnRow = band->BandsHeight() + 5;
        for (const bool on : {true, false}) {
            QTest::mouseClick(band->viewport(), Qt::LeftButton, {},
                              QPoint(band->sectionViewportPosition(ecSelect) + 5, columnRow));
            QCOMPARE(FFrame->FilterOn(), on);
            QCOMPARE(header->sortIndicatorSection(), distance);
            QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        }
        QCOMPARE(BodyTPid(0), 130);
        QTest::mouseClick(band->viewport(), Qt::LeftButton, {},
                          QPoint(band->sectionViewportPosition(ecAthleteName) + 5, columnRow));
        QCOMPARE(header->sortIndicatorSection(), int(ecAthleteName));
        QCOMPARE(band->sortIndicatorSection(), int(ecAthleteName));
        QVERIFY(band->isSortIndicatorShown());
        QCOMPARE(BodyTPid(0), 101);
        QCOMPARE(grid->PinnedModel()->rowCount(), 1);
    }

    // A tap on the header, in its bands or on a column's caption, leaves the
    // table where the finger scrolled it.
    void headerTapKeepsTheSidewaysScroll_data()
    {
        QTest::addColumn<bool>("inFixedBand");
        QTest::addColumn<bool>("inBands");
        QTest::addColumn<int>("column"); // < 0: the second part's distance
        QTest::newRow("part band") << false << true << -1;
        QTest::newRow("value caption, sorts") << false << false << -1;
        QTest::newRow("band Athletes") << true << true << int(ecAthleteName);
        QTest::newRow("name caption, sorts") << true << false << int(ecAthleteName);
        QTest::newRow("select caption, filters") << true << false << int(ecSelect);
    }
    void headerTapKeepsTheSidewaysScroll()
    {
        QFETCH(bool, inFixedBand);
        QFETCH(bool, inBands);
        QFETCH(int, column);
        ShowLargeTable();
        const int distance = Model()->ColumnOf(10002, soeDistance);
        if (column < 0)
            column = distance;
        QScrollBar *across = FFrame->Grid()->Body()->horizontalScrollBar();
        // An athlete chosen by a tap on one of his values in the first part.
        const int firstPart = Model()->ColumnOf(10001, soeHID);
        across->setValue(FFrame->Header()->sectionPosition(firstPart) - 300);
        ClickCell(102, firstPart);
        QCOMPARE(CurrentTPid(), 102);
        // Swiped further, as a finger does.
        FFrame->activateWindow();
        const QRect from = CellRect(103, firstPart);
        SwipeOver(FFrame->windowHandle(), FFrame->Grid()->mapTo(FFrame, from.center()),
                  QPoint(-300, 0));
        QTRY_VERIFY_WITH_TIMEOUT(ScrollersAtRest(), 10000);
        const int scrolled = across->value();
        QVERIFY(scrolled > 0);
        TmodExerciseInfoHeader *header = inFixedBand ? FFrame->FrozenHeader() : FFrame->Header();
        const int y = inBands ? header->BandsHeight() - 3 : header->height() - 5;
        const QPoint at(header->sectionViewportPosition(column) + 10, y);
        const QPoint inWindow = header->viewport()->mapTo(FFrame, at);
        // A filter that leaves too few rows to scroll takes the vertical
        // scroll bar away: the grid is wider then, and its range shorter, so
        // a fling that went to the end ends at the new end.
        int lowest = across->maximum();
        QObject watch;
        connect(across, &QScrollBar::rangeChanged, &watch,
                [&lowest](int, int aMaximum) { lowest = qMin(lowest, aMaximum); });
        const auto kept = [scrolled, &lowest] { return qMin(scrolled, lowest); };
        QTest::mouseClick(FFrame->windowHandle(), Qt::LeftButton, {}, inWindow);
        QTest::qWait(100);
        QCOMPARE(across->value(), kept());
        QCOMPARE(FFrame->Grid()->Top()->horizontalScrollBar()->value(), kept());
        QTest::mouseClick(FFrame->windowHandle(), Qt::LeftButton, {}, inWindow);
        QTest::qWait(100);
        QCoreApplication::processEvents();
        QCOMPARE(across->value(), kept());
    }

    void sortingSurvivesAStartOfTheTable()
    {
        ShowLargeTable();
        const int distance = Model()->ColumnOf(10002, soeDistance);
        FFrame->Header()->setSortIndicator(distance, Qt::DescendingOrder);
        QCOMPARE(FFrame->Filter()->sortColumn(), distance);
        // Selecting the page again starts the table afresh: the part's column
        // goes and comes back, and the sorting with it.
        FFrame->signalModuleUnselect(nullptr);
        FFrame->signalModuleSelect(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!std::isnan(Cell(130, 10002, soeDistance)), kWait);
        QCOMPARE(Model()->ColumnOf(10002, soeDistance), distance);
        QCOMPARE(FFrame->Filter()->sortColumn(), distance);
        QCOMPARE(FFrame->Filter()->sortOrder(), Qt::DescendingOrder);
        QCOMPARE(FFrame->Header()->sortIndicatorSection(), distance);
        QCOMPARE(BodyTPid(0), 130);
        // Settings stored: the columns go until the next reply; the sorting
        // shows nowhere meanwhile and returns with them.
        FFrame->AfterConfigChanged();
        QCOMPARE(FFrame->Header()->sortIndicatorSection(), -1);
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->Filter()->sortColumn(), distance, kWait);
    }

    void clickSelectsTheAthlete_data()
    {
        QTest::addColumn<bool>("scrolled");
        QTest::addColumn<bool>("inBand");
        QTest::addColumn<int>("tpid");
        // Longest distance first: 130, 129, 128... from the top.
        QTest::newRow("name in the band") << false << true << 129;
        QTest::newRow("name, table scrolled") << true << true << 128;
        QTest::newRow("value, table scrolled") << true << false << 127;
    }
    void clickSelectsTheAthlete()
    {
        QFETCH(bool, scrolled);
        QFETCH(bool, inBand);
        QFETCH(int, tpid);
        ShowLargeTable();
        // Sorted against the rows' order, so that the view's rows are not
        // the model's.
        FFrame->Header()->setSortIndicator(Model()->ColumnOf(10001, soeDistance),
                                           Qt::DescendingOrder);
        const int column = inBand ? int(ecAthleteName) : Model()->ColumnOf(10002, soeHID);
        QScrollBar *across = FFrame->Grid()->Body()->horizontalScrollBar();
        if (scrolled)
            across->setValue(FFrame->Header()->sectionPosition(column) - 300);
        if (!inBand)
            QVERIFY(CellRect(tpid, ecFixedCount).isEmpty());
        ClickCell(tpid, column);
        QCOMPARE(CurrentTPid(), tpid);
        const QModelIndex body = FFrame->Grid()->BodyModel()->mapFromSource(
            FFrame->Filter()->mapFromSource(Model()->index(Row(tpid), 0)));
        QVERIFY(FFrame->Grid()->Body()->selectionModel()->isRowSelected(body.row(), {}));
        QVERIFY(!Model()->IsSelected(Row(tpid)));
        // The average row takes the selection over.
        ClickCell(0, column);
        QCOMPARE(CurrentTPid(), 0);
        QVERIFY(!FFrame->Grid()->Body()->selectionModel()->hasSelection());
    }

    // A tap selects an athlete's row without covering it in the selection
    // colour: green and red stay, the values stay in the text colour over
    // the light bars, and the selection frames the row.
    void selectedRowKeepsItsColoursAndStaysReadable_data()
    {
        QTest::addColumn<bool>("skinned");
        QTest::newRow("plain") << false;
        QTest::newRow("skin style sheet") << true;
    }
    void selectedRowKeepsItsColoursAndStaysReadable()
    {
        QFETCH(bool, skinned);
        qApp->setStyleSheet(skinned ? nukSkins::StyleSheet(nukSkins::SkinNames().constFirst())
                                    : QString());
        const QColor light(0xC8, 0xF0, 0xC8); // as light as option colours are
        TnukExerciseInfoOptions *options = TabletConfig()->ExerciseInfoOptions();
        const double distanceDeviation = options->GetValue(soeDistance)->Deviation();
        const double hidDeviation = options->GetValue(soeHID)->Deviation();
        for (const TnukSummaryValuesEnum soe : {soeDistance, soeHID})
            options->GetValue(soe)->SetColor(
                int(RGBToColor(light.red(), light.green(), light.blue())));
        options->GetValue(soeDistance)->SetDeviation(1);
        options->GetValue(soeHID)->SetDeviation(10000); // never high or low
        ShowTable();
        QApplication::setActiveWindow(FFrame);
        QVERIFY(QTest::qWaitForWindowActive(FFrame));
        const int distance = Model()->ColumnOf(10001, soeDistance);
        const int hid = Model()->ColumnOf(10001, soeHID);
        // Above the part's average: the distance has a colour of its own.
        const QColor own
            = Model()->index(Row(103), distance).data(Qt::BackgroundRole).value<QColor>();
        QVERIFY(own.isValid());
        QVERIFY(!Model()->index(Row(103), hid).data(Qt::BackgroundRole).isValid());
        // Each cell inside the frame's rows.
        const auto inside = [this](int aColumn) {
            return FFrame->Grid()->grab(CellRect(103, aColumn).adjusted(0, 3, 0, -3)).toImage();
        };
        const QImage coloured = inside(distance);
        const QImage plain = inside(hid);
        QVERIFY(Pixels(coloured, own) > 0);
        QVERIFY(Pixels(plain, light) > 0);

        ClickCell(103, ecAthleteName);
        QCOMPARE(CurrentTPid(), 103);
        const QColor highlight
            = FFrame->Grid()->Body()->palette().color(QPalette::Active, QPalette::Highlight);
        for (const int column : {int(ecAthleteName), distance, hid}) {
            const QRect cell = CellRect(103, column);
            QTRY_COMPARE(PixelAt(QPoint(cell.center().x(), cell.top() + 1)), highlight);
            QCOMPARE(PixelAt(QPoint(cell.center().x(), cell.bottom() - 1)), highlight);
        }
        // Inside the frame the coloured cell is as it was.
        QCOMPARE(inside(distance), coloured);
        // The other keeps its bar, and its value the text colour.
        const QImage selected = inside(hid);
        const int text = qGray(FFrame->Grid()->Body()->palette().color(QPalette::Text).rgb());
        QCOMPARE(Pixels(selected, light), Pixels(plain, light));
        QVERIFY2(std::abs(InkGray(selected) - text) < 60,
                 qPrintable(QString::number(InkGray(selected))));
        QVERIFY(qGray(light.rgb()) - InkGray(selected) > 120);
        QCOMPARE(Pixels(selected, highlight), 0);
        qApp->setStyleSheet(QString());
        options->GetValue(soeDistance)->SetDeviation(distanceDeviation);
        options->GetValue(soeHID)->SetDeviation(hidDeviation);
    }

    void settingsStoredStartTheTableAgain()
    {
        ShowTable();
        const int bandWidth = FFrame->Grid()->FrozenBody()->width();
        TabletConfig()->ExerciseInfoOptions()->GetValue(soeHID)->SetVisible(false);
        TabletConfig()->ExerciseInfoOptions()->SetAthleteImageVisible(true);
        FFrame->AfterConfigChanged();
        QCOMPARE(Model()->rowCount(), 0);
        QVERIFY(!FFrame->Header()->isSectionHidden(ecAthleteImage));
        // The picture column joins the fixed band.
        QVERIFY(!FFrame->FrozenHeader()->isSectionHidden(ecAthleteImage));
        QCOMPARE(FFrame->Grid()->FrozenBody()->width(),
                 bandWidth + FFrame->Header()->sectionSize(ecAthleteImage));
        // The next reply builds it with the new columns.
        QTRY_COMPARE_WITH_TIMEOUT(Model()->columnCount(), ecFixedCount + 2 * 2, kWait);
        QCOMPARE(Model()->ColumnOf(10001, soeHID), -1);
        TabletConfig()->ExerciseInfoOptions()->SetAthleteImageVisible(false);
    }
};

NUK_TEST_MAIN(tst_modExerciseInfo)
#include "tst_modExerciseInfo.moc"
