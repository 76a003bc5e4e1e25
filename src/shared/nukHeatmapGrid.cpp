/*
 * Turns a pitch-repair heatmap's squares into a dense grid with one cell per whole metre, clipped
 * to a window taken from the field size. A first pass counts and records the squares outside the
 * window and finds the bounding box and intensity range of those inside. A second pass fills a
 * row-major cell vector, in which NaN marks a cell left uncoloured. Both constructors copy the
 * revision, work out the window and then call Build.
 */
#include "nukHeatmapGrid.h"

#include <algorithm>
#include <limits>

// Whole metres of each size, capped at kMaxPitchM: for example 105000 mm gives 105. A size under
// 1000 mm or a negative size gives the default of 105 by 68.
TnukHeatmapGrid::TWindow TnukHeatmapGrid::WindowOf(int aFieldSizeXmm, int aFieldSizeYmm)
{
    const auto metres = [](int aMM, int aDefault) {
        const int m = aMM / 1000;
        return m > 0 ? std::min(m, kMaxPitchM) : aDefault;
    };
    return {metres(aFieldSizeXmm, 105), metres(aFieldSizeYmm, 68)};
}

TnukHeatmapGrid::TnukHeatmapGrid(const TnukPitchRepairHeatmap &aHeatmap)
    : FRevision(aHeatmap.Revision())
    , FWindow(WindowOf(aHeatmap.FieldSizeXmm(), aHeatmap.FieldSizeYmm()))
{
    // FWindow is initialised in the constructor's list before Build runs, and Build relies on it
    // to clip the squares.
    Build(aHeatmap.Heatmap());
}

TnukHeatmapGrid::TnukHeatmapGrid(const TnukPitchRepairHeatmapReading &aReading)
    : FRevision(aReading.Revision())
    // Without the sizes the reading holds no squares, and the window does
    // not matter.
    , FWindow(WindowOf(aReading.FieldSizeXmm(), aReading.FieldSizeYmm()))
{
    Build(aReading.Squares());
}

void TnukHeatmapGrid::Build(const TnukPitchRepairHeatmapSquares &aSquares)
{
    FBlocks = int(aSquares.size());
    // The zeros are placeholders that the first kept square overwrites.
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    // Starts at the infinities so the first kept intensity sets both ends; squares below
    // kMinIntensity still widen this range.
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    int kept = 0;
    for (const auto &square : aSquares) {
        // Whole metres, truncated toward zero.
        const int x = square->XinMM() / 1000, y = square->YinMM() / 1000;
        if (!FWindow.Holds(x, y)) {
            // The post-increment counts every square left out, but records the position only for
            // the first one, in metres with fractions kept.
            if (FLeftOut++ == 0) {
                FFirstLeftOutXM = square->XinMM() / 1000.0;
                FFirstLeftOutYM = square->YinMM() / 1000.0;
            }
            continue;
        }
        if (kept++ == 0) {
            minX = maxX = x;
            minY = maxY = y;
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        lowest = std::min(lowest, square->Intensity());
        highest = std::max(highest, square->Intensity());
    }
    // With no square inside the window the grid keeps its initial bounds and FCells stays empty,
    // although FBlocks still counts every square.
    if (kept == 0)
        return;

    FMinX = minX;
    FMinY = minY;
    // Inclusive bounds: x values from 3 to 7 give 5 columns.
    FColumns = maxX - minX + 1;
    FRows = maxY - minY + 1;
    FLowest = lowest;
    FHighest = highest;
    FCells.assign(size_t(FColumns) * size_t(FRows), std::numeric_limits<double>::quiet_NaN());
    // Cells are indexed row by row: with minX 3, minY 1 and 5 columns, the square at x 5, y 2
    // lands in cell (2-1)*5+(5-3) = 7.
    for (const auto &square : aSquares) {
        const int x = square->XinMM() / 1000, y = square->YinMM() / 1000;
        if (!FWindow.Holds(x, y))
            continue;
        // Uncoloured cells let the pitch show through; of several blocks in
        // one cell the last one counts.
        FCells[size_t(y - minY) * FColumns + size_t(x - minX)]
            = square->Intensity() > kMinIntensity ? square->Intensity()
                                                  : std::numeric_limits<double>::quiet_NaN();
    }
}
