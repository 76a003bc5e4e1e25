/*
 * Qt Test cases check how JSON values are read into strings, integers, doubles, date-times, times
 * of day and GUID text. Each reader falls back to a given default when the value is missing or
 * unreadable. Number reading is checked bit for bit against std::from_chars, under every rounding
 * mode and under a German locale. Each _data slot adds rows that QFETCH hands to the slot of the
 * same name, and TValue turns a row's literal into the node the readers take. Tests that change
 * process-wide state (rounding mode, C and Qt locales) set it back before they end.
 */
#include "nukJSONUtils.h"

#include <QLocale>
#include <QtTest>

#include <bit>
#include <cfenv>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

// One JSON value from its text; the empty text stands for a missing value.
struct TValue
{
    // Wrapping the literal in brackets lets any value, scalars included, be parsed as element 0 of
    // an array root. get() then points into root, so the node lives exactly as long as this
    // TValue.
    explicit TValue(const QByteArray &json)
    {
        // An empty literal leaves root null, so get() returns nullptr and the readers see a
        // missing value.
        if (!json.isEmpty()) {
            root = TJsonNode::parse("[" + json + "]");
            // Q_ASSERT only fires in debug builds; rows are expected to hold literals the parser
            // accepts.
            Q_ASSERT(root);
        }
    }
    const TJsonNode *get() const { return root ? &root->at(0) : nullptr; }
    std::unique_ptr<TJsonNode> root;
};

// Formats the decoded parts at fixed widths, for example "2023-05-17 10:20:30.005". A mismatch
// then shows as readable text, and the time alone starts at index 11.
QString partsOf(TDateTime v)
{
    const TDateTimeParts p = DecodeDateTime(v);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour,
                             p.minute, p.second, p.msec);
}

// The fraction is .25, so the default is exact in binary and every QCOMPARE against it is an exact
// match.
constexpr double kDefault = -12345.25;

// What std::from_chars gives for the whole of a text, the reference.
std::optional<double> fromCharsWhole(const std::string &text)
{
    // Any error code, including out of range, gives nullopt. So does a partial read such as "1e"
    // stopping before the "e", because ptr must reach the end.
    double value = 0;
    const char *last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), last, value);
    if (text.empty() || ec != std::errc() || ptr != last)
        return std::nullopt;
    return value;
}

// Equal as the same bits (so -0 is not 0), or both nothing.
bool sameDouble(std::optional<double> a, std::optional<double> b)
{
    // Two nullopts count as equal, and one nullopt against a value counts as different.
    if (!a || !b)
        return a.has_value() == b.has_value();
    // Bit comparison tells 0.0 from -0.0 (only the sign bit differs) and treats a NaN as equal to
    // itself when the bits match, unlike ==.
    return std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b);
}

} // namespace

// Each slot named X_data builds the table that slot X runs once per row. The other slots run once.
class TestJsonUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void strDef_data();
    void strDef();
    void intDef_data();
    void intDef();
    void int64Def_data();
    void int64Def();
    void floatDef_data();
    void floatDef();
    void numbersBeyondADouble_data();
    void numbersBeyondADouble();
    void numbersIgnoreTheLocale();
    void isoToDateTime_data();
    void isoToDateTime();
    void jsonToDateTime();
    void timeDef_data();
    void timeDef();
    void dateTimeToIso_data();
    void dateTimeToIso();
    void isoRoundTrip();
    void guidBraces_data();
    void guidBraces();
    void guidDef_data();
    void guidDef();
    void member();
    void floatToStrDot_data();
    void floatToStrDot();
    void doubleFromChars_data();
    void doubleFromChars();
    void doubleFromCharsOfManyLiterals();
    void textReadAgain();
    void keyTableFindsAsFind();
};

void TestJsonUtils::strDef_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    // The default comes back only for a missing value. Every present scalar gives its literal
    // text, even null and the booleans.
    QTest::newRow("absent") << QByteArray() << "def";
    QTest::newRow("string") << QByteArray(R"("Sprint \"A\"")") << "Sprint \"A\"";
    QTest::newRow("empty string") << QByteArray(R"("")") << "";
    // Numbers come back as written, not reformatted, so 1.50 keeps its trailing zero.
    QTest::newRow("number keeps its zeros") << QByteArray("1.50") << "1.50";
    QTest::newRow("integer") << QByteArray("-7") << "-7";
    QTest::newRow("null") << QByteArray("null") << "null";
    QTest::newRow("true") << QByteArray("true") << "true";
    QTest::newRow("false") << QByteArray("false") << "false";
    // Objects and arrays give an empty string rather than the default.
    QTest::newRow("object") << QByteArray(R"({"a":1})") << "";
    QTest::newRow("array") << QByteArray("[1,2]") << "";
}

void TestJsonUtils::strDef()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const TValue v(json);
    QCOMPARE(JSONToStrDef(v.get(), QStringLiteral("def")), expected);
}

