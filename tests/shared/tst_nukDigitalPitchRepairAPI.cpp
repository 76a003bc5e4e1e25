/*
 * Tests the pitch-repair login service and API client against a local fake cloud service. Each
 * test starts with a fresh fake that knows one client, one user and canned live-stream, event and
 * heatmap bodies, and with an empty stored auth record. Login sends a password grant to the
 * identity address, and the authenticator it fills is then passed to TwqoDigitalPitchRepairAPI
 * calls, which go to the live-streams and pitch-repair base addresses. The tests read back what
 * the fake recorded (requests, targets, bodies, grant counts) and the decrypted registry record to
 * check what was sent and stored. checkNoSecret scans error and log texts for passwords, the
 * client secret and tokens.
 */
#include "nukDigitalPitchRepairAPIAuthentication.h"
#include "wqoPitchRepairAPI.h"

#include "nukCrashReport.h"
#include "nukFakeCloudService.h"
#include "nukJSONUtils.h"
#include "nukPitchRepair.h"
#include "nukRegistry.h"
#include "nukStrUtils.h"
#include "nukTabletConfig.h"

#include <QFile>
#include <QTest>

#include <thread>

namespace {

// One second as a fraction of a day, because TDateTime counts days; for example, 3600 * kSecond is
// one hour.
constexpr double kSecond = 1.0 / 86400.0;
using TEndpoint = TnukFakeCloudService::TEndpoint;
using TCanned = TnukFakeCloudService::TCannedReply;

// The user name and password contain blanks, plus signs, a tilde and a non-ASCII letter, so every
// login here exercises form encoding.
const QString kUser = QStringLiteral("coach Anna+1");
const QString kPassword = QStringLiteral("p@ss word+~é");
const QString kClientSecret = QStringLiteral("client-secret-XYZ");

// Two streams, of which only the second is live; liveStreams checks the count, ids and team names
// taken from this body.
const QByteArray kLiveStreams
    = R"({"items":[{"dataSetId":"ds-1","homeTeam":{"name":"Home FC"},"awayTeam":{"name":"Away United"},)"
      R"("kickOffDate":"2024-05-01T18:30:00Z","isLive":false},)"
      R"({"dataSetId":"ds-2","homeTeam":{"name":"Lions"},"awayTeam":{"name":"Tigers"},)"
      R"("kickOffDate":"2024-05-08T18:30:00Z","isLive":true}]})";
// The items are nested under "data". The first item's positionX of 12.3456 m is expected back as
// 12346 mm. The second item has no damage or state flags, and its eventId 9 is what LastID
// reports.
const QByteArray kEvents
    = R"({"data":{"items":[{"eventId":3,"eventTypeId":1,"eventName":"Divot","timestampMs":61000,)"
      R"("partId":2,"positionX":12.3456,"positionY":30.5,"actualDamage":true,"repaired":0,"handled":1},)"
      R"({"eventId":9,"eventTypeId":2,"eventName":"Tear","timestampMs":62000,"partId":2,)"
      R"("positionX":50,"positionY":10}]}})";
// Field sizes are in metres and are expected back as 100000 and 64000 mm; the second block's x of
// 3.0005 is expected back as 3000 mm.
const QByteArray kHeatmap
    = R"({"heatmap":{"fieldSizeXM":100,"fieldSizeYM":64,"partId":2,"blocks":[)"
      R"({"x":1,"y":2,"intensity":0.5},{"x":3.0005,"y":4,"intensity":7}]}})";

// Reads the "auth" value from the authenticator's registry section and decrypts it with the key
// set in init, so the tests can look inside the stored record.
QString storedRecord(const TnukEnhancedOAuth2Authenticator &auth)
{
    return DecryptString(RegistryHelper->ReadString(auth.RegistrySection(), "auth", QString()));
}

} // namespace

// Each private slot is one test case; QTest calls init before each one and cleanup after it.
class TestDigitalPitchRepairAPI : public QObject
{
    Q_OBJECT

private:
    // Created in init and destroyed in cleanup; some tests reset it early so that its addresses
    // stop answering.
    std::unique_ptr<TnukFakeCloudService> fake;

