#include "nukJsonNode.h"

// The reader is kept in a namespace of its own, so that the scanning it is
// given here for the document's text cannot meet another unit's use of it.
#define RAPIDJSON_NAMESPACE nukjsonreader
#define RAPIDJSON_NAMESPACE_BEGIN namespace nukjsonreader {
#define RAPIDJSON_NAMESPACE_END }
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rj = nukjsonreader;

namespace {

// The document's text as the reader walks it, in place. It has zero bytes
// behind its end (kScanRoom), so 16 bytes can be read from anywhere in it up
// to its final NUL, and runs of plain string bytes and of blanks are scanned
// a block at a time.
struct TTextStream : rj::InsituStringStream
{
    explicit TTextStream(char *text)
        : rj::InsituStringStream(text)
    {}
};

#if defined(__SSE2__)
// How many of the 16 bytes from p are plain string bytes before the first
// quote, backslash or control byte (up to 0x1F); 16 when none stops the run.
unsigned plainRun(const char *p)
{
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i control = _mm_set1_epi8(0x1F);
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(s, _mm_set1_epi8('"')), _mm_cmpeq_epi8(s, _mm_set1_epi8('\\'))),
        _mm_cmpeq_epi8(_mm_max_epu8(s, control), control));
    const auto mask = unsigned(_mm_movemask_epi8(stops));
    return mask == 0 ? 16 : unsigned(std::countr_zero(mask));
}

// The same for a run of blanks.
unsigned blankRun(const char *p)
{
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i blanks = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(s, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(s, _mm_set1_epi8('\n'))),
        _mm_or_si128(_mm_cmpeq_epi8(s, _mm_set1_epi8('\r')),
                     _mm_cmpeq_epi8(s, _mm_set1_epi8('\t'))));
    const auto mask = unsigned(_mm_movemask_epi8(blanks)) ^ 0xFFFFu;
    return mask == 0 ? 16 : unsigned(std::countr_zero(mask));
}
#endif

} // namespace

namespace nukjsonreader {

template <> struct StreamTraits<TTextStream>
{
    enum { copyOptimization = 1 };
};

#if defined(__SSE2__)
template <> inline void SkipWhitespace(TTextStream &is)
{
    char *p = is.src_;
    if (*p != ' ' && *p != '\n' && *p != '\r' && *p != '\t')
        return;
    unsigned run;
    while ((run = blankRun(p)) == 16)
        p += 16;
    is.src_ = p + run;
}

// Takes the plain bytes of a string up to the next quote, backslash or
// control byte, which the reader then reads itself; once an escape made the
// string shorter, the bytes move down as they go.
template <>
template <>
inline void GenericReader<UTF8<>, UTF8<>, CrtAllocator>::ScanCopyUnescapedString(TTextStream &is,
                                                                                 TTextStream &)
{
    char *p = is.src_;
    char *q = is.dst_;
    unsigned run;
    if (p == q) {
        while ((run = plainRun(p)) == 16)
            p += 16;
        is.src_ = is.dst_ = p + run;
        return;
    }
    while ((run = plainRun(p)) == 16) {
        std::memmove(q, p, 16);
        p += 16;
        q += 16;
    }
    std::memmove(q, p, run);
    is.src_ = p + run;
    is.dst_ = q + run;
}
#endif

} // namespace nukjsonreader

namespace {

// The node lists of large documents, kept for the next document. A list of
// tens of megabytes freed and allocated anew for every reply is mapped afresh
// each time (the allocator hands blocks that large back to the system), so
// the parse paid a page fault on every page of it, and a large reply cost far
// more per value than a small one. A few lists are kept, so a document read
// while another is being applied finds one too.
class TNodeLists
{
public:
    TJsonNode *Take(size_t aNeeded, size_t &aCapacity)
    {
        if (aNeeded * sizeof(TJsonNode) >= kKeptFromBytes) {
            const std::lock_guard lock(FMutex);
            // The smallest that fits, and not much larger than asked for.
            auto best = FSpare.end();
            for (auto it = FSpare.begin(); it != FSpare.end(); ++it)
                if (it->Capacity >= aNeeded && it->Capacity <= 2 * aNeeded
                    && (best == FSpare.end() || it->Capacity < best->Capacity))
                    best = it;
            if (best != FSpare.end()) {
                TJsonNode *nodes = best->Nodes;
                aCapacity = best->Capacity;
                FSpare.erase(best);
                return nodes;
            }
        }
        aCapacity = aNeeded;
        return std::allocator<TJsonNode>().allocate(aNeeded);
    }