void TestJsonUtils::intDef_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("expected");
    // The default must not equal any expected reading, so a wrong fallback cannot pass by chance.
    const int def = -99;
    QTest::newRow("absent") << QByteArray() << def;
    QTest::newRow("number") << QByteArray("42") << 42;
    // One pair of quotes is stripped, so a numeric string reads like the bare number.
    QTest::newRow("string holding 42") << QByteArray(R"("42")") << 42;
    QTest::newRow("negative") << QByteArray("-17") << -17;
    QTest::newRow("leading zeros") << QByteArray(R"("007")") << 7;
    QTest::newRow("12.7 is no integer") << QByteArray("12.7") << def;
    // Only plain decimal digits with an optional minus are taken. A fraction of zero or an
    // exponent is refused even when the value is whole.
    QTest::newRow("12.0 is no integer") << QByteArray("12.0") << def;
    QTest::newRow("exponent") << QByteArray("1e2") << def;
    QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
    // 2147483648 does not fit an int, so the literal is written as long long and then narrowed to
    // INT_MIN.
    QTest::newRow("smallest") << QByteArray("-2147483648") << int(-2147483648LL);
    QTest::newRow("beyond 32 bits") << QByteArray("2147483648") << def;
    QTest::newRow("empty string") << QByteArray(R"("")") << def;
    // No surrounding whitespace is trimmed inside the string.
    QTest::newRow("blank before") << QByteArray(R"(" 42")") << def;
    QTest::newRow("blank after") << QByteArray(R"("42 ")") << def;
    QTest::newRow("hex") << QByteArray(R"("0x10")") << def;
    QTest::newRow("comma") << QByteArray(R"("1,000")") << def;
    QTest::newRow("null") << QByteArray("null") << def;
    QTest::newRow("true") << QByteArray("true") << def;
    QTest::newRow("object") << QByteArray(R"({"a":1})") << def;
    QTest::newRow("array of one") << QByteArray("[5]") << def;
    // Only ASCII digits count as digits.
    QTest::newRow("arabic-indic digits") << QByteArray("\"\xd9\xa4\xd9\xa2\"") << def;
}

void TestJsonUtils::intDef()
{
    QFETCH(QByteArray, json);
    QFETCH(int, expected);
    const TValue v(json);
    QCOMPARE(JSONToIntDef(v.get(), -99), expected);
}

void TestJsonUtils::int64Def_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("expected");
    const qint64 def = -99;
    QTest::newRow("absent") << QByteArray() << def;
    // One past the 32-bit limit, refused by JSONToIntDef, is accepted by the 64-bit reader.
    QTest::newRow("beyond 32 bits") << QByteArray("2147483648") << qint64(2147483648LL);
    QTest::newRow("milliseconds") << QByteArray(R"("1710511629042")") << qint64(1710511629042LL);
    QTest::newRow("largest") << QByteArray("9223372036854775807")
                             << std::numeric_limits<qint64>::max();
    // One past INT64_MAX overflows and gives the default, not a wrapped value.
    QTest::newRow("beyond 64 bits") << QByteArray("9223372036854775808") << def;
    QTest::newRow("fraction") << QByteArray("5.0") << def;
    QTest::newRow("null") << QByteArray("null") << def;
}

void TestJsonUtils::int64Def()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, expected);
    const TValue v(json);
    QCOMPARE(JSONToInt64Def(v.get(), -99), expected);
}

void TestJsonUtils::floatDef_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<double>("expected");
    // Each row compares against kDefault, so a reader that fails must return the given default
    // untouched.
    QTest::newRow("absent") << QByteArray() << kDefault;
    QTest::newRow("number") << QByteArray("12.5") << 12.5;
    QTest::newRow("string") << QByteArray(R"("12.5")") << 12.5;
    QTest::newRow("integer") << QByteArray("3") << 3.0;
    QTest::newRow("negative fraction") << QByteArray(R"("-0.25")") << -0.25;
    QTest::newRow("exponent") << QByteArray("1.5E3") << 1500.0;
    // The decimal separator is always a dot. "3,5" is refused instead of being read as 3 or 3.5.
    QTest::newRow("comma is no separator") << QByteArray(R"("3,5")") << kDefault;
    QTest::newRow("thousands") << QByteArray(R"("1,000.5")") << kDefault;
    QTest::newRow("null") << QByteArray("null") << kDefault;
    QTest::newRow("true") << QByteArray("true") << kDefault;
    QTest::newRow("empty string") << QByteArray(R"("")") << kDefault;
    QTest::newRow("text") << QByteArray(R"("fast")") << kDefault;
    // A bare 1e999 is no document the reader takes, so the overflow comes quoted.
    QTest::newRow("overflow") << QByteArray(R"("1e999")") << kDefault;
    // The texts nan and inf are refused, so a non-finite double never comes out of a reader.
    QTest::newRow("nan text") << QByteArray(R"("nan")") << kDefault;
    QTest::newRow("inf text") << QByteArray(R"("inf")") << kDefault;
    QTest::newRow("object") << QByteArray(R"({"v":1.5})") << kDefault;
    QTest::newRow("array") << QByteArray("[1.5]") << kDefault;
    // Only one pair of quotes comes off: a string holding a quoted number stays text.
    QTest::newRow("quoted twice") << QByteArray(R"("\"1.5\"")") << kDefault;
}

