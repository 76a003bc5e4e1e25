/*
 * Runs a fake OAuth2 token endpoint and REST API on a loopback port through cpp-httplib, plus two
 * raw-socket ports for time-out tests. Each request enters handle on the server's listening
 * thread, where it is recorded and routed by its decoded path segments. It is then optionally
 * delayed and answered by a canned reply, handleToken or handleApi. All mutable state lives in
 * TState behind m_lock, which the test thread's setters and getters share with the server thread.
 * Grants put tokens into TState, and handleApi checks each bearer token against them.
 */
#include "nukFakeCloudService.h"

#include "nukUnsharedList.h"

#include <QStringList>
#include <QUrl>

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;

// Content type of every JSON reply the fake builds itself; canned replies carry their own.
const char *const kJson = "application/json; charset=utf-8";

QByteArray jsonString(const QString &text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += QByteArray("\\u00") + QByteArray::number(int(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    return out + "\"";
}

// Builds the OAuth2 error body with "error" and "error_description" members, both escaped through
// jsonString.
QByteArray oauthError(const QByteArray &error, const QByteArray &description)
{
    return "{\"error\":" + jsonString(QString::fromUtf8(error))
           + ",\"error_description\":" + jsonString(QString::fromUtf8(description)) + "}";
}

// "%HH" and "+" decoded, as a form decoder does.
QString formDecode(QByteArray raw)
{
    // "+" is replaced before percent-decoding, so an encoded plus survives: "a+b%2B" becomes "a
    // b+".
    raw.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
}

// Keeps order and duplicates, so handleToken's comparison with a fixed list rejects reordered,
// missing, extra or repeated fields alike.
QStringList fieldNames(const QList<QPair<QString, QString>> &form)
{
    QStringList names;
    for (const auto &f : form)
        names << f.first;
    return names;
}

// Returns the first field with that name, or an empty string when there is none.
QString fieldValue(const QList<QPair<QString, QString>> &form, const QString &name)
{
    for (const auto &f : form)
        if (f.first == name)
            return f.second;
    return {};
}

} // namespace

// Everything the test thread and the server thread share; each access goes through m_lock.
struct TnukFakeCloudService::TState
{
    // Client credentials that both grants must present; setClient replaces them.
    QString clientID = QStringLiteral("VelotraAPI");
    QString clientSecret = QStringLiteral("fake-client-secret");
    QMap<QString, QString> users;
    // A negative lifetime gives tokens with no deadline. Zero gives a deadline of the issuing
    // moment, so the token already fails handleApi's check.
    int lifetimeSeconds = 3600;
    TTokenReplyShape shape;
    std::map<TEndpoint, TCannedReply> canned;
    std::map<TEndpoint, int> delays;

    // Access tokens with the moment they run out (nullopt: never).
    std::map<QString, std::optional<Clock::time_point>> accessTokens;
    std::set<QString> refreshTokens; // valid, not yet used
    // Counts issued token pairs; its value is built into every token string.
    int serial = 0;
    QString lastAccess;
    QString lastRefresh;
    int passwordGrants = 0;
    int refreshGrants = 0;

    // Served until setLiveStreamsBody replaces it: an empty item list.
    QByteArray liveStreams = "{\"items\":[]}";
    // Keyed by the decoded data set id and the part number from the request path.
    std::map<std::pair<QString, int>, QByteArray> events;
    std::map<std::pair<QString, int>, QByteArray> heatmaps;

    // Appended only after an answer is built, so with delays the order is completion order, not
    // arrival order.
    QList<TRecordedRequest> log;
};

TnukFakeCloudService::TnukFakeCloudService(int aPort)
    : m_server(std::make_unique<httplib::Server>())
    , m_state(std::make_unique<TState>())
{
    // One catch-all handler serves every GET and POST path; handle does the routing itself.
    auto handler
        = [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    // A failed bind on an explicit port sets -1. Any result of zero or less leaves the server
    // unstarted and makes isRunning false.
    if (aPort > 0)
        m_port = m_server->bind_to_port("127.0.0.1", aPort) ? aPort : -1;
    else
        m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Polls up to 500 × 10 ms = 5 s until the server runs, so a test can send requests as soon as
    // the constructor returns.
    for (int i = 0; i < 500 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TnukFakeCloudService::~TnukFakeCloudService()
{
    // Stopping makes listen_after_bind return, so the join finishes; when no thread was started,
    // nothing is joined.
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

bool TnukFakeCloudService::isRunning() const
{
    return m_port > 0 && m_server->is_running();
}

QString TnukFakeCloudService::baseURL() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}
QString TnukFakeCloudService::identityBaseURL() const
{
    // The three bases differ in their first path segment, which is what handle matches on.
    return baseURL() + "identity/";
}
QString TnukFakeCloudService::liveStreamsBaseURL() const
{
    return baseURL() + "performance/";
}
QString TnukFakeCloudService::pitchRepairBaseURL() const
{
    return baseURL() + "pitchrepair/";
}

void TnukFakeCloudService::setClient(const QString &clientID, const QString &clientSecret)
{
    std::lock_guard g(m_lock);
    m_state->clientID = clientID;
    m_state->clientSecret = clientSecret;
}

void TnukFakeCloudService::addUser(const QString &userName, const QString &password)
{
    std::lock_guard g(m_lock);
    m_state->users.insert(userName, password);
}

void TnukFakeCloudService::setAccessTokenLifetime(int seconds)
{
    std::lock_guard g(m_lock);
    m_state->lifetimeSeconds = seconds;
}

void TnukFakeCloudService::setTokenReplyShape(const TTokenReplyShape &shape)
{
    std::lock_guard g(m_lock);
    m_state->shape = shape;
}

// Passing std::nullopt removes the canned reply, so the endpoint behaves normally again.
void TnukFakeCloudService::setCannedReply(TEndpoint endpoint, std::optional<TCannedReply> reply)
{
    std::lock_guard g(m_lock);
    if (reply)
        m_state->canned[endpoint] = *reply;
    else
        m_state->canned.erase(endpoint);
}

void TnukFakeCloudService::setDelayMs(TEndpoint endpoint, int ms)
{
    std::lock_guard g(m_lock);
    // Zero or a negative value means no delay, because handle only sleeps for a positive one.
    m_state->delays[endpoint] = ms;
}

void TnukFakeCloudService::revokeAccessTokens()
{
    std::lock_guard g(m_lock);
    // Refresh tokens are untouched, so a refresh grant still succeeds after this.
    m_state->accessTokens.clear();
}

void TnukFakeCloudService::setLiveStreamsBody(const QByteArray &json)
{
    std::lock_guard g(m_lock);
    m_state->liveStreams = json;
}

void TnukFakeCloudService::setEventsBody(const QString &dataSetID, int partID,
                                         const QByteArray &json)
{
    std::lock_guard g(m_lock);
    m_state->events[{dataSetID, partID}] = json;
}

void TnukFakeCloudService::setHeatmapBody(const QString &dataSetID, int partID,
                                          const QByteArray &json)
{
    std::lock_guard g(m_lock);
    m_state->heatmaps[{dataSetID, partID}] = json;
}

QList<TnukFakeCloudService::TRecordedRequest> TnukFakeCloudService::requests() const
{
    std::lock_guard g(m_lock);
    // Copies the log while holding the lock, so the caller gets a snapshot taken while the server
    // may still be appending.
    return nukUnsharedList(m_state->log);
}

QList<TnukFakeCloudService::TRecordedRequest>
TnukFakeCloudService::requests(TEndpoint endpoint) const
{
    // Takes no lock itself: requests() already locks, and std::mutex is not recursive.
    QList<TRecordedRequest> out;
    for (const auto &r : requests())
        if (r.endpoint == endpoint)
            out << r;
    return out;
}

int TnukFakeCloudService::passwordGrants() const
{
    std::lock_guard g(m_lock);
    return m_state->passwordGrants;
}

int TnukFakeCloudService::refreshGrants() const
{
    std::lock_guard g(m_lock);
    return m_state->refreshGrants;
}

QString TnukFakeCloudService::lastAccessToken() const
{
    std::lock_guard g(m_lock);
    return m_state->lastAccess;
}

QString TnukFakeCloudService::lastRefreshToken() const
{
    std::lock_guard g(m_lock);
    return m_state->lastRefresh;
}

QList<QPair<QString, QString>> TnukFakeCloudService::ParseForm(const QByteArray &body)
{
    QList<QPair<QString, QString>> out;
    // An empty body gives an empty list.
    if (body.isEmpty())
        return out;
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        // Covers both a pair with no "=" (-1) and one with an empty name (0). Either empties the
        // whole result: "a=1&b" and "a=1&=2" both give {}, while "a=" gives ("a", "").
        if (eq <= 0)
            return {};
        // The body is split before decoding, so an encoded "%26" or "%3D" stays inside its field.
        out.append({formDecode(pair.left(eq)), formDecode(pair.mid(eq + 1))});
    }
    return out;
}

void TnukFakeCloudService::handle(const httplib::Request &req, httplib::Response &res)
{
    TRecordedRequest rec;
    rec.method = QByteArray::fromStdString(req.method);
    rec.target = QByteArray::fromStdString(req.target);
    rec.body = QByteArray::fromStdString(req.body);
    // Header names are lower-cased, so later lookups such as "content-type" match whatever case
    // the client sent.
    for (const auto &[name, value] : req.headers)
        rec.headers.insert(QByteArray::fromStdString(name).toLower(),
                           QByteArray::fromStdString(value));

    // Route on the raw target, one segment at a time, so an id that holds an
    // encoded "/" stays one segment.
    QByteArray path = rec.target;
    const qsizetype q = path.indexOf('?');
    if (q >= 0)
        path.truncate(q);
    // Empty segments are dropped, so "//identity/connect/token/" routes like
    // "/identity/connect/token".
    QStringList seg;
    for (const QByteArray &s : path.split('/'))
        if (!s.isEmpty())
            seg << QString::fromUtf8(QByteArray::fromPercentEncoding(s));

    std::optional<TEndpoint> endpoint;
    // Token needs POST and the others GET; a GET to the token path falls through to 404. For
    // "/performance/api/v1/pitchrepair/X/events/3", seg has 7 entries, seg[4] is "X", seg[5] is
    // "events" and seg[6] is "3".
    if (seg == QStringList{"identity", "connect", "token"} && req.method == "POST")
        endpoint = TEndpoint::Token;
    else if (req.method == "GET" && seg.size() == 4 && seg.at(0) == "performance"
             && seg.mid(1) == QStringList{"api", "v1", "LiveStreams"})
        endpoint = TEndpoint::LiveStreams;
    else if (req.method == "GET" && seg.size() == 7 && seg.at(0) == "performance"
             && seg.mid(1, 3) == QStringList{"api", "v1", "pitchrepair"} && seg.at(5) == "events")
        endpoint = TEndpoint::Events;
    else if (req.method == "GET" && seg.size() == 7 && seg.at(0) == "pitchrepair"
             && seg.mid(1, 3) == QStringList{"api", "v1", "pitchrepair"} && seg.at(5) == "heatmap")
        endpoint = TEndpoint::Heatmap;

    // Unrouted requests are still logged, with endpoint Unknown and status 404.
    if (!endpoint) {
        res.status = 404;
        res.set_content("{\"Code\":\"404\",\"error\":\"Not Found\"}", kJson);
        rec.status = res.status;
        std::lock_guard g(m_lock);
        m_state->log << rec;
        return;
    }
    rec.endpoint = *endpoint;

    int delay = 0;
    {
        std::lock_guard g(m_lock);
        const auto d = m_state->delays.find(*endpoint);
        if (d != m_state->delays.end())
            delay = d->second;
    }
    // The delay is read under the lock but slept outside it, so other requests and the test's
    // setters are not held back.
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));

    std::optional<TCannedReply> canned;
    {
        std::lock_guard g(m_lock);
        const auto c = m_state->canned.find(*endpoint);
        if (c != m_state->canned.end())
            canned = c->second;
    }
    // A canned reply bypasses credential and token checks, so grant counters and issued tokens
    // stay unchanged.
    if (canned) {
        res.status = canned->status;
        res.set_content(canned->body.toStdString(), canned->contentType.toStdString());
    } else if (*endpoint == TEndpoint::Token) {
        handleToken(req, res, rec);
    } else {
        handleApi(*endpoint, seg, req, res, rec);
    }
    rec.status = res.status;
    std::lock_guard g(m_lock);
    m_state->log << rec;
}

// For serial 3 on port 5000 this issues "fakeAT-3-5000" and "fakeRT-3-5000". Including the port
// keeps tokens from two fakes apart.
QByteArray TnukFakeCloudService::issueTokens()
{
    TState &s = *m_state;
    ++s.serial;
    // Shaped like real tokens: letters, digits, "-" and "_", no quotes.
    const QString access = QStringLiteral("fakeAT-%1-%2").arg(s.serial).arg(m_port);
    const QString refresh = QStringLiteral("fakeRT-%1-%2").arg(s.serial).arg(m_port);
    std::optional<Clock::time_point> until;
    if (s.lifetimeSeconds >= 0)
        until = Clock::now() + std::chrono::seconds(s.lifetimeSeconds);
    // Earlier access tokens stay valid; each grant only adds one.
    s.accessTokens[access] = until;
    s.lastAccess = access;
    // Without a refresh token in the shape, lastRefresh keeps the previous grant's value.
    if (s.shape.withRefreshToken) {
        s.refreshTokens.insert(refresh);
        s.lastRefresh = refresh;
    }

    QByteArray body = "{\"access_token\":" + jsonString(access);
    // expiresInJson goes in as raw JSON text, unquoted, so a test can send a string or a malformed
    // value. Otherwise the lifetime is sent, even when negative.
    if (s.shape.withExpiresIn)
        body += ",\"expires_in\":"
                + (s.shape.expiresInJson.isEmpty() ? QByteArray::number(s.lifetimeSeconds)
                                                   : s.shape.expiresInJson);
    body += ",\"token_type\":" + jsonString(QString::fromUtf8(s.shape.tokenType));
    if (s.shape.withRefreshToken)
        body += ",\"refresh_token\":" + jsonString(refresh);
    if (s.shape.withIdToken)
        body += ",\"id_token\":" + jsonString(QStringLiteral("fakeID-%1").arg(s.serial));
    // The reply's scope is fixed and lists offline_access, although the password grant must ask
    // for exactly "api performance".
    body += ",\"scope\":\"api performance offline_access\"}";
    return body;
}

void TnukFakeCloudService::handleToken(const httplib::Request &req, httplib::Response &res,
                                       TRecordedRequest &rec)
{
    auto fail = [&res](int status, const QByteArray &error, const QByteArray &description) {
        res.status = status;
        res.set_content(oauthError(error, description).toStdString(), kJson);
    };

    // A missing header reads as empty and fails. "application/x-www-form-urlencoded;
    // charset=utf-8" passes because only the prefix is checked.
    if (!rec.headers.value("content-type").startsWith("application/x-www-form-urlencoded"))
        return fail(400, "invalid_request", "form body expected");
    const auto form = ParseForm(QByteArray::fromStdString(req.body));
    const QString grant = fieldValue(form, QStringLiteral("grant_type"));

    // The lock is taken only after parsing and stays held through issueTokens, which needs it.
    std::lock_guard g(m_lock);
    TState &s = *m_state;
    if (grant == QLatin1String("password")) {
        // The exact order is required: a body with correct values but scope before client_id still
        // fails as invalid_request.
        if (fieldNames(form)
            != QStringList{"grant_type", "username", "password", "client_id", "client_secret",
                           "scope"})
            return fail(400, "invalid_request", "unexpected fields in the password grant");
        if (fieldValue(form, "client_id") != s.clientID
            || fieldValue(form, "client_secret") != s.clientSecret)
            return fail(401, "invalid_client", "unknown client");
        if (fieldValue(form, "scope") != QLatin1String("api performance"))
            return fail(400, "invalid_scope", "scope not allowed");
        const QString user = fieldValue(form, "username");
        // An unknown user and a wrong password give the same error.
        if (!s.users.contains(user) || s.users.value(user) != fieldValue(form, "password"))
            return fail(400, "invalid_grant", "invalid_username_or_password");
        ++s.passwordGrants;
        res.status = 200;
        res.set_content(issueTokens().toStdString(), kJson);
        return;
    }
    if (grant == QLatin1String("refresh_token")) {
        // A refresh grant may carry no scope field.
        if (fieldNames(form)
            != QStringList{"grant_type", "refresh_token", "client_id", "client_secret"})
            return fail(400, "invalid_request", "unexpected fields in the refresh grant");
        if (fieldValue(form, "client_id") != s.clientID
            || fieldValue(form, "client_secret") != s.clientSecret)
            return fail(401, "invalid_client", "unknown client");
        const QString refresh = fieldValue(form, "refresh_token");
        // One use only: a refresh token is spent by the grant that uses it.
        if (s.refreshTokens.erase(refresh) == 0)
            return fail(400, "invalid_grant", "refresh token unknown or used");
        // Each successful refresh issues a new refresh token alongside the new access token.
        ++s.refreshGrants;
        res.status = 200;
        res.set_content(issueTokens().toStdString(), kJson);
        return;
    }
    // A missing grant_type reads as empty and lands here.
    fail(400, "unsupported_grant_type", "grant type not supported");
}

void TnukFakeCloudService::handleApi(TEndpoint endpoint, const QStringList &segments,
                                     const httplib::Request &, httplib::Response &res,
                                     TRecordedRequest &rec)
{
    // The lock is held for the whole lookup, so token revocation or a body change cannot
    // interleave with it.
    std::lock_guard g(m_lock);
    TState &s = *m_state;

    const QByteArray auth = rec.headers.value("authorization");
    bool authorised = false;
    // The "Bearer " prefix is case-sensitive and the token must match exactly. It stays valid
    // while now is strictly before its deadline.
    if (auth.startsWith("Bearer ")) {
        const QString token = QString::fromUtf8(auth.mid(7));
        const auto t = s.accessTokens.find(token);
        authorised = t != s.accessTokens.end() && (!t->second || Clock::now() < *t->second);
    }
    // Missing, unknown, expired and revoked tokens all get the same 401.
    if (!authorised) {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        res.set_content("{\"Code\":\"401\",\"error\":\"Unauthorized\"}", kJson);
        return;
    }

    if (endpoint == TEndpoint::LiveStreams) {
        res.status = 200;
        res.set_content(s.liveStreams.toStdString(), kJson);
        return;
    }
    bool partOk = false;
    // segments[4] is the data set id and segments[6] the part. A part that is not an integer, such
    // as "3x", gets the same 404 as an unknown one.
    const int part = segments.at(6).toInt(&partOk);
    const auto &store = endpoint == TEndpoint::Events ? s.events : s.heatmaps;
    const auto found = partOk ? store.find({segments.at(4), part}) : store.end();
    if (found == store.end()) {
        res.status = 404;
        res.set_content("{\"Code\":\"NotFound\",\"error\":\"no such data set or part\"}", kJson);
        return;
    }
    res.status = 200;
    res.set_content(found->second.toStdString(), kJson);
}

// --- TnukUnresponsivePort -------------------------------------------------------

TnukUnresponsivePort::TnukUnresponsivePort()
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listenFd < 0)
        return;
    // Port 0 lets the kernel pick a free one, which getsockname reads back. If any step fails,
    // m_port stays 0.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    // A backlog of 0 keeps the accept queue as small as the kernel allows, so the fillers below
    // fill it.
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::listen(m_listenFd, 0) != 0
        || ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return;
    m_port = ntohs(addr.sin_port);
    // Fill the accept queue; once it is full, further SYNs are dropped and a
    // client's connect hangs. The fillers themselves may stay half-open.
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            break;
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        // The fillers stay open until the destructor, keeping the queue full for the object's
        // whole life.
        m_fillers << fd;
    }
    // Gives the non-blocking connects time to complete before the port is handed out.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TnukUnresponsivePort::~TnukUnresponsivePort()
{
    // Fillers are closed before the listening socket.
    for (const int fd : m_fillers)
        ::close(fd);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

TnukSilentPort::TnukSilentPort()
{
    // Same setup as TnukUnresponsivePort but without fillers, and accept is never called.
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listenFd < 0)
        return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    // Room for every connection a test makes: the kernel completes them in
    // the queue, and nothing ever takes them out of it.
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::listen(m_listenFd, 64) != 0
        || ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return;
    // Stays 0 when any socket step failed, which a test can check before using the port.
    m_port = ntohs(addr.sin_port);
}

TnukSilentPort::~TnukSilentPort()
{
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}
