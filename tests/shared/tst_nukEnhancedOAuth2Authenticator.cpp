/*
 * Tests TnukEnhancedOAuth2Authenticator and the helpers it relies on: form encoding, which cloud
 * addresses are allowed, the 10-second expiry margin, the layout and encryption of the stored
 * token record, loading of damaged or foreign records, and the outcomes of refresh grants. Each
 * test gets a fresh fake service with one client, and an authenticator whose end point name
 * contains the test function name, so every test uses its own registry section. Tokens come either
 * straight from SetTokens or from giveTokens, which logs in at the fake so that it will accept a
 * later refresh.
 */
#include "nukEnhancedOAuth2Authenticator.h"

#include "nukFakeCloudService.h"
#include "nukFakeCloudSignIn.h"
#include "nukHttpClient.h"
#include "nukJSONUtils.h"
#include "nukRegistry.h"
#include "nukStrUtils.h"
#include "nukTabletConfig.h"

#include <QTest>

namespace {

constexpr double kSecond = 1.0 / 86400.0;
// A 32-character key used for every record unless a test switches keys.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// Sets the key that EncryptString and DecryptString use for the stored record.
void useKey(const QString &key)
{
    TabletConfig()->DigitalPitchRepairOptions()->SetEncryptionKey(key);
}

// The raw stored value, still encrypted.
QString storedValue(const TnukEnhancedOAuth2Authenticator &a)
{
    return RegistryHelper->ReadString(a.RegistrySection(), QStringLiteral("auth"), QString());
}

// Writes the value as given, without encryption, so tests can plant damaged or marker values.
void writeStoredValue(const TnukEnhancedOAuth2Authenticator &a, const QString &text)
{
    RegistryHelper->WriteString(a.RegistrySection(), QStringLiteral("auth"), text);
}

} // namespace

class TestOAuth2Authenticator : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TnukFakeCloudService> fake;
    // Rebuilt in init for every test, with a section of its own.
    std::unique_ptr<TnukEnhancedOAuth2Authenticator> auth;

    // An authenticator set up as the login service does, against the fake.
    std::unique_ptr<TnukEnhancedOAuth2Authenticator> makeAuth(const QString &endPoint)
    {
        auto a = std::make_unique<TnukEnhancedOAuth2Authenticator>();
        a->SetEndPointName(endPoint);
        a->SetClientID(QStringLiteral("VelotraAPI"));
        a->SetClientSecret(QStringLiteral("s3cr3t+/~ client"));
        a->SetAccessTokenEndpoint(fake->identityBaseURL());
        // Appended to the identity base to form the token URL.
        a->SetAccessTokenParamName(QStringLiteral("connect/token"));
        a->SetScope(QStringLiteral("api performance"));
        a->SetTokenType(TOAuth2TokenType::ttBEARER);
        return a;
    }

    // Logs in at the fake directly and hands the tokens to `auth`.
    void giveTokens(TDateTime expiry)
    {
        fake->addUser(QStringLiteral("coach"), QStringLiteral("pw"));
        // The form-encoded form of the client secret set in init.
        const THttpReply reply = RequestCoachTokens(*fake, "s3cr3t%2B%2F%7E%20client");
        QVERIFY(reply.ok);
        QCOMPARE(reply.status, 200L);
        auth->SetTokens(fake->lastAccessToken(), fake->lastRefreshToken(), expiry);
    }

