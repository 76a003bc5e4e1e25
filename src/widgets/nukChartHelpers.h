#pragma once

// The chart helpers every chart page builds on: colours, zone bands, colour
// lines, annotations, event marks with tips, average and trend lines, value
// marks on bars, a legend with check boxes, zoom with its history, the
// day-fraction time axis and the fonts of large mode. Pages reach the chart
// library only through these and the plain plot, series and axis calls, so a
// change of chart library stays in this unit.

#include "nukColors.h"

#include "nukQCustomPlot.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QVBoxLayout;

namespace nukChart {

// Chart x values of the time axes are day fractions, as the system's
// date-times are.
inline constexpr double MSPerDay = 86400000.0;
inline double MSToDays(double aMS)
{
    return aMS / MSPerDay;
}
// Milliseconds of a day fraction, to the nearest integer (halves to even).
int DaysToMS(double aDays);

// A system colour ($00BBGGRR) on the chart; aTransparency in per cent (80
// leaves a fifth of the colour). clNone gives a transparent colour.
QColor ChartColor(TColor aColor, int aTransparency = 0);

// The light grey of the chart panels (234, 234, 234) under white.
inline constexpr TColor PanelGradientColor = 15395562;
// White at the top, fading into the panel grey, behind the plot area.
void SetPanelGradient(QCustomPlot *aPlot);

// A bold font of aPixels pixel height in the family, at the plot's scale.
QFont ChartFont(const QCustomPlot *aPlot, const QString &aFamily, int aPixels, bool aBold);

// Large mode: every font of the plot's axes, and of the fonts made through
// ChartFont later, at aScale times the design size (1 normal, 2 large).
void SetChartScale(QCustomPlot *aPlot, double aScale);
double ChartScale(const QCustomPlot *aPlot);

// Mean of the values; nothing for none.
std::optional<double> Average(const QVector<double> &aValues);

struct TTrend
{
    double Slope = 0;
    double Intercept = 0;
    double At(double aX) const { return Intercept + Slope * aX; }
};
// The least-squares line through the points; nothing for fewer than two
// points or when every x is the same.
std::optional<TTrend> Trend(const QVector<double> &aX, const QVector<double> &aY);

// A layer of its own above the series, painted into its own buffer, so that
// what moves on it (an event being dragged) is redrawn without the series.
QCPLayer *OverlayLayer(QCustomPlot *aPlot, const QString &aName);

// Line series drawn without smoothing and as plain polylines: what keeps a
// chart of hours of samples quick to redraw, to zoom and to drag over.
void SetFastLines(QCustomPlot *aPlot);

// Samples as a line series's data, in the order of their keys.
void SetLineData(QCPGraph *aGraph, const QVector<double> &aKeys, const QVector<double> &aValues);

} // namespace nukChart

// The items a page put on a chart, each with a tag, so that a group (the zone
// bands, the marks of one bar series) can go again without the others.
class TnukChartItems
{
public:
    explicit TnukChartItems(QCustomPlot *aPlot);
    ~TnukChartItems();
    TnukChartItems(const TnukChartItems &) = delete;
    TnukChartItems &operator=(const TnukChartItems &) = delete;

    QCustomPlot *Plot() const { return FPlot; }

    // A horizontal band over the whole width between aMin and aMax of the
    // value axis, behind the series, the grid and the axes; no border.
    QCPItemRect *AddBand(QCPAxis *aValueAxis, double aMin, double aMax, const QColor &aColor,
                         int aTag);
    // A line through the whole plot area at aValue of an axis: horizontal for a
    // value axis, vertical for a key axis.
    QCPItemStraightLine *AddColourLine(QCPAxis *anAxis, double aValue, const QPen &aPen, int aTag);
    // A line between two points in axis values (trend lines).
    QCPItemLine *AddLine(QCPAxis *aKeyAxis, QCPAxis *aValueAxis, QPointF aFrom, QPointF aTo,
                         const QPen &aPen, int aTag);
    // Plain text at a point in axis values, aligned to it as given.
    QCPItemText *AddAnnotation(QCPAxis *aKeyAxis, QCPAxis *aValueAxis, QPointF aAt,
                               const QString &aText, Qt::Alignment anAlignment, const QFont &aFont,
                               const QColor &aColor, int aTag);
    // Value marks of bars: the text of each bar at its top (above the bar
    // when aAbove, else just inside it).
    void AddBarMarks(QCPBars *aBars, const QVector<double> &aKeys, const QVector<double> &aTops,
                     const QStringList &aTexts, bool aAbove, const QFont &aFont, int aTag);

    // Takes an item made elsewhere on the plot into the list.
    void Adopt(QCPAbstractItem *anItem, int aTag);
    // Frees the items of a tag, from the last to the first; all for -1.
    void Remove(int aTag = -1);
    int Count(int aTag = -1) const;
    QList<QCPAbstractItem *> Items(int aTag = -1) const;

private:
    struct TEntry
    {
        QPointer<QCPAbstractItem> Item;
        int Tag = 0;
    };
    QPointer<QCustomPlot> FPlot;
    std::vector<TEntry> FItems;
};

