#include "nukJsonNode.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

// What a root node owns: the reply's bytes (strings unescaped in place), every
// other node of the tree, and the key indexes of large objects.
struct TJsonDocument
{
    QByteArray text;
    const char *base = nullptr;
    std::vector<TJsonNode> nodes;
    // Per large object, an open-addressed hash table of its members by key:
    // a power of two of slots, each empty (0) or a member's position + 1. Only
    // the first of duplicate keys is entered, so a lookup finds the first.
    // Objects of up to kNarrowMembers members (nearly all) take a byte a slot.
    std::vector<std::uint8_t> narrowSlots;
    std::vector<std::uint32_t> wideSlots;
};

namespace {

QByteArrayView keywordOf(TJsonNode::Kind kind)
{
    switch (kind) {
    case TJsonNode::Kind::Null: return "null";
    case TJsonNode::Kind::False: return "false";
    case TJsonNode::Kind::True: return "true";
    default: return {};
    }
}

// The key's length and its first and last eight bytes, mixed: a cost that
// does not grow with the key (a byte-wise hash waits on a multiplication per
// byte); keys that share all three only meet in the probing.
std::uint32_t keyHash(QByteArrayView key)
{
    const auto n = size_t(key.size());
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (n >= 8) {
        std::memcpy(&head, key.data(), 8);
        std::memcpy(&tail, key.data() + n - 8, 8);
    } else if (n > 0) {
        std::memcpy(&head, key.data(), n);
    }
    std::uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ n;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return std::uint32_t(h);
}

bool sameKey(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

// Slots of a large object's table: at most two thirds of them taken.
size_t slotCount(size_t members)
{
    return std::bit_ceil(members + members / 2 + 1);
}

constexpr size_t kNarrowMembers = 254;

QByteArrayView keyOf(const char *base, const TJsonNode::TKeySlice &key)
{
    return QByteArrayView(base + key.Offset, key.Length);
}

// Enters the members (keys given by aKeyAt) into an empty table.
template <typename Slot, typename KeyAt>
void fillTable(Slot *table, size_t slots, size_t count, const KeyAt &aKeyAt)
{
    const size_t mask = slots - 1;
    for (size_t i = 0; i < count; ++i) {
        const QByteArrayView key = aKeyAt(i);
        for (size_t at = keyHash(key) & mask;; at = (at + 1) & mask) {
            if (table[at] == 0) {
                table[at] = Slot(i + 1);
                break;
            }
            if (sameKey(aKeyAt(size_t(table[at] - 1)), key))
                break; // a later duplicate: the first one stays found
        }
    }
}

// The position of the member with aKey, or -1.
template <typename Slot, typename KeyAt>
qsizetype lookUp(const Slot *table, size_t slots, QByteArrayView aKey, const KeyAt &aKeyAt)
{
    const size_t mask = slots - 1;
    for (size_t at = keyHash(aKey) & mask; table[at] != 0; at = (at + 1) & mask) {
        if (sameKey(aKeyAt(size_t(table[at] - 1)), aKey))
            return qsizetype(table[at] - 1);
    }
    return -1;
}

constexpr std::uint32_t kMaxKeyLength = (1u << 28) - 1;

} // namespace

// SAX handler that builds the tree without recursion; together with the
// iterative reader a hostile reply cannot overflow the stack while parsing.
// Values wait on a stack until their container closes; then the container's
// children move to the document's node list in one block.
class TJsonTreeBuilder
{
public:
    TJsonTreeBuilder(TJsonDocument &doc, const TJsonNode::TReserve &reserve)
        : m_doc(doc)
        , m_reserve(reserve)
        , m_bytes(doc.text.capacity())
    {}

