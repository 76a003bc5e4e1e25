/*
 * Tests HttpExchange, the blocking HTTP client, against TnukFakeHttpServer on loopback, and the
 * helpers CharsetOfContentType and IsLoopbackUrl. Each test builds a THttpRequest, mostly through
 * postTo, and sets how the fake answers: a default reply, a queue of replies, or a handler. It
 * then runs HttpExchange and checks both the returned THttpReply and what the fake recorded. Kept
 * connections are bound to the thread that made them, so tests about them run their exchanges on a
 * fresh thread. Cancellation ties an atomic flag to a thread through THttpCancelScope, optionally
 * followed by HttpWakeExchanges. HttpGlobalInit runs once before any test.
 */
#include "nukFakeHttpServer.h"
#include "nukHttpClient.h"

#include <QElapsedTimer>
#include <QSet>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

THttpRequest postTo(const QString &url, const QByteArray &body = QByteArrayLiteral("{}"))
{
    // The method is left at THttpRequest's default, which postsBodyAndHeaders shows to be POST.
    THttpRequest r;
    r.url = url;
    r.body = body;
    return r;
}

// A loopback port whose accept queue is full: the kernel drops further SYNs, so
// a connect there hangs until the client's connection time-out.
class TBlackholePort
{
public:
    TBlackholePort()
    {
        // The address is zero-initialised, so port 0 lets the kernel choose a free loopback port,
        // which getsockname then reads back.
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // A backlog of 0 keeps the accept queue as short as possible. Any failure returns early
        // with m_port still 0, which tests check before use.
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
            || ::listen(m_listener, 0) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        // Four non-blocking connects that nothing ever accepts fill the queue. Their descriptors
        // stay open until destruction, so the queue stays full for the object's whole lifetime.
        for (int i = 0; i < 4; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
            m_fillers.push_back(fd);
        }
        // Let the handshakes of the fillers settle.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ~TBlackholePort()
    {
        for (int fd : m_fillers)
            ::close(fd);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    // 0 means setup failed.
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<int> m_fillers;
};

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void postsBodyAndHeaders();
    void anyStatusIsAReply_data();
    void anyStatusIsAReply();
    void getHasNoBody();
    void refusedConnection();
    void closedWithoutAnswer();
    void responseTimeOut();
    void slowButSteadyReplyIsKept();
    void connectTimeOut();
    void capsReplySize();
    void cancelEndsExchange_data();
    void cancelEndsExchange();
    void keptConnectionCarriesTheNextExchange_data();
    void keptConnectionCarriesTheNextExchange();
    void keptConnectionFailsOver();
    void keptConnectionDroppedAfterTheRequest();
    void credentialsOnlyWhenBothGiven_data();
    void credentialsOnlyWhenBothGiven();
    void noHeaderInjection();
    void ignoresProxyVariables();
    void parallelExchanges();
    void charsetOfContentType_data();
    void charsetOfContentType();
    void loopbackUrls_data();
    void loopbackUrls();
};

void TestHttpClient::initTestCase()
{
    // Called once per process, before any exchange.
    HttpGlobalInit();
}

void TestHttpClient::postsBodyAndHeaders()
{
    TnukFakeHttpServer fake;
    QVERIFY(fake.isListening());
    fake.setDefaultReply(TFakeHttpReply::text("pong", "text/plain; charset=ISO-8859-1", 200));
    // A 70000-byte body: large enough to test whether the client sends all of it without first
    // waiting for the server.
    THttpRequest r = postTo(fake.url(), QByteArray(70000, 'x'));
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    r.headers.append(qMakePair(QByteArray("X-Extra"), QByteArray("1")));
    const THttpReply reply = HttpExchange(r);
    QVERIFY2(reply.ok, qPrintable(reply.error));
    // The status is a long, so the expected value is written as 200L to match the type in
    // QCOMPARE.
    QCOMPARE(reply.status, 200L);
    QCOMPARE(reply.body, QByteArray("pong"));
    // The Content-Type comes back verbatim, parameters included.
    QCOMPARE(reply.contentType, QByteArray("text/plain; charset=ISO-8859-1"));
    QVERIFY(reply.error.isEmpty());

    const TFakeHttpRequest got = fake.lastRequest();
    QCOMPARE(got.method, QByteArray("POST"));
    QCOMPARE(got.path, QByteArray("/"));
    QCOMPARE(got.body.size(), 70000);
    // The fake's header lookup ignores case: "content-type" finds "Content-Type".
    QCOMPARE(got.header("content-type"), QByteArray("application/json"));
    QCOMPARE(got.header("X-Extra"), QByteArray("1"));
    // A large body goes out at once, without waiting for "100 Continue".
    QVERIFY(!got.hasHeader("Expect"));
    // No user or password was set, so no credentials are sent.
    QVERIFY(!got.hasHeader("Authorization"));
}

void TestHttpClient::anyStatusIsAReply_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("201") << 201;
    QTest::newRow("301 not followed") << 301;
    QTest::newRow("404") << 404;
    QTest::newRow("500") << 500;
    QTest::newRow("503") << 503;
}

