#include "nukModuleTabletFrame.h"

#include <QAbstractSpinBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>

namespace {
const char *const KeyboardFieldProperty = "nukOnScreenKeyboard";
}

TnukTableModuleFrame::TnukTableModuleFrame(QWidget *anOwner)
    : TnukTimedModuleFrame(anOwner)
{}

TnukTableModuleFrame::~TnukTableModuleFrame()
{
    TnukTableModuleFrame::ShutdownModule();
}

void TnukTableModuleFrame::InitialiseModule()
{
    TnukTimedModuleFrame::InitialiseModule();
    if (DataManager) {
        DataManager->subscribeToSignals(this);
        FSubscribed = true;
    }
    BindEditFields();
}

void TnukTableModuleFrame::AfterDeferredBuild()
{
    TnukTimedModuleFrame::AfterDeferredBuild();
    BindEditFields();
}

void TnukTableModuleFrame::ShutdownModule()
{
    // Out of the data manager's list before the module manager's, so no
    // delivery reaches a frame that is half gone.
    if (FSubscribed) {
        FSubscribed = false;
        if (DataManager)
            DataManager->unsubscribeToSignals(this);
    }
    TnukTimedModuleFrame::ShutdownModule();
}

void TnukTableModuleFrame::DoShowOnScreenKeyboard(QObject *sender)
{
    Q_UNUSED(sender);
    if (InukModuleManager *manager = ModuleManager.load())
        manager->ShowOnScreenKeyboard(true);
}

void TnukTableModuleFrame::DoHideOnScreenKeyboard(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (InukModuleManager *manager = ModuleManager.load())
        manager->ShowOnScreenKeyboard(false);
}

void TnukTableModuleFrame::WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                                     int anID)
{
    Q_UNUSED(anObject);
    Q_UNUSED(anItemType);
    Q_UNUSED(anID);
}

void TnukTableModuleFrame::BindOnScreenKeyboard(QWidget *aField)
{
    if (!aField)
        return;
    aField->setProperty(KeyboardFieldProperty, true);
    aField->installEventFilter(this);
}

void TnukTableModuleFrame::BindEditFields()
{
    const QList<QLineEdit *> edits = findChildren<QLineEdit *>();
    for (QLineEdit *edit : edits) {
        // A spin box's own line edit is covered by the spin box.
        if (edit->isReadOnly() || qobject_cast<QAbstractSpinBox *>(edit->parentWidget()))
            continue;
        BindOnScreenKeyboard(edit);
    }
    const QList<QAbstractSpinBox *> spins = findChildren<QAbstractSpinBox *>();
    for (QAbstractSpinBox *spin : spins) {
        if (!spin->isReadOnly())
            BindOnScreenKeyboard(spin);
    }
}

bool TnukTableModuleFrame::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    const bool focusEvent = aEvent->type() == QEvent::FocusIn || aEvent->type() == QEvent::FocusOut;
    // A field keeps its focus while another window (a dialog) is active: it
    // was neither entered nor left, and the keyboard belongs to the dialog.
    if (focusEvent && aWatched->property(KeyboardFieldProperty).toBool()
        && static_cast<QFocusEvent *>(aEvent)->reason() != Qt::ActiveWindowFocusReason) {
        if (aEvent->type() == QEvent::FocusIn)
            DoShowOnScreenKeyboard(aWatched);
        else
            DoHideOnScreenKeyboard(aWatched);
    }
    return TnukTimedModuleFrame::eventFilter(aWatched, aEvent);
}
