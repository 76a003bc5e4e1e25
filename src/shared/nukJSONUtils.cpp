#include "nukJSONUtils.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <type_traits>

// The product or quotient below is one correctly rounded operation only when
// doubles are computed in double precision, not in a wider register.
static_assert(FLT_EVAL_METHOD == 0);

namespace {

// Powers of ten that a double holds exactly.
constexpr std::array<double, 23> kExactPowersOfTen
    = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain decimal literal ([-]digits[.digits][(e|E)[+|-]digits]) whose
// digits, leading zeros aside, fit in 2^53 and whose power of ten is exact:
// its value is then a single multiplication or division of two exact
// doubles, which rounds correctly. False for anything else. (A flag and an
// out value rather than an optional: the optional went through memory.)
bool exactShortDecimal(const char *p, const char *last, double &aValue)
{
    const bool negative = p != last && *p == '-';
    if (negative)
        ++p;
    // Up to 19 digits, leading zeros included, cannot overflow 64 bits; a
    // literal with more is left to from_chars.
    std::uint64_t digits = 0;
    const auto readDigits = [&] {
        const char *start = p;
        while (p != last && unsigned(*p - '0') < 10)
            digits = digits * 10 + unsigned(*p++ - '0');
        return int(p - start);
    };
    const int whole = readDigits();
    if (whole == 0)
        return false;
    int scale = 0;
    if (p != last && *p == '.') {
        ++p;
        scale = -readDigits();
        if (scale == 0)
            return false;
    }
    if (whole - scale > 19)
        return false;
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool minus = p != last && *p == '-';
        if (p != last && (*p == '-' || *p == '+'))
            ++p;
        const char *exponent = p;
        int e = 0;
        while (p != last && unsigned(*p - '0') < 10 && p - exponent < 4)
            e = e * 10 + (*p++ - '0');
        if (p == exponent)
            return false;
        scale += minus ? -e : e;
    }
    constexpr std::uint64_t kExactMantissa = std::uint64_t(1) << 53;
    if (p != last || digits > kExactMantissa || scale < -22 || scale > 22)
        return false;
    const double m = double(digits);
    const double value
        = scale >= 0 ? m * kExactPowersOfTen[size_t(scale)] : m / kExactPowersOfTen[size_t(-scale)];
    aValue = negative ? -value : value;
    return true;
}

template <typename Number, typename Format>
std::optional<Number> fromChars(const char *first, const char *last, Format aFormat)
{
    Number value{};
    const auto [ptr, ec] = std::from_chars(first, last, value, aFormat);
    if (ec != std::errc() || ptr != last || first == last)
        return std::nullopt;
    return value;
}

// Whether a decimal literal (as from_chars takes it, sign included) stands
// for a magnitude below 1. Its digits and exponent are only counted, so a
// literal of any length and any exponent is judged without overflow.
bool magnitudeBelowOne(const char *p, const char *last)
{
    if (p != last && *p == '-')
        ++p;
    // The power of ten of the first digit that is not 0.
    qint64 order = 0;
    bool found = false;
    qint64 whole = 0;
    while (p != last && unsigned(*p - '0') < 10) {
        if (found || *p != '0') {
            found = true;
            ++whole;
        }
        ++p;
    }
    if (found)
        order = whole - 1;
    if (p != last && *p == '.') {
        ++p;
        qint64 zeros = 0;
        while (p != last && unsigned(*p - '0') < 10) {
            if (!found && *p != '0') {
                found = true;
                order = -(zeros + 1);
            }
            zeros += found ? 0 : 1;
            ++p;
        }
    }
    if (!found)
        return false; // all zeros: 0 is never out of range
    qint64 exponent = 0;
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool minus = p != last && *p == '-';
        if (p != last && (*p == '-' || *p == '+'))
            ++p;
        // Beyond a billion the answer no longer changes.
        constexpr qint64 kFar = 1000000000;
        for (; p != last && unsigned(*p - '0') < 10; ++p)
            exponent = std::min(kFar, exponent * 10 + (*p - '0'));
        if (minus)
            exponent = -exponent;
    }
    return order + exponent < 0;
}

// The whole of bytes as a double, as DoubleFromChars reads them, with a
// leading "+" accepted as parseBytes accepts it: false when they are none.
// A literal too small for a double is 0 with its sign, as strtod gives it:
// it is a number (1e-400 is valid JSON), only not one a double can tell
// from 0. One too large stays refused, since no finite value stands for it.
bool doubleOfBytes(QByteArrayView bytes, double &aValue)
{
    const char *first = bytes.data();
    const char *last = first + bytes.size();
    if (first != last && *first == '+')
        ++first;
    if (exactShortDecimal(first, last, aValue))
        return true;
    aValue = 0.0;
    if (first == last)
        return false;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ptr != last)
        return false;
    if (ec == std::errc()) {
        aValue = value;
        return true;
    }
    if (ec == std::errc::result_out_of_range && magnitudeBelowOne(first, last)) {
        aValue = *first == '-' ? -0.0 : 0.0;
        return true;
    }
    return false;
}

