// The main window: creation order, page switching and selection, the server
// box against a fake tracking server, large mode and the touch keyboard.

#include "dxControlsSkinHelper.h"
#include "nukCrashReport.h"
#include "nukFakeTrackingServer.h"
#include "nukFullDisk.h"
#include "nukGUIUtils.h"
#include "nukModuleTabletFrame.h"
#include "nukRegistry.h"
#include "nukRegistryStore.h"
#include "nukShowTextDlg.h"
#include "nukStateObject.h"
#include "nukTabletConfig.h"
#include "nukTabletMain.h"
#include "nukWebInterfaceClient.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// Calls from every page are gathered into this one list, which init clears before each test. Tests
// compare the list as a whole to check the order across pages.
QStringList g_calls;

// A page that writes every call of the shell into g_calls as "<name>:<call>".
class TRecordingFrame : public QWidget, public InukModule
{
public:
    // Registers with the module manager only when one is set. A page made while no manager exists
    // goes unregistered but still records its creation.
    TRecordingFrame(const QString &aName, QWidget *aParent)
        : QWidget(aParent)
        , FName(aName)
    {
        g_calls << FName + QStringLiteral(":create");
        if (InukModuleManager *m = ModuleManager.load())
            m->RegisterModule(this);
        new QVBoxLayout(this);
        auto *label = new QLabel(aName, this);
        label->setMinimumSize(40, 20);
        layout()->addWidget(label);
    }
    // Unregisters in the same way, and skips this when no manager is set, for example after the
    // shell has cleared it.
    ~TRecordingFrame() override
    {
        if (InukModuleManager *m = ModuleManager.load())
            m->UnregisterModule(this);
    }

    // Selected follows the latest select or unselect call. Updates counts updateModule calls, and
    // Scalings keeps every factor in the order received.
    bool Selected = false;
    int Updates = 0;
    QList<double> Scalings;

    void updateModule() override { ++Updates; }
    void DoUpdateModule() override {}
    QObject *getGUI() override { return this; }
    void SignalParentChanged() override {}
    void signalModuleConfig() override { record(QStringLiteral("config")); }
    void signalModuleSelect(InukModule *) override
    {
        Selected = true;
        record(QStringLiteral("select"));
    }
    void signalModuleUnselect(InukModule *) override
    {
        Selected = false;
        record(QStringLiteral("unselect"));
    }
    void signalFullScreen(bool) override {}
    void signalAfterCreate() override { record(QStringLiteral("aftercreate")); }
    void signalAfterScaling(double f) override
    {
        Scalings << f;
        record(QStringLiteral("scaling ") + QString::number(f));
    }
    void signalFocusedTransponder(int id) override
    {
        record(QStringLiteral("focused ") + QString::number(id));
    }
    void AfterConfigChanged() override { record(QStringLiteral("configchanged")); }

private:
    void record(const QString &what) { g_calls << FName + QLatin1Char(':') + what; }
    QString FName;
};

// Each start and close is appended to Calls, and both change Exists and Visible together. Calls
// and Rect are dereferenced without a check, so options sets both before the shell can call.
class TFakeKeyboard final : public ITouchKeyboard
{
public:
    bool Exists = false;
    bool Visible = false;
    QStringList *Calls = nullptr;
    // Points at the test's FKeyboardRect, so a test can move the keyboard after the form already
    // holds it.
    const QRect *Rect = nullptr;
    bool windowExists() const override { return Exists; }
    bool windowVisible() const override { return Visible; }
    bool trayButtonFound() const override { return false; }
    void clickTrayButton() override {}
    void close() override
    {
        Calls->append(QStringLiteral("close"));
        Exists = Visible = false;
    }
    bool start() override
    {
        Calls->append(QStringLiteral("start"));
        Exists = Visible = true;
        return true;
    }
    QRect rectangle(const QScreen *) const override { return *Rect; }
};

// The rows of a picture that hold anything unlike its top-left pixel: the
// height of what was drawn on a plain background.
int inkHeight(const QImage &anImage, const QRect &anArea = QRect())
{
    // A given area is clipped to the image. A null area means the whole image.
    const QRect area = anArea.isNull() ? anImage.rect() : anArea & anImage.rect();
    const QColor background = anImage.pixelColor(area.topLeft());
    int top = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = anImage.pixelColor(x, y);
            // A row counts as drawn when any of its pixels differs from the background by more
            // than 40 in lightness. The loop leaves the row at its first such pixel.
            if (qAbs(c.lightness() - background.lightness()) > 40) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    // The result counts from the first to the last drawn row, blank rows between them included.
    // For example, ink on rows 5 and 12 gives 8, and no ink at all gives 0.
    return top < 0 ? 0 : bottom - top + 1;
}

// A page with a grid header and a check box, as pages have them.
class TControlsFrame : public TRecordingFrame
{
public:
    explicit TControlsFrame(QWidget *aParent)
        : TRecordingFrame(QStringLiteral("controls"), aParent)
        , Model(1, 1)
    {
        // The header label gives the grid a caption whose text height can be measured.
        Model.setHorizontalHeaderLabels({QStringLiteral("Hgy")});
        Grid = new QTableView(this);
        Grid->setModel(&Model);
        // Stretch makes the header section fill the grid, so its caption has room to be measured
        // away from the border.
        Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        Check = new QCheckBox(this);
        layout()->addWidget(Grid);
        layout()->addWidget(Check);
    }

    QStandardItemModel Model;
    QTableView *Grid = nullptr;
    QCheckBox *Check = nullptr;
};

// A page whose controls wait for its first showing, as the seldom opened
// pages do; it records the shell's calls as TRecordingFrame does, and when
// its controls were there for them.
class TDeferredFrame : public TnukTableModuleFrame
{
public:
    // DeferBuild holds the lambda. Grid stays null until it runs, which record uses to mark calls
    // that arrive with no controls.
    TDeferredFrame(QWidget *aParent, const QString &aName)
        : TnukTableModuleFrame(aParent)
        , FName(aName)
    {
        DeferBuild([this] {
            record(QStringLiteral("build"));
            auto *layout = new QVBoxLayout(this);
            Grid = new QTableView(this);
            layout->addWidget(Grid);
        });
    }
    ~TDeferredFrame() override { ShutdownModule(); }

