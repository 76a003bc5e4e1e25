// Writes the seed corpus of the fuzz targets into <folder>/<target>/: the
// tracking simulator's reply to every command (its sample installation with
// recorded exercises), replies in the cloud service's formats, ini files in
// each encoding, stored secrets and reply bodies in several charsets.
//   nukFuzzSeeds <folder>

#include "nukFuzzReplyKeys.h"

#include "nukSimInstallation.h"
#include "nukSimState.h"
#include "nukSimTrackingServer.h"
#include "nukStrUtils.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Set once in main from the single command-line argument, before any seed writer runs; write puts
// every target's folder below it.
QString gOut;

// Makes <gOut>/<target> (mkpath also succeeds when the folder already exists) and writes the bytes
// to the named file. WriteOnly truncates, so a second seed of the same name replaces the first.
void write(const char *aTarget, const QString &aName, const QByteArray &aBytes)
{
    const QString dir = gOut + QLatin1Char('/') + QLatin1String(aTarget);
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + aName);
    // A failed open or a short write ends the whole program with code 1, so a run that returns 0
    // has written every seed in full.
    if (!f.open(QIODevice::WriteOnly) || f.write(aBytes) != aBytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        std::exit(1);
    }
}

// The simulator's command handling without its HTTP side: nothing listens.
class TSeedServer : public nuksim::TSimTrackingServer
{
public:
    // stop() runs in the derived destructor, before the simulator base is torn down.
    ~TSeedServer() override { stop(); }
    // An argument that is not a JSON object, such as malformed text, yields an empty object rather
    // than an error. The handler takes the state by non-const reference, so each call may change
    // it for the calls that follow.
    QByteArray Apply(const QString &aCommand, const QByteArray &anArgument,
                     nuksim::TSimState &aState)
    {
        const QJsonObject arg = QJsonDocument::fromJson(anArgument).object();
        return applyCommand(aCommand, arg, aState);
    }
};

// Linear search by string compare. The index is the selector byte the replies target maps back to
// the key: "GetEvents" gives 5, and 5 & 0x1F is 5 again. A key that is not in the list ends the
// program with code 1, so a typo cannot produce a seed under a wrong selector.
int keyIndex(const char *aKey)
{
    for (std::size_t i = 0; i < nukfuzz::kReplyKeys.size(); ++i) {
        if (qstrcmp(nukfuzz::kReplyKeys[i], aKey) == 0)
            return int(i);
    }
    std::fprintf(stderr, "unknown key %s\n", aKey);
    std::exit(1);
}

// The file is named after the key and holds only the selector and the value; the replies target
// wraps them as {"key":value}. The selector's 0x40 and 0x80 bits stay clear, so pings apply and
// the reply is parsed from UTF-8 bytes.
void replySeed(const char *aKey, const QByteArray &aValue)
{
    write("replies", QLatin1String(aKey), QByteArray(1, char(keyIndex(aKey))) + aValue);
}

// A whole reply of several pairs: the selector past the keys.
void wholeReplySeed(const QString &aName, const QByteArray &aReply)
{
    // 0x1F is the largest value of the key bits and lies past the 24 keys, so the target takes the
    // rest as a whole reply.
    write("replies", aName, QByteArray(1, char(0x1F)) + aReply);
}

