#pragma once

#include "nukEnhancedOAuth2Authenticator.h"

#include <QString>

#include <memory>

// The login to the cloud pitch-repair service: sets up the OAuth2
// authenticator for the identity service, renews a stored token (the sign-in
// kept from an earlier run), and signs the user in with the password grant.
// Renewal and Login wait for the identity service: a caller with a window to
// keep answering runs them on a thread of their own, one at a time.
class TnukDigitalPitchRepairAPIAuthenticationService
{
public:
    // When the kept sign-in is renewed: at creation, or by the caller later
    // (RenewKeptSignIn).
    enum class TKeptSignIn { RenewNow, RenewLater };
    // How renewing the kept sign-in ended: none was kept, it holds (renewed,
    // or not run out), the service refused it, or no usable token came (no
    // answer: the tokens are then empty for this run, the stored ones stay).
    enum class TRenewal { NoneKept, Valid, Refused, Unusable };

    // Client id, client secret and identity address from the settings.
    explicit TnukDigitalPitchRepairAPIAuthenticationService(TKeptSignIn aKept
                                                            = TKeptSignIn::RenewNow);
    TnukDigitalPitchRepairAPIAuthenticationService(const QString &aClientID,
                                                   const QString &aClientSecret,
                                                   const QString &anIdentityBaseURL,
                                                   TKeptSignIn aKept = TKeptSignIn::RenewNow);
    ~TnukDigitalPitchRepairAPIAuthenticationService();
    TnukDigitalPitchRepairAPIAuthenticationService(
        const TnukDigitalPitchRepairAPIAuthenticationService &)
        = delete;
    TnukDigitalPitchRepairAPIAuthenticationService &
    operator=(const TnukDigitalPitchRepairAPIAuthenticationService &)
        = delete;

    TnukEnhancedOAuth2Authenticator *OAuth2Auth() const { return FOAuth2Auth.get(); }
    // The error of the last login; never holds the password, the client secret
    // or a token.
    QString LastError() const { return FError; }

    void Login(const QString &aUsername, const QString &aPassword, bool &successSignedIn);

    // A sign-in was kept from an earlier run (a stored access token).
    bool HasKeptSignIn() const;
    // Renews the kept sign-in with the refresh-token grant. Where the
    // identity service refuses it, the sign-in is forgotten (ForgetSignIn):
    // neither this run nor the next offers the dead tokens again.
    TRenewal RenewKeptSignIn();
    // Empties the tokens, in memory and in the store; a sign-in is then needed.
    void ForgetSignIn();

    // The body of the password grant, fields in the identity service's order.
    static QString PasswordGrantBody(const QString &aUsername, const QString &aPassword,
                                     const QString &aClientID, const QString &aClientSecret);

    static constexpr const char *kEndPointName = "DigitalPitchRepair";
    static constexpr const char *kTokenPath = "connect/token";
    static constexpr const char *kScope = "api performance";

private:
    void setUp(const QString &aClientID, const QString &aClientSecret,
               const QString &anIdentityBaseURL, TKeptSignIn aKept);
    // Removes every secret of this login from a text that will be shown.
    QString withoutSecrets(QString aText, const QString &aPassword) const;

    std::unique_ptr<TnukEnhancedOAuth2Authenticator> FOAuth2Auth;
    QString FError;
};
