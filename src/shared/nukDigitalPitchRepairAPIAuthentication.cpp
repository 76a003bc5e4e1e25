/*
 * Signs in to the Digital Pitch Repair identity service through OAuth2. Both constructors go
 * through setUp, which configures the authenticator from the tablet options or from explicit
 * values, loads the tokens kept in the registry and can renew them at once. Login posts a
 * password-grant form, reads the tokens out of the JSON reply and stores them. RenewKeptSignIn
 * refreshes the stored tokens, and ForgetSignIn clears them after a refusal. Every error text
 * passes through withoutSecrets first, so it never carries the password, the client secret or the
 * tokens.
 */
#include "nukDigitalPitchRepairAPIAuthentication.h"

#include "nukHTTPPostJson.h"
#include "nukJSONUtils.h"
#include "nukJsonNode.h"
#include "nukTabletConfig.h"

namespace {

// One second as a fraction of a day, the unit of TDateTime; an expires_in of 3600 adds 3600 /
// 86400 = 1/24 day.
constexpr double kSecond = 1.0 / 86400.0;

// Gives an empty text for a missing or null member and for arrays and objects, so only scalar
// members are read as text.
QString memberText(const TJsonNode *object, QStringView key)
{
    const TJsonNode *v = JSONMember(object, key);
    if (!v || v->isNull() || v->isArray() || v->isObject())
        return QString();
    return v->text();
}

} // namespace

TnukDigitalPitchRepairAPIAuthenticationService::TnukDigitalPitchRepairAPIAuthenticationService(
    TKeptSignIn aKept)
{
    const auto *options = TabletConfig()->DigitalPitchRepairOptions();
    setUp(options->ClientID(), options->ClientSecret(), options->IdentityBaseURL(), aKept);
}

TnukDigitalPitchRepairAPIAuthenticationService::TnukDigitalPitchRepairAPIAuthenticationService(
    const QString &aClientID, const QString &aClientSecret, const QString &anIdentityBaseURL,
    TKeptSignIn aKept)
{
    setUp(aClientID, aClientSecret, anIdentityBaseURL, aKept);
}

TnukDigitalPitchRepairAPIAuthenticationService::~TnukDigitalPitchRepairAPIAuthenticationService()
    = default;

void TnukDigitalPitchRepairAPIAuthenticationService::setUp(const QString &aClientID,
                                                           const QString &aClientSecret,
                                                           const QString &anIdentityBaseURL,
                                                           TKeptSignIn aKept)
{
    // The authenticator is owned from the start, so a failure below frees it.
    FOAuth2Auth = std::make_unique<TnukEnhancedOAuth2Authenticator>();
    FOAuth2Auth->SetEndPointName(QString::fromLatin1(kEndPointName));
    FOAuth2Auth->SetClientID(aClientID);
    FOAuth2Auth->SetClientSecret(aClientSecret);
    FOAuth2Auth->SetAccessTokenEndpoint(anIdentityBaseURL);
    FOAuth2Auth->SetAccessTokenParamName(QString::fromLatin1(kTokenPath));
    FOAuth2Auth->SetScope(QString::fromLatin1(kScope));
    FOAuth2Auth->SetTokenType(TOAuth2TokenType::ttBEARER);

    // Stored tokens are loaded first; HasKeptSignIn and any renewal depend on them.
    FOAuth2Auth->LoadAuthFromRegistry();
    // A failed renewal leaves no tokens, so the caller then asks for a login.
    if (aKept == TKeptSignIn::RenewNow)
        RenewKeptSignIn();
}

bool TnukDigitalPitchRepairAPIAuthenticationService::HasKeptSignIn() const
{
    // Only the access token is checked here, not its expiry.
    return !FOAuth2Auth->AccessToken().isEmpty();
}

TnukDigitalPitchRepairAPIAuthenticationService::TRenewal
TnukDigitalPitchRepairAPIAuthenticationService::RenewKeptSignIn()
{
    if (!HasKeptSignIn())
        return TRenewal::NoneKept;
    // Only an outright refusal forgets the sign-in; any other failure keeps the tokens for a later
    // try.
    if (FOAuth2Auth->DoRefreshAccessToken()
        == TnukEnhancedOAuth2Authenticator::TRefreshResult::Refused) {
        // The service no longer knows it (it was revoked, or forgotten): its
        // access token would only be refused too.
        ForgetSignIn();
        return TRenewal::Refused;
    }
    // Unusable means the refresh was not refused, for example because it failed, but the token has
    // still expired.
    return FOAuth2Auth->IsExpired() ? TRenewal::Unusable : TRenewal::Valid;
}

