// What the data manager's readers cost on the main thread, beside the bare
// parse of the same reply text by the JSON layer (which runs on a pool thread).

#include "nukDataSetInfo.h"
#include "nukHTTPPostJson.h"
#include "nukJsonNode.h"
#include "nukModules.h"
#include "nukPlayers.h"
#include "nukPositionsInfo.h"
#include "nukSummaryValues.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceClient.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <QCoreApplication>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// aVariant changes the values that move from one second to the next (place,
// distance, speed, heart rate, counters), so that two variants stand for two
// consecutive replies of a live session.
QString positionsReply(int athletes, int aVariant = 0)
{
    const double v = aVariant;
    QString r = QStringLiteral("{\"GetPositions\":{\"timestamp\":%1,\"fieldLengthInMM\":"
                               "105000,\"fieldWidthInMM\":68000,\"positions\":[")
                    .arg(3600000 + aVariant * 1000);
    for (int i = 0; i < athletes; ++i) {
        if (i)
            r += QLatin1Char(',');
        r += QStringLiteral(
                 "{\"vestid\":\"%1\",\"tpid\":%2,\"name\":\"Athlete %1\",\"active\":\"1\","
                 "\"antennaid\":%1,\"shirt_color\":\"0000FF\",\"playerid\":%1,\"teamnr\":1,"
                 "\"x\":%3,\"y\":%4,\"z\":0,\"distance\":%5,\"hid\":%6,"
                 "\"speed\":%7,\"speed_max_value\":7.25,\"speed_index\":%8,"
                 "\"speed_distibute\":\"10;20;30;40;50\",\"athlete_max_speed\":8.5,"
                 "\"nr_actions\":3,\"actions_per_cat\":\"1;1;1\",\"nr_accel\":%9,"
                 "\"accel_per_cat\":\"2;1;1\",\"accel_index\":12,\"athlete_max_acceleration\":"
                 "3.5,\"nr_decel\":5,\"decel_per_cat\":\"3;1;1\",\"athlete_max_deceleration\":"
                 "4.5,\"decel_index\":13,\"heartbeat\":%10,\"heartbeat_max_value\":180,"
                 "\"heartrate_index\":55.5,\"athlete_max_heartbeat\":190,"
                 "\"heartbeat_hi_time\":%11}")
                 .arg(i + 1)
                 .arg(100 + i)
                 .arg(10.5 + i + v * 0.75)
                 .arg(20.25 + v * 0.5)
                 .arg(1234.5 + v * 3.25)
                 .arg(150.25 + v * 0.5)
                 .arg(3.5 + v * 0.25)
                 .arg(42 + aVariant)
                 .arg(4 + aVariant)
                 .arg(150 + aVariant)
                 .arg(60000 + aVariant * 1000);
    }
    r += QStringLiteral("]}}");
    return r;
}

// The athletes of positionsReply, so that every position finds its player.
QString playersReply(int athletes)
{
    QString r = QStringLiteral("{\"GetPlayers\":[");
    for (int i = 0; i < athletes; ++i) {
        if (i)
            r += QLatin1Char(',');
        r += QStringLiteral("{\"TPID\":%1,\"AntennaID\":%2,\"VestID\":\"%2\",\"PlayerID\":%2,"
                            "\"AthleteName\":\"Athlete %2\",\"MaxHB\":190,\"Active\":1}")
                 .arg(100 + i)
                 .arg(i + 1);
    }
    r += QStringLiteral("]}");
    return r;
}

