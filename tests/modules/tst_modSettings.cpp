// The settings page: every field against the ini file it is saved to, the
// server grid's checks, the stored secret, and the way back through the main
// window to a fake tracking server on loopback.

#include "modSettings.h"
#include "nukColors.h"
#include "nukFakeModuleManager.h"
#include "nukFakeTrackingServer.h"
#include "nukFullDisk.h"
#include "nukGUIUtils.h"
#include "nukIniFile.h"
#include "nukRegistry.h"
#include "nukShellPages.h"
#include "nukStateObject.h"
#include "nukStrUtils.h"
#include "nukTabletConfig.h"
#include "nukTabletMain.h"
#include "nukTouchControls.h"
#include "nukWebInterfaceClient.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const int kWait = 20000; // generous: the machine may be loaded
// Written as EncryptionKey in passwordNeverInClear and used there to decrypt the stored password.
const QString kKey = QStringLiteral("0123456789abcdef0123456789ABCDEF");

// Returns an empty array when the file cannot be opened, so a before-and-after comparison still
// works for a missing file.
QByteArray readFile(const QString &aName)
{
    QFile f(aName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate makes shorter text replace the old contents whole; a failed open is recorded as a
// failure, though QVERIFY returns only from this helper and the caller goes on.
void writeFile(const QString &aName, const QByteArray &aText)
{
    QFile f(aName);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(aText);
}

// Parses the file on disk afresh, not the settings object; "<missing>" tells an absent key from an
// empty value, which passwordWithoutKeyIsNotSaved relies on.
QString iniValue(const QString &aFile, const QString &aSection, const QString &aKey)
{
    TnukIniFile ini;
    ini.LoadFromFile(aFile);
    return ini.ReadString(aSection, aKey, QStringLiteral("<missing>"));
}

QByteArray serverSections(const QList<QPair<QByteArray, int>> &aServers, int aDefault)
{
    QByteArray text = "[AvailableServers]\nCount=" + QByteArray::number(aServers.size()) + "\n";
    for (int i = 0; i < aServers.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        text += "[AvailableServer" + n + "]\nServerName=Server" + n + "\nIP-Address="
                + aServers[i].first + "\nPort=" + QByteArray::number(aServers[i].second)
                + "\nIsDefault=" + (i + 1 == aDefault ? "1" : "0") + "\n";
    }
    return text;
}

// A field of the page by a short name, set and read as the user sees it.
struct TField
{
    // Set performs the user's action and checks by itself that it was taken; Get returns what the
    // widget shows, which the round trip compares as text.
    std::function<void(TmodSettingsFrame *, const QVariant &)> Set;
    std::function<QVariant(TmodSettingsFrame *)> Get;
};

// The number after the colon names the summary value: "deviation:2" gives value 2, and a name
// without a colon gives 0.
TnukSummaryValuesEnum valueOf(const QString &aName)
{
    return TnukSummaryValuesEnum(aName.section(QLatin1Char(':'), 1).toInt());
}

// Maps a short test name to a setter and a getter; an unknown name returns an empty TField whose
// Set is empty, which everyFieldRoundTrips checks before using it.
TField field(const QString &aName)
{
    const QString kind = aName.section(QLatin1Char(':'), 0, 0);
    const TnukSummaryValuesEnum v = valueOf(aName);
    // SetText must accept the text here; refused texts are tested separately in badValuesRefused.
    const auto spin = [](std::function<TnukSpinField *(TmodSettingsFrame *)> aField) {
        return TField{[aField](TmodSettingsFrame *f, const QVariant &x) {
                          QVERIFY(aField(f)->SetText(x.toString()));
                      },
                      [aField](TmodSettingsFrame *f) { return QVariant(aField(f)->Value()); }};
    };
    // A click toggles, so a row's value must be the opposite of the switch's starting state; the
    // setter checks the state after the click.
    const auto check = [](std::function<QAbstractButton *(TmodSettingsFrame *)> aField) {
        return TField{[aField](TmodSettingsFrame *f, const QVariant &x) {
                          aField(f)->click();
                          QCOMPARE(aField(f)->isChecked(), x.toBool());
                      },
                      [aField](TmodSettingsFrame *f) { return QVariant(aField(f)->isChecked()); }};
    };
    const auto edit = [](std::function<QLineEdit *(TmodSettingsFrame *)> aField) {
        return TField{
            [aField](TmodSettingsFrame *f, const QVariant &x) { aField(f)->setText(x.toString()); },
            [aField](TmodSettingsFrame *f) { return QVariant(aField(f)->text()); }};
    };
    if (kind == QLatin1String("visible"))
        return check([v](TmodSettingsFrame *f) { return f->VisibleSwitch(v); });
    if (kind == QLatin1String("lowred"))
        return check([v](TmodSettingsFrame *f) { return f->ColorSwitch(v); });
    if (kind == QLatin1String("deviation"))
        return spin([v](TmodSettingsFrame *f) { return f->DeviationSpin(v); });
    // The chooser is replaced by one returning the wanted text, so clicking the button applies it
    // with no dialog; Get reads the button's nukColor property as #rrggbb.
    if (kind == QLatin1String("color"))
        return {[v](TmodSettingsFrame *f, const QVariant &x) {
                    f->SetColorChooser([x](const QColor &) { return x.toString(); });
                    f->ColorButton(v)->click();
                },
                [v](TmodSettingsFrame *f) {
                    return QVariant(f->ColorButton(v)->property("nukColor").value<QColor>().name());
                }};
    if (kind == QLatin1String("mip"))
        return spin([v](TmodSettingsFrame *f) { return f->MIPField(int(v)); });
    if (kind == QLatin1String("server")) {
        // A cell of the first server row, edited in place.
        const int column = aName.endsWith(QLatin1String("name"))   ? scName
                           : aName.endsWith(QLatin1String("port")) ? scPort
                                                                   : scIP;
        // The column comes from the name's end, and any other suffix, such as "server:ip", picks
        // the address; the value goes through setData, the same path as an edit in the grid, and
        // must be accepted.
        return {[column](TmodSettingsFrame *f, const QVariant &x) {
                    QVERIFY(f->ServerModel()->setData(f->ServerModel()->index(0, column), x,
                                                      Qt::EditRole));
                },
                [column](TmodSettingsFrame *f) {
                    return f->ServerModel()->index(0, column).data(Qt::EditRole);
                }};
    }
    if (aName == QLatin1String("athleteImages"))
        return check([](TmodSettingsFrame *f) { return f->AthleteImages(); });
    if (aName == QLatin1String("onlyNumbersInExercises"))
        return check([](TmodSettingsFrame *f) { return f->OnlyNumbersInExercises(); });
    if (aName == QLatin1String("onlyNumbersInTable"))
        return check([](TmodSettingsFrame *f) { return f->OnlyNumbersInTable(); });
    if (aName == QLatin1String("hbMedium"))
        return spin([](TmodSettingsFrame *f) { return f->HBMediumPerc(); });
    if (aName == QLatin1String("hbHigh"))
        return spin([](TmodSettingsFrame *f) { return f->HBHighPerc(); });
    if (aName == QLatin1String("username"))
        return edit([](TmodSettingsFrame *f) { return f->KestrovaUsername(); });
    if (aName == QLatin1String("homeTeam"))
        return edit([](TmodSettingsFrame *f) { return f->KestrovaHomeTeam(); });
    if (aName == QLatin1String("newDamage"))
        return check([](TmodSettingsFrame *f) { return f->NewDamageIsRepaired(); });
    return {};
}

// Counts the page's calls, so a test can check that going back reloaded the server list once and
// returned to the previous page once.
class TManager : public TnukFakeModuleManager
{
public:
    int Reloads = 0;
    int Previous = 0;
    void ReloadServerList() override { ++Reloads; }
    void ShowPreviousModule() override { ++Previous; }
};

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private:
    // Holds the test's ini file, which is removed with the directory when the case ends.
    QTemporaryDir FDir;
    std::unique_ptr<TdmGuiUtils> FGui;
    TManager FManager;
    QString FIni;

    // A fresh ini and settings object, and a page filled from them.
    std::unique_ptr<TmodSettingsFrame> NewPage(const QByteArray &anIni = QByteArray())
    {
        // An empty array by default, so the page shows the built-in defaults of an empty ini.
        writeFile(FIni, anIni);
        TabletConfig()->LoadConfig(FIni);
        auto frame = std::unique_ptr<TmodSettingsFrame>(
            CreateModuleFrame<TmodSettingsFrame>(nullptr, nullptr));
        // Any path that would end the program fails the test instead;
        // closeApplicationStoresFieldsFirst replaces this with a counter.
        frame->SetTerminator([] { QFAIL("the program was ended"); });
        // Selecting fills the page's fields from the settings just loaded.
        frame->signalModuleSelect(nullptr);
        return frame;
    }

    // The real shell pages on the test's ini, with a physical keyboard.
    TnukTabletMainForm::TOptions WindowOptions() const
    {
        TnukTabletMainForm::TOptions options;
        options.Pages = ShellModulePages();
        options.KeyboardDeviceCount = 2;
        options.IniFilename = FIni;
        return options;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        FIni = FDir.filePath(QStringLiteral("tablet.ini"));
        FGui = std::make_unique<TdmGuiUtils>();
    }

    void init()
    {
        FManager.Reset();
        FManager.Reloads = FManager.Previous = 0;
        // The page reaches the manager through this global, and each test starts with zeroed
        // counters.
        ModuleManager.store(&FManager);
    }

    // Cleared after each test, so nothing outside it reaches FManager.
    void cleanup() { ModuleManager.store(nullptr); }

    void layoutAndDefaults()
    {
        auto page = NewPage();
        const QStringList tabs{"General settings",  "Available nukServers", "Overview settings",
                               "Exercise settings", "MIP settings",         "Pitch repair",
                               "Close application"};
        // Seven tabs in this order; the tab indices used below, such as PageServers and PageClose,
        // follow it.
        QCOMPARE(page->Pages()->count(), tabs.size());
        for (int i = 0; i < tabs.size(); ++i)
            QCOMPARE(page->Pages()->tabText(i), tabs[i]);
        QCOMPARE(page->Pages()->tabPosition(), QTabWidget::West);
        QCOMPARE(page->Pages()->currentIndex(), int(TmodSettingsFrame::PageGeneral));
        // Each summary value gets a colour button, a visibility switch and a deviation spin, with
        // the switch captioned from its info.
        for (const TnukSummaryValuesEnum v : SummaryValues) {
            QVERIFY(page->ColorButton(v) && page->VisibleSwitch(v) && page->DeviationSpin(v));
            QCOMPARE(page->VisibleSwitch(v)->text(), QString(SummaryValueInfo(v).Caption));
            QCOMPARE(page->ColorButton(v)->text(), QStringLiteral("Text"));
        }
        // soeNone has no row of its own.
        QVERIFY(!page->ColorButton(soeNone));
        // The defaults of an empty ini file.
        QCOMPARE(page->HBMediumPerc()->Value(), 60);
        QCOMPARE(page->HBHighPerc()->Value(), 85);
        QCOMPARE(page->MIPField(0)->Value(), 40);
        QCOMPARE(page->MIPField(7)->Value(), 130);
        QVERIFY(page->AthleteImages()->isChecked());
        QVERIFY(page->NewDamageIsRepaired()->isChecked());
        QCOMPARE(page->ServerPortEdit()->Value(), 12345);
        QCOMPARE(page->ColorButton(soeDistance)->property("nukColor").value<QColor>(),
                 QColor(250, 250, 250));
        QCOMPARE(page->KestrovaPassword()->echoMode(), QLineEdit::Password);
        // The low-value switch names its state, and one click turns Green to Red.
        QCOMPARE(page->ColorSwitch(soeHID)->StateText(), QStringLiteral("Green"));
        page->ColorSwitch(soeHID)->click();
        QCOMPARE(page->ColorSwitch(soeHID)->StateText(), QStringLiteral("Red"));
        // The grid: every column, the GUID hidden.
        QCOMPARE(page->ServerModel()->columnCount(), int(scColumnCount));
        QVERIFY(page->ServerGrid()->isColumnHidden(scGUID));
    }

    void everyFieldRoundTrips_data()
    {
        // Each row gives a field's short name, the value to set, and the ini section, key and text
        // it must be saved as.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");

        QTest::newRow("server name")
            << "server:name" << QVariant(QStringLiteral("Pitch 1")) << "AvailableServer1"
            << "ServerName"
            << "Pitch 1";
        QTest::newRow("server address")
            << "server:ip" << QVariant(QStringLiteral("::1")) << "AvailableServer1"
            << "IP-Address"
            << "::1";
        QTest::newRow("server port") << "server:port" << QVariant(8080) << "AvailableServer1"
                                     << "Port"
                                     << "8080";
        // Visibility switches start on, so the click in check leaves false.
        QTest::newRow("visible") << "visible:1" << QVariant(false) << "Distance"
                                 << "Visible"
                                 << "0";
        QTest::newRow("deviation") << "deviation:2" << QVariant(25) << "HID"
                                   << "Deviation"
                                   << "25";
        QTest::newRow("too low colour") << "lowred:3" << QVariant(true) << "NumberSprints"
                                        << "LowRed"
                                        << "1";
        // A colour is stored as one integer, the one RGBToColor makes from its three channels.
        QTest::newRow("colour") << "color:6" << QVariant(QStringLiteral("#102030")) << "SpeedIndex"
                                << "Color" << QString::number(RGBToColor(0x10, 0x20, 0x30));
        QTest::newRow("athlete images")
            << "athleteImages" << QVariant(false) << "ExerciseInfoOptions"
            << "AthleteImageVisible"
            << "0";
        // This switch is saved under ExerciseInfoOptions with the key OnlyNumbersInTable.
        QTest::newRow("numbers in exercises")
            << "onlyNumbersInExercises" << QVariant(true) << "ExerciseInfoOptions"
            << "OnlyNumbersInTable"
            << "1";
        QTest::newRow("hb medium") << "hbMedium" << QVariant(55) << "OverviewOptions"
                                   << "Heartbeat Middle Intensity Percentage"
                                   << "55";
        QTest::newRow("hb high") << "hbHigh" << QVariant(91) << "OverviewOptions"
                                 << "Heartbeat High Intensity Percentage"
                                 << "91";
        QTest::newRow("numbers in overview")
            << "onlyNumbersInTable" << QVariant(true) << "OverviewOptions"
            << "Only Numbers In Table"
            << "1";
        const char *mipKeys[] = {"BubbleGraphMinStamina",      "BubbleGraphMaxStamina",
                                 "BubbleGraphMinPeakoutput",   "BubbleGraphMaxPeakoutput",
                                 "GradientGraphMinStamina",    "GradientGraphMaxStamina",
                                 "GradientGraphMinPeakoutput", "GradientGraphMaxPeakoutput"};
        // Field i matches mipKeys[i] with value 201 + i; mip:3, for one, is
        // BubbleGraphMaxPeakoutput with 204.
        for (int i = 0; i < 8; ++i)
            QTest::newRow(mipKeys[i]) << QStringLiteral("mip:%1").arg(i) << QVariant(201 + i)
                                      << "MIPOptions" << mipKeys[i] << QString::number(201 + i);
        QTest::newRow("username") << "username" << QVariant(QStringLiteral("coach"))
                                  << "DigitalPitchRepair"
                                  << "username"
                                  << "coach";
        QTest::newRow("home team")
            << "homeTeam" << QVariant(QStringLiteral("FC Test")) << "DigitalPitchRepair"
            << "hometeam"
            << "FC Test";
        QTest::newRow("new damage") << "newDamage" << QVariant(false) << "DigitalPitchRepair"
                                    << "NewDamageIsRepaired"
                                    << "0";
    }

    // Sets one field, leaves the page so the settings are saved, reads the ini, and checks that a
    // page built from the saved file shows the value.
    void everyFieldRoundTrips()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, stored);

        const TField f = ::field(field);
        QVERIFY(f.Set);
        // One server row, so server cells have a row 0 to edit.
        auto page = NewPage(serverSections({{"127.0.0.1", 12345}}, 1));
        f.Set(page.get(), value);
        // Back must both save and leave: one server list reload and one return to the previous
        // page.
        QVERIFY(page->btnConfigBackClick());
        QCOMPARE(FManager.Reloads, 1);
        QCOMPARE(FManager.Previous, 1);
        QCOMPARE(iniValue(FIni, section, key), stored);

        // Loaded again, a new page shows the value.
        QVERIFY(TabletConfig()->LoadConfig(FIni));
        // A new page built after reloading from disk shows that the value came from the file, not
        // from the first page's widgets.
        auto again = std::unique_ptr<TmodSettingsFrame>(
            CreateModuleFrame<TmodSettingsFrame>(nullptr, nullptr));
        again->signalModuleSelect(nullptr);
        QCOMPARE(f.Get(again.get()).toString(), value.toString());
    }

    // Value options change the settings object as soon as the control changes, with no back or
    // save in between.
    void valueOptionsWriteAtOnce()
    {
        auto page = NewPage();
        TnukExerciseInfoColumn *column = TabletConfig()->ExerciseInfoOptions()->GetValue(soeHMLD);
        QVERIFY(column->Visible());
        // A click hides the column at once, and disables that row's deviation spin and colour
        // switch.
        page->VisibleSwitch(soeHMLD)->click();
        // Before any back or save.
        QVERIFY(!column->Visible());
        QVERIFY(!page->DeviationSpin(soeHMLD)->isEnabled());
        QVERIFY(!page->ColorSwitch(soeHMLD)->isEnabled());
        page->VisibleSwitch(soeHMLD)->click();
        QVERIFY(page->DeviationSpin(soeHMLD)->isEnabled());
        QVERIFY(page->DeviationSpin(soeHMLD)->SetText(QStringLiteral("7")));
        QCOMPARE(column->Deviation(), 7.0);
        // A stored deviation the field cannot show is kept while the page only shows it.
        column->SetDeviation(2.5);
        page->signalModuleSelect(nullptr);
        // 2.5 has no integer spin value; selecting the page again must leave it as stored rather
        // than rounding it.
        QCOMPARE(column->Deviation(), 2.5);
    }

    void badValuesRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The message column is a part of the refusal text that names the allowed range.
        QTest::newRow("percentage above range") << "hbMedium"
                                                << "150"
                                                << "0 to 100";
        QTest::newRow("deviation zero") << "deviation:4"
                                        << "0"
                                        << "1 to 99";
        QTest::newRow("deviation text") << "deviation:4"
                                        << "abc"
                                        << "1 to 99";
        QTest::newRow("mip negative") << "mip:3"
                                      << "-5"
                                      << "0 to 1000";
    }

    // A refused text leaves the field's value and reports the allowed range, through SetText and
    // through typing alike.
    void badValuesRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        auto page = NewPage();
        const TField f = ::field(field);
        // The value held before, compared after the refused text.
        const QVariant before = f.Get(page.get());
        TnukSpinField *spin = nullptr;
        // The same field as the short name, taken as the spin widget to reach SetText and its spin
        // box.
        if (field == QLatin1String("hbMedium"))
            spin = page->HBMediumPerc();
        else if (field.startsWith(QLatin1String("deviation")))
            spin = page->DeviationSpin(valueOf(field));
        else
            spin = page->MIPField(int(valueOf(field)));
        QVERIFY(!spin->SetText(text));
        QCOMPARE(f.Get(page.get()), before);
        QVERIFY2(page->MessageText().contains(message), qPrintable(page->MessageText()));
        // Typed into the box, the value is refused as well and comes back on leaving.
        spin->SpinBox()->setFocus();
        spin->SpinBox()->selectAll();
        QTest::keyClicks(spin->SpinBox(), text);
        // editingFinished is emitted by hand to end the edit without moving the focus.
        Q_EMIT spin->SpinBox()->editingFinished();
        // Once the edit ends, the field's value lies within its range and the spin box shows the
        // same number.
        QVERIFY(spin->Value() >= spin->Minimum() && spin->Value() <= spin->Maximum());
        QCOMPARE(spin->SpinBox()->value(), spin->Value());
    }

    // Typed digit by digit, a refused number must not leave behind the
    // numbers it passed through (150 passes 1 and 15): the field, the
    // settings object and the ini keep what they held.
    void typedNumberRefusedStoresNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // How typing ends: "tab" leaves the field, "return" confirms it,
        // "back" presses the back button while the number is still typed.
        // "plus" taps the plus button.
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        // The value stored in the end; -1: the one held before.
        QTest::addColumn<int>("stored");

        // Every refused row expects -1, so only the two in-range rows at the end store a new
        // value.
        QTest::newRow("deviation above range, tab") << "deviation:2"
                                                    << "150"
                                                    << "tab"
                                                    << "HID"
                                                    << "Deviation" << -1;
        QTest::newRow("deviation above range, back") << "deviation:2"
                                                     << "150"
                                                     << "back"
                                                     << "HID"
                                                     << "Deviation" << -1;
        QTest::newRow("deviation below range, return") << "deviation:2"
                                                       << "0"
                                                       << "return"
                                                       << "HID"
                                                       << "Deviation" << -1;
        // "-" is no number at all; at the back button it is dropped quietly and the page is left
        // at the first press.
        QTest::newRow("deviation no number, back") << "deviation:2"
                                                   << "-"
                                                   << "back"
                                                   << "HID"
                                                   << "Deviation" << -1;
        QTest::newRow("percentage above range, return")
            << "hbMedium"
            << "150"
            << "return"
            << "OverviewOptions"
            << "Heartbeat Middle Intensity Percentage" << -1;
        QTest::newRow("percentage below range, back")
            << "hbHigh"
            << "-5"
            << "back"
            << "OverviewOptions"
            << "Heartbeat High Intensity Percentage" << -1;
        QTest::newRow("MIP above range, tab") << "mip:0"
                                              << "1500"
                                              << "tab"
                                              << "MIPOptions"
                                              << "BubbleGraphMinStamina" << -1;
        QTest::newRow("MIP above range, back") << "mip:5"
                                               << "2000"
                                               << "back"
                                               << "MIPOptions"
                                               << "GradientGraphMaxStamina" << -1;
        // A number in range still being typed counts when the page is left,
        // and a step of the plus button starts from it.
        QTest::newRow("deviation in range, plus") << "deviation:2"
                                                  << "25"
                                                  << "plus"
                                                  << "HID"
                                                  << "Deviation" << 26;
        QTest::newRow("deviation in range, back") << "deviation:2"
                                                  << "25"
                                                  << "back"
                                                  << "HID"
                                                  << "Deviation" << 25;
    }

    // Types a number into a real spin box, ends it by tab, return, plus or back, then checks the
    // field, the settings object and the ini.
    void typedNumberRefusedStoresNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, end);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(int, stored);

        auto page = NewPage();
        TnukSpinField *spin = nullptr;
        if (field == QLatin1String("hbMedium"))
            spin = page->HBMediumPerc();
        else if (field == QLatin1String("hbHigh"))
            spin = page->HBHighPerc();
        else if (field.startsWith(QLatin1String("deviation")))
            spin = page->DeviationSpin(valueOf(field));
        else
            spin = page->MIPField(int(valueOf(field)));
        // Opens the tab holding the field, so that it is shown and can take focus.
        page->Pages()->setCurrentIndex(
            field.startsWith(QLatin1String("deviation")) ? TmodSettingsFrame::PageExercise
            : field.startsWith(QLatin1String("mip"))     ? TmodSettingsFrame::PageMIP
                                                         : TmodSettingsFrame::PageOverview);
        page->show();
        // Focus and key clicks need an active window.
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        const TField f = ::field(field);
        const int before = f.Get(page.get()).toInt();
        // Only deviations are read from the settings object; for other fields 0 is kept and not
        // used.
        const double configBefore
            = field.startsWith(QLatin1String("deviation"))
                  ? TabletConfig()->ExerciseInfoOptions()->GetValue(valueOf(field))->Deviation()
                  : 0;

        spin->SpinBox()->setFocus();
        // Focus arrives through the event loop, hence the retry.
        QTRY_VERIFY(spin->SpinBox()->hasFocus());
        // Selecting all makes the typed text replace the current value instead of joining it.
        spin->SpinBox()->selectAll();
        QTest::keyClicks(spin->SpinBox(), text);
        // For "back" nothing happens here; the back press comes below with the number still typed.
        if (end == QLatin1String("plus")) {
            spin->PlusButton()->click();
        } else if (end == QLatin1String("tab")) {
            QTest::keyClick(spin->SpinBox(), Qt::Key_Tab);
            QTRY_VERIFY(!spin->SpinBox()->hasFocus());
        } else if (end == QLatin1String("return")) {
            QTest::keyClick(spin->SpinBox(), Qt::Key_Return);
        }
        const bool refused = stored < 0;
        // With back, the refusal and its message come only when the button is pressed, so this
        // check is left to that step.
        if (refused && end != QLatin1String("back")) {
            QCOMPARE(spin->Value(), before);
            QCOMPARE(spin->SpinBox()->value(), before);
            QVERIFY2(page->MessageText().contains(QStringLiteral("is not allowed")),
                     qPrintable(page->MessageText()));
        }
        if (field.startsWith(QLatin1String("deviation")) && refused)
            QCOMPARE(TabletConfig()->ExerciseInfoOptions()->GetValue(valueOf(field))->Deviation(),
                     configBefore);

        // A number refused at the back button keeps the page once, with its
        // reason; the next press goes back with the value held before.
        const bool numberRefusedAtBack
            = end == QLatin1String("back") && refused && text != QLatin1String("-");
        // "150" typed in the HID deviation and then back: the first press returns false with the
        // message and the box back at its old value, the second press leaves; "-" leaves at the
        // first press.
        QCOMPARE(page->btnConfigBackClick(), !numberRefusedAtBack);
        if (numberRefusedAtBack) {
            QVERIFY2(page->MessageText().contains(QStringLiteral("is not allowed")),
                     qPrintable(page->MessageText()));
            QCOMPARE(spin->SpinBox()->value(), before);
            QVERIFY(page->btnConfigBackClick());
        }
        // For "deviation in range, plus", 25 is typed and the plus step gives 26, which both field
        // and ini must hold.
        const int expected = refused ? before : stored;
        QCOMPARE(spin->Value(), expected);
        QCOMPARE(iniValue(FIni, section, key), QString::number(expected));
    }

    // Text from the chooser that is no colour leaves the stored colour; a cancelled chooser leaves
    // it too, without a message.
    void colourTextThatIsNoColour()
    {
        auto page = NewPage();
        const int before = TabletConfig()->ExerciseInfoOptions()->GetValue(soeHID)->Color();
        // The chooser answers with text that names no colour, so the stored colour stays and the
        // message says "no colour".
        page->SetColorChooser([](const QColor &) { return QStringLiteral("not-a-colour"); });
        page->ColorButton(soeHID)->click();
        QCOMPARE(TabletConfig()->ExerciseInfoOptions()->GetValue(soeHID)->Color(), before);
        QVERIFY(page->MessageText().contains(QStringLiteral("no colour")));
        // A cancelled chooser changes nothing and says nothing.
        page->SetColorChooser([](const QColor &) { return QString(); });
        // An empty answer counts as cancelled; red is set first so that the unchanged value after
        // the click is one known colour.
        QVERIFY(page->SetValueColor(soeHID, QStringLiteral("red")));
        page->ColorButton(soeHID)->click();
        QCOMPARE(TabletConfig()->ExerciseInfoOptions()->GetValue(soeHID)->Color(),
                 int(RGBToColor(255, 0, 0)));
    }

    // The server grid read from the ini, adding a row, the single default mark, and where the
    // current row goes after a delete.
    void serverGrid()
    {
        // Two rows, Server1 on port 1 as default and Server2 on port 2.
        auto page = NewPage(serverSections({{"127.0.0.1", 1}, {"127.0.0.1", 2}}, 1));
        TmodSettingsServerModel *model = page->ServerModel();
        // Checks the model's consistency on every change for the rest of the test.
        QAbstractItemModelTester tester(model);
        // One row per AvailableServer section, in file order.
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->index(0, scName).data().toString(), QStringLiteral("Server1"));
        QCOMPARE(model->index(1, scPort).data().toInt(), 2);
        // The hidden GUID column holds the same GUID as the config's server.
        QCOMPARE(model->index(0, scGUID).data().toString(), TabletConfig()->Server(0)->GUID());
        QCOMPARE(model->headerData(scDefault, Qt::Horizontal).toString(),
                 QStringLiteral("Default"));
        QCOMPARE(model->headerData(scDelete, Qt::Horizontal).toString(), QStringLiteral("Delete"));

        // Add: a braced upper-case GUID, and the focus on the new row.
        page->ServerNameEdit()->setText(QStringLiteral("Third"));
        page->ServerAddressEdit()->setText(QStringLiteral("pitch-2.example"));
        // Only name and address were filled, so the port comes from the port field's default of
        // 12345 and a new GUID is made.
        QVERIFY(page->btnAddClick());
        QCOMPARE(model->rowCount(), 3);
        const QString guid = model->Rows()[2].GUID;
        // Thirty-six upper-case hex digits and dashes between braces.
        QVERIFY(QRegularExpression(QStringLiteral("^\\{[0-9A-F-]{36}\\}$")).match(guid).hasMatch());
        QCOMPARE(page->ServerGrid()->currentIndex().row(), 2);
        QCOMPARE(model->Rows()[2].Port, 12345);

        // At most one default mark.
        QVERIFY(model->setData(model->index(1, scDefault), Qt::Checked, Qt::CheckStateRole));
        // Row 0 was default from the ini; checking row 1 and then row 2 leaves only row 2 checked.
        QVERIFY(model->setData(model->index(2, scDefault), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(model->index(1, scDefault).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(model->index(2, scDefault).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

        // Delete moves the focus to the next row, or the last.
        page->ServerGrid()->setCurrentIndex(model->index(0, scName));
        // Deleting row 0 of three leaves Server2 and Third with the current row at 1; deleting
        // that row leaves only Server2, with the current row at 0, the last.
        page->actServerDeleteExecute();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(page->ServerGrid()->currentIndex().row(), 1);
        page->actServerDeleteExecute();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(page->ServerGrid()->currentIndex().row(), 0);
        QCOMPARE(model->Rows()[0].Name, QStringLiteral("Server2"));
    }

    void badServerInputRefused_data()
    {
        // Each row breaks exactly one of name, address or port; message is a word the refusal text
        // must contain.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty name") << ""
                                    << "127.0.0.1" << 80 << "name";
        QTest::newRow("host and path") << "A"
                                       << "host:1/x" << 80 << "neither";
        QTest::newRow("user part") << "A"
                                   << "a@b" << 80 << "neither";
        QTest::newRow("dotted digits") << "A"
                                       << "1.2.3.4.5" << 80 << "neither";
        QTest::newRow("empty address") << "A"
                                       << "" << 80 << "address";
        QTest::newRow("port 0") << "A"
                                << "127.0.0.1" << 0 << "65535";
        QTest::newRow("port 65536") << "A"
                                    << "::1" << 65536 << "65535";
    }

    // Bad input is refused on three paths: the add fields, the grid's cells, and a row already in
    // the grid when back is pressed.
    void badServerInputRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(QString, message);
        auto page = NewPage(serverSections({{"127.0.0.1", 1}}, 1));
        // Kept to prove that a refused back press writes nothing to disk.
        const QByteArray fileBefore = readFile(FIni);
        TmodSettingsServerModel *model = page->ServerModel();

        // Through the fields above the grid.
        page->ServerNameEdit()->setText(name);
        page->ServerAddressEdit()->setText(address);
        page->ServerPortEdit()->SetValue(port);
        // The add is refused, the grid keeps its single row, and the message beside the grid names
        // the fault.
        QVERIFY(!page->btnAddClick());
        QCOMPARE(model->rowCount(), 1);
        QVERIFY2(page->ServerMessageText().contains(message),
                 qPrintable(page->ServerMessageText()));

        // Through the grid's cells: the cell keeps its value.
        const auto before = model->Rows()[0];
        // Only the cells whose value is bad are written, as the row's valid values would be
        // accepted.
        if (name.isEmpty())
            QVERIFY(!model->setData(model->index(0, scName), name, Qt::EditRole));
        // These two are the valid addresses used in the rows.
        if (address != QLatin1String("127.0.0.1") && address != QLatin1String("::1"))
            QVERIFY(!model->setData(model->index(0, scIP), address, Qt::EditRole));
        if (port < 1 || port > 65535)
            QVERIFY(!model->setData(model->index(0, scPort), port, Qt::EditRole));
        QCOMPARE(model->Rows()[0].IP, before.IP);
        QCOMPARE(model->Rows()[0].Port, before.Port);

        // A row that fails its check keeps the page and saves nothing.
        QVERIFY(page->ServerModel()->setData(page->ServerModel()->index(0, scName),
                                             QStringLiteral("Renamed"), Qt::EditRole));
        // A valid rename comes first, then a bad row: back must keep the page and store not even
        // the rename, since the ini and config still hold Server1.
        model->AddRow({false, name, address, port, QString()});
        QVERIFY(!page->btnConfigBackClick());
        QCOMPARE(FManager.Previous, 0);
        QCOMPARE(readFile(FIni), fileBefore);
        // The settings object is left as loaded, with one server.
        QCOMPARE(TabletConfig()->ServerCount(), 1);
        QCOMPARE(TabletConfig()->Server(0)->ServerName(), QStringLiteral("Server1"));
        // The page turns to the server tab with the failing row current, and the message counts
        // rows from 1, so row index 1 is "row 2".
        QCOMPARE(page->Pages()->currentIndex(), int(TmodSettingsFrame::PageServers));
        QCOMPARE(page->ServerGrid()->currentIndex().row(), 1);
        QVERIFY(page->MessageText().contains(QStringLiteral("row 2")));
    }

    // The port field refuses a value above its range and keeps the one it had.
    void portFieldRefusesOutOfRange()
    {
        auto page = NewPage();
        // Refused, with the default 12345 kept and a message beside the grid.
        QVERIFY(!page->ServerPortEdit()->SetText(QStringLiteral("9999999")));
        QCOMPARE(page->ServerPortEdit()->Value(), 12345);
        QVERIFY(!page->ServerMessageText().isEmpty());
    }

    // The password is saved only encrypted with the ini's key, leaves no trace in the manager's
    // lines, and comes back masked.
    void passwordNeverInClear()
    {
        // The section's installation settings, with the key in EncryptionKey; each must come back
        // unchanged after the save.
        const QList<QPair<QString, QString>> settings{
            {"EncryptionKey", kKey},
            {"ClientID", "Tablet"},
            {"ClientSecret", "aes:c2VjcmV0c2VjcmV0c2VjcmV0MTIzNDU2"},
            {"IdentityBaseURL", "https://id.example/"},
            {"BaseURLLiveStreams", "https://live.example/"},
            {"BaseURLDigitalPitchRepair", "https://dpr.example/"}};
        QByteArray installation = "[DigitalPitchRepair]\n";
        for (const auto &[key, value] : settings)
            installation += key.toUtf8() + "=" + value.toUtf8() + "\n";
        auto page = NewPage(installation);
        const QString secret = QStringLiteral("S3cret-Pa55w0rd");
        page->KestrovaPassword()->setText(secret);
        QVERIFY(page->btnConfigBackClick());

        const QByteArray file = readFile(FIni);
        // Neither the password nor its Base64 form may appear anywhere in the file.
        QVERIFY(!file.contains(secret.toUtf8()));
        QVERIFY(!file.contains(secret.toUtf8().toBase64()));
        const QString stored
            = iniValue(FIni, QStringLiteral("DigitalPitchRepair"), QStringLiteral("password"));
        // The stored value starts with "aes:" and decrypts with kKey back to the typed password.
        QVERIFY(stored.startsWith(QStringLiteral("aes:")));
        QCOMPARE(DecryptString(stored, kKey), secret);
        // Nor may it appear in any line the manager was given.
        for (const QString &line : FManager.Lines())
            QVERIFY(!line.contains(secret));
        // The installation settings are kept as the file had them.
        for (const auto &[key, value] : settings)
            QCOMPARE(iniValue(FIni, QStringLiteral("DigitalPitchRepair"), key), value);

        // Loaded again, the page holds the password, masked.
        QVERIFY(TabletConfig()->LoadConfig(FIni));
        // The same page, selected again after the reload, holds the decrypted password.
        page->signalModuleSelect(nullptr);
        QCOMPARE(page->KestrovaPassword()->text(), secret);
        QCOMPARE(page->KestrovaPassword()->echoMode(), QLineEdit::Password);
        // The echo mode masks it, so the text on screen differs from the password.
        QVERIFY(page->KestrovaPassword()->displayText() != secret);
    }

    // Without an EncryptionKey in the ini the password is not stored at all.
    void passwordWithoutKeyIsNotSaved()
    {
        auto page = NewPage();
        page->KestrovaPassword()->setText(QStringLiteral("plain-secret"));
        QVERIFY(page->btnConfigBackClick());
        QVERIFY(!readFile(FIni).contains("plain-secret"));
        // The password key is written empty, not absent and never in clear, and the manager gets a
        // line naming the missing EncryptionKey.
        QCOMPARE(iniValue(FIni, QStringLiteral("DigitalPitchRepair"), QStringLiteral("password")),
                 QString());
        QVERIFY(FManager.Lines().join(u'\n').contains(QStringLiteral("no EncryptionKey")));
    }

    // A save that fails keeps the page and the old file, applies the settings in memory, and lets
    // the next press save them.
    void unwritableFileReportedAndKept()
    {
        // The ini holds sections the page does not edit, so the unchanged file also shows they
        // survive a failed save.
        auto page = NewPage("[General]\nDefault Preparation=5\n[Installer]\nNote=keep\n");
        const QByteArray old = readFile(FIni);
        // The change to be saved.
        page->HBHighPerc()->SetValue(70);

        bool left = true;
        {
            // The failed save happens only while this object exists; after the block, the same
            // press succeeds.
            const TnukFullDisk disk(64);
            left = page->btnConfigBackClick();
        }

        // A failed save keeps the page with a message, leaves the file as it was, and does not
        // call ShowPreviousModule.
        QVERIFY(!left);
        QCOMPARE(FManager.Previous, 0);
        QVERIFY(page->MessageText().contains(QStringLiteral("could not be saved")));
        QCOMPARE(readFile(FIni), old);
        // The settings apply in memory; the next press goes on.
        QCOMPARE(TabletConfig()->OverviewOptions()->HeartbeatHighIntensityPerc(), 70);
        // The second press writes 70, now that the save goes through.
        QVERIFY(page->btnConfigBackClick());
        QCOMPARE(iniValue(FIni, QStringLiteral("OverviewOptions"),
                          QStringLiteral("Heartbeat High Intensity Percentage")),
                 QStringLiteral("70"));
    }

    // Choosing the Close tab stores the fields before ending the program, and stays when a server
    // row fails its check.
    void closeApplicationStoresFieldsFirst()
    {
        auto page = NewPage(serverSections({{"127.0.0.1", 1}}, 1));
        int terminated = 0;
        // Counts instead of failing, so the close path can run.
        page->SetTerminator([&terminated] { ++terminated; });
        page->Pages()->setCurrentIndex(TmodSettingsFrame::PageMIP);
        // A value on the MIP tab and an address in the grid, both changed before the close.
        QVERIFY(page->MIPField(2)->SetText(QStringLiteral("77")));
        QVERIFY(page->ServerModel()->setData(page->ServerModel()->index(0, scIP),
                                             QStringLiteral("10.0.0.9"), Qt::EditRole));
        // Choosing the Close tab stores both changes first and then ends the program once.
        page->Pages()->setCurrentIndex(TmodSettingsFrame::PageClose);
        QCOMPARE(terminated, 1);
        QCOMPARE(iniValue(FIni, QStringLiteral("MIPOptions"),
                          QStringLiteral("BubbleGraphMinPeakoutput")),
                 QStringLiteral("77"));
        QCOMPARE(iniValue(FIni, QStringLiteral("AvailableServer1"), QStringLiteral("IP-Address")),
                 QStringLiteral("10.0.0.9"));

        // With a row that fails its check the program stays, on the page before.
        terminated = 0;
        // The tab shown before the close is now Overview.
        page->Pages()->setCurrentIndex(TmodSettingsFrame::PageOverview);
        // A row with no name and an address containing a space fails its check.
        page->ServerModel()->AddRow({false, QString(), QStringLiteral("x y"), 1, QString()});
        page->Pages()->setCurrentIndex(TmodSettingsFrame::PageClose);
        QCOMPARE(terminated, 0);
        // The close is refused, the terminator is not called, and the page turns to the server tab
        // rather than back to Overview.
        QCOMPARE(page->Pages()->currentIndex(), int(TmodSettingsFrame::PageServers));
    }

    // Through the main window and the data manager, against fake servers.
    void addedServerIsSelectedAndPinged()
    {
        // This test drives the main window with the real shell pages, so the fake manager is taken
        // out of the global first.
        ModuleManager.store(nullptr);
        TnukFakeTrackingServer fake;
        QVERIFY(fake.isRunning());
        writeFile(FIni, QByteArray());
        TnukTabletMainForm w(WindowOptions());
        w.show();
        QWidget *before = w.ActivePage();
        // The empty ini gives no servers to choose.
        QCOMPARE(w.ServerBox()->count(), 0);

        // Toolbar button 1 opens the settings page on tab sheet 1 and hides the toolbar.
        w.ToolbarButton(1)->click();
        auto *page = qobject_cast<TmodSettingsFrame *>(w.FrameOf(w.TabSheet(1)));
        QVERIFY(page);
        QCOMPARE(w.ActivePage(), w.TabSheet(1));
        QVERIFY(w.Toolbar()->isHidden());
        page->Pages()->setCurrentIndex(TmodSettingsFrame::PageServers);
        page->ServerNameEdit()->setText(QStringLiteral("Simulator"));
        page->ServerAddressEdit()->setText(QStringLiteral("127.0.0.1"));
        page->ServerPortEdit()->SetValue(int(fake.port()));
        // The new server is the only row, row 0, and is marked default below.
        QVERIFY(page->btnAddClick());
        QVERIFY(page->ServerModel()->setData(page->ServerModel()->index(0, scDefault), Qt::Checked,
                                             Qt::CheckStateRole));
        // Back returns to the page shown before, shows the toolbar again, selects the new server
        // in the box and leads the client to ping it.
        page->BackButton()->click();

        QCOMPARE(w.ActivePage(), before);
        QVERIFY(!w.Toolbar()->isHidden());
        QCOMPARE(w.ServerBox()->currentText(), QStringLiteral("Simulator"));
        QVERIFY(TabletConfig()->SelectedServer());
        // The box's item data is the GUID, which must match the selected server's.
        QCOMPARE(TabletConfig()->SelectedServer()->GUID(), w.ServerBox()->currentData().toString());
        QTRY_VERIFY_WITH_TIMEOUT(fake.requestCount(QStringLiteral("Ping")) > 0, kWait);
        // The port saved is the one the fake server actually listens on.
        QCOMPARE(iniValue(FIni, QStringLiteral("AvailableServer1"), QStringLiteral("Port")),
                 QString::number(fake.port()));
    }

    void removedChosenServer_data()
    {
        // change names the edit and whether row 2 becomes default; shown is the name the box must
        // show, empty for none.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("shown");
        // The chosen server is gone: the default takes over, or none is chosen.
        QTest::newRow("deleted, other default") << "delete, default 2"
                                                << "Server2";
        QTest::newRow("deleted, no default") << "delete"
                                             << "";
        // A new address makes a new entry: the default takes over, found by GUID.
        QTest::newRow("address edited, other default") << "address, default 2"
                                                       << "Server2";
        // The chosen server keeps its GUID and default mark on a new port.
        QTest::newRow("port edited") << "port"
                                     << "Server1";
    }

    // Changes the chosen server on the settings page and checks that the box, the data manager and
    // the pinged server agree afterwards.
    void removedChosenServer()
    {
        QFETCH(QString, change);
        QFETCH(QString, shown);
        ModuleManager.store(nullptr);
        TnukFakeTrackingServer a;
        TnukFakeTrackingServer b;
        TnukFakeTrackingServer c;
        // a and b are the ini's two servers with a as the default; c only gives a free port for
        // the port row.
        writeFile(FIni,
                  serverSections({{"127.0.0.1", int(a.port())}, {"127.0.0.1", int(b.port())}}, 1));
        TnukTabletMainForm w(WindowOptions());
        // The window pings the default server on its own at start.
        QTRY_VERIFY_WITH_TIMEOUT(a.requestCount(QStringLiteral("Ping")) > 0, kWait);
        QCOMPARE(w.ServerBox()->currentText(), QStringLiteral("Server1"));

        w.ShowModule(1);
        auto *page = qobject_cast<TmodSettingsFrame *>(w.FrameOf(w.TabSheet(1)));
        QVERIFY(page);
        TmodSettingsServerModel *model = page->ServerModel();
        // Rows without "default 2", other than "port", lose the default mark on row 0 and end with
        // none.
        if (change.contains(QLatin1String("default 2")))
            QVERIFY(model->setData(model->index(1, scDefault), Qt::Checked, Qt::CheckStateRole));
        else if (change != QLatin1String("port"))
            QVERIFY(model->setData(model->index(0, scDefault), Qt::Unchecked, Qt::CheckStateRole));
        // Row 0 is deleted, gets a new address, or gets c's port.
        if (change.startsWith(QLatin1String("delete"))) {
            page->ServerGrid()->setCurrentIndex(model->index(0, scName));
            page->actServerDeleteExecute();
        } else if (change.startsWith(QLatin1String("address"))) {
            QVERIFY(
                model->setData(model->index(0, scIP), QStringLiteral("localhost"), Qt::EditRole));
        } else {
            QVERIFY(model->setData(model->index(0, scPort), int(c.port()), Qt::EditRole));
        }
        // Pings to a counted just before going back.
        const int pingsOfA = a.requestCount(QStringLiteral("Ping"));
        QVERIFY(page->btnConfigBackClick());

        // The box and the data manager talk about the same server.
        QCOMPARE(w.ServerBox()->currentText(), shown);
        // The data manager's choice, null when none is chosen.
        const TnukAvailableServer *selected = TabletConfig()->SelectedServer();
        QCOMPARE(selected ? selected->ServerName() : QString(), shown);
        if (selected)
            QCOMPARE(w.ServerBox()->currentData().toString(), selected->GUID());
        // The server now chosen must receive pings; with none chosen the system state is unknown.
        if (shown == QLatin1String("Server2"))
            QTRY_VERIFY_WITH_TIMEOUT(b.requestCount(QStringLiteral("Ping")) > 0, kWait);
        else if (change == QLatin1String("port"))
            QTRY_VERIFY_WITH_TIMEOUT(c.requestCount(QStringLiteral("Ping")) > 0, kWait);
        else
            QCOMPARE(DataManager->GetSystemState()->State(), stkUnknown);
        // Only when the choice has left Server1 must a stop hearing from the client.
        if (shown != QLatin1String("Server1")) {
            // The old server hears from the client no more.
            QTest::qWait(1500);
            // After 1.5 s at most one ping more than before going back is allowed, for one that
            // was already under way.
            QVERIFY(a.requestCount(QStringLiteral("Ping")) <= pingsOfA + 1);
        }
    }

    // Editing a grid cell brings up the on-screen keyboard, and leaving the edit for another row
    // puts it away.
    void gridEditsBringTheKeyboard()
    {
        auto page = NewPage(serverSections({{"127.0.0.1", 1}, {"127.0.0.1", 2}}, 1));
        page->resize(900, 600);
        page->show();
        page->Pages()->setCurrentIndex(TmodSettingsFrame::PageServers);
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // Keyboard records the page's keyboard requests in order; after an edit the last entry
        // must be true, and after moving to another row false.
        FManager.Keyboard.clear();
        TmodSettingsServerView *grid = page->ServerGrid();
        grid->setCurrentIndex(page->ServerModel()->index(0, scIP));
        // Starting an edit in the address cell asks for the keyboard.
        grid->edit(grid->currentIndex());
        QVERIFY(grid->Editing());
        QVERIFY(!FManager.Keyboard.isEmpty());
        QCOMPARE(FManager.Keyboard.last(), true);
        // Post stores the cell; another row puts the keyboard away.
        grid->PostEdit();
        // PostEdit ends the edit.
        QVERIFY(!grid->Editing());
        grid->setCurrentIndex(page->ServerModel()->index(1, scName));
        QCOMPARE(FManager.Keyboard.last(), false);
    }

    // Large mode doubles the page's controls and turning it off restores them.
    void largeModeEnlargesThePage()
    {
        ModuleManager.store(nullptr);
        writeFile(FIni, QByteArray());
        TnukTabletMainForm w(WindowOptions());
        w.show();
        w.ShowModule(1);
        auto *page = qobject_cast<TmodSettingsFrame *>(w.FrameOf(w.TabSheet(1)));
        QVERIFY(page);
        const QSize back = page->BackButton()->minimumSize();
        const QSize spin = page->HBMediumPerc()->SpinBox()->minimumSize();
        // The design sizes, required to be at least 36, 30 and 36 pixels before scaling.
        const int row = page->ServerGrid()->verticalHeader()->defaultSectionSize();
        QVERIFY2(
            back.height() >= 36 && spin.height() >= 30 && row >= 36,
            qPrintable(QStringLiteral("%1 %2 %3").arg(back.height()).arg(spin.height()).arg(row)));
        w.SetLargeMode(true);
        // Minimum sizes double exactly; the row height need only be at least double.
        QCOMPARE(page->BackButton()->minimumSize(), back * 2);
        QCOMPARE(page->HBMediumPerc()->SpinBox()->minimumSize(), spin * 2);
        QVERIFY(page->ServerGrid()->verticalHeader()->defaultSectionSize() >= row * 2);
        w.SetLargeMode(false);
        QCOMPARE(page->BackButton()->minimumSize(), back);
    }

    // Every tab shows its picture and its whole caption, all of them within
    // the page, at both screen sizes and in both modes.
    void tabCaptionsWhole_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("large");
        QTest::newRow("1280x800 normal") << QSize(1280, 800) << false;
        QTest::newRow("1280x800 large") << QSize(1280, 800) << true;
        QTest::newRow("1920x1080 normal") << QSize(1920, 1080) << false;
        QTest::newRow("1920x1080 large") << QSize(1920, 1080) << true;
    }
    // Lays the window out at one screen size and mode, then checks every tab of the settings page.
    void tabCaptionsWhole()
    {
        QFETCH(QSize, screen);
        QFETCH(bool, large);
        ModuleManager.store(nullptr);
        writeFile(FIni, QByteArray());
        // Stores normal mode before the window reads it and again when the test ends, so a large
        // mode from one row cannot carry into the next.
        const auto storeNormal = [] {
            RegistryHelper->WriteBool(QStringLiteral("TnukTabletMainForm"),
                                      QStringLiteral("Large Mode"), false);
        };
        storeNormal();
        const auto restore = qScopeGuard(storeNormal);
        TnukTabletMainForm w(WindowOptions());
        w.show();
        w.activateWindow();
        // The first activation has restored the stored mode by now.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.ShowModule(1);
        if (large)
            w.SetLargeMode(true);
        // The window is sized to the row's screen, and the size is waited for since it is applied
        // through the event loop.
        w.setGeometry(QRect(QPoint(0, 0), screen));
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(w.size(), screen);
        auto *page = qobject_cast<TmodSettingsFrame *>(w.FrameOf(w.TabSheet(1)));
        QVERIFY(page);
        QTabWidget *tabs = page->Pages();
        QTabBar *bar = tabs->tabBar();
        // Sizes in large mode are twice the normal ones.
        const int scale = large ? 2 : 1;
        // The pictures grow with the captions.
        QVERIFY(tabs->iconSize().height() >= 20 * scale);
        // What is cut or out of the page, once the window is laid out.
        const auto cut = [&w, tabs, bar] {
            // Gathers a message for every tab narrower than its caption plus icon, or lying
            // outside the tab bar, at or below the status bar, or beyond the window's right edge.
            QStringList faults;
            // The page ends where the status bar starts, in window coordinates.
            const int pageBottom = w.statusBar()->mapTo(&w, QPoint(0, 0)).y();
            for (int i = 0; i < tabs->count(); ++i) {
                const QString caption = tabs->tabText(i);
                const QRect tab = bar->tabRect(i);
                // The width a tab needs: the caption's text advance in the bar's font plus the
                // icon's width.
                const int needed
                    = bar->fontMetrics().horizontalAdvance(caption) + tabs->iconSize().width();
                if (tab.width() < needed)
                    faults
                        << QStringLiteral("%1 %2 < %3").arg(caption).arg(tab.width()).arg(needed);
                const QPoint corner = bar->mapTo(&w, tab.bottomRight());
                // The tab's bottom-right corner, mapped into the window, must lie above the status
                // bar and left of the window's right edge.
                if (!bar->rect().contains(tab) || corner.y() >= pageBottom
                    || corner.x() >= w.width())
                    faults << caption + QStringLiteral(" out of the page");
            }
            return faults.join(QStringLiteral("; "));
        };
        // An empty result means every caption fits; it is retried until the layout settles.
        QTRY_COMPARE(cut(), QString());
    }
};

NUK_TEST_MAIN(TestSettings)
#include "tst_modSettings.moc"