// Events of a recording as vertical lines through the plot area, each with
// its label beside the line, in groups (markers, starts, stops) of one colour.
// They live on a buffered layer of their own, so moving one redraws only that
// layer. A click shows an event's label as a tip that goes after a while.
class TnukEventMarks : public QObject
{
    Q_OBJECT
public:
    TnukEventMarks(QCustomPlot *aPlot, QCPAxis *aKeyAxis, QCPAxis *aValueAxis,
                   const QList<QColor> &aGroupColors);
    ~TnukEventMarks() override;

    int GroupCount() const { return int(FGroups.size()); }
    int Count(int aGroup) const;
    void Clear();
    // Appends a mark to a group at aX, its label at aY.
    void Add(int aGroup, double aX, double aY, const QString &aLabel);
    double X(int aGroup, int anIndex) const;
    const QString &Label(int aGroup, int anIndex) const;
    // Moves a mark and redraws the marks' layer only.
    void SetX(int aGroup, int anIndex, double aX);

    struct TNearest
    {
        int Group = -1;
        int Index = -1;
        double Distance = 0;
    };
    // The mark nearest to aX: the groups in order, each in index order; only
    // a strictly nearer mark replaces the best so far, so on equal distance the
    // earlier one stays. Nothing when there are no marks.
    std::optional<TNearest> Nearest(double aX) const;

    // Shows a mark's label as a tip at its line for aMSecs, then hides it.
    void ShowTip(int aGroup, int anIndex, int aMSecs = 5000);
    bool TipVisible() const;
    QString TipText() const;

    QCPLayer *Layer() const { return FLayer; }
    void SetFont(const QFont &aFont);

private:
    struct TMark
    {
        double X = 0;
        QString Label;
        QCPItemStraightLine *Line = nullptr;
        QCPItemText *Text = nullptr;
    };
    struct TGroup
    {
        QColor Color;
        std::vector<TMark> Marks;
    };
    const TMark &Mark(int aGroup, int anIndex) const;
    void HideTip();

    QPointer<QCustomPlot> FPlot;
    QCPAxis *FKeyAxis;
    QCPAxis *FValueAxis;
    QCPLayer *FLayer = nullptr;
    std::vector<TGroup> FGroups;
    QFont FFont;
    QCPItemText *FTip = nullptr;
    QTimer FTipTimer;
};

// Zoom by dragging a rectangle over the plot: a rectangle at least
// MinimumPixels wide and high, dragged to the right, zooms the axes to it and
// keeps the ranges before it; one dragged to the left undoes the zoom. Zoomed
// and UndoneZoom come after the axes changed.
class TnukChartZoom : public QObject
{
    Q_OBJECT
public:
    // aAxes: the axes that follow the rectangle (key axes horizontally, value
    // axes vertically).
    TnukChartZoom(QCustomPlot *aPlot, const QList<QCPAxis *> &aAxes, int aMinimumPixels = 8);

    int MinimumPixels() const { return FMinimumPixels; }
    bool IsZoomed() const { return !FHistory.empty(); }
    int HistoryDepth() const { return int(FHistory.size()); }
    // Forgets the history: the chart counts as not zoomed, the axes stay.
    void Reset() { FHistory.clear(); }

    // The rectangle in pixels of the plot, as the user's drag gives it.
    void ZoomRect(const QRect &aRect);
    // Zooms to ranges in axis values (one per axis, in the order given at
    // creation), as a rectangle would, keeping the ranges before it.
    void ZoomTo(const QList<QCPRange> &aRanges);
    // Back one step of the history (UndoAll: to the ranges before the first
    // zoom); raises UndoneZoom. Nothing when not zoomed.
    void Undo();
    void UndoAll();

Q_SIGNALS:
    void Zoomed();
    void UndoneZoom();

private:
    void Restore(const QList<QCPRange> &aRanges);

    QPointer<QCustomPlot> FPlot;
    QList<QCPAxis *> FAxes;
    int FMinimumPixels;
    std::vector<QList<QCPRange>> FHistory;
};

// The labels of a time axis whose values are day fractions: "h:nn:ss", hours
// counted on past a day, at steps of whole seconds, minutes or hours.
class TnukDayTimeTicker : public QCPAxisTicker
{
public:
    static QString Format(double aDays);

protected:
    double getTickStep(const QCPRange &aRange) override;
    QString getTickLabel(double aTick, const QLocale &aLocale, QChar aFormatChar,
                         int aPrecision) override;
};

// A legend beside a chart with one check box per series; the user's click
// switches the series on or off (and redraws), then raises Clicked.
class TnukChartCheckLegend : public QWidget
{
    Q_OBJECT
public:
    explicit TnukChartCheckLegend(QWidget *aParent = nullptr);

    void Clear();
    // An entry for a plottable; its check box follows the plottable's
    // visibility. Entries are listed in the order added, top to bottom.
    QCheckBox *Add(QCPAbstractPlottable *aPlottable, const QString &aTitle, const QColor &aColor);
    int Count() const { return int(FEntries.size()); }
    QCheckBox *Box(int anIndex) const { return FEntries.at(size_t(anIndex)).Box; }
    QCPAbstractPlottable *Plottable(int anIndex) const
    {
        return FEntries.at(size_t(anIndex)).Plottable;
    }
    void SetEntryFont(const QFont &aFont);

Q_SIGNALS:
    void Clicked();

private:
    struct TEntry
    {
        QCheckBox *Box = nullptr;
        QPointer<QCPAbstractPlottable> Plottable;
    };
    QVBoxLayout *FLayout;
    std::vector<TEntry> FEntries;
    QFont FFont;
};
