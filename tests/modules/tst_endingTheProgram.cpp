// Ending the program, and the window's own controls that change it, from
// inside the handlers they run: the close a stop signal makes while the
// renew dialog's loop runs (from the heatmap and the pitch-events page, and
// while the dialog's sign-in waits), "Close application" tapped on the
// settings page, and the zoom image, the server box and the log window used
// by taps. Each runs in the application's own loop, as the program does, so
// that a close ends every loop as it does there; a freed page or control
// read on the way fails the test (in the sanitizer build at the read).

#include "frmUpdateDigitalPitchRepairData.h"
#include "modSettings.h"
#include "modSystemState.h"
#include "nukFakeCloudService.h"
#include "nukFakeTrackingServer.h"
#include "nukGUIUtils.h"
#include "nukModulePages.h"
#include "nukRegistry.h"
#include "nukShellPages.h"
#include "nukShowTextDlg.h"
#include "nukTabletConfig.h"
#include "nukTabletMain.h"
#include "nukWebInterfaceClient.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const int kWait = 20000; // generous: the machine may be loaded
const QString kSection = QStringLiteral("TnukTabletMainForm");
const QString kLargeMode = QStringLiteral("Large Mode");

// A tap on a control of a shown window, through the window system.
void Tap(QWidget *aControl, const QPoint &aAt)
{
    QWidget *window = aControl->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, aControl->mapTo(window, aAt));
}

void Tap(QWidget *aControl)
{
    Tap(aControl, aControl->rect().center());
}