void TestJsonUtils::floatDef()
{
    QFETCH(QByteArray, json);
    QFETCH(double, expected);
    const TValue v(json);
    QCOMPARE(JSONToFloatDef(v.get(), kDefault), expected);
}

// Valid number literals too small for a double read as 0 with their sign,
// as strtod reads them; subnormal ones keep their value; too large ones give
// no number. Alike through every reader of numbers, bare and quoted.
void TestJsonUtils::numbersBeyondADouble_data()
{
    // When readable is false the value column is unused.
    QTest::addColumn<QByteArray>("literal");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<double>("value");
    // 1e-400 is far below the least subnormal and reads as 0, keeping the sign of the literal.
    QTest::newRow("1e-400") << QByteArray("1e-400") << true << 0.0;
    QTest::newRow("-1e-400") << QByteArray("-1e-400") << true << -0.0;
    QTest::newRow("2e-324") << QByteArray("2e-324") << true << 0.0;
    // Half the least subnormal is about 2.47032822920623272e-324. Just below it rounds to 0 and
    // just above it rounds up to 4.94e-324.
    QTest::newRow("just below half the least")
        << QByteArray("2.4703282292062327e-324") << true << 0.0;
    QTest::newRow("mantissa below one") << QByteArray("0.00012E-320") << true << 0.0;
    QTest::newRow("many digits, far exponent")
        << QByteArray("123456789.123456789e-99999999999999999999") << true << 0.0;
    QTest::newRow("just above half the least")
        << QByteArray("2.4703282292062328e-324") << true << 4.9406564584124654e-324;
    QTest::newRow("least subnormal") << QByteArray("4.9e-324") << true << 4.9e-324;
    QTest::newRow("subnormal") << QByteArray("-1e-310") << true << -1e-310;
    QTest::newRow("largest subnormal")
        << QByteArray("2.2250738585072009e-308") << true << 2.2250738585072009e-308;
    QTest::newRow("largest double")
        << QByteArray("1.7976931348623157e308") << true << 1.7976931348623157e308;
    QTest::newRow("1e309") << QByteArray("1e309") << false << 0.0;
    QTest::newRow("-1e400") << QByteArray("-1e400") << false << 0.0;
    QTest::newRow("rounds up to infinity") << QByteArray("1.7976931348623159e308") << false << 0.0;
    // The exponent alone is in range, but 1000e306 equals 1e309, which exceeds the largest double,
    // so it overflows.
    QTest::newRow("large mantissa, small exponent") << QByteArray("1000e306") << false << 0.0;
    QTest::newRow("far exponent") << QByteArray("1e99999999999999999999") << false << 0.0;
    // Trailing text makes the whole literal invalid, whatever its exponent would give.
    QTest::newRow("no number with a tiny exponent") << QByteArray("1e-400x") << false << 0.0;
}

void TestJsonUtils::numbersBeyondADouble()
{
    QFETCH(QByteArray, literal);
    QFETCH(bool, readable);
    QFETCH(double, value);
    // A nullopt here means "no number", which sameDouble matches only against another nullopt.
    const std::optional<double> wanted = readable ? std::optional<double>(value) : std::nullopt;
    // Prints 17 significant digits, enough to tell apart any two doubles in the failure message.
    const auto say = [](const char *aReader, std::optional<double> aGot) {
        return QByteArray(aReader) + ": "
               + (aGot ? QByteArray::number(*aGot, 'g', 17) : QByteArray("none"));
    };
    const std::optional<double> text = StrToFloatOpt(QString::fromLatin1(literal));
    QVERIFY2(sameDouble(text, wanted), say("text", text).constData());
    const std::optional<double> utf8 = Utf8ToFloatOpt(literal);
    QVERIFY2(sameDouble(utf8, wanted), say("utf-8", utf8).constData());
    // Quoted as a string, and bare where the document is one the parser takes
    // (it refuses a bare number too large for a double).
    for (const QByteArray &json : {'"' + literal + '"', literal}) {
        const auto root = TJsonNode::parse("[" + json + "]");
        // A parse failure is allowed only for literals that must not be readable, such as a bare
        // 1e309.
        if (!root) {
            QVERIFY2(!readable, json.constData());
            continue;
        }
        const double got = JSONToFloatDef(&root->at(0), kDefault);
        // When the literal is unreadable, JSONToFloatDef must fall back to kDefault rather than
        // return 0 or infinity.
        QVERIFY2(sameDouble(got, readable ? value : kDefault),
                 say(json.constData(), got).constData());
    }
}

