/*
 * Builds the shared pieces of the program's QCustomPlot charts. Free functions in nukChart convert
 * colours and times, fit trends, set up layers and graph data, and scale fonts by a chart scale
 * kept as a dynamic property on the plot. The original axis fonts are kept on each axis, so
 * scaling repeatedly always starts from the same sizes. The classes that follow manage items on a
 * plot: tagged items removed in groups, event marks with a timed tip on their own buffered layer,
 * rubber-band zooming with an undo stack of axis ranges, a ticker that labels day values as hours,
 * minutes and seconds, and a check-box legend that toggles plottables.
 */
#include "nukChartHelpers.h"

#include "nukUtils.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const char *const kScaleProperty = "nukChartScale";
const char *const kBaseFontProperty = "nukChartBaseFont";
const char *const kBaseTickFontProperty = "nukChartBaseTickFont";

// Keeps the design font of a layerable once, so scaling back and forth
// always returns to the same size.
QFont BaseFont(QObject *anObject, const char *aProperty, const QFont &aCurrent)
{
    // The first call stores the current font; every later call returns the stored font and ignores
    // aCurrent.
    const QVariant base = anObject->property(aProperty);
    if (base.isValid())
        return base.value<QFont>();
    anObject->setProperty(aProperty, aCurrent);
    return aCurrent;
}

QFont Scaled(QFont aFont, double aScale)
{
    // Pixel-sized fonts are rounded, with a minimum of 1; point-sized fonts scale exactly; a font
    // with neither stays as it is. For example, 9 pixels at 1.5 gives 13.5, which rounds to 14.
    if (aFont.pixelSize() > 0)
        aFont.setPixelSize(std::max(1, int(std::lround(aFont.pixelSize() * aScale))));
    else if (aFont.pointSizeF() > 0)
        aFont.setPointSizeF(aFont.pointSizeF() * aScale);
    return aFont;
}

} // namespace

