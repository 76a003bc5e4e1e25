#pragma once

#include "nukQCustomPlot.h"

#include <QColor>
#include <QString>

#include <vector>

// Points drawn in chart values on a chart's axis rect, each with a label, in
// one colour except for one point that can be highlighted. Points keep the
// order they were added in, so an index names a point until one before it
// is deleted. Used for the damage events and the vests on the pitch.
class TnukBubbleSeries : public QCPLayerable
{
    Q_OBJECT
public:
    enum TShape { shDiamond, shCircle };

    struct TPoint
    {
        double X = 0;
        double Y = 0;
        QString Label;
    };

    TnukBubbleSeries(QCPAxis *aKeyAxis, QCPAxis *aValueAxis, const QString &aTitle);

    const QString &Title() const { return FTitle; }
    QColor Colour() const { return FColour; }
    void SetColour(const QColor &aColour) { FColour = aColour; }
    // Pointer width and height in pixels.
    void SetShape(TShape aShape, int aSize);
    int PointerSize() const { return FSize; }
    // Labels drawn beside the points in the given font.
    void SetLabelsShown(bool aShown, const QFont &aFont = QFont());
    const QFont &LabelFont() const { return FLabelFont; }
    // Whether the series stands for damage events (not the vests or the
    // manual point).
    bool IsEventSeries() const { return FEventSeries; }
    void SetEventSeries(bool aValue) { FEventSeries = aValue; }

    int Count() const { return int(FPoints.size()); }
    const TPoint &Point(int anIndex) const { return FPoints.at(std::size_t(anIndex)); }
    const std::vector<TPoint> &Points() const { return FPoints; }
    void Add(double aX, double aY, const QString &aLabel);
    void Move(int anIndex, double aX, double aY);
    // Out-of-range indexes change nothing.
    void Delete(int anIndex);
    void Clear();

    // The highlighted point (drawn black), -1 for none.
    int Highlighted() const { return FHighlighted; }
    void SetHighlighted(int anIndex);

    // The index of the point whose pointer covers aPixel, topmost (last drawn)
    // first; -1 when none.
    int PointAt(const QPointF &aPixel) const;

protected:
    void applyDefaultAntialiasingHint(QCPPainter *aPainter) const override;
    void draw(QCPPainter *aPainter) override;

private:
    QPointF PixelOf(const TPoint &aPoint) const;

    QPointer<QCPAxis> FKeyAxis;
    QPointer<QCPAxis> FValueAxis;
    QString FTitle;
    QColor FColour = Qt::blue;
    TShape FShape = shDiamond;
    int FSize = 17;
    bool FLabelsShown = false;
    bool FEventSeries = false;
    QFont FLabelFont;
    int FHighlighted = -1;
    std::vector<TPoint> FPoints;
};