// The whole of a text's bytes as a number; aFormat is from_chars' base or format.
template <typename Number, typename Format>
std::optional<Number> parseBytes(QByteArrayView bytes, Format aFormat)
{
    if (bytes.isEmpty())
        return std::nullopt;
    const char *first = bytes.data();
    const char *last = first + bytes.size();
    // A leading "+" is accepted (texts written by hand carry it), blanks are
    // not: " 5" is no number, so a padded value is noticed, not guessed at.
    if (*first == '+')
        ++first;
    if constexpr (std::is_same_v<Number, double>) {
        // The bytes as given: the "+" is taken off there.
        double value = 0;
        if (!doubleOfBytes(bytes, value))
            return std::nullopt;
        return value;
    } else {
        // Short decimal integers, most of a reply's, without from_chars.
        if constexpr (std::is_same_v<Format, int> && std::is_signed_v<Number>) {
            if (aFormat == 10)
                if (const std::optional<int> v = ShortDecimalInt(QByteArrayView(first, last)))
                    return Number(*v);
        }
        return fromChars<Number>(first, last, aFormat);
    }
}

// The same for a text; nothing when a non-ASCII character is in it.
template <typename Number, typename Format>
std::optional<Number> parseNumber(QStringView text, Format aFormat)
{
    // Numbers are short: longer texts are read from a copy on the heap.
    QVarLengthArray<char, 64> bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        bytes.append(char(c.unicode()));
    }
    return parseBytes<Number>(QByteArrayView(bytes.constData(), bytes.size()), aFormat);
}

template <typename Int> std::optional<Int> parseInt(QStringView text)
{
    return parseNumber<Int>(text, 10);
}

// Two or more characters at 1-based position pos as a number; 0 when they are
// beyond the text or are no number.
int partAt(const QString &text, int pos, int len)
{
    if (pos - 1 >= text.size())
        return 0;
    const auto v = parseInt<qint32>(QStringView(text).mid(pos - 1, len));
    return v ? *v : 0;
}

} // namespace

std::optional<double> DoubleFromChars(QByteArrayView bytes)
{
    const char *first = bytes.data();
    const char *last = first + bytes.size();
    if (double exact = 0; exactShortDecimal(first, last, exact))
        return exact;
    return fromChars<double>(first, last, std::chars_format::general);
}

std::optional<qint32> StrToIntOpt(QStringView text)
{
    return parseInt<qint32>(text);
}
std::optional<qint64> StrToInt64Opt(QStringView text)
{
    return parseInt<qint64>(text);
}

