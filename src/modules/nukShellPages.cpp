/*
 * Builds the shell's module pages: settings at module index 1 and system state at 7, each a
 * factory that creates its frame on the given tab sheet.
 */
#include "nukShellPages.h"

#include "modSettings.h"
#include "modSystemState.h"

std::vector<TnukModulePageFactory> ShellModulePages()
{
    std::vector<TnukModulePageFactory> pages;
    pages.push_back({1, [](QWidget *aTabSheet) -> QWidget * {
                         return CreateModuleFrame<TmodSettingsFrame>(aTabSheet, aTabSheet);
                     }});
    pages.push_back({7, [](QWidget *aTabSheet) -> QWidget * {
                         return CreateModuleFrame<TmodSystemStateFrame>(aTabSheet, aTabSheet);
                     }});
    return pages;
}
