#pragma once

// What the two MIP pages share about their charts of peak output against
// stamina: the axis bounds from the plotted points and the MIP options, the
// point series with their labels, the pick of the point under a click or tap,
// the reference lines and target bands with their edges dragged by hand, and
// the deferred one-shot timer that applies the axis ranges and the zoom after
// each plot and each resize. The zoom is kept in axis values, so a resize of
// the chart shows the same values again.

#include "nukChartHelpers.h"

#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class TnukMIPOptions;

// The extremes of the plotted points; each starts at 110, so the bounds
// always include 110.
struct TnukMIPExtremes
{
    int MinPeak = 110;
    int MaxPeak = 110;
    int MinStamina = 110;
    int MaxStamina = 110;
    void Add(int aPeak, int aStamina);
};

// The axis bounds of a plot: stamina on the left axis, peak output on the
// bottom axis.
struct TnukMIPBounds
{
    int LeftMin = 0;
    int LeftMax = 0;
    int BottomMin = 0;
    int BottomMax = 0;
    bool operator==(const TnukMIPBounds &) const = default;
};

// Minima: the smaller of the option and the extreme - 1, then down to a
// multiple of 10 (truncating toward zero); maxima: the larger of the option
// and the extreme, as they are.
TnukMIPBounds MIPBounds(const TnukMIPExtremes &anExtremes, const TnukMIPOptions &anOptions);

// A summary value as the MIP charts use it: rounded, halves to even.
int MIPValue(double aValue);

// A translated text with each "%s" replaced by the next argument, in order.
QString FormatText(const QString &aFormat, const QStringList &anArguments);

// The edges of colour bands dragged with the mouse or a finger: a press
// within reach of a resizable band's edge takes that edge, which follows the
// pointer along the band's axis until the release; such a press starts no
// zoom rectangle.
class TnukBandEdgeDrag : public QObject
{
    Q_OBJECT
public:
    explicit TnukBandEdgeDrag(QCustomPlot *aPlot);

    // aAxis: the axis whose values the band's edges hold.
    void SetResizable(QCPItemRect *aBand, QCPAxis *anAxis, bool aResizable);

protected:
    bool eventFilter(QObject *aWatched, QEvent *anEvent) override;

private:
    struct TBand
    {
        QPointer<QCPItemRect> Band;
        QCPAxis *Axis = nullptr;
    };
    struct TEdge
    {
        QCPItemPosition *Position = nullptr;
        QCPAxis *Axis = nullptr;
    };
    std::optional<TEdge> EdgeAt(const QPoint &aPos) const;

    // The filter is the plot's child: the plot outlives it. A plain pointer,
    // as a guarded one would be cast while the plot is being destroyed.
    QCustomPlot *FPlot;
    std::vector<TBand> FBands;
    std::optional<TEdge> FDragged;
};

// The points chart of peak output (bottom) against stamina (left), with its
// title, a legend of check boxes on the left, the lines at 100 and the bands.
class TnukMIPChart : public QObject
{
    Q_OBJECT
public:
    // aDesignMax: both axes' range before the first plot; aDelayMS: the delay
    // of the deferred application of ranges and zoom.
    TnukMIPChart(QWidget *aParent, const char *aName, int aDesignMax, int aDelayMS);
    ~TnukMIPChart() override;

    // The plot with its legend beside it, for the page's layout.
    QWidget *Widget() const { return FWidget; }
    QCustomPlot *Plot() const { return FPlot; }
    TnukChartCheckLegend *Legend() const { return FLegend; }
    // The legend with its scroll bar: shown and hidden as a whole.
    QWidget *LegendArea() const { return FLegendArea; }
    TnukChartItems *Items() const { return FItems.get(); }
    TnukChartZoom *Zoom() const { return FZoomTool; }
    QTimer *Timer() { return &FTimer; }
    QCPAxis *PeakAxis() const { return FPlot->xAxis; }
    QCPAxis *StaminaAxis() const { return FPlot->yAxis; }

