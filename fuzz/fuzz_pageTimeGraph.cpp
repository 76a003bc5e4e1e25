// The time graph drawing what the data manager took from a reply: the rest of
// the input is a whole reply (samples, events, players in any mix), applied
// as the data manager applies it, then announced to the page, which plots and
// paints offscreen. The first byte's bits zoom the chart before the reply,
// undo the zoom after it, and reset the data manager as a server switch does.
// Whatever the times, the time axis is a range, and an unzoomed chart shows
// the fixed value axes.

#include "nukFuzzSupport.h"

#include "modTimeGraph.h"
#include "nukGUIUtils.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceClient.h"

#include <QCoreApplication>

#include <cmath>
#include <exception>
#include <memory>

namespace {

constexpr std::uint8_t kZoomFirst = 0x01;
constexpr std::uint8_t kUndoAfter = 0x02;
constexpr std::uint8_t kServerReset = 0x04;

// One athlete the samples of the seeds belong to.
const QByteArray kPlayers = R"({"GetPlayers":[{"TPID":7,"AntennaID":1,"VestID":"7",)"
                            R"("PlayerID":70,"AthleteName":"Ida Lund","MaxHB":190,"Active":1}]})";

TnukWebInterfaceClient *Client()
{
    return static_cast<TnukWebInterfaceClient *>(DataManager.get());
}

void apply(const QByteArray &aReply)
{
    TnukStateKind state = stkUnknown;
    QString message;
    int id = 0;
    try {
        Client()->ProcessReply(QString::fromUtf8(aReply), state, message, id, true);
    } catch (const std::exception &) {
        // A reader's way of ending a reply it cannot take.
    }
    QCoreApplication::sendPostedEvents();
}

// Made once: the page lives across replies, as it does in the program.
TmodTimeGraphFrame &Page()
{
    static TmodTimeGraphFrame *page = [] {
        static TdmGuiUtils *guiUtils = new TdmGuiUtils;
        (void)guiUtils;
        // No server is chosen, so the requests the page makes go nowhere.
        TabletConfig()->SetSelectedServer(nullptr);
        TnukWebInterfaceClient::TTimings timings;
        timings.TickMs = 3600000; // no schedule during the run
        DataManager = std::make_unique<TnukWebInterfaceClient>(timings);
        auto *frame = CreateModuleFrame<TmodTimeGraphFrame>(nullptr, nullptr);
        frame->resize(1024, 600);
        apply(kPlayers);
        frame->signalModuleSelect(nullptr);
        return frame;
    }();
    return *page;
}

void announce(TmodTimeGraphFrame &aPage, TwisItemType aKind)
{
    aPage.WebInterfaceSignalChanged(DataManager.get(), aKind, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    nukfuzz::SetupWidgets();
    if (size == 0)
        return 0;
    TmodTimeGraphFrame &page = Page();
    QCustomPlot *chart = page.Chart();
    const std::uint8_t flags = data[0];
    // The samples are asked for the athlete the box shows.
    DataManager->GetSpeedAndHeartbeatInfo()->SetTransponderID(page.TransponderBox()->IntValue());

    if (flags & kZoomFirst) {
        const QCPRange x = chart->xAxis->range();
        page.Zoom()->ZoomTo({QCPRange(x.lower + x.size() / 4, x.upper - x.size() / 4),
                             QCPRange(5, 20), QCPRange(50, 90)});
    }
    apply(nukfuzz::Bytes(data + 1, size - 1));
    announce(page, witPlayerInfo);
    announce(page, witEvents);
    announce(page, witPlayerSpeedAndHeartbeat);
    if (flags & kUndoAfter)
        page.Zoom()->Undo();
    if (flags & kServerReset)
        DataManager->DoSystemStateReset();
    QCoreApplication::sendPostedEvents();

    const QCPRange time = chart->xAxis->range();
    nukfuzz::Check(std::isfinite(time.lower) && std::isfinite(time.upper)
                       && time.upper > time.lower,
                   "the time axis is a range");
    if (!page.Zoom()->IsZoomed()) {
        nukfuzz::Check(chart->yAxis->range() == QCPRange(0, 36)
                           && chart->yAxis2->range() == QCPRange(30, 110),
                       "unzoomed, both value axes have their fixed ranges");
        nukfuzz::Check(chart->xAxis->tickLabels() == (page.SpeedSeries()->dataCount() > 0),
                       "unzoomed, the time axis is labelled only when samples are shown");
    }
    // Painted as the screen would show it.
    (void)chart->toPixmap();
    return 0;
}
