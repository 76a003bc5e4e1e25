// The pitch-repair pages drawing what the readers took: a heatmap or pitch
// events from the tracking server's reply or from the cloud service's, or the
// live positions, go into the data manager's objects as they would, and the
// heatmap and pitch-events pages redraw and paint offscreen. The low bits of
// the first byte pick the reply. Whatever a reply holds, the heatmap's grid
// stays within its window around the pitch.

#include "nukFuzzSupport.h"

#include "modHeatmap.h"
#include "modPitchEvents.h"
#include "nukGUIUtils.h"
#include "nukPitchChart.h"
#include "nukPitchRepair.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceClient.h"
#include "wqoPitchRepairAPI.h"

#include <QCoreApplication>

#include <exception>
#include <memory>

namespace {

struct TPages
{
    std::unique_ptr<TdmGuiUtils> GuiUtils = std::make_unique<TdmGuiUtils>();
    TmodHeatmapFrame *Heatmap = nullptr;
    TmodPitchEventsFrame *PitchEvents = nullptr;
};

// Made once: the pages live across replies, as they do in the program.
TPages &Pages()
{
    static TPages *pages = [] {
        // No server is chosen, so nothing the readers start goes anywhere.
        TabletConfig()->SetSelectedServer(nullptr);
        TnukWebInterfaceClient::TTimings timings;
        timings.TickMs = 3600000; // no schedule during the run
        DataManager = std::make_unique<TnukWebInterfaceClient>(timings);
        auto *p = new TPages;
        p->Heatmap = CreateModuleFrame<TmodHeatmapFrame>(nullptr, nullptr);
        p->Heatmap->resize(1028, 597);
        p->PitchEvents = CreateModuleFrame<TmodPitchEventsFrame>(nullptr, nullptr);
        p->PitchEvents->resize(1028, 597);
        return p;
    }();
    return *pages;
}

TnukWebInterfaceClient *Client()
{
    return static_cast<TnukWebInterfaceClient *>(DataManager.get());
}

void applyTrackingReply(const char *aKey, const QByteArray &aValue)
{
    TnukStateKind state = stkUnknown;
    QString message;
    int id = 0;
    try {
        Client()->ProcessReply(QString::fromUtf8("{\"" + QByteArray(aKey) + "\":" + aValue + "}"),
                               state, message, id, true);
    } catch (const std::exception &) {
        // A reader's way of ending a reply it cannot take.
    }
    QCoreApplication::sendPostedEvents();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    nukfuzz::SetupWidgets();
    if (size == 0)
        return 0;
    TPages &pages = Pages();
    const QByteArray rest = nukfuzz::Bytes(data + 1, size - 1);
    switch (data[0] % 5) {
    case 0: applyTrackingReply("GetHeatmap", rest); break;
    case 1: applyTrackingReply("GetPitchEvents", rest); break;
    case 2:
        TwqoDigitalPitchRepairAPI::ReadHeatmap(QString::fromUtf8(rest), QString(),
                                               Client()->GetHeatmap());
        break;
    case 3:
        TwqoDigitalPitchRepairAPI::ReadEvents(QString::fromUtf8(rest), QString(),
                                              Client()->GetPitchEvents());
        break;
    default: applyTrackingReply("GetPositions", rest); break;
    }

    pages.Heatmap->RedrawHeatmap();
    const TnukPitchRepairHeatmap &heatmap = *DataManager->GetHeatmap();
    const TmodHeatmapFrame::TGridWindow window = TmodHeatmapFrame::GridWindow(heatmap);
    const QCPColorMapData *grid = pages.Heatmap->Series()->data();
    nukfuzz::Check(grid->keySize() <= 2 * window.LengthM + 1
                       && grid->valueSize() <= 2 * window.WidthM + 1,
                   "the heatmap's grid stays within its window around the pitch");
    pages.PitchEvents->RedrawPitchEvents();
    pages.PitchEvents->UpdateLivePositions();
    // Painted as the screen would show them.
    (void)pages.Heatmap->Chart()->toPixmap();
    (void)pages.PitchEvents->Chart()->toPixmap();
    return 0;
}
