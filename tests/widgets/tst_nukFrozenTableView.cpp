// The table with a fixed band and pinned rows on a plain item model: which
// rows and columns each part shows, how the headers follow the one that
// holds the layout, best fit, the one current row, and swipes over its parts.

#include "nukFrozenTableView.h"
#include "nukTouchInput.h"

#include <QAbstractItemModelTester>
#include <QPaintEvent>
#include <QScrollBar>
#include <QScroller>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QtTest>

#include <array>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 30;
constexpr int kColumns = 12;
constexpr int kPinnedRole = Qt::UserRole + 1;

// Collects the regions a widget is painted in.
class TPaintedRegions : public QObject
{
public:
    explicit TPaintedRegions(QWidget *aWidget) { aWidget->installEventFilter(this); }
    QRegion Painted;

protected:
    bool eventFilter(QObject *, QEvent *anEvent) override
    {
        if (anEvent->type() == QEvent::Paint)
            Painted += static_cast<QPaintEvent *>(anEvent)->region();
        return false;
    }
};

// Counts the resizes of a widget.
class TResizes : public QObject
{
public:
    explicit TResizes(QWidget *aWidget) { aWidget->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject *, QEvent *anEvent) override
    {
        if (anEvent->type() == QEvent::Resize)
            ++Count;
        return false;
    }
};

// A header that counts how often its size is asked for: each answer lays
// out every caption again once a section changed.
class TCountingHeader : public QHeaderView
{
public:
    TCountingHeader()
        : QHeaderView(Qt::Horizontal)
    {}
    mutable int SizeHints = 0;
    QSize sizeHint() const override
    {
        ++SizeHints;
        return QHeaderView::sizeHint();
    }
};

} // namespace

class tst_nukFrozenTableView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QStandardItemModel> FModel;
    std::unique_ptr<QSortFilterProxyModel> FSorted;
    std::unique_ptr<TnukFrozenTableView> FGrid;

    int BandWidth() const
    {
        return FGrid->Header()->sectionSize(0) + FGrid->Header()->sectionSize(1);
    }

