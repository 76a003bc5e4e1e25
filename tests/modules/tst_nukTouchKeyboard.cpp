// The real on-screen keyboard in real windows: on a machine without a
// physical keyboard, the program selects Qt's virtual keyboard before it
// starts; entering an edit field of a page brings it up after the open
// delay, leaving it puts it away. Every key of it lies on the screen, also
// for a password field and in large mode, and choosing a tab of the settings
// page brings up no keyboard. Skipped where the keyboard's plug-in is not
// installed (scripts/install-deps installs it) or there is no X server (the
// suite runs inside one; CTest runs this test at a second screen size too).

#include "modSettings.h"
#include "nukGUIUtils.h"
#include "nukModuleTabletFrame.h"
#include "nukRegistryStore.h"
#include "nukShellPages.h"
#include "nukTabletConfig.h"
#include "nukTabletMain.h"
#include "nukVirtualKeyboardProbe.h"

#include <QApplication>
#include <QInputMethod>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace Probe = nukVirtualKeyboardProbe;

namespace {

// A page with an edit field, a password field and a button to leave them for.
class TEditFrame : public TnukTableModuleFrame
{
public:
    explicit TEditFrame(QWidget *anOwner)
        : TnukTableModuleFrame(anOwner)
    {
        auto *layout = new QVBoxLayout(this);
        Edit = new QLineEdit(this);
        Edit->setPlaceholderText(QStringLiteral("Servername"));
        Password = new QLineEdit(this);
        Password->setEchoMode(QLineEdit::Password);
        Password->setPlaceholderText(QStringLiteral("Password"));
        Other = new QPushButton(QStringLiteral("Ok"), this);
        layout->addWidget(Edit);
        layout->addWidget(Password);
        layout->addWidget(Other);
        layout->addStretch(1);
    }
    QLineEdit *Edit = nullptr;
    QLineEdit *Password = nullptr;
    QPushButton *Other = nullptr;
};

} // namespace

