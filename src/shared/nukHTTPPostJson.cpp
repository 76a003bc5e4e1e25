#include "nukHTTPPostJson.h"

#include "nukCrashReport.h"
#include "nukHttpClient.h"
#include "nukIniFile.h"

#include <QStringDecoder>
#include <QUrl>

namespace {

// The lines are written one after the other: CR LF, LF and CR all vanish and
// nothing takes their place. The system's code page here is UTF-8.
QByteArray bodyOf(const QString &request)
{
    QString joined = request;
    joined.removeIf([](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); });
    return joined.toUtf8();
}

// Stateless, so a sequence cut off at the end of the body counts as an error
// instead of waiting for more bytes that never come.
bool decodeWith(const QByteArray &charset, const QByteArray &body, QString &text)
{
    QStringDecoder decoder(charset.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return false;
    text = decoder(body);
    return !decoder.hasError();
}

QString decodeReply(const THttpReply &reply)
{
    QByteArray charset = CharsetOfContentType(reply.contentType);
    if (charset.isEmpty())
        charset = "UTF-8";
    QString text;
    // An unknown charset counts as a failed decoding, like bytes that do not fit.
    if (decodeWith(charset, reply.body, text))
        return text;
    if (decodeWith("UTF-7", reply.body, text))
        return text;
    // Servers that send neither UTF-8 nor a charset write in the Windows code
    // page; it maps every byte, so the reply keeps its names instead of being
    // dropped as a whole.
    return DecodeCp1252Bytes(reply.body);
}

// Where a request went, without anything a URL may carry besides the place.
QString placeOf(const QString &url)
{
    return QUrl(url).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

} // namespace

QString PostJSON(const QString &aURL, const QString &aRequest, QString &aError,
                 bool aWholeRequestInError, const QString &aUser, const QString &aPassword,
                 const QString &aContentType, bool aRequestHoldsSecret)
{
    aError.clear();
    QString message;
    bool cancelled = false;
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
        // The status is not looked at: an error page is a reply like any other.
        const THttpReply reply = HttpExchange(req);
        if (reply.ok)
            return decodeReply(reply);
        message = reply.error;
        cancelled = reply.cancelled;
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("unknown error");
    }

    QString shown;
    if (aRequestHoldsSecret)
        shown = placeOf(aURL) + QStringLiteral(" (request withheld)...");
    else if (aWholeRequestInError)
        shown = aRequest + QStringLiteral("\r\n");
    else
        shown = aRequest.left(25) + QStringLiteral("...");
    aError = QStringLiteral("Error on Post: ") + shown + message;
    // A post its owner cancelled while closing failed for no fault to look into.
    if (!cancelled)
        nukCrashReport::ReportSilent(QStringLiteral("PostJSON"), aError);
    return QString();
}