TformUpdateDigitalPitchRepairData *OpenRenewDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<TformUpdateDigitalPitchRepairData *>(w);
        if (dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

class tst_endingTheProgram : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FDir;
    std::unique_ptr<TdmGuiUtils> FGui;
    std::unique_ptr<TnukFakeTrackingServer> FServer;
    std::unique_ptr<TnukFakeTrackingServer> FSecond;

    QString WriteIni() const
    {
        const QString path = FDir.filePath(QStringLiteral("tablet.ini"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write("[AvailableServers]\nCount=2\n[AvailableServer1]\nServerName=Fake\n"
                "IP-Address=127.0.0.1\nPort="
                + QByteArray::number(FServer->port())
                + "\nIsDefault=1\n[AvailableServer2]\nServerName=Second\n"
                  "IP-Address=127.0.0.1\nPort="
                + QByteArray::number(FSecond->port()) + "\nIsDefault=0\n");
        return path;
    }

    // The main window with the settings and the two pitch-repair pages,
    // shown as the program shows it.
    std::unique_ptr<TnukTabletMainForm> NewWindow() const
    {
        TnukTabletMainForm::TOptions options;
        options.Pages = ShellModulePages();
        for (auto &page : FieldModulePages()) {
            if (page.ModuleIndex == 12 || page.ModuleIndex == 13)
                options.Pages.push_back(std::move(page));
        }
        options.KeyboardDeviceCount = 2;
        options.IniFilename = WriteIni();
        options.JournalFilename = FDir.filePath(QStringLiteral("journal"));
        auto window = std::make_unique<TnukTabletMainForm>(std::move(options));
        window->resize(1600, 900);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the window was not shown");
        return window;
    }

    // Runs the application's loop as the program does, aFirst on its first
    // turn, until the loop ends (the window closed); false when it had not
    // ended after a long while (it is ended then).
    bool RunProgramLoop(const std::function<void()> &aFirst)
    {
        bool overdue = false;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, this, [&overdue] {
            overdue = true;
            QCoreApplication::exit(1);
        });
        limit.start(3 * kWait);
        QTimer::singleShot(0, this, aFirst);
        QApplication::exec();
        return !overdue;
    }

    // The window has closed and everything it owned has gone with it.
    static void VerifyShutDown(const TnukTabletMainForm &aWindow)
    {
        QVERIFY(!aWindow.isVisible());
        QCOMPARE(const_cast<TnukTabletMainForm &>(aWindow).ModuleCount(), 0);
        QVERIFY(!DataManager);
        QVERIFY(!ModuleManager.load());
        QVERIFY(!OpenRenewDialog());
    }

    QPushButton *RenewButtonOf(TnukTabletMainForm &aWindow, int aModule)
    {
        aWindow.ShowModule(quint8(aModule));
        QWidget *frame = aWindow.FrameOf(aWindow.TabSheet(aModule));
        auto *renew = frame ? frame->findChild<QPushButton *>(QStringLiteral("btnRenew")) : nullptr;
        if (renew && !QTest::qWaitFor([renew] { return renew->isEnabled(); }, kWait))
            qWarning("the page's data did not arrive");
        return renew;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        FGui = std::make_unique<TdmGuiUtils>();
        FServer = std::make_unique<TnukFakeTrackingServer>();
        FSecond = std::make_unique<TnukFakeTrackingServer>();
        QVERIFY(FServer->isRunning() && FSecond->isRunning());
        FServer->loadSample();
        FSecond->loadSample();
        RegistryHelper->WriteBool(kSection, kLargeMode, false);
    }
    void cleanupTestCase()
    {
        FSecond.reset();
        FServer.reset();
        FGui.reset();
    }
    void cleanup() { RegistryHelper->WriteBool(kSection, kLargeMode, false); }

    // SIGTERM or Ctrl+C close the window while "Renew" has its dialog open:
    // the dialog goes first, the page's handler returns into its page, and
    // only then are the pages freed.
    void closedWhileTheRenewDialogRuns_data()
    {
        QTest::addColumn<int>("module");
        QTest::newRow("heatmap") << 12;
        QTest::newRow("pitch events") << 13;
    }
    void closedWhileTheRenewDialogRuns()
    {
        QFETCH(int, module);
        auto window = NewWindow();
        QPushButton *renew = RenewButtonOf(*window, module);
        QVERIFY(renew && renew->isEnabled());
        const QPointer<QWidget> page = window->FrameOf(window->TabSheet(module));
        bool dialogSeen = false;
        bool pageWhenDialogWent = false;
        // The stop signal's close, once the dialog's own loop runs.
        QTimer signal;
        signal.setInterval(20);
        connect(&signal, &QTimer::timeout, this, [&] {
            TformUpdateDigitalPitchRepairData *dialog = OpenRenewDialog();
            if (!dialog)
                return;
            signal.stop();
            dialogSeen = true;
            connect(dialog, &QObject::destroyed, this,
                    [&] { pageWhenDialogWent = !page.isNull() && DataManager; });
            window->close();
        });
        const bool ended = RunProgramLoop([&] {
            signal.start();
            Tap(renew);
        });
        QVERIFY(ended);
        QVERIFY(dialogSeen);
        QVERIFY(pageWhenDialogWent);
        QVERIFY(page.isNull());
        VerifyShutDown(*window);
    }

    // The stop signal while the dialog's sign-in waits for a silent identity
    // service: the sign-in ends with the dialog, the pages after it.
    void closedWhileTheSignInWaits()
    {
        auto window = NewWindow();
        const TnukSilentPort silent;
        QVERIFY(silent.port() > 0);
        TabletConfig()->DigitalPitchRepairOptions()->SetIdentityBaseURL(
            QStringLiteral("http://127.0.0.1:%1/").arg(silent.port()));
        QPushButton *renew = RenewButtonOf(*window, 12);
        QVERIFY(renew && renew->isEnabled());
        bool signingIn = false;
        QTimer steps;
        steps.setInterval(20);
        connect(&steps, &QTimer::timeout, this, [&] {
            TformUpdateDigitalPitchRepairData *dialog = OpenRenewDialog();
            if (!dialog || !QTest::qWaitForWindowExposed(dialog))
                return;
            if (!dialog->Busy() && !signingIn) {
                dialog->UsernameEdit()->setText(QStringLiteral("coach"));
                dialog->PasswordEdit()->setText(QStringLiteral("coach"));
                signingIn = true;
                Tap(dialog->LoginButton());
                return;
            }
            if (dialog->Busy()) {
                steps.stop();
                window->close();
            }
        });
        const bool ended = RunProgramLoop([&] {
            steps.start();
            Tap(renew);
        });
        QVERIFY(ended);
        QVERIFY(signingIn);
        VerifyShutDown(*window);
        // Its post ended with the dialog, long before its own time-out of 10 s.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(8000));
    }

    // "Close application" ends the program after the tap on its tab has been
    // handled: the tab bar the tap went to goes with the settings page.
    void closeApplicationByATapOnItsTab()
    {
        auto window = NewWindow();
        window->ShowModule(1);
        auto *settings = qobject_cast<TmodSettingsFrame *>(window->FrameOf(window->TabSheet(1)));
        QVERIFY(settings);
        QTabBar *tabs = settings->Pages()->tabBar();
        QTRY_VERIFY_WITH_TIMEOUT(tabs->isVisible(), kWait);
        const int closeTab = TmodSettingsFrame::PageClose;
        QCOMPARE(tabs->tabText(closeTab), QStringLiteral("Close application"));
        const QPointer<QTabBar> bar(tabs);
        const QPoint at = tabs->mapTo(window.get(), tabs->tabRect(closeTab).center());
        bool barAfterPress = false;
        // The press goes through the window system as QTest's presses do,
        // but without the turn of the loop QTest makes after it: what is
        // read right after it is what the press's own handling left.
        const auto send = [&](QEvent::Type aType, Qt::MouseButtons aButtons, int aTime) {
            QWindow *handle = window->windowHandle();
            qt_handleMouseEvent(handle, at, handle->mapToGlobal(at), aButtons, Qt::LeftButton,
                                aType, Qt::NoModifier, aTime);
        };
        const bool ended = RunProgramLoop([&] {
            send(QEvent::MouseButtonPress, Qt::LeftButton, 100000);
            barAfterPress = !bar.isNull();
            if (bar)
                send(QEvent::MouseButtonRelease, Qt::NoButton, 100100);
        });
        QVERIFY(ended);
        QVERIFY(barAfterPress);
        QVERIFY(bar.isNull());
        VerifyShutDown(*window);
    }

    // The window's own controls, used by taps, change the window without
    // freeing what the tap went to.
    void zoomImageTappedTwice()
    {
        auto window = NewWindow();
        QVERIFY(!window->LargeMode());
        Tap(window->ZoomImage());
        QTRY_VERIFY_WITH_TIMEOUT(window->LargeMode(), kWait);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        Tap(window->ZoomImage());
        QTRY_VERIFY_WITH_TIMEOUT(!window->LargeMode(), kWait);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->close();
        VerifyShutDown(*window);
    }

    void serverChosenInTheServerBox()
    {
        auto window = NewWindow();
        QComboBox *box = window->ServerBox();
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->currentIndex(), 0);
        Tap(box);
        QTRY_VERIFY_WITH_TIMEOUT(box->view()->isVisible(), kWait);
        QAbstractItemView *list = box->view();
        QVERIFY(QTest::qWaitForWindowExposed(list->window()));
        Tap(list->viewport(), list->visualRect(list->model()->index(1, 0)).center());
        QTRY_COMPARE_WITH_TIMEOUT(box->currentIndex(), 1, kWait);
        QCOMPARE(TabletConfig()->SelectedServer()->ServerName(), QStringLiteral("Second"));
        QTRY_VERIFY_WITH_TIMEOUT(FSecond->requestCount(QStringLiteral("Ping")) > 0, kWait);
        window->close();
        VerifyShutDown(*window);
    }

    void logWindowOpenedAndClosedByTaps()
    {
        auto window = NewWindow();
        QLabel *logo = window->findChild<QLabel *>(QStringLiteral("imgLogo"));
        QVERIFY(logo);
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {},
                           logo->mapTo(window.get(), logo->rect().center()));
        TnukShowTextDialog *log = window->LogWindow();
        QTRY_VERIFY_WITH_TIMEOUT(log->isVisible(), kWait);
        QVERIFY(QTest::qWaitForWindowExposed(log));
        Tap(log->findChild<QPushButton *>(QStringLiteral("btnClose")));
        QTRY_VERIFY_WITH_TIMEOUT(!log->isVisible(), kWait);
        QVERIFY(window->isVisible());
        window->close();
        VerifyShutDown(*window);
    }
};

NUK_TEST_MAIN(tst_endingTheProgram)
#include "tst_endingTheProgram.moc"
