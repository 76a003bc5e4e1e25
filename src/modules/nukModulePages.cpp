#include "nukModulePages.h"

#include "modBarGraph.h"
#include "modOverview.h"
#include "modTimeGraph.h"
#include "nukModuleBaseFrame.h"

std::vector<TnukModulePageFactory> FieldModulePages()
{
    std::vector<TnukModulePageFactory> pages;
    pages.push_back({2, [](QWidget *aTabSheet) -> QWidget * {
                         return CreateModuleFrame<TmodOverviewFrame>(aTabSheet, aTabSheet);
                     }});
    pages.push_back({4, [](QWidget *aTabSheet) -> QWidget * {
                         return CreateModuleFrame<TmodBarGraphFrame>(aTabSheet, aTabSheet);
                     }});
    pages.push_back({5, [](QWidget *aTabSheet) -> QWidget * {
                         return CreateModuleFrame<TmodTimeGraphFrame>(aTabSheet, aTabSheet);
                     }});
    return pages;
}
