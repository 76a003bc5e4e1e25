#include "nukHttpClient.h"

#include <QHostAddress>
#include <QUrl>

#include <curl/curl.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

struct CurlDeleter
{
    void operator()(CURL *h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter
{
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

// The exchanges under way, so that a cancellation can wake their waits at once
// instead of letting them notice it at their next periodic check.
std::mutex g_runningMutex;
std::vector<CURLM *> g_running;

class TRunning
{
public:
    explicit TRunning(CURLM *aMulti)
        : FMulti(aMulti)
    {
        std::lock_guard lock(g_runningMutex);
        g_running.push_back(FMulti);
    }
    ~TRunning()
    {
        std::lock_guard lock(g_runningMutex);
        g_running.erase(std::find(g_running.begin(), g_running.end(), FMulti));
    }
    TRunning(const TRunning &) = delete;
    TRunning &operator=(const TRunning &) = delete;

private:
    CURLM *FMulti;
};

struct MultiDeleter
{
    void operator()(CURLM *m) const { curl_multi_cleanup(m); }
};

// The connections this thread's exchanges asked to keep: its exchanges run in
// this multi handle, whose connection cache outlives each of them, and the
// thread's end closes them.
class TKeptConnections
{
public:
    CURLM *Multi()
    {
        if (!FMulti) {
            FMulti.reset(curl_multi_init());
            // The tracking server and the other servers pinged; no more stay
            // open at a time.
            if (FMulti)
                curl_multi_setopt(FMulti.get(), CURLMOPT_MAXCONNECTS, 4L);
        }
        return FMulti.get();
    }

private:
    std::unique_ptr<CURLM, MultiDeleter> FMulti;
};

thread_local TKeptConnections t_kept;

// A kept connection to a server that vanished without closing it (its host
// off the network) would wait for the whole response time-out before a reply
// that never comes; a request the peer has not even received within the
// connect time-out fails the connection instead, as a new connection's
// connect would have failed. A slow server is not affected: its system takes
// the request at once and the wait for the answer is not bounded here.
struct TSocketSetup
{
    unsigned int unacknowledgedMs = 0;
};

int onSocket(void *userdata, curl_socket_t fd, curlsocktype purpose)
{
    const auto *setup = static_cast<const TSocketSetup *>(userdata);
    if (purpose == CURLSOCKTYPE_IPCXN && setup->unacknowledgedMs > 0)
        setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &setup->unacknowledgedMs,
                   sizeof setup->unacknowledgedMs);
    return CURL_SOCKOPT_OK;
}

// A kept connection can die after the request went out on it: the server
// took the request and closed without a word. libcurl then sends the request
// again on a new connection of its own accord, so the server would get it
// twice. The second send is refused, and the exchange fails as the first
// one did.
struct TSendOnce
{
    int sends = 0;
    bool refusedAgain = false;
};

int onPrerequest(void *userdata, char *, char *, int, int)
{
    auto *once = static_cast<TSendOnce *>(userdata);
    if (++once->sends == 1)
        return CURL_PREREQFUNC_OK;
    once->refusedAgain = true;
    return CURL_PREREQFUNC_ABORT;
}

// The flag of the innermost THttpCancelScope of this thread.
thread_local const std::atomic<bool> *t_cancelled = nullptr;

// The response time-out and the cancel flag: curl calls this at least about
// once a second, also while nothing moves or it still connects, so an idle
// exchange ends within a second of the limit and a cancelled one within a
// second of the flag.
struct Watchdog
{
    std::chrono::milliseconds limit;
    const std::atomic<bool> *cancelled = nullptr;
    std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
    curl_off_t moved = 0;
    bool expired = false;
    bool wasCancelled = false;

    bool cancelNow()
    {
        wasCancelled = cancelled && cancelled->load();
        return wasCancelled;
    }
};

struct Sink
{
    QByteArray *data;
    qint64 limit;
    const std::function<bool(qint64)> &reserve;
    Watchdog &watchdog;
    bool overflow = false;
    qint64 refusedBytes = 0;
};

size_t writeBody(char *ptr, size_t size, size_t nmemb, void *userdata)
{
    auto *sink = static_cast<Sink *>(userdata);
    const size_t n = size * nmemb;
    const qint64 needed = sink->data->size() + qint64(n);
    if (needed > sink->limit) {
        sink->overflow = true;
        return 0;
    }
    if (sink->reserve && needed > sink->data->capacity()) {
        // The buffer grows in steps the caller knows of, so its budget counts
        // what is allocated, not only what arrived.
        // While the bytes move, the old buffer and the new one are both held.
        const qint64 held = sink->data->capacity();
        const qint64 grown = std::min(sink->limit, std::max(needed, 2 * held));
        if (!sink->reserve(held + grown)) {
            sink->refusedBytes = grown;
            return 0;
        }
        sink->data->reserve(qsizetype(grown));
        sink->reserve(grown); // less: given back at once
        // Waiting for memory is no silence of the server.
        sink->watchdog.lastMove = std::chrono::steady_clock::now();
    }
    sink->data->append(ptr, qsizetype(n));
    return n;
}

int onProgress(void *userdata, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto *w = static_cast<Watchdog *>(userdata);
    if (w->cancelNow())
        return 1;
    const auto now = std::chrono::steady_clock::now();
    if (dlnow + ulnow != w->moved) {
        w->moved = dlnow + ulnow;
        w->lastMove = now;
        return 0;
    }
    if (now - w->lastMove >= w->limit) {
        w->expired = true;
        return 1;
    }
    return 0;
}

// curl_easy_perform, run through a multi handle whose wait a cancellation
// can end at once (HttpWakeExchanges): the easy interface notices a set flag
// only at its next progress call, up to a second later.
// With aKeep the thread's own multi handle runs it, so that its connection
// stays for the thread's next exchange.
CURLcode Perform(CURL *aEasy, Watchdog &aWatchdog, bool aKeep)
{
    std::unique_ptr<CURLM, MultiDeleter> own;
    CURLM *multi = aKeep ? t_kept.Multi() : nullptr;
    if (!multi) {
        own.reset(curl_multi_init());
        multi = own.get();
    }
    if (!multi)
        return curl_easy_perform(aEasy);
    if (curl_multi_add_handle(multi, aEasy) != CURLM_OK)
        return curl_easy_perform(aEasy);
    CURLcode result = CURLE_OK;
    {
        const TRunning running(multi);
        int stillRunning = 1;
        while (stillRunning > 0) {
            if (curl_multi_perform(multi, &stillRunning) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            if (stillRunning == 0)
                break;
            // Checked after the registration above, so a flag set before the
            // wait either is seen here or wakes the wait.
            if (aWatchdog.cancelNow()) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            // curl shortens the wait to its own next time-out; at least once a
            // second the watchdog looks at the idle time.
            if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
        }
        if (stillRunning == 0) {
            int left = 0;
            while (CURLMsg *msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == aEasy)
                    result = msg->data.result;
            }
        }
    }
    // A transfer cut off before its end takes its connection with it; only a
    // finished one is kept.
    curl_multi_remove_handle(multi, aEasy);
    return result;
}

QByteArray withoutLineBreaks(QByteArray text)
{
    text.removeIf([](char ch) { return ch == '\r' || ch == '\n'; });
    return text;
}

} // namespace

THttpCancelScope::THttpCancelScope(const std::atomic<bool> &aCancelled)
    : FPrevious(std::exchange(t_cancelled, &aCancelled))
{}

THttpCancelScope::~THttpCancelScope()
{
    t_cancelled = FPrevious;
}

void HttpWakeExchanges()
{
    std::lock_guard lock(g_runningMutex);
    for (CURLM *multi : g_running)
        curl_multi_wakeup(multi);
}

void HttpGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsLoopbackUrl(const QString &url)
{
    const QUrl u(url);
    const QString host = u.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress addr;
    return addr.setAddress(host) && addr.isLoopback();
}

QByteArray CharsetOfContentType(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts.at(i).trimmed();
        if (p.size() > 8 && p.left(8).toLower() == "charset=") {
            QByteArray v = p.mid(8).trimmed();
            if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
                v = v.mid(1, v.size() - 2);
            return v;
        }
    }
    return {};
}

