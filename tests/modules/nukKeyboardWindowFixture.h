#pragma once

// The main window in a real X server with Qt's on-screen keyboard and no
// physical keyboard, over the whole screen, with a page of edit fields as
// module 2: what the tests of the keyboard in pages and in dialogs share.

#include "nukGUIUtils.h"
#include "nukModuleTabletFrame.h"
#include "nukRegistryStore.h"
#include "nukTabletMain.h"
#include "nukTestMain.h"
#include "nukVirtualKeyboardProbe.h"

#include <QApplication>
#include <QFile>
#include <QInputMethod>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <vector>

// A page with an edit field, a password field and a button to leave them for.
class TnukKeyboardEditFrame : public TnukTableModuleFrame
{
public:
    explicit TnukKeyboardEditFrame(QWidget *anOwner)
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

class TnukKeyboardWindowFixture
{
public:
    static constexpr int kEditModule = 2;

    // Why the keyboard tests cannot run here; null when they can.
    static const char *SkipReason()
    {
        if (!nukVirtualKeyboardProbe::Installed())
            return "the virtual keyboard plug-in is not installed";
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return "needs an X server (run inside xvfb-run)";
        return nullptr;
    }

    bool Init()
    {
        Gui = std::make_unique<TdmGuiUtils>();
        return Dir.isValid();
    }

    // The window with aPages and the edit page, in large mode when aLarge;
    // null when it could not be opened or activated.
    TnukTabletMainForm *Open(bool aLarge, std::vector<TnukModulePageFactory> aPages = {})
    {
        const QString ini = Dir.filePath(QStringLiteral("tablet.ini"));
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly))
            return nullptr;
        f.write("[AvailableServers]\nCount=0\n");
        f.close();
        TnukTabletMainForm::TOptions options;
        options.Pages = std::move(aPages);
        options.Pages.push_back({kEditModule, [](QWidget *sheet) -> QWidget * {
                                     return CreateModuleFrame<TnukKeyboardEditFrame>(sheet, sheet);
                                 }});
        options.KeyboardDeviceCount = 0;
        options.IniFilename = ini;
        // Large mode is stored and comes back with the next window.
        TRegistryStore().WriteDWord(QStringLiteral("TnukTabletMainForm"),
                                    QStringLiteral("Large Mode"), 0);
        Window = std::make_unique<TnukTabletMainForm>(std::move(options));
        if (const QScreen *screen = Window->screen())
            Window->setGeometry(screen->availableGeometry());
        Window->show();
        Window->activateWindow();
        if (!QTest::qWaitForWindowActive(Window.get()))
            return nullptr;
        if (aLarge && !LargeMode())
            return nullptr;
        return Window.get();
    }

    // Switches large mode on; the window is made anew without its frame,
    // so it is activated again.
    bool LargeMode()
    {
        Window->SetLargeMode(true);
        Window->activateWindow();
        return QTest::qWaitForWindowActive(Window.get());
    }

    TnukKeyboardEditFrame *EditFrame() const
    {
        return dynamic_cast<TnukKeyboardEditFrame *>(
            Window->FrameOf(Window->TabSheet(kEditModule)));
    }

    // A picture of the whole screen for a person to look at, named with
    // the screen's size (the tests run at two).
    void Picture(const QString &aName) const
    {
        QTest::qWait(800);
        const QSize size = Window->screen()->size();
        QString name = aName;
        name.replace(QStringLiteral(".png"),
                     QStringLiteral("-%1x%2.png").arg(size.width()).arg(size.height()));
        Window->screen()->grabWindow(0).save(QCoreApplication::applicationDirPath()
                                             + QLatin1Char('/') + name);
    }

    // The window goes, and the keyboard with it.
    void Close()
    {
        Window.reset();
        QGuiApplication::inputMethod()->hide();
    }

    // As the program starts: the keyboard's window is a real window in the
    // X server, the input method is chosen before the application object
    // exists, and the application is left to the operating system at exit,
    // as the program does with this input method.
    template <class TTest> static int Run(int argc, char *argv[])
    {
        return nukTestMain::Run(argc, argv, [&argc, argv] {
            nukVirtualKeyboardProbe::UseRealWindows();
            SelectTouchKeyboardInputMethod(false);
            auto *app = new QApplication(argc, argv);
            Q_UNUSED(app);
            TTest test;
            return QTest::qExec(&test, argc, argv);
        });
    }

    QTemporaryDir Dir;
    std::unique_ptr<TdmGuiUtils> Gui;
    std::unique_ptr<TnukTabletMainForm> Window;
};
