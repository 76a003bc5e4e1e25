#include "nukModulePages.h"

std::vector<TnukModulePageFactory> FieldModulePages()
{
    std::vector<TnukModulePageFactory> pages;
    return pages;
}