THttpReply HttpExchange(const THttpRequest &request)
{
    HttpGlobalInit();
    THttpReply reply;
    std::unique_ptr<CURL, CurlDeleter> h(curl_easy_init());
    if (!h) {
        reply.error = QStringLiteral("could not create an HTTP handle");
        return reply;
    }
    CURL *c = h.get();
    char errbuf[CURL_ERROR_SIZE] = {};
    // Credentials travel only through user and password, under the rules below;
    // a user part in the URL itself is dropped.
    QByteArray url = request.url.toUtf8();
    if (const QUrl parsed(request.url); !parsed.userInfo().isEmpty())
        url = parsed.toString(QUrl::RemoveUserInfo).toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    // Signals and multi-threaded resolving do not mix.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeoutMs));
    // curl's own low-speed check averages over several seconds and so overshoots
    // a short limit by far; the watchdog measures the idle time itself.
    Watchdog watchdog{std::chrono::milliseconds(std::max(1, request.responseTimeoutMs)),
                      t_cancelled};
    if (watchdog.cancelNow()) {
        reply.cancelled = true;
        reply.error = QStringLiteral("cancelled before it was sent");
        return reply;
    }
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &watchdog);
    if (!request.useProxy)
        curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    const TSocketSetup socketSetup{request.keepConnection ? unsigned(request.connectTimeoutMs)
                                                          : 0U};
    TSendOnce sendOnce;
    if (request.keepConnection) {
        curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, onSocket);
        curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, &socketSetup);
        curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, onPrerequest);
        curl_easy_setopt(c, CURLOPT_PREREQDATA, &sendOnce);
    }

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto addHeader = [&headers](const QByteArray &line) {
        headers.reset(curl_slist_append(headers.release(), line.constData()));
    };
    // curl would otherwise wait for "100 Continue" before sending larger bodies.
    addHeader("Expect:");
    for (const auto &hv : request.headers)
        addHeader(withoutLineBreaks(hv.first) + ": " + withoutLineBreaks(hv.second));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    if (request.method == THttpRequest::Method::Post) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    QByteArray user;
    QByteArray password;
    const bool secure = request.url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
                        || IsLoopbackUrl(request.url);
    if (!request.user.isEmpty() && !request.password.isEmpty() && secure) {
        user = request.user.toUtf8();
        password = request.password.toUtf8();
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_ANY));
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }

    Sink sink{&reply.body, request.maxReplyBytes, request.reserveReplyBytes, watchdog};
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);

    const CURLcode rc = Perform(c, watchdog, request.keepConnection);
    if (sink.overflow) {
        reply.error = QStringLiteral("reply larger than %1 bytes").arg(request.maxReplyBytes);
        reply.body.clear();
        return reply;
    }
    if (watchdog.wasCancelled) {
        reply.cancelled = true;
        reply.error = QStringLiteral("cancelled: its owner is closing");
        reply.body.clear();
        return reply;
    }
    if (sendOnce.refusedAgain) {
        // What the same request on a new connection would have reported.
        reply.error = QStringLiteral("Empty reply from server: the kept connection was closed "
                                     "after the request");
        reply.body.clear();
        return reply;
    }
    if (sink.refusedBytes > 0) {
        reply.error
            = QStringLiteral("reply refused: %1 bytes of it do not fit in the memory budget")
                  .arg(sink.refusedBytes);
        reply.body.clear();
        return reply;
    }
    if (watchdog.expired) {
        reply.error = QStringLiteral("Operation timed out: no data for %1 ms")
                          .arg(request.responseTimeoutMs);
        reply.body.clear();
        return reply;
    }
    if (rc != CURLE_OK) {
        reply.error = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc));
        reply.body.clear();
        return reply;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    char *ct = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct)
        reply.contentType = QByteArray(ct);
    reply.ok = true;
    return reply;
}