void TestHttpClient::anyStatusIsAReply()
{
    QFETCH(int, status);
    TnukFakeHttpServer fake;
    TFakeHttpReply answer = TFakeHttpReply::json(R"({"error":"boom"})", status);
    // The Location header is not followed: requestCount stays 1 and the body is this server's own.
    answer.withHeader("Location", "http://127.0.0.1:1/elsewhere");
    fake.setDefaultReply(answer);
    const THttpReply reply = HttpExchange(postTo(fake.url()));
    // ok means an HTTP answer arrived at all; 4xx and 5xx statuses still count as replies, and ok
    // is false only when no answer came.
    QVERIFY2(reply.ok, qPrintable(reply.error));
    QCOMPARE(reply.status, long(status));
    QCOMPARE(reply.body, QByteArray(R"({"error":"boom"})"));
    QCOMPARE(fake.requestCount(), 1);
}

void TestHttpClient::getHasNoBody()
{
    TnukFakeHttpServer fake;
    fake.setDefaultReply(TFakeHttpReply::json("[1]"));
    // postTo still sets a "{}" body, but a GET must not send it.
    THttpRequest r = postTo(fake.url() + "/api/items?x=1");
    r.method = THttpRequest::Method::Get;
    const THttpReply reply = HttpExchange(r);
    QVERIFY2(reply.ok, qPrintable(reply.error));
    QCOMPARE(reply.body, QByteArray("[1]"));
    QCOMPARE(fake.lastRequest().method, QByteArray("GET"));
    // path stops before the query; target keeps it.
    QCOMPARE(fake.lastRequest().path, QByteArray("/api/items"));
    QCOMPARE(fake.lastRequest().target, QByteArray("/api/items?x=1"));
    QVERIFY(fake.lastRequest().body.isEmpty());
}