QString exerciseInfoReply(int athletes, int parts)
{
    QString r = QStringLiteral(
        "{\"GetExerciseInfo\":{\"DatasetInfo\":{\"Date\":\"2024-05-01\",\"BeginTime\":"
        "\"10:00:00.000\",\"EndTime\":\"11:30:00.000\",\"Temperature\":18,\"Humidity\":60,"
        "\"Surface\":\"Grass\",\"ExerciseGUID\":\"\",\"PartID\":0,\"Exercises\":[{\"GUID\":"
        "\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"ID\":1,\"Name\":\"Rondo\","
        "\"BeginTimeInMS\":60000,\"EndTimeInMS\":960000,\"Remark\":\"\",\"Parts\":[");
    for (int p = 0; p < parts; ++p) {
        if (p)
            r += QLatin1Char(',');
        r += QStringLiteral("{\"Number\":%1,\"Name\":\"Part %1\",\"BeginTimeMS\":%2,"
                            "\"EndTimeMS\":%3,\"Duration\":300000,\"RestTime\":60000,"
                            "\"Dimensions\":\"30x20\",\"PlayerData\":[")
                 .arg(p + 1)
                 .arg(p * 300000)
                 .arg(p * 300000 + 300000);
        for (int a = 0; a < athletes; ++a) {
            if (a)
                r += QLatin1Char(',');
            r += QStringLiteral("{\"TPID\":%1,\"PlayerID\":%2,\"Name\":\"Athlete %2\"")
                     .arg(100 + a)
                     .arg(a + 1);
            for (const TnukSummaryValuesEnum soe : SummaryValues)
                r += QStringLiteral(",\"%1\":%2")
                         .arg(QString(SummaryValueInfo(soe).Key))
                         .arg(double(a) + double(soe) / 8.0);
            r += QLatin1Char('}');
        }
        r += QStringLiteral("]}");
    }
    r += QStringLiteral("]}]}}}");
    return r;
}

// The system state with a transponder per athlete, as the system-state page
// polls it every second.
QString stateReply(int athletes, int aVariant = 0)
{
    QString r = QStringLiteral(
        "{\"GetState\":{\"data\":{\"DatasetGUID\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\","
        "\"State\":\"OK\",\"Reason\":\"\",\"Recording\":1,\"Duration\":5400000,"
        "\"Remaining\":0},\"State\":\"OK\",\"Reason\":\"\",\"qtx\":{\"State\":\"OK\","
        "\"Reason\":\"\",\"Failed Basestations\":0,\"Pitch\":\"Main\",\"Preparation\":"
        "\"Training\",\"PreparationID\":1,\"Basestations\":[{\"Name\":\"BS1\",\"NormValue\":"
        "90,\"Failed\":0,\"DBValue\":-40}]},\"Transponders\":[");
    for (int i = 0; i < athletes; ++i) {
        if (i)
            r += QLatin1Char(',');
        r += QStringLiteral("{\"TPID\":%1,\"VestID\":\"%2\",\"AthleteName\":\"Athlete %2\","
                            "\"Active\":1,\"Frequency\":25,\"Quality\":%3,\"BaseStations\":6,"
                            "\"BatteryValue\":%4,\"Followed\":\"\"}")
                 .arg(100 + i)
                 .arg(i + 1)
                 .arg(98 - aVariant)
                 .arg(87 - aVariant);
    }
    r += QStringLiteral("],\"cameras\":[],\"balltracking\":[]}}");
    return r;
}

const QString kPing = QStringLiteral(
    "{\"Ping\":{\"State\":\"OK\",\"Reason\":\"\",\"DatasetGUID\":\"6F9619FF-8B86-D011-B42D-"
    "00C04FC964FF\",\"PreparationID\":1,\"RemainingInMS\":0,\"DurationInMS\":5400000}}");

// A data manager that talks to nobody: no server is selected, so requests
// that readers start end at once.
std::unique_ptr<TnukWebInterfaceClient> quietClient()
{
    TabletConfig()->SetSelectedServer(nullptr);
    TabletConfig()->SetSettingsReceived(true);
    TnukWebInterfaceClient::TTimings t;
    t.TickMs = 3600000;
    return std::make_unique<TnukWebInterfaceClient>(t);
}

std::unique_ptr<TJsonNode> parse(const QString &text)
{
    return TJsonNode::parse(text);
}

// The pool thread's parse: the reply's UTF-8 bytes become the document's text
// (here a copy, as the reply's own buffer is moved in without one).
std::unique_ptr<TJsonNode> parseUtf8(const QByteArray &utf8)
{
    return TJsonNode::parse(QByteArray(utf8.constData(), utf8.size()));
}

