/*
 * Drives PostJSON, PostAndParseJSON and RequestMayRepeat, either against a local fake HTTP server
 * or against a port where nothing listens. Each test checks the reply text, the bytes and headers
 * the server received, the error text and the crash log. The crash log is moved into a temporary
 * directory once, and the file is deleted before each test, so crashLog() sees only the current
 * test's lines. Each data-driven test pairs a _data method that fills rows with the test that
 * fetches them. The budget tests share one TnukMemoryBudget across threads, then check that its
 * use ends at zero and its peak stayed within the limit.
 */
#include "nukCrashReport.h"
#include "nukFakeHttpServer.h"
#include "nukHTTPPostJson.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <future>
#include <vector>

namespace {

// Thirteen characters long, so it stays under the 25-character cut of the short error form; its
// expected error head is therefore the whole request followed by "...".
const QString kPing = QStringLiteral("{ \"Ping\": \"\"}");

// Points at a port taken from unusedPort(), so the connection is expected to be refused and the
// error path runs without waiting for a time-out.
QString deadUrl()
{
    return QStringLiteral("http://127.0.0.1:%1").arg(TnukFakeHttpServer::unusedPort());
}

} // namespace

class TestHttpPostJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void replyIsTheResult();
    void statusIsNotLookedAt_data();
    void statusIsNotLookedAt();
    void deadPortShortForm();
    void wholeRequestForm();
    void shortFormCutsLongRequests();
    void secretNeverShown_data();
    void secretNeverShown();
    void linesArriveAsOneLine_data();
    void linesArriveAsOneLine();
    void contentType();
    void credentials();
    void decodesByCharset_data();
    void decodesByCharset();
    void closedWithoutAnswer();
    void slowerThanTheTimeOut();
    void eightPostsAtOnce();
    void repliesInFlightStayWithinTheBudget();
    void refusedByTheBudget_data();
    void refusedByTheBudget();
    void onlyReadsKeepTheirConnection_data();
    void onlyReadsKeepTheirConnection();

private:
    QString crashLog() const;
    // Holds crash.log for the whole test run; the directory and the file in it are removed when
    // the test object is destroyed.
    QTemporaryDir m_dir;
};

// Points the crash report at the temporary directory before any test posts, so that failures write
// there.
void TestHttpPostJson::initTestCase()
{
    QVERIFY(m_dir.isValid());
    nukCrashReport::SetLogFilePath(m_dir.filePath(QStringLiteral("crash.log")));
}

// QtTest calls this before each test function, so a log left by an earlier test cannot satisfy or
// break a check on crashLog().
void TestHttpPostJson::init()
{
    QFile::remove(nukCrashReport::LogFilePath());
}