namespace nukChart {

int DaysToMS(double aDays)
{
    const double ms = aDays * MSPerDay;
    // NaN and infinite results give 0.
    if (!std::isfinite(ms))
        return 0;
    // Values beyond the int range are clamped to its ends before RoundHalfEven is applied.
    return int(RoundHalfEven(std::clamp(ms, -2147483648.0, 2147483647.0)));
}

QColor ChartColor(TColor aColor, int aTransparency)
{
    QColor c = ColorToQColor(aColor);
    // An invalid colour comes back fully transparent.
    if (!c.isValid())
        return QColor(Qt::transparent);
    // The transparency is a percentage turned into alpha: 0 gives 255 and 40 gives 255 - 102 =
    // 153. The clamp keeps values outside 0..100 within range.
    c.setAlpha(std::clamp(255 - int(std::lround(aTransparency * 2.55)), 0, 255));
    return c;
}

void SetPanelGradient(QCustomPlot *aPlot)
{
    aPlot->setBackground(Qt::white);
    QLinearGradient gradient(0, 0, 0, 1);
    // In object mode, 0..1 spans the axis rect's own box, so the fade runs from white at the top
    // to the panel colour at the bottom at any size.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, ChartColor(PanelGradientColor));
    aPlot->axisRect()->setBackground(QBrush(gradient));
}

double ChartScale(const QCustomPlot *aPlot)
{
    // A plot that never had a scale set counts as 1.0.
    const QVariant scale = aPlot->property(kScaleProperty);
    return scale.isValid() ? scale.toDouble() : 1.0;
}

QFont ChartFont(const QCustomPlot *aPlot, const QString &aFamily, int aPixels, bool aBold)
{
    QFont font(aFamily);
    // For example, 12 pixels at chart scale 2 gives a 24-pixel font.
    font.setPixelSize(std::max(1, int(std::lround(aPixels * ChartScale(aPlot)))));
    font.setBold(aBold);
    return font;
}

void SetChartScale(QCustomPlot *aPlot, double aScale)
{
    // The old scale is read before it is overwritten, because item fonts are rescaled by the ratio
    // of new to old.
    const double old = ChartScale(aPlot);
    aPlot->setProperty(kScaleProperty, aScale);
    for (QCPAxisRect *rect : aPlot->axisRects()) {
        for (QCPAxis *axis : rect->axes()) {
            // Axis fonts are set from their stored base, so the result depends only on aScale and
            // not on earlier scalings.
            axis->setLabelFont(
                Scaled(BaseFont(axis, kBaseFontProperty, axis->labelFont()), aScale));
            axis->setTickLabelFont(
                Scaled(BaseFont(axis, kBaseTickFontProperty, axis->tickLabelFont()), aScale));
        }
    }
    // Items keep the font they were made with; scale them by the change.
    for (int i = 0; i < aPlot->itemCount(); ++i) {
        if (auto *text = qobject_cast<QCPItemText *>(aPlot->item(i)))
            text->setFont(Scaled(text->font(), old > 0 ? aScale / old : aScale));
    }
}

std::optional<double> Average(const QVector<double> &aValues)
{
    // An empty list has no average.
    if (aValues.isEmpty())
        return std::nullopt;
    double sum = 0;
    for (double v : aValues)
        sum += v;
    return sum / double(aValues.size());
}

std::optional<TTrend> Trend(const QVector<double> &aX, const QVector<double> &aY)
{
    // Only the pairs present in both lists count; fewer than 2 give no trend.
    const qsizetype n = std::min(aX.size(), aY.size());
    if (n < 2)
        return std::nullopt;
    double sx = 0, sy = 0;
    for (qsizetype i = 0; i < n; ++i) {
        sx += aX[i];
        sy += aY[i];
    }
    // This is a least-squares line through the means. For x {0,1,2} and y {1,3,5}: the means are 1
    // and 3, sxx is 2 and sxy is 4, so the slope is 2 and the intercept is 1.
    const double mx = sx / double(n), my = sy / double(n);
    double sxx = 0, sxy = 0;
    for (qsizetype i = 0; i < n; ++i) {
        sxx += (aX[i] - mx) * (aX[i] - mx);
        sxy += (aX[i] - mx) * (aY[i] - my);
    }
    // When all x values are equal, sxx is 0 and there is no slope to give.
    if (sxx == 0 || !std::isfinite(sxx))
        return std::nullopt;
    TTrend trend;
    trend.Slope = sxy / sxx;
    trend.Intercept = my - trend.Slope * mx;
    return trend;
}

QCPLayer *OverlayLayer(QCustomPlot *aPlot, const QString &aName)
{
    // A layer with this name is reused, so several overlays can share it.
    if (QCPLayer *layer = aPlot->layer(aName))
        return layer;
    // The layer sits just above "main", so overlay items draw over the graphs.
    aPlot->addLayer(aName, aPlot->layer(QStringLiteral("main")), QCustomPlot::limAbove);
    QCPLayer *layer = aPlot->layer(aName);
    // A buffered layer can be replotted alone, which SetX, ShowTip and HideTip rely on.
    layer->setMode(QCPLayer::lmBuffered);
    return layer;
}

void SetFastLines(QCustomPlot *aPlot)
{
    aPlot->setPlottingHints(aPlot->plottingHints() | QCP::phFastPolylines | QCP::phCacheLabels);
    // Graphs are drawn without antialiasing, which goes with the fast-polyline hint.
    aPlot->setNotAntialiasedElements(QCP::aePlottables);
}

void SetLineData(QCPGraph *aGraph, const QVector<double> &aKeys, const QVector<double> &aValues)
{
    // The chart searches its data by key; keys out of order (a reply's) are
    // sorted first, keys in order are taken as they stand.
    aGraph->setData(aKeys, aValues, std::is_sorted(aKeys.cbegin(), aKeys.cend()));
}

} // namespace nukChart

// ---------------------------------------------------------------------------

TnukChartItems::TnukChartItems(QCustomPlot *aPlot)
    : FPlot(aPlot)
{}