// Changes both the Qt default locale and the C locale, so readers built on either kind of locale
// formatting are covered.
void TestJsonUtils::numbersIgnoreTheLocale()
{
    // A German user's locale (decimal comma) must change nothing in what the
    // readers accept or what the writer produces.
    const QLocale oldDefault;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The result is copied into a std::string because the pointer setlocale returns may be
    // overwritten by the next setlocale call.
    const std::string oldC = std::setlocale(LC_ALL, nullptr);
    bool cLocale = false;
    // Locale names differ between systems, so several spellings are tried and the first accepted
    // one is kept.
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
        if (std::setlocale(LC_ALL, name)) {
            cLocale = true;
            break;
        }
    }
    // If none exists, only the Qt locale is changed and the test still runs.
    if (!cLocale)
        qInfo("no de_DE C locale on this machine; checking under the Qt default locale only");

    const TValue dot(R"("12.5")");
    const TValue comma(R"("3,5")");
    const TValue number("0.75");
    QCOMPARE(JSONToFloatDef(dot.get(), kDefault), 12.5);
    QCOMPARE(JSONToFloatDef(comma.get(), kDefault), kDefault);
    QCOMPARE(JSONToFloatDef(number.get(), kDefault), 0.75);
    QCOMPARE(StrToFloatOpt(u"1.25").value_or(0), 1.25);
    QVERIFY(!StrToFloatOpt(u"1,25"));
    // The writer must use a dot and no thousands grouping, giving "1234.5" and not "1.234,5".
    QCOMPARE(FloatToStrDot(1234.5), QStringLiteral("1234.5"));
    QCOMPARE(FloatToStrDot(1234.5, 2), QStringLiteral("1234.50"));
    QCOMPARE(DateTimeToISO(*TryEncodeDateTime(2024, 3, 15, 14, 7, 9, 42)),
             QStringLiteral("2024-03-15T14:07:09.042Z"));

    // Both locales are restored so later tests run under the starting settings.
    std::setlocale(LC_ALL, oldC.c_str());
    QLocale::setDefault(oldDefault);
}

void TestJsonUtils::isoToDateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // parts, or "default"
    // Fields are taken from fixed character positions: year 0-3, month 5-6, day 8-9, hour 11-12
    // and so on. The separator characters between them are never checked, as the "any separators"
    // row shows.
    QTest::newRow("T separator") << "2023-05-17T10:00:00"
                                 << "2023-05-17 10:00:00.000";
    QTest::newRow("blank separator") << "2023-05-17 10:00:00"
                                     << "2023-05-17 10:00:00.000";
    QTest::newRow("any separators") << "2023/05/17_10.20.30"
                                    << "2023-05-17 10:20:30.000";
    QTest::newRow("date only") << "2023-05-17"
                               << "2023-05-17 00:00:00.000";
    QTest::newRow("with ms and Z") << "2023-05-17T10:20:30.123Z"
                                   << "2023-05-17 10:20:30.123";
    // Anything after the milliseconds is ignored, so a "+02:00" offset does not shift the time.
    QTest::newRow("offset ignored") << "2023-05-17T10:20:30.123+02:00"
                                    << "2023-05-17 10:20:30.123";
    // Milliseconds are characters 21 to 23 as they stand: ".5" is 5 ms, ".12" 12 ms.
    QTest::newRow(".5 is 5 ms") << "2023-05-17T10:20:30.5"
                                << "2023-05-17 10:20:30.005";
    QTest::newRow(".12 is 12 ms") << "2023-05-17T10:20:30.12"
                                  << "2023-05-17 10:20:30.012";
    QTest::newRow("hour only") << "2023-05-17T10"
                               << "2023-05-17 10:00:00.000";
    // A time field cut short reads the digits present, so "T1" is hour 1.
    QTest::newRow("cut hour") << "2023-05-17T1"
                              << "2023-05-17 01:00:00.000";
    // Unreadable time fields read as 0 while the date still counts. The date, by contrast, must be
    // readable and valid, or the default comes back.
    QTest::newRow("unreadable time parts") << "2023-05-17Tab:cd:ef"
                                           << "2023-05-17 00:00:00.000";
    QTest::newRow("30 February") << "2023-02-30"
                                 << "default";
    QTest::newRow("month 13") << "2023-13-01"
                              << "default";
    QTest::newRow("unreadable day") << "2023-05-xx"
                                    << "default";
    QTest::newRow("German order") << "17.05.2023"
                                  << "default";
    // At least ten characters, a full date, are needed. Nine give the default.
    QTest::newRow("nine characters") << "2023-05-1"
                                     << "default";
    QTest::newRow("empty") << ""
                           << "default";
    QTest::newRow("hour 25") << "2023-05-17T25:00:00"
                             << "default";
    QTest::newRow("second 60") << "2023-05-17T10:00:60"
                               << "default";
    // Year 0 is not a valid date here.
    QTest::newRow("year 0") << "0000-01-01"
                            << "default";
}

void TestJsonUtils::isoToDateTime()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The "default" marker in the expected column selects an exact comparison with kDefault. Any
    // other expected text is compared against partsOf.
    const TDateTime v = ISOToDateTimeDef(text, kDefault);
    if (expected == QLatin1String("default"))
        QCOMPARE(v, kDefault);
    else
        QCOMPARE(partsOf(v), expected);
}