// An empty string means that no crash line was written during this test, because init() deleted
// the file.
QString TestHttpPostJson::crashLog() const
{
    QFile f(nukCrashReport::LogFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

void TestHttpPostJson::replyIsTheResult()
{
    TnukFakeHttpServer fake;
    fake.setDefaultReply(TFakeHttpReply::json(R"({"Ping":{"State":1}})"));
    // Preset to a non-empty value so that the check below proves PostJSON clears it rather than
    // merely leaving it untouched.
    QString error = QStringLiteral("stale");
    const QString reply = PostJSON(fake.url(), kPing, error);
    QCOMPARE(reply, QStringLiteral(R"({"Ping":{"State":1}})"));
    // The error text is emptied on every call.
    QVERIFY(error.isEmpty());
    const TFakeHttpRequest got = fake.lastRequest();
    QCOMPARE(got.method, QByteArray("POST"));
    QCOMPARE(got.path, QByteArray("/"));
    QCOMPARE(got.body, kPing.toUtf8());
    QVERIFY(crashLog().isEmpty());
}

void TestHttpPostJson::statusIsNotLookedAt_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("500") << 500;
    QTest::newRow("404") << 404;
    QTest::newRow("400") << 400;
    QTest::newRow("302") << 302;
}

// The body is returned as the reply for any status, even an error or a redirect, and the error
// text stays empty. Callers must judge the reply's content themselves.
void TestHttpPostJson::statusIsNotLookedAt()
{
    QFETCH(int, status);
    TnukFakeHttpServer fake;
    fake.setDefaultReply(TFakeHttpReply::json(R"({"error":"internal"})", status));
    QString error;
    const QString reply = PostJSON(fake.url(), kPing, error);
    QCOMPARE(reply, QStringLiteral(R"({"error":"internal"})"));
    QVERIFY(error.isEmpty());
    QVERIFY(crashLog().isEmpty());
}

void TestHttpPostJson::deadPortShortForm()
{
    QString error;
    const QString reply = PostJSON(deadUrl(), kPing, error);
    QVERIFY(reply.isEmpty());
    // The request is shorter than 25 characters: all of it, then "..." all the same.
    const QString head = QStringLiteral("Error on Post: { \"Ping\": \"\"}...");
    QVERIFY2(error.startsWith(head), qPrintable(error));
    // What follows the head is the network error's own message; it must follow the "..." directly,
    // with no leading space.
    const QString message = error.mid(head.size());
    QVERIFY2(message.contains(QLatin1String("connect"), Qt::CaseInsensitive), qPrintable(error));
    QVERIFY(!message.startsWith(QLatin1Char(' ')));
    // Reported silently as well, with the same text.
    QVERIFY2(crashLog().contains(QLatin1String("PostJSON: ") + error), qPrintable(crashLog()));
}

void TestHttpPostJson::wholeRequestForm()
{
    const QString request
        = QStringLiteral("{\"SetMarker\":{\"Timestamp\":\"2024-03-15T14:07:09.042Z\","
                         "\"GUID\":\"x\",\"Description\":\"d\", \"Symbol\":3} }");
    QString error;
    // The fourth argument true asks for the whole form: the full request, then CR LF, then the
    // message, with no "..." cut.
    QVERIFY(PostJSON(deadUrl(), request, error, true).isEmpty());
    const QString head = QStringLiteral("Error on Post: ") + request + QStringLiteral("\r\n");
    QVERIFY2(error.startsWith(head), qPrintable(error));
    // The head alone is not enough: a message must follow the CR LF.
    QVERIFY(error.size() > head.size());
    QVERIFY(!error.contains(QLatin1String("...")));
}

// The short form keeps the first 25 characters. Counted from the opening brace, the 25th is the
// "i" of "Basestati", and then "..." follows, so "Transponders" never appears.
void TestHttpPostJson::shortFormCutsLongRequests()
{
    const QString request = QStringLiteral("{\"GetState\": { \"Basestations\":\"1\", "
                                           "\"Transponders\":\"1\" }}");
    QString error;
    QVERIFY(PostJSON(deadUrl(), request, error).isEmpty());
    QVERIFY2(error.startsWith(QStringLiteral("Error on Post: {\"GetState\": { \"Basestati...")),
             qPrintable(error));
    QVERIFY(!error.contains(QLatin1String("Transponders")));
}

void TestHttpPostJson::secretNeverShown_data()
{
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("reachable");
    QTest::newRow("short form, dead port") << false << false;
    QTest::newRow("whole form, dead port") << true << false;
    QTest::newRow("whole form, dropped connection") << true << true;
}

void TestHttpPostJson::secretNeverShown()
{
    QFETCH(bool, whole);
    QFETCH(bool, reachable);
    TnukFakeHttpServer fake;
    fake.setDefaultReply(TFakeHttpReply::closed());
    // The reachable rows reach a server that closes without answering, so that error path is
    // tested as well as a refused connect.
    const QString base = reachable ? fake.url() : deadUrl();
    // The password leads the body, so even the 25-character form would show it.
    const QString body = QStringLiteral("password=Hunter2Hunter2&client_secret=S3cr3tSauce&"
                                        "grant_type=password&username=coach");
    QString url = base + QStringLiteral("/connect/token?code=QueryCode");
    // Puts a user name and password into the URL, and the query carries a code, so the test can
    // check that neither the URL credentials nor the query leak into the error.
    url.replace(QLatin1String("http://"), QLatin1String("http://coach:UrlPass@"));
    QString error;
    const QString reply = PostJSON(url, body, error, whole, QString(), QString(),
                                   QStringLiteral("application/x-www-form-urlencoded"), true);
    QVERIFY(reply.isEmpty());
    QVERIFY(error.startsWith(QLatin1String("Error on Post: ")));
    const QString log = crashLog();
    QVERIFY(log.contains(QLatin1String("Error on Post: ")));
    // The error text and the crash log are checked alike, because both are built from the same
    // failure.
    for (const QString &text : {error, log}) {
        for (const char *secret :
             {"Hunter2", "S3cr3t", "UrlPass", "QueryCode", "coach", "grant_type"})
            QVERIFY2(!text.contains(QLatin1String(secret)), qPrintable(text));
        // Where it went is still shown, so the failure can be placed.
        QVERIFY2(text.contains(QLatin1String("127.0.0.1")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("/connect/token")), qPrintable(text));
    }
    // Hiding the body from the error must not change what is sent: the server still gets it byte
    // for byte.
    if (reachable)
        QCOMPARE(fake.lastRequest().body, body.toUtf8());
}

void TestHttpPostJson::linesArriveAsOneLine_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QByteArray>("sent");
    // Line breaks are removed, not replaced by spaces; the two spaces of indentation after CR LF
    // survive, which gives "{  " in what is sent.
    QTest::newRow("CR LF") << "{\r\n  \"Ping\": \"\"\r\n}" << QByteArray("{  \"Ping\": \"\"}");
    QTest::newRow("LF") << "{\n\"GetConfig\":\"\"\n}\n" << QByteArray("{\"GetConfig\":\"\"}");
    QTest::newRow("CR") << "{\r\"a\":\r1}" << QByteArray("{\"a\":1}");
    // Leading and trailing blank lines vanish too, leaving just "{}".
    QTest::newRow("blank lines") << "\r\n\r\n{}\n\n" << QByteArray("{}");
    QTest::newRow("non-ASCII as UTF-8")
        << QStringLiteral("{\"n\":\"M\u00fcller\"}") << QByteArray("{\"n\":\"M\xc3\xbcller\"}");
}

