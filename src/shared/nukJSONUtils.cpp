#include "nukJSONUtils.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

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
    Number value{};
    const auto [ptr, ec] = std::from_chars(first, last, value, aFormat);
    if (ec != std::errc() || ptr != last || first == last)
        return std::nullopt;
    return value;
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
    const auto number = parseBytes<double>(bytes, std::chars_format::general);
    return number && std::isfinite(*number) ? *number : def;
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