private Q_SLOTS:
    void init()
    {
        FModel = std::make_unique<QStandardItemModel>(kRows, kColumns);
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c)
                FModel->setItem(r, c, new QStandardItem(QStringLiteral("%1/%2").arg(r).arg(c)));
        }
        FModel->item(0, 0)->setData(true, kPinnedRole);
        FSorted = std::make_unique<QSortFilterProxyModel>();
        FSorted->setSourceModel(FModel.get());
        FGrid = std::make_unique<TnukFrozenTableView>();
        FGrid->SetModel(FSorted.get());
        FGrid->SetPinnedRowFunc(
            [](const QModelIndex &row) { return row.data(kPinnedRole).toBool(); });
        FGrid->SetFrozenColumns({0, 1});
        FGrid->SetRowHeight(30);
        FGrid->ForEachView([](QTableView *view) {
            view->setSelectionBehavior(QAbstractItemView::SelectRows);
            view->setSelectionMode(QAbstractItemView::SingleSelection);
        });
        FGrid->resize(400, 300);
        FGrid->show();
        QVERIFY(QTest::qWaitForWindowExposed(FGrid.get()));
    }
    void cleanup()
    {
        FGrid.reset();
        FSorted.reset();
        FModel.reset();
    }

    // A change of a block of cells repaints those cells and no other, each in
    // the part that shows it (the pinned row 0, the band's columns 0 and 1),
    // also when a column was moved in between them; a header, which shows
    // no cells, is not repainted.
    void blockRepaintsItsCellsOnly_data()
    {
        QTest::addColumn<QRect>("block"); // columns x, rows y
        QTest::addColumn<bool>("moved");
        QTest::newRow("a run in a row") << QRect(3, 5, 3, 1) << false;
        QTest::newRow("a run, a column moved in between") << QRect(3, 5, 3, 1) << true;
        QTest::newRow("rows 4 to 7") << QRect(3, 4, 3, 4) << false;
        QTest::newRow("rows 4 to 7, a column moved in between") << QRect(3, 4, 3, 4) << true;
        QTest::newRow("across the band's edge") << QRect(0, 4, 4, 4) << false;
        QTest::newRow("the pinned row and the body") << QRect(1, 0, 2, 6) << false;
        QTest::newRow("the pinned row's band only") << QRect(0, 0, 2, 1) << false;
    }
    void blockRepaintsItsCellsOnly()
    {
        QFETCH(QRect, block);
        QFETCH(bool, moved);
        FGrid->resize(1200, 400);
        if (moved)
            FGrid->Header()->moveSection(FGrid->Header()->visualIndex(9), 4);
        QCoreApplication::processEvents();
        const std::array<QTableView *, 4> parts{FGrid->Top(), FGrid->FrozenTop(), FGrid->Body(),
                                                FGrid->FrozenBody()};
        std::vector<std::unique_ptr<TPaintedRegions>> painted;
        for (QTableView *part : parts)
            painted.push_back(std::make_unique<TPaintedRegions>(part->viewport()));
        TPaintedRegions header(FGrid->Header()->viewport());
        TPaintedRegions frozenHeader(FGrid->FrozenHeader()->viewport());
        std::array<QRegion, 4> expected;
        std::array<QList<QRect>, 4> cells;
        for (int r = block.top(); r <= block.bottom(); ++r) {
            for (int c = block.left(); c <= block.right(); ++c) {
                const QModelIndex cell = FSorted->mapFromSource(FModel->index(r, c));
                const bool pinned = r == 0;
                const bool band = c <= 1;
                const size_t part = (pinned ? 0 : 2) + (band ? 1 : 0);
                const auto *filter = pinned ? FGrid->PinnedModel() : FGrid->BodyModel();
                const QRect shown = parts[part]->visualRect(filter->mapFromSource(cell))
                                    & parts[part]->viewport()->rect();
                expected[part] += shown;
                if (!shown.isEmpty())
                    cells[part] << shown;
            }
        }
        Q_EMIT FModel->dataChanged(FModel->index(block.top(), block.left()),
                                   FModel->index(block.bottom(), block.right()));
        QTRY_VERIFY(
            !(painted[0]->Painted + painted[1]->Painted + painted[2]->Painted + painted[3]->Painted)
                 .isEmpty());
        QCoreApplication::processEvents();
        for (size_t p = 0; p < parts.size(); ++p) {
            const QString part = parts[p]->objectName();
            // The line at the band's edge lies over the left pixels of the
            // first column beside the band, which are then not painted.
            for (const QRect &cell : cells[p])
                QVERIFY2(painted[p]->Painted.contains(cell.center()), qPrintable(part));
            QVERIFY2((painted[p]->Painted - expected[p]).isEmpty(),
                     qPrintable(part + QStringLiteral(": cells beside the block were repainted")));
        }
        QVERIFY(header.Painted.isEmpty());
        QVERIFY(frozenHeader.Painted.isEmpty());
    }

    void partsShowTheirRowsAndColumns()
    {
        QAbstractItemModelTester pinned(FGrid->PinnedModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester body(FGrid->BodyModel(),
                                      QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(FGrid->PinnedModel()->rowCount(), 1);
        QCOMPARE(FGrid->BodyModel()->rowCount(), kRows - 1);
        const int top = FGrid->Top()->height();
        // A row that becomes pinned moves up, and the pinned part grows.
        FModel->item(5, 0)->setData(true, kPinnedRole);
        QCOMPARE(FGrid->PinnedModel()->rowCount(), 2);
        QCOMPARE(FGrid->Top()->height(), top + 30);
        // Sorting belongs to the model: pinned rows stay pinned.
        FSorted->sort(1, Qt::DescendingOrder);
        QCOMPARE(FGrid->PinnedModel()->rowCount(), 2);
        QCOMPARE(FGrid->BodyModel()->index(0, 1).data().toString(), QStringLiteral("9/1"));

        // The band shows its own columns only, as wide as they are.
        for (int c = 0; c < kColumns; ++c) {
            QCOMPARE(FGrid->FrozenHeader()->isSectionHidden(c), c > 1);
            QCOMPARE(FGrid->FrozenBody()->horizontalHeader()->isSectionHidden(c), c > 1);
        }
        QCOMPARE(FGrid->FrozenBody()->width(), BandWidth());
        QCOMPARE(FGrid->FrozenTop()->width(), BandWidth());
        // Scrolling sideways moves the other columns, not the band.
        const QRect band = FGrid->CellRect(FSorted->index(7, 1));
        const QRect other = FGrid->CellRect(FSorted->index(7, 3));
        QVERIFY(!other.isEmpty());
        FGrid->Body()->horizontalScrollBar()->setValue(60);
        QCOMPARE(FGrid->CellRect(FSorted->index(7, 1)), band);
        QCOMPARE(FGrid->CellRect(FSorted->index(7, 3)).left(), other.left() - 60);
        QCOMPARE(FGrid->Top()->horizontalScrollBar()->value(), 60);
    }

    void headersFollowTheLayoutHeader()
    {
        QHeaderView *header = FGrid->Header();
        QHeaderView *band = FGrid->FrozenHeader();
        QHeaderView *body = FGrid->Body()->horizontalHeader();
        header->setSectionHidden(3, true);
        QVERIFY(body->isSectionHidden(3));
        QCOMPARE(body->sectionPosition(4), header->sectionPosition(4));
        header->setSectionHidden(3, false);
        QVERIFY(!body->isSectionHidden(3));
        QCOMPARE(body->sectionSize(3), header->sectionSize(3));
        header->resizeSection(4, 150);
        QCOMPARE(body->sectionSize(4), 150);
        // Sized and moved in the band's header: the layout header takes it.
        band->resizeSection(1, 140);
        QCOMPARE(header->sectionSize(1), 140);
        QCOMPARE(body->sectionSize(1), 140);
        QCOMPARE(FGrid->FrozenBody()->width(), BandWidth());
        QSignalSpy moved(header, &QHeaderView::sectionMoved);
        band->moveSection(1, 0);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(header->logicalIndex(0), 1);
        QCOMPARE(body->logicalIndex(0), 1);
        QCOMPARE(FGrid->FrozenBody()->horizontalHeader()->logicalIndex(0), 1);

        // A handler on the layout header that refuses moves is followed.
        connect(header, &QHeaderView::sectionMoved, this,
                [header](int, int oldVisual, int newVisual) {
                    const QSignalBlocker block(header);
                    header->moveSection(newVisual, oldVisual);
                });
        band->moveSection(0, 1);
        QCOMPARE(header->logicalIndex(0), 1);
        QCOMPARE(band->logicalIndex(0), 1);
    }

    // A re-sort is a layout change, after which every header restores its
    // hidden columns one resize at a time; the parts were laid out again
    // after each one, so a live sorted table did that work for each hidden
    // column every time a row moved.
    // Headers given after the model: the parts keep one selection between
    // them (before, the shared one was deleted, and no row could be
    // selected any more).
    void headersAfterTheModelKeepTheSelection()
    {
        FGrid->SetHeaders(new QHeaderView(Qt::Horizontal), new QHeaderView(Qt::Horizontal));
        FGrid->SetFrozenColumns({0, 1});
        QItemSelectionModel *body = FGrid->Body()->selectionModel();
        QVERIFY(body);
        QCOMPARE(FGrid->FrozenBody()->selectionModel(), body);
        QVERIFY(FGrid->Top()->selectionModel());
        QCOMPARE(FGrid->FrozenTop()->selectionModel(), FGrid->Top()->selectionModel());
        FGrid->Body()->selectRow(3);
        QVERIFY(FGrid->FrozenBody()->selectionModel()->isRowSelected(3, {}));
    }

    void resortLaysThePartsOutOnce()
    {
        auto *header = new TCountingHeader;
        FGrid->SetHeaders(header, new QHeaderView(Qt::Horizontal));
        // Hidden columns in the band and beyond it, as the overview has them.
        FGrid->SetFrozenColumns({0, 1, 2});
        FGrid->Header()->setSectionHidden(1, true);
        for (int c = 4; c < kColumns; ++c)
            FGrid->Header()->setSectionHidden(c, true);
        QVERIFY(FGrid->FrozenBody()->isVisible());
        const int band = FGrid->FrozenBody()->width();
        TResizes bandResizes(FGrid->FrozenBody());
        TResizes topResizes(FGrid->Top());
        QSignalSpy layout(FSorted.get(), &QAbstractItemModel::layoutChanged);
        header->SizeHints = 0;
        FSorted->sort(2, Qt::DescendingOrder);
        QCOMPARE(layout.count(), 1);
        QVERIFY2(header->SizeHints <= 3, qPrintable(QString::number(header->SizeHints)));
        QVERIFY2(bandResizes.Count <= 1, qPrintable(QString::number(bandResizes.Count)));
        QVERIFY2(topResizes.Count <= 1, qPrintable(QString::number(topResizes.Count)));
        // Laid out as before, with the hidden columns still hidden.
        QCOMPARE(FGrid->FrozenBody()->width(), band);
        QCOMPARE(band, FGrid->Header()->sectionSize(0) + FGrid->Header()->sectionSize(2));
        int stillHidden = 0;
        FGrid->ForEachView([&stillHidden](QTableView *view) {
            for (int c = 1; c < kColumns; ++c)
                stillHidden += (c == 1 || c >= 4) && view->horizontalHeader()->isSectionHidden(c);
        });
        QCOMPARE(stillHidden, 4 * (1 + kColumns - 4));
        QCOMPARE(FGrid->Body()->horizontalHeader()->sectionPosition(3),
                 FGrid->Header()->sectionPosition(3));
        // Rows follow the sort: "9/2" sorts above "8/2" (the pinned row stays on top).
        QCOMPARE(FGrid->BodyModel()->index(0, 2).data().toString(), QStringLiteral("9/2"));
    }

    void bestFitStopsAtItsLimit()
    {
        FModel->item(3, 1)->setText(QString(80, QLatin1Char('W')));
        QHeaderView *band = FGrid->FrozenHeader();
        const auto doubleClickEdge = [band] {
            const QPoint edge(band->sectionViewportPosition(1) + band->sectionSize(1) - 1,
                              band->height() / 2);
            QTest::mouseDClick(band->viewport(), Qt::LeftButton, {}, edge);
        };
        FGrid->SetBestFitMaxWidth(1, 120);
        doubleClickEdge();
        QCOMPARE(FGrid->Header()->sectionSize(1), 120);
        FGrid->SetBestFitMaxWidth(1, 0);
        doubleClickEdge();
        QVERIFY(FGrid->Header()->sectionSize(1) > 300);
        QCOMPARE(FGrid->FrozenBody()->width(), BandWidth());
    }

    void oneCurrentRowInTheTable()
    {
        FGrid->SetCurrentIndex(FSorted->index(0, 2));
        QCOMPARE(FGrid->CurrentIndex(), FSorted->index(0, 2));
        QVERIFY(FGrid->Top()->selectionModel()->isRowSelected(0, {}));
        // The band shares the selection of its part.
        QCOMPARE(FGrid->FrozenTop()->selectionModel(), FGrid->Top()->selectionModel());
        FGrid->SetCurrentIndex(FSorted->index(8, 0));
        QCOMPARE(FGrid->CurrentIndex(), FSorted->index(8, 0));
        QVERIFY(!FGrid->Top()->selectionModel()->hasSelection());
        QVERIFY(FGrid->FrozenBody()->selectionModel()->isRowSelected(7, {}));
        FGrid->SetCurrentIndex(QModelIndex());
        QVERIFY(!FGrid->CurrentIndex().isValid());
    }

    void clicksComeAsIndexesOfTheModel_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::newRow("pinned row, band") << 0 << 1;
        QTest::newRow("pinned row, scrolling") << 0 << 3;
        QTest::newRow("body, band") << 4 << 0;
        QTest::newRow("body, scrolling") << 5 << 2;
    }
    void clicksComeAsIndexesOfTheModel()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QSignalSpy clicked(FGrid.get(), &TnukFrozenTableView::Clicked);
        QSignalSpy doubleClicked(FGrid.get(), &TnukFrozenTableView::DoubleClicked);
        const QModelIndex index = FSorted->index(row, column);
        const QPoint at = FGrid->CellRect(index).center();
        QWidget *part = FGrid->childAt(at);
        QVERIFY(part);
        QTest::mouseClick(part, Qt::LeftButton, {}, part->mapFrom(FGrid.get(), at));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).toModelIndex(), index);
        QTest::mouseDClick(part, Qt::LeftButton, {}, part->mapFrom(FGrid.get(), at));
        QCOMPARE(doubleClicked.count(), 1);
        QCOMPARE(doubleClicked.at(0).at(0).toModelIndex(), index);
    }

    // A swipe over any part moves the whole table: the body's scroll bars,
    // which the band and the pinned rows follow. It selects and clicks
    // nothing.
    void swipeOverAnyPartMovesTheTable_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QPoint>("by");
        QTest::newRow("body, up and to the left") << 5 << 2 << QPoint(-150, -120);
        QTest::newRow("band, up") << 5 << 0 << QPoint(0, -120);
        QTest::newRow("pinned rows, to the left") << 0 << 2 << QPoint(-150, 0);
    }
    void swipeOverAnyPartMovesTheTable()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QPoint, by);
        QSignalSpy clicked(FGrid.get(), &TnukFrozenTableView::Clicked);
        const QRect cell = FGrid->CellRect(FSorted->index(row, column));
        QVERIFY(!cell.isEmpty());
        const QPoint at = cell.center();
        QWidget *part = FGrid->childAt(at);
        QVERIFY(part);
        const QRect pinnedBand = FGrid->CellRect(FSorted->index(0, 1));
        SwipeOver(part, part->mapFrom(FGrid.get(), at), by);
        QTRY_VERIFY_WITH_TIMEOUT(ScrollersAtRest(), 10000);

        const int across = FGrid->Body()->horizontalScrollBar()->value();
        const int down = FGrid->Body()->verticalScrollBar()->value();
        QCOMPARE(across >= -by.x() * 4 / 5 && across > 0, by.x() != 0);
        QCOMPARE(down >= -by.y() * 4 / 5 && down > 0, by.y() != 0);
        if (by.x() == 0)
            QCOMPARE(across, 0);
        if (by.y() == 0)
            QCOMPARE(down, 0);
        // The other parts follow the body.
        QCOMPARE(FGrid->FrozenBody()->verticalScrollBar()->value(), down);
        QCOMPARE(FGrid->Top()->horizontalScrollBar()->value(), across);
        QCOMPARE(FGrid->Top()->verticalScrollBar()->value(), 0);
        QCOMPARE(FGrid->FrozenTop()->horizontalScrollBar()->value(), 0);
        // The pinned row's band stays where it was.
        QCOMPARE(FGrid->CellRect(FSorted->index(0, 1)), pinnedBand);
        QCOMPARE(clicked.count(), 0);
        QVERIFY(!FGrid->Top()->selectionModel()->hasSelection());
        QVERIFY(!FGrid->Body()->selectionModel()->hasSelection());
    }

    // A press on one part while another still carries a swipe on stops the
    // swipe and is no click on the part under the finger.
    void pressStopsASwipeOfAnotherPart()
    {
        QSignalSpy clicked(FGrid.get(), &TnukFrozenTableView::Clicked);
        QTableView *body = FGrid->Body();
        QScroller *scroller = QScroller::scroller(body->viewport());
        // Quick, so that the table carries on after the finger is lifted.
        QTest::mousePress(body->viewport(), Qt::LeftButton, {}, QPoint(300, 200));
        for (int i = 1; i <= 4; ++i) {
            QTest::mouseMove(body->viewport(), QPoint(300, 200 - 40 * i));
            QTest::qWait(5);
        }
        QTest::mouseRelease(body->viewport(), Qt::LeftButton, {}, QPoint(300, 40));
        QCOMPARE(scroller->state(), QScroller::Scrolling);
        const QPoint onBand = FGrid->FrozenBody()->viewport()->rect().center();
        QTest::mouseClick(FGrid->FrozenBody()->viewport(), Qt::LeftButton, {}, onBand);
        QCOMPARE(scroller->state(), QScroller::Inactive);
        const int stoppedAt = body->verticalScrollBar()->value();
        QTest::qWait(100);
        QCOMPARE(body->verticalScrollBar()->value(), stoppedAt);
        QCOMPARE(clicked.count(), 0);
        QVERIFY(!body->selectionModel()->hasSelection());
        // The next tap is a tap again.
        QTest::mouseClick(FGrid->FrozenBody()->viewport(), Qt::LeftButton, {}, onBand);
        QCOMPARE(clicked.count(), 1);
    }
};

NUK_TEST_MAIN(tst_nukFrozenTableView)
#include "tst_nukFrozenTableView.moc"
