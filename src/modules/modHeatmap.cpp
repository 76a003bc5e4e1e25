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
#include <bit>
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

int RoundHalfEven(double aValue)
{
    return int(std::nearbyint(aValue));
}

QColor WithGridAlpha(TColor aColour)
{
    QColor c = ColorToQColor(aColour);
    c.setAlpha(kGridAlpha);
    return c;
}

std::uint64_t Mix(std::uint64_t aHash, std::uint64_t aValue)
{
    // FNV-1a over the value's bytes.
    for (int i = 0; i < 8; ++i) {
        aHash ^= (aValue >> (i * 8)) & 0xFF;
        aHash *= 1099511628211ULL;
    }
    return aHash;
}

std::uint64_t Signature(const TnukPitchRepairHeatmap &aHeatmap)
{
    std::uint64_t h = 14695981039346656037ULL;
    h = Mix(h, std::uint64_t(aHeatmap.Count()));
    for (const auto &cell : aHeatmap.Heatmap()) {
        h = Mix(h, std::uint32_t(cell->XinMM()));
        h = Mix(h, std::uint32_t(cell->YinMM()));
        h = Mix(h, std::bit_cast<std::uint64_t>(cell->Intensity()));
    }
    return h;
}

} // namespace

TmodHeatmapFrame::TGridWindow TmodHeatmapFrame::GridWindow(const TnukPitchRepairHeatmap &aHeatmap)
{
    // A size the heatmap does not give is the default pitch's; no playing
    // field is larger than kMaxPitchM.
    const auto metres = [](int aMM, int aDefault) {
        const int m = aMM / 1000;
        return m > 0 ? std::min(m, kMaxPitchM) : aDefault;
    };
    return {metres(aHeatmap.FieldSizeXmm(), 105), metres(aHeatmap.FieldSizeYmm(), 68)};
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
    chrtHeatmap->setGeometry(7, 0, kMinChartWidth, kMinChartHeight);
    chrtHeatmap->SetMarginsPx(QMargins(19, 10, 19, 30));

    serHeatmap = new QCPColorMap(chrtHeatmap->xAxis, chrtHeatmap->yAxis);
    serHeatmap->setName(QStringLiteral("Heatmap"));
    serHeatmap->setInterpolate(true);
    serHeatmap->setTightBoundary(false);
    QCPColorGradient gradient;
    gradient.clearColorStops();
    gradient.setColorStopAt(0, WithGridAlpha(kLowColour));
    gradient.setColorStopAt(0.5, WithGridAlpha(kMiddleColour));
    gradient.setColorStopAt(1, WithGridAlpha(kHighColour));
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
    if (aWatched == pnlHeatmap && aEvent->type() == QEvent::Resize)
        FrameResize();
    return TnukTableModuleFrame::eventFilter(aWatched, aEvent);
}

QSize TmodHeatmapFrame::ChartSizeFor(const QSize &aPanel)
{
    return QSize(std::max(aPanel.width(), kMinChartWidth),
                 std::max(aPanel.height(), kMinChartHeight));
}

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
    chrtHeatmap->replot(QCustomPlot::rpQueuedReplot);
}

void TmodHeatmapFrame::RedrawHeatmap()
{
    const TnukPitchRepairHeatmap *heatmap = DataManager ? DataManager->GetHeatmap() : nullptr;
    const std::uint64_t signature = heatmap ? Signature(*heatmap) : 0;
    if (FShown && signature == FShownSignature)
        return;
    FShown = true;
    FShownSignature = signature;

    QCPColorMapData *data = serHeatmap->data();
    if (!heatmap || heatmap->Count() == 0) {
        // An empty grid; the axes keep their ranges.
        data->setSize(0, 0);
        chrtHeatmap->replot(QCustomPlot::rpQueuedReplot);
        return;
    }

    // Only blocks on or near the pitch are drawn, so the grid stays as small
    // as the pitch whatever coordinates a reply holds.
    const TGridWindow window = GridWindow(*heatmap);
    const auto &cells = heatmap->Heatmap();
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    int kept = 0;
    const TnukPitchRepairHeatmapIntensity *firstLeftOut = nullptr;
    for (const auto &cell : cells) {
        // Whole metres, truncated toward zero.
        const int x = cell->XinMM() / 1000, y = cell->YinMM() / 1000;
        if (!window.Holds(x, y)) {
            if (!firstLeftOut)
                firstLeftOut = cell.get();
            continue;
        }
        if (kept++ == 0) {
            minX = maxX = x;
            minY = maxY = y;
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        lowest = std::min(lowest, cell->Intensity());
        highest = std::max(highest, cell->Intensity());
    }
    if (firstLeftOut)
        ModuleManagerLog(1, QStringLiteral("Heatmap: %1 of %2 blocks lie far outside the %3 x %4 m "
                                           "pitch and are not drawn (the first at %5, %6 m)")
                                .arg(heatmap->Count() - kept)
                                .arg(heatmap->Count())
                                .arg(window.LengthM)
                                .arg(window.WidthM)
                                .arg(firstLeftOut->XinMM() / 1000.0)
                                .arg(firstLeftOut->YinMM() / 1000.0));
    if (kept == 0) {
        data->setSize(0, 0);
        chrtHeatmap->replot(QCustomPlot::rpQueuedReplot);
        return;
    }

    const int columns = maxX - minX + 1, rows = maxY - minY + 1;
    data->setSize(columns, rows);
    data->setRange(QCPRange(0, columns - 1), QCPRange(0, rows - 1));
    data->fill(std::numeric_limits<double>::quiet_NaN());
    for (const auto &cell : cells) {
        const int x = cell->XinMM() / 1000, y = cell->YinMM() / 1000;
        if (!window.Holds(x, y))
            continue;
        // Uncoloured cells let the pitch show through.
        const double value = cell->Intensity() > kMinIntensity
                                 ? cell->Intensity()
                                 : std::numeric_limits<double>::quiet_NaN();
        data->setCell(x - minX, y - minY, value);
    }
    // The colours spread over every intensity drawn, uncoloured cells included.
    serHeatmap->setDataRange(lowest < highest ? QCPRange(lowest, highest)
                                              : QCPRange(lowest - 0.5, lowest + 0.5));
    chrtHeatmap->SetBottomAxisRange(0, maxX - minX);
    chrtHeatmap->SetLeftAxisRange(0, maxY - minY);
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
    const int result = TformUpdateDigitalPitchRepairData::Execute(this);
    // Whatever the renewal's result, the dialog may have replaced the data.
    Q_UNUSED(result);
    RedrawHeatmap();
}
