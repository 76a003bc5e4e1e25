#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>

// One blocking HTTP exchange over libcurl, for pool threads. Each call owns its
// own handle, so calls run in parallel; the only state a thread keeps between
// its calls is the connections that asked to be kept (keepConnection).
struct THttpRequest
{
    enum class Method { Get, Post };

    Method method = Method::Post;
    QString url;
    QByteArray body;
    // Name and value; CR and LF are dropped from both, so no header can be injected.
    QList<QPair<QByteArray, QByteArray>> headers;
    int connectTimeoutMs = 2500;
    // Longest wait for the exchange to make progress: when no byte of the body or
    // of the reply moves for this long, the exchange ends with an error. A reply
    // that keeps arriving is never cut off, however long it takes.
    int responseTimeoutMs = 10000;
    // Offered for server authentication only when both are given, and only over
    // https or to a loopback address, so they never cross a network in the clear.
    // A user or password inside the URL is never sent.
    QString user;
    QString password;
    // The tracking server lives on the local network: environment proxies are
    // ignored unless a caller asks for them.
    bool useProxy = false;
    // Replies larger than this are cut off with an error.
    qint64 maxReplyBytes = 64 * 1024 * 1024;
    // The connection stays open after the reply, for this thread's next
    // exchange with the same server (a few servers at a time): a server asked
    // every second is not connected to anew each time. One the server closed
    // meanwhile is not used again; a server that is gone fails as it would
    // without. One that dies after the request went out on it ends the
    // exchange with an error: the request is not sent again on a new
    // connection, so it reaches the server at most once.
    bool keepConnection = false;
    // When set, asked before the reply's buffer grows, with the bytes it is to
    // hold; it may wait for memory, and false ends the exchange with an error.
    std::function<bool(qint64 aBytes)> reserveReplyBytes;
};

struct THttpReply
{
    bool ok = false;        // a reply arrived (whatever its status)
    bool cancelled = false; // ended by a THttpCancelScope's flag
    long status = 0;        // HTTP status, 0 without reply
    QByteArray body;
    QByteArray contentType;
    QString error; // transport error message when !ok
};

THttpReply HttpExchange(const THttpRequest &request);

// While it lives, every exchange the current thread runs ends with an error
// within about a second once the flag is set (at once when it is set
// already, or when HttpWakeExchanges follows the setting), also while it
// connects or waits for a reply. The owner of posts
// in flight sets it when it closes, so no post outlives it. Scopes nest; the
// innermost one counts.
class THttpCancelScope
{
public:
    explicit THttpCancelScope(const std::atomic<bool> &aCancelled);
    ~THttpCancelScope();
    THttpCancelScope(const THttpCancelScope &) = delete;
    THttpCancelScope &operator=(const THttpCancelScope &) = delete;

private:
    const std::atomic<bool> *FPrevious;
};

// Wakes every exchange under way, so that those whose cancel flag is set end
// at once; call it after setting a THttpCancelScope's flag.
void HttpWakeExchanges();

// Call once before any thread runs requests; HttpExchange calls it too.
void HttpGlobalInit();

// The "charset" parameter of a Content-Type value, empty when none.
QByteArray CharsetOfContentType(const QByteArray &contentType);

// True for 127.0.0.0/8, ::1 and "localhost" hosts of an http(s) URL.
bool IsLoopbackUrl(const QString &url);