    void Give(TJsonNode *aNodes, size_t aCapacity)
    {
        if (!aNodes)
            return;
        if (aCapacity * sizeof(TJsonNode) >= kKeptFromBytes) {
            const std::lock_guard lock(FMutex);
            if (FSpare.size() < kKept) {
                FSpare.push_back({aNodes, aCapacity});
                return;
            }
            // Full: the smallest goes, so the largest size seen stays served.
            const auto smallest
                = std::min_element(FSpare.begin(), FSpare.end(), [](const auto &a, const auto &b) {
                      return a.Capacity < b.Capacity;
                  });
            if (smallest->Capacity < aCapacity) {
                std::swap(smallest->Nodes, aNodes);
                std::swap(smallest->Capacity, aCapacity);
            }
        }
        std::allocator<TJsonNode>().deallocate(aNodes, aCapacity);
    }

private:
    static constexpr size_t kKeptFromBytes = size_t(1) << 20;
    static constexpr size_t kKept = 2;
    struct TSpare
    {
        TJsonNode *Nodes;
        size_t Capacity;
    };
    std::mutex FMutex;
    std::vector<TSpare> FSpare;
};

// Never destroyed: a document freed during the program's end still finds it.
TNodeLists &nodeLists()
{
    static TNodeLists *const lists = new TNodeLists;
    return *lists;
}

} // namespace

// What a root node owns: the reply's bytes (strings unescaped in place), every
// other node of the tree, and the key indexes of large objects.
struct TJsonDocument
{
    TJsonDocument() = default;
    TJsonDocument(const TJsonDocument &) = delete;
    TJsonDocument &operator=(const TJsonDocument &) = delete;
    // No node of the list owns anything, so the nodes are made in place and
    // the list goes as one block, with no pass over its nodes.
    ~TJsonDocument() { nodeLists().Give(nodes, nodeCapacity); }

    QByteArray text;
    const char *base = nullptr;
    TJsonNode *nodes = nullptr;
    size_t nodeCount = 0;
    size_t nodeCapacity = 0;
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

std::uint64_t load8(const char *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The first n (< 8) bytes at p, the rest zero; p may be read 8 bytes far.
std::uint64_t loadShort(const char *p, size_t n)
{
    if constexpr (std::endian::native == std::endian::little) {
        return load8(p) & ((std::uint64_t(1) << (8 * n)) - 1);
    } else {
        std::uint64_t v = 0;
        std::memcpy(&v, p, n);
        return v;
    }
}

// Keys are read 8 bytes at a time, which may reach past a key's end but never
// past the room kept behind the document's text (or a looked-up key's buffer).
// Equal keys of length n.
bool sameKey(const char *a, const char *b, size_t n)
{
    if (n < 8)
        return loadShort(a, n) == loadShort(b, n);
    for (size_t at = 0; at + 8 < n; at += 8) {
        if (load8(a + at) != load8(b + at))
            return false;
    }
    return load8(a + n - 8) == load8(b + n - 8);
}

// The key's length and its first and last eight bytes, mixed: a cost that
// does not grow with the key (a byte-wise hash waits on a multiplication per
// byte); keys that share all three only meet in the probing.
std::uint32_t keyHash(const char *key, size_t n)
{
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (n >= 8) {
        head = load8(key);
        tail = load8(key + n - 8);
    } else {
        head = loadShort(key, n);
    }
    std::uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ n;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return std::uint32_t(h);
}

// Slots of a large object's table: at most two thirds of them taken.
size_t slotCount(size_t members)
{
    return std::bit_ceil(members + members / 2 + 1);
}

constexpr size_t kNarrowMembers = 254;

// Enters the members (key slices given by aKeyAt) into an empty table.
template <typename Slot, typename KeyAt>
void fillTable(Slot *table, size_t slots, size_t count, const char *base, const KeyAt &aKeyAt)
{
    const size_t mask = slots - 1;
    for (size_t i = 0; i < count; ++i) {
        const TJsonNode::TKeySlice key = aKeyAt(i);
        const char *bytes = base + key.Offset;
        for (size_t at = keyHash(bytes, key.Length) & mask;; at = (at + 1) & mask) {
            if (table[at] == 0) {
                table[at] = Slot(i + 1);
                break;
            }
            const TJsonNode::TKeySlice other = aKeyAt(size_t(table[at] - 1));
            if (other.Length == key.Length && sameKey(base + other.Offset, bytes, key.Length))
                break; // a later duplicate: the first one stays found
        }
    }
}

// The position of the member with aKey, or -1.
template <typename Slot, typename KeyAt>
qsizetype lookUp(const Slot *table, size_t slots, const char *aKey, size_t aLength,
                 const char *base, const KeyAt &aKeyAt)
{
    const size_t mask = slots - 1;
    for (size_t at = keyHash(aKey, aLength) & mask; table[at] != 0; at = (at + 1) & mask) {
        const TJsonNode::TKeySlice key = aKeyAt(size_t(table[at] - 1));
        if (key.Length == aLength && sameKey(base + key.Offset, aKey, aLength))
            return qsizetype(table[at] - 1);
    }
    return -1;
}

// Keys of up to this many bytes are looked up from a buffer on the stack.
constexpr qsizetype kShortKey = 64;

// Writes the n UTF-16 units as bytes to out; false when one is above ASCII.
bool asciiBytes(const char16_t *units, size_t n, char *out)
{
#if defined(__SSE2__)
    // Blocks of 8 units, the last one overlapping its neighbour: never a read
    // outside the key.
    if (n >= 8) {
        __m128i seen = _mm_setzero_si128();
        const auto convert = [&](size_t at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + at));
            seen = _mm_or_si128(seen, v);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + at), _mm_packus_epi16(v, v));
        };
        for (size_t at = 0; at + 8 < n; at += 8)
            convert(at);
        convert(n - 8);
        const __m128i above = _mm_and_si128(seen, _mm_set1_epi16(qint16(0xFF80)));
        return _mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())) == 0xFFFF;
    }
