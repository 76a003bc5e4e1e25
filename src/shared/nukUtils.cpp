#include "nukUtils.h"

#include "nukJSONUtils.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// One item of a list: a part read as a floating value, rounded; a part that
// is no number, or one no Integer can hold, counts as 0.
int listItem(QByteArrayView part)
{
    // The usual part, a short integer, is its own value: no floating value
    // and no rounding in between.
    if (const std::optional<int> v = ShortDecimalInt(part))
        return *v;
    const qint64 v = RoundHalfEven(Utf8ToFloatOpt(part).value_or(0.0));
    return (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) ? 0
                                                                                        : int(v);
}

// The end of a part from aBegin that is a short integer (an optional "-" and
// up to nine digits, what ShortDecimalInt reads) followed by ";" or the end
// of the text, with its value in aValue; aBegin when the part is anything else.
qsizetype shortIntegerEnd(const char *aText, qsizetype aBegin, qsizetype aSize, int &aValue)
{
    qsizetype i = aBegin;
    const bool minus = i < aSize && aText[i] == '-';
    if (minus)
        ++i;
    const qsizetype digits = i;
    int v = 0;
    for (; i < aSize && i - digits < 9 && unsigned(aText[i] - '0') < 10; ++i)
        v = v * 10 + (aText[i] - '0');
    if (i == digits || (i < aSize && aText[i] != ';'))
        return aBegin;
    aValue = minus ? -v : v;
    return i;
}

} // namespace

qint64 RoundHalfEven(double value)
{
    if (!std::isfinite(value))
        return 0;
    constexpr double limit = 9.2233720368547748e18; // below 2^63
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value <= -limit)
        return std::numeric_limits<qint64>::min();
    // Not nearbyint: the floating-point rounding mode is process-wide state that
    // a library may change.
    const double floor = std::floor(value);
    const double diff = value - floor;
    double result = floor;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0))
        result = floor + 1.0;
    return qint64(result);
}

double RoundToDecimals(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    if (decimals < 0 || decimals > 17) {
        const double scale = std::pow(10.0, decimals);
        return std::round(value * scale) / scale;
    }
    // Rounded in the shortest decimal text that reads back as the value, so a
    // value written as 1.005 (held as 1.00499999...) rounds as written, to 1.01.
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc())
        return std::round(value * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
    std::string text(buf, end);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.erase(0, 1);
    const size_t dot = text.find('.');
    if (dot == std::string::npos || text.size() - dot - 1 <= size_t(decimals))
        return value;
    const bool up = text[dot + 1 + size_t(decimals)] >= '5';
    std::string digits = text.substr(0, dot) + text.substr(dot + 1, size_t(decimals));
    if (up) {
        bool carry = true;
        for (size_t i = digits.size(); carry && i > 0; --i) {
            char &d = digits[i - 1];
            if (d == '9') {
                d = '0';
            } else {
                ++d;
                carry = false;
            }
        }
        if (carry)
            digits.insert(digits.begin(), '1');
    }
    std::string rounded = digits.substr(0, digits.size() - size_t(decimals));
    if (decimals > 0)
        rounded += '.' + digits.substr(digits.size() - size_t(decimals));
    double result = 0;
    std::from_chars(rounded.data(), rounded.data() + rounded.size(), result);
    return negative ? -result : result;
}

int VarToIntDef(const QVariant &value, int def)
{
    if (!value.isValid() || value.isNull())
        return def;
    const QString text = value.toString();
    if (text.isEmpty())
        return def;
    return StrToIntOpt(text).value_or(def);
}

int DelimitedToIntList(const QString &text, QList<int> &list)
{
    const QByteArray utf8 = text.toUtf8();
    return DelimitedToIntList(QByteArrayView(utf8), list);
}

// The parts are read so that any item survives a round trip through the
// text, ";" and quotes included: a part that starts with a double quote runs
// to the closing quote (a doubled quote inside stands for one, a ";" inside
// does not split), a text ending in ";" has an empty last part, and an empty
// text has no parts. Unquoted parts are read where they stand.
int DelimitedToIntList(QByteArrayView utf8, QList<int> &list)
{
    const char *text = utf8.data();
    const qsizetype n = utf8.size();
    qsizetype count = 0;
    qint64 sum = 0;
    qsizetype i = 0;
    bool emptyLast = false;
    while (i < n || emptyLast) {
        int item = 0;
        if (emptyLast) {
            emptyLast = false;
        } else if (text[i] == '"') {
            QVarLengthArray<char, 64> part;
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        part.append('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                part.append(text[i++]);
            }
            item = listItem(QByteArrayView(part.constData(), part.size()));
        } else if (const qsizetype shortEnd = shortIntegerEnd(text, i, n, item); shortEnd > i) {
            // A short integer up to the next ";" or the end, read in one pass.
            i = shortEnd;
        } else {
            const void *semicolon = std::memchr(text + i, ';', size_t(n - i));
            const qsizetype end = semicolon ? static_cast<const char *>(semicolon) - text : n;
            item = listItem(QByteArrayView(text + i, end - i));
            i = end;
        }
        // Written only where it differs: a steady list is not detached.
        if (count >= list.size())
            list.append(item);
        else if (list.at(count) != item)
            list[count] = item;
        ++count;
        sum += item;
        if (i < n && text[i] == ';') {
            ++i;
            emptyLast = i == n;
        }
    }
    list.resize(count);
    return int(
        std::clamp<qint64>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