TnukChartItems::~TnukChartItems()
{
    // Tag -1 removes every item still tracked.
    Remove(-1);
}

QCPItemRect *TnukChartItems::AddBand(QCPAxis *aValueAxis, double aMin, double aMax,
                                     const QColor &aColor, int aTag)
{
    auto *band = new QCPItemRect(FPlot);
    // On the background layer, the band sits behind the graphs.
    band->setLayer(QStringLiteral("background"));
    band->setClipToAxisRect(true);
    for (QCPItemPosition *p : {band->topLeft, band->bottomRight}) {
        // X is a ratio of the axis rect, so 0..1 spans its full width whatever the key range; Y is
        // in the value axis's units.
        p->setTypeX(QCPItemPosition::ptAxisRectRatio);
        p->setTypeY(QCPItemPosition::ptPlotCoords);
        p->setAxes(FPlot->xAxis, aValueAxis);
        p->setAxisRect(aValueAxis->axisRect());
    }
    band->topLeft->setCoords(0, aMax);
    band->bottomRight->setCoords(1, aMin);
    band->setPen(Qt::NoPen);
    band->setBrush(aColor);
    band->setSelectable(false);
    Adopt(band, aTag);
    return band;
}

QCPItemStraightLine *TnukChartItems::AddColourLine(QCPAxis *anAxis, double aValue, const QPen &aPen,
                                                   int aTag)
{
    auto *line = new QCPItemStraightLine(FPlot);
    line->setClipToAxisRect(true);
    line->setSelectable(false);
    line->setPen(aPen);
    // A horizontal axis gives a vertical line at aValue; the other axis is the same rect's left or
    // bottom axis.
    const bool key = anAxis->orientation() == Qt::Horizontal;
    QCPAxis *other = key ? anAxis->axisRect()->axis(QCPAxis::atLeft)
                         : anAxis->axisRect()->axis(QCPAxis::atBottom);
    for (QCPItemPosition *p : {line->point1, line->point2})
        p->setAxes(key ? anAxis : other, key ? other : anAxis);
    if (key) {
        // The line extends without end, so coordinates 0 and 1 on the other axis only set its
        // direction.
        line->point1->setCoords(aValue, 0);
        line->point2->setCoords(aValue, 1);
    } else {
        line->point1->setCoords(0, aValue);
        line->point2->setCoords(1, aValue);
    }
    Adopt(line, aTag);
    return line;
}

QCPItemLine *TnukChartItems::AddLine(QCPAxis *aKeyAxis, QCPAxis *aValueAxis, QPointF aFrom,
                                     QPointF aTo, const QPen &aPen, int aTag)
{
    auto *line = new QCPItemLine(FPlot);
    line->setClipToAxisRect(true);
    line->setSelectable(false);
    line->setPen(aPen);
    line->start->setAxes(aKeyAxis, aValueAxis);
    line->end->setAxes(aKeyAxis, aValueAxis);
    line->start->setCoords(aFrom);
    line->end->setCoords(aTo);
    Adopt(line, aTag);
    return line;
}

QCPItemText *TnukChartItems::AddAnnotation(QCPAxis *aKeyAxis, QCPAxis *aValueAxis, QPointF aAt,
                                           const QString &aText, Qt::Alignment anAlignment,
                                           const QFont &aFont, const QColor &aColor, int aTag)
{
    // The item draws its text as plain text, never as markup.
    auto *text = new QCPItemText(FPlot);
    text->setClipToAxisRect(true);
    text->setSelectable(false);
    text->position->setAxes(aKeyAxis, aValueAxis);
    text->position->setCoords(aAt);
    text->setPositionAlignment(anAlignment);
    text->setText(aText);
    text->setFont(aFont);
    text->setColor(aColor);
    Adopt(text, aTag);
    return text;
}

