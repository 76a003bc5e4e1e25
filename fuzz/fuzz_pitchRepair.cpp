// The pitch-repair readers: events, heatmap and live streams of the cloud
// service (through the API's reading steps), and the tracking server's answer
// to an added pitch event. The first byte picks the reader. What a reader
// takes, its own writer must give back: the events and the heatmap written
// out read again to the same values.

#include "nukFuzzSupport.h"

#include "nukJsonNode.h"
#include "nukPitchRepair.h"
#include "wqoPitchRepairAPI.h"

#include <cmath>

namespace {

void eventsRoundTrip(const TnukPitchRepairEvents &aEvents)
{
    TnukPitchRepairEvents again;
    nukfuzz::Check(again.ParseJSON(aEvents.ToJSON()) == 0, "written events read again");
    nukfuzz::Check(again.Count() == aEvents.Count(), "written events keep their count");
    for (int i = 0; i < again.Count(); ++i) {
        const TnukPitchRepairEvent &a = *aEvents.Items()[size_t(i)];
        const TnukPitchRepairEvent &b = *again.Items()[size_t(i)];
        nukfuzz::Check(a.EventID() == b.EventID() && a.EventTypeID() == b.EventTypeID()
                           && a.EventName() == b.EventName() && a.TimeStampMS() == b.TimeStampMS()
                           && a.PartID() == b.PartID() && a.PosXmm() == b.PosXmm()
                           && a.PosYmm() == b.PosYmm() && a.ActualDamage() == b.ActualDamage()
                           && a.Repaired() == b.Repaired() && a.Handled() == b.Handled(),
                       "written events keep their values");
    }
    nukfuzz::Check(again.LastID() == aEvents.LastID(), "written events keep the last id");
}

void heatmapRoundTrip(const TnukPitchRepairHeatmap &aHeatmap)
{
    TnukPitchRepairHeatmap again;
    nukfuzz::Check(again.ParseJSON(aHeatmap.ToJSON()) == 0, "a written heatmap reads again");
    nukfuzz::Check(again.Count() == aHeatmap.Count(), "a written heatmap keeps its squares");
    nukfuzz::Check(again.PartID() == aHeatmap.PartID(), "a written heatmap keeps its part");
    for (int i = 0; i < again.Count(); ++i) {
        const TnukPitchRepairHeatmapIntensity &a = *aHeatmap.Heatmap()[size_t(i)];
        const TnukPitchRepairHeatmapIntensity &b = *again.Heatmap()[size_t(i)];
        // The intensity travels as text of 15 significant digits.
        const double scale = std::max(1.0, std::abs(a.Intensity()));
        nukfuzz::Check(a.XinMM() == b.XinMM() && a.YinMM() == b.YinMM()
                           && std::abs(a.Intensity() - b.Intensity()) <= 1e-13 * scale,
                       "a written heatmap keeps its squares' values");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    nukfuzz::Setup();
    if (size == 0)
        return 0;
    const QString reply = QString::fromUtf8(nukfuzz::Bytes(data + 1, size - 1));
    switch (data[0] % 4) {
    case 0: {
        TnukPitchRepairEvents events;
        if (TwqoDigitalPitchRepairAPI::ReadEvents(reply, QString(), &events) == 0)
            eventsRoundTrip(events);
        break;
    }
    case 1: {
        TnukPitchRepairHeatmap heatmap;
        if (TwqoDigitalPitchRepairAPI::ReadHeatmap(reply, QString(), &heatmap) == 0)
            heatmapRoundTrip(heatmap);
        break;
    }
    case 2: {
        TnukPitchRepairLiveStreams streams;
        if (TwqoDigitalPitchRepairAPI::ReadLiveStreams(reply, QString(), &streams) == 0)
            streams.Sort();
        break;
    }
    default: {
        TnukPitchRepairEvents events;
        // Starts from a list that holds events, as the page's list does.
        events.NewItem(0);
        events.NewItem(0);
        const auto root = TJsonNode::parse(reply);
        if (!root)
            break;
        const int before = events.Count();
        const bool read = events.ReadAddPitchEventReply(*root);
        nukfuzz::Check(events.Count() == before + (read && events.LastPostSaved() ? 1 : 0),
                       "an added event counts once, and only when it was saved");
        if (read)
            eventsRoundTrip(events);
        break;
    }
    }
    return 0;
}
