/*
 * Tests TnukRestClient::SendHTTPGet against TnukFakeCloudService, a local fake with a token
 * endpoint and a live-streams endpoint whose requests are recorded and whose replies and delays
 * can be set. init sets an encryption key on the tablet config and points the authenticator at the
 * fake's token endpoint. Most cases then sign in with a chosen expiry and check the GET, its
 * headers, the error out-parameter and the number of renewals the fake granted. The error text is
 * sometimes seeded with "stale" to show that success clears it. cleanup destroys the authenticator
 * before the fake.
 */
#include "nukRestClient.h"

#include "nukEnhancedOAuth2Authenticator.h"
#include "nukFakeCloudService.h"
#include "nukFakeCloudSignIn.h"
#include "nukHttpClient.h"
#include "nukTabletConfig.h"

#include <QElapsedTimer>
#include <QTest>

#include <thread>

namespace {

// TDateTime counts in days, so a second is 1/86400 and 60 * kSecond is one minute.
constexpr double kSecond = 1.0 / 86400.0;
using TEndpoint = TnukFakeCloudService::TEndpoint;

} // namespace

class TestRestClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TnukFakeCloudService> fake;
    std::unique_ptr<TnukEnhancedOAuth2Authenticator> auth;

    QString liveStreamsURL() const { return fake->liveStreamsBaseURL() + "api/v1/LiveStreams"; }

    // Signs in at the fake and hands the tokens to `auth` with this expiry.
    void signIn(TDateTime expiry)
    {
        // Gets real tokens from the fake. This counts as one Token request but not as a refresh
        // grant, and the tokens are then given to auth with the expiry the case chooses.
        const THttpReply reply = RequestCoachTokens(*fake, "cs");
        QVERIFY(reply.ok);
        QCOMPARE(reply.status, 200L);
        auth->SetTokens(fake->lastAccessToken(), fake->lastRefreshToken(), expiry);
    }

