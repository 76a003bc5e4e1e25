/*
 * Data-driven checks for four nukUtils helpers: VarToIntDef, DelimitedToIntList, RoundHalfEven and
 * RoundToDecimals. Each slot pairs a _data table of inputs and expected results with a body that
 * runs one row through the helper. Each DelimitedToIntList row runs twice, once on the QString and
 * once on its UTF-8 bytes, and the two runs must give the same result. The tables pin the edge
 * behaviour: defaults on bad input, halves to even in one rounding helper and halves away from
 * zero in the other.
 */
#include "nukUtils.h"

#include <QtTest>

#include <limits>

class TestUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void varToIntDef_data();
    void varToIntDef();
    void delimitedToIntList_data();
    void delimitedToIntList();
    void roundHalfEven_data();
    void roundHalfEven();
    void roundToDecimals_data();
    void roundToDecimals();
};

void TestUtils::varToIntDef_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected");
    // The default 7 comes back for anything that is not a whole number in int range: null or empty
    // text, fractions, values over 32 bits, words, bools and text with a blank.
    QTest::newRow("null variant") << QVariant() << 7;
    QTest::newRow("null string") << QVariant(QString()) << 7;
    QTest::newRow("empty string") << QVariant(QStringLiteral("")) << 7;
    QTest::newRow("int") << QVariant(42) << 42;
    QTest::newRow("text 42") << QVariant(QStringLiteral("42")) << 42;
    QTest::newRow("negative text") << QVariant(QStringLiteral("-3")) << -3;
    // A double is accepted only when it is whole, so 3.0 gives 3 and 2.5 gives the default.
    QTest::newRow("2.5 gives the default") << QVariant(2.5) << 7;
    QTest::newRow("whole double") << QVariant(3.0) << 3;
    QTest::newRow("beyond 32 bits") << QVariant(qint64(1) << 40) << 7;
    QTest::newRow("word") << QVariant(QStringLiteral("x")) << 7;
    QTest::newRow("bool") << QVariant(true) << 7;
    QTest::newRow("blank") << QVariant(QStringLiteral(" 4")) << 7;
}

void TestUtils::varToIntDef()
{
    QFETCH(QVariant, value);
    QFETCH(int, expected);
    QCOMPARE(VarToIntDef(value, 7), expected);
}

void TestUtils::delimitedToIntList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("held");
    QTest::addColumn<QList<int>>("expected");
    QTest::addColumn<int>("sum");
    // Parts split on ';' are rounded half to even, so 1.5 and 2.5 both give 2; unreadable parts
    // become 0, and the sum is returned. The list starts with held copies of 99, and every one of
    // them must be replaced.
    QTest::newRow("halves to even, bad part 0") << "1.5;2.5;x" << 5 << QList<int>{2, 2, 0} << 4;
    QTest::newRow("empty text empties the list") << "" << 3 << QList<int>{} << 0;
    QTest::newRow("grows with zeros") << "3.5" << 0 << QList<int>{4} << 4;
    QTest::newRow("whole numbers") << "10;20;30;40" << 2 << QList<int>{10, 20, 30, 40} << 100;
    // A trailing or lone delimiter leaves an empty final part, which is stored as 0.
    QTest::newRow("trailing delimiter") << "1;2;" << 0 << QList<int>{1, 2, 0} << 3;
    QTest::newRow("delimiter only") << ";" << 0 << QList<int>{0, 0} << 0;
    QTest::newRow("empty inside") << "1;;2" << 0 << QList<int>{1, 0, 2} << 3;
    // Only ';' splits: ' 2 ' trims to 2, but ' 3 4' keeps an inner blank and becomes 0.
    QTest::newRow("blanks do not split") << " 2 ; 3 4;5" << 0 << QList<int>{2, 0, 5} << 7;
    // Double quotes are stripped from a part, and a ';' inside quotes does not split, so "1;2"
    // stays one part that reads as no number and gives 0.
    QTest::newRow("quoted parts") << R"("7";"8.5")" << 0 << QList<int>{7, 8} << 15;
    QTest::newRow("delimiter inside quotes") << R"("1;2";3)" << 0 << QList<int>{0, 3} << 3;
    // Negative halves also go to even: -2.5 gives -2, -3.5 gives -4 and -0.5 gives 0.
    QTest::newRow("negative halves") << "-2.5;-3.5;-0.5" << 0 << QList<int>{-2, -4, 0} << -6;
    // ',' is no decimal point, so 3,5 is unreadable and gives 0.
    QTest::newRow("comma is no separator") << "3,5" << 0 << QList<int>{0} << 0;
    QTest::newRow("exponent") << "1e3" << 0 << QList<int>{1000} << 1000;
    // A part outside int range becomes 0, while the sum saturates at the int maximum instead of
    // overflowing.
    QTest::newRow("beyond Integer") << "1e20;4" << 0 << QList<int>{0, 4} << 4;
    QTest::newRow("sum beyond Integer")
        << "2147483647;2147483647" << 0 << QList<int>{2147483647, 2147483647} << 2147483647;
    // Em, ideographic and no-break spaces are trimmed like ASCII blanks, but the next row shows
    // that digits outside ASCII are not read.
    QTest::newRow("blanks of other scripts") << QString::fromUtf8("\u2003"
                                                                  "5\u3000;\u00a0"
                                                                  "6")
                                             << 0 << QList<int>{5, 6} << 11;
    QTest::newRow("digits of other scripts")
        << QString::fromUtf8("\u0664;\uff15") << 0 << QList<int>{0, 0} << 0;
    // An unpaired surrogate spoils only its own part.
    QTest::newRow("lone surrogate") << QString(QChar(0xd800)) + "7;8" << 0 << QList<int>{0, 8} << 8;
}