void TnukChartItems::AddBarMarks(QCPBars *aBars, const QVector<double> &aKeys,
                                 const QVector<double> &aTops, const QStringList &aTexts,
                                 bool aAbove, const QFont &aFont, int aTag)
{
    // Only as many marks as the shortest of the three lists are made.
    const qsizetype n = std::min({aKeys.size(), aTops.size(), aTexts.size()});
    // Above: the text's bottom is anchored at the bar top, so it sits over the bar. Otherwise its
    // top is anchored there, so it hangs just below the top.
    const Qt::Alignment alignment = Qt::AlignHCenter | (aAbove ? Qt::AlignBottom : Qt::AlignTop);
    for (qsizetype i = 0; i < n; ++i) {
        QCPItemText *text
            = AddAnnotation(aBars->keyAxis(), aBars->valueAxis(), QPointF(aKeys[i], aTops[i]),
                            aTexts[i], alignment, aFont, Qt::black, aTag);
        text->setPadding(QMargins(0, 2, 0, 2));
    }
}

void TnukChartItems::Adopt(QCPAbstractItem *anItem, int aTag)
{
    FItems.push_back({anItem, aTag});
}

void TnukChartItems::Remove(int aTag)
{
    // Tag -1 matches every item. Entries are first nulled and then erased in one pass.
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
        if (aTag != -1 && it->Tag != aTag)
            continue;
        // The items are removed from the plot as well as from this list.
        if (FPlot && it->Item)
            FPlot->removeItem(it->Item);
        it->Item = nullptr;
    }
    std::erase_if(FItems, [](const TEntry &e) { return !e.Item; });
}

int TnukChartItems::Count(int aTag) const
{
    return int(std::count_if(FItems.begin(), FItems.end(), [aTag](const TEntry &e) {
        return e.Item && (aTag == -1 || e.Tag == aTag);
    }));
}

QList<QCPAbstractItem *> TnukChartItems::Items(int aTag) const
{
    QList<QCPAbstractItem *> items;
    for (const TEntry &e : FItems) {
        if (e.Item && (aTag == -1 || e.Tag == aTag))
            items << e.Item;
    }
    return items;
}

// ---------------------------------------------------------------------------

TnukEventMarks::TnukEventMarks(QCustomPlot *aPlot, QCPAxis *aKeyAxis, QCPAxis *aValueAxis,
                               const QList<QColor> &aGroupColors)
    : QObject(aPlot)
    , FPlot(aPlot)
    , FKeyAxis(aKeyAxis)
    , FValueAxis(aValueAxis)
{
    // All marks and the tip share one overlay layer, so moving a mark or showing the tip replots
    // that layer alone.
    FLayer = nukChart::OverlayLayer(aPlot, QStringLiteral("eventMarks"));
    for (const QColor &color : aGroupColors)
        FGroups.push_back({color, {}});
    FFont = aPlot->font();
    FTipTimer.setSingleShot(true);
    // The single-shot timer hides the tip after the time ShowTip gives.
    connect(&FTipTimer, &QTimer::timeout, this, &TnukEventMarks::HideTip);
}

// The marks are the plot's child and go with it; the plot frees its items.
TnukEventMarks::~TnukEventMarks() = default;

int TnukEventMarks::Count(int aGroup) const
{
    // A group index outside those given to the constructor throws, through at().
    return int(FGroups.at(size_t(aGroup)).Marks.size());
}

void TnukEventMarks::Clear()
{
    // The tip is only hidden, not removed, and it is reused by the next ShowTip.
    HideTip();
    for (TGroup &group : FGroups) {
        for (TMark &mark : group.Marks) {
            FPlot->removeItem(mark.Line);
            FPlot->removeItem(mark.Text);
        }
        group.Marks.clear();
    }
}

