// Large mode on a real window of a small tablet's screen (1280 x 800, a
// virtual X server of its own, whatever screen the test was started on):
// switched by the zoom image or restored from the store at start, it keeps
// the main window within the screen on every page, the zoom image (the only
// way back) stays in sight and reachable, and the toolbar's right end can be
// brought into sight and tapped.

#include "nukGUIUtils.h"
#include "nukModulePages.h"
#include "nukRegistry.h"
#include "nukScrollStrip.h"
#include "nukShellPages.h"
#include "nukTabletMain.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kSection = QStringLiteral("TnukTabletMainForm");
const QString kLargeMode = QStringLiteral("Large Mode");

// A virtual X server with one screen of the given size; it ends with the
// object.
class TVirtualScreen
{
public:
    ~TVirtualScreen()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            ::waitpid(FPid, nullptr, 0);
        }
    }

    // False when no server could be started; the display name otherwise.
    bool Start(const char *aScreen)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        FPid = ::fork();
        if (FPid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", aScreen, "-nolisten",
                     "tcp", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (FPid < 0) {
            ::close(fds[0]);
            return false;
        }
        // The server writes its display number once it takes connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 15000) > 0) {
            char c = 0;
            const ssize_t n = ::read(fds[0], &c, 1);
            if (n <= 0 || c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty())
            return false;
        FDisplay = QByteArray(":") + QByteArray::fromStdString(number);
        return true;
    }
    QByteArray Display() const { return FDisplay; }

private:
    pid_t FPid = -1;
    QByteArray FDisplay;
};

} // namespace

