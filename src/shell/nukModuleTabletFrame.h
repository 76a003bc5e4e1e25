#pragma once

#include "nukModuleTimedFrame.h"
#include "nukWebInterfaceTypes.h"

// The class every module page derives from: subscribes to the data manager
// for its whole life and takes its signals while its page is selected, and
// brings up the touch keyboard while one of its edit fields has the focus.
class TnukTableModuleFrame : public TnukTimedModuleFrame, public InukWebInterfaceSignals
{
    Q_OBJECT
public:
    explicit TnukTableModuleFrame(QWidget *anOwner = nullptr);
    ~TnukTableModuleFrame() override;

    // Subscribes to the data manager after the inherited sequence, whatever
    // DoNotRegister says, and binds the edit fields to the touch keyboard.
    void InitialiseModule() override;

    virtual void DoShowOnScreenKeyboard(QObject *sender);
    virtual void DoHideOnScreenKeyboard(QObject *Sender);
    // A result of anItemType is available; module frames react to their own
    // kinds only.
    void WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                   int anID) override;
    bool WebInterfaceIsSelected() final { return Selected(); }

    // Entering aField opens the touch keyboard, leaving it closes it. The
    // creation sequence binds every editable text and number field; fields
    // made later are bound with this.
    void BindOnScreenKeyboard(QWidget *aField);

    // The page scale after a change of large mode: the shell passes 2 when
    // large mode goes on and 0.5 when it goes off; anything else keeps aScale.
    static int LargeModeScale(int aScale, double aScaleFactor)
    {
        if (aScaleFactor >= 2)
            return 2;
        if (aScaleFactor > 0 && aScaleFactor <= 0.5)
            return 1;
        return aScale;
    }

protected:
    void ShutdownModule() override;
    // The fields of a page built at its first showing are bound then.
    void AfterDeferredBuild() override;
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void BindEditFields();

    bool FSubscribed = false;
};
