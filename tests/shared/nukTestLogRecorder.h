/*
 * Stands in for the module manager in tests: every override does nothing or returns zero, false or
 * null, except Log, which keeps each call as one "level - text" line. Lines() and Clear() let a
 * test read and reset what was logged, and all three share one mutex, so logging from several
 * threads at once is fine.
 */
#pragma once

// A module manager that only records the data manager's log lines.

#include "nukModules.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

class TTestLogRecorder : public InukModuleManager
{
public:
    void RegisterModule(InukModule *) override {}
    void UnregisterModule(InukModule *) override {}
    QObject *GetManagerForm() override { return nullptr; }
    int ModuleCount() override { return 0; }
    InukModule *GetModule(int) override { return nullptr; }
    int ReturnZeroA() override { return 0; }
    double ScaleFactor() override { return 0; }
    int DPI() override { return 0; }
    void ModuleEntered(InukModule *, QObject *) override {}
    void DoNothing() override {}
    int ReturnZeroB() override { return 0; }
    void ShowPreviousModule() override {}
    void ReloadServerList() override {}
    void ShowModule(quint8) override {}
    int SelectedTPCount() override { return 0; }
    void AddSelectedTP(int) override {}
    int SelectedTP(int) override { return 0; }
    void ClearSelectedTP() override {}
    bool IsSelectedTP(int) override { return false; }
    void SetFocusedTransponder(int) override {}
    int FocusedTransponder() override { return 0; }
    // For example, Log(2, "lost") stores the line "2 - lost". Lines are kept in the order the
    // calls took the lock.
    void Log(int aLevel, const QString &aText) override
    {
        QMutexLocker lock(&FMutex);
        FLines << QString::number(aLevel) + QStringLiteral(" - ") + aText;
    }
    void ShowOnScreenKeyboard(bool) override {}
    int KeyboardFreeCenterY() override { return 0; }

    // Returns a copy of the lines, taken under the lock, so the caller can read it while other
    // threads go on logging.
    QStringList Lines() const
    {
        QMutexLocker lock(&FMutex);
        return FLines;
    }
    void Clear()
    {
        QMutexLocker lock(&FMutex);
        FLines.clear();
    }

private:
    // Declared mutable so that the const Lines() can still lock it.
    mutable QMutex FMutex;
    QStringList FLines;
};
