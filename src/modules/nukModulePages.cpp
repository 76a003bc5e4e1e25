#include "nukModulePages.h"

#include "modFollowing.h"
#include "modOverview.h"
#include "nukModuleBaseFrame.h"

std::vector<TnukModulePageFactory> FieldModulePages()
{
    std::vector<TnukModulePageFactory> pages;
    pages.push_back({2, [](QWidget *aTabSheet) -> QWidget * {
                         return CreateModuleFrame<TmodOverviewFrame>(aTabSheet, aTabSheet);
                     }});
    pages.push_back({9, [](QWidget *aTabSheet) -> QWidget * {
                         return CreateModuleFrame<TmodFollowingFrame>(aTabSheet, aTabSheet);
                     }});
    return pages;
}