private Q_SLOTS:
    void init()
    {
        useKey(kKey);
        fake = std::make_unique<TnukFakeCloudService>();
        QVERIFY(fake->isRunning());
        fake->setClient(QStringLiteral("VelotraAPI"), QStringLiteral("s3cr3t+/~ client"));
        // The test function name keeps one test's stored record from being seen by another.
        auth = makeAuth(QStringLiteral("Test_%1").arg(QTest::currentTestFunction()));
    }

    void cleanup()
    {
        auth.reset();
        fake.reset();
    }

    // Only letters, digits, '-', '.' and '_' are kept. Tilde is encoded too, and each UTF-8 byte
    // of a non-ASCII character is encoded separately.
    void formEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("kept") << "AZaz09-._"
                              << "AZaz09-._";
        QTest::newRow("blank and plus") << "a b+c"
                                        << "a%20b%2Bc";
        QTest::newRow("tilde and reserved") << "~/?#&=%"
                                            << "%7E%2F%3F%23%26%3D%25";
        QTest::newRow("utf-8") << QString::fromUtf8("é€") << "%C3%A9%E2%82%AC";
    }
    void formEncoding()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(URLEncodeFormValue(text), encoded);
    }

    void cloudAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://identity.example.com/" << true;
        QTest::newRow("http far") << "http://identity.example.com/" << false;
        QTest::newRow("http loopback") << "http://127.0.0.1:8080/" << true;
        QTest::newRow("http localhost") << "http://localhost/" << true;
        QTest::newRow("http ipv6 loopback") << "http://[::1]:99/" << true;
        QTest::newRow("ftp") << "ftp://127.0.0.1/" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no host") << "https:///x" << false;
    }
    void cloudAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(IsCloudURLAllowed(url), allowed);
    }

    // The token counts as run out when it is empty, past, or less than 10 s ahead (9 s is, 11 s is
    // not). An expiry of 0 never runs out, yet such a token is still renewed before a request; an
    // empty token is not.
    void expiryRule_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<double>("secondsAhead"); // NaN: expiry 0
        QTest::addColumn<bool>("expired");
        QTest::addColumn<bool>("dueForRequest");
        const double never = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("no token") << "" << 3600.0 << true << false;
        QTest::newRow("never runs out") << "AT" << never << false << true;
        QTest::newRow("9 s ahead") << "AT" << 9.0 << true << true;
        QTest::newRow("11 s ahead") << "AT" << 11.0 << false << false;
        QTest::newRow("a minute ahead") << "AT" << 60.0 << false << false;
        QTest::newRow("past") << "AT" << -60.0 << true << true;
    }
    void expiryRule()
    {
        QFETCH(QString, token);
        QFETCH(double, secondsAhead);
        QFETCH(bool, expired);
        QFETCH(bool, dueForRequest);
        // NaN rows use expiry 0, which means the token never runs out.
        const TDateTime expiry
            = std::isnan(secondsAhead) ? 0 : NowDateTime() + secondsAhead * kSecond;
        // Without a refresh token a due renewal sends nothing and changes nothing.
        auth->SetTokens(token, QString(), expiry);
        QCOMPARE(auth->IsExpired(), expired);
        // Without a refresh token the current token is returned unchanged and no request is made.
        QCOMPARE(auth->AccessTokenForRequest(), token);
        QCOMPARE(fake->requests().size(), 0);

        // With one, a due renewal goes to the identity service first.
        giveTokens(expiry);
        // For the empty-token row, only the access token is cleared again, which shows that an
        // empty access token is not renewed even with a refresh token.
        if (token.isEmpty())
            auth->SetAccessToken(QString());
        const QString before = auth->AccessToken();
        const QString forRequest = auth->AccessTokenForRequest();
        // A due renewal sends exactly one refresh grant, and the returned token is the new one.
        QCOMPARE(fake->refreshGrants(), dueForRequest ? 1 : 0);
        QCOMPARE(forRequest, dueForRequest ? fake->lastAccessToken() : before);
    }

    void tokenRecordLayout()
    {
        // Any fixed local time will do; the record writes it with milliseconds and a trailing "Z".
        const TDateTime expiry = *TryEncodeDateTime(2024, 5, 1, 10, 0, 0, 0);
        const QString record
            = TnukEnhancedOAuth2Authenticator::TokenRecordText("AT1", "RT1", expiry);
        QCOMPARE(record, QStringLiteral("{\"auth\": {\r\n"
                                        "  \"accessToken\": \"AT1\",\r\n"
                                        "  \"refreshToken\": \"RT1\",\r\n"
                                        "  \"accessTokenExpiry\":\"2024-05-01T10:00:00.000Z\"\r\n"
                                        "} }\r\n"));
        // The length pins the exact layout: any change in spacing or line ends also changes the
        // encrypted known answer below.
        QCOMPARE(record.size(), 118);
        // Known answer made with: openssl enc -aes-256-ecb -nopad -K <hex of the key>
        QCOMPARE(
            EncryptString(record),
            QStringLiteral("aes:JVe/pw3N6I8lqNmTHTIARbeAnMiMsotNeWPdEZ3Y5IdsNhmrbt7zzpAAcBABTGLeB7"
                           "xucrrILOxafRx478j/Br026QzHeSfg1B6V0/icrO5JrLmTdGejx7xBvIvRslG7cSe9/"
                           "po26k9pWPbY2EsKspGkN+XTKLEyiTazNBTpkNA="));
        // A never-ending token has an empty expiry text.
        QVERIFY(TnukEnhancedOAuth2Authenticator::TokenRecordText("A", "R", 0)
                    .contains("\"accessTokenExpiry\":\"\"\r\n"));
    }

    // Quotes, backslashes, CR LF and closing braces in tokens must survive saving and loading
    // unchanged.
    void tokenRecordEscapesValues()
    {
        // A hostile token must not change the record's structure.
        const QString evil = QStringLiteral("x\", \"refreshToken\": \"stolen\\");
        auth->SetTokens(evil, QStringLiteral("RT\r\n} }"), 0);
        auth->SaveAuthOnRegistry();
        // Cleared with expiry 1, so the load has to restore the stored 0.
        auth->SetTokens(QString(), QString(), 1);
        auth->LoadAuthFromRegistry();
        QCOMPARE(auth->AccessToken(), evil);
        QCOMPARE(auth->RefreshToken(), QStringLiteral("RT\r\n} }"));
        QCOMPARE(auth->AccessTokenExpiry(), 0.0);
    }

    void sectionName()
    {
        auth->SetEndPointName(QStringLiteral("DigitalPitchRepair"));
        QCOMPARE(auth->RegistrySection(),
                 RegistryHelper->AppName()
                     + "\\TnukEnhancedOAuth2Authenticator_DigitalPitchRepair");
    }

    // One expiry with milliseconds, one in summer time to catch a local-time offset, and 0 for
    // never.
    void recordRoundTrip_data()
    {
        QTest::addColumn<double>("expiry");
        QTest::newRow("with milliseconds") << *TryEncodeDateTime(2031, 12, 24, 23, 59, 58, 987);
        QTest::newRow("summer time") << *TryEncodeDateTime(2030, 7, 1, 12, 0, 0, 1);
        QTest::newRow("never runs out") << 0.0;
    }
    void recordRoundTrip()
    {
        QFETCH(double, expiry);
        auth->SetTokens(QStringLiteral("access-1"), QStringLiteral("refresh-1"), expiry);
        auth->SaveAuthOnRegistry();
        const QString stored = storedValue(*auth);
        QVERIFY(stored.startsWith("aes:"));
        QVERIFY(!stored.contains("access-1"));

        // A new run: a new authenticator reads the same section.
        auto restarted = makeAuth(auth->EndPointName());
        // Preset to a nonzero value, so the 0 row proves that the load writes the stored 0.
        restarted->SetAccessTokenExpiry(12345);
        restarted->LoadAuthFromRegistry();
        QCOMPARE(restarted->AccessToken(), QStringLiteral("access-1"));
        QCOMPARE(restarted->RefreshToken(), QStringLiteral("refresh-1"));
        // Compared in milliseconds, which avoids rounding noise in fractions of a day.
        QCOMPARE(DateTimeToMSecs(restarted->AccessTokenExpiry()), DateTimeToMSecs(expiry));
        // The expiry is local time with a literal "Z", not UTC.
        if (expiry != 0)
            QVERIFY(DecryptString(stored).contains(DateTimeToISO(expiry)));
    }

    // encipher says whether the text is encrypted before it is planted. Missing values and bad
    // ciphertext are written raw. The other rows are valid ciphertext around bad content,
    // including a record with no refresh token.
    void unreadableRecords_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("encipher");
        QTest::newRow("missing") << "" << false;
        QTest::newRow("garbage") << "aes:!!!" << false;
        QTest::newRow("no json") << "hello" << true;
        QTest::newRow("no auth object") << "{\"other\": {}}" << true;
        QTest::newRow("auth not an object") << "{\"auth\": 5}" << true;
        QTest::newRow("no refresh token") << "{\"auth\": {\"accessToken\": \"A\"}}" << true;
    }
    void unreadableRecords()
    {
        QFETCH(QString, stored);
        QFETCH(bool, encipher);
        writeStoredValue(*auth, encipher ? EncryptString(stored) : stored);
        // Preset values show that a failed load empties both tokens but leaves the expiry, 777, as
        // it was.
        auth->SetTokens(QStringLiteral("old"), QStringLiteral("old"), 777);
        auth->LoadAuthFromRegistry();
        QCOMPARE(auth->AccessToken(), QString());
        QCOMPARE(auth->RefreshToken(), QString());
        QVERIFY(auth->IsExpired());
        QCOMPARE(auth->AccessTokenExpiry(), 777.0);
    }

    // Tokens are kept, but an unparsable expiry is set to about now, so the token is due at once.
    void unreadableExpiryCountsAsRunOut()
    {
        writeStoredValue(*auth,
                         EncryptString("{\"auth\": {\"accessToken\": \"A\", \"refreshToken\": "
                                       "\"R\", \"accessTokenExpiry\":\"soon, maybe\"}}"));
        auth->LoadAuthFromRegistry();
        QCOMPARE(auth->AccessToken(), QStringLiteral("A"));
        QVERIFY(auth->IsExpired());
        QVERIFY(qAbs(auth->AccessTokenExpiry() - NowDateTime()) < 60 * kSecond);
    }

    // A wrong key and an empty key both load empty tokens. Loading does not damage the record, so
    // the right key still reads it afterwards.
    void recordUnreadableWithoutTheKey()
    {
        auth->SetTokens(QStringLiteral("access-k"), QStringLiteral("refresh-k"), 0);
        auth->SaveAuthOnRegistry();
        useKey(QStringLiteral("another key entirely, 32 chars.."));
        auth->LoadAuthFromRegistry();
        QCOMPARE(auth->AccessToken(), QString());
        QCOMPARE(auth->RefreshToken(), QString());
        useKey(QString());
        auth->LoadAuthFromRegistry();
        QCOMPARE(auth->AccessToken(), QString());
        useKey(kKey);
        auth->LoadAuthFromRegistry();
        QCOMPARE(auth->AccessToken(), QStringLiteral("access-k"));
    }

    // giveTokens' login is the first Token request and the refresh is the second, so the refresh
    // body is the last one.
    void refreshGrant()
    {
        giveTokens(NowDateTime() - kSecond);
        const QString oldRefresh = auth->RefreshToken();
        QCOMPARE(auth->DoRefreshAccessToken(),
                 TnukEnhancedOAuth2Authenticator::TRefreshResult::Answered);

        const auto grants = fake->requests(TnukFakeCloudService::TEndpoint::Token);
        QCOMPARE(grants.size(), 2);
        const auto &r = grants.last();
        QCOMPARE(r.status, 200);
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        // The refresh body carries no scope, and only the client secret is form-encoded here.
        QCOMPARE(r.body, "grant_type=refresh_token&refresh_token=" + oldRefresh.toUtf8()
                             + "&client_id=VelotraAPI&client_secret=s3cr3t%2B%2F%7E%20client");

        QCOMPARE(auth->AccessToken(), fake->lastAccessToken());
        QCOMPARE(auth->RefreshToken(), fake->lastRefreshToken());
        QVERIFY(auth->RefreshToken() != oldRefresh);
        QVERIFY(!auth->IsExpired());
        QVERIFY(qAbs(auth->AccessTokenExpiry() - (NowDateTime() + 3600 * kSecond)) < 60 * kSecond);
        // Stored at once.
        auto restarted = makeAuth(auth->EndPointName());
        restarted->LoadAuthFromRegistry();
        QCOMPARE(restarted->AccessToken(), auth->AccessToken());
        QCOMPARE(restarted->RefreshToken(), auth->RefreshToken());
    }

    // The expected expiry is 0 for never, 1 for about an hour ahead, and 2 for unchanged. A token
    // type matching "bearer" in any case gives ttBEARER, and anything else gives ttNONE. A
    // negative or non-integer expires_in gives 0, and a missing one keeps the old expiry.
    void refreshReplyShapes_data()
    {
        QTest::addColumn<bool>("withRefresh");
        QTest::addColumn<bool>("withExpires");
        QTest::addColumn<QByteArray>("expiresJson");
        QTest::addColumn<bool>("withIdToken");
        QTest::addColumn<QByteArray>("tokenType");
        QTest::addColumn<int>("expectExpiry"); // 0 never, 1 an hour, 2 unchanged
        QTest::newRow("without refresh_token keeps the old one")
            << false << true << QByteArray() << false << QByteArray("Bearer") << 1;
        QTest::newRow("without expires_in keeps the old expiry")
            << true << false << QByteArray() << true << QByteArray("bearer") << 2;
        QTest::newRow("expires_in -1 never runs out")
            << true << true << QByteArray("-1") << false << QByteArray("BEARER") << 0;
        QTest::newRow("expires_in -7 never runs out")
            << true << true << QByteArray("-7") << false << QByteArray("Bearer") << 0;
        QTest::newRow("expires_in not an integer counts as -1")
            << true << true << QByteArray("\"soon\"") << false << QByteArray("mac") << 0;
    }
    void refreshReplyShapes()
    {
        QFETCH(bool, withRefresh);
        QFETCH(bool, withExpires);
        QFETCH(QByteArray, expiresJson);
        QFETCH(bool, withIdToken);
        QFETCH(QByteArray, tokenType);
        QFETCH(int, expectExpiry);

        // Set 5 s in the past, so the case where the expiry is kept can tell it apart from a new
        // one.
        const TDateTime oldExpiry = NowDateTime() - 5 * kSecond;
        giveTokens(oldExpiry);
        const QString oldRefresh = auth->RefreshToken();
        TnukFakeCloudService::TTokenReplyShape shape;
        shape.withRefreshToken = withRefresh;
        shape.withExpiresIn = withExpires;
        shape.expiresInJson = expiresJson;
        shape.withIdToken = withIdToken;
        shape.tokenType = tokenType;
        fake->setTokenReplyShape(shape);
        auth->DoRefreshAccessToken();

        QCOMPARE(auth->AccessToken(), fake->lastAccessToken());
        QCOMPARE(auth->RefreshToken(), withRefresh ? fake->lastRefreshToken() : oldRefresh);
        QCOMPARE(auth->IDToken().isEmpty(), !withIdToken);
        QCOMPARE(auth->TokenType(), tokenType.toLower() == "bearer" ? TOAuth2TokenType::ttBEARER
                                                                    : TOAuth2TokenType::ttNONE);
        switch (expectExpiry) {
        case 0:
            QCOMPARE(auth->AccessTokenExpiry(), 0.0);
            QVERIFY(!auth->IsExpired());
            break;
        case 1:
            QVERIFY(qAbs(auth->AccessTokenExpiry() - (NowDateTime() + 3600 * kSecond))
                    < 60 * kSecond);
            break;
        default: QCOMPARE(auth->AccessTokenExpiry(), oldExpiry);
        }
    }

    // The first refresh spends the refresh token, and SetTokens then puts the old pair back, so
    // the second refresh sends a spent token and the fake answers 400 invalid_grant.
    void refreshRefusedKeepsTokensAndStoresAgain()
    {
        giveTokens(NowDateTime() - kSecond);
        auth->SaveAuthOnRegistry();
        const QString access = auth->AccessToken();
        // A spent refresh token: the fake refuses it with 400 invalid_grant.
        const QString spent = auth->RefreshToken();
        auth->DoRefreshAccessToken();
        auth->SetTokens(access, spent, auth->AccessTokenExpiry());
        // A plain marker value, so rewriting the record shows up as a value starting with "aes:"
        // again.
        writeStoredValue(*auth, QStringLiteral("marker"));
        // Told apart from a failure: the sign-in the tokens stand for is over.
        QCOMPARE(auth->DoRefreshAccessToken(),
                 TnukEnhancedOAuth2Authenticator::TRefreshResult::Refused);
        QCOMPARE(fake->requests().last().status, 400);
        QCOMPARE(auth->AccessToken(), access);
        QCOMPARE(auth->RefreshToken(), spent);
        // The record is written again (the marker is gone).
        QVERIFY(storedValue(*auth).startsWith("aes:"));
    }

    // Answers with a 5xx status and no answer at all both give NoAnswer: the tokens are emptied in
    // memory while the stored record is left untouched.
    void refreshFailureEmptiesTokensOnly_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("deadService");
        QTest::newRow("503") << 503 << false;
        QTest::newRow("500") << 500 << false;
        QTest::newRow("no answer") << 0 << true;
    }
    void refreshFailureEmptiesTokensOnly()
    {
        QFETCH(int, status);
        QFETCH(bool, deadService);
        giveTokens(NowDateTime() - kSecond);
        auth->SaveAuthOnRegistry();
        const QString before = storedValue(*auth);
        const QString access = auth->AccessToken();
        if (deadService) {
            // The unresponsive port lives only inside this branch, long enough for the call.
            TnukUnresponsivePort dead;
            auth->SetAccessTokenEndpoint(QStringLiteral("http://127.0.0.1:%1/").arg(dead.port()));
            QCOMPARE(auth->DoRefreshAccessToken(),
                     TnukEnhancedOAuth2Authenticator::TRefreshResult::NoAnswer);
        } else {
            fake->setCannedReply(
                TnukFakeCloudService::TEndpoint::Token,
                TnukFakeCloudService::TCannedReply{status, "{\"error\":\"busy\"}"});
            QCOMPARE(auth->DoRefreshAccessToken(),
                     TnukEnhancedOAuth2Authenticator::TRefreshResult::NoAnswer);
        }
        QCOMPARE(auth->AccessToken(), QString());
        QCOMPARE(auth->RefreshToken(), QString());
        QVERIFY(auth->IsExpired());
        QCOMPARE(storedValue(*auth), before);

        // The next run starts from the stored record again.
        auto restarted = makeAuth(auth->EndPointName());
        restarted->LoadAuthFromRegistry();
        // The unchanged record still holds the old access token for the next run.
        QCOMPARE(restarted->AccessToken(), access);
        // Nothing further is sent without a refresh token, so the record survives.
        const int sent = fake->requests().size();
        // With the refresh token empty, nothing is sent and the call returns NotSent.
        QCOMPARE(auth->DoRefreshAccessToken(),
                 TnukEnhancedOAuth2Authenticator::TRefreshResult::NotSent);
        QCOMPARE(fake->requests().size(), sent);
        QCOMPARE(storedValue(*auth), before);
    }

    void plainHttpIdentityServiceRefused()
    {
        auth->SetTokens(QStringLiteral("A"), QStringLiteral("R"), NowDateTime() - kSecond);
        auth->SaveAuthOnRegistry();
        const QString before = storedValue(*auth);
        // Refused before any connection is made: the refresh token stays home.
        auth->SetAccessTokenEndpoint(QStringLiteral("http://identity.example.invalid/"));
        auth->DoRefreshAccessToken();
        // As with a failed renewal, the tokens are emptied in memory while the stored record stays
        // unchanged.
        QCOMPARE(auth->AccessToken(), QString());
        QCOMPARE(storedValue(*auth), before);
    }
};

NUK_TEST_GUILESS_MAIN(TestOAuth2Authenticator)
#include "tst_nukEnhancedOAuth2Authenticator.moc"
