/*
 * Keeps labelled points in chart coordinates and draws each as a diamond or a circle, mapping it
 * through the key and value axes at paint time. Points keep their insertion order: Delete shifts
 * the highlight index so that it still names the same point. PointAt hit-tests in pixels from the
 * newest point back, matching the order in which draw stacks them.
 */
#include "nukBubbleSeries.h"

#include <cmath>

// The layerable belongs to the key axis's plot, so aKeyAxis must not be null here.
TnukBubbleSeries::TnukBubbleSeries(QCPAxis *aKeyAxis, QCPAxis *aValueAxis, const QString &aTitle)
    : QCPLayerable(aKeyAxis->parentPlot())
    , FKeyAxis(aKeyAxis)
    , FValueAxis(aValueAxis)
    , FTitle(aTitle)
{
    setObjectName(aTitle);
}

void TnukBubbleSeries::SetShape(TShape aShape, int aSize)
{
    FShape = aShape;
    FSize = aSize;
}

void TnukBubbleSeries::SetLabelsShown(bool aShown, const QFont &aFont)
{
    FLabelsShown = aShown;
    FLabelFont = aFont;
}

void TnukBubbleSeries::Add(double aX, double aY, const QString &aLabel)
{
    FPoints.push_back({aX, aY, aLabel});
}

void TnukBubbleSeries::Move(int anIndex, double aX, double aY)
{
    if (anIndex < 0 || anIndex >= Count())
        return;
    FPoints[std::size_t(anIndex)].X = aX;
    FPoints[std::size_t(anIndex)].Y = aY;
}

void TnukBubbleSeries::Delete(int anIndex)
{
    if (anIndex < 0 || anIndex >= Count())
        return;
    FPoints.erase(FPoints.begin() + anIndex);
    // For example, with point 5 highlighted, deleting point 2 moves the highlight to 4, and
    // deleting point 5 clears it.
    if (FHighlighted == anIndex)
        FHighlighted = -1;
    else if (FHighlighted > anIndex)
        --FHighlighted;
}

void TnukBubbleSeries::Clear()
{
    FPoints.clear();
    FHighlighted = -1;
}

void TnukBubbleSeries::SetHighlighted(int anIndex)
{
    // Any out-of-range index, including a negative one, clears the highlight.
    FHighlighted = anIndex >= 0 && anIndex < Count() ? anIndex : -1;
}

QPointF TnukBubbleSeries::PixelOf(const TPoint &aPoint) const
{
    // The axes are guarded pointers; once either is gone, every point maps to (0,0).
    if (!FKeyAxis || !FValueAxis)
        return {};
    return QPointF(FKeyAxis->coordToPixel(aPoint.X), FValueAxis->coordToPixel(aPoint.Y));
}

int TnukBubbleSeries::PointAt(const QPointF &aPixel) const
{
    if (!realVisibility())
        return -1;
    // The reach is half the pointer plus 2 pixels of slack; a size of 17 gives 10.5.
    const double reach = FSize / 2.0 + 2;
    for (int i = Count() - 1; i >= 0; --i) {
        const QPointF d = PixelOf(FPoints[std::size_t(i)]) - aPixel;
        // A diamond uses the sum of the offsets and a circle the straight distance. For an offset
        // of (7,5), the diamond sum of 12 misses, while the circle distance of about 8.6 hits.
        const bool hit = FShape == shDiamond ? std::abs(d.x()) + std::abs(d.y()) <= reach
                                             : std::hypot(d.x(), d.y()) <= reach;
        if (hit)
            return i;
    }
    return -1;
}

void TnukBubbleSeries::applyDefaultAntialiasingHint(QCPPainter *aPainter) const
{
    applyAntialiasingHint(aPainter, true, QCP::aeScatters);
}

void TnukBubbleSeries::draw(QCPPainter *aPainter)
{
    const double r = FSize / 2.0;
    for (int i = 0; i < Count(); ++i) {
        const TPoint &p = FPoints[std::size_t(i)];
        const QPointF c = PixelOf(p);
        // The highlighted point is filled black; every outline is a darker shade of its fill.
        const QColor fill = i == FHighlighted ? QColor(Qt::black) : FColour;
        aPainter->setPen(QPen(fill.darker(150), 1));
        aPainter->setBrush(fill);
        if (FShape == shDiamond) {
            const QPointF diamond[]
                = {c + QPointF(0, -r), c + QPointF(r, 0), c + QPointF(0, r), c + QPointF(-r, 0)};
            aPainter->drawPolygon(diamond, 4);
        } else {
            aPainter->drawEllipse(c, r, r);
        }
        if (FLabelsShown && !p.Label.isEmpty()) {
            aPainter->setFont(FLabelFont);
            aPainter->setPen(Qt::black);
            const QFontMetricsF fm(FLabelFont);
            // The label is centred on the point, with its baseline 2 pixels above the top of the
            // pointer.
            aPainter->drawText(QPointF(c.x() - fm.horizontalAdvance(p.Label) / 2, c.y() - r - 2),
                               p.Label);
        }
    }
}