    void signalModuleConfig() override { record(QStringLiteral("config")); }
    void signalAfterCreate() override { record(QStringLiteral("aftercreate")); }
    void signalModuleSelect(InukModule *aModule) override
    {
        TnukTableModuleFrame::signalModuleSelect(aModule);
        record(QStringLiteral("select"));
    }
    void signalModuleUnselect(InukModule *aModule) override
    {
        TnukTableModuleFrame::signalModuleUnselect(aModule);
        record(QStringLiteral("unselect"));
    }
    void signalAfterScaling(double f) override
    {
        record(QStringLiteral("scaling ") + QString::number(f));
    }
    void signalFocusedTransponder(int id) override
    {
        record(QStringLiteral("focused ") + QString::number(id));
    }
    void AfterConfigChanged() override { record(QStringLiteral("configchanged")); }

    QTableView *Grid = nullptr;

private:
    // Every call but the build itself needs the controls.
    void record(const QString &what)
    {
        // Any call other than build that comes while Grid is still null is suffixed " unbuilt".
        // The expected lists in the deferred-page test contain no such suffix.
        g_calls << FName + QLatin1Char(':') + what
                       + (Grid || what == QLatin1String("build") ? QString()
                                                                 : QStringLiteral(" unbuilt"));
    }
    QString FName;
};

// Returns null for a page that is no TRecordingFrame, which includes TDeferredFrame, because it
// derives from TnukTableModuleFrame instead.
TRecordingFrame *frameOf(TnukTabletMainForm &w, int moduleIndex)
{
    return dynamic_cast<TRecordingFrame *>(w.FrameOf(w.TabSheet(moduleIndex)));
}

} // namespace

class TestTabletMain : public QObject
{
    Q_OBJECT

private:
    // Holds the server ini and the crash logs for the whole test case.
    QTemporaryDir FDir;
    std::unique_ptr<TdmGuiUtils> FGui;
    QStringList FKeyboardCalls;
    QRect FKeyboardRect;

