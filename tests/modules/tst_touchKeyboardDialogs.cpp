// The real on-screen keyboard with the client's dialogs, in real windows and
// without a window manager (as in a kiosk set-up): its keys type into the
// modal renew-pitch-data dialog, the text-input dialog has it up from its
// start to its end, and neither dialog has a button under it, in normal and
// in large mode. Skipped where the keyboard's plug-in is not installed or
// there is no X server (the suite runs inside one; CTest runs this test at a
// second screen size too).

#include "dlgInputText.h"
#include "frmUpdateDigitalPitchRepairData.h"
#include "modSystemState.h"
#include "nukKeyboardWindowFixture.h"

#include <QTimer>

#include <functional>

namespace Probe = nukVirtualKeyboardProbe;

namespace {

const int kWait = 15000;

template <class TDialog> TDialog *OpenDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<TDialog *>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

QRect ScreenRect(const QWidget *aWidget)
{
    return QRect(aWidget->mapToGlobal(QPoint(0, 0)), aWidget->size());
}

// The widgets that lie under the keyboard or off the screen; empty when
// every one can be tapped.
QString Covered(const QList<const QWidget *> &aWidgets, const QRect &aScreen)
{
    const QRect keyboard = Probe::KeyboardRect();
    QStringList covered;
    for (const QWidget *w : aWidgets) {
        const QRect r = ScreenRect(w);
        if (r.intersects(keyboard) || !aScreen.contains(r))
            covered << w->objectName()
                           + QStringLiteral(" at %1,%2 %3x%4")
                                 .arg(r.x())
                                 .arg(r.y())
                                 .arg(r.width())
                                 .arg(r.height());
    }
    if (covered.isEmpty())
        return {};
    return covered.join(QStringLiteral(", "))
           + QStringLiteral(" (keyboard at %1,%2 %3x%4, window %5x%6)")
                 .arg(keyboard.x())
                 .arg(keyboard.y())
                 .arg(keyboard.width())
                 .arg(keyboard.height())
                 .arg(aWidgets.first()->window()->frameGeometry().width())
                 .arg(aWidgets.first()->window()->frameGeometry().height());
}

} // namespace

class TestTouchKeyboardDialogs : public QObject
{
    Q_OBJECT

private:
    TnukKeyboardWindowFixture F;