void TestHttpPostJson::linesArriveAsOneLine()
{
    QFETCH(QString, request);
    QFETCH(QByteArray, sent);
    TnukFakeHttpServer fake;
    QString error;
    // The reply is not checked here; only what the server received matters.
    PostJSON(fake.url(), request, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(fake.lastRequest().body, sent);
}

void TestHttpPostJson::contentType()
{
    TnukFakeHttpServer fake;
    QString error;
    PostJSON(fake.url(), kPing, error);
    QCOMPARE(fake.lastRequest().header("Content-Type"), QByteArray("application/json"));
    // The seventh argument replaces the default application/json content type.
    PostJSON(fake.url(), QStringLiteral("a=b"), error, false, QString(), QString(),
             QStringLiteral("application/x-www-form-urlencoded"));
    QCOMPARE(fake.lastRequest().header("Content-Type"),
             QByteArray("application/x-www-form-urlencoded"));
    // With no credentials given, no Authorization header is sent.
    QVERIFY(!fake.lastRequest().hasHeader("Authorization"));
}

void TestHttpPostJson::credentials()
{
    TnukFakeHttpServer fake;
    // Acts like a server that asks for Basic credentials: without an Authorization header it
    // answers 401 with a challenge, and with one it accepts.
    fake.setHandler([](const TFakeHttpRequest &req) {
        if (req.hasHeader("Authorization"))
            return TFakeHttpReply::json(R"({"in":1})");
        TFakeHttpReply challenge = TFakeHttpReply::json(R"({"in":0})", 401);
        challenge.withHeader("WWW-Authenticate", "Basic realm=\"x\"");
        return challenge;
    });
    QString error;
    QCOMPARE(PostJSON(fake.url(), kPing, error, false, QStringLiteral("u"), QStringLiteral("p")),
             QStringLiteral(R"({"in":1})"));
    // The header carries the user and password joined by a colon, encoded in Base64, after "Basic
    // ".
    QCOMPARE(fake.lastRequest().header("Authorization"), "Basic " + QByteArray("u:p").toBase64());
    // Only one of the two: no credentials offered, the 401 page is the reply.
    QCOMPARE(PostJSON(fake.url(), kPing, error, false, QStringLiteral("u"), QString()),
             QStringLiteral(R"({"in":0})"));
    // The 401 counts as a reply, so, as with other statuses, the error stays empty.
    QVERIFY(error.isEmpty());
}

void TestHttpPostJson::decodesByCharset_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("expected");
    const QString mueller = QStringLiteral("{\"Name\":\"M\u00fcller \u20ac\"}");
    QTest::newRow("UTF-8 by default") << QByteArray("{\"Name\":\"M\xc3\xbcller \xe2\x82\xac\"}")
                                      << QByteArray("application/json") << mueller;
    QTest::newRow("no content type")
        << QByteArray("{\"Name\":\"M\xc3\xbcller \xe2\x82\xac\"}") << QByteArray() << mueller;
    QTest::newRow("ISO-8859-1") << QByteArray("{\"Name\":\"M\xfcller \xa4\"}")
                                << QByteArray("application/json; charset=ISO-8859-1")
                                << QStringLiteral("{\"Name\":\"M\u00fcller \u00a4\"}");
    // The same bytes as ISO-8859-1 differ only in the last one; under windows-1252 that byte gives
    // the same text as the UTF-8 row.
    QTest::newRow("windows-1252") << QByteArray("{\"Name\":\"M\xfcller \x80\"}")
                                  << QByteArray("application/json; charset=windows-1252")
                                  << mueller;
    QTest::newRow("UTF-7 named") << QByteArray("{\"Name\":\"M+APw-ller +IKw-\"}")
                                 << QByteArray("application/json; charset=utf-7") << mueller;
    // UTF-7 is plain ASCII, so without a charset it reads as UTF-8, untouched.
    QTest::newRow("UTF-7 unnamed")
        << QByteArray("{\"Name\":\"M+APw-ller\"}") << QByteArray("application/json")
        << QStringLiteral("{\"Name\":\"M+APw-ller\"}");
    // A charset that cannot decode the body: read as UTF-7 instead.
    QTest::newRow("unknown charset falls back to UTF-7")
        << QByteArray("{\"Name\":\"M+APw-ller +IKw-\"}")
        << QByteArray("application/json; charset=x-no-such-charset") << mueller;
    // Neither UTF-8 nor UTF-7 (bytes above 127): read in the Windows code page.
    QTest::newRow("no charset, Windows code page")
        << QByteArray("{\"n\":\"M\xfcller \x80\"}") << QByteArray("application/json")
        << QStringLiteral("{\"n\":\"M\u00fcller \u20ac\"}");
    QTest::newRow("unknown charset, Windows code page")
        << QByteArray("{\"n\":\"\xff\xfe\"}")
        << QByteArray("application/json; charset=x-no-such-charset")
        << QStringLiteral("{\"n\":\"\u00ff\u00fe\"}");
    // An empty body gives an empty reply and no error, so an empty result alone does not mean the
    // post failed.
    QTest::newRow("empty body") << QByteArray() << QByteArray("application/json") << QString();
}

