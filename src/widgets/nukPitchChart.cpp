/*
 * Draws a football pitch from above into a pixmap and sets it as the background of a QCustomPlot
 * whose axes are hidden and whose margins are set only by SetMarginsPx. The field is the widget
 * rectangle minus those margins, so the field's edges lie on the plot area's edges. UpdatePicture
 * rebuilds the pixmap from the size, margins and pitch size at construction, on resize and on
 * changes of margins or pitch size. PixelToValue and ValueToPixel compute the mapping from the
 * same margins and the axis ranges.
 */
#include "nukPitchChart.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Football pitch markings in metres.
constexpr double kCentreCircleRadius = 9.15;
constexpr double kPenaltyAreaDepth = 16.5;
constexpr double kPenaltyAreaWidth = 40.32;
constexpr double kGoalAreaDepth = 5.5;
constexpr double kGoalAreaWidth = 18.32;
constexpr double kPenaltySpot = 11.0;
constexpr double kGoalWidth = 7.32;
constexpr double kGoalDepth = 2.0;

// QCustomPlot refuses an empty range; such a range is shown around its value.
QCPRange Displayable(const QCPRange &aRange)
{
    if (QCPRange::validRange(aRange))
        return aRange;
    // For example, an empty range 3..3 is given to the axis as 2.5..3.5.
    return QCPRange(aRange.lower - 0.5, aRange.lower + 0.5);
}

} // namespace

TnukPitchChart::TnukPitchChart(const QString &aTitle, QWidget *aParent)
    : QCustomPlot(aParent)
    , FTitle(aTitle)
{
    setInteractions(QCP::Interactions());
    legend->setVisible(false);
    for (QCPAxis *axis : axisRect()->axes())
        axis->setVisible(false);
    // With automatic margins off, the plot area is laid out only from the margins set in
    // SetMarginsPx, which the pixel conversions also use.
    axisRect()->setAutoMargins(QCP::msNone);
    axisRect()->setBackground(Qt::NoBrush);
    ApplyRange(xAxis, FBottomRange);
    ApplyRange(yAxis, FLeftRange);
    UpdatePicture();
}

void TnukPitchChart::SetMarginsPx(const QMargins &aMargins)
{
    // Equal margins skip rebuilding the pixmap.
    if (aMargins == FMargins)
        return;
    FMargins = aMargins;
    axisRect()->setMargins(aMargins);
    UpdatePicture();
    replot(rpQueuedReplot);
}

void TnukPitchChart::SetBottomAxisRange(double aMin, double aMax)
{
    // The range is stored as given, while the axis receives the displayable one.
    FBottomRange = QCPRange(aMin, aMax);
    ApplyRange(xAxis, FBottomRange);
}

void TnukPitchChart::SetLeftAxisRange(double aMin, double aMax)
{
    FLeftRange = QCPRange(aMin, aMax);
    ApplyRange(yAxis, FLeftRange);
}

void TnukPitchChart::ApplyRange(QCPAxis *anAxis, const QCPRange &aRange)
{
    anAxis->setRange(Displayable(aRange));
}

QPointF TnukPitchChart::PixelToValue(const QPointF &aPixel) const
{
    // The plot area follows the margins at once, also before a replot has
    // laid the chart out.
    const QRectF area = QRectF(rect()).marginsRemoved(FMargins);
    const QCPRange x = xAxis->range(), y = yAxis->range();
    // A plot area with no width or height would divide by zero, so the range's lower corner is
    // returned instead.
    if (area.width() <= 0 || area.height() <= 0)
        return QPointF(x.lower, y.lower);
    // Example: area left 10, width 100, x range 0..105: pixel x 60 gives 50 / 100 * 105 = 52.5.
    // The y axis is flipped, so the area's bottom maps to y.lower.
    return QPointF(x.lower + (aPixel.x() - area.left()) / area.width() * x.size(),
                   y.lower + (area.bottom() - aPixel.y()) / area.height() * y.size());
}

QPointF TnukPitchChart::ValueToPixel(const QPointF &aValue) const
{
    const QRectF area = QRectF(rect()).marginsRemoved(FMargins);
    const QCPRange x = xAxis->range(), y = yAxis->range();
    // The divisions use the axis ranges, which ApplyRange gives a nonzero size.
    return QPointF(area.left() + (aValue.x() - x.lower) / x.size() * area.width(),
                   area.bottom() - (aValue.y() - y.lower) / y.size() * area.height());
}

void TnukPitchChart::SetPitchSizeM(double aLength, double aWidth)
{
    // Non-positive sizes are rejected so that the metre-to-pixel scales in UpdatePicture never
    // divide by zero.
    if (aLength <= 0 || aWidth <= 0 || (aLength == FPitchLength && aWidth == FPitchWidth))
        return;
    FPitchLength = aLength;
    FPitchWidth = aWidth;
    UpdatePicture();
    replot(rpQueuedReplot);
}

