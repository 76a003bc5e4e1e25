// A finger on the pages' grids, in a real window (on the X server when there
// is one, as on the tablet): a swipe over the overview scrolls it, with its
// fixed band and averages row, and selects nothing; a tap selects an
// athlete; a press and hold on the header still opens the column chooser;
// the exercise-info table scrolls sideways by swipe; and every grid and list
// of the pages and dialogs that the user scrolls scrolls by swipe.

#include "dlgMarkerProperties.h"
#include "modExerciseInfo.h"
#include "modOverview.h"
#include "nukFakeModuleManager.h"
#include "nukFakeTrackingServer.h"
#include "nukFastTimings.h"
#include "nukGUIUtils.h"
#include "nukModulePages.h"
#include "nukShellPages.h"
#include "nukTabletConfig.h"
#include "nukTabletMain.h"
#include "nukTouchControls.h"
#include "nukTouchInput.h"
#include "nukWebInterfaceClient.h"

#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

const int kWait = 20000; // generous: the machine may be loaded

// The views a user scrolls in aRoot: its scroll areas but the headers (their
// views scroll them), text fields, the lists of drop-down boxes (windows of
// their own) and views inside a view that scrolls by swipe already.
QList<QAbstractScrollArea *> ScrollingViews(QWidget *aRoot)
{
    QList<QAbstractScrollArea *> views;
    for (QAbstractScrollArea *area : aRoot->findChildren<QAbstractScrollArea *>()) {
        if (qobject_cast<QHeaderView *>(area) || qobject_cast<QPlainTextEdit *>(area)
            || qobject_cast<QTextEdit *>(area) || area->window() != aRoot->window())
            continue;
        bool inside = false;
        for (QWidget *w = area->parentWidget(); w && w != aRoot; w = w->parentWidget()) {
            const auto *outer = qobject_cast<QAbstractScrollArea *>(w);
            inside = inside || (outer && SwipeScrolls(outer));
        }
        if (!inside)
            views << area;
    }
    return views;
}

QByteArray Name(const QWidget *aWidget)
{
    return QByteArray(aWidget->metaObject()->className()) + ' ' + aWidget->objectName().toUtf8();
}

} // namespace

class tst_touchScrolling : public QObject
{
    Q_OBJECT

private:
    TnukFakeModuleManager FManager;
    std::unique_ptr<TdmGuiUtils> FGuiUtils;
    std::unique_ptr<TnukFakeTrackingServer> FServer;
    QTemporaryDir FDir;

    // The window's own coordinates of a point of a widget in it.
    static QPoint InWindow(const QWidget *aWidget, const QPoint &aPoint)
    {
        return aWidget->mapTo(aWidget->window(), aPoint);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        FGuiUtils = std::make_unique<TdmGuiUtils>();
        ModuleManager.store(&FManager);
        FServer = std::make_unique<TnukFakeTrackingServer>();
        QVERIFY(FServer->isRunning());
        FServer->loadSample();
        TabletConfig()->SetSelectedServer(TabletConfig()->AddAvailableServer(
            QStringLiteral("fake"), QStringLiteral("127.0.0.1"), FServer->port(), true, QString()));
        DataManager = std::make_unique<TnukWebInterfaceClient>(FastTimings(50, 50));
    }
    void cleanupTestCase()
    {
        DataManager.reset();
        FServer.reset();
        ModuleManager.store(nullptr);
    }

    void overviewScrollsBySwipeAndSelectsByTap()
    {
        FServer->withState([](nuksim::TSimState &s) {
            const nuksim::TSimPosition model = s.positions.front();
            for (int i = 0; i < 40; ++i) {
                nuksim::TSimPosition p = model;
                p.tpid = 200 + i;
                p.playerId = 0;
                p.vestId = QString::number(200 + i);
                p.name = QStringLiteral("Athlete %1").arg(i);
                s.positions.push_back(p);
            }
        });
        std::unique_ptr<TmodOverviewFrame> frame(
            CreateModuleFrame<TmodOverviewFrame>(nullptr, nullptr));
        frame->resize(960, 600);
        frame->show();
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        frame->signalModuleSelect(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(frame->Model()->rowCount(), 44, kWait);
        TnukFrozenTableView *grid = frame->Grid();
        QTableView *body = grid->Body();
        // The scroll ranges follow the layout, which may come after the rows.
        QTRY_VERIFY(body->horizontalScrollBar()->maximum() > 200);
        QTRY_VERIFY(body->verticalScrollBar()->maximum() > 200);
        QWindow *window = frame->windowHandle();
        QSignalSpy clicked(grid, &TnukFrozenTableView::Clicked);

        // A swipe over the athletes' values, up and to the left.
        const QRect cell = grid->CellRect(frame->Proxy()->index(10, ocDistance));
        QVERIFY(!cell.isEmpty());
        SwipeOver(window, InWindow(grid, cell.center()), QPoint(-300, -200));
        QTRY_VERIFY_WITH_TIMEOUT(ScrollersAtRest(), 10000);
        const int across = body->horizontalScrollBar()->value();
        const int down = body->verticalScrollBar()->value();
        QVERIFY2(across >= 240 && down >= 160,
                 qPrintable(QStringLiteral("%1 %2").arg(across).arg(down)));
        // The band and the averages row came along; nothing was selected.
        QCOMPARE(grid->FrozenBody()->verticalScrollBar()->value(), down);
        QCOMPARE(grid->Top()->horizontalScrollBar()->value(), across);
        QCOMPARE(clicked.count(), 0);
        QVERIFY(!body->selectionModel()->hasSelection());
        QVERIFY(!grid->Top()->selectionModel()->hasSelection());

        // A swipe down over the names, in the band, scrolls back up.
        const QPoint name = grid->FrozenBody()->geometry().center();
        SwipeOver(window, InWindow(grid->FrozenBody()->parentWidget(), name), QPoint(0, 120));
        QTRY_VERIFY_WITH_TIMEOUT(ScrollersAtRest(), 10000);
        QVERIFY(body->verticalScrollBar()->value() < down);
        QCOMPARE(grid->FrozenBody()->verticalScrollBar()->value(),
                 body->verticalScrollBar()->value());
        QCOMPARE(clicked.count(), 0);
        QVERIFY(!body->selectionModel()->hasSelection());

        // A tap selects the athlete under the finger.
        const int middle = body->rowAt(body->viewport()->height() / 2);
        const QModelIndex athlete
            = grid->BodyModel()->mapToSource(grid->BodyModel()->index(middle, ocAthleteName));
        QVERIFY(athlete.isValid());
        QTest::mouseClick(window, Qt::LeftButton, {},
                          InWindow(grid, grid->CellRect(athlete).center()));
        QTRY_COMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).toModelIndex().row(), athlete.row());
        QCOMPARE(grid->CurrentIndex().row(), athlete.row());
        QVERIFY(body->selectionModel()->hasSelection());
        QVERIFY(grid->GridHasFocus());

