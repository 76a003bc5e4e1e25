#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A read-only JSON document node that keeps what the lenient readers need and
// Qt's JSON classes throw away: the order of members, duplicate keys, and the
// literal text of numbers and keywords ("1.50" stays "1.50", null stays "null").
class TJsonNode
{
public:
    enum class Kind { Null, False, True, Number, String, Array, Object };

    TJsonNode() = default;
    TJsonNode(Kind kind, QString text);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    bool isBool() const { return m_kind == Kind::False || m_kind == Kind::True; }
    bool isNumber() const { return m_kind == Kind::Number; }
    bool isString() const { return m_kind == Kind::String; }
    bool isArray() const { return m_kind == Kind::Array; }
    bool isObject() const { return m_kind == Kind::Object; }

    // The content of a string; the literal text of a number or keyword
    // ("true", "false", "null"); empty for arrays and objects.
    const QString &text() const { return m_text; }

    // Items of an array, or values of an object's members, in document order.
    qsizetype count() const { return qsizetype(m_children.size()); }
    const TJsonNode &at(qsizetype index) const { return m_children.at(size_t(index)); }
    const std::vector<TJsonNode> &children() const { return m_children; }

    // Keys of an object's members, parallel to children().
    const QStringList &keys() const { return m_keys; }
    const QString &keyAt(qsizetype index) const { return m_keys.at(index); }

    // The first member with this key (case-sensitive), or nullptr when the key is
    // missing or this is no object.
    const TJsonNode *find(QStringView key) const;

    // The value as compact JSON text (strings quoted and escaped, numbers literal).
    QString toJson() const;

    // Parses one JSON value. Numbers keep their literal text. Returns nullptr on
    // malformed input, trailing garbage or nesting deeper than kMaxDepth, and
    // sets *error (when given) to a message with the offset.
    static std::unique_ptr<TJsonNode> parse(const QString &text, QString *error = nullptr);
    static std::unique_ptr<TJsonNode> parse(const QByteArray &utf8, QString *error = nullptr);

    static constexpr int kMaxDepth = 256;

    // Building, for the parser and for tests.
    TJsonNode &append(TJsonNode node);
    TJsonNode &insert(QString key, TJsonNode node);

private:
    void writeJson(QString &out) const;

    Kind m_kind = Kind::Null;
    QString m_text = QStringLiteral("null");
    QStringList m_keys;
    std::vector<TJsonNode> m_children;
};

// The body of a JSON string for text, as every quoted value of a request is
// written: double quote and backslash escaped, characters below 32 and above 127
// as \uXXXX (upper-case hex, one escape per UTF-16 unit), the rest as it is.
QString JsonEscape(QStringView text);

// The body of a JSON string as a streaming JSON text writer writes it (the
// pitch-repair documents): double quote and backslash escaped, \b \f \n \r \t
// as short escapes, other characters below 32 as \u00XX, the rest as it is.
QString JsonEscapeWriter(QStringView text);
