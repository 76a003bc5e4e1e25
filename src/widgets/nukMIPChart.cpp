/*
 * Builds the MIP points chart of peak output against stamina from a page's data. A page feeds each
 * point into TnukMIPExtremes and gets axis bounds from MIPBounds. It adds one single-point series
 * with a label per point, then calls FillLegend and SetBounds. SetBounds stores the zoom in axis
 * values and restarts a single-shot timer; when it fires, ApplyRangesAndZoom shows the full ranges
 * and then zooms. Two event filters share the plot. The chart's filter restarts the timer on
 * resize and picks the series under a press. TnukBandEdgeDrag turns a press near a resizable
 * band's edge into a drag of that edge.
 */
#include "nukMIPChart.h"

#include "nukTabletConfig.h"
#include "nukTouchControls.h"
#include "nukUtils.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

const QString kFamily = QStringLiteral("Segoe UI");
// The light green of the target bands, half transparent.
constexpr TColor kBandColor = 13434828;
constexpr int kBandTransparency = 50;
// Name of the dynamic property on each graph that holds its aTag; Tag reads it back.
const char *const kTagProperty = "nukMIPTag";
// How far from a point, and from a band's edge, a click or tap still takes
// it, in pixels at design size.
constexpr double kPickPixels = 16;
constexpr double kEdgePixels = 8;

// The dashed black 3 pixel lines at 100 on both axes.
QPen ReferencePen()
{
    QPen pen(QColor(0, 0, 0), 3, Qt::DashLine);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

} // namespace

void TnukMIPExtremes::Add(int aPeak, int aStamina)
{
    MinPeak = std::min(MinPeak, aPeak);
    MaxPeak = std::max(MaxPeak, aPeak);
    MinStamina = std::min(MinStamina, aStamina);
    MaxStamina = std::max(MaxStamina, aStamina);
}

// Example: a peak option minimum of 95 and a smallest peak of 87 give min(95, 86) = 86, and then
// 80. An option maximum of 150 with a largest peak of 163 gives 163. A minimum of -5 becomes 0,
// because truncation rounds negatives up.
TnukMIPBounds MIPBounds(const TnukMIPExtremes &anExtremes, const TnukMIPOptions &anOptions)
{
    // Integer division truncates toward zero, as the bounds are meant to.
    TnukMIPBounds b;
    b.LeftMin = std::min(anOptions.BubbleGraphMinStamina(), anExtremes.MinStamina - 1) / 10 * 10;
    b.LeftMax = std::max(anOptions.BubbleGraphMaxStamina(), anExtremes.MaxStamina);
    b.BottomMin = std::min(anOptions.BubbleGraphMinPeakoutput(), anExtremes.MinPeak - 1) / 10 * 10;
    b.BottomMax = std::max(anOptions.BubbleGraphMaxPeakOutput(), anExtremes.MaxPeak);
    return b;
}

// Searches the format only, never the inserted text, so an argument containing "%s" is not
// replaced again. "%s of %s" with "3" and "5" gives "3 of 5". With only "3" it gives "3 of %s".
// Arguments beyond the last "%s" are dropped.
QString FormatText(const QString &aFormat, const QStringList &anArguments)
{
    QString text;
    qsizetype from = 0;
    for (const QString &argument : anArguments) {
        const qsizetype at = aFormat.indexOf(QStringLiteral("%s"), from);
        if (at < 0)
            break;
        text += aFormat.mid(from, at - from) + argument;
        from = at + 2;
    }
    return text + aFormat.mid(from);
}

int MIPValue(double aValue)
{
    return int(RoundHalfEven(aValue));
}

// The plot is the parent, so the filter is deleted with it.
TnukBandEdgeDrag::TnukBandEdgeDrag(QCustomPlot *aPlot)
    : QObject(aPlot)
    , FPlot(aPlot)
{
    aPlot->installEventFilter(this);
}

// Drops entries whose band is gone, together with any earlier entry for aBand, so repeated calls
// never list a band twice. False just leaves it removed.
void TnukBandEdgeDrag::SetResizable(QCPItemRect *aBand, QCPAxis *anAxis, bool aResizable)
{
    std::erase_if(FBands, [aBand](const TBand &b) { return !b.Band || b.Band == aBand; });
    if (aResizable)
        FBands.push_back({aBand, anAxis});
}

