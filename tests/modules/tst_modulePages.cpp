// The field module pages inside the real main window, against the fake
// tracking server: their toolbar buttons are shown, and a double click on an
// athlete of the overview opens the time graph of that athlete.

#include "modBarGraph.h"
#include "modOverview.h"
#include "modTimeGraph.h"
#include "nukFakeTrackingServer.h"
#include "nukFastTimings.h"
#include "nukFrozenTableView.h"
#include "nukGUIUtils.h"
#include "nukModulePages.h"
#include "nukPlayers.h"
#include "nukTabletMain.h"
#include "nukWebInterfaceClient.h"

#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

const int kWait = 20000; // generous: the machine may be loaded

} // namespace

class tst_modulePages : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FDir;
    std::unique_ptr<TdmGuiUtils> FGuiUtils;
    std::unique_ptr<TnukFakeTrackingServer> FServer;

    QString WriteIni() const
    {
        const QString path = FDir.filePath(QStringLiteral("tablet.ini"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write("[AvailableServers]\nCount=1\n[AvailableServer1]\nServerName=Fake\n"
                "IP-Address=127.0.0.1\nPort="
                + QByteArray::number(FServer->port()) + "\nIsDefault=1\n");
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        FGuiUtils = std::make_unique<TdmGuiUtils>();
        FServer = std::make_unique<TnukFakeTrackingServer>();
        QVERIFY(FServer->isRunning());
        FServer->loadSample();
    }
    void cleanupTestCase() { FServer.reset(); }

    void overviewDoubleClickOpensTheTimeGraphOfThatAthlete()
    {
        DataManager = std::make_unique<TnukWebInterfaceClient>(FastTimings(50, 50));
        TnukTabletMainForm::TOptions options;
        options.Pages = FieldModulePages();
        options.KeyboardDeviceCount = 2;
        options.IniFilename = WriteIni();
        TnukTabletMainForm window(std::move(options));
        window.resize(1600, 900);
        window.show();
        for (int module : {2, 4, 5, 8})
            QVERIFY(!window.ToolbarButton(module)->isHidden());

        auto *overview = qobject_cast<TmodOverviewFrame *>(window.FrameOf(window.TabSheet(2)));
        auto *graph = qobject_cast<TmodTimeGraphFrame *>(window.FrameOf(window.TabSheet(5)));
        QVERIFY(overview && graph);
        QVERIFY(qobject_cast<TmodBarGraphFrame *>(window.FrameOf(window.TabSheet(4))));
        QCOMPARE(window.ActivePage(), window.TabSheet(2));
        QTRY_COMPARE_WITH_TIMEOUT(overview->Model()->rowCount(), 4, kWait);
        // The players too, so the time graph can list the athletes.
        QTRY_COMPARE_WITH_TIMEOUT(DataManager->GetPlayers()->Count(), 3, kWait);

        int row = -1;
        for (int r = 0; r < overview->Proxy()->rowCount(); ++r) {
            const QModelIndex i = overview->Proxy()->index(r, ocTransponderID);
            if (i.data(TmodOverviewModel::RawValueRole).toInt() == 102)
                row = r;
        }
        QVERIFY(row >= 0);
        // The athlete's name sits in the grid's fixed band.
        TnukFrozenTableView *grid = overview->Grid();
        const QPoint centre = grid->CellRect(overview->Proxy()->index(row, ocAthleteName)).center();
        QWidget *target = grid->childAt(centre);
        QVERIFY(target);
        const QPoint at = target->mapFrom(grid, centre);
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        QTest::mouseDClick(target, Qt::LeftButton, {}, at);

        QTRY_COMPARE_WITH_TIMEOUT(window.ActivePage(), window.TabSheet(5), kWait);
        QCOMPARE(window.FocusedTransponder(), 102);
        QCOMPARE(graph->TransponderBox()->IntValue(), 102);
        QCOMPARE(graph->TransponderBox()->currentText(), QStringLiteral("Ben Cole"));
        QTRY_VERIFY_WITH_TIMEOUT(graph->SpeedSeries()->dataCount() > 0, kWait);
        window.close();
    }
};

QTEST_MAIN(tst_modulePages)
#include "tst_modulePages.moc"
