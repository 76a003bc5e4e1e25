// The heatmap page: the grid built from the data manager's heatmap (cells,
// threshold, ranges), the chart's size and margins for a panel size, and the
// page against the fake tracking server.

#include "modHeatmap.h"

#include "modSystemState.h"
#include "nukPageTestEnvironment.h"
#include "nukPitchChart.h"
#include "nukPitchRepair.h"

#include <QtTest>

#include <cmath>
#include <memory>

namespace {

const int kWait = 20000;

struct TCell
{
    int x, y;
    double intensity;
};

} // namespace

Q_DECLARE_METATYPE(QMargins)

class tst_modHeatmap : public QObject
{
    Q_OBJECT

private:
    TnukPageTestEnvironment FEnv;
    TnukFakeTrackingServer *FServer = nullptr;
    QPointer<TmodHeatmapFrame> FFrame;

    static void Fill(std::initializer_list<TCell> aCells)
    {
        TnukPitchRepairHeatmap *heatmap = DataManager->GetHeatmap();
        heatmap->Clear();
        for (const TCell &c : aCells)
            heatmap->Add(c.x, c.y, c.intensity);
    }
    double Cell(int aColumn, int aRow) const
    {
        return FFrame->Series()->data()->cell(aColumn, aRow);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FEnv.Start());
        FServer = FEnv.Server.get();
    }
    void cleanupTestCase() { FEnv.Stop(); }
    void init()
    {
        DataManager->GetHeatmap()->Clear();
        FFrame = CreateModuleFrame<TmodHeatmapFrame>(nullptr, nullptr);
        FFrame->resize(1028, 597);
    }
    void cleanup()
    {
        if (FFrame)
            FFrame->signalModuleUnselect(nullptr);
        delete FFrame;
    }

    void chartGeometry_data()
    {
        QTest::addColumn<QSize>("panel");
        QTest::addColumn<QSize>("chart");
        QTest::addColumn<QMargins>("margins");
        QTest::newRow("design") << QSize(830, 573) << QSize(830, 573) << QMargins(19, 10, 19, 30);
        QTest::newRow("small panel")
            << QSize(600, 400) << QSize(830, 573) << QMargins(14, 1, 14, 21);
        QTest::newRow("full hd") << QSize(1700, 1000) << QSize(1700, 1000)
                                 << QMargins(39, 32, 39, 52);
        // Below 376 pixels the top margin stays on the chart.
        QTest::newRow("very low") << QSize(830, 300) << QSize(830, 573) << QMargins(19, 0, 19, 16);
    }
    void chartGeometry()
    {
        QFETCH(QSize, panel);
        QFETCH(QSize, chart);
        QFETCH(QMargins, margins);
        QCOMPARE(TmodHeatmapFrame::ChartSizeFor(panel), chart);
        QCOMPARE(TmodHeatmapFrame::ChartMarginsFor(panel), margins);
    }

    void resizeAppliesTheGeometry()
    {
        FFrame->show();
        QVERIFY(QTest::qWaitForWindowExposed(FFrame));
        const QSize panel = FFrame->HeatmapPanel()->size();
        QCOMPARE(FFrame->Chart()->size(), TmodHeatmapFrame::ChartSizeFor(panel));
        QCOMPARE(FFrame->Chart()->MarginsPx(), TmodHeatmapFrame::ChartMarginsFor(panel));
    }

    void gridFromTheCells()
    {
        Fill({{-52500, -33900, 0.000015}, {52500, 33900, 2.0}, {0, 0, 0.0000151}, {1999, -1, 1.0}});
        FFrame->RedrawHeatmap();
        // Whole metres truncated toward zero: -52 .. 52 and -33 .. 33.
        QCOMPARE(FFrame->Chart()->BottomAxisRange(), QCPRange(0, 104));
        QCOMPARE(FFrame->Chart()->LeftAxisRange(), QCPRange(0, 66));
        QCOMPARE(FFrame->Series()->data()->keySize(), 105);
        QCOMPARE(FFrame->Series()->data()->valueSize(), 67);
        QVERIFY(std::isnan(Cell(0, 0)));   // exactly the threshold: no colour
        QCOMPARE(Cell(52, 33), 0.0000151); // just above: coloured
        QCOMPARE(Cell(104, 66), 2.0);
        QCOMPARE(Cell(53, 33), 1.0);
        QVERIFY(std::isnan(Cell(10, 10))); // no cell there
        // The colours spread over everything held, uncoloured cells included.
        QCOMPARE(FFrame->Series()->dataRange(), QCPRange(0.000015, 2.0));
    }

    void oneCellAndNoCell()
    {
        Fill({{3000, 4000, 0.5}});
        FFrame->RedrawHeatmap();
        QCOMPARE(FFrame->Chart()->BottomAxisRange(), QCPRange(0, 0));
        QCOMPARE(FFrame->Chart()->LeftAxisRange(), QCPRange(0, 0));
        QCOMPARE(Cell(0, 0), 0.5);

        Fill({{-10000, -10000, 1}, {10000, 5000, 1}});
        FFrame->RedrawHeatmap();
        QCOMPARE(FFrame->Chart()->BottomAxisRange(), QCPRange(0, 20));
        Fill({});
        FFrame->RedrawHeatmap();
        QCOMPARE(FFrame->Series()->data()->keySize(), 0);
        QCOMPARE(FFrame->Chart()->BottomAxisRange(), QCPRange(0, 20));
    }

    void pageShowsTheServersHeatmap()
    {
        FFrame->show();
        FFrame->signalModuleSelect(nullptr);
        QVERIFY(!FFrame->RenewButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(FFrame->RenewButton()->isEnabled(), kWait);
        // The sample's blocks at (1, 2) and (3.5, 4) metres.
        QCOMPARE(FFrame->Chart()->BottomAxisRange(), QCPRange(0, 2));
        QCOMPARE(FFrame->Chart()->LeftAxisRange(), QCPRange(0, 2));
        QCOMPARE(Cell(2, 2), 1.25);
        // Once held, the page timer gets it from the data manager again.
        const int asked = FServer->bodies(QStringLiteral("GetHeatmap")).size();
        FFrame->updateModule();
        QTest::qWait(200);
        QCOMPARE(FServer->bodies(QStringLiteral("GetHeatmap")).size(), asked);
    }
};

QTEST_MAIN(tst_modHeatmap)
#include "tst_modHeatmap.moc"
