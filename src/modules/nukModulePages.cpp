#include "nukModulePages.h"

#include "modAgility.h"
#include "modExerciseInfo.h"
#include "modFollowing.h"
#include "modHeatmap.h"
#include "modOverview.h"
#include "modPitchEvents.h"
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
    // By module index.
    return {
        Page<TmodOverviewFrame>(2),  Page<TmodExerciseInfoFrame>(3), Page<TmodAgilityFrame>(6),
        Page<TmodFollowingFrame>(9), Page<TmodHeatmapFrame>(12),     Page<TmodPitchEventsFrame>(13),
    };
}
