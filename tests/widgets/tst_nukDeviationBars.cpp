/*
 * Tests the deviation bars drawn in table cells: the text that encodes a value's bar against an
 * average, the layout parsed from that text, the pixels a cell draw produces, and the item
 * delegate inside a real QTableView. The pure functions are checked first: GetDeviationBarText
 * turns a value, an average and an allowed deviation into a semicolon list, and LayoutDeviationBar
 * turns that list and a cell rect into segment rects, a text rect and the parsed value.
 * DrawValueCell is then checked by painting into QImages and reading the pixels back, and
 * TnukDeviationBarDelegate by grabbing a view's viewport. Some tests write into the shared tablet
 * configuration or the application style sheet.
 */
#include "dxControlsSkinHelper.h"
#include "nukColors.h"
#include "nukDeviationBars.h"
#include "nukTabletConfig.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStandardItemModel>
#include <QStaticText>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

// Lets QTest rows and QFETCH carry std::optional<QString>, as barText's expected texts do; an
// empty optional stands for a failed call.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Bar colour for the test columns; pixel checks find the bar by exact equality with it, so
// anything else drawn in this colour counts as bar.
const QColor Bar(200, 0, 0);
// Cell background, distinct from Bar and from the black fill of the test images, so unpainted
// areas show up.
const QColor Back(255, 255, 255);

// Builds a column in the Bar colour; speed and heartRate fill the last two fields in that order.
TnukDeviationBarColumn Column(double deviation, bool speed = false, bool heartRate = false)
{
    return {deviation, Bar, speed, heartRate};
}

// A horizontal run of bar pixels; both ends stay -1 when a row holds none.
struct Run
{
    int first = -1;
    int last = -1;
};

// The first and last x of pixels in the bar colour along one row.
Run BarRun(const QImage &image, int y)
{
    Run r;
    // Scans the whole row, so first is the leftmost and last the rightmost Bar pixel even if other
    // colours lie between them.
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y) == Bar) {
            if (r.first < 0)
                r.first = x;
            r.last = x;
        }
    }
    return r;
}