#endif
    char16_t seen = 0;
    for (size_t i = 0; i < n; ++i) {
        seen |= units[i];
        out[i] = char(units[i]);
    }
    return seen < 0x80;
}

constexpr std::uint32_t kMaxKeyLength = (1u << 28) - 1;

// Strings and blanks are scanned 16 bytes at a time, and keys compared 8
// bytes at a time, up to the text's final NUL: the text keeps that much room
// of its own behind it.
constexpr qsizetype kScanRoom = 16;

// What one pass over the text tells before the parse: the commas and opening
// brackets (in strings too, so an upper bound of the values), and whether
// every byte is ASCII.
struct TTextCensus
{
    size_t Marks = 0;
    bool Ascii = true;
};

TTextCensus takeCensus(const char *text, size_t size)
{
    TTextCensus census;
    size_t i = 0;
    unsigned high = 0;
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i brace = _mm_set1_epi8('{');
    const __m128i caseBit = _mm_set1_epi8(0x20); // '[' | 0x20 == '{', no other byte
    __m128i highBits = _mm_setzero_si128();
    while (size - i >= 16) {
        // Byte-wise counters, summed before any of them can pass 255.
        __m128i counts = _mm_setzero_si128();
        for (int round = 0; round < 255 && size - i >= 16; ++round, i += 16) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
            highBits = _mm_or_si128(highBits, s);
            const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(s, comma),
                                               _mm_cmpeq_epi8(_mm_or_si128(s, caseBit), brace));
            counts = _mm_sub_epi8(counts, marks);
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        census.Marks += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
    }
    high = unsigned(_mm_movemask_epi8(highBits));
#endif
    for (; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        census.Marks += size_t(c == ',') + size_t((c | 0x20) == '{');
        high |= c & 0x80;
    }
    census.Ascii = high == 0;
    return census;
}

// A byte stream over [p, end) for the reader's UTF-8 check: NUL past the end,
// which no multi-byte sequence accepts.
struct TBoundedStream
{
    using Ch = char;
    const char *p;
    const char *end;
    Ch Take() { return p < end ? *p++ : (++p, '\0'); }
};

// Whether the whole text is UTF-8 as the reader's own check defines it. Then
// the parse can leave the check out and still read and refuse exactly the
// same: bytes above ASCII only ever stand in strings (anywhere else they are
// an error of their own), and in a valid text no string ends inside a
// character.
bool isUtf8(const char *text, size_t size)
{
    TBoundedStream s{text, text + size};
    while (s.p < s.end) {
#if defined(__SSE2__)
        while (s.end - s.p >= 16
               && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s.p))) == 0)
            s.p += 16;
        if (s.p == s.end)
            break;
