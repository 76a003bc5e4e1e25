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
#include "nukTabletMain.h"
#include "nukTranslation.h"
#include "nukVideoPlayer.h"

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <csignal>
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

void closeOnTerminateSignal(QWidget *aMainForm)
{
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, aMainForm);
    QObject::connect(notifier, &QSocketNotifier::activated, aMainForm, [aMainForm] {
        char c = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], &c, 1);
        aMainForm->close();
    });
}

} // namespace

int main(int argc, char *argv[])
{
    const bool catchingSignals = catchTerminateSignals();
    // libcurl must be set up before any thread can post.
    HttpGlobalInit();
    // Without a physical keyboard, edit fields bring up the on-screen keyboard.
    const bool physicalKeyboard = HasPhysicalKeyboard(KeyboardDeviceCount());
    SelectTouchKeyboardInputMethod(physicalKeyboard);
    auto app = std::make_unique<QApplication>(argc, argv);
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

    TnukTabletMainForm mainForm(std::move(options));
    if (catchingSignals)
        closeOnTerminateSignal(&mainForm);
    // Without a window manager (kiosk set-ups) maximising does nothing: fill the screen.
    if (const QScreen *screen = mainForm.screen())
        mainForm.setGeometry(screen->availableGeometry());
    mainForm.showMaximized();
    // Nor does anything activate the window there, and the first activation
    // restores the stored large mode: ask for it.
    mainForm.activateWindow();
    const int result = QApplication::exec();
    mainForm.Shutdown();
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
