#include "nukModulePages.h"

#include "modBarGraph.h"
#include "modMIPAthlete.h"
#include "modMIPPart.h"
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
    pages.push_back({10, [](QWidget *aTabSheet) -> QWidget * {
                         return CreateModuleFrame<TmodMIPPartsFrame>(aTabSheet, aTabSheet);
                     }});
    pages.push_back({11, [](QWidget *aTabSheet) -> QWidget * {
                         return CreateModuleFrame<TmodMIPAthleteFrame>(aTabSheet, aTabSheet);
                     }});
    return pages;
}
