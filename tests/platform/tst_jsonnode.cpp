/*
 * Exercises TJsonNode's parser, lookups, writer and memory accounting, and checks JsonEscape.
 * RapidJSON serves as the reference for which replies are accepted and for the exact error text of
 * a rejection. Two helpers in the anonymous namespace build a realistic positions reply and
 * compute the reference error string. Each data-driven slot pairs a `_data` table with the test of
 * the same name, which QFETCHes its columns. The tests cover literal text, member order with
 * duplicates, unescaping, error offsets, the kMaxDepth limit on a small stack, compact output,
 * budget refusal, indexed key lookup and randomized mutation.
 */
#include "nukJsonNode.h"

#include <QThread>
#include <QtTest>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <malloc.h>
#include <random>

namespace {

// A positions reply shaped as the tracking server sends it.
QByteArray positionsReply(int athletes)
{
    // The timestamp and wrapping are fixed; only the positions array grows, one object per
    // athlete.
    QByteArray r = R"({"GetPositions":{"timestamp":3600000,"positions":[)";
    for (int i = 0; i < athletes; ++i) {
        // A comma goes before every entry except the first, so zero athletes still yields an empty
        // array and valid JSON.
        if (i)
            r += ',';
        // %1 is i+1 and fills vestid, name, antennaid and playerid; %2 is tpid as 100+i; %3 is x
        // as 10.5+i. For i=0 this gives vestid "1", tpid 100 and x 10.5.
        r += QStringLiteral(
                 R"({"vestid":"%1","tpid":%2,"name":"Athlete %1","active":"1","antennaid":%1,)"
                 R"("shirt_color":"0000FF","playerid":%1,"teamnr":1,"x":%3,"y":20.25,"z":0,)"
                 R"("distance":1234.5,"hid":150.25,"speed":3.5,"speed_max_value":7.25,)"
                 R"("speed_index":42,"speed_distibute":"10;20;30;40;50","nr_actions":3,)"
                 R"("actions_per_cat":"1;1;1","nr_accel":4,"accel_per_cat":"2;1;1",)"
                 R"("accel_index":12,"heartbeat":150,"heartbeat_max_value":180,)"
                 R"("heartrate_index":55.5,"athlete_max_heartbeat":190,"heartbeat_hi_time":60000})")
                 .arg(i + 1)
                 .arg(100 + i)
                 .arg(10.5 + i)
                 .toUtf8();
    }
    // Closes the positions array, the GetPositions object and the root object, in that order.
    return r + "]}}";
}

// What the client has always answered to a reply: RapidJSON's reader, step by
// step, checking UTF-8, with numbers as text and nesting refused past
// kMaxDepth; a leading byte-order mark skipped. Empty when the reply is read.
QString referenceError(QByteArray json)
{
    // Every scalar event is accepted through Default. Only container openings and closings are
    // tracked, so that opening past kMaxDepth can be refused.
    struct Handler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Handler>
    {
        int depth = 0;
        bool tooDeep = false;
        bool Default() { return true; }
        bool open()
        {
            // depth counts the containers already open, so the opening that finds kMaxDepth open
            // is refused. tooDeep keeps the reason, because the reader reports only a termination
            // code.
            tooDeep = depth >= TJsonNode::kMaxDepth;
            ++depth;
            return !tooDeep;
        }
        bool StartObject() { return open(); }
        bool StartArray() { return open(); }
        // The comma operator decrements first and then returns true, so closing never stops the
        // parse.
        bool EndObject(rapidjson::SizeType) { return --depth, true; }
        bool EndArray(rapidjson::SizeType) { return --depth, true; }
    } handler;
    // A skipped byte-order mark shifts every offset the reader reports, so the skip is added back
    // when the message is built.
    const qsizetype skipped = json.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    rapidjson::Reader reader;
    // In-situ parsing writes into the buffer. json is a by-value parameter, so those writes stay
    // in this copy. The stream ends at the first NUL, which is why bytes after a NUL are never
    // read.
    rapidjson::InsituStringStream is(json.data() + skipped);
    // The iterative flag makes the reader use its own stack rather than recursion. Numbers stay
    // text, so no conversion can fail, and invalid UTF-8 becomes an error.
    const rapidjson::ParseResult ok
        = reader.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag
                       | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(
            is, handler);
    if (ok)
        return QString();
    // When the handler refused, RapidJSON only reports a termination, so "nesting too deep"
    // replaces its generic message.
    return QStringLiteral("JSON parse error at offset %1: %2")
        .arg(qsizetype(ok.Offset()) + skipped)
        .arg(handler.tooDeep ? QStringLiteral("nesting too deep")
                             : QString::fromUtf8(rapidjson::GetParseError_En(ok.Code())));
}

} // namespace

