// The real on-screen keyboard: on a machine without a physical keyboard, the
// program selects Qt's virtual keyboard before it starts; entering an edit
// field of a page brings it up after the open delay, leaving it puts it away.
// Skipped where the keyboard's plug-in is not installed (scripts/install-deps
// installs it).

#include "nukGUIUtils.h"
#include "nukModuleTabletFrame.h"
#include "nukTabletConfig.h"
#include "nukTabletMain.h"

#include <QApplication>
#include <QDir>
#include <QInputMethod>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A page with one edit field and a button to leave it for.
class TEditFrame : public TnukTableModuleFrame
{
public:
    explicit TEditFrame(QWidget *anOwner)
        : TnukTableModuleFrame(anOwner)
    {
        auto *layout = new QVBoxLayout(this);
        Edit = new QLineEdit(this);
        Edit->setPlaceholderText(QStringLiteral("Servername"));
        Other = new QPushButton(QStringLiteral("Ok"), this);
        layout->addWidget(Edit);
        layout->addWidget(Other);
        layout->addStretch(1);
    }
    QLineEdit *Edit = nullptr;
    QPushButton *Other = nullptr;
};

bool VirtualKeyboardInstalled()
{
    return QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath)
                + QStringLiteral("/platforminputcontexts"))
        .exists(QStringLiteral("libqtvirtualkeyboardplugin.so"));
}

} // namespace

class TestTouchKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editFieldBringsUpTheKeyboard()
    {
        if (!VirtualKeyboardInstalled())
            QSKIP("the virtual keyboard plug-in is not installed");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString ini = dir.filePath(QStringLiteral("tablet.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[AvailableServers]\nCount=0\n");
        f.close();

        TdmGuiUtils gui;
        TnukTabletMainForm::TOptions options;
        options.Pages.push_back({2, [](QWidget *sheet) -> QWidget * {
                                     return CreateModuleFrame<TEditFrame>(sheet, sheet);
                                 }});
        options.KeyboardDeviceCount = 0;
        options.IniFilename = ini;
        TnukTabletMainForm w(std::move(options));
        if (const QScreen *screen = w.screen())
            w.setGeometry(screen->availableGeometry());
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(!w.HasPhysicalKeyboard());
        auto *frame = dynamic_cast<TEditFrame *>(w.FrameOf(w.TabSheet(2)));
        QVERIFY(frame);

        // A tap on the field; the keyboard comes from the page's focus handling.
        QTest::mouseClick(frame->Edit, Qt::LeftButton);
        QTRY_VERIFY(frame->Edit->hasFocus());
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::inputMethod()->isVisible(), 15000);
        QVERIFY(w.OSKVisible());
        QTest::keyClicks(frame->Edit, QStringLiteral("Pitch 2"));
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::inputMethod()->keyboardRectangle().isEmpty(),
                                 15000);

        // A picture of the whole screen for a person to look at, where there
        // is a real screen to take it from.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QTest::qWait(1500);
            w.screen()->grabWindow(0).save(QCoreApplication::applicationDirPath()
                                           + QStringLiteral("/touchkeyboard.png"));
        }

        frame->Other->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::inputMethod()->isVisible(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!w.OSKVisible(), 5000);
    }
};

int main(int argc, char *argv[])
{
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
