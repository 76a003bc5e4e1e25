#pragma once

// A small scriptable tracking server on 127.0.0.1 for the data-manager tests:
// answers each command (the single top-level key of the request) with a
// scripted reply text, can delay a command, and records every request body.
// A second helper, TDroppingServer, accepts connections and closes them at
// once, which the client sees as a transport error.

#include "nukJsonNode.h"

#include <httplib.h>

#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class TMiniTrackingServer
{
public:
    TMiniTrackingServer()
    {
        FServer.Post("/", [this](const httplib::Request &req, httplib::Response &res) {
            const QString body = QString::fromUtf8(req.body.data(), qsizetype(req.body.size()));
            const QString command = CommandOf(body);
            QString reply;
            int delay = 0;
            {
                std::lock_guard<std::mutex> lock(FMutex);
                FBodies << body;
                auto it = FReplies.find(command);
                reply = it != FReplies.end() ? it->second
                                             : QStringLiteral("{\"%1\":\"\"}").arg(command);
                auto d = FDelays.find(command);
                delay = d != FDelays.end() ? d->second : 0;
            }
            if (delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            res.set_content(reply.toStdString(), "application/json");
        });
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        while (!FServer.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        SetReply(QStringLiteral("Ping"), PingReply());
    }

    ~TMiniTrackingServer()
    {
        FServer.stop();
        if (FThread.joinable())
            FThread.join();
    }

    int Port() const { return FPort; }

    static QString PingReply(const QString &state = QStringLiteral("OK"),
                             const QString &guid = QString(), int preparationID = 0)
    {
        return QStringLiteral("{\"Ping\":{\"State\":\"%1\",\"Reason\":\"fine\",\"DatasetGUID\":"
                              "\"%2\",\"PreparationID\":%3,\"RemainingInMS\":0,"
                              "\"DurationInMS\":0}}")
            .arg(state, guid)
            .arg(preparationID);
    }

    void SetReply(const QString &command, const QString &reply)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FReplies[command] = reply;
    }
    void SetDelay(const QString &command, int ms)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FDelays[command] = ms;
    }
    QStringList Bodies() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FBodies;
    }
    QStringList Commands() const
    {
        QStringList out;
        for (const QString &b : Bodies())
            out << CommandOf(b);
        return out;
    }
    int Count(const QString &command) const { return int(Commands().count(command)); }
    void ClearLog()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FBodies.clear();
    }

    static QString CommandOf(const QString &body)
    {
        std::unique_ptr<TJsonNode> root = TJsonNode::parse(body);
        if (!root || !root->isObject() || root->count() == 0)
            return QString();
        return root->keyAt(0);
    }

private:
    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
    mutable std::mutex FMutex;
    std::map<QString, QString> FReplies;
    std::map<QString, int> FDelays;
    QStringList FBodies;
};

// Reads what arrives and then drops the connection without a reply.
class TDroppingServer : public QObject
{
public:
    TDroppingServer()
    {
        FServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = FServer.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    qsizetype length = 0;
                    for (const QByteArray &line : buffer->left(end).split('\n')) {
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    }
                    if (buffer->size() < end + 4 + length)
                        return;
                    ++FConnections;
                    FRequests << QString::fromUtf8(buffer->mid(end + 4, length));
                    s->abort();
                    s->deleteLater();
                });
            }
        });
    }
    int Port() const { return FServer.serverPort(); }
    int Connections() const { return FConnections; }
    const QStringList &Requests() const { return FRequests; }

private:
    QTcpServer FServer;
    int FConnections = 0;
    QStringList FRequests;
};
