/*
 * Extends the timed module frame with a data-manager subscription and on-screen keyboard handling.
 * InitialiseModule subscribes when a data manager exists, then tags every editable field. The
 * event filter turns focus entering or leaving a tagged field into showing or hiding the keyboard
 * through the module manager. ShutdownModule drops the subscription, and the destructor calls it
 * as well.
 */
#include "nukModuleTabletFrame.h"

#include <QAbstractSpinBox>
#include <QEvent>
#include <QLineEdit>

namespace {
// Dynamic property marking a field that wants the keyboard; eventFilter reacts only to objects
// that carry it.
const char *const KeyboardFieldProperty = "nukOnScreenKeyboard";
}

TnukTableModuleFrame::TnukTableModuleFrame(QWidget *anOwner)
    : TnukTimedModuleFrame(anOwner)
{}

TnukTableModuleFrame::~TnukTableModuleFrame()
{
    // FSubscribed makes this second call, after an earlier shutdown, skip the unsubscribe and only
    // repeat the base shutdown.
    TnukTableModuleFrame::ShutdownModule();
}

void TnukTableModuleFrame::InitialiseModule()
{
    TnukTimedModuleFrame::InitialiseModule();
    if (DataManager) {
        DataManager->subscribeToSignals(this);
        FSubscribed = true;
    }
    // Only fields that exist at this point are bound; any field created later needs its own
    // BindOnScreenKeyboard call.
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
    if (aWatched->property(KeyboardFieldProperty).toBool()) {
        if (aEvent->type() == QEvent::FocusIn)
            DoShowOnScreenKeyboard(aWatched);
        else if (aEvent->type() == QEvent::FocusOut)
            DoHideOnScreenKeyboard(aWatched);
    }
    // The base filter still sees every event, so a tagged field's focus events are observed, never
    // consumed.
    return TnukTimedModuleFrame::eventFilter(aWatched, aEvent);
}