// The Qt Test runner calls each private slot in turn, feeding each slot the rows of its `_data`
// slot.
class TestJsonNode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsMemberOrderAndDuplicates();
    void keepsLiteralText_data();
    void keepsLiteralText();
    void readsStringsExactly();
    void rejectsMalformed_data();
    void rejectsMalformed();
    void tellsWhereAReplyBreaks_data();
    void tellsWhereAReplyBreaks();
    void nestingLimit();
    void roundTripsCompactly();
    void escapesForRequests_data();
    void escapesForRequests();
    void documentIsCompact_data();
    void documentIsCompact();
    void largeObjectsFindTheFirstKey_data();
    void largeObjectsFindTheFirstKey();
    void findsKeysOfEveryLength_data();
    void findsKeysOfEveryLength();
    void parseStopsWhenRefused();
    void mutatedRepliesAgreeWithRapidJson();
};

// Members stay in source order, duplicates included, and count() includes both "zeta" entries.
void TestJsonNode::keepsMemberOrderAndDuplicates()
{
    const auto root = TJsonNode::parse(
        QByteArrayLiteral(R"({"zeta":1,"Alpha":{"b":2,"a":3},"zeta":"second","list":[3,1,2]})"));
    QVERIFY(root);
    QVERIFY(root->isObject());
    QCOMPARE(root->keys(), QStringList({"zeta", "Alpha", "zeta", "list"}));
    QCOMPARE(root->count(), 4);
    // Lookups take the first of duplicate keys; the later one stays reachable by position.
    QCOMPARE(root->find(u"zeta")->text(), QStringLiteral("1"));
    QCOMPARE(root->at(2).text(), QStringLiteral("second"));
    QCOMPARE(root->find(u"Alpha")->keys(), QStringList({"b", "a"}));
    // Keys are case-sensitive, and a missing key or a non-object gives nothing.
    QVERIFY(!root->find(u"alpha"));
    QVERIFY(!root->find(u"missing"));
    QVERIFY(!root->find(u"list")->find(u"x"));
    const TJsonNode *list = root->find(u"list");
    QVERIFY(list->isArray());
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->at(0).text(), QStringLiteral("3"));
    QCOMPARE(list->at(2).text(), QStringLiteral("2"));
}

// The kind is stored as an int so that the enum needs no metatype for QTest columns. Scalars keep
// their source spelling, and containers have empty text.
void TestJsonNode::keepsLiteralText_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");

    using K = TJsonNode::Kind;
    QTest::newRow("decimal zeros") << QByteArray("1.50") << int(K::Number) << "1.50";
    QTest::newRow("exponent") << QByteArray("-2.5E+3") << int(K::Number) << "-2.5E+3";
    QTest::newRow("beyond 64 bits") << QByteArray("123456789012345678901234567890")
                                    << int(K::Number) << "123456789012345678901234567890";
    QTest::newRow("negative zero") << QByteArray("-0") << int(K::Number) << "-0";
    QTest::newRow("null") << QByteArray("null") << int(K::Null) << "null";
    QTest::newRow("true") << QByteArray("true") << int(K::True) << "true";
    QTest::newRow("false") << QByteArray("false") << int(K::False) << "false";
    QTest::newRow("string with digits") << QByteArray("\"12.0\"") << int(K::String) << "12.0";
    QTest::newRow("empty object") << QByteArray("{}") << int(K::Object) << "";
    // Whitespace around the root value is accepted.
    QTest::newRow("empty array") << QByteArray(" [ ] ") << int(K::Array) << "";
}