void apply(TnukWebInterfaceClient &client, const TJsonNode &root)
{
    TnukStateKind state;
    QString message;
    int id = 0;
    client.ProcessReply(&root, QString(), state, message, id, true);
}

void BM_ParseGetPositions(benchmark::State &state)
{
    const QByteArray text = positionsReply(int(state.range(0))).toUtf8();
    qint64 held = 0;
    for (auto _ : state) {
        const auto root = parseUtf8(text);
        held = root->allocatedBytes();
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    // What the document holds per byte of reply text.
    state.counters["held/byte"] = double(held) / double(text.size());
}
BENCHMARK(BM_ParseGetPositions)
    ->Arg(30)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMicrosecond);

// The parse per athlete from the smallest reply to the largest, as a reply
// stream gives them: one reply after another of the same size, each from a
// fresh receive buffer. items_per_second are athletes; its inverse is the
// time per athlete, which should hardly depend on the size.
void BM_ParsePerAthlete(benchmark::State &state)
{
    const int athletes = int(state.range(0));
    const QByteArray text = positionsReply(athletes).toUtf8();
    for (auto _ : state) {
        const auto root = parseUtf8(text);
        benchmark::DoNotOptimize(root.get());
    }
    state.SetItemsProcessed(state.iterations() * athletes);
}
BENCHMARK(BM_ParsePerAthlete)
    ->Arg(30)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMicrosecond);

// One positions reply as the client handles it, in its two shares. The pool
// thread's: the parse and the reading of the positions into a list of the
// reply's own (PrepareReply). The main thread's: taking that list over,
// the athletes' active flags, and handing what is left to the pool to free.
void BM_PoolShareGetPositions(benchmark::State &state)
{
    const int athletes = int(state.range(0));
    const QByteArray text = positionsReply(athletes).toUtf8();
    for (auto _ : state) {
        TnukParsedReply parsed;
        parsed.Root = TJsonNode::parse(QByteArray(text.constData(), text.size()));
        TnukWebInterfaceClient::PrepareReply(parsed);
        benchmark::DoNotOptimize(parsed.Prepared.get());
        state.PauseTiming(); // its freeing is the pool's too, but after the handover
        parsed = TnukParsedReply();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * athletes);
}
BENCHMARK(BM_PoolShareGetPositions)
    ->Arg(30)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMicrosecond);

void BM_MainShareGetPositions(benchmark::State &state)
{
    auto client = quietClient();
    const int athletes = int(state.range(0));
    apply(*client, *parse(playersReply(athletes)));
    const QByteArray text = positionsReply(athletes).toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        TnukParsedReply parsed;
        parsed.Root = TJsonNode::parse(QByteArray(text.constData(), text.size()));
        TnukWebInterfaceClient::PrepareReply(parsed);
        state.ResumeTiming();
        TnukStateKind kind;
        QString message;
        int id = 0;
        client->ProcessParsedReply(parsed, kind, message, id, true);
        benchmark::DoNotOptimize(client->GetPositions()->Count());
    }
    state.counters["athletes"] = double(client->GetPositions()->Count());
}
BENCHMARK(BM_MainShareGetPositions)
    ->Arg(30)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMicrosecond);

// The floor: RapidJSON parsing the same text into its own document.
void BM_RapidJsonDocumentGetPositions(benchmark::State &state)
{
    const QByteArray text = positionsReply(int(state.range(0))).toUtf8();
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse(text.constData(), size_t(text.size()));
        benchmark::DoNotOptimize(d.IsObject());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_RapidJsonDocumentGetPositions)
    ->Arg(30)
    ->Arg(100)
    ->Arg(500)
    ->Arg(40000)
    ->Unit(benchmark::kMicrosecond);