void TnukEventMarks::Add(int aGroup, double aX, double aY, const QString &aLabel)
{
    TGroup &group = FGroups.at(size_t(aGroup));
    TMark mark;
    mark.X = aX;
    mark.Label = aLabel;
    mark.Line = new QCPItemStraightLine(FPlot);
    mark.Line->setLayer(FLayer);
    mark.Line->setSelectable(false);
    mark.Line->setPen(QPen(group.Color, 1));
    mark.Line->point1->setAxes(FKeyAxis, FValueAxis);
    mark.Line->point2->setAxes(FKeyAxis, FValueAxis);
    // A straight line through (aX,0) and (aX,1) is a vertical line across the whole chart.
    mark.Line->point1->setCoords(aX, 0);
    mark.Line->point2->setCoords(aX, 1);
    mark.Text = new QCPItemText(FPlot);
    mark.Text->setLayer(FLayer);
    mark.Text->setSelectable(false);
    mark.Text->setClipToAxisRect(true);
    mark.Text->position->setAxes(FKeyAxis, FValueAxis);
    // The label sits at height aY, to the right of the line.
    mark.Text->position->setCoords(aX, aY);
    mark.Text->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    mark.Text->setPadding(QMargins(3, 1, 3, 1));
    // Readable over the series behind it.
    mark.Text->setBrush(QColor(255, 255, 255, 200));
    mark.Text->setText(aLabel);
    mark.Text->setFont(FFont);
    mark.Text->setColor(group.Color);
    group.Marks.push_back(mark);
}

const TnukEventMarks::TMark &TnukEventMarks::Mark(int aGroup, int anIndex) const
{
    return FGroups.at(size_t(aGroup)).Marks.at(size_t(anIndex));
}

double TnukEventMarks::X(int aGroup, int anIndex) const
{
    return Mark(aGroup, anIndex).X;
}

const QString &TnukEventMarks::Label(int aGroup, int anIndex) const
{
    return Mark(aGroup, anIndex).Label;
}

void TnukEventMarks::SetX(int aGroup, int anIndex, double aX)
{
    TMark &mark = FGroups.at(size_t(aGroup)).Marks.at(size_t(anIndex));
    mark.X = aX;
    mark.Line->point1->setCoords(aX, 0);
    mark.Line->point2->setCoords(aX, 1);
    // The label keeps its height and only follows the new x.
    mark.Text->position->setCoords(aX, mark.Text->position->coords().y());
    FLayer->replot();
}

std::optional<TnukEventMarks::TNearest> TnukEventMarks::Nearest(double aX) const
{
    std::optional<TNearest> best;
    for (size_t g = 0; g < FGroups.size(); ++g) {
        const auto &marks = FGroups[g].Marks;
        for (size_t i = 0; i < marks.size(); ++i) {
            const double d = std::abs(aX - marks[i].X);
            // On equal distances, the first mark found, in group then index order, is kept.
            if (!best || d < best->Distance)
                best = TNearest{int(g), int(i), d};
        }
    }
    return best;
}

void TnukEventMarks::ShowTip(int aGroup, int anIndex, int aMSecs)
{
    const TMark &mark = Mark(aGroup, anIndex);
    if (!FTip) {
        FTip = new QCPItemText(FPlot);
        FTip->setLayer(FLayer);
        FTip->setSelectable(false);
        FTip->setClipToAxisRect(true);
        FTip->position->setAxes(FKeyAxis, FValueAxis);
        FTip->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        FTip->setBrush(QColor(255, 255, 225));
        FTip->setPen(QPen(Qt::gray));
        FTip->setPadding(QMargins(4, 2, 4, 2));
    }
    FTip->setFont(FFont);
    FTip->setText(mark.Label);
    // The tip is anchored at the top of the visible value range, hanging down beside the mark.
    FTip->position->setCoords(mark.X, FValueAxis->range().upper);
    FTip->setVisible(true);
    FLayer->replot();
    // Each call restarts the timer, so a new tip gets its full time.
    FTipTimer.start(aMSecs);
}

bool TnukEventMarks::TipVisible() const
{
    return FTip && FTip->visible();
}

QString TnukEventMarks::TipText() const
{
    return FTip ? FTip->text() : QString();
}

void TnukEventMarks::HideTip()
{
    FTipTimer.stop();
    if (FTip && FTip->visible()) {
        FTip->setVisible(false);
        FLayer->replot();
    }
}

