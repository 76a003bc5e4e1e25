#pragma once

#include "nukSimState.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

namespace nuksim {

// One request as it arrived: the raw body, the command named by its single
// pair (empty when the body is no JSON object with one pair), and when.
struct TSimRequest
{
    QByteArray body;
    QString command;
    QByteArray path;
    QByteArray contentType;
    qint64 arrivalMs = 0; // wall clock, ms since the epoch
};

// Ways a reply can go wrong, for tests of the client's error paths.
enum class TSimFailure {
    None,
    Delay,           // answer normally after delayMs
    CloseConnection, // send the headers, then drop the connection mid-body
    Malformed,       // answer with a body that is no JSON
    Silent,          // hold the connection without an answer (until released or stopped)
    Drop,            // take the request in, apply nothing and close without a byte of answer
};

struct TSimFailureRule
{
    TSimFailure kind = TSimFailure::None;
    int delayMs = 0;
    int remaining = -1; // how many requests it applies to; -1 for all
};

// A tracking server on loopback that speaks the JSON-over-HTTP protocol of the
// installation: every POST carries one JSON object whose single pair names the
// command; the reply is a JSON object keyed by command names. The answers are
// written from a TSimState that callers change under the server's lock, and
// the commands that change things (recording, exercises, markers, pitch
// events...) change that state as a real installation would.
//
// The HTTP server runs on threads of its own, so a Qt event loop in the same
// process is never needed to answer.
class TSimTrackingServer
{
public:
    TSimTrackingServer();
    // A class overriding applyCommand calls stop() in its own destructor, so
    // no worker thread is inside a virtual call while the object is torn down.
    virtual ~TSimTrackingServer();
    TSimTrackingServer(const TSimTrackingServer &) = delete;
    TSimTrackingServer &operator=(const TSimTrackingServer &) = delete;

    // Listens on host (a loopback address) and port; port 0 picks a free one.
    // Returns false when the address cannot be bound. A stopped server can be
    // started again (also on the port it had, to bring a "dead" server back).
    bool start(const QString &host = QStringLiteral("127.0.0.1"), int port = 0);
    void stop();
    bool isRunning() const;
    int port() const { return m_port; }
    QString host() const { return m_host; }
    QString url() const;

    // The state, changed or read under the lock.
    template <typename F> auto withState(F &&f)
    {
        std::lock_guard lock(m_mutex);
        return f(m_state);
    }
    TSimState state() const;
    void setState(const TSimState &s);

    // Replies that do not follow the state. command "*" stands for every command.
    // The value of the command's pair, given as JSON text.
    void setReplyValue(const QString &command, const QByteArray &json);
    // The whole reply body, sent as it stands.
    void setReplyBody(const QString &command, const QByteArray &body);
    // Further pairs in the reply of a command, before or after the command's own.
    void addExtraPair(const QString &command, const QString &key, const QByteArray &json,
                      bool before = false);
    // Content type of the replies (default "application/json; charset=utf-8").
    void setReplyContentType(const QByteArray &contentType);
    void clearReplyOverrides();

    void setFailure(const QString &command, TSimFailure kind, int delayMs = 0, int count = -1);
    void clearFailures();
    // Answers pings as usual and drops every other request (TSimFailure::Drop),
    // as a server does whose commands never get through. Failure rules are
    // not looked at meanwhile.
    void setPingOnly(bool on);
    // Lets every silent request end (their connections are closed unanswered).
    void releaseSilent();
    // How long a silent request holds its connection at most (default 30 s).
    void setSilentLimitMs(int ms);

    // Every request received, in arrival order.
    QList<TSimRequest> requests() const;
    QList<TSimRequest> requests(const QString &command) const;
    int requestCount(const QString &command = QString()) const;
    QByteArray lastBody(const QString &command = QString()) const;
    void clearRequests();

    // Called on the server's thread for each request after its reply is made.
    void setRequestObserver(std::function<void(const TSimRequest &, const QByteArray &reply)> f);

protected:
    // Applies a command to the state and gives the value of its reply pair;
    // called with the lock held. Override to add behaviour; the base covers
    // every command of the protocol.
    virtual QByteArray applyCommand(const QString &command, const QJsonValue &argument,
                                    TSimState &state);

private:
    struct TExtraPair
    {
        QString key;
        QByteArray json;
        bool before = false;
    };
    struct THandled
    {
        QByteArray body;
        TSimFailureRule failure;
    };

    THandled handle(const TSimRequest &request);
    TSimFailureRule takeFailure(const QString &command);
    void waitSilently();

    mutable std::mutex m_mutex;
    TSimState m_state;
    QList<TSimRequest> m_requests;
    std::map<QString, QByteArray> m_replyValues;
    std::map<QString, QByteArray> m_replyBodies;
    std::map<QString, QList<TExtraPair>> m_extraPairs;
    std::map<QString, TSimFailureRule> m_failures;
    bool m_pingOnly = false;
    QByteArray m_contentType = "application/json; charset=utf-8";
    std::function<void(const TSimRequest &, const QByteArray &)> m_observer;

    std::mutex m_silentMutex;
    std::condition_variable m_silentCv;
    quint64 m_silentGeneration = 0;
    int m_silentLimitMs = 30000;

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    QString m_host;
    int m_port = 0;
};

// Helpers for command arguments: numbers arrive as JSON numbers or as strings.
int argInt(const QJsonValue &object, const char *key, int def = 0);
qint64 argInt64(const QJsonValue &object, const char *key, qint64 def = 0);
QString argText(const QJsonValue &object, const char *key);
// A time stamp of the form yyyy-mm-ddThh:nn:ss.zzzZ (local time despite the Z)
// as ms since the epoch; 0 when it cannot be read.
qint64 localStampToEpochMs(const QString &text);
QString newGuid(); // without braces

} // namespace nuksim