    // Every call writes the same tablet.ini again, so the latest call decides the servers.
    // selected is 1-based: with two servers and selected 2, only the second has IsDefault=1. An
    // empty string is returned when the file cannot be opened.
    QString writeIni(const QList<QPair<QString, int>> &servers, int selected = 1)
    {
        const QString path = FDir.filePath(QStringLiteral("tablet.ini"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        QByteArray text = "[AvailableServers]\nCount=" + QByteArray::number(servers.size()) + "\n";
        for (int i = 0; i < servers.size(); ++i) {
            text += "[AvailableServer" + QByteArray::number(i + 1) + "]\n";
            text += "ServerName=Server" + QByteArray::number(i + 1) + "\n";
            text += "IP-Address=" + servers[i].first.toUtf8() + "\n";
            text += "Port=" + QByteArray::number(servers[i].second) + "\n";
            text += QByteArray("IsDefault=") + (i + 1 == selected ? "1" : "0") + "\n";
        }
        f.write(text);
        return path;
    }

    // Each index gets a page named "m<index>". keyboards is given to the shell as its keyboard
    // device count, and with no ini a list of zero servers is written.
    TnukTabletMainForm::TOptions options(const QList<quint8> &modules, int keyboards = 1,
                                         const QString &ini = QString())
    {
        TnukTabletMainForm::TOptions o;
        for (quint8 index : modules) {
            // The index is captured by value, so each factory names its own page after the loop
            // has moved on.
            o.Pages.push_back({index, [index](QWidget *sheet) -> QWidget * {
                                   return new TRecordingFrame(QStringLiteral("m%1").arg(index),
                                                              sheet);
                               }});
        }
        // The fake records into this test's list and rectangle, which init clears and tests set.
        auto kb = std::make_unique<TFakeKeyboard>();
        kb->Calls = &FKeyboardCalls;
        kb->Rect = &FKeyboardRect;
        o.Keyboard = std::move(kb);
        o.KeyboardDeviceCount = keyboards;
        o.IniFilename = ini.isEmpty() ? writeIni({}) : ini;
        return o;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        FGui = std::make_unique<TdmGuiUtils>();
    }

    void init()
    {
        g_calls.clear();
        FKeyboardCalls.clear();
    }

    // Each page is created and then hears aftercreate, config and scaling 1. The page made before
    // it is unselected when the next one is created. After the last page, page 2 is the one
    // selected.
    void creationOrder()
    {
        TnukTabletMainForm w(options({1, 2, 7, 13}));
        const QStringList expected{
            "m1:create",   "m1:aftercreate",  "m1:config",  "m1:scaling 1",  "m2:create",
            "m1:unselect", "m2:aftercreate",  "m2:config",  "m2:scaling 1",  "m7:create",
            "m2:unselect", "m7:aftercreate",  "m7:config",  "m7:scaling 1",  "m13:create",
            "m7:unselect", "m13:aftercreate", "m13:config", "m13:scaling 1", "m13:unselect",
            "m2:select",
        };
        // AfterConfigChanged runs from the server-list load before any page exists.
        QCOMPARE(g_calls, expected);
        // Page 2 is chosen here, although page 1 was created first. Compare
        // withoutOverviewTheFirstPageIsSelected, where page 1 is passed over as well.
        QCOMPARE(w.ActivePage(), w.TabSheet(2));
        int selected = 0;
        for (int i : {1, 2, 7, 13})
            selected += frameOf(w, i)->Selected ? 1 : 0;
        QCOMPARE(selected, 1);
        QVERIFY(frameOf(w, 2)->Selected);
        QCOMPARE(w.ModuleCount(), 4);
        QVERIFY(w.windowTitle().startsWith(QStringLiteral("Velotra Tablet - v")));
        QVERIFY(w.windowTitle().endsWith(QStringLiteral(" (x64)")));
        // Buttons of modules without a page are not offered.
        QVERIFY(w.ToolbarButton(3)->isHidden());
        QVERIFY(!w.ToolbarButton(7)->isHidden());
    }

    // A page that builds at its first showing is told nothing while it has no
    // controls; at its build it hears what pages built at once heard at
    // creation, at the scale and with the transponder of now, and only then
    // is it selected. Shown by the shell or used first, it is built once.
    void pageBuiltAtItsFirstShowing()
    {
        // Page 8 is made through CreateModuleFrame as a deferred page, next to two pages that are
        // built at once.
        TnukTabletMainForm::TOptions o = options({2, 7});
        o.Pages.push_back({8, [](QWidget *sheet) -> QWidget * {
                               return CreateModuleFrame<TDeferredFrame>(sheet, nullptr,
                                                                        QStringLiteral("d8"));
                           }});
        TnukTabletMainForm w(std::move(o));
        auto *deferred = dynamic_cast<TDeferredFrame *>(w.FrameOf(w.TabSheet(8)));
        QVERIFY(deferred);
        QVERIFY(!deferred->Built());
        QVERIFY(!g_calls.join(QLatin1Char(',')).contains(QStringLiteral("d8")));
        // Showing the window does not build a page that has not been shown itself.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(!deferred->Built());
        g_calls.clear();
        // A transponder and a server reload arrive while page 8 is unbuilt. The check below shows
        // that none of these calls reach it.
        w.SetFocusedTransponder(17);
        w.ReloadServerList();
        QVERIFY(!g_calls.join(QLatin1Char(',')).contains(QStringLiteral("d8")));

        g_calls.clear();
        // The build takes place inside ShowModule. After it, the page hears aftercreate, config,
        // scaling and the transponder 17 set earlier, and only then select.
        w.ShowModule(8);
        QVERIFY(deferred->Built());
        QCOMPARE(w.ActivePage(), w.TabSheet(8));
        QCOMPARE(g_calls, (QStringList{"m2:unselect", "d8:build", "d8:aftercreate", "d8:config",
                                       "d8:scaling 1", "d8:focused 17", "d8:select"}));
        QTRY_VERIFY(deferred->Grid->isVisible());
        // Built once: the next showing tells it the usual things only.
        g_calls.clear();
        w.ShowModule(2);
        w.ShowModule(8);
        // The second showing brings only select and unselect calls, with no build and no replayed
        // calls.
        QCOMPARE(g_calls, (QStringList{"d8:unselect", "m2:select", "m2:unselect", "d8:select"}));
    }

    void withoutOverviewTheFirstPageIsSelected()
    {
        TnukTabletMainForm w(options({1, 7}));
        QCOMPARE(w.ActivePage(), w.TabSheet(7));
        QVERIFY(frameOf(w, 7)->Selected);
        QVERIFY(!frameOf(w, 1)->Selected);
        QVERIFY(w.ToolbarButton(7)->defaultAction()->isChecked());
    }

    void settingsKeepsPreviousSelected()
    {
        TnukTabletMainForm w(options({1, 2, 7}));
        w.ShowModule(7);
        QVERIFY(frameOf(w, 7)->Selected);
        QVERIFY(!frameOf(w, 2)->Selected);
        // Module 1 opens the settings. Its toolbar is hidden, and page 7 keeps its selection
        // underneath.
        w.ToolbarButton(1)->defaultAction()->trigger();
        QCOMPARE(w.ActivePage(), w.TabSheet(1));
        QVERIFY(w.Toolbar()->isHidden());
        QVERIFY(frameOf(w, 7)->Selected);
        g_calls.clear();
        w.ShowPreviousModule();
        QCOMPARE(w.ActivePage(), w.TabSheet(7));
        QVERIFY(!w.Toolbar()->isHidden());
        QVERIFY(w.ToolbarButton(7)->defaultAction()->isChecked());
        // Going back unselects only the settings and selects page 7, with no other calls.
        QCOMPARE(g_calls, (QStringList{"m1:unselect", "m7:select"}));

        // From the settings to another page than the one left: that one is unselected.
        w.ToolbarButton(1)->defaultAction()->trigger();
        // Leaving the settings for page 2, and not for page 7 where they were opened from,
        // unselects page 7.
        w.ShowModule(2);
        QVERIFY(!w.Toolbar()->isHidden());
        QVERIFY(frameOf(w, 2)->Selected);
        QVERIFY(!frameOf(w, 7)->Selected);
    }

    void showModuleBounds()
    {
        TnukTabletMainForm w(options({2, 7}));
        QWidget *before = w.ActivePage();
        // Indexes 0 and 14 are out of range, and 5 has no page. None of the three may change the
        // active page.
        w.ShowModule(0);
        w.ShowModule(14);
        w.ShowModule(5); // no page built
        QCOMPARE(w.ActivePage(), before);
    }

    void focusedAndSelection()
    {
        TnukTabletMainForm w(options({2, 7}));
        g_calls.clear();
        w.SetFocusedTransponder(42);
        QCOMPARE(w.FocusedTransponder(), 42);
        QCOMPARE(g_calls, (QStringList{"m2:focused 42", "m7:focused 42"}));
        w.AddSelectedTP(5);
        // Adding the same transponder twice counts it twice, which gives 2.
        w.AddSelectedTP(5);
        QCOMPARE(w.SelectedTPCount(), 2);
        QVERIFY(w.IsSelectedTP(5));
        w.ClearSelectedTP();
        QCOMPARE(w.SelectedTPCount(), 0);
    }

    void durationFormat_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        // The hours are not limited to 24, and milliseconds are cut off, not rounded: 3599999 ms
        // gives 0:59:59.
        QTest::newRow("zero") << qint64(0) << "0:00:00";
        QTest::newRow("90 s") << qint64(90000) << "0:01:30";
        QTest::newRow("just under an hour") << qint64(3599999) << "0:59:59";
        // 25 × 3600000 + 61000 ms is 25 h, 1 min and 1 s, shown as 25:01:01.
        QTest::newRow("a day does not wrap") << qint64(25 * 3600000LL + 61000) << "25:01:01";
    }
    void durationFormat()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(TnukTabletMainForm::FormatDuration(ms), text);
    }