void TestJsonUtils::jsonToDateTime()
{
    // A null node gives the default without being read.
    QCOMPARE(JSONToDateTimeDef(nullptr, kDefault), kDefault);
    const TValue s(R"("2024-03-15T14:07:09.042Z")");
    QCOMPARE(JSONToDateTimeDef(s.get(), kDefault), *TryEncodeDateTime(2024, 3, 15, 14, 7, 9, 42));
    const TValue bad(R"("2023-02-30")");
    QCOMPARE(JSONToDateTimeDef(bad.get(), kDefault), kDefault);
    const TValue null("null");
    QCOMPARE(JSONToDateTimeDef(null.get(), kDefault), kDefault);
    const TValue obj(R"({"t":"2024-03-15"})");
    // An object is not read as text, even when it holds a date.
    QCOMPARE(JSONToDateTimeDef(obj.get(), kDefault), kDefault);
}

void TestJsonUtils::timeDef_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected"); // hh:nn:ss.zzz, or "default"
    QTest::newRow("absent") << QByteArray() << "default";
    // Fields sit at fixed positions: hours 0-1, minutes 3-4, seconds 6-7 and milliseconds from 9.
    // Five characters is the least accepted.
    QTest::newRow("hh:nn") << QByteArray(R"("10:20")") << "10:20:00.000";
    QTest::newRow("four characters") << QByteArray(R"("10:2")") << "default";
    QTest::newRow("seconds cut") << QByteArray(R"("10:20:3")") << "10:20:03.000";
    QTest::newRow("hh:nn:ss") << QByteArray(R"("10:20:30")") << "10:20:30.000";
    QTest::newRow("nine characters, no ms") << QByteArray(R"("10:20:30.")") << "10:20:30.000";
    QTest::newRow("ms .5 is 5") << QByteArray(R"("10:20:30.5")") << "10:20:30.005";
    QTest::newRow("ms") << QByteArray(R"("10:20:30.123")") << "10:20:30.123";
    QTest::newRow("unreadable parts") << QByteArray(R"("ab:cd")") << "00:00:00.000";
    QTest::newRow("hour 24") << QByteArray(R"("24:00")") << "default";
    QTest::newRow("minute 60") << QByteArray(R"("23:60")") << "default";
    QTest::newRow("second 61") << QByteArray(R"("10:20:61")") << "default";
    // The number 12345 is read as the text "12345". Characters 0-1 give hour 12, character 2 ("3")
    // falls on the separator and is skipped, and characters 3-4 give minute 45.
    QTest::newRow("number text") << QByteArray("12345") << "12:45:00.000";
    // Unlike JSONToStrDef, which gives "null", the time reader returns the default for null.
    QTest::newRow("null") << QByteArray("null") << "default";
}

void TestJsonUtils::timeDef()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const TValue v(json);
    const TDateTime t = JSONToTimeDef(v.get(), kDefault);
    if (expected == QLatin1String("default")) {
        QCOMPARE(t, kDefault);
    } else {
        // A time of day: no date part.
        QVERIFY(t >= 0 && t < 1);
        // mid(11) drops the date and the blank from the "yyyy-mm-dd " prefix, leaving
        // "hh:nn:ss.zzz".
        QCOMPARE(partsOf(t).mid(11), expected);
    }
}

void TestJsonUtils::dateTimeToIso_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // 0 and NaN both stand for "no date" and write an empty string.
    QTest::newRow("zero") << 0.0 << "";
    QTest::newRow("local, not UTC")
        << *TryEncodeDateTime(2024, 3, 15, 14, 7, 9, 42) << "2024-03-15T14:07:09.042Z";
    // Summer time in the tests' zone (Europe/Berlin): still written as it stands.
    QTest::newRow("summer") << *TryEncodeDateTime(2024, 7, 1, 23, 59, 59, 999)
                            << "2024-07-01T23:59:59.999Z";
    // 0.7 ms past 042 rounds to 043 instead of being truncated.
    QTest::newRow("rounds to the ms")
        << *TryEncodeDateTime(2024, 3, 15, 14, 7, 9, 42) + 0.7 / MSecsPerDay
        << "2024-03-15T14:07:09.043Z";
    // Rounding 59.999 s plus 0.7 ms carries through seconds, minutes, hours and the day.
    QTest::newRow("rounds into the next day")
        << *TryEncodeDateTime(2024, 3, 15, 23, 59, 59, 999) + 0.7 / MSecsPerDay
        << "2024-03-16T00:00:00.000Z";
    // -1.5 is written with the whole days before the epoch and the half day as a forward time of
    // 12:00, as the expected text shows.
    QTest::newRow("before the epoch") << -1.5 << "1899-12-29T12:00:00.000Z";
    QTest::newRow("four-digit year")
        << *TryEncodeDateTime(999, 1, 2, 3, 4, 5, 6) << "0999-01-02T03:04:05.006Z";
    QTest::newRow("no date") << std::numeric_limits<double>::quiet_NaN() << "";
}

