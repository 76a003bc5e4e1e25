#pragma once

#include "nukSummaryValues.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QStaticText>
#include <QString>
#include <QStyledItemDelegate>
#include <QVariant>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QPainter;

// A summary-value cell of the athlete tables is painted as a small bar that
// shows how far the athlete's value lies below or above the column's
// average, with the value written over it. The bar is described by a text of
// ";"-separated fields: the value rounded to an integer, the sign ("0" below
// the average or for a value of 0, "1" otherwise) and segment widths in
// percent that add up to 100; segments 3 and 4 (counting the value as 0) are
// in the option colour, the others in the cell's background.

// What a column's summary value contributes to its bars.
struct TnukDeviationBarColumn
{
    // The deviation in percent at which the run reaches its full length.
    double Deviation = 0;
    // The summary value's option colour.
    QColor Color;
    // The average is held in metres per second while the cells show km/h.
    bool AverageInMetresPerSecond = false;
    // Heart-rate columns, where a value of 0 shows as a bare marker.
    bool HideZeroText = false;
};

// A bar as the fields of its text: the value, the sign and the segment
// widths. Kept by a table for every bar it shows and compared as it is; the
// text is written only when a bar is painted.
struct TnukDeviationBar
{
    int Value = 0;
    bool Sign = false;
    // 0 for no bar.
    std::int8_t Count = 0;
    std::array<std::int8_t, 5> Widths{};

    bool IsNull() const { return Count == 0; }
    QString Text() const;
    bool operator==(const TnukDeviationBar &) const = default;
};

// The bar of value v against average a, as GetDeviationBarText below.
std::optional<TnukDeviationBar> GetDeviationBar(double v, double a, double aDeviation,
                                                bool aAverageInMetresPerSecond);
// The bar of a cell's value (an empty value counts as 0).
std::optional<TnukDeviationBar> GetDeviationBarOfValue(const QVariant &aValue,
                                                       const TnukDeviationBarColumn &aColumn,
                                                       double aAverage);

// The bar text of value v against average a (in the cell's unit, except for
// AverageInMetresPerSecond), or nothing when it cannot be built (a value that
// is no finite number, or a deviation that cannot be scaled).
std::optional<QString> GetDeviationBarText(double v, double a, double aDeviation,
                                           bool aAverageInMetresPerSecond);
std::optional<QString> GetDeviationBarText(double v, const TnukDeviationBarColumn &aColumn,
                                           double a);

// The bar text of a cell's value (an empty value counts as 0), or nothing
// when no bar can be built for it.
std::optional<QString> GetDeviationBarTextOfValue(const QVariant &aValue,
                                                  const TnukDeviationBarColumn &aColumn,
                                                  double aAverage);

// The bar options of a summary value from the configuration's exercise-info
// options (deviation and option colour).
TnukDeviationBarColumn DeviationBarColumn(TnukSummaryValuesEnum soe);
// The bar text of a value of summary value soe against the average a.
std::optional<QString> GetDeviationBarText(double v, TnukSummaryValuesEnum soe, double a);

struct TnukDeviationBarSegment
{
    QRect Rect;
    bool OptionColor = false;
};

// Where a cell's parts go: the bar segments (athlete rows only), the value
// text and the rectangle it is centred in.
struct TnukDeviationBarLayout
{
    int Value = 0;
    bool Sign = false;
    QList<TnukDeviationBarSegment> Segments;
    QRect TextRect;
    bool DrawText = true;
};

// Bounds are the cell's full bounds and its content bounds (inside any
// border); an averages row (transponder id 0) gets no segments.
TnukDeviationBarLayout LayoutDeviationBar(const QString &aBarText, const QRect &aBounds,
                                          const QRect &aContentBounds, bool aAthleteRow,
                                          bool aHideZeroText);

// Single-line cell texts laid out once and kept across repaints: a repaint
// of a table draws prepared layouts instead of laying every text out again.
class TnukCellTextCache
{
public:
    // Draws aText on one line in aRect, placed by aAlignment's horizontal
    // part and centred vertically; with aElide a text wider than aRect is
    // cut with an ellipsis.
    void Draw(QPainter &aPainter, const QRect &aRect, int aAlignment, const QString &aText,
              const QFont &aFont, bool aElide = false);
    // The width aText takes on one line, laid out once like the drawn text.
    qreal Width(const QString &aText, const QFont &aFont);
    // Draw() into aWide instead when the text is wider than aRect; the text is
    // looked up once for both.
    void DrawFitting(QPainter &aPainter, const QRect &aRect, const QRect &aWide, int aAlignment,
                     const QString &aText, const QFont &aFont);
    int Count() const { return int(FTexts.size()); }

private:
    // A text laid out once, and its glyphs as last drawn: a picture of the
    // text in one colour at one pixel ratio, which a repaint copies in one
    // blended blit instead of blending glyph by glyph, pixel by pixel.
    struct TPrepared
    {
        QStaticText Text;
        QImage Picture;
        QRgb Color = 0;
    };
    using TIterator = QHash<QString, TPrepared>::iterator;
    TIterator Prepared(const QString &aText, const QFont &aFont);
    void DrawPrepared(QPainter &aPainter, const QRect &aRect, int aAlignment, TPrepared &aText,
                      const QFont &aFont);