void TestJsonNode::keepsLiteralText()
{
    QFETCH(QByteArray, json);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QString error;
    const auto node = TJsonNode::parse(json, &error);
    QVERIFY2(node, qPrintable(error));
    // A successful parse must leave the error output empty.
    QVERIFY(error.isEmpty());
    QCOMPARE(int(node->kind()), kind);
    QCOMPARE(node->text(), text);
}

void TestJsonNode::readsStringsExactly()
{
    const auto node = TJsonNode::parse(
        QByteArrayLiteral(R"({"s":"a\"b\\c\/d\n\u00e4\u0000e\ud83d\ude00","k\u00fc":"x"})"));
    QVERIFY(node);
    const QString expected = QStringLiteral("a\"b\\c/d\n\u00e4") + QChar(0) + QStringLiteral("e")
                             + QString::fromUcs4(U"\U0001F600");
    QCOMPARE(node->find(u"s")->text(), expected);
    QCOMPARE(node->keyAt(1), QStringLiteral("k\u00fc"));
    // A moved-in array that is still shared elsewhere is copied before its
    // strings are unescaped in place.
    const QByteArray shared = R"({"s":"a\nb"})";
    // Through implicit sharing, moved still shares its buffer with shared, so parse receives an
    // rvalue whose data is referenced elsewhere.
    QByteArray moved = shared;
    const auto fromShared = TJsonNode::parse(std::move(moved));
    QVERIFY(fromShared);
    QCOMPARE(fromShared->find(u"s")->text(), QStringLiteral("a\nb"));
    // The original bytes are unchanged, so the escape was not rewritten in the shared buffer.
    QCOMPARE(shared, QByteArray(R"({"s":"a\nb"})"));
    // Raw UTF-8 reads the same as its escapes; the QString overload agrees.
    const auto raw = TJsonNode::parse(QStringLiteral("[\"\u00e4\u20ac\"]"));
    QVERIFY(raw);
    QCOMPARE(raw->at(0).text(), QStringLiteral("\u00e4\u20ac"));
}

// Every row must fail with the common prefix; exact offsets and reasons are checked in
// tellsWhereAReplyBreaks.
void TestJsonNode::rejectsMalformed_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("blank") << QByteArray("  \n");
    QTest::newRow("trailing garbage") << QByteArray("{\"a\":1} x");
    QTest::newRow("two values") << QByteArray("{} {}");
    QTest::newRow("unclosed object") << QByteArray("{\"a\":1");
    QTest::newRow("unclosed string") << QByteArray("[\"abc]");
    QTest::newRow("trailing comma") << QByteArray("[1,2,]");
    QTest::newRow("single quotes") << QByteArray("{'a':1}");
    QTest::newRow("bare word") << QByteArray("nul");
    QTest::newRow("leading zero") << QByteArray("[01]");
    QTest::newRow("control char in string") << QByteArray("[\"a\x01\"]");
    // The lead byte \xc3 is followed by '(', which is not a continuation byte.
    QTest::newRow("invalid UTF-8") << QByteArray("[\"\xc3\x28\"]");
    // A high surrogate escape with no low surrogate after it.
    QTest::newRow("lone surrogate escape") << QByteArray("[\"\\ud800\"]");
    QTest::newRow("missing colon") << QByteArray("{\"a\" 1}");
    QTest::newRow("html error page") << QByteArray("<html><body>500</body></html>");
}

void TestJsonNode::rejectsMalformed()
{
    QFETCH(QByteArray, json);
    QString error;
    QVERIFY(!TJsonNode::parse(json, &error));
    QVERIFY(error.startsWith(QLatin1String("JSON parse error at offset ")));
}