void TestJsonUtils::dateTimeToIso()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(DateTimeToISO(value), expected);
}

void TestJsonUtils::isoRoundTrip()
{
    // The step is not a whole number of milliseconds, so the roughly 243 values hit fractions that
    // must be rounded when written.
    for (double v = 36526.0; v < 36526.0 + 3; v += 0.0123456789) {
        const QString text = DateTimeToISO(v);
        const TDateTime back = ISOToDateTimeDef(text, kDefault);
        // Writing rounds to the nearest millisecond, so the value read back may differ by up to
        // half a millisecond. The 1e-6 allows for floating error in the subtraction.
        QVERIFY2(std::fabs(back - v) * MSecsPerDay <= 0.5 + 1e-6, qPrintable(text));
        // The text must be stable: a value read back from its text writes the same text again.
        QCOMPARE(DateTimeToISO(back), text);
    }
}

void TestJsonUtils::guidBraces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stripped");
    QTest::addColumn<QString>("added");
    const QString g = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // Adding braces never checks for existing ones, so a braced GUID gets a second pair.
    QTest::newRow("bare") << g << g << "{" + g + "}";
    QTest::newRow("braced") << "{" + g + "}" << g << "{{" + g + "}}";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    // A "{" anywhere drops the first and the last character, whatever they are.
    QTest::newRow("brace inside") << "ab{cd"
                                  << "b{c"
                                  << "{ab{cd}";
    QTest::newRow("lone brace") << "{"
                                << ""
                                << "{{}";
    // A closing brace alone does not trigger stripping.
    QTest::newRow("closing only") << "abc}"
                                  << "abc}"
                                  << "{abc}}";
}

void TestJsonUtils::guidBraces()
{
    QFETCH(QString, text);
    QFETCH(QString, stripped);
    QFETCH(QString, added);
    QCOMPARE(StripGUIDBraces(text), stripped);
    QCOMPARE(AddGUIDBraces(text), added);
}

void TestJsonUtils::guidDef_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("def");
    QTest::addColumn<QString>("expected");
    QTest::newRow("absent, empty default") << QByteArray() << ""
                                           << "";
    // A missing value returns the default exactly as given, without braces.
    QTest::newRow("absent, default unchanged") << QByteArray() << "abc"
                                               << "abc";
    // A present empty string gives an empty result, not the default and not "{}".
    QTest::newRow("present empty") << QByteArray(R"("")") << "{x}"
                                   << "";
    QTest::newRow("present") << QByteArray(R"("abc-1")") << ""
                             << "{abc-1}";
    // null is read as the text "null" and then braced, following JSONToStrDef's handling of
    // scalars.
    QTest::newRow("null") << QByteArray("null") << ""
                          << "{null}";
}

void TestJsonUtils::guidDef()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, def);
    QFETCH(QString, expected);
    const TValue v(json);
    QCOMPARE(JSONToGUIDDef(v.get(), def), expected);
}

void TestJsonUtils::member()
{
    // The object repeats "State" to check which duplicate wins.
    const auto root = TJsonNode::parse(QByteArrayLiteral(R"({"State":"1","State":"2","n":[1]})"));
    QVERIFY(root);
    // With duplicate keys the first member is returned, so "1" read as an integer gives 1.
    QCOMPARE(JSONToIntDef(JSONMember(root.get(), u"State"), 0), 1);
    // Key lookup is case-sensitive, so "state" finds nothing and the default -1 comes back.
    QCOMPARE(JSONToIntDef(JSONMember(root.get(), u"state"), -1), -1);
    QVERIFY(!JSONMember(nullptr, u"State"));
    // Looking up a member of an array gives null, as does a null parent.
    QVERIFY(!JSONMember(JSONMember(root.get(), u"n"), u"x"));
}

void TestJsonUtils::floatToStrDot_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    // A decimals value of -1 asks for the shortest text that reads back as the same double.
    QTest::newRow("shortest") << 0.1 << -1 << "0.1";
    QTest::newRow("integer") << 5.0 << -1 << "5";
    QTest::newRow("negative") << -1234.5 << -1 << "-1234.5";
    // A fixed count of decimals rounds 0.6666... to 0.667.
    QTest::newRow("fixed") << 2.0 / 3 << 3 << "0.667";
    QTest::newRow("fixed pads") << 1.5 << 3 << "1.500";
}

void TestJsonUtils::floatToStrDot()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(FloatToStrDot(value, decimals), expected);
    // The shortest text must read back to exactly the value written.
    QCOMPARE(StrToFloatOpt(FloatToStrDot(value)).value_or(kDefault), value);
}

