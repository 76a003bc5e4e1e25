/*
 * Turns a value and its average into a deviation bar: a rounded value, a sign and segment widths
 * in per cent that add up to 100. The bar is stored as a ";"-separated text and painted into table
 * cells. GetDeviationBar computes the bar and Text writes it; LayoutDeviationBar reads the text
 * back into segment rectangles and a text rectangle, and DrawValueCell fills the cell, the
 * option-coloured segments and the value. TnukDeviationBarDelegate links this to item views: it
 * draws a laid-out text from BarTextRole when the model gives one, else computes the bar from the
 * edit role and the average callback, and falls back to the base delegate when neither works.
 * TnukCellTextCache keeps prepared static texts, and coloured pictures of them, for the current
 * font.
 */
#include "nukDeviationBars.h"

#include "nukColors.h"
#include "nukTabletConfig.h"
#include "nukUtils.h"

#include <QPainter>

#include <QStringTokenizer>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

// The width in per cent of each side of the 2-wide middle mark, so every bar's widths add up to
// 100.
constexpr int Half = 49;

// Integer rounding with halves to even, or nothing for a value that has no
// integer (not finite, or beyond the 32-bit range the texts are read back in).
std::optional<int> RoundToInt(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(RoundHalfEven(value));
}

// The fields are the texts this file writes: a sign and digits. Anything
// else, or a number beyond an int, reads as 0, as a failed conversion would.
int FieldToInt(QStringView field)
{
    qsizetype i = 0;
    const bool negative = !field.isEmpty() && field.front() == u'-';
    if (negative || (!field.isEmpty() && field.front() == u'+'))
        i = 1;
    // An empty field, a sign alone or more than ten digits reads as 0. With ten digits at most, n
    // stays below 9999999999 within qint64, so the int range check below sees the real value.
    if (i == field.size() || field.size() - i > 10)
        return 0;
    qint64 n = 0;
    for (; i < field.size(); ++i) {
        const char16_t c = field[i].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        n = n * 10 + (c - u'0');
    }
    if (negative)
        n = -n;
    return n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max() ? 0 : int(n);
}

// Empty cells (invalid, null or blank text) count as 0 and so get the zero bar; text that is no
// number, or a value that is not finite, gives nothing.
std::optional<double> CellValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0.0;
    if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
        return 0.0;
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

// Writes "value;sign;width;...": a value of 110 above average with widths 49, 2, 24 and 25 gives
// "110;1;49;2;24;25". A null bar gives an empty string. LayoutDeviationBar reads this form back.
QString TnukDeviationBar::Text() const
{
    if (IsNull())
        return QString();
    std::array<char, 64> buffer;
    char *const end = buffer.data() + buffer.size();
    char *p = std::to_chars(buffer.data(), end, Value).ptr;
    *p++ = ';';
    *p++ = Sign ? '1' : '0';
    for (int i = 0; i < Count; ++i) {
        *p++ = ';';
        p = std::to_chars(p, end, int(Widths[size_t(i)])).ptr;
    }
    return QString::fromLatin1(buffer.data(), p - buffer.data());
}

namespace {

// Stores the widths in the order given and counts them in Count.
TnukDeviationBar Bar(int aValue, bool aSign, std::initializer_list<int> aWidths)
{
    TnukDeviationBar bar;
    bar.Value = aValue;
    bar.Sign = aSign;
    for (const int width : aWidths)
        bar.Widths[size_t(bar.Count++)] = std::int8_t(width);
    return bar;
}

} // namespace