    void recordingTimePanel()
    {
        TnukTabletMainForm w(options({2}, 1, writeIni({{QStringLiteral("127.0.0.1"), 1}})));
        QVERIFY(w.ServerBox()->currentIndex() == 0);
        // The system state comes from the global DataManager, and the shell reads it on
        // UpdateServerStatus.
        TnukStateObject *state = DataManager->GetSystemState();
        state->Data()->SetRecording(true);
        state->Data()->SetRemainingInMS(90000);
        state->Data()->SetDurationInMS(5000);
        w.UpdateServerStatus();
        // While recording, the remaining time is shown when it is above zero: 90000 ms gives
        // 0:01:30.
        QCOMPARE(w.RecordingTimePanel()->text(), QStringLiteral("0:01:30"));
        state->Data()->SetRemainingInMS(0);
        w.UpdateServerStatus();
        // With nothing remaining, the recorded duration is shown instead: 5000 ms gives 0:00:05.
        QCOMPARE(w.RecordingTimePanel()->text(), QStringLiteral("0:00:05"));
        state->Data()->SetRecording(false);
        w.UpdateServerStatus();
        QCOMPARE(w.RecordingTimePanel()->text(), QStringLiteral("0:00:00"));
    }

    // The status refresh runs every second: the box's icon and tooltip are
    // set again only when the state or its text changed, since each setting
    // repaints the box.
    void serverBoxRefreshedOnChangeOnly()
    {
        TnukTabletMainForm w(options({2}, 1, writeIni({{QStringLiteral("127.0.0.1"), 1}})));
        QCOMPARE(w.ServerBox()->currentIndex(), 0);
        // Counts tooltip changes on the box. Returning false lets each event pass through.
        struct TTipCounter : QObject
        {
            int Changes = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                Changes += e->type() == QEvent::ToolTipChange ? 1 : 0;
                return false;
            }
        } tips;
        w.ServerBox()->installEventFilter(&tips);
        // A change of icon shows up as a dataChanged signal of the box's model.
        QSignalSpy icons(w.ServerBox()->model(), &QAbstractItemModel::dataChanged);
        TnukStateObject *state = DataManager->GetSystemState();
        state->SetState(stkWarning);
        state->SetStateDescription(QStringLiteral("Cable loose"));
        w.UpdateServerStatus();
        const int iconsAfterFirst = int(icons.count());
        QVERIFY(iconsAfterFirst >= 1);
        QCOMPARE(tips.Changes, 1);
        // Five refreshes with the same state and text must set neither the icon nor the tooltip.
        for (int i = 0; i < 5; ++i)
            w.UpdateServerStatus();
        QCOMPARE(int(icons.count()), iconsAfterFirst);
        QCOMPARE(tips.Changes, 1);

        // A new text with the same state sets only the tooltip.
        state->SetStateDescription(QStringLiteral("Cable fixed"));
        w.UpdateServerStatus();
        QCOMPARE(int(icons.count()), iconsAfterFirst);
        QCOMPARE(tips.Changes, 2);
        QTextDocument shown;
        shown.setHtml(w.ServerBox()->toolTip());
        QCOMPARE(shown.toPlainText(), QStringLiteral("Cable fixed"));