// Short literals are read without from_chars; the value must be the very same
// double it gives, and so must be every refusal, at the edges of the short path
// (digits that fit 2^53, powers of ten up to 22) and beyond them.
void TestJsonUtils::doubleFromChars_data()
{
    QTest::addColumn<QByteArray>("text");
    for (const char *text :
         {"0", "-0", "0.0", "-0.0", "7", "-7", "12.5", "0.1", "0.3", "-0.1", "-0.3", "-0.25",
          "1.5E3", "1e2", "25e-1", "1e+2", "1E-2", "007", "0.000123", "123.456e-5",
          // 2^53 and one past it, 15 to 19 digits, and 20 (beyond 64 bits).
          "9007199254740992", "9007199254740993", "900719925474099.3", "123456789012345",
          "1234567890123456789", "12345678901234567890", "0.12345678901234567890",
          // Powers of ten at and past the exact ones, both ways.
          "1e22", "1e23", "1e-22", "1e-23", "4.35e22", "9007199254740991e22",
          "9007199254740991e-22", "1.7976931348623157e308", "4.9e-324", "2.2250738585072014e-308",
          "1e400", "1e-400", "0e9999", "1e0005",
          // Where the decimal value is halfway between two doubles and beyond.
          "9007199254740993.0", "0.1000000000000000055511151231257827", "2.5", "1.0000000000000002",
          // Texts from_chars refuses or reads only in part.
          "", "-", ".", ".5", "5.", "-.5", "1e", "1e+", "1e-", "e5", "+5", "--5", "1.2.3", "1,5",
          " 1", "1 ", "0x10", "inf", "-inf", "nan", "infinity", "1d", "5f", "1_000"}) {
        // QTest needs a row name, and the empty literal cannot be its own name, so it gets
        // "(empty)".
        QTest::newRow(text[0] ? text : "(empty)") << QByteArray(text);
    }
}

void TestJsonUtils::doubleFromChars()
{
    QFETCH(QByteArray, text);
    // Under every rounding mode, which a library may change for the process:
    // from_chars rounds the magnitude in the mode and then applies the sign,
    // as the short path does.
    for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        // fesetround changes a thread-wide floating-point setting, so it is set to nearest again
        // before the check. QVERIFY2 returns on failure and would otherwise leave the mode changed
        // for later tests.
        std::fesetround(mode);
        const std::optional<double> got = DoubleFromChars(text);
        const std::optional<double> want = fromCharsWhole(text.toStdString());
        std::fesetround(FE_TONEAREST);
        QVERIFY2(
            sameDouble(got, want),
            qPrintable(QStringLiteral("mode %1: %2 / %3")
                           .arg(mode)
                           .arg(got ? QString::number(*got, 'g', 17) : QStringLiteral("none"))
                           .arg(want ? QString::number(*want, 'g', 17) : QStringLiteral("none"))));
    }
}

// Many literals of the forms replies carry, and of forms near them, made from
// a fixed seed: each reads as from_chars reads it, bit for bit.
void TestJsonUtils::doubleFromCharsOfManyLiterals()
{
    // A fixed seed makes every run produce the same literals, so any failure can be reproduced.
    QRandomGenerator random(20251216);
    const auto digits = [&](int n) {
        std::string d;
        for (int i = 0; i < n; ++i)
            d += char('0' + random.bounded(10));
        return d;
    };
    int failures = 0;
    // The loop stops after five mismatches so a broken reader does not flood the log.
    for (int i = 0; i < 300000 && failures < 5; ++i) {
        std::string text;
        if (random.bounded(4) == 0)
            text += '-';
        // Half the literals have 1-6 integer digits and half have 1-21, reaching past the 19
        // digits that fit 64 bits.
        text += digits(1 + int(random.bounded(random.bounded(2) ? 6 : 21)));
        if (random.bounded(3) != 0)
            text += '.' + digits(int(random.bounded(random.bounded(2) ? 4 : 20)));
        if (random.bounded(3) == 0) {
            text += random.bounded(2) ? 'e' : 'E';
            const int sign = int(random.bounded(3));
            if (sign == 1)
                text += '-';
            else if (sign == 2)
                text += '+';
            // Exponents run up to 29 or up to 399, crossing both the exact powers of ten and the
            // overflow and underflow limits.
            text += std::to_string(random.bounded(random.bounded(2) ? 30 : 400));
        }
        // Now and then a double written the shortest way, as the simulator writes.
        if (random.bounded(8) == 0) {
            char buf[64];
            // Random 64-bit patterns include NaN and infinities. to_chars writes these as text
            // such as "nan", which both readers must refuse.
            const double v = std::bit_cast<double>(random.generate64());
            const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
            // If to_chars fails, the text becomes empty.
            text.assign(buf, ec == std::errc() ? end : buf);
        }
        const QByteArrayView bytes(text.data(), qsizetype(text.size()));
        const std::optional<double> got = DoubleFromChars(bytes);
        if (!sameDouble(got, fromCharsWhole(text))) {
            qWarning("differs from from_chars: %s", text.c_str());
            ++failures;
        }
        // Integers read without from_chars read as it reads them.
        int integer = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), integer);
        const std::optional<int> shortInt = ShortDecimalInt(bytes);
        // The check runs only when ShortDecimalInt returns a value. It may refuse more than
        // from_chars, but anything it accepts must be the whole text and read as the same int.
        if (shortInt
            && (ec != std::errc() || end != text.data() + text.size() || *shortInt != integer)) {
            qWarning("integer differs from from_chars: %s", text.c_str());
            ++failures;
        }
    }
    QCOMPARE(failures, 0);
}

