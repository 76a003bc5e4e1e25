#include "dlgInputText.h"

#include "nukGUIUtils.h"
#include "nukModules.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

constexpr int kEditWidth = 365;
constexpr int kBottomHeight = 41;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 30;

// Ends the dialog as Cancel when the main window is about to close, and holds
// that close back until the dialog's caller has returned: the close frees
// the pages, and with them the handler that waits in Execute.
class TCloseGuard : public QObject
{
public:
    TCloseGuard(QObject *aWindow, QDialog *aDialog)
        : FWindow(aWindow)
        , FDialog(aDialog)
    {
        if (FWindow)
            FWindow->installEventFilter(this);
    }
    ~TCloseGuard() override
    {
        if (FWindow)
            FWindow->removeEventFilter(this);
    }
    bool ClosePending() const { return FClosePending; }

protected:
    bool eventFilter(QObject *aWatched, QEvent *anEvent) override
    {
        if (aWatched == FWindow && anEvent->type() == QEvent::Close && FDialog) {
            FClosePending = true;
            anEvent->ignore();
            FDialog->reject();
            return true;
        }
        return QObject::eventFilter(aWatched, anEvent);
    }

private:
    QPointer<QObject> FWindow;
    QPointer<QDialog> FDialog;
    bool FClosePending = false;
};

} // namespace

TdlgInputTextForm::TdlgInputTextForm(QWidget *aParent)
    : QDialog(aParent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint
                           | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("dlgInputTextForm"));
    QFont segoe = font();
    segoe.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
    setFont(segoe);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlTop = new QWidget(this);
    auto *top = new QVBoxLayout(pnlTop);
    top->setContentsMargins(17, 8, 17, 4);
    top->setSpacing(4);
    lblText = new QLabel(pnlTop);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setTextFormat(Qt::PlainText);
    edtInput = new QLineEdit(pnlTop);
    edtInput->setObjectName(QStringLiteral("edtInput"));
    top->addWidget(lblText);
    top->addWidget(edtInput);
    top->addStretch(1);
    layout->addWidget(pnlTop, 1);

    pnlBottom = new QWidget(this);
    auto *bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(8, 4, 8, 6);
    bottom->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("Ok"), pnlBottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnAllways = new QPushButton(QStringLiteral("Cancel"), pnlBottom);
    btnAllways->setObjectName(QStringLiteral("btnAllways"));
    if (dmGuiUtils) {
        btnOK->setIcon(dmGuiUtils->imglstModalResult.Icon(TdmGuiUtils::ModalResultOK));
        btnAllways->setIcon(dmGuiUtils->imglstModalResult.Icon(TdmGuiUtils::ModalResultCancel));
    }
    bottom->addWidget(btnOK);
    bottom->addWidget(btnAllways);
    layout->addWidget(pnlBottom);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnAllways, &QPushButton::clicked, this, &QDialog::reject);
    ScaleForPPI(0);
}

void TdlgInputTextForm::ScaleForPPI(int aDPI)
{
    const double factor = aDPI >= 96 ? aDPI / 96.0 : 1.0;
    const auto scaled = [factor](int v) { return int(std::lround(v * factor)); };
    QFont f = font();
    if (f.pointSizeF() > 0) {
        // The design size of the font, kept so a second scaling starts there.
        if (!property("nukDesignPoint").isValid())
            setProperty("nukDesignPoint", f.pointSizeF());
        f.setPointSizeF(property("nukDesignPoint").toDouble() * factor);
        setFont(f);
    }
    edtInput->setFixedSize(scaled(kEditWidth), scaled(28));
    pnlBottom->setFixedHeight(scaled(kBottomHeight));
    for (QPushButton *b : {btnOK, btnAllways}) {
        b->setFixedSize(scaled(kButtonWidth), scaled(kButtonHeight));
        b->setIconSize(QSize(scaled(16), scaled(16)));
    }
    setFixedSize(scaled(DesignWidth), scaled(DesignHeight));
}

bool TdlgInputTextForm::Execute(const QString &aCaption, const QString &aPrompt, QString &aInput)
{
    InukModuleManager *manager = ModuleManager.load();
    QObject *mainWindow = manager ? manager->GetManagerForm() : nullptr;

    // 1. and 2.
    auto form = std::make_unique<TdlgInputTextForm>();
    if (manager)
        form->ScaleForPPI(manager->DPI());

    // 3. The keyboard is open from here to the end, whichever way it ends.
    if (manager)
        manager->ShowOnScreenKeyboard(true);
    struct TCloseKeyboard
    {
        InukModuleManager *Manager;
        ~TCloseKeyboard()
        {
            if (Manager && ModuleManager.load() == Manager)
                Manager->ShowOnScreenKeyboard(false);
        }
    } closeKeyboard{manager};

    // 4. Centred on the main window's width and on the free part's centre;
    // moved before it is shown, so showing does not place it again.
    const auto *window = qobject_cast<QWidget *>(mainWindow);
    const int centreY = manager ? manager->KeyboardFreeCenterY() : 0;
    const int windowWidth = window ? window->width() : form->width();
    form->move((windowWidth - form->width()) / 2, centreY - form->frameGeometry().height() / 2);

    // 5.
    form->setWindowTitle(aCaption);
    form->lblText->setText(aPrompt);
    form->edtInput->setText(aInput);

    // 6. A loop of its own: timers, signals and other windows go on meanwhile.
    QEventLoop loop;
    connect(form.get(), &QDialog::finished, &loop, &QEventLoop::quit);
    connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    const TCloseGuard guard(mainWindow, form.get());
    form->show();
    // Without a window manager (kiosk set-ups) nothing activates the dialog,
    // and the keyboard types into the active window's field: ask for it.
    form->activateWindow();
    form->edtInput->setFocus();
    if (!QCoreApplication::closingDown() && form->result() == 0 && form->isVisible())
        loop.exec();
    const bool ok = form->result() == QDialog::Accepted;

    // 7.
    if (ok)
        aInput = form->edtInput->text();
    // 8. The keyboard closes and the form goes; a close of the main window
    // that waited for the dialog goes on now.
    form.reset();
    if (guard.ClosePending() && mainWindow)
        QMetaObject::invokeMethod(
            mainWindow, [mainWindow] { qobject_cast<QWidget *>(mainWindow)->close(); },
            Qt::QueuedConnection);
    return ok;
}
