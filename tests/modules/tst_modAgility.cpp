// The agility-tests page: its columns (captions, formats, widths, hidden and
// not-offered columns, sort keys) over an empty table, the column chooser of
// its header, and that it takes no part in the data manager's traffic.

#include "dxControlsSkinHelper.h"
#include "modAgility.h"
#include "nukFakeModuleManager.h"
#include "nukGUIUtils.h"

#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScopeGuard>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QtTest>

#include <memory>

class TestAgility : public QObject
{
    Q_OBJECT

private:
    // Installed as the global ModuleManager for the whole run, so every frame created by the tests
    // registers with this fake; emptyTableAndSelection checks that through its Modules list.
    TnukFakeModuleManager FManager;
    // Created in initTestCase before any frame is built, and kept until cleanupTestCase.
    std::unique_ptr<TdmGuiUtils> FGui;

    // Each test builds its own frame with no parent and owns it through the pointer, so one test's
    // column, sort or scale changes cannot carry over into the next.
    static std::unique_ptr<TmodAgilityFrame> NewFrame()
    {
        return std::unique_ptr<TmodAgilityFrame>(
            CreateModuleFrame<TmodAgilityFrame>(nullptr, nullptr));
    }

private Q_SLOTS:
    void initTestCase()
    {
        FGui = std::make_unique<TdmGuiUtils>();
        // Must come before the first NewFrame; cleanupTestCase stores null again so the global
        // does not point at this member once the test object is gone.
        ModuleManager.store(&FManager);
    }
    void cleanupTestCase() { ModuleManager.store(nullptr); }

    // One row per column, named by the column's own Name; a width of 0 means the test puts no
    // lower bound on the section size, and an empty caption is expected for the internal columns.
    void columns_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<bool>("rightAligned");