// The member lookups a positions reply's reader makes: every key of every
// position (35 members, so through the key index) and a few of the reply's
// small wrapper objects, with keys as the readers pass them (UTF-16 literals).
void BM_FindGetPositionsMembers(benchmark::State &state)
{
    const auto root = parseUtf8(positionsReply(int(state.range(0))).toUtf8());
    const TJsonNode *reply = root->find(u"GetPositions");
    const TJsonNode *positions = reply->find(u"positions");
    const QStringList keys
        = QStringLiteral("vestid tpid name active antennaid shirt_color playerid teamnr x "
                         "y z distance hid speed speed_max_value speed_index "
                         "speed_distibute athlete_max_speed nr_actions actions_per_cat "
                         "nr_accel accel_per_cat accel_index athlete_max_acceleration "
                         "nr_decel decel_per_cat athlete_max_deceleration decel_index "
                         "heartbeat heartbeat_max_value heartrate_index "
                         "athlete_max_heartbeat heartbeat_hi_time missing_key")
              .split(QLatin1Char(' '));
    qint64 found = 0;
    for (auto _ : state) {
        for (const TJsonNode &position : positions->children()) {
            for (const QString &key : keys)
                found += position.find(key) != nullptr;
        }
        for (const char16_t *key : {u"timestamp", u"fieldLengthInMM", u"fieldWidthInMM", u"none"})
            found += reply->find(key) != nullptr;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * (positions->count() * keys.size() + 4));
}
BENCHMARK(BM_FindGetPositionsMembers)->Arg(100)->Unit(benchmark::kMicrosecond);

// The players are loaded first, so the lookup of each position's player is
// part of what is timed.
void BM_ApplyGetPositions(benchmark::State &state)
{
    auto client = quietClient();
    const int athletes = int(state.range(0));
    apply(*client, *parse(playersReply(athletes)));
    const std::unique_ptr<TJsonNode> root = parse(positionsReply(athletes));
    for (auto _ : state)
        apply(*client, *root);
    state.counters["athletes"] = double(client->GetPositions()->Count());
    state.counters["players"] = double(client->GetPlayers()->Count());
}
BENCHMARK(BM_ApplyGetPositions)
    ->Arg(30)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMicrosecond);

