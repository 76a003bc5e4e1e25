/*
 * Holds the shared manager pointer and forwards log lines to it when set.
 */
#include "nukModules.h"

std::atomic<InukModuleManager *> ModuleManager{nullptr};

void ModuleManagerLog(int aLevel, const QString &aText)
{
    if (InukModuleManager *manager = ModuleManager.load())
        manager->Log(aLevel, aText);
}