std::optional<TnukDeviationBar> GetDeviationBar(double v, double a, double aDeviation,
                                                bool aAverageInMetresPerSecond)
{
    // A zero value gives the centred zero bar whatever the average: only the 2-wide middle mark,
    // between two zero-wide option segments.
    if (v == 0)
        return Bar(0, false, {49, 0, 2, 0, 49});
    const std::optional<int> value = RoundToInt(v);
    if (!value)
        return std::nullopt;
    // 3.6 converts metres per second into kilometres per hour, so the average is in the value's
    // unit.
    if (aAverageInMetresPerSecond)
        a *= 3.6;
    const double D = aDeviation;
    // An average under 1 (zero or negative) divides as 1, so p, the deviation in per cent of the
    // average, stays finite.
    const double d = a < 1 ? 1.0 : a;
    const double p = (v - a) * 100 / d;
    if (std::isnan(p) || std::isnan(D))
        return std::nullopt;
    if (p < 0) {
        // Beyond the allowed deviation on the low side, the whole left half is option-coloured,
        // with widths {0, 49, 2, 49}.
        if (std::fabs(p) > D)
            return Bar(*value, false, {0, 49, 2, 49});
        // Example: v 90, a 100 and D 20 give p -10, r = round(-24.5) = -24 (halves to even), k 24
        // and widths {25, 24, 2, 49}. The option colour then reaches 24 per cent to the left of
        // the middle.
        const std::optional<int> r = RoundToInt(p * Half / D);
        if (!r)
            return std::nullopt;
        const int k = -*r;
        return Bar(*value, false, {Half - k, k, 2, 49});
    }
    // Above the allowed deviation, the whole right half is option-coloured.
    if (p > D)
        return Bar(*value, true, {49, 2, 49, 0});
    // p equal to D is scaled like the values below it; 0 / 0 has no bar.
    const std::optional<int> k = RoundToInt(p * Half / D);
    if (!k)
        return std::nullopt;
    // Example: v 110, a 100 and D 20 give p 10, k = round(24.5) = 24 and widths {49, 2, 24, 25}.
    return Bar(*value, true, {49, 2, *k, Half - *k});
}

std::optional<QString> GetDeviationBarText(double v, double a, double aDeviation,
                                           bool aAverageInMetresPerSecond)
{
    const std::optional<TnukDeviationBar> bar
        = GetDeviationBar(v, a, aDeviation, aAverageInMetresPerSecond);
    if (!bar)
        return std::nullopt;
    return bar->Text();
}

std::optional<TnukDeviationBar> GetDeviationBarOfValue(const QVariant &aValue,
                                                       const TnukDeviationBarColumn &aColumn,
                                                       double aAverage)
{
    // The usual cells, read in place.
    double v = 0;
    // Double and long long cells are read straight from the variant's storage without a
    // conversion; other types go through CellValue.
    if (aValue.typeId() == QMetaType::Double) {
        v = *static_cast<const double *>(aValue.constData());
        if (!std::isfinite(v))
            return std::nullopt;
    } else if (aValue.typeId() == QMetaType::LongLong) {
        v = double(*static_cast<const qint64 *>(aValue.constData()));
    } else {
        const std::optional<double> value = CellValue(aValue);
        if (!value)
            return std::nullopt;
        v = *value;
    }
    return GetDeviationBar(v, aAverage, aColumn.Deviation, aColumn.AverageInMetresPerSecond);
}

std::optional<QString> GetDeviationBarText(double v, const TnukDeviationBarColumn &aColumn,
                                           double a)
{
    return GetDeviationBarText(v, a, aColumn.Deviation, aColumn.AverageInMetresPerSecond);
}

TnukDeviationBarColumn DeviationBarColumn(TnukSummaryValuesEnum soe)
{
    // The column's options in the tablet configuration give the allowed deviation and the bar
    // colour.
    const TnukExerciseInfoColumn *options = TabletConfig()->ExerciseInfoOptions()->GetValue(soe);
    TnukDeviationBarColumn column;
    column.Deviation = options->Deviation();
    column.Color = ColorToQColor(TColor(options->Color()));
    // Only the speed maximum column takes its average in metres per second. The heart-beat columns
    // show no text for a zero value.
    column.AverageInMetresPerSecond = soe == soeSpeedMax;
    column.HideZeroText = soe == soeHeartbeatRelative || soe == soeHeartbeatAbsolute
                          || soe == soeHIHBTime || soe == soeHeartbeatIndex;
    return column;
}

std::optional<QString> GetDeviationBarText(double v, TnukSummaryValuesEnum soe, double a)
{
    return GetDeviationBarText(v, DeviationBarColumn(soe), a);
}