void replySeeds()
{
    using namespace nuksim;
    // The sample installation with recorded exercises added, so the exercise and event readers get
    // non-empty lists.
    TSimState s = TSimInstallation::initialState();
    TSimInstallation::addRecordedExercises(s);
    // A short heatmap: the seeds stay small.
    s.heatmap.blocks.resize(std::min<std::size_t>(s.heatmap.blocks.size(), 6));
    // Three samples, the last with 0 in its third field, for the first position's transponder, or
    // for 1 when there are no positions.
    s.samples[s.positions.empty() ? 1 : s.positions.front().tpid].data
        = {{0, 1.5, 120}, {1000, 2.5, 121}, {2000, 3.0, 0}};

    replySeed("Ping", reply::ping(s));
    replySeed("GetState", reply::getState(s));
    replySeed("GetPositions", reply::getPositions(s));
    replySeed("GetPreparations", reply::getPreparations(s));
    replySeed("GetPlayers", reply::getPlayers(s));
    // The first player's id, or 1 when the list is empty.
    replySeed("GetPlayerPicture",
              reply::getPlayerPicture(s, s.players.empty() ? 1 : s.players.front().playerId));
    const QString exercise = s.exercises.empty() ? QString() : s.exercises.front().guid;
    replySeed("GetExerciseInfo", reply::getExerciseInfo(s, exercise, 1));
    // Written under its own name so that it does not overwrite the GetExerciseInfo seed above; it
    // asks with an empty guid and 0.
    write("replies", QStringLiteral("GetExerciseInfo-InfoOnly"),
          QByteArray(1, char(keyIndex("GetExerciseInfo")))
              + reply::getExerciseInfo(s, QString(), 0));
    // The 0 to 10000 window reaches past the last sample time, 2000, of the data set above.
    const int tpid = s.samples.empty() ? 0 : s.samples.begin()->first;
    replySeed("GetSpeedAndHeartbeat", reply::getSpeedAndHeartbeat(s, tpid, 0, 10000));
    replySeed("GetEvents", reply::getEvents(s));
    replySeed("GetPreparedExercises", reply::getPreparedExercises(s));
    replySeed("GetConfig", reply::getConfig(s));
    replySeed("GetHeatmap", reply::heatmap(s.heatmap));
    replySeed("GetPitchEvents", reply::pitchEvents(s.pitchEvents));
    // A written list; no simulator call gives this value.
    replySeed("GetExerciseNames", R"(["Rondo","Sprints","Match play"])");

    // The commands below share the state s in this order. Recording starts first, then the
    // exercise, marker, timestamp and stop act on what it left.
    TSeedServer server;
    // One guid, so the start, timestamp and stop commands name the same exercise.
    const QByteArray guid = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    replySeed("SetStartRecording", server.Apply(QStringLiteral("SetStartRecording"),
                                                R"({"PreparationID":1,"Duration":90})", s));
    replySeed(
        "SetStartExercise",
        server.Apply(QStringLiteral("SetStartExercise"),
                     R"({"GUID":")" + guid
                         + R"(","Description":"Rondo","Timestamp":"2024-05-01T10:00:00.000Z"})",
                     s));
    replySeed("SetMarker", server.Apply(QStringLiteral("SetMarker"),
                                        R"({"GUID":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427",)"
                                        R"("Description":"Goal","Symbol":2})",
                                        s));
    replySeed("SetEventTimestamp",
              server.Apply(QStringLiteral("SetEventTimestamp"),
                           R"({"GUID":")" + guid + R"(","TimestampMS":61000})", s));
    replySeed("SetStopExercise",
              server.Apply(QStringLiteral("SetStopExercise"),
                           R"({"GUID":")" + guid + R"(","Timestamp":"2024-05-01T10:20:00.000Z"})",
                           s));
    // The empty object "{}" as argument.
    replySeed("SetStopRecording", server.Apply(QStringLiteral("SetStopRecording"), "{}", s));
    replySeed("SetFollowTransponders", server.Apply(QStringLiteral("SetFollowTransponders"),
                                                    R"({"Camera":"Main","VestIDs":"1;2"})", s));
    replySeed("SetPitchEvent",
              server.Apply(QStringLiteral("SetPitchEvent"),
                           R"({"eventId":1,"actualDamage":1,"repaired":0,"handled":1})", s));
    replySeed("AddPitchEvent",
              server.Apply(QStringLiteral("AddPitchEvent"),
                           R"({"eventName":"Divot","positionX":12000,"positionY":-3000,)"
                           R"("actualDamage":1,"repaired":0,"handled":0})",
                           s));
    // A written error reply, since no simulator command is asked for the unknown key.
    replySeed("NoSuchCommand", R"({"State":"Error","Reason":"Unknown command"})");

    // What the data manager gets most: ping and state together, and a state
    // reply with a positions pair before it.
    wholeReplySeed(QStringLiteral("whole-Ping-GetState"),
                   "{\"Ping\":" + reply::ping(s) + ",\"GetState\":" + reply::getState(s) + "}");
    // Players before positions in one object, so the readers meet both pairs in that order.
    wholeReplySeed(QStringLiteral("whole-GetPlayers-GetPositions"),
                   "{\"GetPlayers\":" + reply::getPlayers(s)
                       + ",\"GetPositions\":" + reply::getPositions(s) + "}");
    // Not JSON and cut off inside a key, for the path where the parse fails.
    wholeReplySeed(QStringLiteral("whole-no-json"), "<html>this is no JSON {\"Ping");
}