void TestHttpClient::refusedConnection()
{
    // A port with nothing listening, so the connect is refused at once rather than timing out.
    const quint16 port = TnukFakeHttpServer::unusedPort();
    QVERIFY(port);
    const THttpReply reply = HttpExchange(postTo(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    QVERIFY(!reply.ok);
    // With no answer, the status is 0 and the body is empty.
    QCOMPARE(reply.status, 0L);
    QVERIFY(reply.body.isEmpty());
    QVERIFY2(reply.error.contains(QLatin1String("connect"), Qt::CaseInsensitive),
             qPrintable(reply.error));
}

void TestHttpClient::closedWithoutAnswer()
{
    TnukFakeHttpServer fake;
    // The fake reads the request and then closes the connection without sending a byte.
    fake.setDefaultReply(TFakeHttpReply::closed());
    const THttpReply reply = HttpExchange(postTo(fake.url(), "{\"Ping\":\"\"}"));
    QVERIFY(!reply.ok);
    QVERIFY(!reply.error.isEmpty());
    QVERIFY(reply.body.isEmpty());
    // The request did arrive in full before the connection went.
    QCOMPARE(fake.requestCount(), 1);
    QCOMPARE(fake.lastRequest().body, QByteArray("{\"Ping\":\"\"}"));
}

void TestHttpClient::responseTimeOut()
{
    TnukFakeHttpServer fake;
    TFakeHttpReply slow = TFakeHttpReply::json("{}");
    // A 20 s delay against a 1 s limit.
    slow.delayMs = 20000;
    fake.setDefaultReply(slow);
    THttpRequest r = postTo(fake.url());
    r.responseTimeoutMs = 1000;
    QElapsedTimer t;
    t.start();
    const THttpReply reply = HttpExchange(r);
    const qint64 elapsed = t.elapsed();
    QVERIFY(!reply.ok);
    QVERIFY2(reply.error.contains(QLatin1String("timed out")), qPrintable(reply.error));
    // At least 900 ms shows the client waited about the full limit, allowing some timer slack.
    QVERIFY2(elapsed >= 900, qPrintable(QString::number(elapsed)));
    // Ends well before the reply would come (the limit plus curl's one-second tick).
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
}

void TestHttpClient::slowButSteadyReplyIsKept()
{
    // The response time-out is about silence, not about the whole exchange: a reply
    // that keeps coming, a piece every 300 ms, outlasts a 1500 ms limit.
    TnukFakeHttpServer fake;
    TFakeHttpReply trickle = TFakeHttpReply::json("[1,2,3,4,5,6,7,8]");
    // The 17-byte body goes out in 2-byte pieces, nine pieces with eight 300 ms gaps, so the whole
    // reply takes over 1500 ms while no silence reaches the limit.
    trickle.trickleBytes = 2;
    trickle.trickleIntervalMs = 300;
    fake.setDefaultReply(trickle);
    THttpRequest r = postTo(fake.url());
    r.responseTimeoutMs = 1500;
    QElapsedTimer t;
    t.start();
    const THttpReply reply = HttpExchange(r);
    QVERIFY2(reply.ok, qPrintable(reply.error));
    QCOMPARE(reply.body, QByteArray("[1,2,3,4,5,6,7,8]"));
    QVERIFY(t.elapsed() > 1500);
}

void TestHttpClient::connectTimeOut()
{
    TBlackholePort hole;
    QVERIFY(hole.port());
    THttpRequest r = postTo(QStringLiteral("http://127.0.0.1:%1").arg(hole.port()));
    // The response limit is far away, so only the connect limit can end this exchange early.
    r.connectTimeoutMs = 700;
    r.responseTimeoutMs = 30000;
    QElapsedTimer t;
    t.start();
    const THttpReply reply = HttpExchange(r);
    const qint64 elapsed = t.elapsed();
    // If the kernel answers or refuses the SYN quickly anyway, the test is skipped rather than
    // failed.
    if (reply.ok || elapsed < 600)
        QSKIP(qPrintable("this kernel does not hold back SYNs on a full accept queue: "
                         + reply.error));
    QVERIFY2(reply.error.contains(QLatin1String("Timeout"), Qt::CaseInsensitive)
                 || reply.error.contains(QLatin1String("timed out"), Qt::CaseInsensitive),
             qPrintable(reply.error));
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
}

void TestHttpClient::cancelEndsExchange_data()
{
    QTest::addColumn<int>("stage"); // 0 set before, 1 while connecting, 2 while waiting
    // Woken: the owner wakes the exchanges after setting the flag, as a
    // closing owner does.
    QTest::addColumn<bool>("woken");
    // The exchange runs on a connection an earlier exchange of its thread kept.
    QTest::addColumn<bool>("kept");
    QTest::newRow("set before it starts") << 0 << false << false;
    QTest::newRow("while it connects") << 1 << false << false;
    QTest::newRow("while it waits for the reply") << 2 << false << false;
    QTest::newRow("while it connects, woken") << 1 << true << false;
    QTest::newRow("while it waits for the reply, woken") << 2 << true << false;
    QTest::newRow("set before it starts, kept connection") << 0 << false << true;
    QTest::newRow("while it waits for the reply, kept connection, woken") << 2 << true << true;
}

void TestHttpClient::cancelEndsExchange()
{
    QFETCH(int, stage);
    QFETCH(bool, woken);
    QFETCH(bool, kept);
    TnukFakeHttpServer fake;
    TFakeHttpReply late = TFakeHttpReply::json("{}");
    // A minute's delay: for stages 0 and 2, only cancellation can end the exchange in time.
    late.delayMs = 60000;
    fake.setDefaultReply(late);
    if (kept)
        fake.enqueueReply(TFakeHttpReply::json("{}"));
    // Built for every row but used only by stage 1, whose connect can never complete.
    TBlackholePort hole;
    THttpRequest r
        = postTo(stage == 1 ? QStringLiteral("http://127.0.0.1:%1").arg(hole.port()) : fake.url());
    // Both limits are a minute, so finishing within ten seconds can only come from cancellation.
    r.connectTimeoutMs = 60000;
    r.responseTimeoutMs = 60000;
    r.keepConnection = kept;

    std::atomic<bool> cancelled{false};
    // Set by the worker just before the scope, so the main thread knows when to act.
    std::atomic<bool> armed{false};
    THttpReply first;
    THttpReply reply;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        // The priming exchange on the same thread leaves a kept connection for the next one.
        if (kept)
            first = HttpExchange(r);
        if (stage == 0)
            cancelled = true;
        armed = true;
        // The scope links the flag to this thread's exchanges for as long as it lives.
        const THttpCancelScope scope(cancelled);
        reply = HttpExchange(r);
        finished = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(armed, 15000);
    if (stage == 2)
        QVERIFY(fake.waitForRequests(kept ? 2 : 1, 15000));
    else if (stage == 1)
        QTest::qWait(300);
    QElapsedTimer t;
    t.start();
    // The timer starts just before the flag is set, so the elapsed time measures how fast
    // cancellation works.
    cancelled = true;
    if (woken)
        HttpWakeExchanges();
    // Within about a second of the flag, not at either minute's end.
    QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
    worker.join();
    QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(!reply.ok);
    QVERIFY(reply.cancelled);
    QVERIFY(!reply.error.isEmpty());
    if (kept) {
        QVERIFY2(first.ok, qPrintable(first.error));
        const QList<TFakeHttpRequest> got = fake.requests();
        // At stage 0 only the priming exchange reached the server; the cancelled one sent nothing.
        // At stage 2 the same remote port shows it went over the kept connection.
        QCOMPARE(got.size(), stage == 0 ? 1 : 2);
        if (stage == 2)
            QCOMPARE(got.at(1).remotePort, got.at(0).remotePort);
    } else if (stage == 0) {
        QCOMPARE(fake.requestCount(), 0);
    }

    // Outside the scope exchanges are not cancelled.
    fake.setDefaultReply(TFakeHttpReply::json("{}"));
    QVERIFY(HttpExchange(postTo(fake.url())).ok);
}

void TestHttpClient::keptConnectionCarriesTheNextExchange_data()
{
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QByteArray>("connectionHeader"); // of the server's replies
    QTest::addColumn<bool>("oneConnection");
    QTest::newRow("kept") << true << QByteArray() << true;
    QTest::newRow("not asked to be kept") << false << QByteArray() << false;
    QTest::newRow("kept, the server closes it after each reply")
        << true << QByteArray("close") << false;
}

void TestHttpClient::keptConnectionCarriesTheNextExchange()
{
    QFETCH(bool, kept);
    QFETCH(QByteArray, connectionHeader);
    QFETCH(bool, oneConnection);
    TnukFakeHttpServer fake;
    int n = 0;
    // The handler numbers requests in arrival order, so the body shows which request each reply
    // answered.
    fake.setHandler([&n, connectionHeader](const TFakeHttpRequest &) {
        TFakeHttpReply reply = TFakeHttpReply::json("{\"n\":" + QByteArray::number(++n) + "}");
        if (!connectionHeader.isEmpty())
            reply.withHeader("Connection", connectionHeader);
        return reply;
    });
    // Run on a thread of their own, so that no connection an earlier test
    // left with this thread takes part.
    std::vector<THttpReply> replies;
    // The vector is filled only on that thread and read after join, so no locking is needed.
    std::thread([&] {
        for (int i = 0; i < 3; ++i) {
            THttpRequest r = postTo(fake.url());
            r.keepConnection = kept;
            replies.push_back(HttpExchange(r));
        }
    }).join();
    for (int i = 0; i < 3; ++i) {
        const THttpReply &reply = replies[size_t(i)];
        QVERIFY2(reply.ok, qPrintable(reply.error));
        // Each reply is the answer to its own request, none left over.
        QCOMPARE(reply.body, "{\"n\":" + QByteArray::number(i + 1) + "}");
    }
    const QList<TFakeHttpRequest> got = fake.requests();
    QCOMPARE(got.size(), 3);
    QSet<int> ports;
    for (const TFakeHttpRequest &request : got)
        ports.insert(request.remotePort);
    // One remote port means one TCP connection carried all three exchanges; three ports mean a new
    // connection each time.
    QCOMPARE(ports.size(), oneConnection ? 1 : 3);
}

void TestHttpClient::keptConnectionFailsOver()
{
    // The server a thread keeps a connection to goes down: the next exchange
    // fails as one to a server that is not there, and one to another server
    // still works.
    auto gone = std::make_unique<TnukFakeHttpServer>();
    TnukFakeHttpServer other;
    const QString goneUrl = gone->url();
    THttpReply before;
    THttpReply failed;
    THttpReply elsewhere;
    THttpReply again;
    std::thread([&] {
        THttpRequest r = postTo(goneUrl);
        r.keepConnection = true;
        before = HttpExchange(r);
        // Destroying the server leaves the thread's kept connection pointing at nothing.
        gone.reset();
        failed = HttpExchange(r);
        r.url = other.url();
        elsewhere = HttpExchange(r);
        again = HttpExchange(r);
    }).join();
    QVERIFY2(before.ok, qPrintable(before.error));
    QVERIFY(!failed.ok);
    // The cancelled flag stays false: it marks only exchanges ended by the flag, not transport
    // failures.
    QVERIFY(!failed.cancelled);
    QVERIFY2(failed.error.contains(QLatin1String("connect"), Qt::CaseInsensitive),
             qPrintable(failed.error));
    QVERIFY2(elsewhere.ok, qPrintable(elsewhere.error));
    QVERIFY2(again.ok, qPrintable(again.error));
    const QList<TFakeHttpRequest> got = other.requests();
    QCOMPARE(got.size(), 2);
    // The third and fourth exchanges share a connection: the earlier failure did not stop the
    // thread from keeping a new one.
    QCOMPARE(got.at(1).remotePort, got.at(0).remotePort);
}

void TestHttpClient::keptConnectionDroppedAfterTheRequest()
{
    // The server takes the request on a kept connection and closes it without
    // a byte of answer. The exchange fails, as on a new connection; it must not
    // send the request a second time on a new one, where the server would
    // take it again. The next exchange connects anew.
    TnukFakeHttpServer fake;
    // The queue answers the first request, closes on the second, and every later request gets the
    // default reply.
    fake.enqueueReply(TFakeHttpReply::json("{\"n\":1}"));
    fake.enqueueReply(TFakeHttpReply::closed());
    fake.setDefaultReply(TFakeHttpReply::json("{\"n\":3}"));
    std::vector<THttpReply> replies;
    std::thread([&] {
        for (int i = 0; i < 3; ++i) {
            THttpRequest r = postTo(fake.url());
            r.keepConnection = true;
            replies.push_back(HttpExchange(r));
        }
    }).join();
    QVERIFY2(replies[0].ok, qPrintable(replies[0].error));
    QVERIFY(!replies[1].ok);
    QVERIFY(!replies[1].cancelled);
    QVERIFY2(replies[1].error.contains(QLatin1String("Empty reply")), qPrintable(replies[1].error));
    QVERIFY2(replies[2].ok, qPrintable(replies[2].error));
    QCOMPARE(replies[2].body, QByteArray("{\"n\":3}"));
    const QList<TFakeHttpRequest> got = fake.requests();
    // Exactly three requests: the one dropped without an answer was not sent again.
    QCOMPARE(got.size(), 3);
    QCOMPARE(got.at(1).remotePort, got.at(0).remotePort);
    // The third exchange runs on a new connection, since the dropped one cannot be reused.
    QVERIFY(got.at(2).remotePort != got.at(1).remotePort);
}

void TestHttpClient::capsReplySize()
{
    TnukFakeHttpServer fake;
    fake.setDefaultReply(TFakeHttpReply::json(QByteArray(100000, 'a')));
    THttpRequest r = postTo(fake.url());
    // The limit is far below the 100000-byte body.
    r.maxReplyBytes = 1000;
    const THttpReply capped = HttpExchange(r);
    QVERIFY(!capped.ok);
    // Past the limit the body is dropped entirely, not truncated.
    QVERIFY(capped.body.isEmpty());
    QVERIFY2(capped.error.contains(QLatin1String("1000")), qPrintable(capped.error));

    // A limit equal to the body size is accepted, so the limit is inclusive.
    r.maxReplyBytes = 100000;
    const THttpReply exact = HttpExchange(r);
    QVERIFY2(exact.ok, qPrintable(exact.error));
    QCOMPARE(exact.body.size(), 100000);
}

void TestHttpClient::credentialsOnlyWhenBothGiven_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("offered");
    QTest::newRow("both") << "tablet"
                          << "s3cret" << true;
    QTest::newRow("user only") << "tablet"
                               << "" << false;
    QTest::newRow("password only") << ""
                                   << "s3cret" << false;
    QTest::newRow("neither") << ""
                             << "" << false;
}

void TestHttpClient::credentialsOnlyWhenBothGiven()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, offered);
    TnukFakeHttpServer fake;
    // Asks for credentials once, the way a server does that wants them.
    fake.setHandler([](const TFakeHttpRequest &req) {
        if (req.hasHeader("Authorization"))
            return TFakeHttpReply::json("{\"ok\":1}");
        TFakeHttpReply challenge = TFakeHttpReply::json("{}", 401);
        challenge.withHeader("WWW-Authenticate", "Basic realm=\"tablet\"");
        return challenge;
    });
    THttpRequest r = postTo(fake.url());
    r.user = user;
    r.password = password;
    const THttpReply reply = HttpExchange(r);
    QVERIFY2(reply.ok, qPrintable(reply.error));
    // With only one of the two given, no credentials are offered: the 401 comes back as an
    // ordinary reply and there is no retry.
    QCOMPARE(reply.status, offered ? 200L : 401L);
    const TFakeHttpRequest last = fake.lastRequest();
    QCOMPARE(last.hasHeader("Authorization"), offered);
    if (offered)
        QCOMPARE(last.header("Authorization"), "Basic " + QByteArray("tablet:s3cret").toBase64());
    // The body goes out again with the credentials.
    QCOMPARE(last.body, QByteArray("{}"));
}