// Each row pairs an input with its exact message; a negative offset in a row means the reply is
// read, stored as an empty string.
void TestJsonNode::tellsWhereAReplyBreaks_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error"); // empty: the reply is read
    const auto row = [](const char *name, const QByteArray &json, int offset, const char *what) {
        QTest::newRow(name) << json
                            << (offset < 0 ? QString()
                                           : QStringLiteral("JSON parse error at offset %1: %2")
                                                 .arg(offset)
                                                 .arg(QLatin1String(what)));
    };
    row("empty", "", 0, "The document is empty.");
    // Leading whitespace counts toward the offset: the bracket follows two spaces, so the offset
    // is 2.
    row("closing bracket first", "  ]", 2, "The document is empty.");
    row("separator first", ":1", 0, "The document is empty.");
    row("comma first", "\n,[]", 1, "The document is empty.");
    row("word", " x", 1, "Invalid value.");
    row("trailing comma", "[1,]", 3, "Invalid value.");
    // The offset counts the three mark bytes: {"a":1, is 7 bytes, so the '}' sits at 3+7=10.
    row("missing name after mark", "\xEF\xBB\xBF{\"a\":1,}", 10,
        "Missing a name for object member.");
    row("unclosed object", "{\"a\":1", 6, "Missing a comma or '}' after an object member.");
    row("second root", "{} {}", 3, "The document root must not be followed by other values.");
    // The offset points at the bad lead byte after [ " a b, not at the string's start.
    row("invalid UTF-8 in a string", "[\"ab\xC3\x28\"]", 4, "Invalid encoding in string.");
    row("overlong UTF-8", "{\"\xC0\xAF\":1}", 2, "Invalid encoding in string.");
    row("UTF-8 surrogate", "[\"\xED\xA0\x80\"]", 2, "Invalid encoding in string.");
    row("cut UTF-8 at the end", "[\"\xE2\x82", 2, "Invalid encoding in string.");
    // Valid UTF-8 outside a string is still not a value.
    row("UTF-8 outside strings", "[1,\xC3\xA4]", 3, "Invalid value.");
    // The bad byte is reported before the bad escape that follows it.
    row("bad escape after bad UTF-8", "[\"\xFF\\x\"]", 2, "Invalid encoding in string.");
    row("valid UTF-8 then bad escape", "[\"\xC3\xA4\\x\"]", 4,
        "Invalid escape character in string.");
    row("text and names above ASCII", "{\"na\xC3\xAFve\":\"\xF0\x9F\x98\x80 M\xC3\xBCller\"}", -1,
        "");
    // The explicit length keeps the NUL in the array. Reading stops at that NUL after a complete
    // root, so the \xFF is never seen.
    row("invalid UTF-8 after a NUL", QByteArray("[1]\0\xFF", 5), -1, "");
    // Inside a string the NUL ends the text, so the closing quote is missing at offset 3.
    row("NUL inside a string", QByteArray("[\"a\0b\"]", 7), 3,
        "Missing a closing quotation mark in string.");
    // Control bytes in long strings, where the scan goes block by block.
    const QByteArray run(40, 'a');
    // Offset 42 is the two bytes of [" plus the 40-byte run.
    row("control 0x19 in a long string", "[\"" + run + "\x19\"]", 42,
        "Invalid escape character in string.");
    row("control 0x1A in a long string", "[\"" + run + "\x1A\"]", 42,
        "Invalid escape character in string.");
    row("control 0x1F in a long key", "{\"" + run + "\x1F\":1}", 42,
        "Invalid escape character in string.");
    // The \n escape adds two bytes before the run, giving 44.
    row("control 0x1B after an escape", "[\"\\n" + run + "\x1B\"]", 44,
        "Invalid escape character in string.");
    // DEL, a space and an escaped tab are all allowed in strings.
    row("DEL and blanks in strings", "[\"\x7F" + run + "\", \" \\t\"]", -1, "");
    // With kMaxDepth+1 opening brackets, the last one, at offset kMaxDepth, is refused.
    row("one too deep", QByteArray(TJsonNode::kMaxDepth + 1, '[') + "]", TJsonNode::kMaxDepth,
        "nesting too deep");
    // {"a": is 5 bytes and opens one level, so the kMaxDepth-th '[' is refused at 5+kMaxDepth-1 =
    // kMaxDepth+4.
    row("too deep inside an object", "{\"a\":" + QByteArray(TJsonNode::kMaxDepth, '['),
        TJsonNode::kMaxDepth + 4, "nesting too deep");
}

// The table is first checked against the reference, then TJsonNode must give the same text.
void TestJsonNode::tellsWhereAReplyBreaks()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    QCOMPARE(referenceError(json), error);
    // The error is seeded with non-empty text, so a success must actively clear it.
    QString got = QStringLiteral("not set");
    const auto root = TJsonNode::parse(QByteArray(json), &got);
    QCOMPARE(got, error);
    // A tree comes back exactly when there is no error.
    QCOMPARE(bool(root), error.isEmpty());
}