// The cloud service's replies, with the pitch-repair target's selector first.
void pitchRepairSeeds()
{
    // The selector is taken % 4 by the target: 0 events, 1 heatmap, 2 live streams, 3 the
    // add-pitch-event reply.
    const auto seed = [](int aReader, const char *aName, const QByteArray &aBody) {
        write("pitchRepair", QLatin1String(aName), QByteArray(1, char(aReader)) + aBody);
    };
    // Flags come as booleans and as numbers, and positions are fractional and negative, for the
    // readers' conversions.
    seed(0, "events",
         R"({"data":{"items":[{"eventId":3,"eventTypeId":1,"eventName":"Divot",)"
         R"("timestampMs":61000,"partId":2,"positionX":12.5,"positionY":-3,)"
         R"("actualDamage":true,"repaired":0,"handled":false},{"eventId":4,"eventTypeId":2,)"
         R"("eventName":"Tear","timestampMs":62000,"partId":2,"positionX":-30.25,)"
         R"("positionY":14,"actualDamage":false,"repaired":true,"handled":1}]}})");
    // Items sit at the top level without a "data" wrapper, and the damage, repaired and handled
    // fields are absent.
    seed(0, "events-bare",
         R"({"total":1,"items":[{"eventId":1,"eventTypeId":1,)"
         R"("eventName":"Manual","timestampMs":0,"partId":0,)"
         R"("positionX":0,"positionY":0}]})");
    // An error-shaped object with no items.
    seed(0, "events-error", R"({"Code":"NotFound","Message":"no such data set"})");
    seed(1, "heatmap",
         R"({"heatmap":{"fieldSizeXM":105,"fieldSizeYM":68,"partId":2,"blocks":[)"
         R"({"x":-52,"y":-34,"intensity":0.5},{"x":3,"y":4,"intensity":7.125},)"
         R"({"x":47,"y":0,"intensity":1e-3}]}})");
    // The top-level layout with gridSize, as named "written", beside the nested "heatmap" form
    // above.
    seed(1, "heatmap-written",
         R"({"gridSize":1,"fieldSizeXM":100,"fieldSizeYM":64,"partId":1,"blocks":[)"
         R"({"x":1.5,"y":2,"intensity":0.25}]})");
    // The second item has a null homeTeam and a kick-off with a zone offset rather than Z.
    seed(2, "livestreams",
         R"({"items":[{"dataSetId":"match-0412","homeTeam":{"name":"Velotra FC"},)"
         R"("awayTeam":{"name":"Northside United"},"kickOffDate":"2024-06-02T15:30:00Z",)"
         R"("isLive":true},{"dataSetId":"ds-2","homeTeam":null,"awayTeam":{"name":"Wolves"},)"
         R"("kickOffDate":"2024-05-20T18:30:00+02:00","isLive":false}]})");
    seed(2, "livestreams-error", R"({"error":"unauthorized"})");
    // Saved, so the target expects the event count to grow by one.
    seed(3, "addpitchevent",
         R"({"saved":1,"eventId":7,"eventName":"Divot","positionX":12000,"positionY":-3000,)"
         R"("actualDamage":1,"repaired":0,"handled":false})");
    // Not saved, so the count must stay the same.
    seed(3, "addpitchevent-unsaved", R"({"saved":0})");
}