    // A service built on the fake's identity address. The restart tests show that building one
    // loads the stored record and renews its token at once if a refresh token is stored.
    std::unique_ptr<TnukDigitalPitchRepairAPIAuthenticationService> makeService() const
    {
        return std::make_unique<TnukDigitalPitchRepairAPIAuthenticationService>(
            QStringLiteral("VelotraAPI"), kClientSecret, fake->identityBaseURL());
    }

    // An API client whose live-streams and pitch-repair base addresses both point at the fake.
    TwqoDigitalPitchRepairAPI makeApi() const
    {
        return TwqoDigitalPitchRepairAPI(fake->liveStreamsBaseURL(), fake->pitchRepairBaseURL());
    }

    // No secret of this test may show in a text meant for people.
    void checkNoSecret(const QString &text, const TnukEnhancedOAuth2Authenticator *auth = nullptr)
    {
        // Both the plain password and its form-encoded form are checked, because the grant body
        // carries the encoded form.
        QStringList secrets{kPassword, URLEncodeFormValue(kPassword), kClientSecret};
        if (auth)
            secrets << auth->AccessToken() << auth->RefreshToken();
        // The fake's last issued tokens are always checked, so tokens the service never kept are
        // still caught. This line reads fake, so fake must exist when checkNoSecret is called.
        secrets << fake->lastAccessToken() << fake->lastRefreshToken();
        // Empty strings are skipped, because every text contains the empty string.
        for (const QString &s : secrets)
            if (!s.isEmpty())
                QVERIFY2(!text.contains(s), qPrintable("secret shown in: " + text));
    }

    // Logs in with the right password. A failure only prints a warning, so the calling test's own
    // checks report the fault.
    std::unique_ptr<TnukDigitalPitchRepairAPIAuthenticationService> signedIn()
    {
        auto service = makeService();
        bool ok = false;
        service->Login(kUser, kPassword, ok);
        if (!ok)
            qWarning("login failed: %s", qPrintable(service->LastError()));
        return service;
    }

private Q_SLOTS:
    void init()
    {
        // The key must be set before any record is written or read, because saving and
        // storedRecord both encrypt or decrypt with it.
        TabletConfig()->DigitalPitchRepairOptions()->SetEncryptionKey(
            QStringLiteral("api-test-key"));
        fake = std::make_unique<TnukFakeCloudService>();
        QVERIFY(fake->isRunning());
        fake->setClient(QStringLiteral("VelotraAPI"), kClientSecret);
        fake->addUser(kUser, kPassword);
        fake->setLiveStreamsBody(kLiveStreams);
        fake->setEventsBody(QStringLiteral("ds-1"), 2, kEvents);
        fake->setHeatmapBody(QStringLiteral("ds-1"), 2, kHeatmap);
        // Each test starts without a stored record.
        RegistryHelper->WriteString(makeServiceWithoutRefresh()->RegistrySection(), "auth",
                                    QString());
    }

    // Destroying the fake stops its server, and each test builds a new one in init.
    void cleanup() { fake.reset(); }

    // The expected body encodes a blank as %20 rather than +, encodes plus as %2B and tilde as
    // %7E, and leaves the blank in the scope unencoded.
    void passwordGrantBody()
    {
        QCOMPARE(
            TnukDigitalPitchRepairAPIAuthenticationService::PasswordGrantBody("a b+c", "P4ss w+rd",
                                                                              "Velotra API", "s~e"),
            QStringLiteral("grant_type=password&username=a%20b%2Bc&password=P4ss%20w%2Brd"
                           "&client_id=Velotra%20API&client_secret=s%7Ee&scope=api performance"));
    }