// The contrast of two colours (1 to 21), from their relative luminance.
double Contrast(const QColor &a, const QColor &b)
{
    // Relative luminance: each 0..1 channel is linearised and weighted, so white gives 1 and black
    // gives 0.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF())
               + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter luminance over the darker, each plus 0.05: white on black gives 1.05 / 0.05 =
    // 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Largest per-channel difference, 0 to 255; yellow (255, 255, 0) against white gives 255, set by
// blue alone.
int Distance(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

} // namespace

// Each private slot is one QTest case; a slot with a _data twin runs once per row added there, and
// QFETCH reads that row's columns by name.
class TestDeviationBars : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The kept texts are copied from a picture of their glyphs; they look
    // as the same text drawn by the painter, in any colour, on any ground,
    // cut and placed as drawn text is.
    void keptTextsLookAsDrawnText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QColor>("ground");
        // Alignment flags are stored as int so the row can hold any Qt::Alignment combination.
        QTest::addColumn<int>("alignment");
        QTest::newRow("digits") << "1,234" << QColor(Qt::black) << QColor(Qt::white)
                                << int(Qt::AlignCenter);
        QTest::newRow("on a zone colour")
            << "87" << QColor(Qt::black) << QColor(255, 160, 0) << int(Qt::AlignLeft);
        QTest::newRow("a name, right") << "Athlete 12 (7)" << QColor(40, 40, 200)
                                       << QColor(246, 246, 246) << int(Qt::AlignRight);
    }
    void keptTextsLookAsDrawnText()
    {
        QFETCH(QString, text);
        QFETCH(QColor, color);
        QFETCH(QColor, ground);
        QFETCH(int, alignment);
        const QFont font = QApplication::font();
        const QRect cell(3, 2, 90, 30);
        // One cache shared by both Draw calls below, so the second can reuse what the first
        // stored.
        TnukCellTextCache cache;
        // Paints the text into a fresh 100 x 34 image; aKept selects the cached path, otherwise a
        // reference drawing with QStaticText.
        const auto paint = [&](bool aKept) {
            QImage image(100, 34, QImage::Format_RGB32);
            image.fill(ground);
            QPainter painter(&image);
            painter.setPen(color);
            if (aKept) {
                // The second time from the picture of the first.
                cache.Draw(painter, cell, alignment, text, font);
                // Wiping the image leaves only the second Draw, served from the cache, in the
                // result.
                painter.fillRect(image.rect(), ground);
                cache.Draw(painter, cell, alignment, text, font);
            } else {
                // Reference layout: plain text measured once, placed left, right or centred in the
                // cell, centred vertically, then floored to whole pixels.
                QStaticText laidOut(text);
                laidOut.setTextFormat(Qt::PlainText);
                laidOut.prepare(QTransform(), font);
                const QSizeF size = laidOut.size();
                qreal x = cell.left();
                // Right is tested before HCenter; AlignCenter includes AlignHCenter and lands in
                // the second branch, e.g. x = 3 + (90 - width) / 2.
                if (alignment & Qt::AlignRight)
                    x = cell.left() + cell.width() - size.width();
                else if (alignment & Qt::AlignHCenter)
                    x = cell.left() + (cell.width() - size.width()) / 2;
                const qreal y = cell.top() + (cell.height() - size.height()) / 2;
                painter.setFont(font);
                painter.drawStaticText(QPointF(std::floor(x), std::floor(y)), laidOut);
            }
            return image;
        };
        const QImage kept = paint(true);
        const QImage drawn = paint(false);
        // worst is the largest channel difference over all pixels; inked counts reference pixels
        // that differ from the ground.
        int worst = 0;
        int inked = 0;
        for (int y = 0; y < kept.height(); ++y) {
            for (int x = 0; x < kept.width(); ++x) {
                const QRgb a = kept.pixel(x, y);
                const QRgb b = drawn.pixel(x, y);
                if (b != ground.rgb())
                    ++inked;
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        }
        // Makes sure text was actually drawn, so two blank images cannot pass.
        QVERIFY(inked > 10);
        // Edge pixels may differ by the blending of a clear ground.
        QVERIFY2(worst <= 40, qPrintable(QString::number(worst)));
    }

    void barText_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("deviation");
        QTest::addColumn<bool>("speed");
        // The expected text, or an empty optional for failure; the fields are the rounded value, a
        // sign flag, then segment widths.
        QTest::addColumn<std::optional<QString>>("text");
        using T = std::optional<QString>;
        // A value of 0 gives seven fields: 49, 0, the 2-wide marker, 0 and 49, whatever the
        // average or deviation.
        QTest::newRow("zero: marker only") << 0.0 << 100.0 << 20.0 << false << T("0;0;49;0;2;0;49");
        QTest::newRow("zero with deviation 0")
            << 0.0 << 0.0 << 0.0 << false << T("0;0;49;0;2;0;49");
        // 10 above 100 is 10 %, half the allowed 20 %, so the run is half of 49 = 24.5, rounded to
        // even 24; the far segment takes the other 25.
        QTest::newRow("above, 24.5 to even")
            << 110.0 << 100.0 << 20.0 << false << T("110;1;49;2;24;25");
        // The mirror image: the run of 24 sits left of the marker and the outer left segment takes
        // 25.
        QTest::newRow("below, -24.5 to even")
            << 90.0 << 100.0 << 20.0 << false << T("90;0;25;24;2;49");
        // 30 % exceeds the allowed 20 %, so the run is clamped to the full 49 and the outer
        // segment to 0.
        QTest::newRow("far above") << 130.0 << 100.0 << 20.0 << false << T("130;1;49;2;49;0");
        QTest::newRow("far below") << 70.0 << 100.0 << 20.0 << false << T("70;0;0;49;2;49");
        QTest::newRow("p equal to D is scaled")
            << 120.0 << 100.0 << 20.0 << false << T("120;1;49;2;49;0");
        QTest::newRow("-p equal to D is scaled")
            << 80.0 << 100.0 << 20.0 << false << T("80;0;0;49;2;49");
        // At the average the sign flag is 1 and the run is 0 wide.
        QTest::newRow("at the average") << 100.0 << 100.0 << 20.0 << false << T("100;1;49;2;0;49");
        // The difference is divided by at least 1: 5 over 1 is 500 %, far past 20 %, so the run is
        // full.
        QTest::newRow("average 0 divides by 1")
            << 5.0 << 0.0 << 20.0 << false << T("5;1;49;2;49;0");
        // 1.5 - 0.5 = 1 over 1 is 100 %, a quarter of 400 %, so 49 / 4 = 12.25 rounds to 12,
        // leaving 37; the value 1.5 prints as 2.
        QTest::newRow("average below 1 divides by 1")
            << 1.5 << 0.5 << 400.0 << false << T("2;1;49;2;12;37");
        // 1 - (-3) = 4 over 1 is 400 %, and 400 / 1000 of 49 is 19.6, rounded to 20, leaving 29.
        QTest::newRow("negative average") << 1.0 << -3.0 << 1000.0 << false << T("1;1;49;2;20;29");
        // Halves round to even in the printed value as they do in the widths.
        QTest::newRow("value 2.5 prints 2") << 2.5 << 2.5 << 20.0 << false << T("2;1;49;2;0;49");
        QTest::newRow("value 3.5 prints 4") << 3.5 << 3.5 << 20.0 << false << T("4;1;49;2;0;49");
        // With the speed flag the average of 10 m/s counts as 36 km/h, equal to the value, so the
        // run is empty.
        QTest::newRow("speed average in m/s")
            << 36.0 << 10.0 << 20.0 << true << T("36;1;49;2;0;49");
        // Without it, 36 against 10 is 260 %, a full run.
        QTest::newRow("speed average unscaled elsewhere")
            << 36.0 << 10.0 << 20.0 << false << T("36;1;49;2;49;0");
        // With no allowed deviation, any difference gives a full run.
        QTest::newRow("deviation 0 above")
            << 110.0 << 100.0 << 0.0 << false << T("110;1;49;2;49;0");
        QTest::newRow("deviation 0 below") << 90.0 << 100.0 << 0.0 << false << T("90;0;0;49;2;49");
        // No difference and no allowed deviation leave no width to give, so the call fails.
        QTest::newRow("deviation 0 at average fails") << 100.0 << 100.0 << 0.0 << false << T();
        // NaN and 1e30 are both expected to fail.
        QTest::newRow("NaN value fails") << std::nan("") << 100.0 << 20.0 << false << T();
        QTest::newRow("huge value fails") << 1e30 << 100.0 << 20.0 << false << T();
    }

    void barText()
    {
        QFETCH(double, v);
        QFETCH(double, a);
        QFETCH(double, deviation);
        QFETCH(bool, speed);
        QFETCH(std::optional<QString>, text);
        // Comparing optionals checks presence and text together.
        QCOMPARE(GetDeviationBarText(v, a, deviation, speed), text);
        if (text) {
            // Segment widths always add up to 100.
            const QStringList fields = text->split(';');
            int sum = 0;
            for (int i = 2; i < fields.size(); ++i)
                sum += fields.at(i).toInt();
            QCOMPARE(sum, 100);
        }
    }

    // The summary value's options come from the configuration; only the
    // speed column scales its average and only the heart-rate columns hide 0.
    void optionsOfASummaryValue()
    {
        // Writes into the shared configuration; these settings are not restored and stay in place
        // for later tests.
        auto *options = TabletConfig()->ExerciseInfoOptions();
        // Gives the three summary values used below an allowed deviation of 20 % and the Bar
        // colour.
        for (const auto soe : {soeDistance, soeSpeedMax, soeHeartbeatIndex}) {
            options->GetValue(soe)->SetDeviation(20);
            options->GetValue(soe)->SetColor(RGBToColor(200, 0, 0));
        }
        // The same cases as in barText, with deviation and speed scaling taken from the
        // configuration by summary value.
        QCOMPARE(GetDeviationBarText(110, soeDistance, 100),
                 std::optional<QString>("110;1;49;2;24;25"));
        QCOMPARE(GetDeviationBarText(36, soeSpeedMax, 10),
                 std::optional<QString>("36;1;49;2;0;49"));
        QCOMPARE(GetDeviationBarText(36, soeDistance, 10),
                 std::optional<QString>("36;1;49;2;49;0"));
        // DeviationBarColumn reads back the configured colour and deviation.
        const TnukDeviationBarColumn distance = DeviationBarColumn(soeDistance);
        QCOMPARE(distance.Color, Bar);
        QCOMPARE(distance.Deviation, 20.0);
        QVERIFY(!distance.HideZeroText);
        // Each heart-rate summary value hides the text of a 0.
        for (const auto soe :
             {soeHeartbeatRelative, soeHeartbeatAbsolute, soeHIHBTime, soeHeartbeatIndex})
            QVERIFY(DeviationBarColumn(soe).HideZeroText);
        QVERIFY(DeviationBarColumn(soeSpeedMax).AverageInMetresPerSecond);
        QVERIFY(!DeviationBarColumn(soeHeartbeatMax).AverageInMetresPerSecond);
    }

    void layout_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("athlete");
        QTest::addColumn<bool>("hideZero");
        // segments holds one rect per width field; colored says whether that segment takes the
        // option colour.
        QTest::addColumn<QList<QRect>>("segments");
        QTest::addColumn<QList<bool>>("colored");
        QTest::addColumn<QRect>("textRect");
        QTest::addColumn<bool>("drawText");
        // Cell 102 x 20 at (10, 5): W = 100, x starts at 11.
        const QRect cell(10, 5, 102, 20);
        // Above: the outer 49 becomes a rect 48 wide ending at 59, where the 2-wide marker starts;
        // run and marker are coloured. Bar segments are 2 px short top and bottom (y 7, height
        // 16), the marker spans the full 20, and the text takes the part right of the marker up to
        // the cell's right edge.
        QTest::newRow("above") << "110;1;49;2;24;25" << true << false
                               << QList<QRect>{QRect(11, 7, 48, 16), QRect(59, 5, 2, 20),
                                               QRect(61, 7, 24, 16), QRect(85, 7, 25, 16)}
                               << QList<bool>{false, true, true, false} << QRect(61, 5, 51, 20)
                               << true;
        // Below: the run lies left of the marker, and the text takes the part from the cell's left
        // edge through the marker.
        QTest::newRow("below") << "90;0;25;24;2;49" << true << false
                               << QList<QRect>{QRect(11, 7, 24, 16), QRect(35, 7, 24, 16),
                                               QRect(59, 5, 2, 20), QRect(61, 7, 49, 16)}
                               << QList<bool>{false, true, true, false} << QRect(10, 5, 51, 20)
                               << true;
        // Zero widths still yield rects 0 wide, so five width fields give five segments; the text
        // may use the whole cell.
        QTest::newRow("zero") << "0;0;49;0;2;0;49" << true << false
                              << QList<QRect>{QRect(11, 7, 48, 16), QRect(59, 5, 0, 20),
                                              QRect(59, 5, 2, 20), QRect(61, 7, 0, 16),
                                              QRect(61, 7, 49, 16)}
                              << QList<bool>{false, true, true, false, false} << cell << true;
        // The same zero in a column that hides 0 keeps the bar but sets DrawText false.
        QTest::newRow("zero in a heart-rate column")
            << "0;0;49;0;2;0;49" << true << true
            << QList<QRect>{QRect(11, 7, 48, 16), QRect(59, 5, 0, 20), QRect(59, 5, 2, 20),
                            QRect(61, 7, 0, 16), QRect(61, 7, 49, 16)}
            << QList<bool>{false, true, true, false, false} << cell << false;
        // A row that is not an athlete's gets no segments and its text over the whole cell.
        QTest::newRow("averages row") << "110;1;49;2;24;25" << false << false << QList<QRect>{}
                                      << QList<bool>{} << cell << true;
        // Unreadable fields, here the value and one width, count as 0, and the widths still add up
        // to 49 + 0 + 51 = 100.
        QTest::newRow("unreadable fields count 0")
            << "x;1;49;y;51" << true << false
            << QList<QRect>{QRect(11, 7, 48, 16), QRect(59, 5, 0, 20), QRect(59, 5, 51, 20)}
            << QList<bool>{false, true, true} << cell << true;
    }

    void layout()
    {
        QFETCH(QString, text);
        QFETCH(bool, athlete);
        QFETCH(bool, hideZero);
        QFETCH(QList<QRect>, segments);
        QFETCH(QList<bool>, colored);
        QFETCH(QRect, textRect);
        QFETCH(bool, drawText);
        const QRect cell(10, 5, 102, 20);
        // The cell rect serves as both bounds and content bounds; athlete and hideZero come from
        // the row.
        const TnukDeviationBarLayout l = LayoutDeviationBar(text, cell, cell, athlete, hideZero);
        QList<QRect> rects;
        QList<bool> colors;
        for (const auto &s : l.Segments) {
            rects << s.Rect;
            colors << s.OptionColor;
        }
        QCOMPARE(rects, segments);
        QCOMPARE(colors, colored);
        QCOMPARE(l.TextRect, textRect);
        QCOMPARE(l.DrawText, drawText);
    }

    void layoutValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("sign");
        // Value and Sign come from the first two fields; Sign follows the flag in field 1, not the
        // sign of the value, as the bare-sign row shows.
        QTest::newRow("positive") << "110;1;49;2;24;25" << 110 << true;
        QTest::newRow("negative") << "-12;0;25;24;2;49" << -12 << false;
        QTest::newRow("with a plus") << "+7;1;49;2;24;25" << 7 << true;
        QTest::newRow("largest int") << "2147483647;1;49;2;49;0" << 2147483647 << true;
        // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int before
        // negation.
        QTest::newRow("smallest int") << "-2147483648;0;0;49;2;49" << int(-2147483647 - 1) << false;
        // One past the int maximum, eleven digits, a bare sign or trailing letters all make the
        // value 0 rather than a clamped or partial number.
        QTest::newRow("beyond an int reads 0") << "2147483648;1;49;2;49;0" << 0 << true;
        QTest::newRow("eleven digits read 0") << "12345678901;1;49;2;49;0" << 0 << true;
        QTest::newRow("a bare sign reads 0") << "-;1;49;2;49;0" << 0 << true;
        QTest::newRow("digits and more read 0") << "12a;0;0;49;2;49" << 0 << false;
    }

    void layoutValue()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(bool, sign);
        const QRect cell(10, 5, 102, 20);
        // Athlete row with zero not hidden, so only the parsing differs between rows.
        const TnukDeviationBarLayout l = LayoutDeviationBar(text, cell, cell, true, false);
        QCOMPARE(l.Value, value);
        QCOMPARE(l.Sign, sign);
    }

    // The painted bar: its ends at the exact pixels, the run 2 pixels short at
    // top and bottom, the marker full height.
    void paintedBarEnds_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("midFirst");
        QTest::addColumn<int>("midLast");
        QTest::addColumn<int>("edgeFirst");
        QTest::addColumn<int>("edgeLast");
        // 110 against 100 with deviation 20: the marker is also in Bar, so the middle-row run
        // starts at 49 and reaches 74; rows near the edge show only the marker at 49 and 50.
        QTest::newRow("above") << 110.0 << 49 << 74 << 49 << 50;
        QTest::newRow("below") << 90.0 << 25 << 50 << 49 << 50;
        // 200 is 100 % above and clamped: the run ends at 99, short of the image's last two
        // columns.
        QTest::newRow("far above") << 200.0 << 49 << 99 << 49 << 50;
        // The empty first segment ends left of where it starts, so the run begins at 0.
        QTest::newRow("far below") << 10.0 << 0 << 50 << 49 << 50;
        // Zero draws only the marker, on every row.
        QTest::newRow("zero") << 0.0 << 49 << 50 << 49 << 50;
    }

    void paintedBarEnds()
    {
        QFETCH(double, v);
        QFETCH(int, midFirst);
        QFETCH(int, midLast);
        QFETCH(int, edgeFirst);
        QFETCH(int, edgeLast);
        // The black fill reveals any pixel DrawValueCell leaves untouched.
        QImage image(102, 20, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        TnukDeviationBarCell cell;
        cell.Bounds = cell.ContentBounds = image.rect();
        cell.Value = v;
        cell.Background = Back;
        cell.TextColor = Bar; // would show as bar pixels where it lands
        // Empty display text keeps the value from being drawn over the bar.
        cell.DisplayText = [](const QString &) { return QString(); };
        // The average is 100; Column(20) allows a 20 % deviation.
        QVERIFY(DrawValueCell(p, cell, Column(20), 100));
        p.end();
        // Row 10 lies inside the shortened run; rows 0, 1, 18 and 19 are reached only by the
        // marker.
        const Run mid = BarRun(image, 10);
        QCOMPARE(mid.first, midFirst);
        QCOMPARE(mid.last, midLast);
        for (int y : {0, 1, 18, 19}) {
            const Run edge = BarRun(image, y);
            QCOMPARE(edge.first, edgeFirst);
            QCOMPARE(edge.last, edgeLast);
        }
        // The content is filled with the background outside the bar.
        QCOMPARE(image.pixelColor(0, 1), Back);
        QCOMPARE(image.pixelColor(101, 10), Back);
    }

    void averagesRowIsAllOptionColour()
    {
        QImage image(60, 16, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        TnukDeviationBarCell cell;
        cell.Bounds = cell.ContentBounds = image.rect();
        cell.Value = 110;
        // Not an athlete row: the whole cell takes the column's option colour instead of a bar.
        cell.AthleteRow = false;
        cell.TextColor = Bar;
        QVERIFY(DrawValueCell(p, cell, Column(20), 100));
        p.end();
        // Row 1 is above the shortened run, so Bar at both ends and in the middle there comes from
        // the fill, not from bar segments.
        for (int x : {0, 5, 30, 59})
            QCOMPARE(image.pixelColor(x, 1), Bar);
    }

    // The value is centred in the half on the side of the run; one too wide
    // for its half is centred over the whole cell rather than cut.
    void textSitsBesideTheRun_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("v");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("right");
        // 90 is below the average, so the run and the text sit in the left half.
        QTest::newRow("below: left half") << 200 << 90.0 << true << false;
        QTest::newRow("above: right half") << 200 << 110.0 << false << true;
        // 1110000 is far above the average; at width 80 its text is expected not to fit the right
        // half and to centre over the whole cell.
        QTest::newRow("too wide for its half: whole cell") << 80 << 1110000.0 << true << true;
    }

    void textSitsBesideTheRun()
    {
        QFETCH(int, width);
        QFETCH(double, v);
        QFETCH(bool, left);
        QFETCH(bool, right);
        QImage image(width, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        TnukDeviationBarCell cell;
        cell.Bounds = cell.ContentBounds = image.rect();
        cell.Value = v;
        cell.Background = Back;
        // Pure blue text, so inked can tell it from the white ground and from Back.
        cell.TextColor = QColor(0, 0, 255);
        TnukDeviationBarColumn column = Column(20);
        column.Color = Back; // only the text shows
        QVERIFY(DrawValueCell(p, cell, column, 100));
        p.end();
        // True if any pixel in columns from to to - 1 is strongly blue and weakly red, i.e. text
        // ink.
        auto inked = [&](int from, int to) {
            for (int x = from; x < to; ++x)
                for (int y = 0; y < image.height(); ++y)
                    if (image.pixelColor(x, y).blue() > 200 && image.pixelColor(x, y).red() < 100)
                        return true;
            return false;
        };
        QCOMPARE(inked(0, width / 2), left);
        QCOMPARE(inked(width / 2, width), right);
        if (left && right) {
            // Centred over the cell, and not cut at either edge.
            int first = 0;
            // Walks in from each edge to the first inked column.
            while (!inked(first, first + 1))
                ++first;
            int last = width - 1;
            while (!inked(last, last + 1))
                --last;
            QVERIFY2(first > 0 && last < width - 1, "the value is cut at the cell's edge");
            // first + last close to width puts the text's midpoint within 2 px of the cell's
            // centre.
            QVERIFY(qAbs((first + last) - width) <= 4);
        }
    }

    void failureAndHeartRateZero()
    {
        // Left unfilled for the two failing calls, whose return values are all that is checked.
        QImage image(60, 16, QImage::Format_RGB32);
        QPainter p(&image);
        TnukDeviationBarCell cell;
        cell.Bounds = cell.ContentBounds = image.rect();
        cell.Value = 100;
        // Deviation 0 with the value at the average gives nothing to draw, so DrawValueCell
        // returns false.
        QVERIFY(!DrawValueCell(p, cell, Column(0), 100));
        cell.Value = QStringLiteral("n/a");
        // A value that is not a number also fails.
        QVERIFY(!DrawValueCell(p, cell, Column(20), 100));
        // An empty cell counts as 0; in heart-rate columns no text is drawn.
        image.fill(Qt::white);
        cell.Value = QVariant();
        cell.TextColor = Bar;
        // Text that would leave Bar pixels on row 8 if it were drawn.
        cell.DisplayText = [](const QString &) { return QStringLiteral("XXXXXX"); };
        TnukDeviationBarColumn hr = Column(20, false, true);
        // A green bar, so only the text could put Bar pixels on row 8.
        hr.Color = QColor(0, 200, 0);
        QVERIFY(DrawValueCell(p, cell, hr, 100));
        p.end();
        for (int x = 0; x < image.width(); ++x)
            QVERIFY(image.pixelColor(x, 8) != Bar);
    }

    // The delegate in a real view: bar columns get bars, the rest the normal
    // painting, and a cell that cannot be drawn falls back to it.
    void delegateInAView()
    {
        QStandardItemModel model(3, 2);
        // Checks the model's behaviour for as long as the test runs.
        QAbstractItemModelTester tester(&model);
        model.setData(model.index(0, 0), 0); // averages row: transponder 0
        model.setData(model.index(0, 1), 100);
        model.setData(model.index(1, 0), 17);
        model.setData(model.index(1, 1), 110);
        model.setData(model.index(2, 0), 18);
        model.setData(model.index(2, 1), 100);
        model.setData(model.index(1, 1), QBrush(QColor(255, 255, 0)), Qt::BackgroundRole);
        // Captured by reference in the column function, so changing it later changes what the next
        // paint draws.
        double deviation = 20;
        TnukDeviationBarDelegate delegate;
        delegate.SetColumnFunc(
            [&deviation](const QModelIndex &i) -> std::optional<TnukDeviationBarColumn> {
                // Only column 1 gets a bar; std::nullopt leaves column 0 to the ordinary painting.
                if (i.column() != 1)
                    return std::nullopt;
                return Column(deviation);
            });
        delegate.SetAverageFunc([](const QModelIndex &) { return 100.0; });
        // A row counts as an athlete's when its column-0 number is not 0.
        delegate.SetAthleteRowFunc(
            [](const QModelIndex &i) { return i.siblingAtColumn(0).data().toInt() != 0; });
        QTableView view;
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.setShowGrid(false);
        view.horizontalHeader()->hide();
        view.verticalHeader()->hide();
        view.setColumnWidth(1, 102);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QRect averages = view.visualRect(model.index(0, 1));
        const QRect athlete = view.visualRect(model.index(1, 1));
        // Converted to RGB32 so pixel colours compare directly against the expected QColors.
        QImage shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        shot.setDevicePixelRatio(1);
        // The averages row is all option colour, even near the cell's corner.
        QCOMPARE(shot.pixelColor(averages.left() + 3, averages.top() + 1), Bar);
        const int y = athlete.center().y();
        // Run from 49 % to 75 % of the cell; yellow background elsewhere.
        QCOMPARE(shot.pixelColor(athlete.left() + 49, athlete.top() + 1), Bar);
        // At x + 60 the top rows show the background because the run is 2 px short there, unlike
        // the full-height marker at 49.
        QCOMPARE(shot.pixelColor(athlete.left() + 60, athlete.top() + 1), QColor(255, 255, 0));
        QCOMPARE(shot.pixelColor(athlete.left() + 20, y), QColor(255, 255, 0));
        // At top + 3 the run reaches 74 and is gone by 76.
        QCOMPARE(shot.pixelColor(athlete.left() + 74, athlete.top() + 3), Bar);
        QCOMPARE(shot.pixelColor(athlete.left() + 76, athlete.top() + 3), QColor(255, 255, 0));
        // A selected row keeps the cell's own background and its bar; the
        // selection frames it along the top and the bottom.
        view.selectionModel()->select(model.index(1, 1), QItemSelectionModel::Select);
        shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The frame colour depends on whether the window is active, so the matching palette group
        // is read.
        const QColor highlight = view.palette().color(
            view.isActiveWindow() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
        QCOMPARE(shot.pixelColor(athlete.left() + 20, y), QColor(255, 255, 0));
        QCOMPARE(shot.pixelColor(athlete.left() + 60, athlete.top() + 3), Bar);
        QCOMPARE(shot.pixelColor(athlete.left() + 20, athlete.top()), highlight);
        QCOMPARE(shot.pixelColor(athlete.left() + 60, athlete.bottom()), highlight);
        view.clearSelection();
        // Deviation 0 at the average cannot be drawn: the view paints the cell.
        deviation = 0;
        view.viewport()->update();
        shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect failed = view.visualRect(model.index(2, 1));
        // Row 2 sits at the average, so with deviation 0 the delegate's draw fails and the view's
        // own painting, with no Bar pixels, is expected.
        for (int x = failed.left(); x <= failed.right(); ++x)
            QVERIFY(shot.pixelColor(x, failed.top() + 1) != Bar);
    }

    // In a selected row the value over a light bar is written in the text
    // colour, not in the selection's light text colour, in which it would
    // vanish; the bar keeps its colour, the cell's background is no solid
    // selection, and the selection frames the row.
    void selectedRowStaysReadable_data()
    {
        QTest::addColumn<bool>("skinned");
        QTest::newRow("plain") << false;
        QTest::newRow("skin style sheet") << true;
    }
    void selectedRowStaysReadable()
    {
        QFETCH(bool, skinned);
        // The skinned row applies the first skin's style sheet to the whole application.
        qApp->setStyleSheet(skinned ? nukSkins::StyleSheet(nukSkins::SkinNames().constFirst())
                                    : QString());
        const QColor light(0xFF, 0xE6, 0x96); // as light as option colours are
        QStandardItemModel model(2, 2);
        model.setData(model.index(0, 0), 0);
        model.setData(model.index(0, 1), 100);
        model.setData(model.index(1, 0), 17);
        model.setData(model.index(1, 1), 150); // a full run to the right
        TnukDeviationBarDelegate delegate;
        // The light colour goes to column 1 only.
        delegate.SetColumnFunc([light](const QModelIndex &i) {
            TnukDeviationBarColumn column{20, light, false, false};
            return i.column() == 1 ? std::optional(column) : std::nullopt;
        });
        delegate.SetAverageFunc([](const QModelIndex &) { return 100.0; });
        delegate.SetAthleteRowFunc(
            [](const QModelIndex &i) { return i.siblingAtColumn(0).data().toInt() != 0; });
        QTableView view;
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        // Selecting whole rows puts column 1 of row 1 into the selection.
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setShowGrid(false);
        view.horizontalHeader()->hide();
        view.verticalHeader()->hide();
        view.verticalHeader()->setDefaultSectionSize(40);
        view.setColumnWidth(1, 120);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.selectRow(1);
        QImage shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        shot.setDevicePixelRatio(1);
        const QPalette palette = view.palette();
        const QColor highlight = palette.color(
            view.isActiveWindow() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
        // Cleared right after the grab and before any check, because a failing QCOMPARE returns
        // from the slot and would leave the sheet set for later tests.
        qApp->setStyleSheet(QString());
        const QRect cell = view.visualRect(model.index(1, 1));

        // The bar keeps its colour, the frame is the selection's.
        QCOMPARE(shot.pixelColor(cell.right() - 2, cell.top() + 4), light);
        QCOMPARE(shot.pixelColor(cell.left() + 5, cell.top()), highlight);
        QCOMPARE(shot.pixelColor(cell.right() - 5, cell.bottom()), highlight);
        // Left of the marker lies the background: no solid selection.
        const QColor background = shot.pixelColor(cell.left() + 5, cell.center().y());
        QVERIFY(Distance(background, highlight) > 60);
        // The value, in the right half over the bar, stands out from it.
        QColor ink = light;
        for (int y = cell.top() + 4; y < cell.bottom() - 3; ++y) {
            for (int x = cell.center().x() + 2; x < cell.right() - 2; ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                if (Distance(pixel, light) > Distance(ink, light))
                    ink = pixel;
            }
        }
        // At least 4.5 : 1 against the bar.
        QVERIFY2(Contrast(ink, light) >= 4.5, qPrintable(ink.name()));
        // Close to the palette's Text colour rather than a selection text colour.
        QVERIFY(Distance(ink, palette.color(QPalette::Text)) < 60);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in this .cpp.
NUK_TEST_MAIN(TestDeviationBars)
#include "tst_nukDeviationBars.moc"
