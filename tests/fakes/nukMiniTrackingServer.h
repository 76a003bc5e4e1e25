#pragma once

// A small scriptable tracking server on 127.0.0.1 for the data-manager tests:
// answers each command (the single top-level key of the request) with a
// scripted reply text, can delay a command, and records every request body.
// A second helper, TDroppingServer, reads each request and closes the
// connection without a reply, which the client sees as a transport error.
// Both stand on TnukFakeHttpServer, which serves from threads of its own.

#include "nukFakeHttpServer.h"

#include <QString>
#include <QStringList>

#include <map>
#include <mutex>

class TMiniTrackingServer
{
public:
    TMiniTrackingServer();

    // 0 when no port could be bound.
    int Port() const { return FServer.port(); }

    static QString PingReply(const QString &state = QStringLiteral("OK"),
                             const QString &guid = QString(), int preparationID = 0);

    void SetReply(const QString &command, const QString &reply);
    void SetDelay(const QString &command, int ms);
    // The next aCount requests of the command are read and their connections
    // closed without a byte of answer.
    void DropNext(const QString &command, int aCount = 1);
    QStringList Bodies() const;
    QStringList Commands() const;
    int Count(const QString &command) const { return int(Commands().count(command)); }
    void ClearLog() { FServer.clearRequests(); }

    static QString CommandOf(const QString &body);

private:
    TFakeHttpReply Answer(const TFakeHttpRequest &request);

    mutable std::mutex FMutex;
    std::map<QString, QString> FReplies;
    std::map<QString, int> FDelays;
    std::map<QString, int> FDrops;
    // Last, so it stops serving before the scripts above go.
    TnukFakeHttpServer FServer;
};

class TDroppingServer
{
public:
    TDroppingServer() { FServer.setDefaultReply(TFakeHttpReply::closed()); }

    int Port() const { return FServer.port(); }
    int Connections() const { return FServer.requestCount(); }
    // The request bodies, in the order they came.
    QStringList Requests() const;

private:
    TnukFakeHttpServer FServer;
};
