// The field module pages inside the real main window, against the fake
// tracking server: their toolbar buttons are shown, and a double click on an
// athlete of the overview opens the time graph of that athlete. Pages that
// build their controls at their first showing have the same sizes in large
// mode (and back in normal mode) whether they were built before or after the
// switch.

#include "dxControlsSkinHelper.h"
#include "modBarGraph.h"
#include "modOverview.h"
#include "modTimeGraph.h"
#include "nukFakeTrackingServer.h"
#include "nukFastTimings.h"
#include "nukFrozenTableView.h"
#include "nukGUIUtils.h"
#include "nukModulePages.h"
#include "nukPlayers.h"
#include "nukRegistry.h"
#include "nukShellPages.h"
#include "nukTabletMain.h"
#include "nukWebInterfaceClient.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

const int kWait = 20000; // generous: the machine may be loaded

const QString kSection = QStringLiteral("TnukTabletMainForm");
const QString kLargeMode = QStringLiteral("Large Mode");

QString SizeText(const QSize &aSize)
{
    return QStringLiteral("%1x%2").arg(aSize.width()).arg(aSize.height());
}

// One line for each control of the page, named by its place among its siblings:
// what the scaling changes (icon size, font in pixels, minimum and maximum size, a
// grid's row and header heights and its column widths).
void Measure(const QWidget *aWidget, const QString &aPath, QStringList &aLines)
{
    QString line = aPath + QStringLiteral(" font ")
                   + QString::number(QFontInfo(aWidget->font()).pixelSize())
                   + QStringLiteral(" min ") + SizeText(aWidget->minimumSize())
                   + QStringLiteral(" max ") + SizeText(aWidget->maximumSize());
    QSize icon;
    if (const auto *b = qobject_cast<const QAbstractButton *>(aWidget))
        icon = b->iconSize();
    else if (const auto *t = qobject_cast<const QTabWidget *>(aWidget))
        icon = t->iconSize();
    else if (const auto *t = qobject_cast<const QTabBar *>(aWidget))
        icon = t->iconSize();
    else if (const auto *c = qobject_cast<const QComboBox *>(aWidget))
        icon = c->iconSize();
    if (icon.isValid())
        line += QStringLiteral(" icon ") + SizeText(icon);
    if (const auto *v = qobject_cast<const QTableView *>(aWidget)) {
        line += QStringLiteral(" rows %1/%2 header %3 columns")
                    .arg(v->verticalHeader()->defaultSectionSize())
                    .arg(v->verticalHeader()->minimumSectionSize())
                    .arg(v->horizontalHeader()->minimumHeight());
        const QHeaderView *header = v->horizontalHeader();
        for (int c = 0; c < header->count(); ++c) {
            if (header->sectionResizeMode(c) == QHeaderView::Fixed
                || header->sectionResizeMode(c) == QHeaderView::Interactive)
                line += QLatin1Char(' ') + QString::number(header->sectionSize(c));
        }
    }
    aLines << line;
    QHash<QString, int> seen;
    for (const QObject *child : aWidget->children()) {
        const auto *w = qobject_cast<const QWidget *>(child);
        // The scroll bars' holders come when first needed, not by design.
        if (!w || w->isWindow() || w->objectName().startsWith(QLatin1String("qt_scrollarea_")))
            continue;
        const QString name = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(':')
                             + w->objectName();
        Measure(w,
                aPath + QLatin1Char('/') + name + QLatin1Char('#') + QString::number(seen[name]++),
                aLines);
    }
}

QStringList Measure(QWidget *aFrame)
{
    QCoreApplication::processEvents();
    for (QWidget *w : aFrame->findChildren<QWidget *>())
        w->ensurePolished();
    QStringList lines;
    Measure(aFrame, QString(), lines);
    // By place: the order of siblings is the order they were made in.
    lines.sort();
    return lines;
}

// The first line where two measures differ, with both lines.
QString FirstDifference(const QStringList &aActual, const QStringList &anExpected)
{
    for (qsizetype i = 0; i < std::min(aActual.size(), anExpected.size()); ++i) {
        if (aActual[i] != anExpected[i])
            return aActual[i] + QStringLiteral("\n   expected ") + anExpected[i];
    }
    return QStringLiteral("%1 controls, expected %2").arg(aActual.size()).arg(anExpected.size());
}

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

    // The main window with every page, on an ini without servers (nothing
    // changes the pages' contents while they are measured), shown at one
    // size; stored large mode goes on at its first activation.
    std::unique_ptr<TnukTabletMainForm> NewWindow(bool aStoredLargeMode) const
    {
        const QString ini = FDir.filePath(QStringLiteral("noservers.ini"));
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write("[AvailableServers]\nCount=0\n");
        f.close();
        RegistryHelper->WriteBool(kSection, kLargeMode, aStoredLargeMode);
        TnukTabletMainForm::TOptions options;
        options.Pages = ShellModulePages();
        for (auto &page : FieldModulePages())
            options.Pages.push_back(std::move(page));
        options.KeyboardDeviceCount = 2;
        options.IniFilename = ini;
        auto w = std::make_unique<TnukTabletMainForm>(std::move(options));
        w->resize(1600, 900);
        w->show();
        w->FormActivate();
        return w;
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
    // A window that failed in large mode leaves the skin's scale behind.
    void cleanup()
    {
        if (ControlsSkinHelper)
            ControlsSkinHelper->SetScale(1.0);
        RegistryHelper->WriteBool(kSection, kLargeMode, false);
    }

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

    // A page built while large mode is on takes the sizes it would have had
    // built before the switch, and normal mode brings back the sizes of a
    // page never scaled.
    void pageBuiltInLargeModeHasTheSizesOfOneSwitched_data()
    {
        QTest::addColumn<int>("module");
        QTest::newRow("settings") << 1;
        QTest::newRow("exercise info") << 3;
        QTest::newRow("system state") << 7;
    }
    void pageBuiltInLargeModeHasTheSizesOfOneSwitched()
    {
        QFETCH(int, module);
        if (!DataManager)
            DataManager = std::make_unique<TnukWebInterfaceClient>(FastTimings(50, 50));
        const auto frameOf = [module](TnukTabletMainForm &aWindow) {
            return aWindow.FrameOf(aWindow.TabSheet(quint8(module)));
        };

        QStringList design, switched, switchedBack;
        {
            auto w = NewWindow(false);
            // Built at creation, as before pages waited for their showing.
            dynamic_cast<TnukBaseModuleFrame *>(frameOf(*w))->EnsureBuilt();
            w->ShowModule(quint8(module));
            design = Measure(frameOf(*w));
            w->SetLargeMode(true);
            switched = Measure(frameOf(*w));
            w->SetLargeMode(false);
            switchedBack = Measure(frameOf(*w));
        }
        QCOMPARE(switchedBack, design);
        QVERIFY(switched != design);

        auto w = NewWindow(true);
        QVERIFY(w->LargeMode());
        auto *frame = dynamic_cast<TnukBaseModuleFrame *>(frameOf(*w));
        QVERIFY(!frame->Built());
        w->ShowModule(quint8(module));
        QVERIFY(frame->Built());
        const QStringList large = Measure(frame);
        QVERIFY2(large == switched, qPrintable(FirstDifference(large, switched)));
        w->SetLargeMode(false);
        const QStringList normal = Measure(frame);
        QVERIFY2(normal == design, qPrintable(FirstDifference(normal, design)));
    }
};

NUK_TEST_MAIN(tst_modulePages)
#include "tst_modulePages.moc"
