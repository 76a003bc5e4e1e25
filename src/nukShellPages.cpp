#include "nukShellPages.h"

std::vector<TnukModulePageFactory> ShellModulePages()
{
    std::vector<TnukModulePageFactory> pages;
    return pages;
}
