#pragma once

#include "nukDateTime.h"

#include <QString>

#include <mutex>

enum class TOAuth2TokenType { ttNONE, ttBEARER };

// The OAuth2 tokens of the cloud pitch-repair service: renewal with the
// refresh-token grant, the expiry rule, and the token record kept enciphered
// in the registry value "auth" across runs.
//
// Shared between the main thread (login, IsExpired) and the download tasks
// (refresh inside a REST call): every property is read and written under a
// lock, and refreshes are serialised, so two calls that find the token run out
// at the same moment renew it once and both use the new token.
class TnukEnhancedOAuth2Authenticator
{
public:
    TnukEnhancedOAuth2Authenticator() = default;
    TnukEnhancedOAuth2Authenticator(const TnukEnhancedOAuth2Authenticator &) = delete;
    TnukEnhancedOAuth2Authenticator &operator=(const TnukEnhancedOAuth2Authenticator &) = delete;

    QString AccessToken() const;
    void SetAccessToken(const QString &value);
    QString RefreshToken() const;
    void SetRefreshToken(const QString &value);
    // Local time; 0 means the access token never runs out.
    TDateTime AccessTokenExpiry() const;
    void SetAccessTokenExpiry(TDateTime value);
    // The three at once, so no reader sees a half-made change (the login).
    void SetTokens(const QString &anAccessToken, const QString &aRefreshToken, TDateTime anExpiry);

    QString ClientID() const;
    void SetClientID(const QString &value);
    QString ClientSecret() const;
    void SetClientSecret(const QString &value);
    // Base address of the identity service, ending with a slash.
    QString AccessTokenEndpoint() const;
    void SetAccessTokenEndpoint(const QString &value);
    // Path of the token endpoint below AccessTokenEndpoint ("connect/token").
    QString AccessTokenParamName() const;
    void SetAccessTokenParamName(const QString &value);
    QString Scope() const;
    void SetScope(const QString &value);
    TOAuth2TokenType TokenType() const;
    void SetTokenType(TOAuth2TokenType value);
    // Names the registry section of the stored tokens.
    QString EndPointName() const;
    void SetEndPointName(const QString &value);
    // The "id_token" of the last refresh reply; kept, not used.
    QString IDToken() const;

    // How a refresh ended: nothing sent (no refresh token), no answer (or a
    // status of 500 or more), an answer taken, or the identity service's
    // refusal of the refresh token (status 400 or 401 with an OAuth2 "error"
    // and no new access token): the sign-in the tokens stand for is over.
    enum class TRefreshResult { NotSent, NoAnswer, Answered, Refused };

    // Refresh-token grant at AccessTokenEndpoint + AccessTokenParamName. Runs on
    // the calling thread and waits for the identity service. No answer (or a
    // status of 500 or more) empties both tokens in memory and leaves the stored
    // record; any other answer, a refusal included, takes the members it
    // carries and stores the record.
    // Without a refresh token nothing is sent and nothing changes.
    TRefreshResult DoRefreshAccessToken();
    // True without an access token; false when it never runs out; else true when
    // it runs out within 10 seconds.
    bool IsExpired() const;
    // For the REST client: renews first when now + 10 s lies after the expiry
    // (an expiry of 0 counts as run out here), then gives the access token.
    QString AccessTokenForRequest();

    void LoadAuthFromRegistry();
    void SaveAuthOnRegistry();

    // The registry section: AppName + "\TnukEnhancedOAuth2Authenticator_" + EndPointName.
    QString RegistrySection() const;
    // The five CR LF lines that are stored, values JSON-escaped.
    static QString TokenRecordText(const QString &anAccessToken, const QString &aRefreshToken,
                                   TDateTime anExpiry);

    static constexpr const char *kRegistryValue = "auth";

private:
    // Expects FRefreshLock to be held.
    TRefreshResult refreshLocked();
    bool isDueForRequestLocked() const;

    mutable std::mutex FLock; // guards every field below
    std::mutex FRefreshLock;  // serialises refreshes (held across the request)
    std::mutex FStoreLock;    // keeps record snapshots and writes in one order

    QString FAccessToken;
    QString FRefreshToken;
    TDateTime FAccessTokenExpiry = 0;
    QString FClientID;
    QString FClientSecret;
    QString FAccessTokenEndpoint;
    QString FAccessTokenParamName;
    QString FScope;
    TOAuth2TokenType FTokenType = TOAuth2TokenType::ttNONE;
    QString FEndPointName;
    QString FIDToken;
};

// Form-value encoding of the identity service: every byte of the UTF-8 form as
// "%HH" (upper-case hex) except ASCII letters, digits, "-", "." and "_".
QString URLEncodeFormValue(const QString &aText);

// Cloud addresses must use https; plain http only to a loopback address.
bool IsCloudURLAllowed(const QString &anURL);
// The error text for an address IsCloudURLAllowed refuses (no user info shown).
QString CloudURLRefusedText(const QString &anURL);