class TestLargeModeScreen : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FDir;
    QString FIni;
    std::unique_ptr<TdmGuiUtils> FGui;

    // The main window with every page, started as the program starts it.
    std::unique_ptr<TnukTabletMainForm> NewWindow() const
    {
        TnukTabletMainForm::TOptions options;
        options.Pages = ShellModulePages();
        for (auto &page : FieldModulePages())
            options.Pages.push_back(std::move(page));
        options.KeyboardDeviceCount = 2;
        options.IniFilename = FIni;
        auto w = std::make_unique<TnukTabletMainForm>(std::move(options));
        if (const QScreen *screen = w->screen())
            w->setGeometry(screen->availableGeometry());
        w->showMaximized();
        w->activateWindow();
        return w;
    }

    static QRect GlobalRect(const QWidget *aWidget)
    {
        return QRect(aWidget->mapToGlobal(QPoint(0, 0)), aWidget->size());
    }

    // The window lies within its screen, and the zoom image is in sight and
    // is what a tap on it reaches.
    static void VerifyOnScreen(TnukTabletMainForm &aWindow, const QString &aWhere)
    {
        const QRect screen = aWindow.screen()->geometry();
        QVERIFY2(screen.contains(aWindow.frameGeometry()),
                 qPrintable(QStringLiteral("%1: window %2,%3 %4x%5 on a %6x%7 screen")
                                .arg(aWhere)
                                .arg(aWindow.frameGeometry().x())
                                .arg(aWindow.frameGeometry().y())
                                .arg(aWindow.frameGeometry().width())
                                .arg(aWindow.frameGeometry().height())
                                .arg(screen.width())
                                .arg(screen.height())));
        QLabel *zoom = aWindow.ZoomImage();
        QVERIFY2(zoom->isVisible(), qPrintable(aWhere));
        const QRect zoomRect = GlobalRect(zoom);
        QVERIFY2(screen.contains(zoomRect), qPrintable(aWhere));
        QCOMPARE(QApplication::widgetAt(zoomRect.center()), zoom);
    }

    static void TapZoom(TnukTabletMainForm &aWindow)
    {
        QLabel *zoom = aWindow.ZoomImage();
        QTest::mouseClick(zoom, Qt::LeftButton, Qt::NoModifier, zoom->rect().center());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        FIni = FDir.filePath(QStringLiteral("tablet.ini"));
        QFile ini(FIni);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[AvailableServers]\nCount=0\n");
        ini.close();
        FGui = std::make_unique<TdmGuiUtils>();
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(1280, 800));
    }
    void cleanupTestCase() { FGui.reset(); }
    void init() { RegistryHelper->WriteBool(kSection, kLargeMode, false); }

    // Switched on by the zoom image, or stored before the start: either way
    // every page keeps the window within the screen, and the zoom image
    // brings normal mode back.
    void largeModeKeepsTheWindowOnTheScreen_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("zoom image tapped") << false;
        QTest::newRow("stored before the start") << true;
    }
    void largeModeKeepsTheWindowOnTheScreen()
    {
        QFETCH(bool, stored);
        if (stored)
            RegistryHelper->WriteBool(kSection, kLargeMode, true);
        auto w = NewWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        if (!stored) {
            QTRY_VERIFY(!w->LargeMode());
            TapZoom(*w);
        }
        QTRY_VERIFY(w->LargeMode());
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->frameGeometry(), w->screen()->geometry());

        for (quint8 module = 1; module < TnukTabletMainForm::ModuleSlots; ++module) {
            w->ShowModule(module);
            QCoreApplication::processEvents();
            VerifyOnScreen(*w, QStringLiteral("module %1").arg(module));
            if (QTest::currentTestFailed())
                return;
        }

        // The way back is a tap on the zoom image where it is on the screen.
        QLabel *zoom = w->ZoomImage();
        auto *atZoom = QApplication::widgetAt(GlobalRect(zoom).center());
        QCOMPARE(atZoom, zoom);
        TapZoom(*w);
        QTRY_VERIFY(!w->LargeMode());
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        VerifyOnScreen(*w, QStringLiteral("normal mode"));
        QVERIFY(!RegistryHelper->ReadBool(kSection, kLargeMode, true));
    }

    // The toolbar scrolls: its arrows bring the last page's button into
    // sight, and a tap on it shows that page; "System State" stays in sight.
    void toolbarRightEndReachable()
    {
        auto w = NewWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->SetLargeMode(true);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->ShowModule(2);
        QCoreApplication::processEvents();
        const QRect screen = w->screen()->geometry();
        QVERIFY(screen.contains(GlobalRect(w->ToolbarButton(7))));

        QToolButton *last = w->ToolbarButton(13);
        QToolButton *forward = w->ToolbarStrip()->ForwardButton();
        QVERIFY(forward->isVisible());
        const QRect viewport = GlobalRect(w->ToolbarStrip()->Viewport());
        for (int tap = 0; tap < 20 && !viewport.contains(GlobalRect(last)); ++tap) {
            QVERIFY(screen.contains(GlobalRect(forward)));
            QTest::mouseClick(forward, Qt::LeftButton);
        }
        QVERIFY(viewport.contains(GlobalRect(last)));
        QVERIFY(screen.contains(GlobalRect(last)));
        QCOMPARE(QApplication::widgetAt(GlobalRect(last).center()), last);
        QTest::mouseClick(last, Qt::LeftButton);
        QCOMPARE(w->ActivePage(), w->TabSheet(13));

        // Switching the mode on this page keeps its button in sight.
        TapZoom(*w);
        QTRY_VERIFY(!w->LargeMode());
        TapZoom(*w);
        QTRY_VERIFY(w->LargeMode());
        QTRY_VERIFY(GlobalRect(w->ToolbarStrip()->Viewport()).contains(GlobalRect(last)));
        w->SetLargeMode(false);
    }
};

int main(int argc, char *argv[])
{
    return nukTestMain::Run(argc, argv, [&argc, argv] {
        TVirtualScreen screen;
        if (!screen.Start("1280x800x24")) {
            std::fprintf(stderr, "no virtual X server could be started (Xvfb)\n");
            return 1;
        }
        qputenv("DISPLAY", screen.Display());
        qputenv("QT_QPA_PLATFORM", "xcb");
        QApplication app(argc, argv);
        TestLargeModeScreen test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_largeModeScreen.moc"