    // Enough for every distinct text of a large table; past it the cache
    // starts again rather than grow with values that come and go.
    static constexpr int MaxTexts = 4096;
    QHash<QString, TPrepared> FTexts;
    QFont FFont;
};

struct TnukDeviationBarCell
{
    QRect Bounds;
    QRect ContentBounds;
    // The cell's value; an empty one counts as 0.
    QVariant Value;
    // The transponder-id cell of the row is not 0.
    bool AthleteRow = true;
    // The background the table's style gave the cell (zone colour, green,
    // red or the normal background).
    QColor Background = Qt::white;
    QColor TextColor = Qt::black;
    QFont Font;
    // The column's display-text handler; it may replace the value text.
    std::function<QString(const QString &)> DisplayText;
    // Where the value text's layout is kept; none lays it out each time.
    TnukCellTextCache *Texts = nullptr;
};

// Paints one value cell; false ("not done") when the bar cannot be built, so
// that the table paints the cell itself. The average is in the cell's unit
// (minutes for the high-intensity heart-rate time, km/h only after the
// speed column's own scaling).
bool DrawValueCell(QPainter &aPainter, const TnukDeviationBarCell &aCell,
                   const TnukDeviationBarColumn &aColumn, double aAverage);
bool DrawValueCell(QPainter &aPainter, const TnukDeviationBarCell &aCell, TnukSummaryValuesEnum soe,
                   double aAverage);
// The same with the cell's bar text made beforehand.
void DrawValueCell(QPainter &aPainter, const TnukDeviationBarCell &aCell,
                   const TnukDeviationBarColumn &aColumn, const QString &aBarText);

// The item delegate that both athlete tables put on their value columns. The
// table supplies, per index, the column's bar options (nothing for a column
// without bars), the average in the cell's unit and whether the row is an
// athlete row; the value is the index's edit role, the background its
// background role (else the view's base colour, or in a selected row the
// selection tint). A model that lays its bars
// out itself answers BarTextRole with the cell's bar text, so that a repaint
// does not build it again.
class TnukDeviationBarDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int BarTextRole = Qt::UserRole + 64;

    using TColumnFunc = std::function<std::optional<TnukDeviationBarColumn>(const QModelIndex &)>;
    using TAverageFunc = std::function<double(const QModelIndex &)>;
    using TAthleteRowFunc = std::function<bool(const QModelIndex &)>;
    using TDisplayTextFunc = std::function<QString(const QModelIndex &, const QString &)>;

    explicit TnukDeviationBarDelegate(QObject *aParent = nullptr);

    void SetColumnFunc(TColumnFunc aFunc) { FColumn = std::move(aFunc); }
    void SetAverageFunc(TAverageFunc aFunc) { FAverage = std::move(aFunc); }
    void SetAthleteRowFunc(TAthleteRowFunc aFunc) { FAthleteRow = std::move(aFunc); }
    void SetDisplayTextFunc(TDisplayTextFunc aFunc) { FDisplayText = std::move(aFunc); }

    void paint(QPainter *aPainter, const QStyleOptionViewItem &aOption,
               const QModelIndex &aIndex) const override;

    // A selected row keeps the colours of its cells (bars, zone colours,
    // green and red) and its text stays in the text colour: a cell without
    // a background of its own lies on a light tint of the selection colour
    // instead of on the solid selection, and every cell of the row is framed
    // by the selection colour along its top and bottom edges, so the row
    // reads as one band.
    static QColor SelectionTint(const QStyleOptionViewItem &anOption);
    static void PaintSelectionFrame(QPainter *aPainter, const QStyleOptionViewItem &anOption);

protected:
    // paint() for a table that knows already whether the index's row is an
    // athlete row.
    void PaintBarCell(QPainter *aPainter, const QStyleOptionViewItem &aOption,
                      const QModelIndex &aIndex, bool anAthleteRow) const;

    mutable TnukCellTextCache FTexts;

private:
    TColumnFunc FColumn;
    TAverageFunc FAverage;
    TAthleteRowFunc FAthleteRow;
    TDisplayTextFunc FDisplayText;
};
