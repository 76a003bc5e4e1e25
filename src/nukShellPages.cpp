/*
 * Lists the shell's module pages: only system state, at module index 7, created on the tab sheet.
 */
#include "nukShellPages.h"

#include "modSystemState.h"

std::vector<TnukModulePageFactory> ShellModulePages()
{
    std::vector<TnukModulePageFactory> pages;
    pages.push_back({7, [](QWidget *aTabSheet) -> QWidget * {
                         return CreateModuleFrame<TmodSystemStateFrame>(aTabSheet, aTabSheet);
                     }});
    return pages;
}