void TestJsonNode::nestingLimit()
{
    const int limit = TJsonNode::kMaxDepth;
    // Exactly kMaxDepth nested arrays, each but the innermost holding one child.
    const QByteArray fits = QByteArray(limit, '[') + QByteArray(limit, ']');
    const auto ok = TJsonNode::parse(fits);
    QVERIFY(ok);
    const TJsonNode *n = ok.get();
    // The root counts as level 1. The walk stops at the innermost empty array, whose count is 0.
    int depth = 1;
    while (n->count() == 1) {
        n = &n->at(0);
        ++depth;
    }
    QCOMPARE(depth, limit);

    QString error;
    QVERIFY(!TJsonNode::parse(QByteArray(limit + 1, '[') + QByteArray(limit + 1, ']'), &error));
    QVERIFY2(error.contains(QLatin1String("nesting too deep")), qPrintable(error));

    // A hostile reply far deeper than any stack: refused, not a crash.
    QByteArray deep;
    // The objects are never closed. The error must still name the depth, so the limit is hit
    // before the missing closers matter.
    for (int i = 0; i < 200000; ++i)
        deep += "{\"a\":";
    QVERIFY(!TJsonNode::parse(deep, &error));
    QVERIFY(error.contains(QLatin1String("nesting too deep")));

    // The reader recurses per level, so both need little of a pool thread's
    // stack (8 MB by default): they fit in 512 KB, sanitized builds included.
    QByteArray deepest;
    // Each step adds an object and an array, two levels, so the whole stays within the limit.
    for (int i = 0; i < limit / 2; ++i)
        deepest += "{\"a\":[";
    for (int i = 0; i < limit / 2; ++i)
        deepest += "]}";
    bool deepestRead = false;
    QString deepError;
    // The lambda captures by reference, so the results are read only after wait() returns.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        deepestRead = bool(TJsonNode::parse(deepest));
        TJsonNode::parse(QByteArray(deep), &deepError);
    }));
    // The stack size must be set before start() to take effect.
    thread->setStackSize(512 * 1024);
    thread->start();
    // A 60-second timeout turns a hang into a failure.
    QVERIFY(thread->wait(60000));
    QVERIFY(deepestRead);
    QVERIFY(deepError.contains(QLatin1String("nesting too deep")));
}

// Whitespace is dropped, while number spelling, the escape and the duplicate "b" all survive.
void TestJsonNode::roundTripsCompactly()
{
    const QByteArray in = R"( { "b" : [ 1.50 , null , true , "x\"y" ] , "a" : { } , "b" : -0 } )";
    const auto node = TJsonNode::parse(in);
    QVERIFY(node);
    QCOMPARE(node->toJson(), QStringLiteral(R"({"b":[1.50,null,true,"x\"y"],"a":{},"b":-0})"));
    // What toJson writes reads back to the same tree.
    const auto again = TJsonNode::parse(node->toJson());
    QVERIFY(again);
    QCOMPARE(again->toJson(), node->toJson());

    // Keys and strings are written escaped for requests, whatever escapes they had.
    const auto escaped = TJsonNode::parse(QByteArray("{\"n\xC3\xA4me\":\"\\t\"}"));
    QVERIFY(escaped);
    QCOMPARE(escaped->toJson(), QStringLiteral(R"({"n\u00E4me":"\u0009"})"));
}

void TestJsonNode::escapesForRequests_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << "Sprint 3/4 (A)"
                           << "Sprint 3/4 (A)";
    QTest::newRow("quote") << "say \"hi\""
                           << R"(say \"hi\")";
    QTest::newRow("backslash") << R"(C:\temp)"
                               << R"(C:\\temp)";
    // With its quotes escaped, the text cannot close the string and add members to a request.
    QTest::newRow("injection") << R"(x","Symbol":99,"y":")"
                               << R"(x\",\"Symbol\":99,\"y\":\")";
    QTest::newRow("line breaks") << "a\r\nb\tc"
                                 << R"(a\u000D\u000Ab\u0009c)";
    QTest::newRow("nul and 1f") << QString(QChar(0)) + QChar(0x1f) << R"(\u0000\u001F)";
    // 0x7F is neither a control below 0x20 nor above ASCII, so it stays as it is.
    QTest::newRow("127 stays") << QString(QChar(0x7f)) << QString(QChar(0x7f));
    QTest::newRow("latin") << QStringLiteral("M\u00fcller") << R"(M\u00FCller)";
    QTest::newRow("euro") << QStringLiteral("\u20ac") << R"(\u20AC)";
    // Each UTF-16 half of the pair is escaped separately.
    QTest::newRow("astral as pair") << QString::fromUcs4(U"\U0001F600") << R"(\uD83D\uDE00)";
    QTest::newRow("empty") << ""
                           << "";
}