    void SetTitle(const QString &aTitle);
    QString Title() const;
    // The legend's font height in pixels at design size.
    void SetLegendPixels(int aPixels);
    void SetScale(double aScale);

    // The target bands, from the gradient options.
    void SetBands(const TnukMIPOptions &anOptions);
    QCPItemRect *PeakBand() const { return FPeakBand; }
    QCPItemRect *StaminaBand() const { return FStaminaBand; }
    // Whether the user can drag a band's edges with the mouse (or a finger).
    void SetBandResizable(QCPItemRect *aBand, bool aResizable);

    // A series of one point (aPeak, aStamina) with its label above it; the
    // series colour goes to the legend, the point colour to the point and
    // its label. aTag tells the series apart (an athlete's transponder id, or
    // 1 for the parts of an athlete).
    QCPGraph *AddPointSeries(const QString &aTitle, const QColor &aSeriesColor,
                             const QColor &aPointColor, int aPeak, int aStamina,
                             const QString &aLabel, int aTag);
    // Frees every point series with their labels and legend entries.
    void ClearPointSeries();
    int PointSeriesCount() const { return int(FSeries.size()); }
    QCPGraph *PointSeries(int anIndex) const { return FSeries.at(size_t(anIndex)).Graph; }
    QCPItemText *PointLabel(int anIndex) const { return FSeries.at(size_t(anIndex)).Label; }
    static int Tag(const QCPAbstractPlottable *aPlottable);
    // The point series under a click or tap at aPos (plot pixels): the shown
    // one whose point inside the plot area lies nearest, within a
    // fingertip's reach; null when there is none.
    QCPGraph *SeriesAt(const QPointF &aPos) const;
    // Lists the point series in the legend in creation order.
    void FillLegend();
    // Shows each label with its series (after a legend click or code).
    void SyncLabels();

    // Keeps the bounds of a plot and the zoom they give (in axis values), and
    // restarts the deferred application.
    void SetBounds(const TnukMIPBounds &aBounds);
    const TnukMIPBounds &Bounds() const { return FBounds; }
    // The zoomed ranges a plot asked for: peak output, then stamina.
    std::optional<std::pair<QCPRange, QCPRange>> ZoomRanges() const { return FZoom; }
    void RestartTimer();
    // The deferred application: full ranges from 0 to the maxima (when the
    // stamina minimum is not 0), then the zoom to the bounds.
    void ApplyRangesAndZoom();
    // Back to the full ranges from 0 to the maxima (when the stamina minimum
    // is not 0), no longer zoomed.
    void ShowFullRanges();

Q_SIGNALS:
    // The user undid the zoom.
    void UndoneZoom();
    void SeriesClicked(QCPAbstractPlottable *aPlottable);
    void DoubleClicked();

protected:
    bool eventFilter(QObject *aWatched, QEvent *anEvent) override;

private:
    struct TSeries
    {
        QCPGraph *Graph = nullptr;
        QCPItemText *Label = nullptr;
    };
    void ApplyFonts();
    void FitLegendWidth();

    QWidget *FWidget = nullptr;
    QCustomPlot *FPlot = nullptr;
    QCPTextElement *FTitle = nullptr;
    TnukChartCheckLegend *FLegend = nullptr;
    QScrollArea *FLegendArea = nullptr;
    std::unique_ptr<TnukChartItems> FItems;
    TnukChartZoom *FZoomTool = nullptr;
    QCPItemRect *FPeakBand = nullptr;
    QCPItemRect *FStaminaBand = nullptr;
    TnukBandEdgeDrag *FBandDrag = nullptr;
    std::vector<TSeries> FSeries;
    TnukMIPBounds FBounds;
    std::optional<std::pair<QCPRange, QCPRange>> FZoom;
    QTimer FTimer;
    int FLegendPixels = 15;
    double FScale = 1;
};
