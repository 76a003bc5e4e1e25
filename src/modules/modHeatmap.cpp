/*
 * Shows the data manager's heatmap as a translucent colour map over a pitch chart, with a side
 * panel holding a renew button. Selecting the module and each updateModule ask the data manager
 * for the heatmap. When the web interface signals a heatmap, the renew button is enabled and
 * RedrawHeatmap draws it. RedrawHeatmap skips the draw when the heatmap's revision matches the one
 * already shown. It draws the data manager's ready-made grid when that grid's revision matches,
 * and otherwise grids the heatmap here. Resizes of the heatmap panel, caught in eventFilter,
 * resize the chart and recompute its margins.
 */
#include "modHeatmap.h"

#include "frmUpdateDigitalPitchRepairData.h"
#include "modSystemState.h"
#include "nukColors.h"
#include "nukGUIUtils.h"
#include "nukModules.h"
#include "nukPitchChart.h"
#include "nukPitchRepair.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kSidePanelWidth = 185;
constexpr int kButtonHeight = 49;
// Colours of the grid over the intensities held: lowest, middle, highest.
constexpr TColor kLowColour = 0x0000FF;    // red
constexpr TColor kMiddleColour = 0x00FFFF; // yellow
constexpr TColor kHighColour = 0xFF8000;
// The pitch shows through the grid.
constexpr int kGridAlpha = 179; // 30 % transparent

// std::nearbyint uses the current floating-point rounding mode. Under the default mode a tie goes
// to the even integer, so 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double aValue)
{
    return int(std::nearbyint(aValue));
}

// Every gradient stop gets the same alpha, so the whole grid is equally translucent whatever the
// intensity.
QColor WithGridAlpha(TColor aColour)
{
    QColor c = ColorToQColor(aColour);
    c.setAlpha(kGridAlpha);
    return c;
}

} // namespace

// The window depends only on the heatmap's field size in millimetres; TnukHeatmapGrid does the
// conversion.
TmodHeatmapFrame::TGridWindow TmodHeatmapFrame::GridWindow(const TnukPitchRepairHeatmap &aHeatmap)
{
    return TnukHeatmapGrid::WindowOf(aHeatmap.FieldSizeXmm(), aHeatmap.FieldSizeYmm());
}

