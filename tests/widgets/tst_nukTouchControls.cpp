// The touch screen's gestures on grids and scrolling pages: a swipe scrolls
// and selects nothing, a tap still reaches the cell or the control under the
// finger, and a press and hold asks for the menu a right click would open.

#include "nukTouchControls.h"
#include "nukTouchInput.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleHints>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

constexpr int kRows = 60;
constexpr int kColumns = 20;

std::unique_ptr<QStandardItemModel> Cells()
{
    auto model = std::make_unique<QStandardItemModel>(kRows, kColumns);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c)
            model->setItem(r, c, new QStandardItem(QStringLiteral("%1/%2").arg(r).arg(c)));
    }
    return model;
}

// A table whose cells reach beyond it both ways, scrolling by swipe.
struct TGrid
{
    TGrid()
        : Model(Cells())
    {
        View.setModel(Model.get());
        View.setSelectionBehavior(QAbstractItemView::SelectRows);
        View.setSelectionMode(QAbstractItemView::SingleSelection);
        View.resize(400, 300);
        EnableSwipeScrolling(&View);
        View.show();
    }
    std::unique_ptr<QStandardItemModel> Model;
    QTableView View;
};

} // namespace

class tst_nukTouchControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void swipeScrollsAndSelectsNothing()
    {
        TnukAnimationTicks ticks;
        TGrid grid;
        QVERIFY(QTest::qWaitForWindowExposed(&grid.View));
        QTableView &view = grid.View;
        QVERIFY(SwipeScrolls(&view));
        QSignalSpy clicked(&view, &QAbstractItemView::clicked);
        QSignalSpy pressed(&view, &QAbstractItemView::pressed);
        QTest::qWait(100);
        QCOMPARE(ticks.Count, 0); // nothing runs before the finger comes

        SwipeOver(view.viewport(), QPoint(300, 250), QPoint(-180, -150));
        // The content followed the finger, pixel by pixel, both ways.
        QVERIFY2(view.horizontalScrollBar()->value() >= 150,
                 qPrintable(QString::number(view.horizontalScrollBar()->value())));
        QVERIFY2(view.verticalScrollBar()->value() >= 120,
                 qPrintable(QString::number(view.verticalScrollBar()->value())));
        QTRY_VERIFY_WITH_TIMEOUT(ScrollersAtRest(), 10000);
        QVERIFY(ticks.Count > 0);
        // Nothing was pressed, clicked or selected on the way.
        QCOMPARE(pressed.count(), 0);
        QCOMPARE(clicked.count(), 0);
        QVERIFY(!view.selectionModel()->hasSelection());

        // At rest, the swipe's timer stops (at its next tick, however late
        // that comes) and then ticks no more.
        QTRY_VERIFY_WITH_TIMEOUT(!ticks.Running(), 10000);
        ticks.Count = 0;
        QTest::qWait(300);
        QCOMPARE(ticks.Count, 0);
    }

    void tapReachesTheCellUnderTheFinger()
    {
        TGrid grid;
        QVERIFY(QTest::qWaitForWindowExposed(&grid.View));
        QTableView &view = grid.View;
        QSignalSpy clicked(&view, &QAbstractItemView::clicked);
        const QModelIndex cell = grid.Model->index(3, 2);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(cell).center());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).toModelIndex(), cell);
        QVERIFY(view.selectionModel()->isRowSelected(3, {}));
        // A double tap is a double click.
        QSignalSpy doubleClicked(&view, &QAbstractItemView::doubleClicked);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(cell).center());
        QCOMPARE(doubleClicked.count(), 1);
    }

    // A page of controls that scrolls by swipe: a tap presses the button
    // under the finger, a swipe that starts on it scrolls and presses
    // nothing.
    void pageOfControlsScrollsOverItsControls()
    {
        QScrollArea area;
        auto *rows = new QWidget;
        auto *layout = new QVBoxLayout(rows);
        QList<QPushButton *> buttons;
        for (int i = 0; i < 20; ++i) {
            buttons << new QPushButton(QStringLiteral("Button %1").arg(i), rows);
            buttons.last()->setMinimumHeight(50);
            layout->addWidget(buttons.last());
        }
        area.setWidget(rows);
        area.setWidgetResizable(true);
        area.resize(300, 300);
        EnableSwipeScrolling(&area);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QSignalSpy clicked(buttons[2], &QPushButton::clicked);
        const QPoint onButton = buttons[2]->rect().center();
        QTest::mouseClick(buttons[2], Qt::LeftButton, {}, onButton);
        QCOMPARE(clicked.count(), 1);

        SwipeOver(buttons[2], onButton, QPoint(0, -120));
        QTRY_VERIFY_WITH_TIMEOUT(ScrollersAtRest(), 10000);
        QVERIFY(area.verticalScrollBar()->value() >= 100);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(!buttons[2]->isDown());
    }

    void pressAndHoldAsksForTheMenu_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<QPoint>("moveBy");
        QTest::addColumn<bool>("held");
        const int hold = QGuiApplication::styleHints()->mousePressAndHoldInterval();
        QTest::newRow("held still") << hold + 300 << QPoint() << true;
        QTest::newRow("short press") << 0 << QPoint() << false;
        QTest::newRow("moved away before the hold")
            << hold + 300 << QPoint(QApplication::startDragDistance() + 10, 0) << false;
    }
    void pressAndHoldAsksForTheMenu()
    {
        QFETCH(int, holdMs);
        QFETCH(QPoint, moveBy);
        QFETCH(bool, held);
        TGrid grid;
        QVERIFY(QTest::qWaitForWindowExposed(&grid.View));
        QHeaderView *header = grid.View.horizontalHeader();
        header->setSectionsClickable(true);
        header->setSectionsMovable(true);
        auto *hold = new TnukPressAndHold(header->viewport());
        QSignalSpy asked(hold, &TnukPressAndHold::Held);
        QSignalSpy clicked(header, &QHeaderView::sectionClicked);
        QSignalSpy moved(header, &QHeaderView::sectionMoved);
        const QPoint at(header->sectionViewportPosition(1) + 10, header->height() / 2);

        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, at);
        if (!moveBy.isNull())
            QTest::mouseMove(header->viewport(), at + moveBy);
        if (holdMs > 0)
            QTest::qWait(holdMs);
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, at + moveBy);

        QCOMPARE(asked.count(), held ? 1 : 0);
        if (held) {
            QCOMPARE(asked.at(0).at(0).toPoint(), header->viewport()->mapToGlobal(at));
            // The hold was neither a click nor the start of a move.
            QCOMPARE(clicked.count(), 0);
            QCOMPARE(moved.count(), 0);
        } else if (moveBy.isNull()) {
            QCOMPARE(clicked.count(), 1);
        }
        // The next press is a press of its own.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(clicked.count(), moveBy.isNull() && !held ? 2 : 1);
    }
};

NUK_TEST_MAIN(tst_nukTouchControls)
#include "tst_nukTouchControls.moc"