void TestUtils::delimitedToIntList()
{
    QFETCH(QString, text);
    QFETCH(int, held);
    QFETCH(QList<int>, expected);
    QFETCH(int, sum);
    QList<int> list(held, 99);
    QCOMPARE(DelimitedToIntList(text, list), sum);
    QCOMPARE(list, expected);
    // Read from the text's UTF-8 bytes, as replies are, into a list shared
    // with another: the same items, and the other list keeps its own.
    const QByteArray utf8 = text.toUtf8();
    QList<int> bytes(held, 99);
    // Copying makes the list implicitly shared, so writing into bytes must detach it and leave
    // shared holding its 99s.
    const QList<int> shared = bytes;
    QCOMPARE(DelimitedToIntList(QByteArrayView(utf8), bytes), sum);
    QCOMPARE(bytes, expected);
    QCOMPARE(shared, QList<int>(held, 99));
}

void TestUtils::roundHalfEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("expected");
    // Exact halves go to the even neighbour, and any value off the half rounds to the nearest.
    QTest::newRow("2.5") << 2.5 << qint64(2);
    QTest::newRow("3.5") << 3.5 << qint64(4);
    QTest::newRow("0.5") << 0.5 << qint64(0);
    QTest::newRow("-0.5") << -0.5 << qint64(0);
    QTest::newRow("-1.5") << -1.5 << qint64(-2);
    QTest::newRow("2.5000001") << 2.5000001 << qint64(3);
    QTest::newRow("2.4999999") << 2.4999999 << qint64(2);
    QTest::newRow("-7.6") << -7.6 << qint64(-8);
    // At 2^52 a double has no fractional bits, so the value passes unchanged.
    QTest::newRow("big even") << 4503599627370496.0 << qint64(4503599627370496LL);
    // NaN gives 0, and values beyond the qint64 range clamp to its limits.
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
    QTest::newRow("huge") << 1e300 << std::numeric_limits<qint64>::max();
    QTest::newRow("-huge") << -1e300 << std::numeric_limits<qint64>::min();
}

void TestUtils::roundHalfEven()
{
    QFETCH(double, value);
    QFETCH(qint64, expected);
    QCOMPARE(RoundHalfEven(value), expected);
}

void TestUtils::roundToDecimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("expected");
    // Unlike RoundHalfEven, RoundToDecimals rounds halves away from zero.
    QTest::newRow("2.5 away from zero") << 2.5 << 0 << 3.0;
    QTest::newRow("-2.5 away from zero") << -2.5 << 0 << -3.0;
    QTest::newRow("1.25 to one") << 1.25 << 1 << 1.3;
    QTest::newRow("-1.25 to one") << -1.25 << 1 << -1.3;
    // Halves as written, not as the nearest double happens to lie.
    QTest::newRow("1.005") << 1.005 << 2 << 1.01;
    QTest::newRow("2.675") << 2.675 << 2 << 2.68;
    // Rounding 9.995 to two places carries into a new integer digit and gives 10.
    QTest::newRow("carry through nines") << 9.995 << 2 << 10.0;
    // Only the requested places are kept: 1.2349 to three places rounds up on its fourth digit.
    QTest::newRow("below a half") << 1.2349 << 3 << 1.235;
    QTest::newRow("fewer decimals than asked") << 1.5 << 3 << 1.5;
    QTest::newRow("integer") << 123.456 << 0 << 123.0;
    QTest::newRow("zero") << 0.0 << 2 << 0.0;
    // 0.0004 rounds to zero at three places.
    QTest::newRow("tiny") << 0.0004 << 3 << 0.0;
}

void TestUtils::roundToDecimals()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, expected);
    QCOMPARE(RoundToDecimals(value, decimals), expected);
}

NUK_TEST_GUILESS_MAIN(TestUtils)
#include "tst_utils.moc"