void TestJsonNode::escapesForRequests()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(JsonEscape(text), escaped);
    // The result is ASCII and reads back as the original text inside a JSON string.
    for (const QChar c : JsonEscape(text))
        QVERIFY(c.unicode() < 0x80);
    // Wrapping the result in quotes and brackets makes a one-string array, to be parsed back.
    const auto back = TJsonNode::parse(QStringLiteral("[\"%1\"]").arg(JsonEscape(text)));
    QVERIFY(back);
    QCOMPARE(back->at(0).text(), text);
}

void TestJsonNode::documentIsCompact_data()
{
    QTest::addColumn<QByteArray>("json");
    // Most bytes the document may hold, per byte of its text, after and while parsing.
    QTest::addColumn<double>("heldPerByte");
    QTest::addColumn<double>("peakPerByte");
    QTest::newRow("positions of 500 athletes") << positionsReply(500) << 3.0 << 3.5;
    QTest::newRow("positions of 16 MB") << positionsReply(16 * 1024 * 1024 / 480) << 3.0 << 3.5;
    // Base64 of 1 MB is one long string, so little beyond the text itself is held.
    QTest::newRow("a picture") << QByteArray(R"({"GetPlayerPicture":{"PlayerID":7,"Exists":1,)"
                                             R"("Picture":")"
                                             + QByteArray(1024 * 1024, 'Q').toBase64() + "\"}}")
                               << 1.1 << 1.1;
    // The worst case: a value every two bytes. Held by the reply budget, which
    // refuses what does not fit.
    QByteArray numbers = "[0";
    // 1,000,001 single-digit values in about 2 MB, the densest case for nodes.
    for (int i = 0; i < 1000000; ++i)
        numbers += ",1";
    QTest::newRow("a value every two bytes") << numbers + "]" << 20.0 << 28.0;
}

void TestJsonNode::documentIsCompact()
{
    QFETCH(QByteArray, json);
    QFETCH(double, heldPerByte);
    QFETCH(double, peakPerByte);
    // The per-byte limits in the rows depend on each node taking 24 bytes.
    QCOMPARE(sizeof(TJsonNode), size_t(24));

    qint64 peak = 0;
    // mallinfo2 is glibc's; uordblks is the heap bytes in use, sampled before and after the parse.
    const qint64 before = qint64(mallinfo2().uordblks);
    // The callback sees each running total; it always returns true, so nothing is refused, and the
    // largest total is kept as the peak.
    const auto root = TJsonNode::parse(QByteArray(json), nullptr, [&peak](qint64 total) {
        peak = std::max(peak, total);
        return true;
    });
    QVERIFY(root);
    const qint64 heapGrowth = qint64(mallinfo2().uordblks) - before;
    const double size = double(json.size());
    const qint64 held = root->allocatedBytes();
    QVERIFY2(held <= heldPerByte * size,
             qPrintable(QStringLiteral("%1 bytes for %2 of text").arg(held).arg(json.size())));
    QVERIFY2(peak <= peakPerByte * size,
             qPrintable(QStringLiteral("peak %1 for %2").arg(peak).arg(json.size())));
    // The document's own count is what the heap holds for it.
    QVERIFY2(heapGrowth <= held + 64 * 1024,
             qPrintable(QStringLiteral("heap %1, counted %2").arg(heapGrowth).arg(held)));
    // And it reads back to the same text.
    QCOMPARE(root->toJson().toUtf8(), json);
}

