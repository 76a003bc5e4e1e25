/*
 * Answers a tracking client by command on top of TnukFakeHttpServer. The command is the key of the
 * JSON body, and per-command replies, delays and dropped connections decide the answer. Answer
 * runs on the server's threads while tests call the setters, so every map is guarded by FMutex.
 */
#include "nukMiniTrackingServer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Decodes each body as UTF-8, keeping the order of the request log.
QStringList bodiesOf(const QList<TFakeHttpRequest> &requests)
{
    QStringList bodies;
    bodies.reserve(requests.size());
    for (const TFakeHttpRequest &r : requests)
        bodies << QString::fromUtf8(r.body);
    return bodies;
}

} // namespace

TMiniTrackingServer::TMiniTrackingServer()
{
    // The Ping reply is in place before the handler is installed, so even the first request gets
    // it.
    SetReply(QStringLiteral("Ping"), PingReply());
    FServer.setHandler([this](const TFakeHttpRequest &request) { return Answer(request); });
}

TFakeHttpReply TMiniTrackingServer::Answer(const TFakeHttpRequest &request)
{
    // Parsed outside the lock, which then covers only the map lookups.
    const QString command = CommandOf(QString::fromUtf8(request.body));
    std::lock_guard<std::mutex> lock(FMutex);
    // Example: DropNext("Ping", 2) closes the next two Ping requests and answers the third. An
    // entry that reaches 0 stays in the map but is ignored.
    if (const auto drop = FDrops.find(command); drop != FDrops.end() && drop->second > 0) {
        --drop->second;
        return TFakeHttpReply::closed();
    }
    const auto reply = FReplies.find(command);
    // An unknown command gets {"<command>":""}. A body that is not a JSON object gives an empty
    // command and so {"":""}.
    TFakeHttpReply answer = TFakeHttpReply::json(
        (reply != FReplies.end() ? reply->second : QStringLiteral("{\"%1\":\"\"}").arg(command))
            .toUtf8());
    // A delay stays in effect for every later request of that command until it is set again.
    if (const auto delay = FDelays.find(command); delay != FDelays.end())
        answer.delayMs = delay->second;
    return answer;
}

// Example: PingReply("OK", "G", 2) gives State "OK", DatasetGUID "G" and PreparationID 2. The
// later .arg fills %3 because %1 and %2 are already used.
QString TMiniTrackingServer::PingReply(const QString &state, const QString &guid, int preparationID)
{
    return QStringLiteral("{\"Ping\":{\"State\":\"%1\",\"Reason\":\"fine\",\"DatasetGUID\":"
                          "\"%2\",\"PreparationID\":%3,\"RemainingInMS\":0,"
                          "\"DurationInMS\":0}}")
        .arg(state, guid)
        .arg(preparationID);
}

void TMiniTrackingServer::SetReply(const QString &command, const QString &reply)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FReplies[command] = reply;
}

void TMiniTrackingServer::SetDelay(const QString &command, int ms)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FDelays[command] = ms;
}

void TMiniTrackingServer::DropNext(const QString &command, int aCount)
{
    std::lock_guard<std::mutex> lock(FMutex);
    // Replaces any count still pending for that command rather than adding to it.
    FDrops[command] = aCount;
}

QStringList TMiniTrackingServer::Bodies() const
{
    return bodiesOf(FServer.requests());
}

// Yields one entry per request, with an empty string for bodies that are not JSON objects.
QStringList TMiniTrackingServer::Commands() const
{
    QStringList out;
    for (const QString &b : Bodies())
        out << CommandOf(b);
    return out;
}

QString TMiniTrackingServer::CommandOf(const QString &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8());
    // Takes the first of the keys in the order QJsonObject::keys() lists them, which is the
    // command when the body has one top-level key.
    if (!doc.isObject() || doc.object().isEmpty())
        return QString();
    return doc.object().keys().first();
}

QStringList TDroppingServer::Requests() const
{
    // Returns the same decoded bodies as TMiniTrackingServer::Bodies.
    return bodiesOf(FServer.requests());
}