void TestHttpClient::noHeaderInjection()
{
    TnukFakeHttpServer fake;
    THttpRequest r = postTo(fake.url());
    r.headers.append(
        qMakePair(QByteArray("Content-Type"), QByteArray("application/json\r\nX-Injected: 1")));
    const THttpReply reply = HttpExchange(r);
    QVERIFY2(reply.ok, qPrintable(reply.error));
    QVERIFY(!fake.lastRequest().hasHeader("X-Injected"));
    // The CR and LF are removed and the rest joins into the one value, so no second header line
    // appears.
    QCOMPARE(fake.lastRequest().header("Content-Type"),
             QByteArray("application/jsonX-Injected: 1"));
}

void TestHttpClient::ignoresProxyVariables()
{
    // A proxy variable of the user's shell must not send loopback traffic elsewhere.
    TnukFakeHttpServer fake;
    const quint16 dead = TnukFakeHttpServer::unusedPort();
    // Both spellings point at a dead port: if the client honoured either one, the exchange would
    // fail to connect.
    qputenv("http_proxy", QByteArray("http://127.0.0.1:") + QByteArray::number(dead));
    qputenv("HTTP_PROXY", QByteArray("http://127.0.0.1:") + QByteArray::number(dead));
    const THttpReply reply = HttpExchange(postTo(fake.url()));
    // Cleared before the checks, so a failing check cannot leave the variables set for later
    // tests.
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    QVERIFY2(reply.ok, qPrintable(reply.error));
    QCOMPARE(fake.requestCount(), 1);
}