void TestJsonNode::largeObjectsFindTheFirstKey_data()
{
    QTest::addColumn<int>("members");
    // The smallest row is one member above kIndexedMembers.
    QTest::newRow("just above a scan") << int(TJsonNode::kIndexedMembers) + 1;
    QTest::newRow("100") << 100;
    QTest::newRow("254") << 254;
    QTest::newRow("255") << 255;
    QTest::newRow("3000") << 3000;
}

void TestJsonNode::largeObjectsFindTheFirstKey()
{
    QFETCH(int, members);
    // Large objects inside each other and inside an array, each with
    // duplicate keys, so that every table sits among other nodes.
    const auto object = [members](const QByteArray &inner) {
        QByteArray json = "{";
        for (int i = 0; i < members; ++i)
            json += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
        json += R"("k5":"again","\u00E4":"umlaut","":"empty","k":"short")";
        return json + (inner.isEmpty() ? "" : ",\"inner\":" + inner) + "}";
    };
    // The root holds an object, which holds an array whose only element is a third object.
    const QByteArray json = object(object("[" + object({}) + "]"));
    const auto root = TJsonNode::parse(json);
    QVERIFY(root);
    const TJsonNode *inner = root->find(u"inner");
    QVERIFY(inner);
    const TJsonNode *innermost = inner->find(u"inner");
    QVERIFY(innermost && innermost->isArray() && innermost->count() == 1);
    for (const TJsonNode *o :
         {static_cast<const TJsonNode *>(root.get()), inner, &innermost->at(0)}) {
        QVERIFY(o->isObject());
        QVERIFY(o->count() > TJsonNode::kIndexedMembers);
        for (int i = 0; i < members; ++i) {
            const TJsonNode *v = o->find(QStringLiteral("k%1").arg(i));
            QVERIFY(v);
            QCOMPARE(v->text(), QString::number(i));
            // find returns the very node at position i, so for k5 the first entry wins over the
            // later duplicate.
            QCOMPARE(&o->at(i), v);
        }
        // The duplicate, at index members, stays reachable by position.
        QCOMPARE(o->at(members).text(), QStringLiteral("again"));
        QCOMPARE(o->keyAt(members), QStringLiteral("k5"));
        QCOMPARE(o->find(u"\u00e4")->text(), QStringLiteral("umlaut"));
        QCOMPARE(o->find(u"")->text(), QStringLiteral("empty"));
        QCOMPARE(o->find(u"k")->text(), QStringLiteral("short"));
        // The next key in the sequence was never written, so it must not be found.
        QVERIFY(!o->find(QStringLiteral("k%1").arg(members)));
        QVERIFY(!o->find(u"K1"));
        QVERIFY(!o->find(u"k1 "));
        // A lone surrogate cannot match any key read from valid UTF-8.
        const char16_t lone[] = {0xd800, 0};
        QVERIFY(!o->find(QStringView(lone)));
    }
    // Nothing hidden shows among the children.
    QCOMPARE(root->toJson().toUtf8(), json);
}

void TestJsonNode::findsKeysOfEveryLength_data()
{
    QTest::addColumn<QList<int>>("lengths");
    // Each row lists the key lengths to create, one key per length.
    QTest::newRow("searched member by member") << QList<int>{0, 1, 7, 8, 9, 15, 16, 17, 24, 65};
    QList<int> all;
    for (int n = 0; n <= 80; ++n)
        all.append(n);
    QTest::newRow("through the key index") << all;
}

void TestJsonNode::findsKeysOfEveryLength()
{
    // Keys of one letter repeated, so that keys differ in their length or in
    // a single byte anywhere: each is found by either overload, and no key
    // with one byte changed is.
    QFETCH(QList<int>, lengths);
    QByteArray json = "{";
    for (const int n : lengths)
        json += "\"" + QByteArray(n, 'm') + "\":" + QByteArray::number(n) + ",";
    // Replaces the last comma with the closing brace; every row is non-empty, so there is a comma.
    json.back() = '}';
    const auto root = TJsonNode::parse(json);
    QVERIFY(root);
    for (const int n : lengths) {
        const QByteArray key(n, 'm');
        const TJsonNode *byText = root->find(QString::fromLatin1(key));
        QVERIFY2(byText && byText->text() == QString::number(n), key.constData());
        // The QByteArrayView overload must return the same node pointer as the QString one.
        QCOMPARE(root->find(QByteArrayView(key)), byText);
        for (int at = 0; at < n; ++at) {
            QByteArray other = key;
            // Changing one byte to 'n' keeps the length, so only the byte comparison can tell the
            // keys apart.
            other[at] = 'n';
            QVERIFY2(!root->find(QString::fromLatin1(other)), other.constData());
            QVERIFY2(!root->find(QByteArrayView(other)), other.constData());
        }
    }
    // One byte longer than the longest key written.
    QVERIFY(!root->find(QByteArrayView(QByteArray(81, 'm'))));
}