#endif
        if ((static_cast<unsigned char>(*s.p) & 0x80) == 0) {
            ++s.p;
            continue;
        }
        unsigned codepoint = 0;
        if (!rj::UTF8<>::Decode(s, &codepoint) || s.p > s.end)
            return false;
    }
    return true;
}

// The reader's blanks.
bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

} // namespace

// SAX handler that builds the tree. Values wait on a stack until their
// container closes; then the container's children move to the document's node
// list in one block. The reader recurses per nested container, which the
// refusal of nesting deeper than kMaxDepth bounds before it goes further.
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
    bool RawNumber(const char *str, rj::SizeType length, bool)
    {
        return scalar(TJsonNode::Kind::Number, str, length);
    }
    bool String(const char *str, rj::SizeType length, bool)
    {
        return scalar(TJsonNode::Kind::String, str, length);
    }
    bool Key(const char *str, rj::SizeType length, bool)
    {
        if (length > kMaxKeyLength)
            return false;
        m_key = {offsetOf(str), length};
        return true;
    }
    bool StartObject() { return atBracket(open(TJsonNode::Kind::Object)); }
    bool EndObject(rj::SizeType) { return atBracket(close()); }
    bool StartArray() { return atBracket(open(TJsonNode::Kind::Array)); }
    bool EndArray(rj::SizeType) { return atBracket(close()); }

    bool tooDeep() const { return m_tooDeep; }
    bool refused() const { return m_refused; }
    // Whether the parse stopped at an opening or closing bracket (after the
    // reader took it) rather than at a value.
    bool stoppedAtBracket() const { return m_stoppedAtBracket; }

    // Makes room for the whole node list at once when the budget allows it:
    // no list grown in steps (with up to a third left empty) and no copies.
    // Each node but the root follows a comma or opens its container, so
    // counting those bytes (in strings too) gives an upper bound; a hidden
    // node leads each object of more than kIndexedMembers members, which has
    // at least that many of them.
    void reserveNodes(size_t marks)
    {
        const size_t bound = marks + marks / size_t(TJsonNode::kIndexedMembers);
        const qint64 bytes = qint64(bound * sizeof(TJsonNode));
        if (bound == 0 || (m_reserve && !m_reserve(m_bytes + bytes)))
            return;
        m_bytes += bytes;
        growNodes(bound);
    }

    std::unique_ptr<TJsonNode> takeRoot()
    {
        if (m_pending.size() != 1)
            return nullptr;
        const TPending &p = m_pending.back();
        std::unique_ptr<TJsonNode> root(new TJsonNode(
            &m_doc, TJsonNode::Kind(p.Kind), {p.KeyOffset, p.KeyLength}, p.Offset, p.Length));
        std::vector<TPending>().swap(m_pending);
        return root;
    }

    // Bytes held by the finished document.
    static qint64 documentBytes(const TJsonDocument &doc)
    {
        return qint64(sizeof(TJsonDocument)) + qint64(sizeof(TJsonNode)) + doc.text.capacity()
               + qint64(doc.nodeCapacity * sizeof(TJsonNode)) + qint64(doc.narrowSlots.capacity())
               + qint64(doc.wideSlots.capacity() * sizeof(std::uint32_t));
    }