void TestHttpPostJson::decodesByCharset()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, expected);
    TnukFakeHttpServer fake;
    // The content type header is sent as given, so an empty one means the reply has no charset to
    // go by.
    fake.setDefaultReply(TFakeHttpReply::text(body, contentType));
    QString error;
    const QString reply = PostJSON(fake.url(), kPing, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(reply, expected);
}

void TestHttpPostJson::closedWithoutAnswer()
{
    TnukFakeHttpServer fake;
    fake.setDefaultReply(TFakeHttpReply::closed());
    QString error;
    QVERIFY(PostJSON(fake.url(), kPing, error).isEmpty());
    QVERIFY2(error.startsWith(QStringLiteral("Error on Post: { \"Ping\": \"\"}...")),
             qPrintable(error));
    // The head is 15 + 13 + 3 = 31 characters, so a length above 35 proves a message of at least
    // five characters follows it.
    QVERIFY(error.size() > 35);
    // Exactly one request arrives: a connection closed without an answer is not sent again.
    QCOMPARE(fake.requestCount(), 1);
}

void TestHttpPostJson::slowerThanTheTimeOut()
{
    // The response time-out is 10 s: a reply due after 30 s is given up on well before.
    TnukFakeHttpServer fake;
    TFakeHttpReply late = TFakeHttpReply::json(R"({"Ping":{}})");
    late.delayMs = 30000;
    fake.setDefaultReply(late);
    QElapsedTimer t;
    t.start();
    QString error;
    const QString reply = PostJSON(fake.url(), kPing, error);
    const qint64 elapsed = t.elapsed();
    QVERIFY(reply.isEmpty());
    QVERIFY2(error.startsWith(QStringLiteral("Error on Post: { \"Ping\": \"\"}...")),
             qPrintable(error));
    QVERIFY2(error.contains(QLatin1String("timed out")), qPrintable(error));
    // The lower bound shows the client waited for its whole time-out; the upper one shows it gave
    // up long before the 30 s reply.
    QVERIFY2(elapsed >= 9500, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < 25000, qPrintable(QString::number(elapsed)));
}

