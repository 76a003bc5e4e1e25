#include "nukModulePages.h"

#include "modOverview.h"
#include "nukModuleBaseFrame.h"

std::vector<TnukModulePageFactory> FieldModulePages()
{
    std::vector<TnukModulePageFactory> pages;
    pages.push_back({2, [](QWidget *aTabSheet) -> QWidget * {
                         return CreateModuleFrame<TmodOverviewFrame>(aTabSheet, aTabSheet);
                     }});
    return pages;
}