// The pitch-repair pages' replies: the simulator's heatmap, pitch events and
// positions, the cloud service's heatmap and events, and heatmaps whose blocks
// lie far apart or far off the pitch. The selector picks the reader.
void pitchPageSeeds()
{
    using namespace nuksim;
    // Seeds for the pitch-repair page target, with selectors 0 to 4 as used below.
    const auto seed = [](int aReader, const char *aName, const QByteArray &aBody) {
        write("pagePitchRepair", QLatin1String(aName), QByteArray(1, char(aReader)) + aBody);
    };
    TSimState s = TSimInstallation::initialState();
    // Capped at twelve blocks and, on the next line, four positions, to keep the seeds small.
    s.heatmap.blocks.resize(std::min<std::size_t>(s.heatmap.blocks.size(), 12));
    s.positions.resize(std::min<std::size_t>(s.positions.size(), 4));
    seed(0, "heatmap", reply::heatmap(s.heatmap));
    seed(1, "pitchevents", reply::pitchEvents(s.pitchEvents));
    seed(4, "positions", reply::getPositions(s));
    seed(2, "cloud-heatmap",
         R"({"heatmap":{"fieldSizeXM":105,"fieldSizeYM":68,"partId":2,"blocks":[)"
         R"({"x":-52,"y":-34,"intensity":0.5},{"x":3,"y":4,"intensity":7.125},)"
         R"({"x":47,"y":0,"intensity":1e-3}]}})");
    seed(3, "cloud-events",
         R"({"data":{"items":[{"eventId":3,"eventTypeId":1,"eventName":"Divot",)"
         R"("timestampMs":61000,"partId":2,"positionX":12.5,"positionY":-3,)"
         R"("actualDamage":true,"repaired":0,"handled":false}]}})");
    seed(0, "heatmap-far-apart",
         R"({"fieldSizeXM":105,"fieldSizeYM":68,"partId":1,"blocks":[)"
         R"({"x":-52,"y":-34,"intensity":0.5},{"x":65483,"y":65501,"intensity":1}]})");
    // Times 1000, these x and y are exactly -2147483648 and 2147483647, the 32-bit int extremes;
    // fieldSizeYM is 0.
    seed(2, "cloud-heatmap-int-edges",
         R"({"fieldSizeXM":2147483,"fieldSizeYM":0,"partId":1,"blocks":[)"
         R"({"x":-2147483.648,"y":2147483.647,"intensity":1},{"x":0,"y":0,"intensity":2}]})");
}

