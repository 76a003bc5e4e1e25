/*
 * Runs a simulated tracking server over HTTP. Each POST body is read as a one-pair JSON object
 * whose key is the command and whose value is its argument. handle logs the request, takes a
 * failure rule, lets applyCommand answer from and change the shared TSimState, then applies test
 * overrides (pair values, whole bodies, extra pairs). The lambda in start then delivers, delays,
 * drops or breaks the reply. State, request log, overrides and failures sit under m_mutex, while
 * silent waits use m_silentMutex with a generation counter that releaseSilent and start raise to
 * wake waiters.
 */
#include "nukSimTrackingServer.h"

#include "nukSimConnections.h"
#include "nukSimJsonWriter.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace nuksim {

namespace {

// Key that matches any command in the failure, reply value, body and extra-pair maps; an entry for
// the exact command is always tried first.
const QString kAnyCommand = QStringLiteral("*");

// Reply value with state "OK" and an optional reason, as written by reply::stateReason.
QByteArray ok(const QString &reason = QString())
{
    return reply::stateReason(QStringLiteral("OK"), reason);
}

QByteArray error(const QString &reason)
{
    return reply::stateReason(QStringLiteral("Error"), reason);
}

// Gives {"saved":1} or {"saved":0}, the reply value of the heatmap and pitch-event commands.
QByteArray saved(bool value)
{
    TSimJsonWriter w;
    w.beginObject().member("saved", value ? 1 : 0).endObject();
    return w.text();
}

// A JSON bool is taken as is; any other value goes through argInt, so 1, 2 or "1" count as true
// and 0 or "0" as false.
bool argFlag(const QJsonValue &object, const char *key)
{
    const QJsonValue v = object.toObject().value(QLatin1String(key));
    if (v.isBool())
        return v.toBool();
    return argInt(object, key) != 0;
}

// Numeric text such as "12.5" is converted; a missing key or text that does not parse gives 0.
double argNumber(const QJsonValue &object, const char *key)
{
    const QJsonValue v = object.toObject().value(QLatin1String(key));
    if (v.isString())
        return v.toString().toDouble();
    return v.toDouble();
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Time in the recording: ms since its start, 0 before it or without one.
qint64 recordingOffset(const TSimState &s, qint64 epochMs)
{
    // No recording start, or no usable epoch, gives 0; a time before the start is clamped to 0.
    // Example: start 1000000, epoch 1002500 gives 2500.
    if (s.recordingStartEpochMS == 0 || epochMs <= 0)
        return 0;
    return std::max<qint64>(0, epochMs - s.recordingStartEpochMS);
}

qint64 stampOffset(const TSimState &s, const QString &stamp)
{
    // A stamp that does not parse yields 0 from localStampToEpochMs, and the current time is used
    // in its place.
    const qint64 epoch = localStampToEpochMs(stamp);
    return recordingOffset(s, epoch != 0 ? epoch : nowMs());
}

QString stripBraces(QString guid)
{
    // Only a matching pair is removed; "{abc" stays as it is.
    if (guid.startsWith(u'{') && guid.endsWith(u'}'))
        guid = guid.mid(1, guid.size() - 2);
    return guid;
}

} // namespace

// Narrows argInt64's result with a plain cast, so a value outside int range does not saturate.
int argInt(const QJsonValue &object, const char *key, int def)
{
    return static_cast<int>(argInt64(object, key, def));
}

// Numbers are rounded to the nearest integer (2.5 gives 3). Strings are trimmed and must parse
// whole as an integer (" 42 " gives 42, "4.2" gives def). Booleans, null, objects and missing keys
// give def.
qint64 argInt64(const QJsonValue &object, const char *key, qint64 def)
{
    const QJsonValue v = object.toObject().value(QLatin1String(key));
    if (v.isDouble())
        return static_cast<qint64>(std::llround(v.toDouble()));
    if (v.isString()) {
        bool okay = false;
        const qint64 n = v.toString().trimmed().toLongLong(&okay);
        return okay ? n : def;
    }
    return def;
}

QString argText(const QJsonValue &object, const char *key)
{
    // Any non-string value, numbers included, gives an empty string.
    return object.toObject().value(QLatin1String(key)).toString();
}

qint64 localStampToEpochMs(const QString &text)
{
    QString t = text;
    // The trailing Z is dropped and the text is then read as local time, not UTC.
    if (t.endsWith(u'Z'))
        t.chop(1);
    // A stamp that does not match the format, such as one without the fractional seconds, gives 0,
    // which callers treat as "no time given".
    const QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    return dt.isValid() ? dt.toMSecsSinceEpoch() : 0;
}

QString newGuid()
{
    // Upper case and without braces, matching how GUIDs are kept in the state and compared after
    // stripBraces.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

TSimTrackingServer::TSimTrackingServer() = default;

TSimTrackingServer::~TSimTrackingServer()
{
    stop();
}

bool TSimTrackingServer::start(const QString &host, int port)
{
    // Tears down any running server and its thread first, so start may be called again on a
    // started server.
    stop();
    auto server = std::make_unique<httplib::Server>();
    // Silent and delayed requests hold a worker each; plenty of workers keep
    // them from starving the requests that should be answered.
    server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Every POST path is handled alike; the command comes from the body, never from the path.
    server->Post(".*", [this](const httplib::Request &req, httplib::Response &res) {
        TSimRequest request;
        request.body = QByteArray::fromStdString(req.body);
        request.path = QByteArray::fromStdString(req.path);
        request.contentType = QByteArray::fromStdString(req.get_header_value("Content-Type"));
        // Taken before handling, so an injected delay does not shift the arrival time.
        request.arrivalMs = nowMs();
        const THandled handled = handle(request);
        // The failure is carried out after handle has returned, so for every kind but Drop the
        // command has already changed the state.
        switch (handled.failure.kind) {
        case TSimFailure::Delay:
            // Delay only holds the worker; afterwards the normal reply is sent below.
            std::this_thread::sleep_for(std::chrono::milliseconds(handled.failure.delayMs));
            break;
        // No response is set; the connection between these two ports is shut down instead.
        case TSimFailure::Drop: ShutDownConnections(req.local_port, req.remote_port); return;
        // Waits until releaseSilent, a new start or the silent limit, then breaks the reply like
        // CloseConnection.
        case TSimFailure::Silent: waitSilently(); [[fallthrough]];
        case TSimFailure::CloseConnection:
            // Headers go out, then the body never comes: the peer sees a
            // connection that broke in the middle of the reply.
            res.set_content_provider(handled.body.size() + 64, "application/json",
                                     [](size_t, size_t, httplib::DataSink &) { return false; });
            return;
        default: break;
        }
        // Read under the lock because tests may change the content type while requests are being
        // served.
        QByteArray contentType;
        {
            std::lock_guard lock(m_mutex);
            contentType = m_contentType;
        }
        res.set_content(handled.body.toStdString(), contentType.toStdString());
    });

    const std::string h = host.toStdString();
    // Port 0 lets the library pick a free port; bound then holds that port, which url() reports.
    int bound = port;
    if (port == 0) {
        bound = server->bind_to_any_port(h);
        if (bound <= 0)
            return false;
    } else if (!server->bind_to_port(h, port)) {
        return false;
    }
    {
        std::lock_guard lock(m_silentMutex);
        ++m_silentGeneration; // a new run starts without pending silence
    }
    m_host = host;
    m_port = bound;
    m_server = std::move(server);
    // The thread gets a raw pointer; m_server keeps ownership until stop resets it after the join.
    m_thread = std::thread([srv = m_server.get()] { srv->listen_after_bind(); });
    // listen_after_bind marks the server running only once its thread runs.
    for (int i = 0; i < 500 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
}

void TSimTrackingServer::stop()
{
    // Doing nothing without a server lets the destructor and start call stop at any time.
    if (!m_server)
        return;
    // Wakes workers parked in waitSilently first, so the join below is not held up for the silent
    // limit.
    releaseSilent();
    m_server->stop();
    // Connections a client keeps open would hold the workers, and so the
    // join, for their keep-alive time.
    ShutDownConnections(m_port);
    if (m_thread.joinable())
        m_thread.join();
    // Reset only after the join, so the listen thread never runs on a freed server.
    m_server.reset();
}

bool TSimTrackingServer::isRunning() const
{
    return m_server && m_server->is_running();
}

QString TSimTrackingServer::url() const
{
    return QStringLiteral("http://%1:%2").arg(m_host).arg(m_port);
}

// Returns a copy taken under the lock; changes to it reach the server only through setState.
TSimState TSimTrackingServer::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

// Replaces the whole state at once, counters such as nextEventId included.
void TSimTrackingServer::setState(const TSimState &s)
{
    std::lock_guard lock(m_mutex);
    m_state = s;
}

// Replaces only the value of the command's pair; the command still runs and changes the state. The
// key "*" covers every command without an entry of its own.
void TSimTrackingServer::setReplyValue(const QString &command, const QByteArray &json)
{
    std::lock_guard lock(m_mutex);
    m_replyValues[command] = json;
}

// Replaces the whole HTTP body, which then wins over the Malformed failure and over any extra
// pairs.
void TSimTrackingServer::setReplyBody(const QString &command, const QByteArray &body)
{
    std::lock_guard lock(m_mutex);
    m_replyBodies[command] = body;
}

// Pairs add up per command; before puts a pair ahead of the command's pair, otherwise it goes
// after it, keeping the order they were added in.
void TSimTrackingServer::addExtraPair(const QString &command, const QString &key,
                                      const QByteArray &json, bool before)
{
    std::lock_guard lock(m_mutex);
    m_extraPairs[command].append({key, json, before});
}

void TSimTrackingServer::setReplyContentType(const QByteArray &contentType)
{
    std::lock_guard lock(m_mutex);
    m_contentType = contentType;
}

// Failure rules and ping-only mode are left as they are.
void TSimTrackingServer::clearReplyOverrides()
{
    std::lock_guard lock(m_mutex);
    m_replyValues.clear();
    m_replyBodies.clear();
    m_extraPairs.clear();
    m_contentType = "application/json; charset=utf-8";
}

// A positive count makes the rule fire that many times and then removes it; 0 or less keeps it
// until clearFailures. Example: count 2 fires on two requests, then the entry is erased.
void TSimTrackingServer::setFailure(const QString &command, TSimFailure kind, int delayMs,
                                    int count)
{
    std::lock_guard lock(m_mutex);
    m_failures[command] = {kind, delayMs, count};
}

void TSimTrackingServer::clearFailures()
{
    std::lock_guard lock(m_mutex);
    m_failures.clear();
}

// While on, every command but Ping is still logged but dropped without being applied.
void TSimTrackingServer::setPingOnly(bool on)
{
    std::lock_guard lock(m_mutex);
    m_pingOnly = on;
}

// Raising the generation wakes every current waiter at once; waits that start later begin from the
// new value.
void TSimTrackingServer::releaseSilent()
{
    {
        std::lock_guard lock(m_silentMutex);
        ++m_silentGeneration;
    }
    m_silentCv.notify_all();
}

// Read when a wait starts, so it does not change waits already in progress.
void TSimTrackingServer::setSilentLimitMs(int ms)
{
    std::lock_guard lock(m_silentMutex);
    m_silentLimitMs = ms;
}

void TSimTrackingServer::waitSilently()
{
    // The snapshot is taken under the same mutex that raises the generation, so a release between
    // reading and waiting cannot be missed.
    std::unique_lock lock(m_silentMutex);
    const quint64 generation = m_silentGeneration;
    // Returns on a release or after the limit, whichever comes first; the predicate keeps spurious
    // wake-ups from ending the wait.
    m_silentCv.wait_for(lock, std::chrono::milliseconds(m_silentLimitMs),
                        [&] { return m_silentGeneration != generation; });
}

QList<TSimRequest> TSimTrackingServer::requests() const
{
    // A list of its own, copied under the lock: a shared one would be copied
    // by the caller's first non-const use, out of the buffer that the
    // server's threads move on their next request.
    std::lock_guard lock(m_mutex);
    return QList<TSimRequest>(m_requests.cbegin(), m_requests.cend());
}

// Exact match on command; requests whose body was no one-pair object have an empty command and
// match "".
QList<TSimRequest> TSimTrackingServer::requests(const QString &command) const
{
    std::lock_guard lock(m_mutex);
    QList<TSimRequest> out;
    for (const auto &r : m_requests)
        if (r.command == command)
            out.append(r);
    return out;
}

// An empty command counts all requests, unlike requests("") which returns only those without a
// command.
int TSimTrackingServer::requestCount(const QString &command) const
{
    std::lock_guard lock(m_mutex);
    if (command.isEmpty())
        return int(m_requests.size());
    return int(std::count_if(m_requests.begin(), m_requests.end(),
                             [&](const TSimRequest &r) { return r.command == command; }));
}

// Searches newest first; an empty command takes the last request of any kind, and no match gives
// an empty array.
QByteArray TSimTrackingServer::lastBody(const QString &command) const
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it)
        if (command.isEmpty() || it->command == command)
            return it->body;
    return {};
}

void TSimTrackingServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

// handle copies the observer out under the lock and calls it after releasing it, so the observer
// may call the server's locked methods without deadlock.
void TSimTrackingServer::setRequestObserver(
    std::function<void(const TSimRequest &, const QByteArray &)> f)
{
    std::lock_guard lock(m_mutex);
    m_observer = std::move(f);
}

// Called with m_mutex held, as handle does. The rule for the exact command comes first, then "*";
// an entry of kind None is skipped and does not block the "*" rule.
TSimFailureRule TSimTrackingServer::takeFailure(const QString &command)
{
    for (const QString &key : {command, kAnyCommand}) {
        auto it = m_failures.find(key);
        if (it == m_failures.end() || it->second.kind == TSimFailure::None)
            continue;
        TSimFailureRule rule = it->second;
        if (it->second.remaining > 0 && --it->second.remaining == 0)
            m_failures.erase(it);
        return rule;
    }
    return {};
}

TSimTrackingServer::THandled TSimTrackingServer::handle(const TSimRequest &incoming)
{
    TSimRequest request = incoming;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    QJsonValue argument;
    // Only valid JSON holding an object with exactly one member yields a command; arrays, two keys
    // or bad JSON leave the command empty and the argument undefined.
    if (parseError.error == QJsonParseError::NoError && doc.isObject()
        && doc.object().size() == 1) {
        request.command = doc.object().begin().key();
        argument = doc.object().begin().value();
    }

    THandled out;
    std::function<void(const TSimRequest &, const QByteArray &)> observer;
    {
        std::lock_guard lock(m_mutex);
        // Logged before any failure decision, so dropped and ping-only requests are counted too.
        m_requests.append(request);
        if (m_pingOnly && request.command != u"Ping") {
            out.failure.kind = TSimFailure::Drop;
            return out;
        }
        // Taken before the command runs: Drop returns here with the state untouched, while Delay,
        // Silent, CloseConnection and Malformed still apply the command.
        out.failure = takeFailure(request.command);
        if (out.failure.kind == TSimFailure::Drop)
            return out;
        QByteArray value;
        // With an empty command there is no call and no command pair, so the body holds only extra
        // pairs, or is {}.
        if (!request.command.isEmpty())
            value = applyCommand(request.command, argument, m_state);

        // Exact command first, else "*"; the pointer into the map is used only while the lock is
        // held.
        auto findIn = [&](const auto &map) {
            auto it = map.find(request.command);
            if (it == map.end())
                it = map.find(kAnyCommand);
            return it == map.end() ? nullptr : &it->second;
        };
        // Replaces the value after applyCommand ran, so its state changes still happen.
        if (const QByteArray *v = findIn(m_replyValues))
            value = *v;
        if (const QByteArray *body = findIn(m_replyBodies)) {
            out.body = *body;
        } else if (out.failure.kind == TSimFailure::Malformed) {
            // Deliberately not JSON; a body override set for the command wins over it.
            out.body = "<html>this is no JSON {\"" + request.command.toUtf8();
        } else {
            const auto extras = findIn(m_extraPairs);
            TSimJsonWriter w;
            w.beginObject();
            if (extras)
                for (const auto &p : *extras)
                    if (p.before)
                        w.key(p.key).raw(p.json);
            if (!request.command.isEmpty())
                w.key(request.command).raw(value);
            if (extras)
                for (const auto &p : *extras)
                    if (!p.before)
                        w.key(p.key).raw(p.json);
            w.endObject();
            out.body = w.text();
        }
        observer = m_observer;
    }
    if (observer)
        observer(request, out.body);
    return out;
}

// Runs with m_mutex held, and s is m_state. Get commands only read s; Set, Save and Add commands
// change it and return an ok, error or saved value. Names it does not know get an error value,
// never an HTTP error.
QByteArray TSimTrackingServer::applyCommand(const QString &command, const QJsonValue &arg,
                                            TSimState &s)
{
    if (command == u"Ping")
        return reply::ping(s);
    if (command == u"GetState")
        return reply::getState(s);
    if (command == u"GetPreparations")
        return reply::getPreparations(s);
    if (command == u"GetPositions")
        return reply::getPositions(s);
    if (command == u"GetPlayers")
        return reply::getPlayers(s);
    if (command == u"GetPlayerPicture")
        return reply::getPlayerPicture(s, argInt(arg, "PlayerID"));
    if (command == u"GetExerciseInfo") {
        // "" and {"Info Only":"1"} give the exercises and parts; a part request
        // adds the athlete values of that part.
        const QString guid = stripBraces(argText(arg, "ExerciseGUID"));
        // PartID is read only when a GUID is given, so {"PartID":2} alone still asks for part 0.
        return reply::getExerciseInfo(s, guid, guid.isEmpty() ? 0 : argInt(arg, "PartID"));
    }
    if (command == u"GetSpeedAndHeartbeat")
        return reply::getSpeedAndHeartbeat(s, argInt(arg, "tpid"), argInt64(arg, "BeginTimeMS"),
                                           argInt64(arg, "EndTimeMS"));
    if (command == u"GetEvents")
        return reply::getEvents(s);
    if (command == u"GetPreparedExercises")
        return reply::getPreparedExercises(s);
    if (command == u"GetConfig")
        return reply::getConfig(s);
    if (command == u"GetHeatmap")
        return reply::heatmap(s.heatmap);
    if (command == u"GetPitchEvents")
        return reply::pitchEvents(s.pitchEvents);

    if (command == u"SetStartRecording") {
        // A second start leaves the running recording unchanged.
        if (s.recording)
            return error(QStringLiteral("A recording is already running"));
        const qint64 now = nowMs();
        s.recording = true;
        s.datasetGuid = newGuid();
        s.preparationId = argInt(arg, "PreparationID");
        s.durationMS = 0;
        // Duration is in minutes: 90 gives 5400000 ms remaining.
        s.remainingMS = qint64(argInt(arg, "Duration")) * 60000;
        s.state = QStringLiteral("Recording");
        s.dataState = QStringLiteral("Recording");
        s.recordingStartEpochMS = now;
        // Each preparation with that id is applied in turn, so the last duplicate wins; an unknown
        // id leaves pitch and preparation as they were.
        for (const auto &p : s.preparations)
            if (p.id == s.preparationId) {
                s.preparation = p.description;
                s.pitch = p.pitchName;
            }
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(now);
        s.dataSetInfo.date = start.toString(QStringLiteral("yyyy-MM-dd"));
        s.dataSetInfo.beginTime = start.toString(QStringLiteral("HH:mm:ss.zzz"));
        s.dataSetInfo.endTime.clear();
        // A new recording starts with no exercises, events or samples, while nextEventId keeps
        // counting.
        s.exercises.clear();
        s.events.clear();
        s.samples.clear();
        return ok(QStringLiteral("Recording started"));
    }
    if (command == u"SetStopRecording") {
        if (!s.recording)
            return error(QStringLiteral("No recording is running"));
        s.recording = false;
        // Exercises and events are kept after the stop; only the data set GUID and the remaining
        // time are cleared.
        s.datasetGuid.clear();
        s.remainingMS = 0;
        s.state = QStringLiteral("OK");
        s.dataState = QStringLiteral("OK");
        s.dataSetInfo.endTime
            = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
        return ok(QStringLiteral("Recording stopped"));
    }
    if (command == u"SetMarker") {
        const QString guid = stripBraces(argText(arg, "GUID"));
        // An event found by this GUID is updated in place; otherwise a new Marker is appended with
        // the next event id.
        TSimEvent *e = s.eventByGuid(guid);
        if (!e) {
            s.events.push_back({});
            e = &s.events.back();
            e->guid = guid;
            e->id = s.nextEventId++;
            e->type = QStringLiteral("Marker");
        }
        e->description = argText(arg, "Description");
        e->symbol = argInt(arg, "Symbol");
        // A marker set here is a single point in time, with begin and end equal.
        e->beginMS = e->endMS = stampOffset(s, argText(arg, "Timestamp"));
        return ok();
    }
    if (command == u"SetStartExercise") {
        const QString guid = stripBraces(argText(arg, "GUID"));
        if (guid.isEmpty())
            return error(QStringLiteral("No GUID"));
        const qint64 begin = stampOffset(s, argText(arg, "Timestamp"));
        // Starting the same GUID again renames it and moves its begin, but adds neither a second
        // part nor a second ExerciseBegin event.
        TSimExercise *x = s.exerciseByGuid(guid);
        if (!x) {
            s.exercises.push_back({});
            x = &s.exercises.back();
            x->guid = guid;
            // The id is the 1-based position in the list: the third exercise gets 3.
            x->id = int(s.exercises.size());
            TSimPart part;
            part.number = 1;
            part.name = QStringLiteral("Part 1");
            part.beginMS = begin;
            x->parts.push_back(part);
            s.events.push_back(
                {QStringLiteral("ExerciseBegin"), QString(), guid, s.nextEventId++, begin, 0, 0});
        }
        x->name = argText(arg, "Description");
        x->beginMS = begin;
        // Updates the event created above, or an earlier one with this GUID; its description
        // follows the exercise name.
        if (TSimEvent *e = s.eventByGuid(guid)) {
            e->description = x->name;
            e->beginMS = begin;
        }
        return ok();
    }
    if (command == u"SetStopExercise") {
        const QString guid = stripBraces(argText(arg, "GUID"));
        TSimExercise *x = s.exerciseByGuid(guid);
        if (!x)
            return error(QStringLiteral("Unknown exercise"));
        const qint64 end = stampOffset(s, argText(arg, "Timestamp"));
        x->endMS = end;
        // Only the last part is closed; its duration is clamped to 0. Example: begin 1000, end
        // 61000 gives 60000.
        if (!x->parts.empty()) {
            TSimPart &last = x->parts.back();
            last.endMS = end;
            last.durationMS = int(std::max<qint64>(0, end - last.beginMS));
        }
        if (TSimEvent *e = s.eventByGuid(guid))
            e->endMS = end;
        return ok();
    }
    if (command == u"SetExerciseRemark") {
        TSimExercise *x = s.exerciseByGuid(stripBraces(argText(arg, "GUID")));
        if (!x)
            return error(QStringLiteral("Unknown exercise"));
        x->remark = argText(arg, "Remark");
        return ok();
    }
    if (command == u"SetEventTimestamp") {
        const QString guid = stripBraces(argText(arg, "GUID"));
        // Taken as given, already as recording time, without conversion from a stamp.
        const qint64 ts = argInt64(arg, "TimestampMS");
        if (TSimEvent *e = s.eventByGuid(guid)) {
            // A marker keeps its length: begin 2000, end 5000 and ts 10000 give 10000 to 13000.
            // Other events keep their end, and an end of 0 counts as length 0.
            const qint64 length = e->endMS > 0 ? e->endMS - e->beginMS : 0;
            e->beginMS = ts;
            if (e->type == u"Marker")
                e->endMS = ts + length;
        }
        // One GUID may name both an event and an exercise; both are moved, but of the parts only
        // the first.
        if (TSimExercise *x = s.exerciseByGuid(guid)) {
            x->beginMS = ts;
            if (!x->parts.empty())
                x->parts.front().beginMS = ts;
        }
        // The GUID and timestamp are echoed even when nothing matched.
        TSimJsonWriter w;
        w.beginObject().member("GUID", guid).member("TimestampMS", ts).endObject();
        return w.text();
    }
    if (command == u"SetFollowTransponders") {
        const QString cam = argText(arg, "Camera");
        TSimCamera *c = s.cameraByName(cam);
        if (!c)
            return error(QStringLiteral("Unknown camera"));
        // The list is stored as sent; empty entries between ";" are skipped when matching.
        c->following = argText(arg, "VestIDs");
        const QStringList vests = c->following.split(u';', Qt::SkipEmptyParts);
        // Listed transponders take this camera, even from another one; those that followed it but
        // are no longer listed are cleared.
        for (auto &t : s.transponders) {
            if (vests.contains(t.vestId))
                t.followed = cam;
            else if (t.followed == cam)
                t.followed.clear();
        }
        return ok();
    }
    if (command == u"SetAddExercise") {
        const int prepared = argInt(arg, "ExerciseID");
        // An unknown prepared id gives one part, and so does an expectedParts of 0 or less.
        int parts = 1;
        for (const auto &p : s.preparedExercises)
            if (p.id == prepared)
                parts = std::max(1, p.expectedParts);
        TSimExercise x;
        x.guid = newGuid();
        // Same 1-based id scheme as SetStartExercise.
        x.id = int(s.exercises.size()) + 1;
        x.name = argText(arg, "Name");
        // Time since the recording's start; 0 without a recording.
        x.beginMS = recordingOffset(s, nowMs());
        for (int i = 1; i <= parts; ++i) {
            TSimPart part;
            part.number = i;
            part.name = QStringLiteral("Part %1").arg(i);
            part.beginMS = x.beginMS;
            x.parts.push_back(part);
        }
        s.events.push_back(
            {QStringLiteral("ExerciseBegin"), x.name, x.guid, s.nextEventId++, x.beginMS, 0, 0});
        s.exercises.push_back(std::move(x));
        return ok();
    }
    // Only checks that the camera exists; the state is not changed.
    if (command == u"SetCameraPreset" || command == u"SetPTZSpeed") {
        if (!s.cameraByName(argText(arg, "Camera")))
            return error(QStringLiteral("Unknown camera"));
        return ok();
    }
    if (command == u"SetTransponderState") {
        const int tpid = argInt(arg, "TPid");
        const bool active = argInt(arg, "Active") != 0;
        bool found = false;
        // Transponders, players and positions with this tpid all change; with no matching
        // transponder, players and positions still change but the reply is an error.
        for (auto &t : s.transponders)
            if (t.tpid == tpid) {
                t.active = active ? 1 : 0;
                found = true;
            }
        for (auto &p : s.players)
            if (p.tpid == tpid)
                p.active = active;
        for (auto &p : s.positions)
            if (p.tpid == tpid)
                p.active = active ? QStringLiteral("1") : QStringLiteral("0");
        return found ? ok() : error(QStringLiteral("Unknown transponder"));
    }
    if (command == u"SaveHeatmap") {
        // Accepts the heatmap wrapped in "heatmap" or bare.
        const QJsonObject o = arg.toObject().contains(u"heatmap")
                                  ? arg.toObject().value(u"heatmap").toObject()
                                  : arg.toObject();
        // Without a blocks array nothing is stored and the reply is saved 0.
        if (!o.value(u"blocks").isArray())
            return saved(false);
        TSimHeatmap h;
        h.fieldSizeXM = argInt(o, "fieldSizeXM", 105);
        h.fieldSizeYM = argInt(o, "fieldSizeYM", 68);
        h.partId = argInt(o, "partId");
        // Block members go through argNumber, so numbers sent as text are accepted.
        for (const QJsonValue b : o.value(u"blocks").toArray())
            h.blocks.push_back({argNumber(b, "x"), argNumber(b, "y"), argNumber(b, "intensity")});
        s.heatmap = std::move(h);
        return saved(true);
    }
    if (command == u"SavePitchEvents") {
        // The payload may be wrapped in "data".
        QJsonObject o = arg.toObject();
        if (o.value(u"data").isObject())
            o = o.value(u"data").toObject();
        if (!o.value(u"items").isArray())
            return saved(false);
        std::vector<TSimPitchEvent> events;
        for (const QJsonValue v : o.value(u"items").toArray()) {
            TSimPitchEvent e;
            e.eventId = argInt(v, "eventId");
            e.eventTypeId = argInt(v, "eventTypeId");
            e.eventName = argText(v, "eventName");
            e.timestampMs = argInt64(v, "timestampMs");
            e.partId = argInt(v, "partId");
            // Metres become millimetres: 12.3456 gives 12346.
            e.posXmm = int(std::lround(argNumber(v, "positionX") * 1000));
            e.posYmm = int(std::lround(argNumber(v, "positionY") * 1000));
            e.actualDamage = argFlag(v, "actualDamage");
            e.repaired = argFlag(v, "repaired");
            e.handled = argFlag(v, "handled");
            events.push_back(e);
        }
        // Replaces the whole list rather than merging into it.
        s.pitchEvents = std::move(events);
        return saved(true);
    }
    if (command == u"SetPitchEvent") {
        // Only the three flags change; every other member of the event stays.
        TSimPitchEvent *e = s.pitchEventById(argInt(arg, "eventId"));
        if (!e)
            return saved(false);
        e->actualDamage = argFlag(arg, "actualDamage");
        e->repaired = argFlag(arg, "repaired");
        e->handled = argFlag(arg, "handled");
        return saved(true);
    }
    if (command == u"AddPitchEvent") {
        TSimPitchEvent e;
        // The new id is one above the highest: an empty list gives 1, ids 3 and 7 give 8.
        for (const auto &p : s.pitchEvents)
            e.eventId = std::max(e.eventId, p.eventId);
        e.eventId += 1;
        e.eventName = argText(arg, "eventName");
        e.eventTypeId = 1;
        e.timestampMs = recordingOffset(s, nowMs());
        e.partId = s.heatmap.partId;
        // Stored without scaling, whereas SavePitchEvents multiplies its positions by 1000.
        e.posXmm = argInt(arg, "positionX");
        e.posYmm = argInt(arg, "positionY");
        e.actualDamage = argFlag(arg, "actualDamage");
        e.repaired = argFlag(arg, "repaired");
        e.handled = argFlag(arg, "handled");
        s.pitchEvents.push_back(e);
        return reply::pitchEvent(e, true);
    }
    // Unknown commands still get a well-formed reply whose state is "Error".
    return error(QStringLiteral("Unknown command"));
}

} // namespace nuksim
