/*
 * Performs the authorised GET of the cloud client. SendHTTPGet checks the URL, takes a token from
 * the authenticator and builds a request with a bearer header and the class's timeouts. It then
 * runs the request through HttpExchange and decodes the body with ReplyText. Each failure gives an
 * empty result and a message with one shared prefix.
 */
#include "nukRestClient.h"

#include "nukEnhancedOAuth2Authenticator.h"
#include "nukHttpClient.h"

#include <QStringDecoder>

QString TnukRestClient::ReplyText(const THttpReply &aReply, QString &aError)
{
    // Cleared first, so an empty aError after the call means the text decoded.
    aError.clear();
    QByteArray charset = CharsetOfContentType(aReply.contentType);
    if (charset.isEmpty())
        charset = "UTF-8";
    // A charset name Qt does not know, such as charset=foo in the Content-Type, leaves the decoder
    // invalid and gives the error below rather than a guess.
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid()) {
        aError = QStringLiteral("unknown character set \"%1\" in the reply")
                     .arg(QString::fromLatin1(charset));
        return QString();
    }
    QString text = decoder(aReply.body);
    // Bytes that do not fit the charset, such as a lone 0xFF in UTF-8, set hasError, and the whole
    // text is dropped.
    if (decoder.hasError()) {
        aError = QStringLiteral("the reply is not valid %1 text").arg(QString::fromLatin1(charset));
        return QString();
    }
    return text;
}

QString TnukRestClient::SendHTTPGet(TnukEnhancedOAuth2Authenticator *anOAuth2, const QString &anURL,
                                    QString &aErrorMessage, int *aStatus)
{
    aErrorMessage.clear();
    if (aStatus)
        *aStatus = 0;
    const QString prefix = QStringLiteral("Error on request: \r\n");
    // Refused before the token is renewed or sent: it would cross the network in clear.
    if (!IsCloudURLAllowed(anURL)) {
        aErrorMessage = prefix + CloudURLRefusedText(anURL);
        return QString();
    }
    // A null authenticator is treated as holding no token.
    const QString token = anOAuth2 ? anOAuth2->AccessTokenForRequest() : QString();
    // Without a token (never signed in, or the renewal failed) the service can
    // only refuse: nothing is sent, and the caller learns why.
    if (token.isEmpty()) {
        aErrorMessage = prefix + QStringLiteral("no access token; a sign-in is needed");
        return QString();
    }

    THttpRequest req;
    req.method = THttpRequest::Method::Get;
    req.url = anURL;
    req.connectTimeoutMs = kConnectTimeoutMs;
    req.responseTimeoutMs = kResponseTimeoutMs;
    req.headers.append(
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json-patch+json")});
    req.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()});

    const THttpReply reply = HttpExchange(req);
    // Only a failed exchange lands here, and aStatus then stays 0.
    if (!reply.ok) {
        aErrorMessage = prefix + reply.error;
        return QString();
    }
    if (aStatus)
        *aStatus = int(reply.status);
    QString decodeError;
    QString text = ReplyText(reply, decodeError);
    // The status is already set when decoding fails, so a caller can tell an answer with
    // unreadable text from no answer.
    if (!decodeError.isEmpty())
        aErrorMessage = prefix + decodeError;
    return text;
}
