#pragma once

#include "nukDateTime.h"
#include "nukJsonNode.h"

#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

// Lenient readers of reply values: a missing (nullptr) or unreadable value gives
// the default; none of them throws. Numbers never follow the user's locale.

QString JSONToStrDef(const TJsonNode *value, const QString &def);
qint32 JSONToIntDef(const TJsonNode *value, qint32 def);
qint64 JSONToInt64Def(const TJsonNode *value, qint64 def);
double JSONToFloatDef(const TJsonNode *value, double def);
TDateTime JSONToDateTimeDef(const TJsonNode *value, TDateTime def);
TDateTime JSONToTimeDef(const TJsonNode *value, TDateTime def);
QString JSONToGUIDDef(const TJsonNode *value, const QString &def);

// A text read from reply values again and again (a name in every positions
// reply), kept with the value it was read from: a value whose kind and bytes
// equal the last one read gives the text already held, so a steady reply makes
// no new text.
class TJSONText
{
public:
    const QString &Text() const { return FText; }
    // A text from elsewhere; the next read decodes its value again.
    void Assign(const QString &aText);
    // The text JSONToStrDef(aValue, QString()) gives.
    void Read(const TJsonNode *aValue);

private:
    QString FText;
    QByteArray FUtf8;
    TJsonNode::Kind FKind = TJsonNode::Kind::Null;
    // What FText was read from: nothing yet, a value, or a missing value.
    enum class TFrom : std::uint8_t { Elsewhere, Value, Missing } FFrom = TFrom::Elsewhere;
};

// Digits with an optional leading "-", nine at the most: the integer they
// spell, as std::from_chars reads it. Nothing for anything else.
inline std::optional<int> ShortDecimalInt(QByteArrayView bytes)
{
    const bool minus = !bytes.isEmpty() && bytes.front() == '-';
    if (minus)
        bytes = bytes.sliced(1);
    if (bytes.isEmpty() || bytes.size() > 9)
        return std::nullopt;
    int v = 0;
    for (const char c : bytes) {
        if (unsigned(c - '0') >= 10)
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return minus ? -v : v;
}

// Equal bytes, compared in place: keys are too short to be worth a call.
// Words are compared, the last one overlapping the one before it.
inline bool SameBytes(const char *a, const char *b, size_t n)
{
    const auto word = [](const char *p) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    };
    const auto half = [](const char *p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8)
            if (word(a + i) != word(b + i))
                return false;
        return word(a + n - 8) == word(b + n - 8);
    }
    if (n >= 4)
        return half(a) == half(b) && half(a + n - 4) == half(b + n - 4);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The members an object reader wants, found in one pass over the object's
