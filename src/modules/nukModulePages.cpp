#include "nukModulePages.h"

#include "modAgility.h"
#include "modOverview.h"
#include "nukModuleBaseFrame.h"

std::vector<TnukModulePageFactory> FieldModulePages()
{
    std::vector<TnukModulePageFactory> pages;
    pages.push_back({2, [](QWidget *aTabSheet) -> QWidget * {
                         return CreateModuleFrame<TmodOverviewFrame>(aTabSheet, aTabSheet);
                     }});
    pages.push_back({6, [](QWidget *aTabSheet) -> QWidget * {
                         return CreateModuleFrame<TmodAgilityFrame>(aTabSheet, aTabSheet);
                     }});
    return pages;
}
