#include "nukJsonNode.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

namespace {

// SAX handler that builds TJsonNode trees without recursion; together with the
// iterative reader a hostile reply cannot overflow the stack while parsing.
class TreeBuilder
{
public:
    bool Null() { return value(TJsonNode(TJsonNode::Kind::Null, QStringLiteral("null"))); }
    bool Bool(bool b)
    {
        return b ? value(TJsonNode(TJsonNode::Kind::True, QStringLiteral("true")))
                 : value(TJsonNode(TJsonNode::Kind::False, QStringLiteral("false")));
    }
    // Only RawNumber is called with kParseNumbersAsStringsFlag.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char *str, rapidjson::SizeType length, bool)
    {
        return value(TJsonNode(TJsonNode::Kind::Number, QString::fromUtf8(str, qsizetype(length))));
    }
    bool String(const char *str, rapidjson::SizeType length, bool)
    {
        return value(TJsonNode(TJsonNode::Kind::String, QString::fromUtf8(str, qsizetype(length))));
    }
    bool StartObject() { return open(TJsonNode::Kind::Object); }
    bool Key(const char *str, rapidjson::SizeType length, bool)
    {
        m_pendingKey = QString::fromUtf8(str, qsizetype(length));
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(TJsonNode::Kind::Array); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    bool tooDeep() const { return m_tooDeep; }
    std::unique_ptr<TJsonNode> takeRoot() { return std::move(m_root); }

private:
    bool open(TJsonNode::Kind kind)
    {
        if (int(m_stack.size()) >= TJsonNode::kMaxDepth) {
            m_tooDeep = true;
            return false;
        }
        TJsonNode *node = place(TJsonNode(kind, QString()));
        m_stack.push_back(node);
        return true;
    }
    bool close()
    {
        m_stack.pop_back();
        return true;
    }
    bool value(TJsonNode node)
    {
        place(std::move(node));
        return true;
    }
    TJsonNode *place(TJsonNode node)
    {
        if (m_stack.empty()) {
            m_root = std::make_unique<TJsonNode>(std::move(node));
            return m_root.get();
        }
        TJsonNode *parent = m_stack.back();
        if (parent->isObject())
            return &parent->insert(std::move(m_pendingKey), std::move(node));
        return &parent->append(std::move(node));
    }

    std::unique_ptr<TJsonNode> m_root;
    // Pointers stay valid: a child vector only grows while its node is on top,
    // and a node below the top has finished adding children.
    std::vector<TJsonNode *> m_stack;
    QString m_pendingKey;
    bool m_tooDeep = false;
};

} // namespace

TJsonNode::TJsonNode(Kind kind, QString text)
    : m_kind(kind)
    , m_text(std::move(text))
{}

const TJsonNode *TJsonNode::find(QStringView key) const
{
    if (m_kind != Kind::Object)
        return nullptr;
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        if (m_keys.at(i) == key)
            return &m_children[size_t(i)];
    }
    return nullptr;
}

TJsonNode &TJsonNode::append(TJsonNode node)
{
    m_children.push_back(std::move(node));
    return m_children.back();
}

TJsonNode &TJsonNode::insert(QString key, TJsonNode node)
{
    m_keys.append(std::move(key));
    m_children.push_back(std::move(node));
    return m_children.back();
}

QString JsonEscape(QStringView text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"') {
            out += QLatin1String("\\\"");
        } else if (u == u'\\') {
            out += QLatin1String("\\\\");
        } else if (u < 0x20 || u > 0x7f) {
            // Per UTF-16 unit, so characters outside the BMP become a surrogate pair;
            // the request bytes stay plain ASCII whatever the text holds.
            const char16_t digits[6] = {u'\\',
                                        u'u',
                                        char16_t(hex[(u >> 12) & 0xf]),
                                        char16_t(hex[(u >> 8) & 0xf]),
                                        char16_t(hex[(u >> 4) & 0xf]),
                                        char16_t(hex[u & 0xf])};
            out += QStringView(digits, 6);
        } else {
            out += c;
        }
    }
    return out;
}

QString JsonEscapeWriter(QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            if (u < 0x20) {
                out += QLatin1String("\\u00");
                out += QLatin1Char(hex[(u >> 4) & 0xf]);
                out += QLatin1Char(hex[u & 0xf]);
            } else {
                out += c;
            }
        }
    }
    return out;
}

void TJsonNode::writeJson(QString &out) const
{
    switch (m_kind) {
    case Kind::Null:
    case Kind::False:
    case Kind::True:
    case Kind::Number: out += m_text; break;
    case Kind::String:
        out += QLatin1Char('"');
        out += JsonEscape(m_text);
        out += QLatin1Char('"');
        break;
    case Kind::Array:
        out += QLatin1Char('[');
        for (size_t i = 0; i < m_children.size(); ++i) {
            if (i)
                out += QLatin1Char(',');
            m_children[i].writeJson(out);
        }
        out += QLatin1Char(']');
        break;
    case Kind::Object:
        out += QLatin1Char('{');
        for (size_t i = 0; i < m_children.size(); ++i) {
            if (i)
                out += QLatin1Char(',');
            out += QLatin1Char('"');
            out += JsonEscape(m_keys.at(qsizetype(i)));
            out += QLatin1String("\":");
            m_children[i].writeJson(out);
        }
        out += QLatin1Char('}');
        break;
    }
}

QString TJsonNode::toJson() const
{
    QString out;
    writeJson(out);
    return out;
}

std::unique_ptr<TJsonNode> TJsonNode::parse(const QString &text, QString *error)
{
    return parse(text.toUtf8(), error);
}

std::unique_ptr<TJsonNode> TJsonNode::parse(const QByteArray &utf8, QString *error)
{
    TreeBuilder builder;
    rapidjson::Reader reader;
    rapidjson::MemoryStream ms(utf8.constData(), size_t(utf8.size()));
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> is(ms);
    const rapidjson::ParseResult ok
        = reader.Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag
                       | rapidjson::kParseIterativeFlag>(is, builder);
    if (!ok) {
        if (error) {
            const QString what = builder.tooDeep()
                                     ? QStringLiteral("nesting too deep")
                                     : QString::fromUtf8(rapidjson::GetParseError_En(ok.Code()));
            *error = QStringLiteral("JSON parse error at offset %1: %2").arg(ok.Offset()).arg(what);
        }
        return nullptr;
    }
    if (error)
        error->clear();
    return builder.takeRoot();
}