        const auto row = [](int c, const char *caption, bool shown, bool offered, int width,
                            bool fixed, bool right) {
            QTest::newRow(AgilityColumnInfo(c).Name)
                << c << QString::fromLatin1(caption) << shown << offered << width << fixed << right;
        };
        row(acState, "State", true, true, 0, false, false);
        row(acTransponderId, "TransponderID", false, true, 0, false, true);
        row(acDefinition, "AgilityTest", true, true, 102, false, false);
        row(acAthleteName, "Athlete", true, true, 138, false, false);
        row(acNumber, "Number", true, true, 50, true, true);
        row(acEntry, "Entry time", false, true, 100, true, false);
        row(acExit, "Exit time", false, true, 0, true, false);
        row(acTime, "Time (sec)", true, true, 56, true, true);
        row(acBestTimeBefore, "Best time before", false, false, 0, true, true);
        row(acDistance, "Distance (m)", true, true, 0, true, true);
        row(acMaxSpeed, "Max.Speed (km/h)", true, true, 60, true, true);
        row(acAverageSpeed, "Avg.Speed (km/h)", true, true, 60, true, true);
        row(acMaxAccel, "Max.Accel", true, true, 56, true, true);
        row(acTimeMS, "", false, false, 0, false, true);
        row(acBestBeforeMS, "", false, false, 0, false, true);
        row(acAglID, "", false, false, 0, false, true);
        row(acTGid, "TGid", false, false, 0, false, true);
    }

    void columns()
    {
        QFETCH(int, column);
        QFETCH(QString, caption);
        QFETCH(bool, shown);
        QFETCH(bool, offered);
        QFETCH(int, width);
        QFETCH(bool, fixed);
        QFETCH(bool, rightAligned);

        auto frame = NewFrame();
        // Every row also checks that the model has exactly acColumnCount columns, so adding a
        // column without a row here still fails somewhere.
        QCOMPARE(frame->Model()->columnCount(), int(acColumnCount));
        QCOMPARE(frame->Model()->headerData(column, Qt::Horizontal).toString(), caption);
        QCOMPARE(!frame->View()->isColumnHidden(column), shown);
        const QHeaderView *header = frame->View()->horizontalHeader();
        // Fixed columns must use QHeaderView::Fixed; every other column must use any other resize
        // mode.
        QCOMPARE(header->sectionResizeMode(column) == QHeaderView::Fixed, fixed);
        QCOMPARE(AgilityColumnInfo(column).Width, width);
        // The width is only a lower bound, and only for shown columns; for example Athlete must be
        // at least 138 pixels wide.
        if (shown && width > 0)
            QVERIFY(header->sectionSize(column) >= width);
        QCOMPARE(AgilityColumnInfo(column).RightAligned, rightAligned);

        bool inChooser = false;
        // Only the column index is compared; the visible flag of each choice plays no part here.
        for (const auto &[c, visible] : frame->ColumnChoices())
            inChooser = inChooser || c == column;
        QCOMPARE(inChooser, offered);
        // A column not offered cannot be shown by the user.
        frame->SetColumnShown(column, !shown);
        // The column is asked for the opposite state. For example, State (offered, shown) gets
        // hidden, so hidden equals shown. TGid (not offered, hidden) asked to show stays hidden,
        // so hidden equals not shown.
        QCOMPARE(frame->View()->isColumnHidden(column), offered ? shown : !shown);
    }

    void emptyTableAndSelection()
    {
        auto frame = NewFrame();
        // Both testers check the source model and the sorting proxy for consistent signals for as
        // long as they live.
        QAbstractItemModelTester tester(frame->Model());
        QAbstractItemModelTester proxyTester(frame->Proxy());
        QCOMPARE(frame->Model()->rowCount(), 0);
        QCOMPARE(frame->View()->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(frame->View()->selectionBehavior(), QAbstractItemView::SelectRows);
        // With no user action the table sorts on the State column.
        QCOMPARE(frame->View()->horizontalHeader()->sortIndicatorSection(), int(acState));
        // The page registers like every page, and every signal is ignored.
        QVERIFY(FManager.Modules.contains(frame.get()));
        // A null module and a player-data change with 0 must both leave the table empty.
        frame->signalModuleSelect(nullptr);
        frame->WebInterfaceSignalChanged(nullptr, witPlayerData, 0);
        QCOMPARE(frame->Model()->rowCount(), 0);
    }

    // On the touch screen a press and hold on the header opens the column
    // chooser, as a right click does; a short press sorts.
    void headerChoosesTheColumns_data()
    {
        QTest::addColumn<bool>("rightClick");
        QTest::newRow("press and hold") << false;
        QTest::newRow("right click") << true;
    }
    void headerChoosesTheColumns()
    {
        QFETCH(bool, rightClick);
        auto frame = NewFrame();
        frame->resize(900, 400);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        QHeaderView *header = frame->View()->horizontalHeader();
        QWidget *sections = header->viewport();
        // A point 10 pixels into the Time section at half the header's height, in viewport
        // coordinates.
        const QPoint on(header->sectionViewportPosition(acTime) + 10, header->height() / 2);
        if (rightClick) {
            // The right click is simulated by a context menu event sent straight to the section
            // viewport; no mouse press is involved, so the sort cannot change on this path.
            QContextMenuEvent menu(QContextMenuEvent::Mouse, on, sections->mapToGlobal(on));
            QCoreApplication::sendEvent(sections, &menu);
        } else {
            // The press is held without a release; QTRY_VERIFY keeps polling until the chooser
            // opens, which is what makes it a hold.
            QTest::mousePress(sections, Qt::LeftButton, {}, on);
            QTRY_VERIFY(frame->ColumnChooser() && frame->ColumnChooser()->isVisible());
            QTest::mouseRelease(sections, Qt::LeftButton, {}, on);
            // The hold was no click: the sorting stays.
            QCOMPARE(header->sortIndicatorSection(), int(acState));
        }
        // The QPointer turns null once the menu is deleted, which is what the wait after close
        // relies on.
        QPointer<QMenu> chooser = frame->ColumnChooser();
        QVERIFY(chooser && chooser->isVisible());
        QStringList offered;
        QAction *entry = nullptr;
        for (QAction *action : chooser->actions()) {
            offered << action->text();
            if (action->text() == QStringLiteral("Entry time"))
                entry = action;
        }
        // One menu entry per offered column, so columns_data's offered flags decide the menu's
        // length.
        QCOMPARE(offered.size(), frame->ColumnChoices().size());
        // Best time before is listed but not offered, so it must not appear in the menu.
        QVERIFY(!offered.contains(QStringLiteral("Best time before")));
        // Entry time starts hidden, so its entry is unchecked; triggering it must show the column
        // at once.
        QVERIFY(entry && !entry->isChecked());
        entry->trigger();
        QVERIFY(!frame->View()->isColumnHidden(acEntry));
        chooser->close();
        QTRY_VERIFY(!chooser);

        // A short press is a plain click, which sorts.
        const QPoint onTime(header->sectionViewportPosition(acTime) + 10, header->height() / 2);
        // With the chooser closed, a plain click on Time moves the sort indicator from State to
        // Time and opens no chooser.
        QTest::mouseClick(sections, Qt::LeftButton, {}, onTime);
        QCOMPARE(header->sortIndicatorSection(), int(acTime));
        QVERIFY(!frame->ColumnChooser());
    }

    // Expected texts: state 0 gives nothing; time and distance get three decimals (12.3456 gives
    // 12.346); speeds get two (19.0 gives 19.00); acceleration gets one (4.25 gives 4.3); an empty
    // value gives an empty text; entry values stay plain numbers; names are not escaped.
    void cellTexts_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("state 0") << int(acState) << QVariant(0) << "";
        QTest::newRow("running") << int(acState) << QVariant(1) << "Running";
        QTest::newRow("finished") << int(acState) << QVariant(2) << "Finished";
        QTest::newRow("invalid") << int(acState) << QVariant(3) << "Invalid";
        QTest::newRow("time") << int(acTime) << QVariant(12.3456) << "12.346";
        QTest::newRow("distance") << int(acDistance) << QVariant(30.0) << "30.000";
        QTest::newRow("max speed") << int(acMaxSpeed) << QVariant(27.456) << "27.46";
        QTest::newRow("avg speed") << int(acAverageSpeed) << QVariant(19.0) << "19.00";
        QTest::newRow("max accel") << int(acMaxAccel) << QVariant(4.25) << "4.3";
        QTest::newRow("best time empty") << int(acBestTimeBefore) << QVariant() << "";
        QTest::newRow("entry as text") << int(acEntry) << QVariant(81234) << "81234";
        QTest::newRow("athlete") << int(acAthleteName) << QVariant(QStringLiteral("<b>A</b>"))
                                 << "<b>A</b>";
    }

    void cellTexts()
    {
        QFETCH(int, column);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(AgilityCellText(column, value), text);
    }

    // Rows are added as c, b, a, d. The proxy puts state 1 before state 2 and orders each state by
    // time: d (1, 3.0), b (1, 9.0), a (2, 4.0), c (2, 5.5).
    void sortsByStateThenTime()
    {
        auto frame = NewFrame();
        QAbstractItemModelTester tester(frame->Model());
        const auto run = [](int state, double time, const char *name) {
            TmodAgilityRun r;
            r.Values[acState] = state;
            r.Values[acTime] = time;
            r.Values[acAthleteName] = QString::fromLatin1(name);
            return r;
        };
        frame->Model()->AddRun(run(2, 5.5, "c"));
        frame->Model()->AddRun(run(1, 9.0, "b"));
        frame->Model()->AddRun(run(2, 4.0, "a"));
        frame->Model()->AddRun(run(1, 3.0, "d"));
        QStringList order;
        for (int r = 0; r < frame->Proxy()->rowCount(); ++r)
            order << frame->Proxy()->index(r, acAthleteName).data().toString();
        QCOMPARE(order, QStringList({"d", "b", "a", "c"}));
    }

    void largeModeWidensColumns()
    {
        auto frame = NewFrame();
        QHeaderView *header = frame->View()->horizontalHeader();
        const int athlete = header->sectionSize(acAthleteName);
        const int row = frame->View()->verticalHeader()->defaultSectionSize();
        // The factor is applied to the current sizes. Doubling the Athlete column and then scaling
        // by 0.5 must give back its exact first width. The row height is allowed one pixel less
        // than double, to allow for rounding.
        frame->signalAfterScaling(2.0);
        QCOMPARE(header->sectionSize(acAthleteName), athlete * 2);
        QVERIFY(frame->View()->verticalHeader()->defaultSectionSize() >= row * 2 - 1);
        frame->signalAfterScaling(0.5);
        QCOMPARE(header->sectionSize(acAthleteName), athlete);
    }

    // With the skin's padding and the sort mark, which both grow in large
    // mode, every shown caption is whole in its column.
    void headerCaptionsWhole_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("normal") << 1.0;
        QTest::newRow("large") << 2.0;
    }
    void headerCaptionsWhole()
    {
        QFETCH(double, scale);
        // The guard puts back the scale and the previous skin however the test ends, including an
        // early return from a failed QVERIFY2.
        const QString skin = RootLookAndFeel().SkinName();
        RootLookAndFeel().SetSkinName(QStringLiteral("Metropolis"));
        const auto restore = qScopeGuard([skin] {
            ControlsSkinHelper->SetScale(1.0);
            RootLookAndFeel().SetSkinName(skin);
        });
        auto frame = NewFrame();
        // A fixed page size, so the column widths under test do not depend on the screen the test
        // runs on.
        frame->resize(928, 527);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        // In the shell's order: the skin's sizes first, then the page.
        ControlsSkinHelper->SetScale(scale);
        frame->signalAfterScaling(scale);
        QHeaderView *header = frame->View()->horizontalHeader();
        for (int c = 0; c < acColumnCount; ++c) {
            if (header->isSectionHidden(c))
                continue;
            QStyleOptionHeader option;
            option.initFrom(header);
            option.orientation = Qt::Horizontal;
            option.section = c;
            option.text = frame->Proxy()->headerData(c, Qt::Horizontal).toString();
            option.rect = QRect(0, 0, header->sectionSize(c), header->height());
            // Only the sort column gets the sort mark, so only its label loses the mark's width.
            if (header->sortIndicatorSection() == c)
                option.sortIndicator = QStyleOptionHeader::SortDown;
            // The style's label rectangle is what is left of the section after padding and the
            // sort mark; the caption's advance in the header font must fit into it.
            const QRect label
                = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
            const int text = header->fontMetrics().horizontalAdvance(option.text);
            QVERIFY2(
                label.width() >= text,
                qPrintable(
                    QStringLiteral("%1: %2 < %3").arg(option.text).arg(label.width()).arg(text)));
        }
    }
};

NUK_TEST_MAIN(TestAgility)
#include "tst_modAgility.moc"
