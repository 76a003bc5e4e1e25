#pragma once

#include "nukHeatmapGrid.h"
#include "nukModuleTabletFrame.h"

#include <QMargins>
#include <QSize>

#include <cstdint>

class QCPColorMap;
class TnukImageButton;
class TnukPitchChart;

// The heatmap page: how much each square metre of the pitch was used, as a
// colour grid over the pitch, from the heatmap the data manager holds (from
// the tracking server, or renewed from the cloud service).
class TmodHeatmapFrame : public TnukTableModuleFrame
{
    Q_OBJECT
public:
    // Cells at or below this intensity show the pitch through.
    static constexpr double kMinIntensity = TnukHeatmapGrid::kMinIntensity;
    // The chart never gets smaller than its design size.
    static constexpr int kMinChartWidth = 830;
    static constexpr int kMinChartHeight = 573;
    // Larger than any playing field, in metres.
    static constexpr int kMaxPitchM = TnukHeatmapGrid::kMaxPitchM;

    // The whole-metre coordinates whose blocks are drawn (see TnukHeatmapGrid).
    using TGridWindow = TnukHeatmapGrid::TWindow;
    static TGridWindow GridWindow(const TnukPitchRepairHeatmap &aHeatmap);

    explicit TmodHeatmapFrame(QWidget *anOwner = nullptr);
    ~TmodHeatmapFrame() override;

    void signalModuleSelect(InukModule *aModule) override;
    void updateModule() override;
    void WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                   int anID) override;

    // Draws the heatmap the data manager holds, from the grid made where its
    // reply was read when there is one; nothing when it is drawn already.
    void RedrawHeatmap();
    void FrameResize();
    void btnRenewClick();

    // The chart's size and plot-area margins for a heatmap panel of aPanel
    // pixels.
    static QSize ChartSizeFor(const QSize &aPanel);
    static QMargins ChartMarginsFor(const QSize &aPanel);

    TnukPitchChart *Chart() const { return chrtHeatmap; }
    QCPColorMap *Series() const { return serHeatmap; }
    TnukImageButton *RenewButton() const { return btnRenew; }
    QWidget *HeatmapPanel() const { return pnlHeatmap; }

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    QWidget *pnlHeatmap = nullptr;
    TnukPitchChart *chrtHeatmap = nullptr;
    QCPColorMap *serHeatmap = nullptr;
    TnukImageButton *btnRenew = nullptr;
    void DrawGrid(const TnukHeatmapGrid &aGrid);

    // The revision of the heatmap the grid shows, so that the heatmap the
    // data manager signals every second is drawn again only when it changed.
    std::uint64_t FShownRevision = 0;
    bool FShown = false;
};