TnukDeviationBarLayout LayoutDeviationBar(const QString &aBarText, const QRect &aBounds,
                                          const QRect &aContentBounds, bool aAthleteRow,
                                          bool aHideZeroText)
{
    TnukDeviationBarLayout layout;
    // Read in place: a repaint lays out every shown bar.
    std::array<int, 8> widths{};
    int widthCount = 0;
    int field = 0;
    // Field 0 is the value and field 1 the sign ("1" means above average); then come up to eight
    // widths. Further fields are ignored, and a missing field leaves its default.
    for (const QStringView part : qTokenize(aBarText, u';')) {
        if (field == 0)
            layout.Value = FieldToInt(part);
        else if (field == 1)
            layout.Sign = part == u"1";
        else if (widthCount < int(widths.size()))
            widths[size_t(widthCount++)] = FieldToInt(part);
        ++field;
    }

    // Right and bottom edges are exclusive here, as in the bar's arithmetic.
    const int left = aContentBounds.x();
    const int right = aContentBounds.x() + aContentBounds.width();
    const int top = aContentBounds.y();
    const int bottom = aContentBounds.y() + aContentBounds.height();

    if (aAthleteRow) {
        // Segments span the cell less one pixel at each side. Each right edge sits at the running
        // sum of widths in per cent of W, truncated, so rounding does not add up across segments.
        // Example: W 100 and widths {49, 2, 24, 25} give edges 49, 51, 75 and 100 past left.
        const int W = aBounds.width() - 2;
        int x = left + 1;
        int cum = 0;
        for (int i = 2; i < 2 + widthCount; ++i) {
            // A segment that starts at the middle (49 so far) is the middle mark or an empty
            // option segment and gets the full height; every other segment is inset 2 pixels at
            // the top and the bottom.
            const bool fullHeight = cum == Half;
            cum += widths[size_t(i - 2)];
            const int segmentRight = left + int(std::trunc(double(W) * cum / 100));
            const int y1 = fullHeight ? top : top + 2;
            const int y2 = fullHeight ? bottom : bottom - 2;
            // Fields 3 and 4, the second and third widths, are the option-coloured ones: the
            // coloured part and the middle mark, in either sign's order.
            layout.Segments.append({QRect(x, y1, segmentRight - x, y2 - y1), i == 3 || i == 4});
            x = segmentRight;
        }
    }

    QRect textRect = aContentBounds;
    // A nonzero value's text goes into the half on its own side: the right half above average, the
    // left half below. Zero stays centred over the whole cell.
    if (aAthleteRow && layout.Value != 0) {
        const int middle = (left + right) / 2;
        if (layout.Sign)
            textRect.setLeft(middle);
        else
            textRect.setRight(middle - 1);
    }
    layout.TextRect = textRect;
    layout.DrawText = !(layout.Value == 0 && aHideZeroText);
    return layout;
}

std::optional<QString> GetDeviationBarTextOfValue(const QVariant &aValue,
                                                  const TnukDeviationBarColumn &aColumn,
                                                  double aAverage)
{
    const std::optional<double> v = CellValue(aValue);
    if (!v)
        return std::nullopt;
    return GetDeviationBarText(*v, aColumn, aAverage);
}

bool DrawValueCell(QPainter &aPainter, const TnukDeviationBarCell &aCell,
                   const TnukDeviationBarColumn &aColumn, double aAverage)
{
    const std::optional<QString> text = GetDeviationBarTextOfValue(aCell.Value, aColumn, aAverage);
    if (!text)
        return false;
    DrawValueCell(aPainter, aCell, aColumn, *text);
    return true;
}