// The time graph's replies: the flags byte, then a whole reply with samples
// of the page's athlete (transponder 7) and events among them.
void timeGraphSeeds()
{
    using namespace nuksim;
    // The first byte is a flags value; the reply follows unchanged.
    const auto seed = [](int aFlags, const char *aName, const QByteArray &aReply) {
        write("pageTimeGraph", QLatin1String(aName), QByteArray(1, char(aFlags)) + aReply);
    };
    TSimState s = TSimInstallation::initialState();
    // Transponder 7 gets maxima and four samples, one with 0 in its third field.
    s.samples[7].maxSpeed = 7.5;
    s.samples[7].maxHeartbeat = 181;
    s.samples[7].data = {{0, 1.5, 120}, {1000, 2.5, 121}, {2000, 3.0, 0}, {3000, 4.0, 150}};
    // Two events: one at 1500 to 1500, the other spanning 500 to 2500.
    s.events = {{QStringLiteral("Marker"), QStringLiteral("Goal"),
                 QStringLiteral("0B6F9D2A-1C3E-4F50-8A7B-9C0D1E2F3A4B"), 2, 1500, 1500, 5},
                {QStringLiteral("ExerciseBegin"), QStringLiteral("Rondo"),
                 QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), 1, 500, 2500, 0}};
    // Events and samples in one reply, with a 0 to 0 window passed to the simulator.
    const QByteArray whole = "{\"GetEvents\":" + reply::getEvents(s) + ",\"GetSpeedAndHeartbeat\":"
                             + reply::getSpeedAndHeartbeat(s, 7, 0, 0) + "}";
    // The same reply under flags 0, 1, 3 and 4.
    seed(0, "samples-and-events", whole);
    seed(1, "zoomed", whole);
    seed(3, "zoomed-then-undone", whole);
    seed(4, "server-reset", whole);
    // An empty data list with MaxSpeed 0.
    seed(0, "no-samples", R"({"GetSpeedAndHeartbeat":{"tpid":7,"MaxSpeed":0,"data":[]}})");
    seed(0, "near-int-max",
         R"({"GetSpeedAndHeartbeat":{"tpid":7,"MaxSpeed":5,"MaxHeartbeat":150,"data":[)"
         R"({"t":2147483000,"s":2.5,"h":120}]}})");
    // Times out of order, one at the int minimum, and a speed of 1e-400, below the smallest
    // positive double.
    seed(
        0, "out-of-order",
        R"({"GetSpeedAndHeartbeat":{"tpid":7,"MaxSpeed":5,"MaxHeartbeat":150,"data":[)"
        R"({"t":5000,"s":2.5,"h":120},{"t":-2147483648,"s":1,"h":0},{"t":3000,"s":1e-400,"h":99}]}})");
}

// CRLF lines with a comment line, a $-prefixed port and a comma decimal.
void iniSeeds()
{
    const QByteArray ini = "; written by hand\r\n[AvailableServers]\r\nCount=2\r\n"
                           "[AvailableServer1]\r\nServerName=Simulator\r\nIP-Address=127.0.0.1\r\n"
                           "Port=12345\r\nIsDefault=0\r\n[AvailableServer2]\r\n"
                           "ServerName=Training pitch\r\nIP-Address=192.0.2.10\r\nPort=$1F90\r\n"
                           "IsDefault=1\r\n[DigitalPitchRepair]\r\n"
                           "IdentityBaseURL=https://identity.example.com/\r\n"
                           "ClientSecret=aes:c2VjcmV0c2VjcmV0c2VjcmV0MTIzNDU2==\r\n"
                           "Scale=1,5\r\n";
    write("iniFile", QStringLiteral("servers-crlf.ini"), ini);
    // UTF-8 with its byte-order mark, and two sections whose names differ only in case.
    write("iniFile", QStringLiteral("utf8-bom.ini"),
          "\xEF\xBB\xBF[Spieler]\nName=J\xC3\xBCrgen\n[spieler]\nname=second\n");
    // A single-byte character beside a UTF-8 pair, a line without '=', and a line with an empty
    // key.
    write("iniFile", QStringLiteral("cp1252-lines.ini"),
          "[Team]\nName=M\xFCller\nCity=K\xC3\xB6ln\nNoValue\n=orphan\n");
    // The byte-order mark is put in front by hand; the encoder is made without a flag to write
    // one.
    QStringEncoder le(QStringEncoder::Utf16LE);
    write("iniFile", QStringLiteral("utf16le.ini"),
          QByteArray("\xFF\xFE")
              + QByteArray(le.encode(QStringLiteral("[A]\r\nKey=Wert \u00e4\r\n"))));
    QStringEncoder be(QStringEncoder::Utf16BE);
    write("iniFile", QStringLiteral("utf16be.ini"),
          QByteArray("\xFE\xFF") + QByteArray(be.encode(QStringLiteral("[B]\nX=0x10\nY=-7\n"))));
}