// A text read again from an equal value is the one already held; a value of
// another kind or other bytes, a missing value, or a text set from elsewhere
// in between each read as JSONToStrDef reads them.
void TestJsonUtils::textReadAgain()
{
    // The values differ in just one character, in kind (number against numeric string), or as
    // empty against null, to test when a cached text may be reused.
    const TValue name(R"("Bo")"), other(R"("Bö")"), number("12"), numberText(R"("12")"),
        empty(R"("")"), null("null"), array("[1]");
    // nullptr entries stand for missing values. Adjacent repeats exercise reading an equal value
    // again.
    const TValue *sequence[] = {&name,  &name, &other, &number, &numberText, &empty, nullptr,
                                &empty, &null, &array, nullptr, nullptr,     &name,  &name};
    TJSONText text;
    for (const TValue *v : sequence) {
        const TJsonNode *node = v ? v->get() : nullptr;
        text.Read(node);
        const QString want = JSONToStrDef(node, QString());
        QCOMPARE(text.Text(), want);
        // Text equality alone cannot tell a null QString from an empty one, so nullness is
        // compared too.
        QCOMPARE(text.Text().isNull(), want.isNull());
        // Set from elsewhere, then the same value again.
        text.Assign(QStringLiteral("elsewhere"));
        text.Read(node);
        QCOMPARE(text.Text(), want);
        QCOMPARE(text.Text().isNull(), want.isNull());
        // Reading the node once more leaves it as the last one read, so the next element's Read
        // meets a previous value.
        text.Read(node);
    }
    // The same bytes read again share the text made the first time.
    text.Read(name.get());
    const QString first = text.Text();
    text.Read(name.get());
    // isSharedWith shows the second read reused the QString data from the first read instead of
    // building a new string.
    QVERIFY(text.Text().isSharedWith(first));
}

// The members found in one pass are those find gives, key by key, for the
// objects of one list read in turn with one layout: members in changing
// order, missing, repeated, unwanted, keys that differ in one byte or in
// length only, more members than a layout keeps, and values that are no
// object.
void TestJsonUtils::keyTableFindsAsFind()
{
    static const std::array<std::string_view, 9> keys
        = {"a",        "ab",      "ba", "x", "abcde", "athlete_max_speed", "athlete_max_speeD",
           "12345678", "\xc3\xa9"};
    // The table is built once and reused for every object; the layout is the only state carried
    // from one object to the next.
    static const TJSONKeyTable<keys.size()> table(keys);
    QByteArray many = "{";
    // Seventy filler members followed by "x", "a" and a repeated "x" give more members than a
    // layout keeps.
    for (int i = 0; i < 70; ++i)
        many += QByteArray("\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i) + ',';
    many += R"("x":1,"a":2,"x":3})";
    const QByteArray list
        = "[" + QByteArray(R"({"a":1,"ab":2,"ba":3,"x":4,"athlete_max_speed":5},)")
          + R"({"a":1,"ab":2,"ba":3,"x":4,"athlete_max_speed":5},)"
          + R"({"ab":1,"a":2,"x":3,"ba":4,"athlete_max_speeD":5},)"
          + R"({"a":1,"a":2,"ab":3,"b":4,"abc":5,"":6,"\u00e9":7,"\u00c9":8,"abcdf":9,"abcde":10,)"
            R"("bbcde":11,"12345679":12,"02345678":13,"12345678":14},)"
          + R"({"x":{"a":1},"ba":null,"y":2,"a":[1]},)" + R"({},[1,2],3,"a",)" + many + ","
          + R"({"a":1,"ab":2,"ba":3,"x":4,"athlete_max_speed":5}])";
    const std::unique_ptr<TJsonNode> root = TJsonNode::parse(list);
    QVERIFY(root);
    // One layout is passed to every Collect call, so each object is read with whatever the
    // previous objects left in it.
    TJSONKeyTable<keys.size()>::TLayout layout;
    for (qsizetype o = 0; o < root->count(); ++o) {
        const TJsonNode &object = root->at(o);
        const auto values = table.Collect(object, layout);
        for (size_t k = 0; k < keys.size(); ++k) {
            const QString key = QString::fromUtf8(keys[k].data(), qsizetype(keys[k].size()));
            // Each collected entry must equal find on the same key, whether that is a match or
            // nothing.
            QVERIFY2(values[k] == object.find(key),
                     qPrintable(QStringLiteral("object %1, key %2").arg(o).arg(key)));
        }
    }
}

// The moc output included next is needed because the Q_OBJECT class is declared in this .cpp file.
NUK_TEST_GUILESS_MAIN(TestJsonUtils)
#include "tst_jsonutils.moc"