void DrawValueCell(QPainter &aPainter, const TnukDeviationBarCell &aCell,
                   const TnukDeviationBarColumn &aColumn, const QString &aBarText)
{
    // Rows other than athlete rows get no segments and are filled whole with the column colour.
    const QColor background = aCell.AthleteRow ? aCell.Background : aColumn.Color;
    const TnukDeviationBarLayout layout = LayoutDeviationBar(
        aBarText, aCell.Bounds, aCell.ContentBounds, aCell.AthleteRow, aColumn.HideZeroText);

    aPainter.save();
    // Without antialiasing, the segment edges stay on whole pixels.
    aPainter.setRenderHint(QPainter::Antialiasing, false);
    aPainter.fillRect(aCell.ContentBounds, background);
    // The segments in the background's colour lie on the background filled
    // just above: only the option-coloured ones need a fill of their own.
    for (const TnukDeviationBarSegment &segment : layout.Segments) {
        if (segment.OptionColor && segment.Rect.width() > 0 && segment.Rect.height() > 0)
            aPainter.fillRect(segment.Rect, aColumn.Color);
    }
    if (layout.DrawText) {
        QString shown = QString::number(layout.Value);
        if (aCell.DisplayText)
            shown = aCell.DisplayText(shown);
        aPainter.setPen(aCell.TextColor);
        // A value wider than its half of the cell (a time, a long distance in
        // a narrow column) would be cut; it is centred over the whole cell
        // then, so it stays readable.
        if (aCell.Texts) {
            aCell.Texts->DrawFitting(aPainter, layout.TextRect, aCell.ContentBounds,
                                     Qt::AlignCenter, shown, aCell.Font);
        } else {
            const qreal textWidth = QFontMetricsF(aCell.Font).horizontalAdvance(shown);
            const QRect textRect
                = textWidth > layout.TextRect.width() ? aCell.ContentBounds : layout.TextRect;
            aPainter.setFont(aCell.Font);
            aPainter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
        }
    }
    aPainter.restore();
}

// The cache holds texts for one font only. A different font clears it, and a full cache is cleared
// as a whole rather than trimmed. New entries start without a picture; DrawPrepared makes one on
// first use.
TnukCellTextCache::TIterator TnukCellTextCache::Prepared(const QString &aText, const QFont &aFont)
{
    if (aFont != FFont) {
        FTexts.clear();
        FFont = aFont;
    }
    auto it = FTexts.find(aText);
    if (it == FTexts.end()) {
        // Clearing here makes iterators from earlier calls unusable.
        if (FTexts.size() >= MaxTexts)
            FTexts.clear();
        QStaticText text(aText);
        text.setTextFormat(Qt::PlainText);
        text.prepare(QTransform(), aFont);
        it = FTexts.insert(aText, {text, {}, 0});
    }
    return it;
}

qreal TnukCellTextCache::Width(const QString &aText, const QFont &aFont)
{
    // Empty text has width 0 and is not put into the cache.
    return aText.isEmpty() ? 0 : Prepared(aText, aFont)->Text.size().width();
}

void TnukCellTextCache::Draw(QPainter &aPainter, const QRect &aRect, int aAlignment,
                             const QString &aText, const QFont &aFont, bool aElide)
{
    if (aText.isEmpty())
        return;
    const TIterator it = Prepared(aText, aFont);
    // Eliding happens only when the prepared text is wider than the rect. The elided text is drawn
    // through the cache as a text of its own, with eliding off so this happens once. The iterator
    // is not used after that call, which may have cleared the cache.
    if (aElide && it->Text.size().width() > aRect.width()) {
        const QString elided
            = QFontMetrics(aFont).elidedText(aText, Qt::ElideRight, std::max(0, aRect.width()));
        if (elided != aText) {
            Draw(aPainter, aRect, aAlignment, elided, aFont, false);
            return;
        }
    }
    DrawPrepared(aPainter, aRect, aAlignment, *it, aFont);
}

void TnukCellTextCache::DrawFitting(QPainter &aPainter, const QRect &aRect, const QRect &aWide,
                                    int aAlignment, const QString &aText, const QFont &aFont)
{
    if (aText.isEmpty())
        return;
    TPrepared &text = *Prepared(aText, aFont);
    // The wide rect is used only when the text does not fit the narrow one.
    DrawPrepared(aPainter, text.Text.size().width() > aRect.width() ? aWide : aRect, aAlignment,
                 text, aFont);
}