void BM_ParseGetExerciseInfo(benchmark::State &state)
{
    const QString text = exerciseInfoReply(100, 10);
    for (auto _ : state)
        benchmark::DoNotOptimize(parse(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ParseGetExerciseInfo)->Unit(benchmark::kMicrosecond);

void BM_ApplyGetExerciseInfo(benchmark::State &state)
{
    auto client = quietClient();
    const std::unique_ptr<TJsonNode> root = parse(exerciseInfoReply(100, 10));
    for (auto _ : state)
        apply(*client, *root);
    state.counters["parts"] = double(client->GetDataSetInfo()->GetExerciseInfo(0)->PartCount());
}
BENCHMARK(BM_ApplyGetExerciseInfo)->Unit(benchmark::kMicrosecond);

// One second of traffic at 100 athletes as the main thread sees it: the
// positions reply and the ping reply applied, and the queued work they leave
// (signal delivery, the check of what is missing) run.
class TNullSubscriber : public InukWebInterfaceSignals
{
public:
    void WebInterfaceSignalChanged(const void *, TwisItemType, int) override { ++Signals; }
    bool WebInterfaceIsSelected() override { return true; }
    int Signals = 0;
};

void BM_MainThreadSecond100(benchmark::State &state)
{
    auto client = quietClient();
    TNullSubscriber window, page;
    client->subscribeToSignals(&window);
    client->subscribeToSignals(&page);
    const std::unique_ptr<TJsonNode> positions = parse(positionsReply(100));
    const std::unique_ptr<TJsonNode> ping = parse(kPing);
    for (auto _ : state) {
        apply(*client, *positions);
        client->SignalSubscribers(witPlayerData, 0);
        apply(*client, *ping);
        client->SignalSubscribers(witSystemState, 0);
        QCoreApplication::processEvents();
    }
    state.counters["signals"]
        = benchmark::Counter(double(window.Signals), benchmark::Counter::kAvgIterations);
    client->unsubscribeToSignals(&window);
    client->unsubscribeToSignals(&page);
}
BENCHMARK(BM_MainThreadSecond100)->Unit(benchmark::kMicrosecond);

// Side by side, for every per-athlete reply at every size: the floors, a
// RapidJSON document parse of the text and RapidJSON's in-situ parse of a
// copy of it, and what the client does with the same text, its parse (from a
// copy of the bytes, as the pool thread gets them) plus its application. The
// ratio of the two is the figure to hold. A live session's replies differ
// from one second to the next: `ParseAndApplyChanging/` applies two texts
// with different values in turn, which the same text again spares work that
// a live second does not (texts whose bytes did not change, values that
// stayed).
struct TReplyCase
{
    std::string Name;
    QByteArray Text;
    // Loaded before the timing starts (the players a positions reply finds).
    QString Setup;
    // The next reply of a live session: the same athletes, other values.
    QByteArray Next;
};

void rapidJsonFloor(benchmark::State &state, const TReplyCase &c)
{
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse(c.Text.constData(), size_t(c.Text.size()));
        benchmark::DoNotOptimize(d.IsObject());
    }
    state.SetBytesProcessed(state.iterations() * c.Text.size());
}

// The in-situ parse writes the decoded strings over its input and keeps
// pointers into it, so every run parses a fresh copy, as the client's parse
// below does.
void rapidJsonInSituFloor(benchmark::State &state, const TReplyCase &c)
{
    std::vector<char> buffer(size_t(c.Text.size()) + 1);
    for (auto _ : state) {
        std::memcpy(buffer.data(), c.Text.constData(), size_t(c.Text.size()) + 1);
        rapidjson::Document d;
        d.ParseInsitu(buffer.data());
        benchmark::DoNotOptimize(d.IsObject());
    }
    state.SetBytesProcessed(state.iterations() * c.Text.size());
}

void parseAndApply(benchmark::State &state, const TReplyCase &c)
{
    auto client = quietClient();
    if (!c.Setup.isEmpty())
        apply(*client, *parse(c.Setup));
    for (auto _ : state)
        apply(*client, *parseUtf8(c.Text));
    state.SetBytesProcessed(state.iterations() * c.Text.size());
}

void parseAndApplyChanging(benchmark::State &state, const TReplyCase &c)
{
    auto client = quietClient();
    if (!c.Setup.isEmpty())
        apply(*client, *parse(c.Setup));
    const std::array<const QByteArray *, 2> texts = {&c.Text, &c.Next};
    size_t k = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        apply(*client, *parseUtf8(*texts[k]));
        bytes += texts[k]->size();
        k ^= 1;
    }
    state.SetBytesProcessed(bytes);
}

void registerSideBySide()
{
    static std::vector<TReplyCase> cases;
    for (const int athletes : {30, 100, 500, 40000}) {
        const std::string n = std::to_string(athletes);
        cases.push_back({"GetPositions/" + n, positionsReply(athletes).toUtf8(),
                         playersReply(athletes), positionsReply(athletes, 1).toUtf8()});
        cases.push_back({"GetState/" + n, stateReply(athletes).toUtf8(), QString(),
                         stateReply(athletes, 1).toUtf8()});
        cases.push_back({"GetPlayers/" + n, playersReply(athletes).toUtf8(), QString(), {}});
    }
    cases.push_back({"GetExerciseInfo/100x10", exerciseInfoReply(100, 10).toUtf8(), QString(), {}});
    for (const TReplyCase &c : cases) {
        benchmark::RegisterBenchmark(("Floor/" + c.Name).c_str(), rapidJsonFloor, c)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("FloorInSitu/" + c.Name).c_str(), rapidJsonInSituFloor, c)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("ParseAndApply/" + c.Name).c_str(), parseAndApply, c)
            ->Unit(benchmark::kMicrosecond);
        if (!c.Next.isEmpty())
            benchmark::RegisterBenchmark(("ParseAndApplyChanging/" + c.Name).c_str(),
                                         parseAndApplyChanging, c)
                ->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    registerSideBySide();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
