#pragma once

// The shell's side of the module interface as tests need it: it keeps the
// registered modules, the selected and focused transponders and the pages
// asked for, and records the log lines and keyboard requests. Log may come
// from any thread; everything else is called on the main thread only.

#include "nukModules.h"
#include "nukUnsharedList.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

class TnukFakeModuleManager : public InukModuleManager
{
public:
    QList<InukModule *> Modules;
    int Registrations = 0;
    int Unregistrations = 0;
    int Entered = 0;
    QList<bool> Keyboard;
    QList<int> Selected;
    int Focused = 0;
    QList<int> Shown;

    void RegisterModule(InukModule *aModule) override
    {
        ++Registrations;
        if (!Modules.contains(aModule))
            Modules << aModule;
    }
    void UnregisterModule(InukModule *aModule) override
    {
        ++Unregistrations;
        Modules.removeAll(aModule);
    }
    QObject *GetManagerForm() override { return nullptr; }
    int ModuleCount() override { return int(Modules.size()); }
    InukModule *GetModule(int aIndex) override { return Modules.at(aIndex); }
    int ReturnZeroA() override { return 0; }
    double ScaleFactor() override { return 0; }
    int DPI() override { return 0; }
    void ModuleEntered(InukModule *, QObject *) override { ++Entered; }
    void DoNothing() override {}
    int ReturnZeroB() override { return 0; }
    void ShowPreviousModule() override {}
    void ReloadServerList() override {}
    void ShowModule(quint8 aModuleIndex) override { Shown << aModuleIndex; }
    int SelectedTPCount() override { return int(Selected.size()); }
    void AddSelectedTP(int aTPid) override { Selected << aTPid; }
    int SelectedTP(int aIndex) override { return Selected.at(aIndex); }
    void ClearSelectedTP() override { Selected.clear(); }
    bool IsSelectedTP(int aTPid) override { return Selected.contains(aTPid); }
    void SetFocusedTransponder(int aTPid) override { Focused = aTPid; }
    int FocusedTransponder() override { return Focused; }
    void Log(int aLevel, const QString &aText) override
    {
        QMutexLocker lock(&FMutex);
        FLines << QString::number(aLevel) + QStringLiteral(" - ") + aText;
    }
    void ShowOnScreenKeyboard(bool aShow) override { Keyboard << aShow; }
    int KeyboardFreeCenterY() override { return 0; }

    // The log lines as "<level> - <text>".
    QStringList Lines() const
    {
        QMutexLocker lock(&FMutex);
        return nukUnsharedList(FLines);
    }
    void Clear()
    {
        QMutexLocker lock(&FMutex);
        FLines.clear();
    }
    // Back to a fresh manager, for fixtures that keep one across tests.
    void Reset()
    {
        Modules.clear();
        Registrations = 0;
        Unregistrations = 0;
        Entered = 0;
        Keyboard.clear();
        Selected.clear();
        Focused = 0;
        Shown.clear();
        Clear();
    }

private:
    mutable QMutex FMutex;
    QStringList FLines;
};
