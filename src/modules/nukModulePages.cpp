#include "nukModulePages.h"

#include "modExerciseInfo.h"
#include "modOverview.h"
#include "nukModuleBaseFrame.h"

std::vector<TnukModulePageFactory> FieldModulePages()
{
    std::vector<TnukModulePageFactory> pages;
    pages.push_back({2, [](QWidget *aTabSheet) -> QWidget * {
                         return CreateModuleFrame<TmodOverviewFrame>(aTabSheet, aTabSheet);
                     }});
    pages.push_back({3, [](QWidget *aTabSheet) -> QWidget * {
                         return CreateModuleFrame<TmodExerciseInfoFrame>(aTabSheet, aTabSheet);
                     }});
    return pages;
}
