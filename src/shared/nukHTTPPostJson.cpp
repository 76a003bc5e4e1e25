#include "nukHTTPPostJson.h"

#include "nukCrashReport.h"
#include "nukHttpClient.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Line breaks vanish: the lines are written one after the other.
QByteArray bodyOf(const QString &request)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QString joined = request;
    joined.remove(breaks);
    return joined.toUtf8();
}

struct DecodeError
{
    QString message;
};

QString decodeWith(const QByteArray &charset, const QByteArray &body, bool *ok)
{
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid()) {
        *ok = false;
        return {};
    }
    QString text = decoder(body);
    *ok = !decoder.hasError();
    return text;
}

QString decodeReply(const THttpReply &reply)
{
    QByteArray charset = CharsetOfContentType(reply.contentType);
    if (charset.isEmpty())
        charset = "UTF-8";
    bool ok = false;
    QString text = decodeWith(charset, reply.body, &ok);
    if (ok)
        return text;
    text = decodeWith("UTF-7", reply.body, &ok);
    if (ok)
        return text;
    throw DecodeError{QStringLiteral("No mapping for the Unicode character exists in the target "
                                     "multi-byte code page (charset %1)")
                          .arg(QString::fromLatin1(charset))};
}

} // namespace

QString PostJSON(const QString &aURL, const QString &aRequest, QString &aError,
                 bool aWholeRequestInError, const QString &aUser, const QString &aPassword,
                 const QString &aContentType, bool aRequestHoldsSecret)
{
    aError.clear();
    QString message;
    try {
        THttpRequest req;
        req.method = THttpRequest::Method::Post;
        req.url = aURL;
        req.body = bodyOf(aRequest);
        req.connectTimeoutMs = 2500;
        req.responseTimeoutMs = 10000;
        req.headers.append({QByteArrayLiteral("Content-Type"),
                            aContentType.isEmpty() ? QByteArrayLiteral("application/json")
                                                   : aContentType.toUtf8()});
        if (!aUser.isEmpty() && !aPassword.isEmpty()) {
            req.user = aUser;
            req.password = aPassword;
        }
        const THttpReply reply = HttpExchange(req);
        if (reply.ok)
            return decodeReply(reply);
        message = reply.error;
    } catch (const DecodeError &e) {
        message = e.message;
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("unknown error");
    }

    QString shown;
    if (aRequestHoldsSecret)
        shown = QStringLiteral("[request to %1 withheld] ").arg(aURL);
    else if (aWholeRequestInError)
        shown = aRequest + QStringLiteral("\r\n");
    else
        shown = aRequest.left(25) + QStringLiteral("...");
    aError = QStringLiteral("Error on Post: ") + shown + message;
    nukCrashReport::ReportSilent(QStringLiteral("PostJSON"), aError);
    return QString();
}