void TnukEventMarks::SetFont(const QFont &aFont)
{
    FFont = aFont;
    for (TGroup &group : FGroups) {
        for (TMark &mark : group.Marks)
            mark.Text->setFont(aFont);
    }
}

// ---------------------------------------------------------------------------

TnukChartZoom::TnukChartZoom(QCustomPlot *aPlot, const QList<QCPAxis *> &aAxes, int aMinimumPixels)
    : QObject(aPlot)
    , FPlot(aPlot)
    , FAxes(aAxes)
    , FMinimumPixels(aMinimumPixels)
{
    // In custom mode, the selection rectangle only reports the drag, and this class decides what
    // happens.
    aPlot->setSelectionRectMode(QCP::srmCustom);
    aPlot->selectionRect()->setPen(QPen(Qt::black, 1, Qt::DashLine));
    aPlot->selectionRect()->setBrush(QColor(0, 0, 0, 20));
    connect(aPlot->selectionRect(), &QCPSelectionRect::accepted, this,
            [this](const QRect &rect, QMouseEvent *event) {
                // The direction of the drag decides between zoom and undo.
                const QRect r = rect.normalized();
                // A drag that ends left of the rectangle's centre, that is, drawn right to left
                // and at least the minimum width, undoes one zoom. Everything else goes to
                // ZoomRect, which ignores drags that are too small.
                const bool leftwards = event && event->pos().x() < r.center().x()
                                       && r.right() - r.left() >= FMinimumPixels;
                if (leftwards)
                    Undo();
                else
                    ZoomRect(rect);
            });
}

void TnukChartZoom::ZoomRect(const QRect &aRect)
{
    // Measured from corner to corner: the drag's distance in pixels.
    const QRect r = aRect.normalized();
    // For example, with a minimum of 10 pixels, an 8-pixel-tall drag changes nothing and records
    // no history.
    if (r.right() - r.left() < FMinimumPixels || r.bottom() - r.top() < FMinimumPixels)
        return;
    QList<QCPRange> before;
    for (QCPAxis *axis : FAxes) {
        before << axis->range();
        const bool horizontal = axis->orientation() == Qt::Horizontal;
        // Pixel y grows downward, so bottom is taken as the low end; the min and max below order
        // the pair anyway.
        const double a = axis->pixelToCoord(horizontal ? r.left() : r.bottom());
        const double b = axis->pixelToCoord(horizontal ? r.right() : r.top());
        axis->setRange(QCPRange(std::min(a, b), std::max(a, b)));
    }
    // History is pushed only after a real zoom, one entry of every axis's previous range.
    FHistory.push_back(before);
    FPlot->replot();
    Q_EMIT Zoomed();
}

void TnukChartZoom::ZoomTo(const QList<QCPRange> &aRanges)
{
    QList<QCPRange> before;
    // Axes beyond aRanges keep their range, but it is still recorded for undo.
    for (qsizetype i = 0; i < FAxes.size(); ++i) {
        before << FAxes[i]->range();
        if (i < aRanges.size())
            FAxes[i]->setRange(aRanges[i]);
    }
    FHistory.push_back(before);
    FPlot->replot();
    Q_EMIT Zoomed();
}

void TnukChartZoom::Restore(const QList<QCPRange> &aRanges)
{
    for (qsizetype i = 0; i < FAxes.size() && i < aRanges.size(); ++i)
        FAxes[i]->setRange(aRanges[i]);
    FPlot->replot();
    Q_EMIT UndoneZoom();
}

void TnukChartZoom::Undo()
{
    if (FHistory.empty())
        return;
    const QList<QCPRange> ranges = FHistory.back();
    FHistory.pop_back();
    Restore(ranges);
}

void TnukChartZoom::UndoAll()
{
    if (FHistory.empty())
        return;
    // The oldest entry holds the ranges from before the first zoom.
    const QList<QCPRange> ranges = FHistory.front();
    FHistory.clear();
    Restore(ranges);
}

