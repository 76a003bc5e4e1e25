#pragma once

#include "nukEnhancedOAuth2Authenticator.h"

#include <QString>

#include <memory>

// The login to the cloud pitch-repair service: sets up the OAuth2
// authenticator for the identity service, renews a stored token when it is
// created, and signs the user in with the password grant. Created and used on
// the main thread; creation and Login wait for the identity service.
class TnukDigitalPitchRepairAPIAuthenticationService
{
public:
    // Client id, client secret and identity address from the settings.
    TnukDigitalPitchRepairAPIAuthenticationService();
    TnukDigitalPitchRepairAPIAuthenticationService(const QString &aClientID,
                                                   const QString &aClientSecret,
                                                   const QString &anIdentityBaseURL);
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

    // The body of the password grant, fields in the identity service's order.
    static QString PasswordGrantBody(const QString &aUsername, const QString &aPassword,
                                     const QString &aClientID, const QString &aClientSecret);

    static constexpr const char *kEndPointName = "DigitalPitchRepair";
    static constexpr const char *kTokenPath = "connect/token";
    static constexpr const char *kScope = "api performance";

private:
    void setUp(const QString &aClientID, const QString &aClientSecret,
               const QString &anIdentityBaseURL);
    // Removes every secret of this login from a text that will be shown.
    QString withoutSecrets(QString aText, const QString &aPassword) const;

    std::unique_ptr<TnukEnhancedOAuth2Authenticator> FOAuth2Auth;
    QString FError;
};