void TestJsonNode::parseStopsWhenRefused()
{
    // 200 athletes make a reply whose running total passes 64 KB.
    const QByteArray json = positionsReply(200);
    QString error;
    qint64 asked = 0;
    const auto root = TJsonNode::parse(QByteArray(json), &error, [&asked](qint64 total) {
        asked = total;
        // The budget refuses as soon as the running total reaches 64 KB, which must make parse
        // fail.
        return total < 64 * 1024;
    });
    QVERIFY(!root);
    // asked keeps the last total seen, which must be the one refused.
    QVERIFY(asked >= 64 * 1024);
    QVERIFY2(error.contains(QLatin1String("needs more memory than its budget")), qPrintable(error));
}

void TestJsonNode::mutatedRepliesAgreeWithRapidJson()
{
    // Replies with bytes flipped, dropped, doubled or cut: the tree takes what
    // RapidJSON's own document takes, rejects what it rejects, and what it takes
    // reads back to itself.
    // Where it rejects, it tells the same offset and reason as the client
    // always did.
    const QByteArray base = positionsReply(3)
                            + QByteArray(R"({"s":"\u00e4\n\"","e":[],"o":{},"n":-1.5e-3,)"
                                         "\"M\xC3\xBCller\":\"\xE2\x82\xAC \xF0\x9F\x98\x80\"}");
    // The fixed seed makes every round reproducible.
    std::mt19937 random{20240501};
    for (int round = 0; round < 4000; ++round) {
        QByteArray json = base;
        // One to three edits are made per round.
        const int edits = 1 + int(random() % 3);
        // The loop stops when the reply is cut to nothing, since size 0 would make the modulo
        // divide by zero.
        for (int e = 0; e < edits && !json.isEmpty(); ++e) {
            const qsizetype at = qsizetype(random() % quint32(json.size()));
            switch (random() % 5) {
            case 0: json[at] = char(1 + random() % 255); break; // no NUL: it ends a text
            case 1: json.remove(at, 1); break;
            // Doubles the byte at the chosen position.
            case 2: json.insert(at, json.at(at)); break;
            case 3: // around the nesting limit
                // Inserts a run of kMaxDepth-8 to kMaxDepth+7 copies of '[' or '{', picked from
                // the two-character literal.
                json.insert(at, QByteArray(TJsonNode::kMaxDepth - 8 + int(random() % 16),
                                           "[{"[random() % 2]));
                break;
            default: json.truncate(at); break;
            }
        }
        // The DOM parse uses neither the depth handler nor the iterative flag, so it may accept
        // nesting that TJsonNode refuses, hence the exception below.
        rapidjson::Document reference;
        reference
            .Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag>(
                json.constData(), size_t(json.size()));
        QString error;
        const auto root = TJsonNode::parse(QByteArray(json), &error);
        // Both must succeed or fail together, unless TJsonNode refused for depth.
        QVERIFY2(bool(root) == !reference.HasParseError() || error.endsWith(u"nesting too deep"),
                 json.constData());
        // The exact error text must match the depth-aware reader, including offset and reason.
        QCOMPARE(error, referenceError(json));
        if (root) {
            QVERIFY(error.isEmpty());
            // Whatever is accepted must read back to the same text.
            const auto again = TJsonNode::parse(root->toJson());
            QVERIFY(again);
            QCOMPARE(again->toJson(), root->toJson());
        } else {
            QVERIFY(error.startsWith(QLatin1String("JSON parse error at offset ")));
        }
    }
}

NUK_TEST_GUILESS_MAIN(TestJsonNode)
#include "tst_jsonnode.moc"