private Q_SLOTS:
    void init()
    {
        TabletConfig()->DigitalPitchRepairOptions()->SetEncryptionKey(
            QStringLiteral("rest-client-key"));
        fake = std::make_unique<TnukFakeCloudService>();
        QVERIFY(fake->isRunning());
        fake->setClient(QStringLiteral("VelotraAPI"), QStringLiteral("cs"));
        fake->addUser(QStringLiteral("coach"), QStringLiteral("pw"));
        fake->setLiveStreamsBody("{\"items\":[]}");
        auth = std::make_unique<TnukEnhancedOAuth2Authenticator>();
        auth->SetEndPointName(QStringLiteral("RestTest"));
        auth->SetClientID(QStringLiteral("VelotraAPI"));
        auth->SetClientSecret(QStringLiteral("cs"));
        auth->SetAccessTokenEndpoint(fake->identityBaseURL());
        auth->SetAccessTokenParamName(QStringLiteral("connect/token"));
    }

    void cleanup()
    {
        auth.reset();
        fake.reset();
    }

    void authorisedGet()
    {
        signIn(NowDateTime() + 60 * kSecond);
        QString error = QStringLiteral("stale");
        const QString body = TnukRestClient::SendHTTPGet(auth.get(), liveStreamsURL(), error);
        QCOMPARE(error, QString());
        QCOMPARE(body, QStringLiteral("{\"items\":[]}"));
        // The GET carries the current token as a Bearer header, with the JSON patch content type.
        const auto gets = fake->requests(TEndpoint::LiveStreams);
        QCOMPARE(gets.size(), 1);
        QCOMPARE(gets.first().method, QByteArray("GET"));
        QCOMPARE(gets.first().headers.value("authorization"),
                 "Bearer " + auth->AccessToken().toUtf8());
        QCOMPARE(gets.first().headers.value("content-type"),
                 QByteArray("application/json-patch+json"));
        // A minute ahead is not renewed.
        QCOMPARE(fake->refreshGrants(), 0);
    }

    // Any HTTP status, even 401 or 500, counts as an answer: SendHTTPGet returns the body and
    // leaves the error empty.
    void everyStatusIsAnAnswer()
    {
        signIn(NowDateTime() + 3600 * kSecond);
        QString error = QStringLiteral("stale");
        fake->setCannedReply(TEndpoint::LiveStreams,
                             TnukFakeCloudService::TCannedReply{401, "{\"title\":\"Unauthorized\"}",
                                                                "application/json"});
        QCOMPARE(TnukRestClient::SendHTTPGet(auth.get(), liveStreamsURL(), error),
                 QStringLiteral("{\"title\":\"Unauthorized\"}"));
        QCOMPARE(error, QString());

        fake->setCannedReply(TEndpoint::LiveStreams, TnukFakeCloudService::TCannedReply{
                                                         500, "<html>oops</html>", "text/html"});
        QCOMPARE(TnukRestClient::SendHTTPGet(auth.get(), liveStreamsURL(), error),
                 QStringLiteral("<html>oops</html>"));
        QCOMPARE(error, QString());
    }

    // The reply's ISO-8859-1 charset is honoured, so the byte 0xFC is decoded as ü rather than as
    // invalid UTF-8.
    void replyDecodedByItsCharset()
    {
        signIn(NowDateTime() + 3600 * kSecond);
        fake->setCannedReply(
            TEndpoint::LiveStreams,
            TnukFakeCloudService::TCannedReply{200, QByteArray("{\"name\":\"M\xfcnchen\"}"),
                                               "application/json; charset=ISO-8859-1"});
        QString error;
        QCOMPARE(TnukRestClient::SendHTTPGet(auth.get(), liveStreamsURL(), error),
                 QString::fromUtf8("{\"name\":\"München\"}"));
        QCOMPARE(error, QString());
    }

    void expiredTokenRenewedFirst_data()
    {
        QTest::addColumn<double>("secondsAhead"); // NaN: never runs out (expiry 0)
        QTest::newRow("never runs out is renewed before every call")
            << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("5 s ahead") << 5.0;
        QTest::newRow("past") << -600.0;
    }
    // Every row must be renewed before the GET. The last two recorded requests are the token grant
    // and then the GET, which already carries the new token. Because 5 s ahead is renewed and 60 s
    // ahead is not (authorisedGet), the renewal margin lies between the two.
    void expiredTokenRenewedFirst()
    {
        QFETCH(double, secondsAhead);
        signIn(std::isnan(secondsAhead) ? 0 : NowDateTime() + secondsAhead * kSecond);
        const QString before = auth->AccessToken();
        QString error;
        TnukRestClient::SendHTTPGet(auth.get(), liveStreamsURL(), error);
        QCOMPARE(error, QString());
        QCOMPARE(fake->refreshGrants(), 1);
        const auto all = fake->requests();
        QCOMPARE(all.at(all.size() - 2).endpoint, TEndpoint::Token);
        QCOMPARE(all.last().endpoint, TEndpoint::LiveStreams);
        QCOMPARE(all.last().status, 200);
        QVERIFY(auth->AccessToken() != before);
        QCOMPARE(all.last().headers.value("authorization"),
                 "Bearer " + auth->AccessToken().toUtf8());
    }

    // The token expired a minute ago. With the 400 ms token delay, both threads reach renewal
    // while it is still under way, yet the fake grants only once, so the second call reuses the
    // first call's new token.
    void concurrentCallsRenewOnce()
    {
        signIn(NowDateTime() - 60 * kSecond);
        // A slow identity service makes both calls find the token run out together.
        fake->setDelayMs(TEndpoint::Token, 400);
        QString body1, body2, error1, error2;
        std::thread t1(
            [&] { body1 = TnukRestClient::SendHTTPGet(auth.get(), liveStreamsURL(), error1); });
        std::thread t2(
            [&] { body2 = TnukRestClient::SendHTTPGet(auth.get(), liveStreamsURL(), error2); });
        t1.join();
        t2.join();
        QCOMPARE(error1, QString());
        QCOMPARE(error2, QString());
        QCOMPARE(fake->refreshGrants(), 1);
        QCOMPARE(fake->requests(TEndpoint::Token).size(), 2); // the sign-in and one renewal
        const auto gets = fake->requests(TEndpoint::LiveStreams);
        QCOMPARE(gets.size(), 2);
        for (const auto &g : gets)
            QCOMPARE(g.status, 200);
        QCOMPARE(body1, QStringLiteral("{\"items\":[]}"));
        QCOMPARE(body2, body1);
    }

    void withoutTokenNothingIsSent_data()
    {
        QTest::addColumn<bool>("renewalFails");
        QTest::newRow("never signed in") << false;
        QTest::newRow("renewal failed") << true;
    }

    void withoutTokenNothingIsSent()
    {
        // An empty "Bearer" could only be refused: the failure is the caller's
        // error text instead, and the service sees no GET.
        QFETCH(bool, renewalFails);
        if (renewalFails) {
            signIn(NowDateTime() - 60 * kSecond);
            fake->setCannedReply(TEndpoint::Token,
                                 TnukFakeCloudService::TCannedReply{503, "busy", "text/plain"});
        } else {
            auth->SetTokens(QString(), QString(), NowDateTime() + 3600 * kSecond);
        }
        QString error;
        const QString body = TnukRestClient::SendHTTPGet(auth.get(), liveStreamsURL(), error);
        QCOMPARE(body, QString());
        QVERIFY2(error.startsWith(QStringLiteral("Error on request: \r\n")), qPrintable(error));
        // The prefix "Error on request: \r\n" is 20 characters, so at least two characters of
        // reason must follow it.
        QVERIFY(error.size() > 21);
        // In the failed-renewal row, the token that signIn set is cleared.
        QCOMPARE(auth->AccessToken(), QString());
        QCOMPARE(fake->requests(TEndpoint::LiveStreams).size(), 0);
    }

    void connectTimeOut()
    {
        // TnukUnresponsivePort gives a local port on which the connection never completes.
        TnukUnresponsivePort dead;
        QVERIFY(dead.port() > 0);
        auth->SetTokens(QStringLiteral("A"), QStringLiteral("R"), NowDateTime() + 3600 * kSecond);
        QString error;
        QElapsedTimer timer;
        timer.start();
        const QString body = TnukRestClient::SendHTTPGet(
            auth.get(), QStringLiteral("http://127.0.0.1:%1/api/v1/LiveStreams").arg(dead.port()),
            error);
        QCOMPARE(body, QString());
        QVERIFY2(error.startsWith(QStringLiteral("Error on request: \r\n")), qPrintable(error));
        // Some reason text follows the 20-character prefix.
        QVERIFY(error.size() > 20);
        // A tenth of a second, not 100 s: generous bound for a loaded machine.
        QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
        // The access token "A" must not appear in the error text; since the prefix has no capital
        // A, none may appear at all.
        QVERIFY(!error.contains("A"));
    }

    void slowReplyIsWaitedFor()
    {
        // The 100 ms limit is for the connection only, not for the answer.
        signIn(NowDateTime() + 3600 * kSecond);
        // 1.5 s is fifteen times the 100 ms connect limit, so a limit that also covered the reply
        // would fail here.
        fake->setDelayMs(TEndpoint::LiveStreams, 1500);
        QString error;
        QCOMPARE(TnukRestClient::SendHTTPGet(auth.get(), liveStreamsURL(), error),
                 QStringLiteral("{\"items\":[]}"));
        QCOMPARE(error, QString());
    }

    void deadServiceGivesErrorText()
    {
        auth->SetTokens(QStringLiteral("tok"), QStringLiteral("R"), NowDateTime() + 3600 * kSecond);
        // The URL is built while the fake still runs; once the fake is destroyed, it names a port
        // with no listener, while the token stays valid.
        const QString url = fake->liveStreamsBaseURL() + "api/v1/LiveStreams";
        fake.reset(); // nothing listens there any more
        QString error;
        QCOMPARE(TnukRestClient::SendHTTPGet(auth.get(), url, error), QString());
        QVERIFY(error.startsWith(QStringLiteral("Error on request: \r\n")));
        QVERIFY(!error.contains("tok"));
    }

    void plainHttpRefused()
    {
        // Expiry 0 would otherwise force a renewal (see expiredTokenRenewedFirst), so the
        // unchanged token and the absence of any fake request show that the scheme check comes
        // before renewal.
        auth->SetTokens(QStringLiteral("secret-token"), QStringLiteral("R"), 0);
        QString error;
        // Refused before anything is sent or renewed: the token would travel in clear.
        QCOMPARE(
            TnukRestClient::SendHTTPGet(
                auth.get(), QStringLiteral("http://api.example.invalid/api/v1/LiveStreams"), error),
            QString());
        QVERIFY(error.startsWith(QStringLiteral("Error on request: \r\n")));
        QVERIFY(error.contains("https"));
        QVERIFY(!error.contains("secret-token"));
        QCOMPARE(auth->AccessToken(), QStringLiteral("secret-token"));
        QCOMPARE(fake->requests().size(), 0);
    }
};

NUK_TEST_GUILESS_MAIN(TestRestClient)
#include "tst_nukRestClient.moc"