std::optional<double> StrToFloatOpt(QStringView text)
{
    // Unlike integers, a number may stand between blanks.
    const auto value = parseNumber<double>(text.trimmed(), std::chars_format::general);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<qint64> Utf8ToInt64Opt(QByteArrayView utf8)
{
    // A byte at or above 0x80 is no digit, and from_chars sees only digits.
    return parseBytes<qint64>(utf8, 10);
}

std::optional<double> Utf8ToFloatOpt(QByteArrayView utf8)
{
    const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                   [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    // Text that is not plain ASCII may hold blanks of other scripts, which
    // the text's trimming takes off: it goes the text's way.
    if (!ascii)
        return StrToFloatOpt(QString::fromUtf8(utf8));
    // The blanks QStringView::trimmed takes off, as far as they are ASCII.
    const auto blank = [](char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); };
    while (!utf8.isEmpty() && blank(utf8.front()))
        utf8 = utf8.sliced(1);
    while (!utf8.isEmpty() && blank(utf8.back()))
        utf8.chop(1);
    const auto value = parseBytes<double>(utf8, std::chars_format::general);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

QString FloatToStrDot(double value, int decimals)
{
    if (decimals >= 0)
        return QString::number(value, 'f', decimals);
    // Shortest text that reads back to the same value.
    char buf[64];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc())
        return QString::number(value, 'g', 17);
    return QString::fromLatin1(buf, ptr - buf);
}

void TJSONText::Assign(const QString &aText)
{
    FText = aText;
    FFrom = TFrom::Elsewhere;
}

void TJSONText::Read(const TJsonNode *aValue)
{
    if (!aValue) {
        if (FFrom != TFrom::Missing) {
            FText = QString();
            FFrom = TFrom::Missing;
        }
        return;
    }
    const QByteArrayView utf8 = aValue->utf8();
    if (FFrom == TFrom::Value && FKind == aValue->kind() && QByteArrayView(FUtf8) == utf8)
        return;
    FText = JSONToStrDef(aValue, QString());
    // Copied into the storage held already, when it is large enough.
    FUtf8.resize(utf8.size());
    std::copy(utf8.begin(), utf8.end(), FUtf8.begin());
    FKind = aValue->kind();
    FFrom = TFrom::Value;
}

QString JSONToStrDef(const TJsonNode *value, const QString &def)
{
    if (!value)
        return def;
    // Arrays and objects have no text of their own.
    return value->text();
}

// Integers are read straight from the value's bytes: a number's literal, a
// string's content (a non-ASCII byte is no digit), a keyword's name.
qint32 JSONToIntDef(const TJsonNode *value, qint32 def)
{
    if (!value || value->isArray() || value->isObject())
        return def;
    return parseBytes<qint32>(value->utf8(), 10).value_or(def);
}

qint64 JSONToInt64Def(const TJsonNode *value, qint64 def)
{
    if (!value || value->isArray() || value->isObject())
        return def;
    return parseBytes<qint64>(value->utf8(), 10).value_or(def);
}

double JSONToFloatDef(const TJsonNode *value, double def)
{
    if (!value || value->isArray() || value->isObject() || value->isBool() || value->isNull())
        return def;
    QByteArrayView bytes = value->utf8();
    if (value->isString()) {
        // A string counts in its escaped form, as it would stand in JSON text:
        // an escaped character (a control character, a non-ASCII one, a quote
        // or backslash) is no part of a number, so the whole is none; blanks
        // around the number are allowed.
        const bool plain = std::all_of(bytes.begin(), bytes.end(), [](char ch) {
            const auto u = static_cast<unsigned char>(ch);
            return u >= 0x20 && u <= 0x7f && ch != '"' && ch != '\\';
        });
        if (!plain)
            return def;
        while (!bytes.isEmpty() && bytes.front() == ' ')
            bytes = bytes.sliced(1);
        while (!bytes.isEmpty() && bytes.back() == ' ')
            bytes.chop(1);
    }
    double number = 0;
    return doubleOfBytes(bytes, number) && std::isfinite(number) ? number : def;
}

TDateTime ISOToDateTimeDef(const QString &text, TDateTime def)
{
    if (text.size() < 10)
        return def;
    const int year = partAt(text, 1, 4);
    const int month = partAt(text, 6, 2);
    const int day = partAt(text, 9, 2);
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (text.size() > 10) {
        hour = partAt(text, 12, 2);
        minute = partAt(text, 15, 2);
        second = partAt(text, 18, 2);
        // Fewer than three digits read as they stand: ".5" is 5 ms.
        if (text.size() >= 21)
            msec = partAt(text, 21, std::min<int>(3, int(text.size()) - 20));
    }
    return TryEncodeDateTime(year, month, day, hour, minute, second, msec).value_or(def);
}

TDateTime JSONToDateTimeDef(const TJsonNode *value, TDateTime def)
{
    if (!value || value->isArray() || value->isObject())
        return def;
    return ISOToDateTimeDef(value->text(), def);
}

TDateTime JSONToTimeDef(const TJsonNode *value, TDateTime def)
{
    if (!value || value->isArray() || value->isObject())
        return def;
    const QString &text = value->text();
    if (text.size() <= 4)
        return def;
    const int hour = partAt(text, 1, 2);
    const int minute = partAt(text, 4, 2);
    const int second = text.size() > 6 ? partAt(text, 7, 2) : 0;
    const int msec = text.size() > 9 ? partAt(text, 10, std::min<int>(3, int(text.size()) - 9)) : 0;
    return TryEncodeTime(hour, minute, second, msec).value_or(def);
}

QString JSONToGUIDDef(const TJsonNode *value, const QString &def)
{
    if (!value)
        return def;
    return AddGUIDBraces(JSONToStrDef(value, def));
}

QString DateTimeToISO(TDateTime value)
{
    TDateTimeParts p;
    // 0 stands for "no time"; a value that is no date at all is written the same way.
    if (value == 0 || !TryDecodeDateTime(value, p))
        return QString();
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
        .arg(p.year, 4, 10, QLatin1Char('0'))
        .arg(p.month, 2, 10, QLatin1Char('0'))
        .arg(p.day, 2, 10, QLatin1Char('0'))
        .arg(p.hour, 2, 10, QLatin1Char('0'))
        .arg(p.minute, 2, 10, QLatin1Char('0'))
        .arg(p.second, 2, 10, QLatin1Char('0'))
        .arg(p.msec, 3, 10, QLatin1Char('0'));
}

QString StripGUIDBraces(const QString &text)
{
    if (!text.contains(QLatin1Char('{')))
        return text;
    return text.mid(1, text.size() - 2);
}

QString AddGUIDBraces(const QString &text)
{
    if (text.isEmpty())
        return text;
    return QLatin1Char('{') + text + QLatin1Char('}');
}