private:
    // A value waiting for its container to close: a node without the
    // document pointer they all share.
    struct TPending
    {
        std::uint32_t KeyOffset;
        std::uint32_t KeyLength : 28;
        std::uint32_t Kind : 3;
        std::uint32_t Offset;
        std::uint32_t Length;
    };

    struct Open
    {
        size_t mark;
        TJsonNode::TKeySlice key;
        TJsonNode::Kind kind;
    };

    std::uint32_t offsetOf(const char *str) const { return std::uint32_t(str - m_doc.base); }

    bool atBracket(bool ok)
    {
        m_stoppedAtBracket = !ok;
        return ok;
    }

    TJsonNode *makeNode(void *at, const TPending &p) const
    {
        return ::new (at) TJsonNode(&m_doc, TJsonNode::Kind(p.Kind), {p.KeyOffset, p.KeyLength},
                                    p.Offset, p.Length);
    }

    // Whether a list of aCapacity items of T may grow by aExtra: by 1.5 (so at
    // most a third of it stands empty), after the budget allowed the new size.
    template <typename T>
    bool allowGrowth(size_t aSize, size_t aCapacity, size_t aExtra, size_t &aGrown)
    {
        const size_t needed = aSize + aExtra;
        aGrown = aCapacity;
        if (needed <= aCapacity)
            return true;
        aGrown = std::max({needed, aCapacity + aCapacity / 2, size_t(64)});
        const qint64 delta = qint64((aGrown - aCapacity) * sizeof(T));
        if (m_reserve && !m_reserve(m_bytes + delta)) {
            m_refused = true;
            return false;
        }
        m_bytes += delta;
        return true;
    }

    template <typename T> bool makeRoom(std::vector<T> &list, size_t extra)
    {
        size_t grown = 0;
        if (!allowGrowth<T>(list.size(), list.capacity(), extra, grown))
            return false;
        list.reserve(grown);
        return true;
    }

    bool makeRoomForNodes(size_t extra)
    {
        size_t grown = 0;
        if (!allowGrowth<TJsonNode>(m_doc.nodeCount, m_doc.nodeCapacity, extra, grown))
            return false;
        if (grown > m_doc.nodeCapacity)
            growNodes(grown);
        return true;
    }

    void growNodes(size_t capacity)
    {
        size_t taken = 0;
        TJsonNode *grown = nodeLists().Take(capacity, taken);
        std::uninitialized_move_n(m_doc.nodes, m_doc.nodeCount, grown);
        nodeLists().Give(m_doc.nodes, m_doc.nodeCapacity);
        m_doc.nodes = grown;
        m_doc.nodeCapacity = taken;
    }

    bool scalar(TJsonNode::Kind kind, const char *str, rj::SizeType length)
    {
        if (!makeRoom(m_pending, 1))
            return false;
        m_pending.push_back({m_key.Offset, m_key.Length, std::uint32_t(kind),
                             str ? offsetOf(str) : 0, str ? std::uint32_t(length) : 0});
        return true;
    }

    bool open(TJsonNode::Kind kind)
    {
        if (int(m_open.size()) >= TJsonNode::kMaxDepth) {
            m_tooDeep = true;
            return false;
        }
        m_open.push_back({m_pending.size(), m_key, kind});
        // Items of an array have no key; members get theirs before their value.
        m_key = {0, 0};
        return true;
    }

    bool close()
    {
        const Open o = m_open.back();
        m_open.pop_back();
        m_key = {0, 0};
        const size_t count = m_pending.size() - o.mark;
        const bool indexed
            = o.kind == TJsonNode::Kind::Object && qsizetype(count) > TJsonNode::kIndexedMembers;
        const size_t added = count + (indexed ? 1 : 0);
        if (m_doc.nodeCount + added > std::numeric_limits<std::uint32_t>::max()
            || !makeRoomForNodes(added))
            return false;
        // A large object's children follow a hidden node that tells where
        // their key table lies and its size, so a lookup goes straight to it.
        if (indexed)
            std::construct_at(m_doc.nodes + m_doc.nodeCount++);
        const auto first = std::uint32_t(m_doc.nodeCount);
        TJsonNode *to = m_doc.nodes + first;
        for (auto p = m_pending.cbegin() + std::ptrdiff_t(o.mark); p != m_pending.cend(); ++p)
            makeNode(to++, *p);
        m_doc.nodeCount += count;
        m_pending.resize(o.mark);
        if (indexed && !indexMembers(first, count))
            return false;
        if (!makeRoom(m_pending, 1))
            return false;
        m_pending.push_back(
            {o.key.Offset, o.key.Length, std::uint32_t(o.kind), first, std::uint32_t(count)});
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
        const TJsonNode *members = m_doc.nodes + first;
        const char *base = m_doc.base;
        fillTable(aSlots.data() + start, slots, count, base,
                  [members](size_t i) { return members[i].keySlice(); });
        TJsonNode &hidden = m_doc.nodes[first - 1];
        hidden.m_offset = start;
        hidden.m_length = std::uint32_t(slots);
        return true;
    }

    TJsonDocument &m_doc;
    const TJsonNode::TReserve &m_reserve;
    std::vector<TPending> m_pending;
    std::vector<Open> m_open;
    TJsonNode::TKeySlice m_key{0, 0};
    qint64 m_bytes = 0;
    bool m_tooDeep = false;
    bool m_refused = false;
    bool m_stoppedAtBracket = false;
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
    return m_doc->nodes + m_offset;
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
    // Keys are compared as UTF-8 bytes; the callers' keys are short ASCII
    // texts, which are converted on the stack in one pass.
    const qsizetype n = key.size();
    if (n <= kShortKey) {
        char bytes[kShortKey + 8];
        std::memset(bytes, 0, 8);
        if (asciiBytes(key.utf16(), size_t(n), bytes))
            return findPadded(bytes, size_t(n));
    }
    // A key with a lone surrogate is no text a document can hold.
    if (!key.isValidUtf16())
        return nullptr;
    return find(QByteArrayView(key.toUtf8()));
}

