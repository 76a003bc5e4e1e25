/*
 * Runs a loopback HTTP server on cpp-httplib's own thread pool and lets a test script its answers
 * and inspect what it received. Each request is converted to a TFakeHttpRequest in Impl::serve and
 * appended to the received list. The reply comes from the queue, the handler or the default reply,
 * and is then delayed, closed, trickled or sent whole. One mutex guards all shared state in Impl.
 * One condition variable both announces new requests to waitForRequests and announces stopping to
 * paused delays and trickles. stop() waits for the accept loop to run before stopping it, so that
 * the join cannot hang.
 */
#include "nukFakeHttpServer.h"

#include "nukSimConnections.h"
#include "nukUnsharedList.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Copies with the explicit size, so bytes after an embedded NUL are kept.
std::string toStd(const QByteArray &b)
{
    return std::string(b.constData(), size_t(b.size()));
}

// Same explicit-size copy in the other direction, so bodies with NUL bytes arrive whole.
QByteArray fromStd(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace

// Linear scan that returns the first match. A missing header and an empty one both give an empty
// array, so use hasHeader to tell them apart.
QByteArray TFakeHttpRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool TFakeHttpRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// contentType keeps its default of application/json.
TFakeHttpReply TFakeHttpReply::json(const QByteArray &body, int status)
{
    TFakeHttpReply r;
    r.status = status;
    r.body = body;
    return r;
}

TFakeHttpReply TFakeHttpReply::text(const QByteArray &body, const QByteArray &contentType,
                                    int status)
{
    TFakeHttpReply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

// Only closeWithoutReply matters here: serve returns before it reads the status or the body.
TFakeHttpReply TFakeHttpReply::closed()
{
    TFakeHttpReply r;
    r.closeWithoutReply = true;
    return r;
}

// Appends rather than replaces, so a repeated name is kept twice; returns *this so calls can be
// chained.
TFakeHttpReply &TFakeHttpReply::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append(qMakePair(name, value));
    return *this;
}

class TnukFakeHttpServer::Impl
{
public:
    httplib::Server server;
    std::thread thread;
    // Stays -1 when binding fails, which port() and isListening() turn into 0 and false.
    int port = -1;

    // Guards stopping, defaultReply, queue, handler and received.
    mutable std::mutex mutex;
    // Signalled both when a request is recorded and when stopping is set, so waiters of either
    // kind wake on it.
    mutable std::condition_variable changed;
    bool stopping = false;
    TFakeHttpReply defaultReply = TFakeHttpReply::json(QByteArrayLiteral("{}"));
    std::deque<TFakeHttpReply> queue;
    Handler handler;
    QList<TFakeHttpRequest> received;

    // Sleeps for ms unless the server stops first; false when it stopped.
    bool pause(int ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // With a predicate, wait_for returns true only if stopping became true. Pause therefore
        // returns false on stop and true after the full sleep.
        return !changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    void serve(const httplib::Request &req, httplib::Response &res)
    {
        // Converted before taking the lock, so the mutex is held only for the list and queue
        // operations.
        TFakeHttpRequest r;
        r.method = fromStd(req.method);
        r.path = fromStd(req.path);
        r.target = fromStd(req.target);
        r.body = fromStd(req.body);
        r.remotePort = req.remote_port;
        for (const auto &[name, value] : req.headers)
            r.headers.append({fromStd(name), fromStd(value)});

        TFakeHttpReply reply;
        // The handler is copied under the lock and called after it is released. This lets it take
        // its time, and lets it call members that lock the same non-recursive mutex.
        Handler h;
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.append(r);
            changed.notify_all();
            // Queued replies win and are used once each; the handler is asked only when the queue
            // is empty.
            if (!queue.empty()) {
                reply = queue.front();
                queue.pop_front();
            } else if (handler) {
                h = handler;
            } else {
                reply = defaultReply;
            }
        }
        if (h)
            reply = h(r);

        // Example: with delayMs 5000 and stop() after 100 ms, pause returns false at 100 ms. The
        // connection is then shut down instead of being answered, which frees the thread for the
        // join.
        if (reply.delayMs > 0 && !pause(reply.delayMs)) {
            nuksim::ShutDownConnections(req.local_port, req.remote_port);
            return;
        }
        // The connection's own local and remote ports are passed, so the client gets a closed
        // connection with no bytes of answer.
        if (reply.closeWithoutReply) {
            nuksim::ShutDownConnections(req.local_port, req.remote_port);
            return;
        }

        res.status = reply.status;
        for (const auto &hv : reply.headers)
            res.set_header(toStd(hv.first), toStd(hv.second));
        // An empty body skips trickling and is sent the plain way.
        if (reply.trickleBytes > 0 && !reply.body.isEmpty()) {
            // Shared so the body outlives serve, because httplib calls the provider after serve
            // returns.
            const auto body = std::make_shared<std::string>(toStd(reply.body));
            const size_t piece = size_t(reply.trickleBytes);
            const int interval = reply.trickleIntervalMs;
            // httplib calls the provider again with a growing offset until the size is reached,
            // with length as the bytes still left. Example: a 10-byte body with trickleBytes 4 is
            // written as 4, 4 and 2 bytes, with a pause before the second and third writes.
            // Returning false after a stop ends the response.
            res.set_content_provider(body->size(), toStd(reply.contentType),
                                     [this, body, piece, interval](size_t offset, size_t length,
                                                                   httplib::DataSink &sink) {
                                         if (offset > 0 && interval > 0 && !pause(interval))
                                             return false;
                                         const size_t n = std::min(piece, length);
                                         return sink.write(body->data() + offset, n);
                                     });
            return;
        }
        // Here Content-Type is set only for whole bodies; the trickle path passes it to
        // set_content_provider instead.
        if (!reply.contentType.isEmpty())
            res.set_header("Content-Type", toStd(reply.contentType));
        res.body = toStd(reply.body);
    }
};

TnukFakeHttpServer::TnukFakeHttpServer()
    : d(std::make_unique<Impl>())
{
    // A client that gives up mid-answer must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    // Enough threads for many requests that are held in delays at once.
    d->server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // The time-out is in seconds, so an idle kept-alive connection frees its pool thread quickly.
    d->server.set_keep_alive_timeout(1);
    const auto handler
        = [this](const httplib::Request &req, httplib::Response &res) { d->serve(req, res); };
    // The regex matches every path, so each registered method goes to serve.
    const std::string any = ".*";
    d->server.Get(any, handler);
    d->server.Post(any, handler);
    d->server.Put(any, handler);
    d->server.Patch(any, handler);
    d->server.Delete(any, handler);
    d->server.Options(any, handler);

    // Returns the chosen port, or a non-positive value on failure. In that case no thread starts
    // and stop() finds nothing to join.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        return;
    // listen_after_bind blocks on this thread until server.stop().
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // stop() only takes effect once the accept loop runs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // After 10 seconds the constructor returns even if the loop is not yet running.
    while (!d->server.is_running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TnukFakeHttpServer::~TnukFakeHttpServer()
{
    // Safe to reach after an explicit stop(): the thread is no longer joinable, so only stopping
    // is set again.
    stop();
}

void TnukFakeHttpServer::stop()
{
    {
        // Set and announced first, so delays and trickles end at once and their threads are free
        // before the join.
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stopping = true;
        d->changed.notify_all();
    }
    if (d->thread.joinable()) {
        // Until the accept loop runs, stop() would be lost and join wait for ever.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!d->server.is_running() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        d->server.stop();
        // A connection a client keeps open would hold its server thread, and
        // so the join, until the keep-alive time-out.
        nuksim::ShutDownConnections(d->port);
        d->thread.join();
    }
}

bool TnukFakeHttpServer::isListening() const
{
    // False after stop(), because is_running() turns false.
    return d->port > 0 && d->server.is_running();
}

quint16 TnukFakeHttpServer::port() const
{
    return d->port > 0 ? quint16(d->port) : 0;
}

QString TnukFakeHttpServer::url() const
{
    // Gives port 0 in the URL when binding failed.
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void TnukFakeHttpServer::setDefaultReply(const TFakeHttpReply &reply)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->defaultReply = reply;
}

void TnukFakeHttpServer::enqueueReply(const TFakeHttpReply &reply)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // A first-in, first-out queue: each reply answers exactly one later request.
    d->queue.push_back(reply);
}

void TnukFakeHttpServer::setHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // An empty function tests false in serve, so the default reply is used again.
    d->handler = std::move(handler);
}

QList<TFakeHttpRequest> TnukFakeHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return nukUnsharedList(d->received);
}

int TnukFakeHttpServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return int(d->received.size());
}

TFakeHttpRequest TnukFakeHttpServer::lastRequest() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Returns a default-constructed request when nothing has arrived.
    return d->received.isEmpty() ? TFakeHttpRequest() : d->received.last();
}

void TnukFakeHttpServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Leaves the reply queue and handler untouched.
    d->received.clear();
}

bool TnukFakeHttpServer::waitForRequests(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(d->mutex);
    // Counts all recorded requests, not only those after the call. Example: with 2 recorded,
    // waitForRequests(3, …) waits for one more, and waitForRequests(2, …) returns true at once.
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this, count] { return d->received.size() >= count; });
}

quint16 TnukFakeHttpServer::unusedPort()
{
    // Binding to port 0 lets the kernel choose a free port, and getsockname reads it back. The
    // socket is then closed, and any failure gives 0.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    quint16 port = 0;
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}