void TnukDigitalPitchRepairAPIAuthenticationService::ForgetSignIn()
{
    // Empty tokens with expiry 0, so HasKeptSignIn then reports false.
    FOAuth2Auth->SetTokens(QString(), QString(), 0);
    try {
        FOAuth2Auth->SaveAuthOnRegistry();
    } catch (const std::exception &) {
        // Forgotten for this run; the next one finds the service's refusal again.
    }
}

QString TnukDigitalPitchRepairAPIAuthenticationService::PasswordGrantBody(
    const QString &aUsername, const QString &aPassword, const QString &aClientID,
    const QString &aClientSecret)
{
    // The scope goes in as it is, blank included: the identity service expects it so.
    return QStringLiteral(
               "grant_type=password&username=%1&password=%2&client_id=%3&client_secret=%4"
               "&scope=%5")
        .arg(URLEncodeFormValue(aUsername), URLEncodeFormValue(aPassword),
             URLEncodeFormValue(aClientID), URLEncodeFormValue(aClientSecret),
             QString::fromLatin1(kScope));
}

QString
TnukDigitalPitchRepairAPIAuthenticationService::withoutSecrets(QString aText,
                                                               const QString &aPassword) const
{
    // Each secret is listed both raw and form-encoded, because an error text may echo the posted
    // body.
    const QString secrets[] = {aPassword,
                               URLEncodeFormValue(aPassword),
                               FOAuth2Auth->ClientSecret(),
                               URLEncodeFormValue(FOAuth2Auth->ClientSecret()),
                               FOAuth2Auth->AccessToken(),
                               FOAuth2Auth->RefreshToken()};
    for (const QString &s : secrets)
        if (!s.isEmpty())
            aText.replace(s, QStringLiteral("***"));
    return aText;
}

void TnukDigitalPitchRepairAPIAuthenticationService::Login(const QString &aUsername,
                                                           const QString &aPassword,
                                                           bool &successSignedIn)
{
    successSignedIn = false;
    FError.clear();

    // The token path is appended to the identity base URL, and that full address is what is
    // checked and posted to.
    const QString url = FOAuth2Auth->AccessTokenEndpoint() + QString::fromLatin1(kTokenPath);
    // A refused address ends the login before any secret leaves the program.
    if (!IsCloudURLAllowed(url)) {
        FError = QStringLiteral("Error on Post: ") + CloudURLRefusedText(url);
        return;
    }
    QString body = PasswordGrantBody(aUsername, aPassword, FOAuth2Auth->ClientID(),
                                     FOAuth2Auth->ClientSecret());
    const QString reply = PostJSON(url, body, FError, false, QString(), QString(),
                                   QStringLiteral("application/x-www-form-urlencoded"), true);
    // Overwrites the form body, which held the password and client secret, once the post is done.
    body.fill(QChar(0));
    if (!FError.isEmpty()) {
        FError = withoutSecrets(FError, aPassword);
        return;
    }

    // Only a JSON object counts as an answer; a parse failure, an array or a plain value is
    // treated as no login.
    const std::unique_ptr<TJsonNode> root = TJsonNode::parse(reply);
    if (!root || !root->isObject()) {
        // An HTML or proxy page is no login: nothing is read or stored.
        FError = QStringLiteral("No JSON in the reply of the identity service");
        return;
    }

    // The time is taken after the reply, so the expiry counts from when the tokens arrived.
    const TDateTime answeredAt = NowDateTime();
    const QString access = memberText(root.get(), u"access_token");
    const QString refresh = memberText(root.get(), u"refresh_token");
    // A missing expires_in is taken as 3600 seconds, one hour.
    const qint32 expiresIn = JSONToIntDef(JSONMember(root.get(), u"expires_in"), 3600);
    // Stored even when empty, so an error reply replaces any earlier tokens with none.
    FOAuth2Auth->SetTokens(access, refresh, answeredAt + expiresIn * kSecond);

    const QString error = memberText(root.get(), u"error");
    // The service's error is reported together with its description, masked like every other error
    // text.
    if (!error.isEmpty())
        FError = withoutSecrets(error + QStringLiteral(" - ")
                                    + memberText(root.get(), u"error_description"),
                                aPassword);

    // Signed in only when an access token came back, whatever the error member says.
    successSignedIn = !access.isEmpty();
    // Also after an error reply: the stored record then holds no tokens.
    try {
        FOAuth2Auth->SaveAuthOnRegistry();
    } catch (const std::exception &e) {
        // Signed in for this run all the same; the next start asks again.
        if (FError.isEmpty())
            FError
                = QStringLiteral("The sign-in could not be stored: ") + QString::fromUtf8(e.what());
    }
}
