// The heatmap page: the grid built from the data manager's heatmap (cells,
// threshold, ranges), blocks far off the pitch and what the grid then costs,
// the chart's size and margins for a panel size, and the page against the
// fake tracking server, also when it serves a crafted heatmap.

#include "modHeatmap.h"

#include "modSystemState.h"
#include "nukPageTestEnvironment.h"
#include "nukPitchChart.h"
#include "nukPitchRepair.h"

#include <QFile>
#include <QtTest>

#include <climits>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

const int kWait = 20000;
// What drawing a heatmap may add to the process at the most: the grid of a
// pitch costs well below a megabyte, one sized by what a reply claims costs
// hundreds of megabytes or wraps.
const qint64 kDrawingBudget = 64 * 1024 * 1024;

struct TCell
{
    int x, y;
    double intensity;
};

// The bytes of the process in memory now.
qint64 ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

int LinesContaining(const QStringList &aLines, const QString &aText)
{
    int n = 0;
    for (const QString &line : aLines)
        n += line.contains(aText) ? 1 : 0;
    return n;
}

} // namespace

Q_DECLARE_METATYPE(QMargins)
Q_DECLARE_METATYPE(QList<TCell>)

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

    // Blocks far outside the pitch are left out and logged once; the grid
    // spans what is left, so it costs memory as the pitch does, drawn or
    // renewed, whatever coordinates the heatmap holds.
    void farBlocksAreLeftOut_data()
    {
        QTest::addColumn<QList<TCell>>("cells");
        QTest::addColumn<int>("inside"); // blocks inside the pitch added to the cells
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("leftOut");
        QTest::newRow("far apart up and right")
            << QList<TCell>{{-52000, -34000, 0.5}, {65483000, 65501000, 1}} << 0 << 1 << 1 << 1;
        QTest::newRow("far apart down and left")
            << QList<TCell>{{52000, 34000, 0.5}, {-65483000, -65501000, 1}} << 0 << 1 << 1 << 1;
        QTest::newRow("5000 m apart")
            << QList<TCell>{{0, 0, 0.5}, {5000000, 5000000, 1}} << 0 << 1 << 1 << 1;
        QTest::newRow("only far across, near along")
            << QList<TCell>{{-52000, 0, 0.5}, {52000, 30000000, 1}} << 0 << 1 << 1 << 1;
        QTest::newRow("int edges") << QList<TCell>{{INT_MIN, INT_MAX, 1},
                                                   {INT_MAX, INT_MIN, 2},
                                                   {-52500, -34000, 1},
                                                   {52500, 34000, 3}}
                                   << 0 << 105 << 69 << 2;
        QTest::newRow("nothing near the pitch")
            << QList<TCell>{{INT_MAX, INT_MAX, 1}, {-1000000000, 0, 1}} << 0 << 0 << 0 << 2;
        // Half a pitch beyond its lines is still drawn.
        QTest::newRow("at the window's edges")
            << QList<TCell>{{-105999, -68999, 1}, {105999, 68999, 2}} << 0 << 211 << 137 << 0;
        QTest::newRow("a million inside the pitch") << QList<TCell>{} << 1000000 << 105 << 68 << 0;
    }
    void farBlocksAreLeftOut()
    {
        QFETCH(QList<TCell>, cells);
        QFETCH(int, inside);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(int, leftOut);
        TnukPitchRepairHeatmap *heatmap = DataManager->GetHeatmap();
        heatmap->Clear();
        for (const TCell &c : cells)
            heatmap->Add(c.x, c.y, c.intensity);
        for (int i = 0; i < inside; ++i)
            heatmap->Add((i % 105 - 52) * 1000, (i / 105 % 68 - 34) * 1000, double(i % 97));
        // Held: the page's renewal below asks the server for nothing.
        heatmap->SetDataReceived(true);
        FEnv.Manager.Clear();
        FFrame->show();
        QVERIFY(QTest::qWaitForWindowExposed(FFrame));

        const qint64 before = ResidentBytes();
        QVERIFY(before > 0);
        FFrame->RedrawHeatmap();
        // Drawn offscreen, as the screen would show it.
        const QPixmap drawn = FFrame->Chart()->toPixmap();
        QVERIFY(!drawn.isNull());
        const qint64 grown = ResidentBytes() - before;
        QVERIFY2(grown < kDrawingBudget, qPrintable(QStringLiteral("%1 bytes").arg(grown)));

        QCOMPARE(FFrame->Series()->data()->keySize(), columns);
        QCOMPARE(FFrame->Series()->data()->valueSize(), rows);
        const QString logged
            = QStringLiteral("%1 of %2 blocks lie far outside").arg(leftOut).arg(heatmap->Count());
        QCOMPARE(LinesContaining(FEnv.Manager.Lines(), logged), leftOut > 0 ? 1 : 0);
        // The page's renewal every second draws the same heatmap again:
        // logged once all the same.
        FFrame->updateModule();
        QCoreApplication::processEvents();
        FFrame->RedrawHeatmap();
        QCOMPARE(LinesContaining(FEnv.Manager.Lines(), QStringLiteral("far outside")),
                 leftOut > 0 ? 1 : 0);
        heatmap->Clear();
    }

    // The window follows the pitch the heatmap names; a size it does not
    // give is the default pitch's, and no claimed size makes it larger than
    // any playing field.
    void windowFollowsThePitch_data()
    {
        QTest::addColumn<int>("lengthMM");
        QTest::addColumn<int>("widthMM");
        QTest::addColumn<int>("lengthM");
        QTest::addColumn<int>("widthM");
        QTest::newRow("football") << 105000 << 68000 << 105 << 68;
        QTest::newRow("small-sided") << 40000 << 20500 << 40 << 20;
        QTest::newRow("none given") << 0 << -5000 << 105 << 68;
        QTest::newRow("claimed huge") << INT_MAX << 2000000000 << 300 << 300;
    }
    void windowFollowsThePitch()
    {
        QFETCH(int, lengthMM);
        QFETCH(int, widthMM);
        QFETCH(int, lengthM);
        QFETCH(int, widthM);
        TnukPitchRepairHeatmap heatmap;
        heatmap.SetFieldSizeXmm(lengthMM);
        heatmap.SetFieldSizeYmm(widthMM);
        const TmodHeatmapFrame::TGridWindow window = TmodHeatmapFrame::GridWindow(heatmap);
        QCOMPARE(window.LengthM, lengthM);
        QCOMPARE(window.WidthM, widthM);
        QVERIFY(window.Holds(-lengthM, widthM) && window.Holds(lengthM, -widthM));
        QVERIFY(!window.Holds(lengthM + 1, 0) && !window.Holds(0, -widthM - 1));
    }

    // The tracking server's heatmap of two blocks far apart, drawn by the
    // page as it arrives.
    void pageDrawsACraftedHeatmapOfTheServer()
    {
        FServer->setReplyValue(QStringLiteral("GetHeatmap"),
                               R"({"fieldSizeXM":105,"fieldSizeYM":68,"partId":7,"blocks":[)"
                               R"({"x":-52,"y":-34,"intensity":0.5},{"x":1,"y":2,"intensity":1},)"
                               R"({"x":65483,"y":65501,"intensity":2}]})");
        FFrame->show();
        const qint64 before = ResidentBytes();
        FFrame->signalModuleSelect(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(FFrame->RenewButton()->isEnabled(), kWait);
        FServer->clearReplyOverrides();
        QCOMPARE(DataManager->GetHeatmap()->Count(), 3);
        QCOMPARE(FFrame->Chart()->BottomAxisRange(), QCPRange(0, 53));
        QCOMPARE(FFrame->Chart()->LeftAxisRange(), QCPRange(0, 36));
        QCOMPARE(Cell(53, 36), 1.0);
        QVERIFY(!FFrame->Chart()->toPixmap().isNull());
        QVERIFY(ResidentBytes() - before < kDrawingBudget);
    }

    // A million blocks inside the pitch from the tracking server, long on
    // their way: however often the page asks meanwhile, one request goes
    // out, and the page draws what it brings.
    void millionBlocksOfTheServer()
    {
        constexpr int kBlocks = 1000000;
        QByteArray json = R"({"fieldSizeXM":105,"fieldSizeYM":68,"partId":3,"blocks":[)";
        json.reserve(40 * kBlocks);
        // The last of the blocks of each square metre counts.
        std::vector<double> last(105 * 68, 0);
        for (int i = 0; i < kBlocks; ++i) {
            const int column = i % 105, row = i / 105 % 68;
            const double intensity = (i % 997) / 100.0 + 0.5;
            last[size_t(row * 105 + column)] = intensity;
            if (i)
                json += ',';
            json += "{\"x\":" + QByteArray::number(column - 52)
                    + ",\"y\":" + QByteArray::number(row - 34)
                    + ",\"intensity\":" + QByteArray::number(intensity, 'g', 17) + '}';
        }
        json += "]}";
        FServer->setReplyValue(QStringLiteral("GetHeatmap"), json);
        FServer->setFailure(QStringLiteral("GetHeatmap"), nuksim::TSimFailure::Delay, 1000);
        FServer->clearRequests();

        FFrame->show();
        FFrame->signalModuleSelect(nullptr);
        // The page's timer, much faster than the reply comes.
        QTimer asking;
        asking.setInterval(20);
        connect(&asking, &QTimer::timeout, this, [this] { FFrame->updateModule(); });
        asking.start();
        QTRY_VERIFY_WITH_TIMEOUT(FFrame->RenewButton()->isEnabled(), 2 * kWait);
        QTest::qWait(100);
        asking.stop();
        FServer->clearFailures();
        FServer->clearReplyOverrides();
        QCOMPARE(FServer->requestCount(QStringLiteral("GetHeatmap")), 1);

        QCOMPARE(DataManager->GetHeatmap()->Count(), kBlocks);
        QCOMPARE(FFrame->Series()->data()->keySize(), 105);
        QCOMPARE(FFrame->Series()->data()->valueSize(), 68);
        QCOMPARE(FFrame->Chart()->BottomAxisRange(), QCPRange(0, 104));
        QCOMPARE(FFrame->Chart()->LeftAxisRange(), QCPRange(0, 67));
        for (const auto &[column, row] : {std::pair{0, 0}, {52, 34}, {104, 67}, {17, 60}})
            QCOMPARE(Cell(column, row), last[size_t(row * 105 + column)]);
        QCOMPARE(FFrame->Series()->dataRange(), QCPRange(0.5, 996 / 100.0 + 0.5));
        QVERIFY(!FFrame->Chart()->toPixmap().isNull());
        DataManager->GetHeatmap()->Clear();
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

NUK_TEST_MAIN(tst_modHeatmap)
#include "tst_modHeatmap.moc"