        // A press and hold on the header opens the column chooser, and
        // lifting the finger leaves it open.
        QHeaderView *header = frame->Header();
        const QPoint onHeader
            = InWindow(header->viewport(), QPoint(header->sectionViewportPosition(ocSprints) + 10,
                                                  header->height() / 2));
        QTest::mousePress(window, Qt::LeftButton, {}, onHeader);
        QTRY_VERIFY_WITH_TIMEOUT(frame->ColumnChooser() && frame->ColumnChooser()->isVisible(),
                                 kWait);
        QTest::mouseRelease(window, Qt::LeftButton, {}, onHeader);
        QTest::qWait(100);
        QPointer<QMenu> chooser = frame->ColumnChooser();
        QVERIFY(chooser && chooser->isVisible());
        QCOMPARE(header->sortIndicatorSection(), -1);
        chooser->close();
        QTRY_VERIFY(!chooser);

        frame->signalModuleUnselect(nullptr);
        FServer->loadSample();
    }

    void exerciseInfoScrollsSidewaysBySwipe()
    {
        for (const TnukSummaryValuesEnum soe : SummaryValues)
            TabletConfig()->ExerciseInfoOptions()->GetValue(soe)->SetVisible(true);
        std::unique_ptr<TmodExerciseInfoFrame> frame(
            CreateModuleFrame<TmodExerciseInfoFrame>(nullptr, nullptr));
        frame->resize(1280, 760);
        frame->show();
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        frame->signalModuleSelect(nullptr);
        QTableView *body = frame->Grid()->Body();
        QTRY_VERIFY_WITH_TIMEOUT(body->horizontalScrollBar()->maximum() > 300, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(frame->Grid()->BodyModel()->rowCount() > 0, kWait);
        const QRect cell = frame->Grid()->CellRect(
            frame->Filter()->index(frame->Filter()->rowCount() - 1, ecFixedCount + 2));
        QVERIFY(!cell.isEmpty());
        SwipeOver(frame->windowHandle(), InWindow(frame->Grid(), cell.center()), QPoint(-300, 0));
        QTRY_VERIFY_WITH_TIMEOUT(ScrollersAtRest(), 10000);
        QVERIFY(body->horizontalScrollBar()->value() >= 240);
        QCOMPARE(frame->Grid()->Top()->horizontalScrollBar()->value(),
                 body->horizontalScrollBar()->value());
        QVERIFY(!frame->Grid()->CurrentIndex().isValid());
        frame->signalModuleUnselect(nullptr);
    }

    // A new grid or list that leaves swiping out fails here.
    void everyGridAndListScrollsBySwipe()
    {
        TnukTabletMainForm::TOptions options;
        options.Pages = ShellModulePages();
        for (auto &page : FieldModulePages())
            options.Pages.push_back(std::move(page));
        options.KeyboardDeviceCount = 2;
        options.IniFilename = FDir.filePath(QStringLiteral("tablet.ini"));
        QFile ini(options.IniFilename);
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[AvailableServers]\nCount=0\n");
        ini.close();
        TnukTabletMainForm window(std::move(options));
        window.resize(1280, 800);
        window.show();
        int checked = 0;
        for (int module = 0; module < TnukTabletMainForm::ModuleSlots; ++module) {
            QWidget *sheet = window.TabSheet(module);
            QWidget *frame = sheet ? window.FrameOf(sheet) : nullptr;
            if (!frame)
                continue;
            // Pages that build their controls when first shown are shown.
            window.ShowModule(quint8(module));
            for (QAbstractScrollArea *view : ScrollingViews(frame)) {
                QVERIFY2(SwipeScrolls(view), Name(frame) + ": " + Name(view));
                ++checked;
            }
        }
        // The overview's and the exercise info's four parts, agility, the
        // exercises and markers, the camera's athletes, the system state's
        // grids, the servers and the settings' pages at least.
        QVERIFY2(checked >= 12, QByteArray::number(checked));

        TdlgMarkerPropertiesForm marker;
        const QList<QAbstractScrollArea *> symbols = ScrollingViews(&marker);
        QVERIFY(!symbols.isEmpty());
        for (QAbstractScrollArea *view : symbols)
            QVERIFY2(SwipeScrolls(view), Name(view));
    }
};

int main(int argc, char *argv[])
{
    return nukTestMain::Run(argc, argv, [&argc, argv] {
        // On the X server when there is one: real windows, as on the tablet.
        if (qEnvironmentVariableIsSet("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "xcb");
        QApplication app(argc, argv);
        tst_touchScrolling test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_touchScrolling.moc"