void TestHttpPostJson::eightPostsAtOnce()
{
    TnukFakeHttpServer fake;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    // Counts the handlers running at once and raises most to the highest count seen; the
    // compare-exchange loop retries until it wins or another thread has stored a higher count.
    fake.setHandler([&](const TFakeHttpRequest &req) {
        const int now = ++inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Hold each request until several are in, so the posts truly overlap.
        for (int i = 0; i < 100 && most.load() < 8; ++i)
            QThread::msleep(20);
        --inside;
        // Echoing the body lets each thread check that it got its own reply back, not another
        // post's.
        return TFakeHttpReply::json("{\"echo\":" + req.body + "}");
    });

    std::vector<std::future<QPair<QString, QString>>> futures;
    for (int i = 0; i < 8; ++i) {
        const QString request
            = QStringLiteral("{\"GetPlayers\":{\"PreparationID\":\"%1\"}}").arg(i);
        // Each post runs on its own thread through std::async with launch::async, so the eight
        // calls truly run in parallel.
        futures.push_back(std::async(std::launch::async, [url = fake.url(), request] {
            QString error;
            const QString reply = PostJSON(url, request, error);
            return qMakePair(reply, error);
        }));
    }
    for (int i = 0; i < 8; ++i) {
        const auto [reply, error] = futures[size_t(i)].get();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(reply,
                 QStringLiteral("{\"echo\":{\"GetPlayers\":{\"PreparationID\":\"%1\"}}}").arg(i));
    }
    QCOMPARE(fake.requestCount(), 8);
    // At least two requests were inside the handler at the same moment, so posts from different
    // threads are not run one after another.
    QVERIFY2(most.load() >= 2, qPrintable(QString::number(most.load())));
}

namespace {

constexpr qint64 kMB = 1024 * 1024;

// An array of objects shaped like positions, about aBytes long.
QByteArray bigReply(qint64 aBytes)
{
    QByteArray r = R"({"GetPositions":{"positions":[)";
    // Appends one object at a time until the size reaches aBytes, so the result is a little longer
    // than asked, by part of an object plus the closing "]}}".
    for (int i = 0; r.size() < aBytes; ++i)
        r += (i ? "," : "")
             + QStringLiteral(R"({"tpid":%1,"name":"Athlete %1","x":%2,"y":2.5})")
                   .arg(i)
                   .arg(i * 0.5)
                   .toUtf8();
    return r + "]}}";
}

} // namespace

void TestHttpPostJson::repliesInFlightStayWithinTheBudget()
{
    // 48 posts at once, as many as the client's pool runs, each of a 4 MB
    // reply, in a budget of 24 MB: they wait for each other, never hold more
    // than the budget, and each ends parsed or refused with a clear error.
    TnukFakeHttpServer fake;
    fake.setDefaultReply(TFakeHttpReply::json(bigReply(4 * kMB)));
    auto budget = std::make_shared<TnukMemoryBudget>(24 * kMB);
    std::vector<std::future<QString>> futures;
    for (int i = 0; i < 48; ++i) {
        // All 48 threads share one budget through the shared pointer, so it accounts for every
        // reply held at once.
        futures.push_back(std::async(std::launch::async, [url = fake.url(), budget] {
            QString error;
            auto parsed
                = PostAndParseJSON(budget, url, QStringLiteral("{\"GetPositions\":\"\"}"), error);
            if (!error.isEmpty())
                return error;
            if (!parsed->Root)
                return parsed->ParseError;
            // Held a moment, as until the main thread has applied it.
            QThread::msleep(20);
            return QString();
        }));
    }
    int parsed = 0;
    for (auto &f : futures) {
        const QString outcome = f.get();
        if (outcome.isEmpty())
            ++parsed;
        else
            QVERIFY2(outcome.contains(QLatin1String("memory budget"))
                         || outcome.contains(QLatin1String("more memory than its budget")),
                     qPrintable(outcome));
    }
    QVERIFY(parsed > 0);
    // Every reservation was given back once the futures ended, so nothing stays charged to the
    // budget.
    QCOMPARE(budget->Used(), 0);
    QVERIFY2(budget->Peak() <= 24 * kMB, qPrintable(QString::number(budget->Peak())));
    // More than one reply was held at a time: the budget is shared, not a queue.
    QVERIFY2(budget->Peak() > 8 * kMB, qPrintable(QString::number(budget->Peak())));
}