class TestTouchKeyboard : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FDir;
    std::unique_ptr<TdmGuiUtils> FGui;
    std::unique_ptr<TnukTabletMainForm> FWindow;

    // The main window over the whole screen with the edit page (module 2)
    // shown and the settings page (module 1) behind it, no physical
    // keyboard, in large mode when aLarge.
    TnukTabletMainForm *OpenWindow(bool aLarge = false)
    {
        const QString ini = FDir.filePath(QStringLiteral("tablet.ini"));
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly))
            return nullptr;
        f.write("[AvailableServers]\nCount=0\n");
        f.close();
        TnukTabletMainForm::TOptions options;
        options.Pages = ShellModulePages();
        options.Pages.push_back({2, [](QWidget *sheet) -> QWidget * {
                                     return CreateModuleFrame<TEditFrame>(sheet, sheet);
                                 }});
        options.KeyboardDeviceCount = 0;
        options.IniFilename = ini;
        // Large mode is stored and comes back with the next window.
        TRegistryStore().WriteDWord(QStringLiteral("TnukTabletMainForm"),
                                    QStringLiteral("Large Mode"), 0);
        FWindow = std::make_unique<TnukTabletMainForm>(std::move(options));
        if (const QScreen *screen = FWindow->screen())
            FWindow->setGeometry(screen->availableGeometry());
        FWindow->show();
        FWindow->activateWindow();
        if (!QTest::qWaitForWindowActive(FWindow.get()))
            return nullptr;
        if (aLarge && !LargeMode())
            return nullptr;
        FWindow->ShowModule(2);
        return FWindow.get();
    }

    // Switches large mode on; the window is made anew without its frame,
    // so it is activated again.
    bool LargeMode()
    {
        FWindow->SetLargeMode(true);
        FWindow->activateWindow();
        return QTest::qWaitForWindowActive(FWindow.get());
    }

    TEditFrame *EditFrame() const
    {
        return dynamic_cast<TEditFrame *>(FWindow->FrameOf(FWindow->TabSheet(2)));
    }

    // A picture of the whole screen for a person to look at, named with
    // the screen's size (the test runs at two).
    void Picture(const QString &aName)
    {
        QTest::qWait(800);
        const QSize size = FWindow->screen()->size();
        QString name = aName;
        name.replace(QStringLiteral(".png"),
                     QStringLiteral("-%1x%2.png").arg(size.width()).arg(size.height()));
        FWindow->screen()->grabWindow(0).save(QCoreApplication::applicationDirPath()
                                              + QLatin1Char('/') + name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!Probe::Installed())
            QSKIP("the virtual keyboard plug-in is not installed");
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server (run inside xvfb-run)");
        QVERIFY(FDir.isValid());
        FGui = std::make_unique<TdmGuiUtils>();
    }

    void cleanup()
    {
        FWindow.reset();
        QGuiApplication::inputMethod()->hide();
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::inputMethod()->isVisible(), 5000);
    }

    void editFieldBringsUpTheKeyboard()
    {
        TnukTabletMainForm *w = OpenWindow();
        QVERIFY(w);
        QVERIFY(!w->HasPhysicalKeyboard());
        TEditFrame *frame = EditFrame();
        QVERIFY(frame);

        // A tap on the field; the keyboard comes from the page's focus handling.
        QTest::mouseClick(frame->Edit, Qt::LeftButton);
        QTRY_VERIFY(frame->Edit->hasFocus());
        QTRY_VERIFY_WITH_TIMEOUT(Probe::Up(), 15000);
        QVERIFY(w->OSKVisible());
        // Its own keys type into the field, at once.
        QTRY_VERIFY_WITH_TIMEOUT(Probe::Ready(), 5000);
        QVERIFY(Probe::Type(QStringLiteral("pitch")));
        QTRY_COMPARE(frame->Edit->text().toLower(), QStringLiteral("pitch"));
        QCOMPARE(Probe::KeyOffScreen(w->screen()->geometry()), QString());
        // The main window places dialogs by the keyboard it really has.
        const QRect keyboard = Probe::KeyboardRect();
        QCOMPARE(w->KeyboardFreeCenterY(), (keyboard.top() - w->geometry().top()) / 2);
        Picture(QStringLiteral("touchkeyboard.png"));

        frame->Other->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::inputMethod()->isVisible(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!w->OSKVisible(), 5000);
    }

    void passwordFieldShowsEveryKey_data()
    {
        QTest::addColumn<bool>("large");
        QTest::newRow("normal") << false;
        QTest::newRow("large mode") << true;
    }

    void passwordFieldShowsEveryKey()
    {
        // The first layout of a new keyboard once squeezed Shift, "&123" and
        // Enter to nothing at the screen's edges.
        QFETCH(bool, large);
        TnukTabletMainForm *w = OpenWindow(large);
        QVERIFY(w);
        TEditFrame *frame = EditFrame();
        QVERIFY(frame);
        const QRect screen = w->screen()->geometry();

        QTest::mouseClick(frame->Password, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Probe::Up(), 15000);
        for (const QString &key : {QStringLiteral("ShiftKey"), QStringLiteral("SymbolModeKey"),
                                   QStringLiteral("EnterKey")}) {
            QTRY_VERIFY2_WITH_TIMEOUT(Probe::Key(key)
                                          && screen.contains(Probe::ScreenRect(Probe::Key(key)))
                                          && Probe::ScreenRect(Probe::Key(key)).width() > 0,
                                      qPrintable(key), 5000);
        }
        QCOMPARE(Probe::KeyOffScreen(screen), QString());
        QTRY_VERIFY_WITH_TIMEOUT(Probe::Drawn(), 5000);
        Picture(large ? QStringLiteral("touchkeyboard-password-large.png")
                      : QStringLiteral("touchkeyboard-password.png"));

        // Capitals and digits can be typed: Shift and the symbol page work.
        QVERIFY(Probe::Tap(Probe::Key(QStringLiteral("ShiftKey"))));
        QVERIFY(Probe::Type(QStringLiteral("p")));
        QVERIFY(Probe::Tap(Probe::Key(QStringLiteral("SymbolModeKey"))));
        QTRY_VERIFY_WITH_TIMEOUT(Probe::Key(QStringLiteral("7")), 5000);
        QCOMPARE(Probe::KeyOffScreen(screen), QString());
        QVERIFY(Probe::Type(QStringLiteral("7")));
        QTRY_COMPARE(frame->Password->text(), QStringLiteral("P7"));
    }

    void settingsTabChangeOpensNoKeyboard()
    {
        TnukTabletMainForm *w = OpenWindow();
        QVERIFY(w);
        w->ShowModule(1);
        auto *settings = dynamic_cast<TmodSettingsFrame *>(w->FrameOf(w->TabSheet(1)));
        QVERIFY(settings);
        QTabBar *tabs = settings->Pages()->tabBar();
        const auto tapTab = [tabs](int anIndex) {
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(anIndex).center());
        };

        // With a field of the servers page entered, the keyboard is up.
        tapTab(TmodSettingsFrame::PageServers);
        QTRY_COMPARE(settings->Pages()->currentIndex(), int(TmodSettingsFrame::PageServers));
        QTest::mouseClick(settings->ServerNameEdit(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Probe::Up(), 15000);

        // A tab with fields of its own: the keyboard goes and stays away.
        tapTab(TmodSettingsFrame::PageOverview);
        QTRY_COMPARE(settings->Pages()->currentIndex(), int(TmodSettingsFrame::PageOverview));
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::inputMethod()->isVisible(), 5000);
        for (int page : {int(TmodSettingsFrame::PageMIP), int(TmodSettingsFrame::PageServers),
                         int(TmodSettingsFrame::PagePitchRepair)}) {
            tapTab(page);
            QTRY_COMPARE(settings->Pages()->currentIndex(), page);
            QTest::qWait(600);
            QVERIFY2(!QGuiApplication::inputMethod()->isVisible(), qPrintable(tabs->tabText(page)));
            QVERIFY(!w->OSKVisible());
        }
    }
};

int main(int argc, char *argv[])
{
    // The keyboard's window is a real window in the X server.
    Probe::UseRealWindows();
    // As the program does: chosen before the application object exists.
    SelectTouchKeyboardInputMethod(false);
    // Left to the operating system at exit, as the program does with this
    // input method (see the program block).
    auto *app = new QApplication(argc, argv);
    Q_UNUSED(app);
    TestTouchKeyboard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_nukTouchKeyboard.moc"
