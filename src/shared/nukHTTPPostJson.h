#pragma once

#include "nukJsonNode.h"
#include "nukMemoryBudget.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// The one HTTP POST of every tracking-server request and of the cloud login.
// Never throws: a non-empty error text is the only sign of failure, and the
// HTTP status is not looked at. Time-outs: 2500 ms to connect, 10000 ms without
// data. The reply is decoded by the charset its content type names (UTF-8 when
// none), falling back to UTF-7 when that fails and to Windows-1252 when both
// fail, so a reply always reads as text.
//
// The error text is "Error on Post: " + the request's first 25 characters +
// "..." + the message, or with aWholeRequestInError the whole request + CR LF
// + the message. aRequestHoldsSecret keeps a body that carries a password or
// client secret out of the error text (and so out of every log and the crash
// log): the text then names the URL (without user, query or fragment) in its
// place. Credentials are offered only over https or to a loopback address.
// Under a THttpCancelScope (nukHttpClient.h) the post ends, with an error,
// once the scope's flag is set.
QString PostJSON(const QString &aURL, const QString &aRequest, QString &aError,
                 bool aWholeRequestInError = false, const QString &aUser = QString(),
                 const QString &aPassword = QString(), const QString &aContentType = QString(),
                 bool aRequestHoldsSecret = false);

// The same post for a reply that is to be parsed: the reply as UTF-8 bytes,
// decoded as PostJSON decodes it, but without a copy when it is UTF-8 already.
// With aKeepConnection its connection is kept for the thread's next post to
// the same server. A kept connection that dies after the request went out
// fails the post, and the caller's retry, if any, sends the request again:
// a server that took it and closed gets it twice then, so only requests that
// may be repeated (the readers' "Get" and "Ping") keep theirs.
// aReserve, when set, is asked with the bytes the reply takes before they are
// allocated (it may wait); a refusal fails the post with an error text.
QByteArray PostJSONUtf8(const QString &aURL, const QString &aRequest, QString &aError,
                        const std::function<bool(qint64 aBytes)> &aReserve,
                        bool aKeepConnection = false);

// Whether a request text of the tracking server's form only reads (its
// command is "Ping" or starts with "Get"), so that sending it twice is harmless.
bool RequestMayRepeat(QStringView aRequest);

// How both posts turn a reply's body into text, by the content type it came
// with (see PostJSON). Never fails.
QString DecodeReplyText(const QByteArray &aContentType, const QByteArray &aBody);
// True when PostJSONUtf8 hands the body on as it stands: a UTF-8 (or no)
// charset, and bytes that are valid UTF-8.
bool ReplyIsUtf8Already(const QByteArray &aContentType, const QByteArray &aBody);

// What a pool thread builds from a parsed reply for the main thread to take
// over as it stands (see TnukWebInterfaceClient::PrepareReply).
struct TnukReplyPreparation
{
    virtual ~TnukReplyPreparation() = default;
};

// A reply posted and parsed on a pool thread, and the share of the memory
// budget it holds until it is freed.
struct TnukParsedReply
{
    // Declared first, so the tree is gone before its bytes are given back.
    std::unique_ptr<TnukMemoryBudget::THold> Hold;
    // Null when the reply was no JSON (or did not fit in the budget).
    std::unique_ptr<TJsonNode> Root;
    QString ParseError;
    // Built from Root on the pool thread, within Hold; gone before Root.
    std::unique_ptr<TnukReplyPreparation> Prepared;
};

// Posts aRequest and parses the reply, both within aBudget: the reply holds its
// receive buffer, then its parse, then its tree. aError is the post's error
// text (a refusal by the budget included), empty when a reply arrived.
std::shared_ptr<TnukParsedReply> PostAndParseJSON(const std::shared_ptr<TnukMemoryBudget> &aBudget,
                                                  const QString &aURL, const QString &aRequest,
                                                  QString &aError, bool aKeepConnection = false);