TmodHeatmapFrame::TmodHeatmapFrame(QWidget *anOwner)
    : TnukTableModuleFrame(anOwner)
{
    setObjectName(QStringLiteral("modHeatmapFrame"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlHeatmap = new QWidget(this);
    pnlHeatmap->setObjectName(QStringLiteral("pnlHeatmap"));
    pnlHeatmap->installEventFilter(this);
    layout->addWidget(pnlHeatmap, 1);

    chrtHeatmap = new TnukPitchChart(QStringLiteral("Heatmap"), pnlHeatmap);
    chrtHeatmap->setObjectName(QStringLiteral("chrtHeatmap"));
    // The chart starts at its design size; FrameResize fits it to the panel once the panel gets a
    // size.
    chrtHeatmap->setGeometry(7, 0, kMinChartWidth, kMinChartHeight);
    chrtHeatmap->SetMarginsPx(QMargins(19, 10, 19, 30));

    serHeatmap = new QCPColorMap(chrtHeatmap->xAxis, chrtHeatmap->yAxis);
    serHeatmap->setName(QStringLiteral("Heatmap"));
    serHeatmap->setInterpolate(true);
    // Interpolation smooths colours between cells. A non-tight boundary lets the outer cells
    // extend half a cell beyond the outermost keys.
    serHeatmap->setTightBoundary(false);
    QCPColorGradient gradient;
    gradient.clearColorStops();
    gradient.setColorStopAt(0, WithGridAlpha(kLowColour));
    gradient.setColorStopAt(0.5, WithGridAlpha(kMiddleColour));
    gradient.setColorStopAt(1, WithGridAlpha(kHighColour));
    // Any NaN cell is drawn fully transparent, so the pitch shows there.
    gradient.setNanHandling(QCPColorGradient::nhTransparent);
    serHeatmap->setGradient(gradient);

    auto *side = new QWidget(this);
    side->setObjectName(QStringLiteral("pnlSide"));
    side->setFixedWidth(kSidePanelWidth);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(6, 6, 6, 6);
    sideLayout->addStretch(1);
    btnRenew = NewGlyphButton(side, QStringLiteral("btnRenew"), QStringLiteral("Renew"),
                              QSize(0, kButtonHeight), 24);
    // The button stays disabled until a heatmap signal arrives in WebInterfaceSignalChanged;
    // signalModuleSelect disables it again.
    btnRenew->setEnabled(false);
    connect(btnRenew, &QPushButton::clicked, this, [this] { btnRenewClick(); });
    sideLayout->addWidget(btnRenew);
    layout->addWidget(side);
}

TmodHeatmapFrame::~TmodHeatmapFrame()
{
    ShutdownModule();
}

bool TmodHeatmapFrame::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    // Only resizes of the heatmap panel are handled here; every event still goes on to the base
    // class.
    if (aWatched == pnlHeatmap && aEvent->type() == QEvent::Resize)
        FrameResize();
    return TnukTableModuleFrame::eventFilter(aWatched, aEvent);
}

// Example: a 1000 x 400 panel gives a 1000 x 573 chart. The chart keeps its minimum and may
// overflow a smaller panel.
QSize TmodHeatmapFrame::ChartSizeFor(const QSize &aPanel)
{
    return QSize(std::max(aPanel.width(), kMinChartWidth),
                 std::max(aPanel.height(), kMinChartHeight));
}

// The margins follow the panel's size, not the chart's clamped size. Example: a 1000 x 300 panel
// gives top 0 (the result would be negative), bottom round(15.7) = 16 and sides round(22.9) = 23.
QMargins TmodHeatmapFrame::ChartMarginsFor(const QSize &aPanel)
{
    const double h = aPanel.height(), w = aPanel.width();
    // These keep the design proportions (at 830 x 573: top 10, bottom 30,
    // left and right 19), which put the plot area on the pitch lines. Below
    // a panel height of 376 the top margin would turn negative and push the
    // field out of the chart; it stays at 0 then.
    const int top = std::max(0, RoundHalfEven((h - 376) * 0.050761421319797));
    const int bottom = RoundHalfEven(h * 0.0523560209424084);
    const int side = RoundHalfEven(w * 0.022891566);
    return QMargins(side, top, side, bottom);
}

void TmodHeatmapFrame::FrameResize()
{
    const QSize panel = pnlHeatmap->size();
    chrtHeatmap->resize(ChartSizeFor(panel));
    chrtHeatmap->SetMarginsPx(ChartMarginsFor(panel));
    // A queued replot merges with other replots asked for in the same event-loop pass.
    chrtHeatmap->replot(QCustomPlot::rpQueuedReplot);
}

void TmodHeatmapFrame::RedrawHeatmap()
{
    const TnukPitchRepairHeatmap *heatmap = DataManager ? DataManager->GetHeatmap() : nullptr;
    // Without a data manager or heatmap, the revision counts as 0.
    const std::uint64_t revision = heatmap ? heatmap->Revision() : 0;
    // The first call always draws, because FShown starts false.
    if (FShown && revision == FShownRevision)
        return;
    FShown = true;
    FShownRevision = revision;
    if (!heatmap) {
        // Without a heatmap, a default-constructed grid is drawn in its place.
        DrawGrid(TnukHeatmapGrid());
        return;
    }
    // The grid of a heatmap the tracking server sent was made on the pool
    // with its reading; one the renew dialog read in is gridded here.
    const std::shared_ptr<const TnukHeatmapGrid> made = DataManager->GetHeatmapGrid();
    // A ready-made grid is used only if it was built from this very revision. Otherwise the
    // heatmap is gridded here.
    if (made && made->Revision() == revision)
        DrawGrid(*made);
    else
        DrawGrid(TnukHeatmapGrid(*heatmap));
}

void TmodHeatmapFrame::DrawGrid(const TnukHeatmapGrid &aGrid)
{
    // The log only fires when some blocks fell outside the window; the drawing goes ahead with the
    // rest.
    if (aGrid.LeftOut() > 0)
        ModuleManagerLog(1, QStringLiteral("Heatmap: %1 of %2 blocks lie far outside the %3 x %4 m "
                                           "pitch and are not drawn (the first at %5, %6 m)")
                                .arg(aGrid.LeftOut())
                                .arg(aGrid.Blocks())
                                .arg(aGrid.Window().LengthM)
                                .arg(aGrid.Window().WidthM)
                                .arg(aGrid.FirstLeftOutXM())
                                .arg(aGrid.FirstLeftOutYM()));
    QCPColorMapData *data = serHeatmap->data();
    if (aGrid.IsEmpty()) {
        // An empty grid; the axes keep their ranges.
        data->setSize(0, 0);
        chrtHeatmap->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    const int columns = aGrid.Columns(), rows = aGrid.Rows();
    data->setSize(columns, rows);
    // Cell (c, r) sits at key c and value r. For example, 105 columns span keys 0 to 104, and the
    // axes get the same range below.
    data->setRange(QCPRange(0, columns - 1), QCPRange(0, rows - 1));
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            data->setCell(column, row, aGrid.Cell(column, row));
    // The colours spread over every intensity drawn, uncoloured cells included.
    const double lowest = aGrid.Lowest(), highest = aGrid.Highest();
    // When every cell holds the same value, the range is widened by 0.5 on each side. For example,
    // all cells at 3 give 2.5 to 3.5, so they all take the middle colour.
    serHeatmap->setDataRange(lowest < highest ? QCPRange(lowest, highest)
                                              : QCPRange(lowest - 0.5, lowest + 0.5));
    chrtHeatmap->SetBottomAxisRange(0, columns - 1);
    chrtHeatmap->SetLeftAxisRange(0, rows - 1);
    chrtHeatmap->replot(QCustomPlot::rpQueuedReplot);
}

void TmodHeatmapFrame::signalModuleSelect(InukModule *aModule)
{
    TnukTableModuleFrame::signalModuleSelect(aModule);
    btnRenew->setEnabled(false);
    if (DataManager)
        DataManager->DoGetHeatmap();
    RedrawHeatmap();
}

void TmodHeatmapFrame::updateModule()
{
    TnukTableModuleFrame::updateModule();
    // The heatmap is asked for again on each update. A redraw happens only when its signal comes
    // back with a new revision.
    if (DataManager)
        DataManager->DoGetHeatmap();
}

void TmodHeatmapFrame::WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                                 int anID)
{
    TnukTableModuleFrame::WebInterfaceSignalChanged(anObject, anItemType, anID);
    if (anItemType != witHeatmap)
        return;
    btnRenew->setEnabled(true);
    RedrawHeatmap();
}

void TmodHeatmapFrame::btnRenewClick()
{
    // The dialog runs modally and returns only once the user closes it.
    const int result = TformUpdateDigitalPitchRepairData::Execute(this);
    // Whatever the renewal's result, the dialog may have replaced the data.
    Q_UNUSED(result);
    RedrawHeatmap();
}
