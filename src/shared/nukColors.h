#pragma once

#include <QColor>

#include <cstdint>

// The system's colour values: red in the lowest byte, then green, then blue
// ($00BBGGRR), as the server's configuration and the ini file carry them.
using TColor = std::uint32_t;

// The value that stands for "no colour".
inline constexpr TColor clNone = 0x1FFFFFFF;

// The only way from a system colour to a Qt colour. QColor(QRgb) reads
// 0xAARRGGBB and would swap red and blue, so nothing else may be used.
// clNone gives an invalid QColor; the top byte of any other value is ignored.
QColor ColorToQColor(TColor color);

// Back from a Qt colour (colour dialogs); an invalid QColor gives clNone.
TColor QColorToColor(const QColor &color);

inline constexpr TColor RGBToColor(int red, int green, int blue)
{
    return TColor(red & 0xFF) | (TColor(green & 0xFF) << 8) | (TColor(blue & 0xFF) << 16);
}
