// The program block: the stop signals, HTTP and crash reports first, then the
// shared image module, then the main window (which reads the configuration),
// then the message loop.

#include "nukCrashReport.h"
#include "nukGUIUtils.h"
#include "nukHttpClient.h"
#include "nukKeyboardDetect.h"
#include "nukModuleBaseFrame.h"
#include "nukModulePages.h"
#include "nukShellPages.h"
#include "nukStallProbe.h"
#include "nukStartupProbe.h"
#include "nukTabletMain.h"
#include "nukTimedApplication.h"
#include "nukTranslation.h"
#include "nukVideoPlayer.h"
#ifdef NUK_SHOT_RUNNER
#include "nukShotRunner.h"
#endif

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminateSignal(int)
{
    const char c = 1;
    // Only async-signal-safe work here; the main loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &c, 1);
}

// SIGTERM and SIGINT close the main window like its close button does, so the
// shutdown order holds also when the session ends or a script stops the client.
// Caught before the configuration is read: a signal that comes while a large
// file loads waits in the pipe and closes the window as soon as the loop runs,
// instead of ending the program without its shutdown.
bool catchTerminateSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return false;
    struct sigaction sa = {};
    sa.sa_handler = onTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    return true;
}

void closeOnTerminateSignal(QWidget *aMainForm, std::function<void()> aClosing)
{
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, aMainForm);
    QObject::connect(notifier, &QSocketNotifier::activated, aMainForm,
                     [aMainForm, closing = std::move(aClosing)] {
                         char c = 0;
                         [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], &c, 1);
                         closing();
                         aMainForm->close();
                     });
}

// For measurements from outside: with NUK_STALL_PROBE_LOG naming a file, a
// probe watches the main thread's event loop from the loop's first turn (so
// the first paint of the window and of each page, and every page switch, are
// inside what it watches) until a stop signal closes the window, and one line
// with its worst stall and the time the closing took is appended to that file
// at exit. Nothing runs without the variable.
class TStallReport
{
public:
    explicit TStallReport(TnukTimedApplication &anApp)
        : FApp(anApp)
        , FFile(QString::fromLocal8Bit(qgetenv("NUK_STALL_PROBE_LOG")))
    {
        if (!FFile.isEmpty())
            FProbe = std::make_unique<TnukStallProbe>();
    }

    void Start()
    {
        if (FProbe)
            QTimer::singleShot(0, FProbe.get(), [this] {
                FProbe->Start();
                FApp.StartTiming();
            });
    }
    void Closing()
    {
        if (!FProbe || FClosing.isValid())
            return;
        // The closing itself is timed apart, not as a stall.
        FProbe->Stop();
        FApp.StopTiming();
        FClosing.start();
    }
    void Write()
    {
        if (!FProbe)
            return;
        FProbe->Stop();
        FApp.StopTiming();
        const qint64 closeMs = FClosing.isValid() ? FClosing.elapsed() : -1;
        QFile file(FFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return;
        const QByteArray line = FProbe->Summary() + " close_ms=" + QByteArray::number(closeMs)
                                + " slowest_events=" + FApp.Slowest() + '\n';
        file.write(line);
    }

private:
    TnukTimedApplication &FApp;
    QString FFile;
    std::unique_ptr<TnukStallProbe> FProbe;
    QElapsedTimer FClosing;
};

} // namespace

int main(int argc, char *argv[])
{
    // Off unless asked for: times the start from exec to the first live row.
    const std::unique_ptr<TnukStartupProbe> startupProbe
        = TnukStartupProbe::FromEnvironment(argc, argv);
    const bool catchingSignals = catchTerminateSignals();
    // libcurl must be set up before any thread can post.
    HttpGlobalInit();
    // Without a physical keyboard, edit fields bring up the on-screen keyboard.
#ifdef NUK_SHOT_RUNNER
    // The pictures of docs/ are taken with the keyboard their plan asks for.
    const bool physicalKeyboard
        = nukshots::PhysicalKeyboard(HasPhysicalKeyboard(KeyboardDeviceCount()));
#else
    const bool physicalKeyboard = HasPhysicalKeyboard(KeyboardDeviceCount());
#endif
    SelectTouchKeyboardInputMethod(physicalKeyboard);
    auto app = std::make_unique<TnukTimedApplication>(argc, argv);
    nukCrashReport::InstallHandlers();
    UseLanguage(QStringLiteral("en"));
    TnukBaseModuleFrame::SetTextTranslator(
        [](const QString &aText) { return nukGetText(aText.toUtf8().constData()); });
    // No application display name: Qt would append it to every window
    // caption, and the captions are exactly the forms' own.

    // The main window's form and pages take their images from here.
    TdmGuiUtils guiUtils;

    TnukTabletMainForm::TOptions options;
    options.Pages = ShellModulePages();
    for (auto &page : FieldModulePages())
        options.Pages.push_back(std::move(page));

    TStallReport stallReport(*app);
    TnukTabletMainForm mainForm(std::move(options));
    if (startupProbe)
        startupProbe->MarkWindowMade();
    if (catchingSignals)
        closeOnTerminateSignal(&mainForm, [&stallReport] { stallReport.Closing(); });
    // Without a window manager (kiosk set-ups) maximising does nothing: fill the screen.
    if (const QScreen *screen = mainForm.screen())
        mainForm.setGeometry(screen->availableGeometry());
    mainForm.showMaximized();
    // Nor does anything activate the window there, and the first activation
    // restores the stored large mode: ask for it.
    mainForm.activateWindow();
    if (startupProbe) {
        startupProbe->MarkShown();
        QList<QObject *> pages;
        for (int module = 1; module < TnukTabletMainForm::ModuleSlots; ++module) {
            if (QWidget *frame = mainForm.FrameOf(mainForm.TabSheet(module)))
                pages << frame;
        }
        // The overview is module 2.
        startupProbe->Watch(&mainForm, mainForm.TabSheet(2), pages);
    }
    stallReport.Start();
#ifdef NUK_SHOT_RUNNER
    // The plan of scripts/screenshots, from the loop's first turn on.
    nukshots::StartFromEnvironment(&mainForm);
    const int result = nukshots::ExitCode(QApplication::exec());
#else
    const int result = QApplication::exec();
#endif
    mainForm.Shutdown();
    stallReport.Write();
    // Camera pipelines wind down in the background; they end before the
    // program does, but never hold it for long.
    TnukVideoPlayer::WaitForPendingStops(3000);
    if (!physicalKeyboard) {
        // The on-screen keyboard's panel is freed with the platform, after the
        // application object, and Qt aborts doing so. Everything of ours has
        // shut down by now; the operating system takes the rest.
        (void)app.release();
    }
    return result;
}
