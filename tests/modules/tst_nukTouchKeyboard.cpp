// The real on-screen keyboard in real windows: on a machine without a
// physical keyboard, the program selects Qt's virtual keyboard before it
// starts; entering an edit field of a page brings it up after the open
// delay, leaving it puts it away. Every key of it lies on the screen, also
// for a password field and in large mode, and choosing a tab of the settings
// page brings up no keyboard. Skipped where the keyboard's plug-in is not
// installed (scripts/install-deps installs it) or there is no X server (the
// suite runs inside one; CTest runs this test at a second screen size too).

#include "modSettings.h"
#include "nukKeyboardWindowFixture.h"
#include "nukShellPages.h"

#include <QTabBar>
#include <QTabWidget>

namespace Probe = nukVirtualKeyboardProbe;

class TestTouchKeyboard : public QObject
{
    Q_OBJECT

private:
    TnukKeyboardWindowFixture F;

    // The edit page (module 2) shown, the settings page (module 1) behind it.
    TnukTabletMainForm *OpenWindow(bool aLarge = false)
    {
        TnukTabletMainForm *w = F.Open(aLarge, ShellModulePages());
        if (w)
            w->ShowModule(TnukKeyboardWindowFixture::kEditModule);
        return w;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const char *why = TnukKeyboardWindowFixture::SkipReason())
            QSKIP(why);
        QVERIFY(F.Init());
    }

    void cleanup()
    {
        F.Close();
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::inputMethod()->isVisible(), 5000);
    }

    void editFieldBringsUpTheKeyboard()
    {
        TnukTabletMainForm *w = OpenWindow();
        QVERIFY(w);
        QVERIFY(!w->HasPhysicalKeyboard());
        TnukKeyboardEditFrame *frame = F.EditFrame();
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
        F.Picture(QStringLiteral("touchkeyboard.png"));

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
        TnukKeyboardEditFrame *frame = F.EditFrame();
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
        F.Picture(large ? QStringLiteral("touchkeyboard-password-large.png")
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
    return TnukKeyboardWindowFixture::Run<TestTouchKeyboard>(argc, argv);
}

#include "tst_nukTouchKeyboard.moc"