    bool Null() { return scalar(TJsonNode::Kind::Null, nullptr, 0); }
    bool Bool(bool b)
    {
        return scalar(b ? TJsonNode::Kind::True : TJsonNode::Kind::False, nullptr, 0);
    }
    // Only RawNumber is called with kParseNumbersAsStringsFlag.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    // In situ every text handed over lies inside the document's own bytes.
    bool RawNumber(const char *str, rapidjson::SizeType length, bool)
    {
        return scalar(TJsonNode::Kind::Number, str, length);
    }
    bool String(const char *str, rapidjson::SizeType length, bool)
    {
        return scalar(TJsonNode::Kind::String, str, length);
    }
    bool Key(const char *str, rapidjson::SizeType length, bool)
    {
        if (length > kMaxKeyLength)
            return false;
        m_keyOffset = offsetOf(str);
        m_keyLength = length;
        return true;
    }
    bool StartObject() { return open(TJsonNode::Kind::Object); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(TJsonNode::Kind::Array); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    bool tooDeep() const { return m_tooDeep; }
    bool refused() const { return m_refused; }

    // Makes room for the whole node list at once when the budget allows it:
    // no list grown in steps (with up to a third left empty) and no copies.
    // Each node but the root follows a comma or opens its container, so
    // counting those bytes (in strings too) gives an upper bound.
    void reserveNodes(QByteArrayView text)
    {
        size_t commas = 0;
        size_t opens = 0;
        for (const char c : text) {
            commas += size_t(c == ',');
            opens += size_t(c == '[') + size_t(c == '{');
        }
        // A hidden node leads each object of more than kIndexedMembers
        // members, which has at least that many commas.
        const size_t bound = commas + opens + commas / size_t(TJsonNode::kIndexedMembers);
        const qint64 bytes = qint64(bound * sizeof(TJsonNode));
        if (bound == 0 || (m_reserve && !m_reserve(m_bytes + bytes)))
            return;
        m_bytes += bytes;
        m_doc.nodes.reserve(bound);
    }

    std::unique_ptr<TJsonNode> takeRoot()
    {
        if (m_pending.size() != 1)
            return nullptr;
        auto root = std::make_unique<TJsonNode>(std::move(m_pending.back()));
        std::vector<TJsonNode>().swap(m_pending);
        return root;
    }

    // Bytes held by the finished document.
    static qint64 documentBytes(const TJsonDocument &doc)
    {
        return qint64(sizeof(TJsonDocument)) + qint64(sizeof(TJsonNode)) + doc.text.capacity()
               + qint64(doc.nodes.capacity() * sizeof(TJsonNode))
               + qint64(doc.narrowSlots.capacity())
               + qint64(doc.wideSlots.capacity() * sizeof(std::uint32_t));
    }

private:
    struct Open
    {
        size_t mark;
        std::uint32_t keyOffset;
        std::uint32_t keyLength;
        TJsonNode::Kind kind;
    };

    std::uint32_t offsetOf(const char *str) const { return std::uint32_t(str - m_doc.base); }

    // Grows a list by 1.5 (so at most a third of it stands empty), after the
    // budget allowed the new size.
    template <typename T> bool makeRoom(std::vector<T> &list, size_t extra)
    {
        const size_t needed = list.size() + extra;
        if (needed <= list.capacity())
            return true;
        const size_t grown = std::max({needed, list.capacity() + list.capacity() / 2, size_t(64)});
        const qint64 delta = qint64((grown - list.capacity()) * sizeof(T));
        if (m_reserve && !m_reserve(m_bytes + delta)) {
            m_refused = true;
            return false;
        }
        m_bytes += delta;
        list.reserve(grown);
        return true;
    }

    TJsonNode make(TJsonNode::Kind kind) const
    {
        TJsonNode node;
        node.m_doc = &m_doc;
        node.m_kind = std::uint32_t(kind);
        if (!m_open.empty() && m_open.back().kind == TJsonNode::Kind::Object) {
            node.m_keyOffset = m_keyOffset;
            node.m_keyLength = m_keyLength;
        }
        return node;
    }

    bool scalar(TJsonNode::Kind kind, const char *str, rapidjson::SizeType length)
    {
        if (!makeRoom(m_pending, 1))
            return false;
        TJsonNode node = make(kind);
        if (str) {
            node.m_offset = offsetOf(str);
            node.m_length = length;
        }
        m_pending.push_back(std::move(node));
        return true;
    }

    bool open(TJsonNode::Kind kind)
    {
        if (int(m_open.size()) >= TJsonNode::kMaxDepth) {
            m_tooDeep = true;
            return false;
        }
        const bool inObject = !m_open.empty() && m_open.back().kind == TJsonNode::Kind::Object;
        m_open.push_back(
            {m_pending.size(), inObject ? m_keyOffset : 0, inObject ? m_keyLength : 0, kind});
        return true;
    }

    bool close()
    {
        const Open o = m_open.back();
        m_open.pop_back();
        const size_t count = m_pending.size() - o.mark;
        const bool indexed
            = o.kind == TJsonNode::Kind::Object && qsizetype(count) > TJsonNode::kIndexedMembers;
        const size_t added = count + (indexed ? 1 : 0);
        if (m_doc.nodes.size() + added > std::numeric_limits<std::uint32_t>::max()
            || !makeRoom(m_doc.nodes, added))
            return false;
        // A large object's children follow a hidden node that tells where
        // their key table lies, so a lookup goes straight to it.
        if (indexed)
            m_doc.nodes.emplace_back();
        const auto first = std::uint32_t(m_doc.nodes.size());
        std::move(m_pending.begin() + std::ptrdiff_t(o.mark), m_pending.end(),
                  std::back_inserter(m_doc.nodes));
        m_pending.resize(o.mark);
        if (indexed && !indexMembers(first, count))
            return false;

        TJsonNode node;
        node.m_doc = &m_doc;
        node.m_kind = std::uint32_t(o.kind);
        node.m_keyOffset = o.keyOffset;
        node.m_keyLength = o.keyLength;
        node.m_offset = first;
        node.m_length = std::uint32_t(count);
        if (!makeRoom(m_pending, 1))
            return false;
        m_pending.push_back(std::move(node));
        return true;
    }

    bool indexMembers(std::uint32_t first, size_t count)
    {
        return count <= kNarrowMembers ? indexMembers(m_doc.narrowSlots, first, count)
                                       : indexMembers(m_doc.wideSlots, first, count);
    }

    template <typename Slot>
    bool indexMembers(std::vector<Slot> &aSlots, std::uint32_t first, size_t count)
    {
        const size_t slots = slotCount(count);
        if (!makeRoom(aSlots, slots))
            return false;
        const auto start = std::uint32_t(aSlots.size());
        aSlots.resize(aSlots.size() + slots, 0);
        const TJsonNode *members = m_doc.nodes.data() + first;
        const char *base = m_doc.base;
        fillTable(aSlots.data() + start, slots, count,
                  [members, base](size_t i) { return keyOf(base, members[i].keySlice()); });
        m_doc.nodes[first - 1].m_offset = start;
        return true;
    }

    TJsonDocument &m_doc;
    const TJsonNode::TReserve &m_reserve;
    std::vector<TJsonNode> m_pending;
    std::vector<Open> m_open;
    std::uint32_t m_keyOffset = 0;
    std::uint32_t m_keyLength = 0;
    qint64 m_bytes = 0;
    bool m_tooDeep = false;
    bool m_refused = false;
};

TJsonNode::~TJsonNode()
{
    if (m_ownsDocument)
        delete m_doc;
}

TJsonNode::TJsonNode(TJsonNode &&other) noexcept
    : m_doc(other.m_doc)
    , m_keyOffset(other.m_keyOffset)
    , m_keyLength(other.m_keyLength)
    , m_kind(other.m_kind)
    , m_ownsDocument(other.m_ownsDocument)
    , m_offset(other.m_offset)
    , m_length(other.m_length)
{
    other.m_ownsDocument = 0;
}

TJsonNode &TJsonNode::operator=(TJsonNode &&other) noexcept
{
    if (this != &other) {
        if (m_ownsDocument)
            delete m_doc;
        m_doc = other.m_doc;
        m_keyOffset = other.m_keyOffset;
        m_keyLength = other.m_keyLength;
        m_kind = other.m_kind;
        m_ownsDocument = other.m_ownsDocument;
        m_offset = other.m_offset;
        m_length = other.m_length;
        other.m_ownsDocument = 0;
    }
    return *this;
}

QByteArrayView TJsonNode::utf8() const
{
    switch (kind()) {
    case Kind::Number:
    case Kind::String: return QByteArrayView(m_doc->base + m_offset, m_length);
    case Kind::Array:
    case Kind::Object: return {};
    default: return keywordOf(kind());
    }
}

QString TJsonNode::text() const
{
    const QByteArrayView bytes = utf8();
    if (isString())
        return QString::fromUtf8(bytes);
    return QString::fromLatin1(bytes);
}

const TJsonNode *TJsonNode::firstChild() const
{
    return m_doc->nodes.data() + m_offset;
}

const TJsonNode &TJsonNode::at(qsizetype index) const
{
    if (index < 0 || index >= count())
        throw std::out_of_range("TJsonNode::at: index out of range");
    return firstChild()[index];
}

std::span<const TJsonNode> TJsonNode::children() const
{
    if (count() == 0)
        return {};
    return {firstChild(), size_t(m_length)};
}

QByteArrayView TJsonNode::keyUtf8At(qsizetype index) const
{
    if (!isObject() || index < 0 || index >= count())
        throw std::out_of_range("TJsonNode::keyAt: index out of range");
    const TJsonNode &member = firstChild()[index];
    return QByteArrayView(m_doc->base + member.m_keyOffset, member.m_keyLength);
}

QString TJsonNode::keyAt(qsizetype index) const
{
    return QString::fromUtf8(keyUtf8At(index));
}

QStringList TJsonNode::keys() const
{
    QStringList out;
    if (!isObject())
        return out;
    out.reserve(count());
    for (qsizetype i = 0; i < count(); ++i)
        out.append(keyAt(i));
    return out;
}

const TJsonNode *TJsonNode::find(QStringView key) const
{
    if (!isObject() || m_length == 0)
        return nullptr;
    // Keys are compared as UTF-8 bytes; the callers' keys are short ASCII texts,
    // which are converted without an allocation.
    char small[64];
    QByteArray large;
    QByteArrayView wanted;
    if (key.size() <= qsizetype(sizeof small)
        && std::all_of(key.begin(), key.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        for (qsizetype i = 0; i < key.size(); ++i)
            small[i] = char(key[i].unicode());
        wanted = QByteArrayView(small, key.size());
    } else {
        // A key with a lone surrogate is no text a document can hold.
        if (!key.isValidUtf16())
            return nullptr;
        large = key.toUtf8();
        wanted = large;
    }

    const TJsonNode *members = firstChild();
    const char *base = m_doc->base;
    const auto keyAt = [members, base](size_t i) { return keyOf(base, members[i].keySlice()); };
    if (qsizetype(m_length) <= kIndexedMembers) {
        for (std::uint32_t i = 0; i < m_length; ++i) {
            if (sameKey(keyAt(i), wanted))
                return &members[i];
        }
        return nullptr;
    }
    const std::uint32_t start = members[-1].m_offset;
    const size_t slots = slotCount(m_length);
    const qsizetype found = m_length <= kNarrowMembers
                                ? lookUp(m_doc->narrowSlots.data() + start, slots, wanted, keyAt)
                                : lookUp(m_doc->wideSlots.data() + start, slots, wanted, keyAt);
    return found < 0 ? nullptr : &members[found];
}

qint64 TJsonNode::allocatedBytes() const
{
    if (!m_ownsDocument)
        return qint64(sizeof(TJsonNode));
    return TJsonTreeBuilder::documentBytes(*m_doc);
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
    switch (kind()) {
    case Kind::Null:
    case Kind::False:
    case Kind::True:
    case Kind::Number: out += QLatin1StringView(utf8()); break;
    case Kind::String:
        out += QLatin1Char('"');
        out += JsonEscape(text());
        out += QLatin1Char('"');
        break;
    case Kind::Array:
        out += QLatin1Char('[');
        for (qsizetype i = 0; i < count(); ++i) {
            if (i)
                out += QLatin1Char(',');
            at(i).writeJson(out);
        }
        out += QLatin1Char(']');
        break;
    case Kind::Object:
        out += QLatin1Char('{');
        for (qsizetype i = 0; i < count(); ++i) {
            if (i)
                out += QLatin1Char(',');
            out += QLatin1Char('"');
            out += JsonEscape(keyAt(i));
            out += QLatin1String("\":");
            at(i).writeJson(out);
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
    // The document unescapes its strings in place, so it needs bytes of its own.
    return parse(QByteArray(utf8.constData(), utf8.size()), error);
}

std::unique_ptr<TJsonNode> TJsonNode::parse(QByteArray &&utf8, QString *error,
                                            const TReserve &aReserve)
{
    const auto fail = [error](qsizetype offset, const QString &what) {
        if (error)
            *error = QStringLiteral("JSON parse error at offset %1: %2").arg(offset).arg(what);
        return nullptr;
    };
    if (utf8.size() >= qsizetype(std::numeric_limits<std::uint32_t>::max()))
        return fail(0, QStringLiteral("text too long"));
    auto doc = std::make_unique<TJsonDocument>();
    doc->text = std::move(utf8);
    char *begin = doc->text.data(); // detaches a shared array: the copy is ours
    doc->base = begin;
    qsizetype skipped = 0;
    if (doc->text.startsWith("\xEF\xBB\xBF"))
        skipped = 3;

    TJsonTreeBuilder builder(*doc, aReserve);
    builder.reserveNodes(doc->text);
    rapidjson::Reader reader;
    rapidjson::InsituStringStream is(begin + skipped);
    const rapidjson::ParseResult ok
        = reader.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag
                       | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(
            is, builder);
    if (!ok) {
        const qsizetype offset = qsizetype(ok.Offset()) + skipped;
        if (builder.refused())
            return fail(offset, QStringLiteral("the reply needs more memory than its budget"));
        if (builder.tooDeep())
            return fail(offset, QStringLiteral("nesting too deep"));
        return fail(offset, QString::fromUtf8(rapidjson::GetParseError_En(ok.Code())));
    }
    // The text stops at the first NUL byte, as a sized stream's does.
    std::unique_ptr<TJsonNode> root = builder.takeRoot();
    if (!root)
        return fail(0, QStringLiteral("no value"));
    root->m_ownsDocument = 1;
    root->m_doc = doc.release();
    if (error)
        error->clear();
    return root;
}
