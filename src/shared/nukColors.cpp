/*
 * Converts between the system's $00BBGGRR colour values and QColor, with clNone standing for an
 * invalid QColor both ways.
 */
#include "nukColors.h"

QColor ColorToQColor(TColor color)
{
    if (color == clNone)
        return QColor();
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

TColor QColorToColor(const QColor &color)
{
    if (!color.isValid())
        return clNone;
    const QColor rgb = color.toRgb();
    return RGBToColor(rgb.red(), rgb.green(), rgb.blue());
}
