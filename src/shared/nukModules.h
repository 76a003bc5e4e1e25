#pragma once

#include <QObject>
#include <QString>

#include <atomic>

// The two interfaces through which the application shell and the module pages
// talk to each other. Neither owns what it points to: the main window lives for
// the whole run, and a module frame lives as long as the page that holds it and
// takes itself out of the manager's list in its destructor.
//
// A QObject that implements one of them names it in Q_INTERFACES, so that
// qobject_cast<InukModule *>(object) finds it.

// What every module page offers the shell.
class InukModule
{
public:
    virtual ~InukModule() = default;

    // Periodic refresh: once a second on the frame of the active page.
    virtual void updateModule() = 0;
    // updateModule guarded against re-entry.
    virtual void DoUpdateModule() = 0;
    // The frame itself (the shell's widget).
    virtual QObject *getGUI() = 0;
    virtual void SignalParentChanged() = 0;
    // Once, right after the frame is created.
    virtual void signalModuleConfig() = 0;
    // The page is about to be shown; aModule is always null.
    virtual void signalModuleSelect(InukModule *aModule) = 0;
    // The page is being left; aModule is always null.
    virtual void signalModuleUnselect(InukModule *aModule) = 0;
    virtual void signalFullScreen(bool aValue) = 0;
    // Once, right after the frame is created.
    virtual void signalAfterCreate() = 0;
    // The GUI was scaled by this factor.
    virtual void signalAfterScaling(double aScaleFactor) = 0;
    virtual void signalFocusedTransponder(int aTPid) = 0;
    // The configuration was changed and stored.
    virtual void AfterConfigChanged() = 0;
};

// What the shell (the main window) offers the modules and the data manager.
// Log may be called from any thread; everything else on the main thread only.
class InukModuleManager
{
public:
    virtual ~InukModuleManager() = default;

    // Appends the module unless it is already listed.
    virtual void RegisterModule(InukModule *aModule) = 0;
    // Removes every occurrence of the module.
    virtual void UnregisterModule(InukModule *aModule) = 0;
    // The main window itself.
    virtual QObject *GetManagerForm() = 0;
    virtual int ModuleCount() = 0;
    // 0-based; the index must lie in the list.
    virtual InukModule *GetModule(int aIndex) = 0;
    virtual int ReturnZeroA() = 0;
    // 2.0 after large mode was switched on, 0.5 after it was switched off,
    // 0 before it was ever switched.
    virtual double ScaleFactor() = 0;
    // The monitor's pixels per inch, doubled in large mode; 0 before large
    // mode was ever switched.
    virtual int DPI() = 0;
    // A module frame received the focus or the mouse.
    virtual void ModuleEntered(InukModule *aModule, QObject *aSender) = 0;
    virtual void DoNothing() = 0;
    virtual int ReturnZeroB() = 0;
    // Back to the page shown before the current one.
    virtual void ShowPreviousModule() = 0;
    // Rebuilds the server box from the configuration, then calls
    // AfterConfigChanged on every registered module.
    virtual void ReloadServerList() = 0;
    // Module index 1 to 13; anything else does nothing.
    virtual void ShowModule(quint8 aModuleIndex) = 0;

    // The transponder selection shared by every page.
    virtual int SelectedTPCount() = 0;
    // Appends without a test for duplicates.
    virtual void AddSelectedTP(int aTPid) = 0;
    // 0-based; the index must lie in the selection.
    virtual int SelectedTP(int aIndex) = 0;
    virtual void ClearSelectedTP() = 0;
    virtual bool IsSelectedTP(int aTPid) = 0;

    // Stores the id, then calls signalFocusedTransponder on every registered
    // module in list order, also when the id did not change.
    virtual void SetFocusedTransponder(int aTPid) = 0;
    // 0 until one was set.
    virtual int FocusedTransponder() = 0;

    // One line "<level> - <text>" in the log window. Any thread.
    virtual void Log(int aLevel, const QString &aText) = 0;
    // Opens (after 250 ms) or closes (after 100 ms) the touch keyboard;
    // nothing when a physical keyboard is present.
    virtual void ShowOnScreenKeyboard(bool aShow) = 0;
    // The vertical centre, in main-window client pixels, of the area the
    // touch keyboard leaves free.
    virtual int KeyboardFreeCenterY() = 0;
};

#define InukModule_iid "{287701EF-C5D0-416C-8BC7-47C62356E553}"
#define InukModuleManager_iid "{BAEA4295-D6D9-4E8C-AB5D-BAE744C5BA66}"
Q_DECLARE_INTERFACE(InukModule, InukModule_iid)
Q_DECLARE_INTERFACE(InukModuleManager, InukModuleManager_iid)

// The main window. Null at start-up; the main window sets it to itself once
// its log window exists and clears it on close, after its background work has
// stopped. Atomic, because the data manager logs from pool tasks.
extern std::atomic<InukModuleManager *> ModuleManager;

// ModuleManager->Log when a manager is set, nothing otherwise. Any thread.
void ModuleManagerLog(int aLevel, const QString &aText);