    void loginWithTheRightPassword()
    {
        auto service = makeService();
        // Taken before the login so the expiry can be bounded: with the fake's one-hour lifetime
        // it must fall between before + 3599 s and now + 3600 s.
        const TDateTime before = NowDateTime();
        bool ok = false;
        service->Login(kUser, kPassword, ok);
        QVERIFY2(ok, qPrintable(service->LastError()));
        QCOMPARE(service->LastError(), QString());

        const auto grants = fake->requests(TEndpoint::Token);
        QCOMPARE(grants.size(), 1);
        QCOMPARE(grants.first().status, 200);
        QCOMPARE(grants.first().headers.value("content-type"),
                 QByteArray("application/x-www-form-urlencoded"));
        // The client credentials travel only in the form body, never in an authorization header.
        QVERIFY(!grants.first().headers.contains("authorization"));
        QCOMPARE(grants.first().body,
                 TnukDigitalPitchRepairAPIAuthenticationService::PasswordGrantBody(
                     kUser, kPassword, "VelotraAPI", kClientSecret)
                     .toUtf8());

        auto *auth = service->OAuth2Auth();
        QCOMPARE(auth->AccessToken(), fake->lastAccessToken());
        QCOMPARE(auth->RefreshToken(), fake->lastRefreshToken());
        QCOMPARE(auth->Scope(), QStringLiteral("api performance"));
        QCOMPARE(auth->TokenType(), TOAuth2TokenType::ttBEARER);
        QVERIFY(auth->AccessTokenExpiry() >= before + 3599 * kSecond);
        QVERIFY(auth->AccessTokenExpiry() <= NowDateTime() + 3600 * kSecond);
        QVERIFY(!auth->IsExpired());
        QVERIFY(storedRecord(*auth).contains(auth->AccessToken()));
        // The section name is the application name followed by the authenticator class name and
        // the end point name.
        QCOMPARE(auth->RegistrySection(),
                 RegistryHelper->AppName()
                     + "\\TnukEnhancedOAuth2Authenticator_DigitalPitchRepair");
    }

    void loginWithAWrongPassword()
    {
        auto service = makeService();
        // ok starts as true, so the check below proves that Login sets it to false.
        bool ok = true;
        service->Login(kUser, QStringLiteral("wrong ") + kPassword, ok);
        QVERIFY(!ok);
        // The error text is the reply's error and error_description joined by " - ".
        QCOMPARE(service->LastError(),
                 QStringLiteral("invalid_grant - invalid_username_or_password"));
        auto *auth = service->OAuth2Auth();
        QCOMPARE(auth->AccessToken(), QString());
        QVERIFY(auth->IsExpired());
        // The error reply is stored too, as a record with empty tokens.
        const QString record = storedRecord(*auth);
        QVERIFY(record.contains("\"accessToken\": \"\","));
        QVERIFY(record.contains("\"refreshToken\": \"\","));
        checkNoSecret(service->LastError(), auth);
    }