// ---------------------------------------------------------------------------

QString TnukDayTimeTicker::Format(double aDays)
{
    // The value is rounded to the nearest second, and hours are not wrapped at 24: 1.5 days gives
    // "36:00:00", and minus one second gives "-0:00:01".
    const qint64 s = qint64(std::floor(aDays * 86400.0 + 0.5));
    const qint64 a = std::abs(s);
    return QStringLiteral("%1%2:%3:%4")
        .arg(s < 0 ? QStringLiteral("-") : QString())
        .arg(a / 3600)
        .arg((a / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(a % 60, 2, 10, QLatin1Char('0'));
}

double TnukDayTimeTicker::getTickStep(const QCPRange &aRange)
{
    static constexpr std::array<double, 17> kSteps{
        1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200};
    // The tick step is the smallest listed step of at least this many seconds. For example, 1 day
    // over 5 ticks is 17280 seconds, which gives 21600 (6 hours); anything above 43200 stays at
    // 43200.
    const double seconds = aRange.size() * 86400.0 / std::max(1, tickCount());
    double step = kSteps.back();
    for (double s : kSteps) {
        if (s >= seconds) {
            step = s;
            break;
        }
    }
    return step / 86400.0;
}

QString TnukDayTimeTicker::getTickLabel(double aTick, const QLocale &aLocale, QChar aFormatChar,
                                        int aPrecision)
{
    Q_UNUSED(aLocale);
    Q_UNUSED(aFormatChar);
    Q_UNUSED(aPrecision);
    return Format(aTick);
}

// ---------------------------------------------------------------------------

TnukChartCheckLegend::TnukChartCheckLegend(QWidget *aParent)
    : QWidget(aParent)
    , FLayout(new QVBoxLayout(this))
{
    FLayout->setContentsMargins(8, 8, 8, 8);
    FLayout->setSpacing(10);
    // The stretch stays last, and new entries are inserted just before it.
    FLayout->addStretch(1);
    setAutoFillBackground(false);
}

void TnukChartCheckLegend::Clear()
{
    // The boxes are children of the legend; deleting them removes them from the layout as well.
    for (TEntry &e : FEntries)
        delete e.Box;
    FEntries.clear();
}

QCheckBox *TnukChartCheckLegend::Add(QCPAbstractPlottable *aPlottable, const QString &aTitle,
                                     const QColor &aColor)
{
    auto *box = new QCheckBox(aTitle, this);
    box->setFont(FFont);
    // Each box starts out reflecting whether its plottable is visible now.
    box->setChecked(aPlottable->visible());
    box->setFocusPolicy(Qt::NoFocus);
    box->setMinimumHeight(36);
    QPalette pal = box->palette();
    pal.setColor(QPalette::WindowText, QColor(64, 64, 64));
    box->setPalette(pal);
    QPixmap swatch(16, 16);
    swatch.fill(aColor);
    box->setIcon(QIcon(swatch));
    FLayout->insertWidget(FLayout->count() - 1, box);
    // Shown now rather than by the layout's deferred show, so the legend's
    // size counts the entry at once and can be taken right after the adds.
    box->show();
    // The guarded pointer keeps a click safe after the plottable is deleted; Clicked is emitted
    // either way.
    QPointer<QCPAbstractPlottable> plottable(aPlottable);
    connect(box, &QCheckBox::clicked, this, [this, plottable](bool checked) {
        if (plottable) {
            plottable->setVisible(checked);
            // A queued replot merges several quick toggles into one repaint.
            plottable->parentPlot()->replot(QCustomPlot::rpQueuedReplot);
        }
        Q_EMIT Clicked();
    });
    FEntries.push_back({box, plottable});
    return box;
}

void TnukChartCheckLegend::SetEntryFont(const QFont &aFont)
{
    FFont = aFont;
    // Entries added later take FFont in Add.
    for (TEntry &e : FEntries)
        e.Box->setFont(aFont);
}
