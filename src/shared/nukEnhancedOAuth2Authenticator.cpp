/*
 * Keeps the OAuth2 tokens of one identity endpoint, renews them with the refresh-token grant, and
 * stores them enciphered in the registry between runs. FLock guards the fields and is held only
 * for short reads and writes. FRefreshLock is held across a whole renewal, so
 * AccessTokenForRequest and DoRefreshAccessToken never send two refresh grants at once. A refresh
 * builds the form body from a snapshot taken under FLock, sends it, takes what the reply carries,
 * and then calls SaveAuthOnRegistry. LoadAuthFromRegistry is the way back: it reads the record
 * that TokenRecordText made.
 */
#include "nukEnhancedOAuth2Authenticator.h"

#include "nukCrashReport.h"
#include "nukHttpClient.h"
#include "nukJSONUtils.h"
#include "nukJsonNode.h"
#include "nukRegistry.h"
#include "nukRestClient.h"
#include "nukStrUtils.h"

#include <QUrl>

namespace {

constexpr double kSecond = 1.0 / 86400.0;
// The margin before the expiry from which a token counts as run out.
constexpr double kExpiryMargin = 10 * kSecond;

// A member's text when it is present and not null.
std::optional<QString> presentText(const TJsonNode *object, QStringView key)
{
    // Null, arrays and objects give nothing, so a caller keeps its old value; numbers and booleans
    // give their text.
    const TJsonNode *v = JSONMember(object, key);
    if (!v || v->isNull() || v->isArray() || v->isObject())
        return std::nullopt;
    return v->text();
}

} // namespace

QString URLEncodeFormValue(const QString &aText)
{
    // Index by nibble: byte 0xC3 gives hex[0xC] = 'C' and hex[0x3] = '3'.
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = aText.toUtf8();
    QString out;
    // At worst every byte becomes three characters.
    out.reserve(utf8.size() * 3);
    // Works on the UTF-8 bytes, not the QChars: "é" is 0xC3 0xA9 and comes out as "%C3%A9"; a
    // space comes out as "%20", never "+".
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_') {
            out += QLatin1Char(char(c));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0x0F]);
        }
    }
    return out;
}

bool IsCloudURLAllowed(const QString &anURL)
{
    const QUrl url(anURL);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // Lower-cased so "HTTPS" counts as https.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && IsLoopbackUrl(anURL);
}