void TestHttpPostJson::refusedByTheBudget_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("postFails");
    QTest::addColumn<QString>("message");
    // A budget of 3 MB. A reply larger than the whole budget is refused while it
    // arrives: the post fails. One that arrives but whose tree would not fit
    // fails its parse.
    QTest::newRow("arriving") << bigReply(4 * kMB) << true
                              << "bytes of it do not fit in the memory budget";
    QByteArray numbers = "[0";
    // Starts at 2 bytes and grows by 2 until it reaches 1 MB exactly: 1 + (1048576 − 2) / 2 =
    // 524288 numbers. That is within the 3 MB budget as bytes, but the parsed tree for that many
    // values needs more.
    while (numbers.size() < kMB)
        numbers += ",1";
    QTest::newRow("parsing") << numbers + "]" << false
                             << "the reply needs more memory than its budget";
}

void TestHttpPostJson::refusedByTheBudget()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, postFails);
    QFETCH(QString, message);
    TnukFakeHttpServer fake;
    fake.setDefaultReply(TFakeHttpReply::json(reply));
    auto budget = std::make_shared<TnukMemoryBudget>(3 * kMB);
    QString error;
    // Even when the post fails, a parsed result is still returned, with an empty Root, so it can
    // be dereferenced in both cases.
    const auto parsed = PostAndParseJSON(budget, fake.url(), QStringLiteral("{}"), error);
    // In both rows the tree is missing; they differ only in whether the post fails or the parse
    // does.
    QVERIFY(!parsed->Root);
    if (postFails) {
        QVERIFY2(error.startsWith(QLatin1String("Error on Post: {}...")), qPrintable(error));
        QVERIFY2(error.endsWith(message), qPrintable(error));
    } else {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(parsed->ParseError.endsWith(message), qPrintable(parsed->ParseError));
    }
    // A refusal still leaves nothing charged to the budget.
    QCOMPARE(budget->Used(), 0);
    // The parser first asks for its whole node list at once, then in steps.
    QVERIFY(budget->Refusals() >= 1);
}

// A kept connection found dead is tried again on a new one, so only requests
// that may reach the server twice keep theirs: a marker or a recording
// command must never be placed twice.
void TestHttpPostJson::onlyReadsKeepTheirConnection_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("mayRepeat");
    QTest::newRow("ping") << QStringLiteral("{\"Ping\":\"\" }") << true;
    QTest::newRow("positions") << QStringLiteral("{\"GetPositions\":\"\"}") << true;
    QTest::newRow("blanks around") << QStringLiteral("  { \"GetState\":\"\"}") << true;
    QTest::newRow("marker") << QStringLiteral("{\"SetMarker\":{\"Description\":\"GetBall\"}}")
                            << false;
    QTest::newRow("recording") << QStringLiteral("{\"SetStartRecording\":{}}") << false;
    QTest::newRow("follow") << QStringLiteral("{\"FollowAthletes\":{}}") << false;
    // The command name must match in full: a name that only begins with "Ping" does not count as a
    // read.
    QTest::newRow("a Ping-like name") << QStringLiteral("{\"PingAll\":\"\"}") << false;
    // Only a JSON object whose single command is a known read may repeat; a bare string or an
    // empty request may not.
    QTest::newRow("not an object") << QStringLiteral("\"GetPositions\"") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestHttpPostJson::onlyReadsKeepTheirConnection()
{
    QFETCH(QString, request);
    QFETCH(bool, mayRepeat);
    // Checks only the classification; no request is sent here.
    QCOMPARE(RequestMayRepeat(request), mayRepeat);
}

NUK_TEST_GUILESS_MAIN(TestHttpPostJson)
#include "tst_httppostjson.moc"
