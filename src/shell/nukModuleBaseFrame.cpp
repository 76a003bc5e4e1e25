#include "nukModuleBaseFrame.h"

#include "dxControlsSkinHelper.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

TnukBaseModuleFrame::TTextTranslator &Translator()
{
    static TnukBaseModuleFrame::TTextTranslator translator;
    return translator;
}

bool IsInside(const QWidget *widget, const QWidget *frame)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == frame)
            return true;
    }
    return false;
}

} // namespace

TnukBaseModuleFrame::TnukBaseModuleFrame(QWidget *anOwner)
    : QFrame(anOwner)
{
    setFrameShape(QFrame::NoFrame);
}

TnukBaseModuleFrame::~TnukBaseModuleFrame()
{
    TnukBaseModuleFrame::ShutdownModule();
}

void TnukBaseModuleFrame::SetTextTranslator(TTextTranslator aTranslator)
{
    Translator() = std::move(aTranslator);
}

QString TnukBaseModuleFrame::TranslateText(const QString &aText)
{
    return (Translator() && !aText.isEmpty()) ? Translator()(aText) : aText;
}

void TnukBaseModuleFrame::InitialiseModule()
{
    FCreating = true;
    DoCreateModule();
    if (ControlsSkinHelper)
        ControlsSkinHelper->ProcessControl(this);
    FOldParent = parentWidget();
    if (FParent)
        PlaceInParent();
    TranslateFrame();
    FUpdating = false;
    FDoNotRegister = GetDoNotRegister();
    if (!FDoNotRegister) {
        if (InukModuleManager *manager = ModuleManager.load()) {
            manager->RegisterModule(this);
            FRegistered = true;
        }
    }
    // Entering the frame by the keyboard counts like entering it by the
    // mouse.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
            if (now && IsInside(now, this) && !(old && IsInside(old, this)))
                FrameEnter(now);
        });
    }
    FCreating = false;
}

void TnukBaseModuleFrame::DeferBuild(std::function<void()> aBuild)
{
    FPendingBuild = std::move(aBuild);
}

void TnukBaseModuleFrame::EnsureBuilt() const
{
    if (!FPendingBuild)
        return;
    auto *self = const_cast<TnukBaseModuleFrame *>(this);
    // Taken first: the build and what follows may call back into it.
    const std::function<void()> build = std::move(self->FPendingBuild);
    self->FPendingBuild = nullptr;
    {
        // Built while large mode is on, the page is made and skinned as at
        // the design scale and its design sizes are kept; the shell then
        // scales it as it scaled the pages built before the switch.
        const TdxControlsSkinHelper::TDesignScale design(self);
        build();
        if (ControlsSkinHelper)
            ControlsSkinHelper->ProcessControl(self);
        self->TranslateFrame();
        self->AfterDeferredBuild();
        if (design.Active()) {
            for (QWidget *w : self->findChildren<QWidget *>())
                w->ensurePolished();
            RecordDesignSizes(self);
        }
    }
    Q_EMIT self->ControlsBuilt(self);
}

bool TnukBaseModuleFrame::event(QEvent *aEvent)
{
    // The shell builds a page before it shows it; a frame shown by other
    // means builds here. Not at the polish: that comes already when the
    // hidden page is placed at creation.
    if (aEvent->type() == QEvent::Show && FPendingBuild) {
        EnsureBuilt();
        // Qt showed the children there were before this event; the new
        // ones are shown as it would have shown them.
        const QList<QWidget *> children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *w : children) {
            const bool hiddenOnPurpose
                = w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden();
            if (!w->isWindow() && !w->isVisible() && !hiddenOnPurpose)
                w->show();
        }
    }
    return QFrame::event(aEvent);
}

void TnukBaseModuleFrame::PlaceInParent()
{
    if (parentWidget() != FParent)
        setParent(FParent);
    QLayout *layout = FParent->layout();
    if (!layout) {
        layout = new QVBoxLayout(FParent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(this);
    show();
}

void TnukBaseModuleFrame::ShutdownModule()
{
    if (FRegistered) {
        FRegistered = false;
        if (InukModuleManager *manager = ModuleManager.load())
            manager->UnregisterModule(this);
    }
}

void TnukBaseModuleFrame::TranslateFrame()
{
    if (!Translator())
        return;
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    auto translateWidget = [](QWidget *w) {
        w->setToolTip(TranslateText(w->toolTip()));
        if (auto *label = qobject_cast<QLabel *>(w))
            label->setText(TranslateText(label->text()));
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            button->setText(TranslateText(button->text()));
        else if (auto *box = qobject_cast<QGroupBox *>(w))
            box->setTitle(TranslateText(box->title()));
        else if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                tabs->setTabText(i, TranslateText(tabs->tabText(i)));
        }
    };
    translateWidget(this);
    for (QWidget *w : widgets)
        translateWidget(w);
    const QList<QAction *> actions = findChildren<QAction *>();
    for (QAction *a : actions) {
        a->setText(TranslateText(a->text()));
        a->setToolTip(TranslateText(a->toolTip()));
    }
}

void TnukBaseModuleFrame::signalModuleSelect(InukModule *aModule)
{
    Q_UNUSED(aModule);
    FSelected = true;
}

void TnukBaseModuleFrame::signalModuleUnselect(InukModule *aModule)
{
    Q_UNUSED(aModule);
    FSelected = false;
}

void TnukBaseModuleFrame::DoUpdateModule()
{
    if (FUpdating)
        return;
    FUpdating = true;
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{FUpdating};
    updateModule();
}

void TnukBaseModuleFrame::enterEvent(QEnterEvent *aEvent)
{
    QFrame::enterEvent(aEvent);
    FrameEnter(this);
}

void TnukBaseModuleFrame::FrameEnter(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (InukModuleManager *manager = ModuleManager.load())
        manager->ModuleEntered(this, this);
}
