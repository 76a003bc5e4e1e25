#include "nukJsonNode.h"

#include <QtTest>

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
    void nestingLimit();
    void roundTripsCompactly();
    void escapesForRequests_data();
    void escapesForRequests();
};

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
    // Raw UTF-8 reads the same as its escapes; the QString overload agrees.
    const auto raw = TJsonNode::parse(QStringLiteral("[\"\u00e4\u20ac\"]"));
    QVERIFY(raw);
    QCOMPARE(raw->at(0).text(), QStringLiteral("\u00e4\u20ac"));
}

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
    QTest::newRow("invalid UTF-8") << QByteArray("[\"\xc3\x28\"]");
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

void TestJsonNode::nestingLimit()
{
    const int limit = TJsonNode::kMaxDepth;
    const QByteArray fits = QByteArray(limit, '[') + QByteArray(limit, ']');
    const auto ok = TJsonNode::parse(fits);
    QVERIFY(ok);
    const TJsonNode *n = ok.get();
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
    for (int i = 0; i < 200000; ++i)
        deep += "{\"a\":";
    QVERIFY(!TJsonNode::parse(deep, &error));
    QVERIFY(error.contains(QLatin1String("nesting too deep")));
}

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
    QTest::newRow("injection") << R"(x","Symbol":99,"y":")"
                               << R"(x\",\"Symbol\":99,\"y\":\")";
    QTest::newRow("line breaks") << "a\r\nb\tc"
                                 << R"(a\u000D\u000Ab\u0009c)";
    QTest::newRow("nul and 1f") << QString(QChar(0)) + QChar(0x1f) << R"(\u0000\u001F)";
    QTest::newRow("127 stays") << QString(QChar(0x7f)) << QString(QChar(0x7f));
    QTest::newRow("latin") << QStringLiteral("M\u00fcller") << R"(M\u00FCller)";
    QTest::newRow("euro") << QStringLiteral("\u20ac") << R"(\u20AC)";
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
    const auto back = TJsonNode::parse(QStringLiteral("[\"%1\"]").arg(JsonEscape(text)));
    QVERIFY(back);
    QCOMPARE(back->at(0).text(), text);
}

QTEST_GUILESS_MAIN(TestJsonNode)
#include "tst_jsonnode.moc"