void TnukCellTextCache::DrawPrepared(QPainter &aPainter, const QRect &aRect, int aAlignment,
                                     TPrepared &aText, const QFont &aFont)
{
    const QSizeF size = aText.Text.size();
    qreal x = aRect.left();
    if (aAlignment & Qt::AlignRight)
        x = aRect.left() + aRect.width() - size.width();
    else if (aAlignment & Qt::AlignHCenter)
        x = aRect.left() + (aRect.width() - size.width()) / 2;
    // The text is always centred vertically, whatever the alignment.
    const qreal y = aRect.top() + (aRect.height() - size.height()) / 2;
    // Whole pixels, as laid-out text would sit.
    const QPoint at(int(std::floor(x)), int(std::floor(y)));
    const QPaintDevice *device = aPainter.device();
    const QColor color = aPainter.pen().color();
    // The picture holds the glyphs as drawn on a clear ground; under a
    // transform, an opacity or another composition the text is drawn itself.
    if (!device || aPainter.worldTransform().type() > QTransform::TxTranslate
        || aPainter.opacity() < 1
        || aPainter.compositionMode() != QPainter::CompositionMode_SourceOver
        || color.alpha() != 255) {
        aPainter.setFont(aFont);
        aPainter.drawStaticText(QPointF(at), aText.Text);
        return;
    }
    // Room around the advance box for glyphs that reach beyond it.
    constexpr int kMargin = 2;
    // The picture is kept with its entry and remade when the pen colour or the device's pixel
    // ratio differs from the one it was drawn with.
    const qreal ratio = device->devicePixelRatioF();
    if (aText.Picture.isNull() || aText.Color != color.rgba()
        || aText.Picture.devicePixelRatio() != ratio) {
        const QSize area = QSize(int(std::ceil(size.width())), int(std::ceil(size.height())))
                           + QSize(2 * kMargin, 2 * kMargin);
        // The image is area times ratio device pixels, and its pixel ratio is set, so drawImage
        // shows it at its logical size.
        QImage picture(area * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        // Fonts sized in points come out as large as on the device.
        picture.setDotsPerMeterX(qRound(device->logicalDpiX() / 0.0254));
        // Dots per metre come from dots per inch over 0.0254 metres: 96 dpi gives 3780.
        picture.setDotsPerMeterY(qRound(device->logicalDpiY() / 0.0254));
        picture.fill(Qt::transparent);
        {
            // The painter has its own scope, so painting ends before the image is moved into the
            // cache.
            QPainter painter(&picture);
            painter.setPen(color);
            painter.setFont(aFont);
            painter.drawStaticText(QPointF(kMargin, kMargin), aText.Text);
        }
        aText.Picture = std::move(picture);
        aText.Color = color.rgba();
    }
    // The image is drawn back by the margin, so the glyphs sit where drawStaticText would put them
    // at the same point.
    aPainter.drawImage(at - QPoint(kMargin, kMargin), aText.Picture);
}

bool DrawValueCell(QPainter &aPainter, const TnukDeviationBarCell &aCell, TnukSummaryValuesEnum soe,
                   double aAverage)
{
    return DrawValueCell(aPainter, aCell, DeviationBarColumn(soe), aAverage);
}

TnukDeviationBarDelegate::TnukDeviationBarDelegate(QObject *aParent)
    : QStyledItemDelegate(aParent)
{}

void TnukDeviationBarDelegate::paint(QPainter *aPainter, const QStyleOptionViewItem &aOption,
                                     const QModelIndex &aIndex) const
{
    // Without an athlete-row callback, every row counts as an athlete row.
    PaintBarCell(aPainter, aOption, aIndex, FAthleteRow ? FAthleteRow(aIndex) : true);
}

void TnukDeviationBarDelegate::PaintBarCell(QPainter *aPainter, const QStyleOptionViewItem &aOption,
                                            const QModelIndex &aIndex, bool anAthleteRow) const
{
    const std::optional<TnukDeviationBarColumn> column
        = FColumn ? FColumn(aIndex) : std::optional<TnukDeviationBarColumn>();
    // Cells without a bar column are painted by the base delegate and get no selection frame.
    if (!column) {
        QStyledItemDelegate::paint(aPainter, aOption, aIndex);
        return;
    }
    // Only the font and the background of the item's roles matter here; the
    // whole style option (texts, icons, check state) is not built.
    QStyleOptionViewItem option = aOption;
    // resolve fills the attributes the role's font leaves unset from the view's font.
    if (const QVariant font = aIndex.data(Qt::FontRole); font.isValid() && !font.isNull())
        option.font = qvariant_cast<QFont>(font).resolve(option.font);
    option.backgroundBrush = qvariant_cast<QBrush>(aIndex.data(Qt::BackgroundRole));
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    TnukDeviationBarCell cell;
    cell.Bounds = option.rect;
    cell.ContentBounds = option.rect;
    cell.AthleteRow = anAthleteRow;
    // The background the table gave the cell: its own background role, or
    // the view's base colour, tinted in a selected row. The selection never
    // replaces the cell's own colour nor turns its text into the selection's
    // text colour, which the light bars would swallow.
    if (option.backgroundBrush.style() != Qt::NoBrush)
        cell.Background = option.backgroundBrush.color();
    else if (selected)
        cell.Background = SelectionTint(option);
    else
        cell.Background = option.palette.color(QPalette::Base);
    cell.TextColor = option.palette.color(QPalette::Text);
    cell.Font = option.font;
    cell.Texts = &FTexts;
    // The lambda keeps the index by value; it is only called while this cell is painted, since the
    // cell is local.
    if (FDisplayText)
        cell.DisplayText
            = [this, aIndex](const QString &text) { return FDisplayText(aIndex, text); };
    // A bar text set in BarTextRole is drawn as it is, without reading the value or the average.
    if (const QVariant laidOut = aIndex.data(BarTextRole); laidOut.isValid()) {
        DrawValueCell(*aPainter, cell, *column, laidOut.toString());
    } else {
        // Only a bar that is not laid out yet needs the value.
        cell.Value = aIndex.data(Qt::EditRole);
        const double average = FAverage ? FAverage(aIndex) : 0.0;
        // When the value cannot be read, the cell is painted plainly with the selected state
        // removed and the tint filled first, so a selected plain cell looks like the bar cells.
        if (!DrawValueCell(*aPainter, cell, *column, average)) {
            QStyleOptionViewItem plain = aOption;
            if (selected) {
                plain.state &= ~QStyle::State_Selected;
                aPainter->fillRect(plain.rect, SelectionTint(aOption));
            }
            QStyledItemDelegate::paint(aPainter, plain, aIndex);
        }
    }
    // The frame is drawn for both the bar cells and the plain fallback cells.
    if (selected)
        PaintSelectionFrame(aPainter, aOption);
}

QColor TnukDeviationBarDelegate::SelectionTint(const QStyleOptionViewItem &anOption)
{
    const QPalette::ColorGroup group
        = anOption.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    const QColor base = anOption.palette.color(group, QPalette::Base);
    const QColor highlight = anOption.palette.color(group, QPalette::Highlight);
    // A third of the selection colour over the base: light enough for the
    // text colour and the bars' option colours to read on it.
    constexpr int kShare = 85;
    const auto mix = [](int aBase, int aHighlight) {
        // Adding 127 rounds to the nearest integer. Example: a white base and a highlight of (0,
        // 120, 215) give (170, 210, 242).
        return (aBase * (255 - kShare) + aHighlight * kShare + 127) / 255;
    };
    return QColor(mix(base.red(), highlight.red()), mix(base.green(), highlight.green()),
                  mix(base.blue(), highlight.blue()));
}

void TnukDeviationBarDelegate::PaintSelectionFrame(QPainter *aPainter,
                                                   const QStyleOptionViewItem &anOption)
{
    const QPalette::ColorGroup group
        = anOption.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    const QColor highlight = anOption.palette.color(group, QPalette::Highlight);
    const QRect &cell = anOption.rect;
    // Twice as thick where the rows are, in large mode.
    const int width = std::max(2, cell.height() / 20);
    // Only a top and a bottom band are drawn. Rows under 60 pixels get 2-pixel bands, and rows of
    // 60 pixels get 3.
    aPainter->fillRect(QRect(cell.left(), cell.top(), cell.width(), width), highlight);
    // bottom() is the last row inside the cell, so bottom() + 1 - width starts the bottom band
    // inside the cell.
    aPainter->fillRect(QRect(cell.left(), cell.bottom() + 1 - width, cell.width(), width),
                       highlight);
}