void TestHttpClient::parallelExchanges()
{
    TnukFakeHttpServer fake;
    fake.setHandler([](const TFakeHttpRequest &req) {
        TFakeHttpReply r = TFakeHttpReply::json("echo:" + req.body);
        // Each reply is held back 200 ms, so the eight exchanges overlap in time.
        r.delayMs = 200;
        return r;
    });
    constexpr int n = 8;
    std::vector<THttpReply> replies(n);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            replies[size_t(i)] = HttpExchange(postTo(fake.url(), QByteArray::number(i)));
        });
    for (auto &t : threads)
        t.join();
    for (int i = 0; i < n; ++i) {
        QVERIFY2(replies[size_t(i)].ok, qPrintable(replies[size_t(i)].error));
        // Each thread gets the echo of its own body, so replies are never swapped between
        // concurrent exchanges.
        QCOMPARE(replies[size_t(i)].body, "echo:" + QByteArray::number(i));
    }
    QCOMPARE(fake.requestCount(), n);
}

void TestHttpClient::charsetOfContentType_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("charset");
    QTest::newRow("none") << QByteArray("application/json") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("plain") << QByteArray("text/html; charset=ISO-8859-1")
                           << QByteArray("ISO-8859-1");
    // Whitespace after the ';' is optional.
    QTest::newRow("no blank") << QByteArray("text/html;charset=utf-7") << QByteArray("utf-7");
    // The key "charset" matches regardless of case; the value is returned as written.
    QTest::newRow("upper-case key")
        << QByteArray("text/html; CharSet=UTF-8") << QByteArray("UTF-8");
    // Surrounding quotes are removed from the value.
    QTest::newRow("quoted") << QByteArray("text/plain; charset=\"windows-1252\"")
                            << QByteArray("windows-1252");
    QTest::newRow("after another parameter")
        << QByteArray("multipart/mixed; boundary=x; charset=UTF-8") << QByteArray("UTF-8");
    // A key with no value gives an empty result.
    QTest::newRow("empty value") << QByteArray("text/plain; charset=") << QByteArray();
    // The string has no ';', so it has no parameters and no charset is found.
    QTest::newRow("not in the type") << QByteArray("charset=UTF-8") << QByteArray();
}

void TestHttpClient::charsetOfContentType()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, charset);
    QCOMPARE(CharsetOfContentType(contentType), charset);
}

void TestHttpClient::loopbackUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("127.0.0.1") << "http://127.0.0.1:8080" << true;
    // Any 127.x.y.y address counts, and the scheme may be https.
    QTest::newRow("127.1.2.3") << "https://127.1.2.3/x" << true;
    QTest::newRow("::1") << "http://[::1]:80/" << true;
    // "localhost" matches regardless of case.
    QTest::newRow("localhost") << "http://LocalHost:1" << true;
    QTest::newRow("LAN") << "http://192.168.1.20:8080" << false;
    QTest::newRow("name") << "https://login.example.com/connect/token" << false;
    QTest::newRow("lookalike") << "http://127.0.0.1.example.com/" << false;
    // With user info before '@', the host is example.com.
    QTest::newRow("user info trick") << "http://127.0.0.1@example.com/" << false;
    QTest::newRow("garbage") << "not a url" << false;
}

void TestHttpClient::loopbackUrls()
{
    QFETCH(QString, url);
    QFETCH(bool, loopback);
    QCOMPARE(IsLoopbackUrl(url), loopback);
}

NUK_TEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
