#pragma once

#include "nukQCustomPlot.h"

#include <QMargins>
#include <QPointF>
#include <QString>

// The pitch seen from above as the background of a chart whose plot area is
// the playing field: its touch lines and goal lines lie on the plot area's
// edges, so chart values map straight onto the pitch. Axes, labels and the
// chart's own legend are hidden; there is no zoom and no panning. The heatmap
// and the pitch-events pages draw on it.
class TnukPitchChart : public QCustomPlot
{
    Q_OBJECT
public:
    explicit TnukPitchChart(const QString &aTitle, QWidget *aParent = nullptr);

    // The plot area inside the chart, in pixels.
    void SetMarginsPx(const QMargins &aMargins);
    QMargins MarginsPx() const { return FMargins; }

    // The value ranges of the bottom and left axes. An empty range (lower ==
    // upper) is kept as given, so callers can read back what they set.
    void SetBottomAxisRange(double aMin, double aMax);
    void SetLeftAxisRange(double aMin, double aMax);
    QCPRange BottomAxisRange() const { return FBottomRange; }
    QCPRange LeftAxisRange() const { return FLeftRange; }

    // Chart values of a pixel position and back.
    QPointF PixelToValue(const QPointF &aPixel) const;
    QPointF ValueToPixel(const QPointF &aValue) const;

    // The size of the pitch the picture shows, in metres (lines are placed in
    // proportion to it).
    void SetPitchSizeM(double aLength, double aWidth);

protected:
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    void ApplyRange(QCPAxis *anAxis, const QCPRange &aRange);
    void UpdatePicture();

    QString FTitle;
    QMargins FMargins;
    QCPRange FBottomRange{0, 105};
    QCPRange FLeftRange{0, 68};
    double FPitchLength = 105;
    double FPitchWidth = 68;
};
