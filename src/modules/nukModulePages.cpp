#include "nukModulePages.h"

#include "modAgility.h"
#include "modHeatmap.h"
#include "modFollowing.h"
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
        Page<TmodOverviewFrame>(2),
        Page<TmodAgilityFrame>(6),
        Page<TmodFollowingFrame>(9),
        Page<TmodHeatmapFrame>(12),
        Page<TmodPitchEventsFrame>(13),
    };
}