void TnukPitchChart::resizeEvent(QResizeEvent *aEvent)
{
    QCustomPlot::resizeEvent(aEvent);
    UpdatePicture();
}

void TnukPitchChart::UpdatePicture()
{
    // A zero-sized widget would give a null pixmap, so at least 1x1 is painted.
    const QSize sz = size().expandedTo(QSize(1, 1));
    const qreal dpr = devicePixelRatioF();
    // The pixmap is painted at device pixels so the lines stay sharp on high-density screens.
    QPixmap picture(sz * dpr);
    picture.setDevicePixelRatio(dpr);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient back(0, 0, 0, sz.height());
    back.setColorAt(0, Qt::white);
    back.setColorAt(1, QColor(0xD3, 0xD3, 0xD3));
    p.fillRect(QRect(QPoint(0, 0), sz), back);

    // This is the same rectangle PixelToValue uses as the plot area.
    const QRectF field = QRectF(QRect(QPoint(0, 0), sz)).marginsRemoved(FMargins);
    // Grass around the field, striped on it, as a pitch seen from above.
    p.fillRect(QRectF(QRect(QPoint(0, 0), sz)).marginsRemoved(QMarginsF(4, 4, 4, 4)),
               QColor(0x3A, 0x8A, 0x3A));
    if (field.width() > 0 && field.height() > 0) {
        const int stripes = 12;
        for (int i = 0; i < stripes; ++i) {
            const QRectF stripe(field.left() + field.width() * i / stripes, field.top(),
                                field.width() / stripes, field.height());
            p.fillRect(stripe, i % 2 ? QColor(0x3A, 0x8A, 0x3A) : QColor(0x44, 0x96, 0x44));
        }

        // Pixels per metre along and across; e.g. a 525-pixel field for 105 m gives 5.
        const double sx = field.width() / FPitchLength;
        const double sy = field.height() / FPitchWidth;
        auto px = [&](double m) { return field.left() + m * sx; };
        auto py = [&](double m) { return field.top() + m * sy; };
        // A rectangle from the goal line x0 reaching depth metres (negative toward the left),
        // centred across the pitch; e.g. x0 105, depth -16.5, width 40.32 spans 88.5..105 along
        // and 13.84..54.16 across.
        auto box = [&](double x0, double depth, double width) {
            const double top = (FPitchWidth - width) / 2;
            return QRectF(QPointF(px(std::min(x0, x0 + depth)), py(top)),
                          QPointF(px(std::max(x0, x0 + depth)), py(top + width)));
        };

        // The lines are 0.15 m wide at the pitch's scale, but never thinner than 1.5 pixels.
        QPen line(Qt::white, std::max(1.5, std::min(sx, sy) * 0.15));
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        p.drawRect(field);
        p.drawLine(QPointF(px(FPitchLength / 2), field.top()),
                   QPointF(px(FPitchLength / 2), field.bottom()));
        p.drawEllipse(QPointF(px(FPitchLength / 2), py(FPitchWidth / 2)), kCentreCircleRadius * sx,
                      kCentreCircleRadius * sy);
        for (const double goalLine : {0.0, FPitchLength}) {
            // +1 at the left goal line, -1 at the right, so the areas point into the field and the
            // goal points out into the margin.
            const double inwards = goalLine == 0 ? 1 : -1;
            p.drawRect(box(goalLine, inwards * kPenaltyAreaDepth, kPenaltyAreaWidth));
            p.drawRect(box(goalLine, inwards * kGoalAreaDepth, kGoalAreaWidth));
            p.drawRect(box(goalLine, -inwards * kGoalDepth, kGoalWidth));
            // The spot is filled white, and the brush is reset afterwards so the next boxes stay
            // hollow.
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(px(goalLine + inwards * kPenaltySpot), py(FPitchWidth / 2)),
                          line.widthF(), line.widthF());
            p.setBrush(Qt::NoBrush);
        }
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(px(FPitchLength / 2), py(FPitchWidth / 2)), line.widthF(),
                      line.widthF());
    }

    QFont titleFont = font();
    titleFont.setBold(true);
    // The title is bold and at least 12 pixels high.
    titleFont.setPixelSize(std::max(12, fontInfo().pixelSize()));
    p.setFont(titleFont);
    p.setPen(Qt::white);
    // The title is centred in the band from 4 pixels down to 16 pixels below the top margin.
    p.drawText(QRectF(0, 4, sz.width(), std::max(0, FMargins.top() + 16)),
               Qt::AlignHCenter | Qt::AlignTop, FTitle);
    p.end();
    // The pixmap already has the widget's size, so it is drawn unscaled.
    setBackground(picture, false);
}
