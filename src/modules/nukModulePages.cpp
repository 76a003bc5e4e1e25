#include "nukModulePages.h"

#include "modExerciseInfo.h"
#include "modHeatmap.h"
#include "modOverview.h"
#include "modPitchEvents.h"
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
    pages.push_back({12, [](QWidget *aTabSheet) -> QWidget * {
                         return CreateModuleFrame<TmodHeatmapFrame>(aTabSheet, aTabSheet);
                     }});
    pages.push_back({13, [](QWidget *aTabSheet) -> QWidget * {
                         return CreateModuleFrame<TmodPitchEventsFrame>(aTabSheet, aTabSheet);
                     }});
    return pages;
}
