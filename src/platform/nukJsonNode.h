#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

struct TJsonDocument;

// A read-only JSON document node that keeps what the lenient readers need and
// Qt's JSON classes throw away: the order of members, duplicate keys, and the
// literal text of numbers and keywords ("1.50" stays "1.50", null stays "null").
//
// A parsed document is compact, since replies of many megabytes are read on
// several threads at once: every node of a document sits in one list, the
// children of a node side by side, and strings, keys and numbers are slices of
// the reply's own bytes (strings unescaped in place). The root node returned by
// parse() owns the document; every other node lives as long as its root.
class TJsonNode
{
public:
    enum class Kind : std::uint8_t { Null, False, True, Number, String, Array, Object };

    // A null value outside any document.
    TJsonNode() = default;
    ~TJsonNode();
    TJsonNode(TJsonNode &&other) noexcept;
    TJsonNode &operator=(TJsonNode &&other) noexcept;
    TJsonNode(const TJsonNode &) = delete;
    TJsonNode &operator=(const TJsonNode &) = delete;

    Kind kind() const { return Kind(m_kind); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::False || kind() == Kind::True; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isString() const { return kind() == Kind::String; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isObject() const { return kind() == Kind::Object; }

    // The content of a string; the literal text of a number or keyword
    // ("true", "false", "null"); empty for arrays and objects.
    QString text() const;
    // The same as UTF-8 bytes, without a copy: valid while the document lives.
    QByteArrayView utf8() const;

    // Items of an array, or values of an object's members, in document order.
    qsizetype count() const { return isArray() || isObject() ? qsizetype(m_length) : 0; }
    // Throws std::out_of_range outside 0 .. count() - 1.
    const TJsonNode &at(qsizetype index) const;
    std::span<const TJsonNode> children() const;

    // Keys of an object's members, parallel to children().
    QStringList keys() const;
    // Throws std::out_of_range outside 0 .. count() - 1.
    QString keyAt(qsizetype index) const;
    QByteArrayView keyUtf8At(qsizetype index) const;

    // The first member with this key (case-sensitive), or nullptr when the key is
    // missing or this is no object. Objects with many members are searched
    // through an index made while parsing, not member by member.
    const TJsonNode *find(QStringView key) const;
    // The same with the key as UTF-8 bytes ("speed_max_value"), for callers
    // that hold their keys as byte literals: no conversion at all.
    const TJsonNode *find(QByteArrayView utf8Key) const;

    // The value as compact JSON text (strings quoted and escaped, numbers literal).
    QString toJson() const;

    // Called while a document is built with the bytes it holds so far (the
    // reply's text and every list of the document); false stops the parse as
    // refused. Called rarely: only when one of the lists grows.
    using TReserve = std::function<bool(qint64 aTotalBytes)>;

    // Parses one JSON value. Numbers keep their literal text. Returns nullptr on
    // malformed input, trailing garbage, nesting deeper than kMaxDepth or a
    // refusal of aReserve, and sets *error (when given) to a message with the
    // offset. A leading UTF-8 byte-order mark is skipped. The byte array the
    // document is read from becomes its text: passing it by value (moved) costs
    // no copy, as long as it has 16 bytes of room left behind its end (it gets
    // 16 zero bytes there; an array without that room is grown once).
    static std::unique_ptr<TJsonNode> parse(const QString &text, QString *error = nullptr);
    static std::unique_ptr<TJsonNode> parse(const QByteArray &utf8, QString *error = nullptr);
    static std::unique_ptr<TJsonNode> parse(QByteArray &&utf8, QString *error = nullptr,
                                            const TReserve &aReserve = {});

    static constexpr int kMaxDepth = 256;
    // Objects with more members than this get a key index.
    static constexpr qsizetype kIndexedMembers = 16;

    // Bytes the document of this root holds (text, nodes, key indexes); the size
    // of the node itself for a node outside any document.
    qint64 allocatedBytes() const;

    // Where a member's key lies in the document's text.
    struct TKeySlice
    {
        std::uint32_t Offset;
        std::uint32_t Length;
    };

private:
    friend class TJsonTreeBuilder;
    TJsonNode(const TJsonDocument *doc, Kind kind, TKeySlice key, std::uint32_t offset,
              std::uint32_t length) noexcept
        : m_doc(doc)
        , m_keyOffset(key.Offset)
        , m_keyLength(key.Length)
        , m_kind(std::uint32_t(kind))
        , m_offset(offset)
        , m_length(length)
    {}
    TKeySlice keySlice() const { return {m_keyOffset, m_keyLength}; }
    // aKey may be read up to 8 bytes past its start, and is ASCII or valid UTF-8.
    const TJsonNode *findPadded(const char *aKey, size_t aLength) const;
    void writeJson(QString &out) const;
    const TJsonNode *firstChild() const;

    const TJsonDocument *m_doc = nullptr;
    // This node's key when it is a member of an object: a slice of the text.
    std::uint32_t m_keyOffset = 0;
    std::uint32_t m_keyLength : 28 = 0;
    std::uint32_t m_kind : 3 = std::uint32_t(Kind::Null);
    std::uint32_t m_ownsDocument : 1 = 0;
    // Scalars: the slice of the text. Arrays and objects: the position of the
    // first child in the document's node list, and the number of children.
    std::uint32_t m_offset = 0;
    std::uint32_t m_length = 0;
};

// The body of a JSON string for text, as every quoted value of a request is
// written: double quote and backslash escaped, characters below 32 and above 127
// as \uXXXX (upper-case hex, one escape per UTF-16 unit), the rest as it is.
QString JsonEscape(QStringView text);

// The body of a JSON string as a streaming JSON text writer writes it (the
// pitch-repair documents): double quote and backslash escaped, \b \f \n \r \t
// as short escapes, other characters below 32 as \u00XX, the rest as it is.
QString JsonEscapeWriter(QStringView text);
