#pragma once

#include "nukPitchRepair.h"

#include <cstdint>
#include <vector>

// The colour grid the heatmap page draws of a heatmap: one cell per whole
// metre from the smallest to the largest block near the pitch, each holding
// the intensity of the last block in it, or no value (NaN) where no block
// is or where the block's intensity is too low to be coloured. Made from the
// heatmap's squares alone, so it can be made on any thread: the data manager
// makes it beside the reading of a reply, and the page only copies it.
class TnukHeatmapGrid
{
public:
    // Cells at or below this intensity show the pitch through.
    static constexpr double kMinIntensity = 0.000015;
    // Larger than any playing field, in metres.
    static constexpr int kMaxPitchM = 300;

    // The whole-metre coordinates whose blocks are drawn: the pitch's centre
    // or one of its corners is the origin, so blocks up to a pitch length
    // (width) from it either way lie on or near the pitch; blocks further
    // out are left out. The grid is never larger than twice the pitch each
    // way, whatever coordinates a reply holds.
    struct TWindow
    {
        int LengthM = 105;
        int WidthM = 68;
        bool Holds(int aXM, int aYM) const
        {
            return aXM >= -LengthM && aXM <= LengthM && aYM >= -WidthM && aYM <= WidthM;
        }
    };
    // A size the heatmap does not give is the default pitch's; no playing
    // field is larger than kMaxPitchM.
    static TWindow WindowOf(int aFieldSizeXmm, int aFieldSizeYmm);

    // An empty grid of no heatmap.
    TnukHeatmapGrid() = default;
    explicit TnukHeatmapGrid(const TnukPitchRepairHeatmap &aHeatmap);
    // The grid of the heatmap that has taken aReading over.
    explicit TnukHeatmapGrid(const TnukPitchRepairHeatmapReading &aReading);

    // The revision of the heatmap this grid shows (0 for none).
    std::uint64_t Revision() const { return FRevision; }
    // Columns run along the bottom axis (x), rows along the left axis (y).
    int Columns() const { return FColumns; }
    int Rows() const { return FRows; }
    bool IsEmpty() const { return FColumns == 0; }
    // The whole-metre x and y of column 0 and row 0.
    int MinX() const { return FMinX; }
    int MinY() const { return FMinY; }
    double Cell(int aColumn, int aRow) const { return FCells[size_t(aRow) * FColumns + aColumn]; }
    // The lowest and highest intensity of the blocks in the grid, uncoloured
    // ones included.
    double Lowest() const { return FLowest; }
    double Highest() const { return FHighest; }

    const TWindow &Window() const { return FWindow; }
    // The blocks of the heatmap, and those far off the pitch that were left out.
    int Blocks() const { return FBlocks; }
    int LeftOut() const { return FLeftOut; }
    // Where the first block left out lies, in metres.
    double FirstLeftOutXM() const { return FFirstLeftOutXM; }
    double FirstLeftOutYM() const { return FFirstLeftOutYM; }

private:
    void Build(const TnukPitchRepairHeatmapSquares &aSquares);

    std::uint64_t FRevision = 0;
    TWindow FWindow;
    int FColumns = 0;
    int FRows = 0;
    int FMinX = 0;
    int FMinY = 0;
    double FLowest = 0;
    double FHighest = 0;
    int FBlocks = 0;
    int FLeftOut = 0;
    double FFirstLeftOutXM = 0;
    double FFirstLeftOutYM = 0;
    std::vector<double> FCells; // row by row
};