// Horizontal bands compare only x, vertical bands only y. The first visible band in the list wins,
// and topLeft is tried before bottomRight. At chart scale 2 the reach is 16 pixels.
std::optional<TnukBandEdgeDrag::TEdge> TnukBandEdgeDrag::EdgeAt(const QPoint &aPos) const
{
    // A finger's width around an edge picks it.
    const double reach = kEdgePixels * nukChart::ChartScale(FPlot);
    for (const TBand &b : FBands) {
        if (!b.Band || !b.Band->visible())
            continue;
        const bool horizontal = b.Axis->orientation() == Qt::Horizontal;
        for (QCPItemPosition *p : {b.Band->topLeft, b.Band->bottomRight}) {
            const QPointF px = p->pixelPosition();
            if (std::abs(horizontal ? px.x() - aPos.x() : px.y() - aPos.y()) <= reach)
                return TEdge{p, b.Axis};
        }
    }
    return std::nullopt;
}

// Returning true swallows the press, move and release of a drag, so the plot starts no zoom
// rectangle or selection from them.
bool TnukBandEdgeDrag::eventFilter(QObject *aWatched, QEvent *anEvent)
{
    if (aWatched != FPlot)
        return QObject::eventFilter(aWatched, anEvent);
    switch (anEvent->type()) {
    case QEvent::MouseButtonPress: {
        // An edge of a resizable band is dragged instead of a zoom rectangle.
        const auto *e = static_cast<QMouseEvent *>(anEvent);
        if (e->button() == Qt::LeftButton && FPlot->axisRect()->rect().contains(e->pos())) {
            // Assigned even when no edge is found, so a stale drag never survives a new press.
            FDragged = EdgeAt(e->pos());
            if (FDragged)
                return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (FDragged) {
            const QPoint pos = static_cast<QMouseEvent *>(anEvent)->pos();
            QCPItemPosition *p = FDragged->Position;
            // Only the coordinate along the band's axis moves; the other one, such as the peak
            // band's 0 to 1 height ratio, is kept.
            if (FDragged->Axis->orientation() == Qt::Horizontal)
                p->setCoords(FDragged->Axis->pixelToCoord(pos.x()), p->coords().y());
            else
                p->setCoords(p->coords().x(), FDragged->Axis->pixelToCoord(pos.y()));
            // A queued replot folds a burst of moves into one repaint.
            FPlot->replot(QCustomPlot::rpQueuedReplot);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (FDragged) {
            FDragged.reset();
            return true;
        }
        break;
    default: break;
    }
    return QObject::eventFilter(aWatched, anEvent);
}

TnukMIPChart::TnukMIPChart(QWidget *aParent, const char *aName, int aDesignMax, int aDelayMS)
    : QObject(aParent)
{
    FWidget = new QWidget(aParent);
    auto *row = new QHBoxLayout(FWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    FLegend = new TnukChartCheckLegend(FWidget);
    FLegend->setObjectName(QLatin1String(aName) + QStringLiteral("Legend"));
    FPlot = new QCustomPlot(FWidget);
    FPlot->setObjectName(QLatin1String(aName));
    FPlot->legend->setVisible(false);
    nukChart::SetPanelGradient(FPlot);
    // Many athletes must not make the page taller than the screen: the
    // legend scrolls.
    FLegendArea = new QScrollArea(FWidget);
    FLegendArea->setWidget(FLegend);
    FLegendArea->setWidgetResizable(true);
    FLegendArea->setFrameShape(QFrame::NoFrame);
    FLegendArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Ignored vertical size lets many legend entries scroll instead of making the page taller.
    FLegendArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    EnableSwipeScrolling(FLegendArea);
    row->addWidget(FLegendArea);
    row->addWidget(FPlot, 1);

    // A new top row above the axis rect holds the title.
    FPlot->plotLayout()->insertRow(0);
    FTitle = new QCPTextElement(FPlot, QStringLiteral("MIP"));
    FPlot->plotLayout()->addElement(0, 0, FTitle);
    FPlot->plotLayout()->setMargins(QMargins(0, 0, 20, 0));

    // A tick step of 10 with no scale strategy keeps ticks at multiples of 10 at any zoom.
    for (QCPAxis *axis : {PeakAxis(), StaminaAxis()}) {
        auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
        ticker->setTickStep(10);
        ticker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
        axis->setTicker(ticker);
        axis->setRange(0, aDesignMax);
    }
    PeakAxis()->setLabel(QStringLiteral("Peak output (% of match MIP)"));
    StaminaAxis()->setLabel(QStringLiteral("Stamina (% of match MIP)"));

    FItems = std::make_unique<TnukChartItems>(FPlot);
    const QColor band = nukChart::ChartColor(kBandColor, kBandTransparency);
    FStaminaBand = FItems->AddBand(StaminaAxis(), 0, 0, band, 0);
    // Its x positions are peak values and its y positions are axis-rect ratios, so setting y from
    // 0 to 1 spans the full height at any stamina range.
    FPeakBand = new QCPItemRect(FPlot);
    FPeakBand->setLayer(QStringLiteral("background"));
    FPeakBand->setClipToAxisRect(true);
    FPeakBand->setSelectable(false);
    for (QCPItemPosition *p : {FPeakBand->topLeft, FPeakBand->bottomRight}) {
        p->setTypeX(QCPItemPosition::ptPlotCoords);
        p->setTypeY(QCPItemPosition::ptAxisRectRatio);
        p->setAxes(PeakAxis(), StaminaAxis());
        p->setAxisRect(FPlot->axisRect());
    }
    FPeakBand->setPen(Qt::NoPen);
    FPeakBand->setBrush(band);
    FItems->Adopt(FPeakBand, 0);
    FItems->AddColourLine(StaminaAxis(), 100, ReferencePen(), 0);
    FItems->AddColourLine(PeakAxis(), 100, ReferencePen(), 0);

    FZoomTool = new TnukChartZoom(FPlot, {PeakAxis(), StaminaAxis()});
    connect(FZoomTool, &TnukChartZoom::UndoneZoom, this, &TnukMIPChart::UndoneZoom);
    connect(FLegend, &TnukChartCheckLegend::Clicked, this, &TnukMIPChart::SyncLabels);
    connect(FPlot, &QCustomPlot::mouseDoubleClick, this,
            [this](QMouseEvent *) { Q_EMIT DoubleClicked(); });

    // Stop and start in RestartTimer make a burst of resizes apply ranges and zoom only once,
    // aDelayMS after the last one.
    FTimer.setSingleShot(true);
    FTimer.setInterval(aDelayMS);
    connect(&FTimer, &QTimer::timeout, this, &TnukMIPChart::ApplyRangesAndZoom);
    FPlot->installEventFilter(this);
    // Installed after the chart's own filter, the drag's filter sees a press
    // first: a press on a band's edge drags the edge and picks no point.
    FBandDrag = new TnukBandEdgeDrag(FPlot);
    ApplyFonts();
}

// Stops a pending application and takes the filter off the plot, so no event reaches this object
// once it is gone.
TnukMIPChart::~TnukMIPChart()
{
    FTimer.stop();
    if (FPlot)
        FPlot->removeEventFilter(this);
}

// Rects other than the two bands are ignored. Each band's edges move along the axis whose values
// they hold.
void TnukMIPChart::SetBandResizable(QCPItemRect *aBand, bool aResizable)
{
    if (aBand == FPeakBand)
        FBandDrag->SetResizable(aBand, PeakAxis(), aResizable);
    else if (aBand == FStaminaBand)
        FBandDrag->SetResizable(aBand, StaminaAxis(), aResizable);
}

// Each series has one point, its first data point. A point outside the axis rect is skipped. At
// scale 1.5 the reach is 24 pixels. With points 10 and 12 pixels away, the one at 10 is picked; on
// equal distances the later series wins because of <=.
QCPGraph *TnukMIPChart::SeriesAt(const QPointF &aPos) const
{
    // A fingertip's width around a point picks it; of several, the nearest.
    const double reach = kPickPixels * FScale;
    const QRect area = FPlot->axisRect()->rect();
    QCPGraph *best = nullptr;
    double bestDistance = reach;
    for (const TSeries &s : FSeries) {
        if (!s.Graph->visible() || s.Graph->data()->isEmpty())
            continue;
        const auto point = s.Graph->data()->constBegin();
        const QPointF px = s.Graph->coordsToPixels(point->key, point->value);
        if (!area.contains(px.toPoint()))
            continue;
        const double distance = QLineF(px, aPos).length();
        if (distance <= bestDistance) {
            best = s.Graph;
            bestDistance = distance;
        }
    }
    return best;
}

// Events always go on to the plot. A resize only restarts the timer, so the stored axis values are
// zoomed to again once the layout settles.
bool TnukMIPChart::eventFilter(QObject *aWatched, QEvent *anEvent)
{
    if (aWatched != FPlot)
        return QObject::eventFilter(aWatched, anEvent);
    switch (anEvent->type()) {
    case QEvent::Resize: RestartTimer(); break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // The chart's zoom rectangle keeps the chart library from reporting
        // clicks on series, so the point under the click or tap is picked
        // here, before the double click is handled.
        const auto *e = static_cast<QMouseEvent *>(anEvent);
        if (e->button() == Qt::LeftButton) {
            if (QCPGraph *series = SeriesAt(e->position()))
                Q_EMIT SeriesClicked(series);
        }
        break;
    }
    default: break;
    }
    return QObject::eventFilter(aWatched, anEvent);
}

void TnukMIPChart::ApplyFonts()
{
    // Set first, because ChartFont sizes from the chart's scale; the legend is then refitted to
    // its new font.
    nukChart::SetChartScale(FPlot, FScale);
    FTitle->setFont(nukChart::ChartFont(FPlot, kFamily, 19, true));
    for (QCPAxis *axis : {PeakAxis(), StaminaAxis()})
        axis->setLabelFont(nukChart::ChartFont(FPlot, kFamily, 16, true));
    FLegend->SetEntryFont(nukChart::ChartFont(FPlot, kFamily, FLegendPixels, false));
    FitLegendWidth();
    FPlot->replot(QCustomPlot::rpQueuedReplot);
}

void TnukMIPChart::SetTitle(const QString &aTitle)
{
    FTitle->setText(aTitle);
}

QString TnukMIPChart::Title() const
{
    return FTitle->text();
}

void TnukMIPChart::SetLegendPixels(int aPixels)
{
    FLegendPixels = aPixels;
    ApplyFonts();
}

void TnukMIPChart::SetScale(double aScale)
{
    FScale = aScale;
    ApplyFonts();
}

void TnukMIPChart::SetBands(const TnukMIPOptions &anOptions)
{
    // The peak band runs from the minimum to the maximum gradient peak value over the full plot
    // height. The stamina band's top edge takes the maximum stamina and its bottom edge the
    // minimum.
    FPeakBand->topLeft->setCoords(anOptions.GradientGraphMinPeakoutput(), 0);
    FPeakBand->bottomRight->setCoords(anOptions.GradientGraphMaxPeakOutput(), 1);
    FStaminaBand->topLeft->setCoords(0, anOptions.GradientGraphMaxStamina());
    FStaminaBand->bottomRight->setCoords(1, anOptions.GradientGraphMinStamina());
    FPlot->replot(QCustomPlot::rpQueuedReplot);
}

QCPGraph *TnukMIPChart::AddPointSeries(const QString &aTitle, const QColor &aSeriesColor,
                                       const QColor &aPointColor, int aPeak, int aStamina,
                                       const QString &aLabel, int aTag)
{
    auto *graph = new QCPGraph(PeakAxis(), StaminaAxis());
    graph->setName(aTitle);
    // No line, only the circle marker, whose size of 10 pixels grows with the scale.
    graph->setLineStyle(QCPGraph::lsNone);
    graph->setPen(QPen(aSeriesColor));
    graph->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssCircle, aPointColor, aPointColor, 10 * FScale));
    // True marks the single point as already sorted.
    graph->setData({double(aPeak)}, {double(aStamina)}, true);
    graph->setProperty(kTagProperty, aTag);

    // The mark: bold, on top of the point at a distance of 10 pixels, clipped
    // to the plot area, without frame or arrow.
    auto *label = new QCPItemText(FPlot);
    label->setClipToAxisRect(true);
    label->setSelectable(false);
    label->position->setType(QCPItemPosition::ptPlotCoords);
    label->position->setAxes(PeakAxis(), StaminaAxis());
    label->position->setCoords(aPeak, aStamina);
    label->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    label->setPadding(QMargins(0, 0, 0, 10));
    label->setPen(Qt::NoPen);
    label->setBrush(Qt::NoBrush);
    label->setColor(aPointColor);
    label->setFont(nukChart::ChartFont(FPlot, kFamily, 15, true));
    label->setText(aLabel);
    // Creation order here is the legend's order and the index order of PointSeries and PointLabel.
    FSeries.push_back({graph, label});
    return graph;
}

void TnukMIPChart::ClearPointSeries()
{
    // The legend goes first because its entries refer to the graphs freed below.
    FLegend->Clear();
    for (const TSeries &s : FSeries) {
        FPlot->removeItem(s.Label);
        FPlot->removePlottable(s.Graph);
    }
    FSeries.clear();
}

int TnukMIPChart::Tag(const QCPAbstractPlottable *aPlottable)
{
    // A null plottable, or one without the property, gives 0.
    return aPlottable ? aPlottable->property(kTagProperty).toInt() : 0;
}

void TnukMIPChart::FillLegend()
{
    FLegend->Clear();
    for (const TSeries &s : FSeries)
        FLegend->Add(s.Graph, s.Graph->name(), s.Graph->pen().color());
    FitLegendWidth();
}

void TnukMIPChart::FitLegendWidth()
{
    // Wide enough for the longest entry beside the scroll bar.
    FLegend->adjustSize();
    // For example, a legend hint of 180 pixels and a scroll bar of 12 pixels give a fixed width of
    // 192.
    FLegendArea->setFixedWidth(FLegend->sizeHint().width()
                               + FLegendArea->verticalScrollBar()->sizeHint().width());
}

void TnukMIPChart::SyncLabels()
{
    // Labels follow their graphs' visibility, and check boxes are set from it again, so changes
    // made in code show in the legend too.
    for (const TSeries &s : FSeries)
        s.Label->setVisible(s.Graph->visible());
    for (int i = 0; i < FLegend->Count(); ++i) {
        if (QCPAbstractPlottable *p = FLegend->Plottable(i))
            FLegend->Box(i)->setChecked(p->visible());
    }
    FPlot->replot(QCustomPlot::rpQueuedReplot);
}

void TnukMIPChart::SetBounds(const TnukMIPBounds &aBounds)
{
    FBounds = aBounds;
    // Peak output first, then stamina, matching the axes' order given to the zoom tool.
    FZoom = std::make_pair(QCPRange(aBounds.BottomMin, aBounds.BottomMax),
                           QCPRange(aBounds.LeftMin, aBounds.LeftMax));
    RestartTimer();
}

void TnukMIPChart::RestartTimer()
{
    FTimer.stop();
    FTimer.start();
}

void TnukMIPChart::ShowFullRanges()
{
    FZoomTool->Reset();
    // With stamina bounds 50 to 130 and a peak maximum of 140, this shows stamina from 0 to 130
    // and peak from 0 to 140. When the stamina minimum is 0, the axes keep their ranges.
    if (FBounds.LeftMin != 0) {
        StaminaAxis()->setRange(0, FBounds.LeftMax);
        PeakAxis()->setRange(0, FBounds.BottomMax);
    }
    FPlot->replot(QCustomPlot::rpQueuedReplot);
}

void TnukMIPChart::ApplyRangesAndZoom()
{
    // Stopping here cancels a pending run when this is called directly. Until SetBounds has run
    // there is no zoom, and only the full ranges are shown.
    FTimer.stop();
    ShowFullRanges();
    if (FZoom)
        FZoomTool->ZoomTo({FZoom->first, FZoom->second});
}