// Stored secrets with the key text first (the decrypt target's layout).
void secretSeeds()
{
    // The layout is the key length in the low bits, 0x80 when the prefix was cut, then the key and
    // the stored text. "dialog-test-key" is 15 bytes, so the selector is 0x0F or 0x8F.
    const auto seed = [](const char *aName, const QString &aKey, const QString &aStored) {
        const QByteArray key = aKey.toUtf8();
        QByteArray stored = aStored.toUtf8();
        // The target puts the prefix back from the selector's high bit.
        const bool whole = stored.startsWith("aes:");
        // Drops the four bytes of "aes:" and sets the high bit instead.
        if (whole)
            stored = stored.mid(4);
        write("decryptString", QLatin1String(aName),
              QByteArray(1, char(key.size() | (whole ? 0x80 : 0))) + key + stored);
    };
    const QString key = QStringLiteral("dialog-test-key");
    seed("whole-form", key, EncryptString(QStringLiteral("s3cret \"pw\""), key));
    seed("whole-form-long", key,
         EncryptString(QStringLiteral("a secret longer than one block of sixteen"), key));
    // The earlier form: only the first block enciphered, no prefix.
    const QString whole = EncryptString(QStringLiteral("0123456789abcdef-tail"), key);
    // mid(4) drops the first four characters, the prefix, so the seed keeps the high bit clear.
    seed("first-block-form", key, whole.mid(4));
    // Has the prefix but text that is not base64, so the seed holds "%%%%" with the high bit set.
    seed("not-base64", key, QStringLiteral("aes:%%%%"));
}

void decodingSeeds()
{
    // The type's length goes first; the target bounds it by 64, and every type here is shorter, so
    // the head is exactly the type.
    const auto seed = [](const char *aName, const QByteArray &aType, const QByteArray &aBody) {
        write("replyDecoding", QLatin1String(aName),
              QByteArray(1, char(aType.size())) + aType + aBody);
    };
    // ü as the two UTF-8 bytes C3 BC.
    const QByteArray reply = R"({"Ping":{"State":"OK","Reason":"Bereit f)"
                             "\xC3\xBC"
                             R"(r den Lauf"}})";
    seed("utf8", "application/json; charset=utf-8", reply);
    seed("no-charset", "application/json", reply);
    // ü as the single byte FC, under a declared windows-1252.
    seed("cp1252", "text/plain; charset=windows-1252",
         R"({"GetPlayers":[{"AthleteName":"M)"
         "\xFC"
         R"(ller"}]})");
    // A quoted charset name.
    seed("quoted-latin1", "application/json; charset=\"ISO-8859-1\"", "{\"a\":\"\xE9\"}");
    seed("utf7", "application/json; charset=utf-7", "{\"a\":\"+AOQ-\"}");
    QStringEncoder le(QStringEncoder::Utf16LE);
    // UTF-16LE without a byte-order mark.
    seed("utf16", "application/json; charset=utf-16le",
         QByteArray(le.encode(QStringLiteral("{\"a\":[1,2.50,null,true]}"))));
    seed("unknown-charset", "application/json; charset=x-nonsense",
         "{\"a\":\"\\u00e4\\ud83d\\ude00\"}");
    // An empty content type and the invalid UTF-8 sequence C3 28.
    seed("invalid-utf8", "", "{\"a\":\"\xC3\x28\"}");
    // A UTF-8 byte-order mark before the document.
    seed("bom", "application/json", "\xEF\xBB\xBF{\"a\":1}");
}

} // namespace

int main(int argc, char **argv)
{
    // Made before any Qt file or encoder work; the usage check comes after it.
    QCoreApplication app(argc, argv);
    // Exactly one folder argument; anything else prints the usage and returns 2, apart from
    // write's code 1 on failure.
    if (argc != 2) {
        std::fprintf(stderr, "usage: nukFuzzSeeds <folder>\n");
        return 2;
    }
    gOut = QString::fromLocal8Bit(argv[1]);
    // Each writer builds its own simulator state and writes into its own target folder.
    replySeeds();
    pitchRepairSeeds();
    pitchPageSeeds();
    timeGraphSeeds();
    iniSeeds();
    secretSeeds();
    decodingSeeds();
    return 0;
}