// members instead of one lookup per key: aKeys (short ASCII, no duplicates) and
// the found values by the same position. As with TJsonNode::find, the first
// member with a key wins and a key that is missing gives nullptr.
template <size_t N> class TJSONKeyTable
{
public:
    using TValues = std::array<const TJsonNode *, N>;

    explicit TJSONKeyTable(const std::array<std::string_view, N> &aKeys)
        : FKeys(aKeys)
    {
        FSlots.fill(kEmpty);
        for (size_t k = 0; k < N; ++k) {
            const QByteArrayView key(aKeys[k].data(), qsizetype(aKeys[k].size()));
            Q_ASSERT(Lookup(key) == kEmpty);
            size_t slot = Hash(key);
            while (FSlots[slot] != kEmpty)
                slot = (slot + 1) % kSlots;
            FSlots[slot] = std::uint8_t(k);
        }
    }

    // Where the wanted keys stood in the last object read: the objects of one
    // list (the positions of a reply) mostly share their order of members, so
    // a key is first checked against the one found at its place last time.
    // Made by the reader for one list, so that nothing is shared between
    // threads.
    class TLayout
    {
        friend class TJSONKeyTable;
        static constexpr size_t kMembers = 64;
        std::array<std::uint8_t, kMembers> FKey = MakeUnknown();
        static std::array<std::uint8_t, kMembers> MakeUnknown()
        {
            std::array<std::uint8_t, kMembers> a;
            a.fill(kEmpty);
            return a;
        }
    };

    // The values of aObject's members by key; all nullptr when it is no object.
    TValues Collect(const TJsonNode &aObject, TLayout &aLayout) const
    {
        TValues values{};
        if (!aObject.isObject())
            return values;
        const std::span<const TJsonNode> members = aObject.children();
        for (size_t i = 0; i < members.size(); ++i) {
            const QByteArrayView key = aObject.keyUtf8At(qsizetype(i));
            std::uint8_t *place = i < TLayout::kMembers ? &aLayout.FKey[i] : nullptr;
            std::uint8_t k = place ? *place : kEmpty;
            if (k == kEmpty || !Is(key, k)) {
                k = Lookup(key);
                if (place)
                    *place = k;
            }
            if (k != kEmpty && !values[k])
                values[k] = &members[i];
        }
        return values;
    }

private:
    static constexpr std::uint8_t kEmpty = 0xff;
    // At most a quarter full, so a probe usually ends at its first slot.
    static constexpr size_t kSlots = std::bit_ceil(N * 4);
    static_assert(N < kEmpty);

    // A few bytes and the length tell the wanted keys apart well enough; a
    // clash costs one more probe, never a wrong member.
    bool Is(QByteArrayView aKey, std::uint8_t aWanted) const
    {
        const std::string_view &wanted = FKeys[aWanted];
        return size_t(aKey.size()) == wanted.size()
               && SameBytes(wanted.data(), aKey.data(), wanted.size());
    }

    // The position of aKey among the wanted keys; kEmpty when it is none.
    std::uint8_t Lookup(QByteArrayView aKey) const
    {
        for (size_t slot = Hash(aKey); FSlots[slot] != kEmpty; slot = (slot + 1) % kSlots) {
            if (Is(aKey, FSlots[slot]))
                return FSlots[slot];
        }
        return kEmpty;
    }

    static size_t Hash(QByteArrayView aKey)
    {
        const size_t n = size_t(aKey.size());
        if (n == 0)
            return 0;
        const auto at = [&](size_t i) { return size_t(std::uint8_t(aKey[qsizetype(i)])); };
        return (n * 131 + at(0) * 31 + at(n / 2) * 7 + at(n - 1) * 3 + at(n * 3 / 4)) % kSlots;
    }

    std::array<std::string_view, N> FKeys;
    std::array<std::uint8_t, kSlots> FSlots;
};

// The first member of an object by key, nullptr when missing (or value is no object).
inline const TJsonNode *JSONMember(const TJsonNode *object, QStringView key)
{
    return object ? object->find(key) : nullptr;
}

// Date and time read by fixed character positions ("2023-05-17T10:00:00.000").
TDateTime ISOToDateTimeDef(const QString &text, TDateTime def);
// "yyyy-mm-ddThh:nn:ss.zzzZ" of the local time, written unchanged (the "Z" is a
// literal, there is no conversion to UTC); 0, and a value that is no date, give "".
QString DateTimeToISO(TDateTime value);

QString StripGUIDBraces(const QString &text);
QString AddGUIDBraces(const QString &text);

// Decimal integer text (optional sign, digits only, 32 or 64 bit); nothing otherwise.
std::optional<qint32> StrToIntOpt(QStringView text);
std::optional<qint64> StrToInt64Opt(QStringView text);
// Floating text with "." as the decimal separator; nothing otherwise. A
// number too small for a double is 0 with its sign (as strtod reads it); one
// too large is none. So reads JSONToFloatDef.
std::optional<double> StrToFloatOpt(QStringView text);
// The same two read straight from UTF-8 bytes (a reply's value), with results
// equal to those of the decoded text; nothing is copied when the bytes are ASCII.
std::optional<qint64> Utf8ToInt64Opt(QByteArrayView utf8);
std::optional<double> Utf8ToFloatOpt(QByteArrayView utf8);
// The whole of the bytes as std::from_chars reads a double in its general
// format (no leading "+" or blank; infinities and NaN as it reads them), bit for
// bit; nothing when it fails or stops short of the end, also for a number too
// small for a double, which the readers above take as 0. Short decimal
// literals, what replies are made of, are read without it.
std::optional<double> DoubleFromChars(QByteArrayView bytes);
// A number as the system writes it into requests and files: "." as separator,
// no thousands separators, never the locale.
QString FloatToStrDot(double value, int decimals = -1);