    // Runs aSteps once a dialog found by aFind is open (while the caller
    // waits in the dialog's own loop); the dialog is closed by aClose at
    // the end, whatever the steps found.
    static void WhileOpen(const std::function<QWidget *()> &aFind,
                          const std::function<void()> &aSteps,
                          const std::function<void(QWidget *)> &aClose)
    {
        QTimer::singleShot(0, qApp, [=] {
            QTRY_VERIFY_WITH_TIMEOUT(aFind() != nullptr, kWait);
            struct TClose
            {
                const std::function<QWidget *()> &Find;
                const std::function<void(QWidget *)> &Close;
                ~TClose()
                {
                    if (QWidget *d = Find())
                        Close(d);
                }
            } close{aFind, aClose};
            aSteps();
        });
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
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::inputMethod()->isVisible(), kWait);
    }

    void renewDialogTakesKeys_data()
    {
        QTest::addColumn<bool>("large");
        QTest::newRow("normal") << false;
        QTest::newRow("large mode") << true;
    }

    void renewDialogTakesKeys()
    {
        // The dialog is modal: before, it blocked every tap on the keyboard,
        // and the keyboard covered "Get Data" and "Cancel".
        QFETCH(bool, large);
        TnukTabletMainForm *w = F.Open(large);
        QVERIFY(w);
        const QRect screen = w->screen()->geometry();
        bool done = false;
        QString typedUser, typedPassword, covered, keyOff;
        const auto find = [] { return OpenDialog<TformUpdateDigitalPitchRepairData>(); };
        WhileOpen(
            find,
            [&] {
                auto *dialog = OpenDialog<TformUpdateDigitalPitchRepairData>();
                dialog->UsernameEdit()->clear();
                dialog->PasswordEdit()->clear();
                QTest::mouseClick(dialog->UsernameEdit(), Qt::LeftButton);
                QTRY_VERIFY_WITH_TIMEOUT(Probe::Up(), kWait);
                QTRY_VERIFY_WITH_TIMEOUT(Probe::Ready(), kWait);
                QVERIFY(Probe::Type(QStringLiteral("coach")));
                QTRY_COMPARE_WITH_TIMEOUT(dialog->UsernameEdit()->text(), QStringLiteral("coach"),
                                          kWait);
                typedUser = dialog->UsernameEdit()->text();

                QTest::mouseClick(dialog->PasswordEdit(), Qt::LeftButton);
                QTRY_VERIFY_WITH_TIMEOUT(Probe::Up(), kWait);
                QTRY_VERIFY_WITH_TIMEOUT(Probe::Ready(), kWait);
                QVERIFY(Probe::Type(QStringLiteral("pw")));
                QTRY_COMPARE_WITH_TIMEOUT(dialog->PasswordEdit()->text(), QStringLiteral("pw"),
                                          kWait);
                typedPassword = dialog->PasswordEdit()->text();

                // The dialog moved clear of the keyboard (it may take its
                // final size first).
                QList<const QWidget *> buttons;
                buttons << dialog->UsernameEdit() << dialog->PasswordEdit() << dialog->LoginButton()
                        << dialog->GetDataButton() << dialog->CancelButton();
                QTRY_COMPARE_WITH_TIMEOUT(Covered(buttons, screen), QString(), kWait);
                covered = Covered(buttons, screen);
                keyOff = Probe::KeyOffScreen(screen);
                // Over the dialog and the main window, not under them.
                QTRY_VERIFY_WITH_TIMEOUT(Probe::Drawn(), kWait);
                F.Picture(large ? QStringLiteral("touchkeyboard-dialog-large.png")
                                : QStringLiteral("touchkeyboard-dialog.png"));
                // Its buttons take taps with the keyboard up.
                QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
                done = true;
            },
            [](QWidget *d) { static_cast<QDialog *>(d)->reject(); });
        const int result = TformUpdateDigitalPitchRepairData::Execute(w);
        QVERIFY(done);
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(typedUser, QStringLiteral("coach"));
        QCOMPARE(typedPassword, QStringLiteral("pw"));
        QCOMPARE(covered, QString());
        QCOMPARE(keyOff, QString());
    }

    void inputTextDialogHasTheKeyboardThroughout_data()
    {
        QTest::addColumn<bool>("large");
        QTest::newRow("normal") << false;
        QTest::newRow("large mode") << true;
    }

    void inputTextDialogHasTheKeyboardThroughout()
    {
        // No window manager activates the dialog; the keyboard came only
        // after its field was tapped, and it was placed for a keyboard of
        // 340 pixels, so "Ok" and "Cancel" sat under the real one.
        QFETCH(bool, large);
        TnukTabletMainForm *w = F.Open(large);
        QVERIFY(w);
        const QRect screen = w->screen()->geometry();
        // The page's field has the focus and the keyboard, as when the
        // dialog is opened from a page.
        QTest::mouseClick(F.EditFrame()->Edit, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Probe::Up(), kWait);

        bool done = false;
        bool throughout = true;
        QString covered;
        const auto find = [] { return OpenDialog<TdlgInputTextForm>(); };
        WhileOpen(
            find,
            [&] {
                auto *dialog = OpenDialog<TdlgInputTextForm>();
                QTRY_VERIFY_WITH_TIMEOUT(Probe::Up(), kWait);
                QTRY_VERIFY_WITH_TIMEOUT(Probe::Ready(), kWait);
                QList<const QWidget *> buttons;
                buttons << dialog->InputEdit() << dialog->OKButton() << dialog->CancelButton();
                QTRY_COMPARE_WITH_TIMEOUT(Covered(buttons, screen), QString(), kWait);
                covered = Covered(buttons, screen);
                // Up while the dialog is open, without a tap on its field.
                for (int i = 0; i < 8; ++i) {
                    QTest::qWait(100);
                    throughout = throughout && Probe::Up();
                }
                QVERIFY(Probe::Type(QStringLiteral("left wing")));
                QTRY_COMPARE_WITH_TIMEOUT(dialog->InputEdit()->text().toLower(),
                                          QStringLiteral("left wing"), kWait);
                throughout = throughout && Probe::Up();
                F.Picture(large ? QStringLiteral("touchkeyboard-input-large.png")
                                : QStringLiteral("touchkeyboard-input.png"));
                QTest::mouseClick(dialog->OKButton(), Qt::LeftButton);
                done = true;
            },
            [](QWidget *d) { static_cast<QDialog *>(d)->reject(); });
        QString text;
        const bool ok
            = TdlgInputTextForm::Execute(QStringLiteral("Remark"), QStringLiteral("Remark"), text);
        QVERIFY(done);
        QVERIFY(ok);
        QCOMPARE(text.toLower(), QStringLiteral("left wing"));
        QVERIFY(throughout);
        QCOMPARE(covered, QString());
        // It goes with the dialog, and the page's field does not bring it
        // back: it was neither entered nor left.
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::inputMethod()->isVisible(), kWait);
        QTest::qWait(600);
        QVERIFY(!QGuiApplication::inputMethod()->isVisible());
    }
};

int main(int argc, char *argv[])
{
    return TnukKeyboardWindowFixture::Run<TestTouchKeyboardDialogs>(argc, argv);
}

#include "tst_touchKeyboardDialogs.moc"
