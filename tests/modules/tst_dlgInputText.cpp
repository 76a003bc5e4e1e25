// The text-input dialog: its results, the touch keyboard around it, its place
// in the part of the window the keyboard leaves free, its scaling, and its
// end when the main window closes under it.

#include "dlgInputText.h"
#include "nukFakeModuleManager.h"
#include "nukGUIUtils.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Drives TdlgInputTextForm::Execute through a fake module manager whose main window, DPI and
// keyboard-free centre each test sets. Run queues a zero-delay timer that fires once Execute runs
// the event loop, finds the shown dialog and acts on it (clicks, keys, closes) so that Execute
// returns. init installs a fresh manager in the global ModuleManager before each test, and cleanup
// removes it before destroying it, so no test sees another's window or keyboard record. kWait is
// the limit, in milliseconds, for the polling waits.
const int kWait = 20000;

// A module manager with a main window, a DPI and a keyboard-free centre.
class TManager : public TnukFakeModuleManager
{
public:
    QMainWindow Window;
    int FakeDPI = 0;
    int CentreY = 300;
    QObject *GetManagerForm() override { return &Window; }
    int DPI() override { return FakeDPI; }
    int KeyboardFreeCenterY() override { return CentreY; }
};

// Returns the first visible TdlgInputTextForm among the top-level widgets, or null while none is
// shown, so a hidden dialog still lying around is passed over.
TdlgInputTextForm *OpenDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<TdlgInputTextForm *>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

} // namespace

class tst_dlgInputText : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TdmGuiUtils> FGuiUtils;
    std::unique_ptr<TManager> FManager;

    // Runs Execute and, once the dialog is up, aAct on it.
    bool Run(QString &aText, const std::function<void(TdlgInputTextForm *)> &aAct,
             QRect *aGeometry = nullptr)
    {
        // With a zero delay the lambda runs only when control reaches an event loop, which is the
        // one Execute runs while the dialog is up; the manager's window is the timer's context
        // object.
        QTimer::singleShot(0, FManager.get() ? &FManager->Window : nullptr, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(OpenDialog() != nullptr, kWait);
            TdlgInputTextForm *dialog = OpenDialog();
            // The geometry is read as soon as the dialog is found, before aAct can close it.
            if (aGeometry)
                *aGeometry = dialog->frameGeometry();
            aAct(dialog);
        });
        return TdlgInputTextForm::Execute(QStringLiteral("Add Remark"), QStringLiteral("Remark"),
                                          aText);
    }

private Q_SLOTS:
    void initTestCase() { FGuiUtils = std::make_unique<TdmGuiUtils>(); }
    void init()
    {
        FManager = std::make_unique<TManager>();
        // The placement test counts on this width of 1000, for example a left edge of (1000 - 399)
        // / 2 = 300.
        FManager->Window.resize(1000, 700);
        ModuleManager.store(FManager.get());
    }
    void cleanup()
    {
        ModuleManager.store(nullptr);
        FManager.reset();
    }

    void okReturnsTheEditedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("text") << QStringLiteral("well done");
        QTest::newRow("empty") << QString();
    }
    void okReturnsTheEditedText()
    {
        QFETCH(QString, typed);
        QString text = QStringLiteral("<b>first</b>");
        QString prompt, shown, caption;
        const bool ok = Run(text, [&](TdlgInputTextForm *d) {
            caption = d->windowTitle();
            prompt = d->PromptLabel()->text();
            shown = d->InputEdit()->text();
            d->InputEdit()->setText(typed);
            d->OKButton()->click();
        });
        QVERIFY(ok);
        QCOMPARE(text, typed);
        QCOMPARE(caption, QStringLiteral("Add Remark"));
        QCOMPARE(prompt, QStringLiteral("Remark"));
        QCOMPARE(shown, QStringLiteral("<b>first</b>"));
        // The keyboard: opened for the dialog, closed after it.
        QCOMPARE(FManager->Keyboard, (QList<bool>{true, false}));
    }

    void cancelEscapeAndCloseLeaveTheText_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close box") << 2;
        QTest::newRow("main window closes") << 4;
    }
    void cancelEscapeAndCloseLeaveTheText()
    {
        QFETCH(int, how);
        FManager->Window.show();
        bool windowClosed = false;
        QString text = QStringLiteral("kept");
        const bool ok = Run(text, [&](TdlgInputTextForm *d) {
            d->InputEdit()->setText(QStringLiteral("changed"));
            switch (how) {
            case 0: d->CancelButton()->click(); break;
            case 1: QTest::keyClick(d, Qt::Key_Escape); break;
            case 2: d->close(); break;
            // close() returns false when the window refuses to close while the dialog runs, so
            // windowClosed is true only in that case.
            case 4: windowClosed = !FManager->Window.close(); break;
            }
        });
        QVERIFY(!ok);
        QCOMPARE(text, QStringLiteral("kept"));
        QCOMPARE(FManager->Keyboard, (QList<bool>{true, false}));
        // Only the row where the main window closes checks that the window really goes once
        // Execute has returned.
        if (how == 4) {
            // The close waited for the dialog's caller, then goes on.
            QVERIFY(windowClosed);
            QTRY_VERIFY_WITH_TIMEOUT(!FManager->Window.isVisible(), kWait);
        }
    }

    void enterConfirms()
    {
        QString text;
        const bool ok = Run(text, [](TdlgInputTextForm *d) {
            d->InputEdit()->setText(QStringLiteral("typed"));
            QTest::keyClick(d->InputEdit(), Qt::Key_Return);
        });
        QVERIFY(ok);
        QCOMPARE(text, QStringLiteral("typed"));
    }

    void placedInTheFreePartAndScaled_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("factor");
        QTest::newRow("DPI 0") << 0 << 1;
        QTest::newRow("DPI 96") << 96 << 1;
        QTest::newRow("DPI 192") << 192 << 2;
    }
    void placedInTheFreePartAndScaled()
    {
        QFETCH(int, dpi);
        QFETCH(int, factor);
        FManager->FakeDPI = dpi;
        FManager->CentreY = 300;
        QString text;
        QRect shown;
        QSize client;
        Run(
            text,
            [&](TdlgInputTextForm *d) {
                client = d->size();
                d->CancelButton()->click();
            },
            &shown);
        // The dialog's size scales with the DPI: at DPI 0 and 96 it stays at 399 by 104, while at
        // DPI 192 it doubles to 798 by 208.
        QCOMPARE(client, QSize(399 * factor, 104 * factor));
        // Placed by its size before it was shown; a window frame added by
        // showing does not move it.
        QCOMPARE(shown.top(), 300 - client.height() / 2);
        // The dialog is centred across the window's width of 1000 and sits on the keyboard-free
        // centre line.
        QCOMPARE(shown.left(), (1000 - client.width()) / 2);
        // Worked through at factor 1: a centre of 300 and a height of 104 give a top of 300 - 52 =
        // 248.
        if (factor == 1)
            QCOMPARE(shown.top(), 248);
    }
};

NUK_TEST_MAIN(tst_dlgInputText)
#include "tst_dlgInputText.moc"
