#pragma once

#include <QString>

class TnukEnhancedOAuth2Authenticator;
struct THttpReply;

// The authorised GET of the cloud pitch-repair client. No state: every call
// makes its own HTTP handle, so calls from several tasks run side by side; the
// authenticator they share guards itself.
class TnukRestClient
{
public:
    // Renews the access token first when it runs out within 10 seconds (an
    // expiry of 0 counts as run out), then GETs anURL with the bearer token
    // (100 ms to connect, 60000 ms for the reply). Every HTTP status is an
    // answer: its body is returned and aErrorMessage stays empty. A failed
    // request returns "" and aErrorMessage "Error on request: " CR LF + reason;
    // so does a call without an access token (none held, or its renewal
    // failed), which sends nothing. aStatus, when given, takes the reply's
    // HTTP status (0 without a reply).
    static QString SendHTTPGet(TnukEnhancedOAuth2Authenticator *anOAuth2, const QString &anURL,
                               QString &aErrorMessage, int *aStatus = nullptr);

    // The reply body decoded by the character set its Content-Type names
    // (UTF-8 when none); on a failure "" and a message in aError.
    static QString ReplyText(const THttpReply &aReply, QString &aError);

    static constexpr int kConnectTimeoutMs = 100;
    static constexpr int kResponseTimeoutMs = 60000;
};