const TJsonNode *TJsonNode::find(QByteArrayView utf8Key) const
{
    if (!isObject() || m_length == 0)
        return nullptr;
    const qsizetype n = utf8Key.size();
    if (n <= kShortKey) {
        char bytes[kShortKey + 8];
        std::memset(bytes, 0, 8);
        std::memcpy(bytes, utf8Key.data(), size_t(n));
        return findPadded(bytes, size_t(n));
    }
    QByteArray copy(utf8Key.data(), n);
    copy.resize(n + 8, '\0');
    return findPadded(copy.constData(), size_t(n));
}

const TJsonNode *TJsonNode::findPadded(const char *aKey, size_t aLength) const
{
    const TJsonNode *members = m_doc->nodes + m_offset;
    const char *base = m_doc->base;
    if (qsizetype(m_length) <= kIndexedMembers) {
        for (std::uint32_t i = 0; i < m_length; ++i) {
            if (members[i].m_keyLength == aLength
                && sameKey(base + members[i].m_keyOffset, aKey, aLength))
                return &members[i];
        }
        return nullptr;
    }
    const auto keyAt = [members](size_t i) { return members[i].keySlice(); };
    const std::uint32_t start = members[-1].m_offset;
    const size_t slots = members[-1].m_length;
    const qsizetype found
        = m_length <= kNarrowMembers
              ? lookUp(m_doc->narrowSlots.data() + start, slots, aKey, aLength, base, keyAt)
              : lookUp(m_doc->wideSlots.data() + start, slots, aKey, aLength, base, keyAt);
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
    const auto size = size_t(doc->text.size());
    // Zeros behind the text: room for the scan (the reader stops at the
    // first); resizing also detaches a shared array, so the copy is ours.
    doc->text.reserve(doc->text.size() + kScanRoom); // exactly, where resize would double
    doc->text.resize(doc->text.size() + kScanRoom, '\0');
    char *begin = doc->text.data();
    doc->base = begin;
    const size_t skipped = doc->text.startsWith("\xEF\xBB\xBF") ? 3 : 0;

    TJsonTreeBuilder builder(*doc, aReserve);
    const TTextCensus census = takeCensus(begin, size);
    builder.reserveNodes(census.Marks);
    constexpr unsigned kFlags = rj::kParseInsituFlag | rj::kParseNumbersAsStringsFlag;
    rj::Reader reader;
    TTextStream is(begin + skipped);
    // Only a text that is no UTF-8 throughout needs the reader's own check,
    // which then finds where.
    const bool checked = !census.Ascii && !isUtf8(begin, size);
    const rj::ParseResult ok
        = checked ? reader.Parse<kFlags | rj::kParseValidateEncodingFlag>(is, builder)
                  : reader.Parse<kFlags>(is, builder);
    if (!ok) {
        size_t offset = ok.Offset();
        rj::ParseErrorCode code = ok.Code();
        // The recursive reader tells a stop at a bracket one byte past it, and
        // a text that begins with a separator or a closing bracket as an
        // invalid value; a reply's error keeps telling the bracket itself, and
        // such a text as empty, as the step-by-step reader does.
        if (code == rj::kParseErrorTermination && builder.stoppedAtBracket() && offset > 0)
            --offset;
        const char *stream = begin + skipped;
        if (code == rj::kParseErrorValueInvalid && std::strchr(":,]}", stream[offset]) != nullptr
            && stream[offset] != '\0' && std::all_of(stream, stream + offset, isBlank))
            code = rj::kParseErrorDocumentEmpty;
        offset += skipped;
        if (builder.refused())
            return fail(qsizetype(offset),
                        QStringLiteral("the reply needs more memory than its budget"));
        if (builder.tooDeep())
            return fail(qsizetype(offset), QStringLiteral("nesting too deep"));
        return fail(qsizetype(offset), QString::fromUtf8(rj::GetParseError_En(code)));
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