        // A new state with the same text sets only the icon.
        state->SetState(stkOK);
        w.UpdateServerStatus();
        QVERIFY(int(icons.count()) > iconsAfterFirst);
        QCOMPARE(tips.Changes, 2);
        // The icon shown is the new state's.
        QCOMPARE(w.ServerBox()->itemIcon(0).pixmap(16).toImage(),
                 dmGuiUtils->imgStateMiddle2.Icon(int(stkOK)).pixmap(16).toImage());
    }

    void serverSwitchResetsAndPings()
    {
        // Two live fake servers let the test see which one the shell pings after a switch.
        TnukFakeTrackingServer a;
        TnukFakeTrackingServer b;
        QVERIFY(a.isRunning());
        QVERIFY(b.isRunning());
        TnukTabletMainForm w(options({2}, 1,
                                     writeIni({{QStringLiteral("127.0.0.1"), int(a.port())},
                                               {QStringLiteral("127.0.0.1"), int(b.port())}},
                                              1)));
        QCOMPARE(w.ServerBox()->currentIndex(), 0);
        QCOMPARE(TabletConfig()->SelectedServer()->PortNr(), a.port());
        QTRY_VERIFY_WITH_TIMEOUT(a.requestCount(QStringLiteral("Ping")) > 0, 10000);

        const int bBefore = b.requestCount(QStringLiteral("Ping"));
        // Choosing the second entry selects its server in the config and sends pings to its port.
        w.ServerBox()->setCurrentIndex(1);
        QCOMPARE(TabletConfig()->SelectedServer()->PortNr(), b.port());
        QTRY_VERIFY_WITH_TIMEOUT(b.requestCount(QStringLiteral("Ping")) > bBefore, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(DataManager->GetSystemState()->State(), stkOK, 10000);
    }

    void editedAddressOfChosenServerReachesDataManager()
    {
        TnukFakeTrackingServer a;
        TnukFakeTrackingServer b;
        TnukTabletMainForm w(
            options({2}, 1, writeIni({{QStringLiteral("127.0.0.1"), int(a.port())}})));
        QTRY_VERIFY_WITH_TIMEOUT(a.requestCount(QStringLiteral("Ping")) > 0, 10000);
        // The settings edit the server in place, then reload the list.
        TabletConfig()->SelectedServer()->SetPortNr(int(b.port()));
        w.ReloadServerList();
        QTRY_VERIFY_WITH_TIMEOUT(b.requestCount(QStringLiteral("Ping")) > 0, 10000);
        QCOMPARE(w.ServerBox()->currentIndex(), 0);
    }

    void removedChosenServerResetsDataManager()
    {
        TnukFakeTrackingServer a;
        TnukTabletMainForm w(
            options({2}, 1, writeIni({{QStringLiteral("127.0.0.1"), int(a.port())}})));
        QTRY_COMPARE_WITH_TIMEOUT(DataManager->GetSystemState()->State(), stkOK, 10000);
        // With an empty list, no entry is chosen and no server is selected, and the state goes
        // back to unknown.
        TabletConfig()->SetAvailableServers({});
        w.ReloadServerList();
        QCOMPARE(w.ServerBox()->currentIndex(), -1);
        QVERIFY(!TabletConfig()->SelectedServer());
        QCOMPARE(DataManager->GetSystemState()->State(), stkUnknown);
    }

    // While the values on the pages are old, the status bar tells how long
    // ago the server last answered, counting up; its first answer again
    // takes the panel away.
    void lastAnswerShownWhileValuesAreOld()
    {
        TnukFakeTrackingServer a;
        TnukTabletMainForm w(
            options({2}, 1, writeIni({{QStringLiteral("127.0.0.1"), int(a.port())}})));
        // MsSinceLastAnswer becomes non-negative once an answer has arrived.
        DataManager->AskForState();
        QTRY_VERIFY_WITH_TIMEOUT(DataManager->MsSinceLastAnswer() >= 0, 10000);
        QVERIFY(w.LastAnswerPanel()->isHidden());
        // With the server stopped, answers end and the panel appears, counting up from the last
        // answer.
        a.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!w.LastAnswerPanel()->isHidden(), 10000);
        const QString first = w.LastAnswerPanel()->text();
        QVERIFY2(first.startsWith(QStringLiteral("Last answer 0:00:0")), qPrintable(first));
        QVERIFY(first.endsWith(QStringLiteral(" ago")));
        // The text changes over time because the count goes up while no answer comes.
        QTRY_VERIFY_WITH_TIMEOUT(w.LastAnswerPanel()->text() != first, 10000);
        // The server is restarted on the same host and port, so the shell's requests reach it
        // again.
        QVERIFY(a.start(a.host(), a.port()));
        QTRY_VERIFY_WITH_TIMEOUT(w.LastAnswerPanel()->isHidden(), 10000);
        // Ends the asking started above.
        DataManager->AskNotForData();
    }

    void reloadKeepsChoiceByGUID()
    {
        TnukTabletMainForm w(options(
            {2}, 1,
            writeIni({{QStringLiteral("127.0.0.1"), 1}, {QStringLiteral("127.0.0.1"), 2}}, 1)));
        w.ServerBox()->setCurrentIndex(1);
        TnukAvailableServer *second = TabletConfig()->SelectedServer();
        QVERIFY(second);
        // The second server is renamed in place. The reload must keep it chosen by identity: the
        // same index and the same object, now with the new name.
        second->SetServerName(QStringLiteral("Renamed"));
        w.ReloadServerList();
        QCOMPARE(w.ServerBox()->currentIndex(), 1);
        QCOMPARE(w.ServerBox()->currentText(), QStringLiteral("Renamed"));
        QCOMPARE(TabletConfig()->SelectedServer(), second);
    }

    void hoveredControlHintReachesPanel()
    {
        TnukTabletMainForm w(options({2, 7}));
        w.resize(1200, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QToolButton *button = w.ToolbarButton(7);
        // The hint panel shows the hint of the control under the mouse.
        QTest::mouseMove(button, button->rect().center());
        QTRY_COMPARE(w.HintPanel()->text(), QStringLiteral("System State"));

        // A control without a hint of its own shows its parent's.
        QWidget *frame = frameOf(w, 2);
        frame->setToolTip(QStringLiteral("Page hint"));
        auto *label = frame->findChild<QLabel *>();
        QVERIFY(label);
        // The label has no tooltip of its own, so the frame's tooltip is shown.
        QTest::mouseMove(label, label->rect().center());
        QTRY_COMPARE(w.HintPanel()->text(), QStringLiteral("Page hint"));

        // A finger on a control shows its hint as well.
        QToolButton *overview = w.ToolbarButton(2);
        QPointingDevice *screen = QTest::createTouchDevice();
        // A touch press and release on a button shows its hint without any mouse movement.
        QTest::touchEvent(&w, screen).press(0, overview->mapTo(&w, overview->rect().center()));
        QTest::touchEvent(&w, screen).release(0, overview->mapTo(&w, overview->rect().center()));
        QTRY_COMPARE(w.HintPanel()->text(), QStringLiteral("Overview"));
    }

    void serverTextsWithMarkupShowLiterally()
    {
        TnukFakeTrackingServer a;
        // The reason holds tags, an ampersand and a bracketed word, all of which must come back as
        // plain text.
        const QString reason = QStringLiteral("<b>Cable</b> & <i>power</i> <lost>");
        a.setPingState(QStringLiteral("Warning"), reason);
        TnukTabletMainForm w(
            options({2}, 1, writeIni({{QStringLiteral("127.0.0.1"), int(a.port())}})));
        w.resize(1200, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE_WITH_TIMEOUT(DataManager->GetSystemState()->StateDescription(), reason, 10000);
        w.UpdateServerStatus();
        QTextDocument shown;
        // The tooltip is rich text. Rendering it back to plain text must give the reason character
        // for character.
        shown.setHtml(w.ServerBox()->toolTip());
        QCOMPARE(shown.toPlainText(), reason);

        QTest::mouseMove(w.ServerBox(), w.ServerBox()->rect().center());
        QTRY_COMPARE(w.HintPanel()->text(), reason);

        // The items of the list carry the server's reason the same way.
        TabletConfig()->SelectedServer()->SetReason(reason);
        w.ReloadServerList();
        shown.setHtml(w.ServerBox()->itemData(0, Qt::ToolTipRole).toString());
        QCOMPARE(shown.toPlainText(), reason);
    }

    void largeModeRoundTrip()
    {
        TnukTabletMainForm w(options({2, 7}));
        w.show();
        QToolButton *button = w.ToolbarButton(2);
        const QSize icon = button->iconSize();
        const int toolbar = w.Toolbar()->minimumHeight();
        const double font = w.font().pointSizeF();
        g_calls.clear();

        w.SetLargeMode(true);
        // Large mode doubles the factor, and icons, toolbar height and every page's scaling follow
        // it.
        QCOMPARE(w.ScaleFactor(), 2.0);
        QVERIFY(w.DPI() > 0);
        QCOMPARE(button->iconSize(), icon * 2);
        QCOMPARE(w.Toolbar()->minimumHeight(), toolbar * 2);
        QCOMPARE(frameOf(w, 2)->Scalings.last(), 2.0);
        QCOMPARE(frameOf(w, 7)->Scalings.last(), 2.0);
        // The window asks for no more than its scaled contents need, so it
        // still fits the screen.
        QVERIFY2(w.minimumHeight() <= w.minimumSizeHint().height(),
                 qPrintable(QStringLiteral("%1 > %2")
                                .arg(w.minimumHeight())
                                .arg(w.minimumSizeHint().height())));
        QVERIFY(RegistryHelper->ReadBool(QStringLiteral("TnukTabletMainForm"),
                                         QStringLiteral("Large Mode"), false));

        // The zoom panel switches large mode off. The pages are told 0.5, the change from large
        // back to normal, and the sizes and font return to their first values.
        w.StatusBarPanels5Click();
        QCOMPARE(w.ScaleFactor(), 0.5);
        QCOMPARE(button->iconSize(), icon);
        QCOMPARE(w.Toolbar()->minimumHeight(), toolbar);
        QCOMPARE(w.font().pointSizeF(), font);
        QCOMPARE(frameOf(w, 2)->Scalings.last(), 0.5);
        // The default of true shows that the stored flag really was written as false.
        QVERIFY(!RegistryHelper->ReadBool(QStringLiteral("TnukTabletMainForm"),
                                          QStringLiteral("Large Mode"), true));
    }

    void largeModeDoublesTextAndIndicators()
    {
        TnukTabletMainForm::TOptions o = options({});
        o.Pages.push_back(
            {2, [](QWidget *sheet) -> QWidget * { return new TControlsFrame(sheet); }});
        TnukTabletMainForm w(std::move(o));
        w.resize(1200, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *frame = dynamic_cast<TControlsFrame *>(w.FrameOf(w.TabSheet(2)));
        QVERIFY(frame);
        // The caption is measured inside its border lines, and the check box by everything drawn.
        const auto measure = [frame] {
            QHeaderView *header = frame->Grid->horizontalHeader();
            // The caption's ink, inside the section's border lines.
            const QImage headerImage = header->grab().toImage();
            const int text = inkHeight(headerImage, headerImage.rect().adjusted(2, 1, -4, -2));
            const int box = inkHeight(frame->Check->grab().toImage());
            return QPair<int, int>(text, box);
        };
        const auto [text, box] = measure();
        QVERIFY(text > 5);
        QVERIFY(box > 10);

        w.SetLargeMode(true);
        QCOMPARE(GuiScale(), 2.0);
        const auto [largeText, largeBox] = measure();
        // Doubled drawing is allowed 2 pixels either way for rounding.
        QVERIFY2(largeText >= text * 2 - 2 && largeText <= text * 2 + 2,
                 qPrintable(QStringLiteral("%1 -> %2").arg(text).arg(largeText)));
        QVERIFY2(largeBox >= box * 2 - 2 && largeBox <= box * 2 + 2,
                 qPrintable(QStringLiteral("%1 -> %2").arg(box).arg(largeBox)));

        w.SetLargeMode(false);
        QCOMPARE(GuiScale(), 1.0);
        // Switching back must give exactly the first measures.
        QCOMPARE(measure(), qMakePair(text, box));
    }

    void largeModeRestoredOnFirstActivationOnly()
    {
        // The stored flag is applied at the first activation and is not applied by the
        // constructor.
        RegistryHelper->WriteBool(QStringLiteral("TnukTabletMainForm"),
                                  QStringLiteral("Large Mode"), true);
        TnukTabletMainForm w(options({2}));
        QVERIFY(!w.LargeMode());
        w.FormActivate();
        QVERIFY(w.LargeMode());
        w.SetLargeMode(false);
        // The flag is stored again, but a second activation must not apply it.
        RegistryHelper->WriteBool(QStringLiteral("TnukTabletMainForm"),
                                  QStringLiteral("Large Mode"), true);
        w.FormActivate();
        QVERIFY(!w.LargeMode());
        RegistryHelper->WriteBool(QStringLiteral("TnukTabletMainForm"),
                                  QStringLiteral("Large Mode"), false);
    }

    void largeModeWithFullStore()
    {
        // The store holds "Large Mode" and cannot take another write: the mode
        // is switched on at the first activation and off by the zoom panel
        // all the same, and the failure is reported once.
        RegistryHelper->WriteBool(QStringLiteral("TnukTabletMainForm"),
                                  QStringLiteral("Large Mode"), true);
        // A 64 KiB value enlarges the store, so that no further write fits within the disk limit
        // set below.
        RegistryHelper->WriteString(QStringLiteral("Padding"), QStringLiteral("p"),
                                    QString(64 * 1024, u'x'));
        const QString crashLog = FDir.filePath(QStringLiteral("full-store-crash.log"));
        nukCrashReport::SetLogFilePath(crashLog);
        const auto reported = [&crashLog] {
            QFile f(crashLog);
            return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("Settings not stored")) : -1;
        };
        {
            TnukTabletMainForm w(options({2}));
            // The disk limit lasts for the rest of this block.
            const TnukFullDisk disk(16 * 1024);
            w.FormActivate();
            QVERIFY(w.LargeMode());
            QCOMPARE(w.ScaleFactor(), 2.0);
            w.StatusBarPanels5Click();
            QVERIFY(!w.LargeMode());
            w.StatusBarPanels5Click();
            QVERIFY(w.LargeMode());
            // The log window takes its lines through its file logger's thread.
            const auto logged = [&w] {
                return w.LogWindow()->Lines().filter(QStringLiteral("Settings not stored"));
            };
            // Three switches fail to be stored, but the log window shows one report. It names the
            // method where the write failed.
            QTRY_COMPARE_WITH_TIMEOUT(logged().size(), 1, 10000);
            const QStringList lines = logged();
            QVERIFY2(lines.first().contains(QStringLiteral("TnukTabletMainForm.SetLargeMode")),
                     qPrintable(lines.first()));
            QCOMPARE(reported(), 1);
        }
        nukCrashReport::SetLogFilePath(QString());
        RegistryHelper->WriteString(QStringLiteral("Padding"), QStringLiteral("p"), QString());
        RegistryHelper->WriteBool(QStringLiteral("TnukTabletMainForm"),
                                  QStringLiteral("Large Mode"), false);
    }

    // The store cannot keep large mode: a file that is no settings file, or a
    // full disk before the window's section exists. Large mode is switched
    // all the same, and that it is lost at the next start is told once: in
    // the status bar, in the log window and in the crash log.
    void largeModeNotKept_data()
    {
        QTest::addColumn<bool>("garbage");
        QTest::newRow("garbage store") << true;
        QTest::newRow("full disk") << false;
    }
    void largeModeNotKept()
    {
        QFETCH(bool, garbage);
        // The store file is removed before and after the clearing write, so each case starts from
        // no file.
        const QString store = TRegistryStore().FileName();
        QFile::remove(store);
        // A write the store takes ends any failure an earlier test left.
        QVERIFY(RegistryHelper->WriteOrReport(QStringLiteral("Test"), [] {
            RegistryHelper->WriteBool(QStringLiteral("Test"), QStringLiteral("t"), true);
        }));
        QFile::remove(store);
        const QByteArray garbageBytes("\x01\x02garbage\n\x7f\x7f no key here\n[[[\n");
        // One case makes the store a file that is no settings file. The other fills it as in the
        // full-store test and then limits the disk below.
        if (garbage) {
            QFile f(store);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbageBytes);
        } else {
            RegistryHelper->WriteString(QStringLiteral("Padding"), QStringLiteral("p"),
                                        QString(64 * 1024, u'x'));
        }
        const QString crashLog = FDir.filePath(QStringLiteral("not-kept-crash.log"));
        QFile::remove(crashLog);
        nukCrashReport::SetLogFilePath(crashLog);
        const auto crashLines = [&crashLog] {
            QFile f(crashLog);
            return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("Settings not stored")) : 0;
        };
        {
            TnukTabletMainForm w(options({2}));
            const auto logged = [&w] {
                return w.LogWindow()->Lines().filter(QStringLiteral("Settings not stored"));
            };
            {
                std::optional<TnukFullDisk> disk;
                // The disk limit exists only for the full-disk case and ends with the inner block.
                if (!garbage)
                    disk.emplace(16 * 1024);
                w.FormActivate();
                // The stored flag could not be read, so the first activation leaves large mode
                // off.
                QVERIFY(!w.LargeMode());
                w.StatusBarPanels5Click();
                QVERIFY(w.LargeMode());
                QVERIFY2(w.HintPanel()->text().startsWith(
                             QStringLiteral("Large mode is not kept for the next start")),
                         qPrintable(w.HintPanel()->text()));
                // Two more switches give three in all, and large mode ends on.
                w.StatusBarPanels5Click();
                w.StatusBarPanels5Click();
                QVERIFY(w.LargeMode());
            }
            QTRY_COMPARE_WITH_TIMEOUT(logged().size(), 1, 10000);
            // The pause gives a second report time to arrive, so the count of one is checked after
            // it.
            QTest::qWait(100);
            QCOMPARE(logged().size(), 1);
            QCOMPARE(crashLines(), 1);
            if (garbage) {
                QFile f(store);
                QVERIFY(f.open(QIODevice::ReadOnly));
                // The file that is no settings file is left byte for byte as written.
                QCOMPARE(f.readAll(), garbageBytes);
            }
            // A store that takes the write again ends the failure.
            QFile::remove(store);
            // This write is accepted, so the failure ends without another crash log report.
            w.SetLargeMode(false);
            QCOMPARE(crashLines(), 1);
        }
        nukCrashReport::SetLogFilePath(QString());
        QFile::remove(store);
    }

    void keyboardIgnoredWithPhysicalKeyboard()
    {
        // Two keyboard devices mean a physical keyboard is present. No open timer starts and
        // nothing is logged.
        TnukTabletMainForm w(options({2}, 2));
        const int lines = w.LogWindow()->LineCount();
        w.ShowOnScreenKeyboard(true);
        QVERIFY(!w.OSKOpenTimerActive());
        QTest::qWait(50);
        QCOMPARE(w.LogWindow()->LineCount(), lines);
    }

    void keyboardOpenCloseSequence()
    {
        TnukTabletMainForm w(options({2}, 1));
        w.ShowOnScreenKeyboard(true);
        // The open timer starts and the keyboard counts as visible before start is called.
        QVERIFY(w.OSKOpenTimerActive());
        QVERIFY(w.OSKVisible());
        QTRY_COMPARE_WITH_TIMEOUT(FKeyboardCalls, QStringList{"start"}, 5000);
        QVERIFY(!w.OSKOpenTimerActive());

        // Leaving one field and entering the next within 100 ms: the keyboard
        // is closed at once and comes up again 250 ms later.
        w.ShowOnScreenKeyboard(false);
        QVERIFY(w.OSKCloseTimerActive());
        w.ShowOnScreenKeyboard(true);
        QVERIFY(!w.OSKCloseTimerActive());
        QVERIFY(w.OSKOpenTimerActive());
        QCOMPARE(FKeyboardCalls, (QStringList{"start", "close"}));
        QTRY_COMPARE_WITH_TIMEOUT(FKeyboardCalls, (QStringList{"start", "close", "start"}), 5000);

        // Leaving for something that is no edit field: closed after 100 ms.
        w.ShowOnScreenKeyboard(false);
        // The four calls are start, close, start, close.
        QTRY_COMPARE_WITH_TIMEOUT(FKeyboardCalls.size(), 4, 5000);
        QCOMPARE(FKeyboardCalls.last(), QStringLiteral("close"));
        QVERIFY(!w.OSKVisible());

        // Leaving before the keyboard came up: it does not come up later.
        FKeyboardCalls.clear();
        w.ShowOnScreenKeyboard(true);
        w.ShowOnScreenKeyboard(false);
        // Leaving at once stops the open timer. The 400 ms wait shows that start never follows.
        QVERIFY(!w.OSKOpenTimerActive());
        QTest::qWait(400);
        QVERIFY(!FKeyboardCalls.contains(QStringLiteral("start")));

        // Opening is logged at level 2.
        QTRY_VERIFY_WITH_TIMEOUT(
            w.LogWindow()->Lines().join(QLatin1Char('\n')).contains(QStringLiteral("2 - OSK Open")),
            5000);
    }

    void touchKeyboardInputMethodOnlyWithoutKeyboard()
    {
        const QByteArray saved = qgetenv("QT_IM_MODULE");
        qunsetenv("QT_IM_MODULE");
        // With a keyboard present, the variable is left as it is, whether it is unset or set to
        // another module.
        SelectTouchKeyboardInputMethod(true);
        QVERIFY(qEnvironmentVariableIsEmpty("QT_IM_MODULE"));
        qputenv("QT_IM_MODULE", "ibus");
        SelectTouchKeyboardInputMethod(true);
        QCOMPARE(qgetenv("QT_IM_MODULE"), QByteArray("ibus"));
        // Without a keyboard, the virtual keyboard module is chosen.
        SelectTouchKeyboardInputMethod(false);
        QCOMPARE(qgetenv("QT_IM_MODULE"), QByteArray("qtvirtualkeyboard"));
        // Restores the variable as it was before the test.
        qputenv("QT_IM_MODULE", saved);
    }

    void keyboardFreeCenter()
    {
        // The part of the window above the keyboard, by the keyboard's own
        // rectangle, only while the keyboard is meant to be shown.
        TnukTabletMainForm w(options({2}, 1));
        w.resize(800, 1000);
        w.show();
        const int h = w.height();
        QVERIFY(h > w.centralWidget()->height());
        // The global y of the window's bottom edge. The keyboard rectangles below are placed
        // relative to it.
        const int bottom = w.mapToGlobal(QPoint(0, h)).y();
        FKeyboardRect = QRect(0, bottom - 600, 800, 600);
        // The keyboard is not shown yet, so its rectangle is ignored and the centre of the whole
        // height is used.
        QCOMPARE(w.KeyboardFreeCenterY(), h / 2);
        w.ShowOnScreenKeyboard(true);
        // A keyboard covering the bottom 600 pixels leaves h − 600, whose centre is (h − 600) / 2.
        QCOMPARE(w.KeyboardFreeCenterY(), (h - 600) / 2);
        // A keyboard below the window covers none of it, one taller than
        // the window all of it, an unknown one none.
        FKeyboardRect = QRect(0, bottom + 10, 800, 600);
        QCOMPARE(w.KeyboardFreeCenterY(), h / 2);
        FKeyboardRect = QRect(0, bottom - h - 100, 800, h + 100);
        QCOMPARE(w.KeyboardFreeCenterY(), 0);
        FKeyboardRect = QRect();
        QCOMPARE(w.KeyboardFreeCenterY(), h / 2);
    }

    // Closing while the server holds every request: the posts in flight are
    // cancelled rather than waited out, so no post is still running when the
    // data manager goes (it would report one in the crash log).
    void closingWithSlowServerCancelsItsPosts()
    {
        TnukFakeTrackingServer slow;
        // The server holds every request unanswered, so posts stay in flight until they are
        // cancelled.
        slow.setFailure(QStringLiteral("*"), nuksim::TSimFailure::Silent);
        const QString crashLog = FDir.filePath(QStringLiteral("closing-crash.log"));
        QFile::remove(crashLog);
        nukCrashReport::SetLogFilePath(crashLog);
        {
            TnukTabletMainForm w(
                options({2}, 1, writeIni({{QStringLiteral("127.0.0.1"), int(slow.port())}})));
            w.show();
            QTRY_VERIFY_WITH_TIMEOUT(slow.requestCount(QStringLiteral("Ping")) >= 1, 15000);
            // close clears both globals at once, before the window is destroyed.
            w.close();
            QVERIFY(!DataManager);
            QVERIFY(!ModuleManager.load());
        }
        nukCrashReport::SetLogFilePath(QString());
        QFile log(crashLog);
        const QByteArray reports = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        QVERIFY2(!reports.contains("still running"), reports.constData());
        // Lets the held requests go, so the server can be destroyed.
        slow.releaseSilent();
    }

    void shutdownClearsGlobals()
    {
        {
            TnukTabletMainForm w(options({2, 7}));
            // The form is itself the module manager while it exists.
            QCOMPARE(ModuleManager.load(), static_cast<InukModuleManager *>(&w));
            QVERIFY(DataManager);
            w.close();
            // close removes every module without waiting for destruction.
            QCOMPARE(w.ModuleCount(), 0);
        }
        QVERIFY(!ModuleManager.load());
        QVERIFY(!DataManager);
    }
};

NUK_TEST_MAIN(TestTabletMain)
#include "tst_nukTabletMain.moc"
