#include "nukModulePages.h"

#include "modAgility.h"
#include "modBarGraph.h"
#include "modExerciseInfo.h"
#include "modFollowing.h"
#include "modHeatmap.h"
#include "modMIPAthlete.h"
#include "modMIPPart.h"
#include "modMarkers.h"
#include "modOverview.h"
#include "modPitchEvents.h"
#include "modTimeGraph.h"
#include "nukModuleBaseFrame.h"

namespace {

template <class TFrame> TnukModulePageFactory Page(quint8 aModuleIndex)
{
    return {aModuleIndex, [](QWidget *aTabSheet) -> QWidget * {
                return CreateModuleFrame<TFrame>(aTabSheet, aTabSheet);
            }};
}

} // namespace

std::vector<TnukModulePageFactory> FieldModulePages()
{
    // By module index, one line a page.
    return {
        Page<TmodOverviewFrame>(2),     // overview
        Page<TmodExerciseInfoFrame>(3), // exercise info
        Page<TmodBarGraphFrame>(4),     // bar graph
        Page<TmodTimeGraphFrame>(5),    // time graph
        Page<TmodAgilityFrame>(6),      // agility tests
        Page<TmodMarkersFrame>(8),      // exercises and markers
        Page<TmodFollowingFrame>(9),    // camera following
        Page<TmodMIPPartsFrame>(10),    // MIP parts
        Page<TmodMIPAthleteFrame>(11),  // MIP athlete
        Page<TmodHeatmapFrame>(12),     // heatmap
        Page<TmodPitchEventsFrame>(13), // pitch events
    };
}