    // status, body and contentType define the canned token reply. success, error and stored are
    // the expected outcome, and expiresIn is the expected lifetime in seconds. A missing or null
    // expires_in gives 3600 s, and a negative value is used as it stands. Any JSON object with an
    // error is stored and reported, even with status 200 beside a token (which still counts as
    // success). Replies that are not a JSON object store nothing.
    void loginReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("expiresIn");
        const QByteArray json = "application/json";
        QTest::newRow("no expires_in gives an hour")
            << 200 << QByteArray(R"({"access_token":"A1","refresh_token":"R1"})") << json << true
            << QString() << true << 3600;
        QTest::newRow("expires_in null gives an hour")
            << 200 << QByteArray(R"({"access_token":"A1","refresh_token":"R1","expires_in":null})")
            << json << true << QString() << true << 3600;
        QTest::newRow("negative expires_in has no special meaning")
            << 200 << QByteArray(R"({"access_token":"A1","refresh_token":"R1","expires_in":-5})")
            << json << true << QString() << true << -5;
        QTest::newRow("error and description")
            << 400 << QByteArray(R"({"error":"E","error_description":"D"})") << json << false
            << QStringLiteral("E - D") << true << 3600;
        QTest::newRow("error without description")
            << 400 << QByteArray(R"({"error":"E"})") << json << false << QStringLiteral("E - ")
            << true << 3600;
        QTest::newRow("error beside a token")
            << 200 << QByteArray(R"({"access_token":"A1","error":"E","error_description":"D"})")
            << json << true << QStringLiteral("E - D") << true << 3600;
        QTest::newRow("html page is no login")
            << 200 << QByteArray("<html><body>Proxy login</body></html>") << QByteArray("text/html")
            << false << QStringLiteral("No JSON in the reply of the identity service") << false
            << 0;
        // A JSON array counts as no JSON, because the login needs an object.
        QTest::newRow("json array is no login")
            << 200 << QByteArray("[1,2]") << json << false
            << QStringLiteral("No JSON in the reply of the identity service") << false << 0;
        QTest::newRow("server error page")
            << 502 << QByteArray("Bad Gateway") << QByteArray("text/plain") << false
            << QStringLiteral("No JSON in the reply of the identity service") << false << 0;
    }
    void loginReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, success);
        QFETCH(QString, error);
        QFETCH(bool, stored);
        QFETCH(int, expiresIn);

        auto service = makeService();
        // The canned reply replaces the fake's normal answer at the token endpoint.
        fake->setCannedReply(TEndpoint::Token, TCanned{status, body, contentType});
        // ok starts as the opposite of the expected value, so a Login that never sets it fails the
        // test.
        bool ok = !success;
        const TDateTime before = NowDateTime();
        service->Login(kUser, kPassword, ok);
        const TDateTime after = NowDateTime();
        QCOMPARE(ok, success);
        QCOMPARE(service->LastError(), error);
        QCOMPARE(!storedRecord(*service->OAuth2Auth()).isEmpty(), stored);
        if (stored) {
            const TDateTime expiry = service->OAuth2Auth()->AccessTokenExpiry();
            // Allows one second of slack on each side; for example, expiresIn 3600 needs an expiry
            // between before + 3599 s and after + 3601 s, and -5 gives one already in the past.
            QVERIFY(expiry >= before + (expiresIn - 1) * kSecond);
            QVERIFY(expiry <= after + (expiresIn + 1) * kSecond);
        }
    }

    void loginTransportFailure()
    {
        const QString identity = fake->identityBaseURL();
        // With the fake gone, a post to the saved identity address gets no answer.
        fake.reset();
        TnukDigitalPitchRepairAPIAuthenticationService service("VelotraAPI", kClientSecret,
                                                               identity);
        bool ok = true;
        service.Login(kUser, kPassword, ok);
        QVERIFY(!ok);
        QVERIFY2(service.LastError().startsWith("Error on Post: "),
                 qPrintable(service.LastError()));
        QVERIFY(storedRecord(*service.OAuth2Auth()).isEmpty());
        // A new fake is needed because checkNoSecret reads the fake's last tokens.
        fake = std::make_unique<TnukFakeCloudService>(); // for checkNoSecret
        checkNoSecret(service.LastError());
        // The failed post is reported to the crash log; that report must hold no secret either.
        QFile log(nukCrashReport::LogFilePath());
        // Fails if no crash log was written.
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString reports = QString::fromUtf8(log.readAll());
        QVERIFY(reports.contains("Error on Post: "));
        checkNoSecret(reports);
    }

    void loginOverPlainHttpRefused()
    {
        // A plain http address to a host other than loopback is refused, and the error text names
        // https.
        TnukDigitalPitchRepairAPIAuthenticationService service(
            "VelotraAPI", kClientSecret, QStringLiteral("http://identity.example.invalid/"));
        bool ok = true;
        service.Login(kUser, kPassword, ok);
        QVERIFY(!ok);
        QVERIFY(service.LastError().startsWith("Error on Post: "));
        QVERIFY(service.LastError().contains("https"));
        checkNoSecret(service.LastError());
    }

    void tokenExpiresAndIsRenewed()
    {
        fake->setAccessTokenLifetime(5); // within the 10 s margin: run out at once
        auto service = signedIn();
        auto *auth = service->OAuth2Auth();
        // A 5-second lifetime falls inside the 10-second margin, so the token counts as run out as
        // soon as the login returns.
        QVERIFY(auth->IsExpired());
        const QString first = auth->AccessToken();
        // From here on the fake issues one-hour tokens, so the renewed token is not due again.
        fake->setAccessTokenLifetime(3600);

        TnukPitchRepairLiveStreams streams;
        // The call renews the due token before it sends its request: exactly one refresh grant,
        // and result 0 for success.
        QCOMPARE(makeApi().GetLiveStreams(auth, &streams), 0);
        QCOMPARE(fake->refreshGrants(), 1);
        QVERIFY(auth->AccessToken() != first);
        QVERIFY(!auth->IsExpired());
        // The renewed token is written to the record at once.
        QVERIFY(storedRecord(*auth).contains(auth->AccessToken()));
    }

    void tokensSurviveARestart()
    {
        QString access;
        {
            // The inner scope destroys the first service, so only its stored record is carried
            // into the next one.
            auto service = signedIn();
            access = service->OAuth2Auth()->AccessToken();
            QVERIFY(!access.isEmpty());
        }
        // The next run renews the stored token at once.
        auto again = makeService();
        // Building the service alone made one refresh grant.
        QCOMPARE(fake->refreshGrants(), 1);
        auto *auth = again->OAuth2Auth();
        QVERIFY(!auth->AccessToken().isEmpty());
        QVERIFY(auth->AccessToken() != access);
        QVERIFY(!auth->IsExpired());
        QVERIFY(storedRecord(*auth).contains(auth->AccessToken()));

        TnukPitchRepairLiveStreams streams;
        QCOMPARE(makeApi().GetLiveStreams(auth, &streams), 0);
        // The renewed token is fresh, so the API call makes no further grant.
        QCOMPARE(fake->refreshGrants(), 1);
    }

    void failedRenewalAtStartAsksForLogin()
    {
        {
            auto service = signedIn();
        }
        // The record is read through a bare authenticator, which makes no grant, so the record is
        // captured exactly as the login left it.
        const QString record = storedRecord(*makeServiceWithoutRefresh());
        // From here on, refresh grants are answered with 503.
        fake->setCannedReply(TEndpoint::Token, TCanned{503, "down", "text/plain"});
        auto again = makeService();
        // A failed renewal at start leaves no usable token, so the user must log in again.
        QVERIFY(again->OAuth2Auth()->IsExpired());
        QCOMPARE(again->OAuth2Auth()->AccessToken(), QString());
        // The stored record stays for a later start.
        QCOMPARE(storedRecord(*again->OAuth2Auth()), record);
    }

    void noStoredTokenSendsNothing()
    {
        auto service = makeService();
        QVERIFY(service->OAuth2Auth()->IsExpired());
        // With no stored record, building the service sends no request at all.
        QCOMPARE(fake->requests().size(), 0);
    }

    void liveStreams()
    {
        auto service = signedIn();
        TnukPitchRepairLiveStreams streams;
        QCOMPARE(makeApi().GetLiveStreams(service->OAuth2Auth(), &streams), 0);
        QCOMPARE(streams.Count(), 2);
        QCOMPARE(streams.LiveStreams().at(0)->DataSetID(), QStringLiteral("ds-1"));
        QCOMPARE(streams.LiveStreams().at(0)->HomeTeam(), QStringLiteral("Home FC"));
        QCOMPARE(streams.LiveStreams().at(1)->AwayTeam(), QStringLiteral("Tigers"));
        QVERIFY(streams.LiveStreams().at(1)->IsLive());
        const auto gets = fake->requests(TEndpoint::LiveStreams);
        QCOMPARE(gets.size(), 1);
        // The request goes to the LiveStreams path under the live-streams base.
        QCOMPARE(gets.first().target, QByteArray("/performance/api/v1/LiveStreams"));
    }

    void eventsAndHeatmap()
    {
        auto service = signedIn();
        const auto api = makeApi();
        TnukPitchRepairEvents events;
        QCOMPARE(api.GetEvents(service->OAuth2Auth(), "ds-1", 2, &events), 0);
        QCOMPARE(events.LastError(), QString());
        QCOMPARE(events.Count(), 2);
        // 12.3456 m becomes 12346 mm, rounded to the nearest millimetre.
        QCOMPARE(events.Items().at(0)->PosXmm(), 12346);
        QCOMPARE(events.Items().at(0)->EventName(), QStringLiteral("Divot"));
        QVERIFY(events.Items().at(0)->ActualDamage());
        // LastID is 9, the eventId of the last item, not the item count.
        QCOMPARE(events.LastID(), 9);
        // Events come from the performance API's base address.
        QCOMPARE(fake->requests(TEndpoint::Events).first().target,
                 QByteArray("/performance/api/v1/pitchrepair/ds-1/events/2"));

        TnukPitchRepairHeatmap heatmap;
        QCOMPARE(api.GetHeatmap(service->OAuth2Auth(), "ds-1", 2, &heatmap), 0);
        // Metres are converted to millimetres: 100 m becomes 100000 and 64 m becomes 64000.
        QCOMPARE(heatmap.FieldSizeXmm(), 100000);
        QCOMPARE(heatmap.FieldSizeYmm(), 64000);
        QCOMPARE(heatmap.PartID(), 2);
        QCOMPARE(heatmap.Count(), 2);
        QCOMPARE(heatmap.Heatmap().at(1)->XinMM(), 3000);
        QVERIFY(heatmap.DataReceived());
        // The heatmap goes to the pitch-repair base, while events go to the live-streams base.
        QCOMPARE(fake->requests(TEndpoint::Heatmap).first().target,
                 QByteArray("/pitchrepair/api/v1/pitchrepair/ds-1/heatmap/2"));
    }

    // Result codes: 1 means the reply held no JSON, 2 means an error or Code field in the reply
    // (or an empty stream list), 3 means a required array is missing, and 4 means an element could
    // not be read. "*" means any non-empty error text. With no JSON, live streams leave the error
    // text empty, while events and heatmap say "No JSON".
    void apiResultCodes_data()
    {
        QTest::addColumn<int>("call"); // 0 live streams, 1 events, 2 heatmap
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("lastError");
        const QByteArray noJson = "<html>maintenance</html>";
        QTest::newRow("streams: no json") << 0 << 200 << noJson << 1 << QString();
        QTest::newRow("streams: error") << 0 << 400 << QByteArray(R"({"error":"bad request"})") << 2
                                        << QStringLiteral("bad request");
        // An empty items list gives 2 with no error text.
        QTest::newRow("streams: empty")
            << 0 << 200 << QByteArray(R"({"items":[]})") << 2 << QString();
        QTest::newRow("events: no json") << 1 << 200 << noJson << 1 << QStringLiteral("No JSON");
        QTest::newRow("events: code")
            << 1 << 404 << QByteArray(R"({"Code":"NotFound"})") << 2 << QStringLiteral("NotFound");
        // "data" without "items" gives 3, while the next row shows that "items" at the top level
        // is also read.
        QTest::newRow("events: no items")
            << 1 << 200 << QByteArray(R"({"data":{}})") << 3
            << QStringLiteral("Array object \"items\" not found in JSON");
        QTest::newRow("events: bad element")
            << 1 << 200 << QByteArray(R"({"items":[{"eventId":"x"}]})") << 4 << QStringLiteral("*");
        QTest::newRow("heatmap: no json") << 2 << 200 << noJson << 1 << QStringLiteral("No JSON");
        QTest::newRow("heatmap: code")
            << 2 << 500 << QByteArray(R"({"Code":"E42"})") << 2 << QStringLiteral("E42");
        QTest::newRow("heatmap: no blocks")
            << 2 << 200 << QByteArray(R"({"fieldSizeXM":1,"fieldSizeYM":1,"partId":1})") << 3
            << QStringLiteral("Array object \"blocks\" not found in JSON");
    }
    void apiResultCodes()
    {
        QFETCH(int, call);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, result);
        QFETCH(QString, lastError);
        auto service = signedIn();
        const auto api = makeApi();
        // Indexed by the call column: 0 for live streams, 1 for events, 2 for the heatmap.
        const TEndpoint endpoints[]
            = {TEndpoint::LiveStreams, TEndpoint::Events, TEndpoint::Heatmap};
        // No content type is given, so the canned reply uses the fake's default.
        fake->setCannedReply(endpoints[call], TCanned{status, body});

        TnukPitchRepairLiveStreams streams;
        TnukPitchRepairEvents events;
        TnukPitchRepairHeatmap heatmap;
        // -99 shows that none of the calls ran.
        int got = -99;
        QString error;
        switch (call) {
        case 0:
            got = api.GetLiveStreams(service->OAuth2Auth(), &streams);
            error = streams.LastError();
            break;
        case 1:
            got = api.GetEvents(service->OAuth2Auth(), "ds-1", 2, &events);
            error = events.LastError();
            break;
        default:
            got = api.GetHeatmap(service->OAuth2Auth(), "ds-1", 2, &heatmap);
            error = heatmap.LastError();
        }
        QCOMPARE(got, result);
        if (lastError == QLatin1String("*"))
            QVERIFY(!error.isEmpty());
        else
            QCOMPARE(error, lastError);
    }

    void apiTransportFailures()
    {
        auto service = signedIn();
        auto *auth = service->OAuth2Auth();
        // Requests to this port get no answer, so each call fails in transport and returns -1.
        TnukUnresponsivePort dead;
        // cloudAddresses shows that http to loopback is allowed, so these failures come from
        // transport, not from the address rule.
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(dead.port());
        const TwqoDigitalPitchRepairAPI api(base, base);

        TnukPitchRepairLiveStreams streams;
        QCOMPARE(api.GetLiveStreams(auth, &streams), -1);
        QVERIFY(streams.LastError().startsWith("Error on request: \r\n"));
        checkNoSecret(streams.LastError(), auth);

        TnukPitchRepairEvents events;
        // One item is held before the call; the failure must leave it in place.
        events.NewItem(5);
        QCOMPARE(api.GetEvents(auth, "ds-1", 2, &events), -1);
        QVERIFY(events.LastError().startsWith("Error on request: \r\n"));
        QCOMPARE(events.Count(), 1); // what was held stays
        checkNoSecret(events.LastError(), auth);

        TnukPitchRepairHeatmap heatmap;
        QCOMPARE(api.GetHeatmap(auth, "ds-1", 2, &heatmap), -1);
        QVERIFY(heatmap.LastError().startsWith("Error on request: \r\n"));

        // A later success clears the events' error text.
        QCOMPARE(makeApi().GetEvents(auth, "ds-1", 2, &events), 0);
        QCOMPARE(events.LastError(), QString());
    }

    // The data set id is percent-encoded into a single path segment: slash, question mark, hash,
    // blank and braces cannot change the path or add a query or fragment, and dots stay literal
    // inside a longer segment.
    void dataSetIdIsOnePathSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("plain guid") << "0d4e5f6a-1b2c-4d3e-8f90-a1b2c3d4e5f6"
                                    << QByteArray("/performance/api/v1/pitchrepair/"
                                                  "0d4e5f6a-1b2c-4d3e-8f90-a1b2c3d4e5f6/events/2");
        QTest::newRow("slash query fragment")
            << "../x/y?z#w"
            << QByteArray("/performance/api/v1/pitchrepair/..%2Fx%2Fy%3Fz%23w/events/2");
        QTest::newRow("blank and braces")
            << "{a b}" << QByteArray("/performance/api/v1/pitchrepair/%7Ba%20b%7D/events/2");
    }
    void dataSetIdIsOnePathSegment()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, target);
        // The fake answers events only for this exact id, so a wrongly encoded path would not
        // return 0.
        fake->setEventsBody(id, 2, R"({"items":[]})");
        auto service = signedIn();
        TnukPitchRepairEvents events;
        QCOMPARE(makeApi().GetEvents(service->OAuth2Auth(), id, 2, &events), 0);
        QCOMPARE(fake->requests(TEndpoint::Events).last().target, target);
    }

    // Ids that are empty, "." or ".." would drop or climb a path segment, so the call refuses them
    // before anything is sent.
    void unusableDataSetIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
    }
    void unusableDataSetIds()
    {
        QFETCH(QString, id);
        auto service = signedIn();
        TnukPitchRepairHeatmap heatmap;
        QCOMPARE(makeApi().GetHeatmap(service->OAuth2Auth(), id, 1, &heatmap), -1);
        QVERIFY(heatmap.LastError().startsWith("Error on request: "));
        QCOMPARE(fake->requests(TEndpoint::Heatmap).size(), 0);
        // Unknown counts requests the fake could not match, so nothing was sent to any other path
        // either.
        QCOMPARE(fake->requests(TEndpoint::Unknown).size(), 0);
    }

    // FetchEvents does the network part on a worker thread and returns the raw reply, and
    // ReadEvents parses it on the owning thread. reply and error are shared by reference and read
    // only after join.
    void fetchOnATaskReadOnTheOwner()
    {
        auto service = signedIn();
        auto *auth = service->OAuth2Auth();
        const auto api = makeApi();
        QString reply, error;
        std::thread task([&] { reply = api.FetchEvents(auth, "ds-1", 2, error); });
        task.join();
        QCOMPARE(error, QString());
        TnukPitchRepairEvents events;
        QCOMPARE(TwqoDigitalPitchRepairAPI::ReadEvents(reply, error, &events), 0);
        QCOMPARE(events.Count(), 2);
    }

    // The default constructors take the client id, secret and all addresses from the tablet
    // configuration options.
    void settingsGiveTheAddresses()
    {
        auto *options = TabletConfig()->DigitalPitchRepairOptions();
        options->SetClientID(QStringLiteral("VelotraAPI"));
        options->SetClientSecret(kClientSecret);
        options->SetIdentityBaseURL(fake->identityBaseURL());
        options->SetBaseURLLiveStreams(fake->liveStreamsBaseURL());
        options->SetBaseURLDigitalPitchRepair(fake->pitchRepairBaseURL());

        TnukDigitalPitchRepairAPIAuthenticationService service;
        bool ok = false;
        service.Login(kUser, kPassword, ok);
        QVERIFY2(ok, qPrintable(service.LastError()));
        const TwqoDigitalPitchRepairAPI api;
        QCOMPARE(api.BaseURLLiveStreams(), fake->liveStreamsBaseURL());
        // Events URLs are built on the live-streams base, and heatmap URLs on the pitch-repair
        // base.
        QCOMPARE(api.EventsURL("X", 2),
                 fake->liveStreamsBaseURL() + "api/v1/pitchrepair/X/events/2");
        QCOMPARE(api.HeatmapURL("X", 7),
                 fake->pitchRepairBaseURL() + "api/v1/pitchrepair/X/heatmap/7");
        TnukPitchRepairLiveStreams streams;
        QCOMPARE(api.GetLiveStreams(service.OAuth2Auth(), &streams), 0);
    }

private:
    // A bare authenticator with the same end point name, so it uses the same registry section. It
    // has no client settings and makes no grant, which lets init and the tests reach the stored
    // record alone. It sits outside the slots, so QTest does not run it.
    std::unique_ptr<TnukEnhancedOAuth2Authenticator> makeServiceWithoutRefresh() const
    {
        auto a = std::make_unique<TnukEnhancedOAuth2Authenticator>();
        a->SetEndPointName(QStringLiteral("DigitalPitchRepair"));
        return a;
    }
};

NUK_TEST_GUILESS_MAIN(TestDigitalPitchRepairAPI)
#include "tst_nukDigitalPitchRepairAPI.moc"
