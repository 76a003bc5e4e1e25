#include "nukHTTPPostJson.h"

#include "nukCrashReport.h"
#include "nukHttpClient.h"
#include "nukIniFile.h"

#include <QStringDecoder>
#include <QUrl>

#include <functional>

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
    return DecodeReplyText(reply.contentType, reply.body);
}

// Where a request went, without anything a URL may carry besides the place.
QString placeOf(const QString &url)
{
    return QUrl(url).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// A reply that arrived but cannot be taken.
struct TakeError
{
    QString message;
};

// What a post takes from its reply; throws TakeError when it cannot.
using TTakeReply = std::function<void(THttpReply &reply)>;

struct TPost
{
    const QString &URL;
    const QString &Request;
    bool WholeRequestInError = false;
    QString User;
    QString Password;
    QString ContentType;
    bool RequestHoldsSecret = false;
    std::function<bool(qint64)> Reserve;
    bool KeepConnection = false;
};

// The exchange behind both posts: false (with aError set and the failure
// reported) when no reply could be taken.
bool post(const TPost &aPost, QString &aError, const TTakeReply &aTake)
{
    const QString &aURL = aPost.URL;
    const QString &aRequest = aPost.Request;
    const QString &aUser = aPost.User;
    const QString &aPassword = aPost.Password;
    const QString &aContentType = aPost.ContentType;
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
        req.reserveReplyBytes = aPost.Reserve;
        req.keepConnection = aPost.KeepConnection;
        // The status is not looked at: an error page is a reply like any other.
        THttpReply reply = HttpExchange(req);
        if (reply.ok) {
            aTake(reply);
            return true;
        }
        message = reply.error;
        cancelled = reply.cancelled;
    } catch (const TakeError &e) {
        message = e.message;
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("unknown error");
    }

    QString shown;
    if (aPost.RequestHoldsSecret)
        shown = placeOf(aURL) + QStringLiteral(" (request withheld)...");
    else if (aPost.WholeRequestInError)
        shown = aRequest + QStringLiteral("\r\n");
    else
        shown = aRequest.left(25) + QStringLiteral("...");
    aError = QStringLiteral("Error on Post: ") + shown + message;
    // A post its owner cancelled while closing failed for no fault to look into.
    if (!cancelled)
        nukCrashReport::ReportSilent(QStringLiteral("PostJSON"), aError);
    return false;
}

bool isUtf8Charset(const QByteArray &charset)
{
    const QByteArray c = charset.toLower();
    return c.isEmpty() || c == "utf-8" || c == "utf8";
}

} // namespace

QString DecodeReplyText(const QByteArray &aContentType, const QByteArray &aBody)
{
    QByteArray charset = CharsetOfContentType(aContentType);
    if (charset.isEmpty())
        charset = "UTF-8";
    QString text;
    // An unknown charset counts as a failed decoding, like bytes that do not fit.
    if (decodeWith(charset, aBody, text))
        return text;
    if (decodeWith("UTF-7", aBody, text))
        return text;
    // Servers that send neither UTF-8 nor a charset write in the Windows code
    // page; it maps every byte, so the reply keeps its names instead of being
    // dropped as a whole.
    return DecodeCp1252Bytes(aBody);
}

bool ReplyIsUtf8Already(const QByteArray &aContentType, const QByteArray &aBody)
{
    return isUtf8Charset(CharsetOfContentType(aContentType)) && aBody.isValidUtf8();
}

QString PostJSON(const QString &aURL, const QString &aRequest, QString &aError,
                 bool aWholeRequestInError, const QString &aUser, const QString &aPassword,
                 const QString &aContentType, bool aRequestHoldsSecret)
{
    QString text;
    post({aURL,
          aRequest,
          aWholeRequestInError,
          aUser,
          aPassword,
          aContentType,
          aRequestHoldsSecret,
          {}},
         aError, [&text](THttpReply &reply) { text = decodeReply(reply); });
    return text;
}

bool RequestMayRepeat(QStringView aRequest)
{
    const QStringView text = aRequest.trimmed();
    if (!text.startsWith(u'{'))
        return false;
    const QStringView rest = text.mid(1).trimmed();
    return rest.startsWith(u"\"Get") || rest.startsWith(u"\"Ping\"");
}

QByteArray PostJSONUtf8(const QString &aURL, const QString &aRequest, QString &aError,
                        const std::function<bool(qint64 aBytes)> &aReserve, bool aKeepConnection)
{
    QByteArray bytes;
    post({aURL, aRequest, false, QString(), QString(), QString(), false, aReserve, aKeepConnection},
         aError, [&bytes, &aReserve](THttpReply &reply) {
             if (ReplyIsUtf8Already(reply.contentType, reply.body)) {
                 bytes = std::move(reply.body);
                 return;
             }
             // Decoded as PostJSON does: the text (two bytes a character) and its
             // UTF-8 (up to three bytes a character) beside the body.
             if (aReserve && !aReserve(reply.body.capacity() + 5 * reply.body.size()))
                 throw TakeError{QStringLiteral("reply refused: its decoding does not fit in the "
                                                "memory budget")};
             bytes = decodeReply(reply).toUtf8();
         });
    return bytes;
}

std::shared_ptr<TnukParsedReply> PostAndParseJSON(const std::shared_ptr<TnukMemoryBudget> &aBudget,
                                                  const QString &aURL, const QString &aRequest,
                                                  QString &aError, bool aKeepConnection)
{
    auto parsed = std::make_shared<TnukParsedReply>();
    parsed->Hold = std::make_unique<TnukMemoryBudget::THold>(aBudget);
    TnukMemoryBudget::THold *hold = parsed->Hold.get();
    const auto reserve = [hold](qint64 bytes) { return hold->Resize(bytes); };
    QByteArray reply = PostJSONUtf8(aURL, aRequest, aError, reserve, aKeepConnection);
    if (!aError.isEmpty()) {
        hold->Resize(0);
        return parsed;
    }
    // The reply's bytes become the document's text, so the hold grows from
    // what it holds already.
    parsed->Root = TJsonNode::parse(std::move(reply), &parsed->ParseError, reserve);
    hold->Resize(parsed->Root ? parsed->Root->allocatedBytes() : 0);
    return parsed;
}