QString CloudURLRefusedText(const QString &anURL)
{
    // User info and query are removed from the shown address, so credentials or tokens in it never
    // reach the error text.
    return QStringLiteral("the cloud address \"%1\" is refused: it must use https")
        .arg(QUrl(anURL).toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
}

// --- properties ---------------------------------------------------------------

// Arg is how the setter takes its value: by reference for strings, by value
// for the small types.
#define NUK_LOCKED_PROPERTY_AS(Type, Arg, Name)                                                    \
    Type TnukEnhancedOAuth2Authenticator::Name() const                                             \
    {                                                                                              \
        std::lock_guard g(FLock);                                                                  \
        return F##Name;                                                                            \
    }                                                                                              \
    void TnukEnhancedOAuth2Authenticator::Set##Name(Arg value)                                     \
    {                                                                                              \
        std::lock_guard g(FLock);                                                                  \
        F##Name = value;                                                                           \
    }
#define NUK_LOCKED_PROPERTY(Type, Name) NUK_LOCKED_PROPERTY_AS(Type, const Type &, Name)

// Each line gives a getter that copies the field under FLock and a setter that assigns it under
// FLock.
NUK_LOCKED_PROPERTY(QString, AccessToken)
NUK_LOCKED_PROPERTY(QString, RefreshToken)
NUK_LOCKED_PROPERTY(QString, ClientID)
NUK_LOCKED_PROPERTY(QString, ClientSecret)
NUK_LOCKED_PROPERTY(QString, AccessTokenEndpoint)
NUK_LOCKED_PROPERTY(QString, AccessTokenParamName)
NUK_LOCKED_PROPERTY(QString, Scope)
NUK_LOCKED_PROPERTY(QString, EndPointName)
NUK_LOCKED_PROPERTY_AS(TDateTime, TDateTime, AccessTokenExpiry)
NUK_LOCKED_PROPERTY_AS(TOAuth2TokenType, TOAuth2TokenType, TokenType)

#undef NUK_LOCKED_PROPERTY
#undef NUK_LOCKED_PROPERTY_AS

void TnukEnhancedOAuth2Authenticator::SetTokens(const QString &anAccessToken,
                                                const QString &aRefreshToken, TDateTime anExpiry)
{
    // One lock for all three fields, so a reader never sees a new access token with the old
    // expiry.
    std::lock_guard g(FLock);
    FAccessToken = anAccessToken;
    FRefreshToken = aRefreshToken;
    FAccessTokenExpiry = anExpiry;
}

QString TnukEnhancedOAuth2Authenticator::IDToken() const
{
    std::lock_guard g(FLock);
    return FIDToken;
}

// --- expiry -------------------------------------------------------------------

bool TnukEnhancedOAuth2Authenticator::IsExpired() const
{
    std::lock_guard g(FLock);
    // With no access token, the result is true whatever the expiry says.
    if (FAccessToken.isEmpty())
        return true;
    // An expiry of 0 means the token never runs out. Otherwise, with an expiry 5 s from now, now +
    // 10 s lies past it and the token counts as expired.
    if (FAccessTokenExpiry == 0)
        return false;
    return NowDateTime() + kExpiryMargin > FAccessTokenExpiry;
}

bool TnukEnhancedOAuth2Authenticator::isDueForRequestLocked() const
{
    std::lock_guard g(FLock);
    // Unlike IsExpired there is no zero case: with an expiry of 0, now + margin is always larger,
    // so a request renews first, even with an empty access token.
    return NowDateTime() + kExpiryMargin > FAccessTokenExpiry;
}

QString TnukEnhancedOAuth2Authenticator::AccessTokenForRequest()
{
    // Whoever waits here while another call renews finds the new expiry and
    // does not renew again (the spent refresh token would be refused).
    std::lock_guard refresh(FRefreshLock);
    // The check is repeated under FRefreshLock, so a thread that waited here sees the expiry the
    // other thread wrote and skips its own renewal.
    if (isDueForRequestLocked())
        refreshLocked();
    return AccessToken();
}

// --- refresh ------------------------------------------------------------------

TnukEnhancedOAuth2Authenticator::TRefreshResult
TnukEnhancedOAuth2Authenticator::DoRefreshAccessToken()
{
    std::lock_guard refresh(FRefreshLock);
    return refreshLocked();
}

TnukEnhancedOAuth2Authenticator::TRefreshResult TnukEnhancedOAuth2Authenticator::refreshLocked()
{
    // The request is built from a snapshot under FLock, and FLock is released before the network
    // wait, so getters on other threads do not block for the whole exchange.
    THttpRequest req;
    {
        std::lock_guard g(FLock);
        // Without a refresh token the grant cannot succeed: the service's
        // refusal would change nothing but overwrite the stored record, which
        // after a failed renewal still holds tokens a later start can use.
        if (FRefreshToken.isEmpty())
            return TRefreshResult::NotSent;
        req.url = FAccessTokenEndpoint + FAccessTokenParamName;
        req.body = (QStringLiteral("grant_type=refresh_token&refresh_token=")
                    + URLEncodeFormValue(FRefreshToken) + QStringLiteral("&client_id=")
                    + URLEncodeFormValue(FClientID) + QStringLiteral("&client_secret=")
                    + URLEncodeFormValue(FClientSecret))
                       .toUtf8();
    }
    req.method = THttpRequest::Method::Post;
    // Waits at most 2.5 s to connect and 10 s for the answer; the calling thread blocks for that
    // long.
    req.connectTimeoutMs = 2500;
    req.responseTimeoutMs = 10000;
    req.headers.append({QByteArrayLiteral("Content-Type"),
                        QByteArrayLiteral("application/x-www-form-urlencoded")});

    THttpReply reply;
    // A refused address sends nothing and leaves reply as it was constructed.
    if (IsCloudURLAllowed(req.url))
        reply = HttpExchange(req);
    // The body held the refresh token and the client secret.
    req.body.fill('\0');

    // A transport failure or a server error empties both tokens in memory only; no save follows,
    // so the stored record keeps the last good tokens for a later start.
    if (!reply.ok || reply.status >= 500) {
        std::lock_guard g(FLock);
        FAccessToken.clear();
        FRefreshToken.clear();
        return TRefreshResult::NoAnswer;
    }

    QString decodeError;
    // decodeError is not checked: an undecodable body simply fails to parse below, and the reply
    // counts as answered with nothing taken.
    const QString text = TnukRestClient::ReplyText(reply, decodeError);
    const std::unique_ptr<TJsonNode> root = TJsonNode::parse(text);
    // RFC 6749, 5.2: an invalid, spent or revoked refresh token (or client)
    // is answered with 400 or 401 and an "error".
    const bool refused = (reply.status == 400 || reply.status == 401) && root && root->isObject()
                         && presentText(root.get(), u"error")
                         && !presentText(root.get(), u"access_token");
    // Only the members present are taken. A refusal usually carries none, so the old tokens stay
    // in memory and are saved again below.
    if (root && root->isObject()) {
        std::lock_guard g(FLock);
        if (auto v = presentText(root.get(), u"access_token"))
            FAccessToken = *v;
        if (auto v = presentText(root.get(), u"refresh_token"))
            FRefreshToken = *v;
        if (auto v = presentText(root.get(), u"id_token"))
            FIDToken = *v;
        if (auto v = presentText(root.get(), u"token_type"))
            FTokenType = v->compare(QLatin1String("bearer"), Qt::CaseInsensitive) == 0
                             ? TOAuth2TokenType::ttBEARER
                             : TOAuth2TokenType::ttNONE;
        if (const TJsonNode *expires = JSONMember(root.get(), u"expires_in")) {
            const qint32 seconds = JSONToIntDef(expires, -1);
            // "expires_in": 3600 gives now + 3600/86400 ≈ now + 0.0417 days. A negative or
            // unreadable value gives 0, which IsExpired takes as never running out. A missing
            // member leaves the old expiry.
            FAccessTokenExpiry = seconds < 0 ? 0 : NowDateTime() + seconds * kSecond;
        }
    }
    // A refresh may run inside a download task, where nothing may escape; the
    // tokens in memory stay usable for this run.
    try {
        // Saved after any answered reply, a refusal included.
        SaveAuthOnRegistry();
    } catch (const std::exception &e) {
        nukCrashReport::ReportSilent(QStringLiteral("TnukEnhancedOAuth2Authenticator"), e);
    }
    // Whether anything was taken does not change the result: any answer that is not a refusal is
    // Answered.
    return refused ? TRefreshResult::Refused : TRefreshResult::Answered;
}

// --- token record -------------------------------------------------------------

QString TnukEnhancedOAuth2Authenticator::RegistrySection() const
{
    // For example "<AppName>\TnukEnhancedOAuth2Authenticator_DigitalPitchRepair" for the end point
    // named in the service.
    return RegistryHelper->AppName() + QStringLiteral("\\TnukEnhancedOAuth2Authenticator_")
           + EndPointName();
}

QString TnukEnhancedOAuth2Authenticator::TokenRecordText(const QString &anAccessToken,
                                                         const QString &aRefreshToken,
                                                         TDateTime anExpiry)
{
    const QString crlf = QStringLiteral("\r\n");
    // Lines: {"auth": {, accessToken, refreshToken, accessTokenExpiry as ISO text, and the closing
    // "} }", each ending in CR LF. LoadAuthFromRegistry parses this as JSON.
    return QStringLiteral("{\"auth\": {") + crlf + QStringLiteral("  \"accessToken\": \"")
           + JsonEscape(anAccessToken) + QStringLiteral("\",") + crlf
           + QStringLiteral("  \"refreshToken\": \"") + JsonEscape(aRefreshToken)
           + QStringLiteral("\",") + crlf + QStringLiteral("  \"accessTokenExpiry\":\"")
           + JsonEscape(DateTimeToISO(anExpiry)) + QStringLiteral("\"") + crlf
           + QStringLiteral("} }") + crlf;
}

void TnukEnhancedOAuth2Authenticator::SaveAuthOnRegistry()
{
    // FStoreLock spans snapshot and write, so two saves reach the registry in the order they took
    // their snapshots and an older record never overwrites a newer one.
    std::lock_guard store(FStoreLock);
    QString record;
    {
        std::lock_guard g(FLock);
        record = TokenRecordText(FAccessToken, FRefreshToken, FAccessTokenExpiry);
    }
    // Tokens that cannot be stored still serve this run.
    const QString stored = EncryptString(record);
    // The plain record held both tokens; it is overwritten once the enciphered copy exists.
    record.fill(QChar(0));
    // The write goes through WriteOrReport, so a registry failure does not reach the caller; the
    // tokens in memory stay.
    RegistryHelper->WriteOrReport(QStringLiteral("TnukEnhancedOAuth2Authenticator.SaveAuth"), [&] {
        RegistryHelper->WriteString(RegistrySection(), QString::fromLatin1(kRegistryValue), stored);
    });
}

void TnukEnhancedOAuth2Authenticator::LoadAuthFromRegistry()
{
    {
        // Emptied first, so every early return below leaves no sign-in in memory.
        std::lock_guard g(FLock);
        FAccessToken.clear();
        FRefreshToken.clear();
    }
    QString record = DecryptString(RegistryHelper->ReadString(
        RegistrySection(), QString::fromLatin1(kRegistryValue), QString()));
    const std::unique_ptr<TJsonNode> root = TJsonNode::parse(record);
    // The decrypted text held the tokens and is overwritten as soon as it has been parsed.
    record.fill(QChar(0));
    if (!root || !root->isObject())
        return;
    const TJsonNode *auth = root->find(u"auth");
    // A record without its refresh token counts as no record: a login is needed.
    if (!auth || !auth->isObject() || !auth->find(u"refreshToken"))
        return;

    const QString access = presentText(auth, u"accessToken").value_or(QString());
    const QString refresh = presentText(auth, u"refreshToken").value_or(QString());
    const QString expiryText = presentText(auth, u"accessTokenExpiry").value_or(QString());
    // Written as local time with a literal "Z", so read back as local time.
    const TDateTime expiry = expiryText.isEmpty() ? 0 : ISOToDateTimeDef(expiryText, NowDateTime());

    std::lock_guard g(FLock);
    FAccessToken = access;
    FRefreshToken = refresh;
    FAccessTokenExpiry = expiry;
}
