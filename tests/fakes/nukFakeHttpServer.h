#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

// One request as the fake received it.
struct TFakeHttpRequest
{
    QByteArray method;
    QByteArray path;   // the request target's path, "/" for a URL without one
    QByteArray target; // path with the query, as sent
    // Sorted by name (case-insensitive), not in the order they were sent.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The client's port: requests that came over one connection share it.
    int remotePort = 0;

    // The first header of that name (case-insensitive), empty when missing.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

// How the fake answers one request.
struct TFakeHttpReply
{
    int status = 200;
    QByteArray body;
    // Sent as the Content-Type header unless empty, charset included
    // ("application/json; charset=ISO-8859-1").
    QByteArray contentType = QByteArrayLiteral("application/json");
    QList<QPair<QByteArray, QByteArray>> headers;
    // Waits this long before anything of the answer is sent.
    int delayMs = 0;
    // Sends the body in pieces of trickleBytes bytes, trickleIntervalMs apart,
    // after the status and headers (0: all at once).
    int trickleBytes = 0;
    int trickleIntervalMs = 0;
    // Reads the request, then closes the connection without a byte of answer.
    bool closeWithoutReply = false;

    static TFakeHttpReply json(const QByteArray &body, int status = 200);
    static TFakeHttpReply text(const QByteArray &body, const QByteArray &contentType,
                               int status = 200);
    static TFakeHttpReply closed();
    TFakeHttpReply &withHeader(const QByteArray &name, const QByteArray &value);
};

// A loopback HTTP server for tests, on cpp-httplib with threads of its own, so
// it answers while the test's thread blocks in a request or runs an event loop.
// It listens on 127.0.0.1 on a free port from construction to destruction,
// takes every method and path, records every request, and answers with, in this
// order: the next queued reply, the handler's reply, or the default reply.
// All members are thread-safe.
class TnukFakeHttpServer
{
public:
    using Handler = std::function<TFakeHttpReply(const TFakeHttpRequest &)>;

    TnukFakeHttpServer();
    ~TnukFakeHttpServer();
    TnukFakeHttpServer(const TnukFakeHttpServer &) = delete;
    TnukFakeHttpServer &operator=(const TnukFakeHttpServer &) = delete;

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>" (no path, no trailing slash).
    QString url() const;

    void setDefaultReply(const TFakeHttpReply &reply);
    void enqueueReply(const TFakeHttpReply &reply);
    // Runs on a server thread; an empty handler removes it.
    void setHandler(Handler handler);

    QList<TFakeHttpRequest> requests() const;
    int requestCount() const;
    TFakeHttpRequest lastRequest() const;
    void clearRequests();
    // Blocks until at least count requests arrived (true) or the time ran out.
    bool waitForRequests(int count, int timeoutMs) const;

    // Ends delays and trickles at once, stops listening and closes the
    // connections clients kept open, as a server that goes down does; the
    // destructor does this too. Requests after it are refused.
    void stop();

    // A loopback port on which nothing listens (bound once, then released).
    static quint16 unusedPort();

private:
    class Impl;
    std::unique_ptr<Impl> d;
};
