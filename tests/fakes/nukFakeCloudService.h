#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// A stand-in for the cloud pitch-repair service on 127.0.0.1 and a free port:
// the identity service with its OAuth2 token endpoint (password and
// refresh-token grants) and the REST API of live streams, events and heatmaps.
// It follows the service's wire formats, not what the client happens to send:
// grant bodies are checked field by field, refresh tokens can be used once,
// access tokens run out, and every API call needs a valid bearer token.
//
// The three base addresses are distinct, so a test sees which one a request used:
//   identityBaseURL()   + "connect/token"
//   liveStreamsBaseURL() + "api/v1/LiveStreams", "api/v1/pitchrepair/<id>/events/<part>"
//   pitchRepairBaseURL() + "api/v1/pitchrepair/<id>/heatmap/<part>"
class TnukFakeCloudService
{
public:
    enum class TEndpoint { Unknown, Token, LiveStreams, Events, Heatmap };

    // How the token endpoint shapes a successful reply.
    struct TTokenReplyShape
    {
        bool withRefreshToken = true;
        bool withExpiresIn = true;
        bool withIdToken = false;
        // The "expires_in" member as JSON text; empty gives the lifetime below.
        QByteArray expiresInJson;
        QByteArray tokenType = "Bearer";
    };

    // A canned answer that replaces the endpoint's normal behaviour.
    struct TCannedReply
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json; charset=utf-8";
    };

    // One request as it arrived.
    struct TRecordedRequest
    {
        TEndpoint endpoint = TEndpoint::Unknown;
        QByteArray method;
        QByteArray target; // raw request target, percent-encoding kept
        QByteArray body;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        int status = 0;                       // what the fake answered
    };

    // aPort 0 takes a free port.
    explicit TnukFakeCloudService(int aPort = 0);
    ~TnukFakeCloudService();
    TnukFakeCloudService(const TnukFakeCloudService &) = delete;
    TnukFakeCloudService &operator=(const TnukFakeCloudService &) = delete;

    bool isRunning() const;
    int port() const { return m_port; }
    QString baseURL() const;
    QString identityBaseURL() const;
    QString liveStreamsBaseURL() const;
    QString pitchRepairBaseURL() const;

    // --- configuration ----------------------------------------------------
    void setClient(const QString &clientID, const QString &clientSecret);
    void addUser(const QString &userName, const QString &password);
    // Seconds an issued access token stays valid (and the "expires_in" sent).
    void setAccessTokenLifetime(int seconds);
    void setTokenReplyShape(const TTokenReplyShape &shape);
    // Replaces every answer of an endpoint until cleared (std::nullopt).
    void setCannedReply(TEndpoint endpoint, std::optional<TCannedReply> reply);
    // Holds every answer of an endpoint back this long.
    void setDelayMs(TEndpoint endpoint, int ms);
    // Invalidates every access token issued so far (refresh tokens stay valid).
    void revokeAccessTokens();

    // Bodies served to an authorised GET. Events and heatmaps are keyed by the
    // data set id as it arrives in the path (decoded) and the part number.
    void setLiveStreamsBody(const QByteArray &json);
    void setEventsBody(const QString &dataSetID, int partID, const QByteArray &json);
    void setHeatmapBody(const QString &dataSetID, int partID, const QByteArray &json);

    // --- inspection -------------------------------------------------------
    QList<TRecordedRequest> requests() const;
    QList<TRecordedRequest> requests(TEndpoint endpoint) const;
    int passwordGrants() const;
    int refreshGrants() const;
    // The newest tokens issued, empty before the first grant.
    QString lastAccessToken() const;
    QString lastRefreshToken() const;

    // Splits a form body at "&" and "=", decoding "%HH" and "+". The fields keep
    // their order. Empty when the body is not form-shaped.
    static QList<QPair<QString, QString>> ParseForm(const QByteArray &body);

private:
    struct TState;

    void handle(const httplib::Request &req, httplib::Response &res);
    void handleToken(const httplib::Request &req, httplib::Response &res, TRecordedRequest &rec);
    void handleApi(TEndpoint endpoint, const QStringList &segments, const httplib::Request &req,
                   httplib::Response &res, TRecordedRequest &rec);
    QByteArray issueTokens(); // called with the lock held

    std::unique_ptr<httplib::Server> m_server;
    std::unique_ptr<TState> m_state;
    mutable std::mutex m_lock;
    std::thread m_thread;
    int m_port = 0;
};

// A loopback port that takes no connection: its listen queue is full and it
// never accepts, so a connect waits until the client gives up. For time-out
// tests without traffic beyond 127.0.0.1.
class TnukUnresponsivePort
{
public:
    TnukUnresponsivePort();
    ~TnukUnresponsivePort();
    TnukUnresponsivePort(const TnukUnresponsivePort &) = delete;
    TnukUnresponsivePort &operator=(const TnukUnresponsivePort &) = delete;

    int port() const { return m_port; }

private:
    int m_listenFd = -1;
    QList<int> m_fillers;
    int m_port = 0;
};

// A loopback port that takes every connection and never answers: the
// connection is made, the request goes out, and no byte comes back, as with
// a service that hangs. For tests of waits that must not hold the window.
class TnukSilentPort
{
public:
    TnukSilentPort();
    ~TnukSilentPort();
    TnukSilentPort(const TnukSilentPort &) = delete;
    TnukSilentPort &operator=(const TnukSilentPort &) = delete;

    int port() const { return m_port; }

private:
    int m_listenFd = -1;
    int m_port = 0;
};
