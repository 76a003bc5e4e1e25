// The main thread's cost of the exercise-info table at 100 athletes x 10
// parts: building it from the data set, a refresh when nothing changed and
// one when one part changed, each beside applying the GetExerciseInfo reply
// that brings those values.

#include "modExerciseInfoModel.h"
#include "nukJsonNode.h"
#include "nukModules.h"
#include "nukSimState.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceClient.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kAthletes = 100;
constexpr int kParts = 10;
const QString kGuid = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

// The replies of the data manager's rounds: the exercise information with the
// values of every part (what a page that starts sees once every part has been
// fetched), without any (the periodic request: no news), or with those of
// the last part, shifted by aShift (the part form fetching a part that grew).
enum class TReply { AllParts, InfoOnly, LastPart };

QString ExerciseInfoReply(TReply aKind, double aShift = 0)
{
    nuksim::TSimState s;
    s.dataSetInfo = {QStringLiteral("2024-05-01"),
                     QStringLiteral("10:00:00.000"),
                     QStringLiteral("11:30:00.000"),
                     18,
                     60,
                     QStringLiteral("Grass")};
    nuksim::TSimExercise x;
    x.guid = kGuid;
    x.id = 1;
    x.name = QStringLiteral("Intervals");
    for (int p = 1; p <= kParts; ++p) {
        nuksim::TSimPart part;
        part.number = p;
        part.name = QStringLiteral("Part %1").arg(p);
        part.beginMS = p * 300000;
        part.endMS = part.beginMS + 240000;
        part.durationMS = 240000;
        part.restTimeMS = 60000;
        for (int a = 0; a < kAthletes; ++a) {
            nuksim::TSimPartPlayer pl;
            pl.tpid = 100 + a;
            pl.playerId = 1000 + a;
            pl.name = QStringLiteral("Athlete %1").arg(a + 1);
            for (size_t k = 0; k < pl.values.size(); ++k)
                pl.values[k] = 10.0 * double(k + 1) + a % 17 + p + (p == kParts ? aShift : 0);
            part.players.push_back(pl);
        }
        x.parts.push_back(part);
    }
    s.exercises.push_back(x);
    const QString guid = aKind == TReply::InfoOnly ? QString() : kGuid;
    const int part = aKind == TReply::LastPart ? kParts : 0;
    return QStringLiteral("{\"GetExerciseInfo\":")
           + QString::fromUtf8(nuksim::reply::getExerciseInfo(s, guid, part)) + QStringLiteral("}");
}

TnukWebInterfaceClient *Client()
{
    return static_cast<TnukWebInterfaceClient *>(DataManager.get());
}

void Apply(const TJsonNode &aReply)
{
    TnukStateKind state = stkUnknown;
    QString message;
    int id = 0;
    Client()->ProcessReply(&aReply, QString(), state, message, id, true);
}

void Fill(TmodExerciseInfoModel &aModel)
{
    aModel.FillFromDataSet(*Client()->GetDataSetInfo(), Client()->GetPlayers(), {}, QByteArray(),
                           1);
}

void ShowEveryValue()
{
    for (const TnukSummaryValuesEnum soe : SummaryValues)
        TabletConfig()->ExerciseInfoOptions()->GetValue(soe)->SetVisible(true);
}

// Each reply's application to the data set, as the data manager does it on
// the main thread after the pool thread's parse.
void BM_ApplyExerciseInfoReply(benchmark::State &state)
{
    const auto kind = TReply(state.range(0));
    const std::unique_ptr<TJsonNode> reply = TJsonNode::parse(ExerciseInfoReply(kind));
    for (auto _ : state)
        Apply(*reply);
}
BENCHMARK(BM_ApplyExerciseInfoReply)
    ->ArgName("reply")
    ->Arg(int(TReply::AllParts))
    ->Arg(int(TReply::InfoOnly))
    ->Arg(int(TReply::LastPart))
    ->Unit(benchmark::kMicrosecond);

// 100 rows and 10 x 20 value columns made from nothing.
void BM_ExerciseInfoBuild(benchmark::State &state)
{
    ShowEveryValue();
    Apply(*TJsonNode::parse(ExerciseInfoReply(TReply::AllParts)));
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<TmodExerciseInfoModel>();
        state.ResumeTiming();
        Fill(*model);
        benchmark::DoNotOptimize(model->columnCount());
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExerciseInfoBuild)->Unit(benchmark::kMicrosecond);

// A refresh after the periodic reply, which brings no athlete values: the
// captions and the band visibility checked, no cell compared.
void BM_ExerciseInfoRefreshUnchanged(benchmark::State &state)
{
    ShowEveryValue();
    Apply(*TJsonNode::parse(ExerciseInfoReply(TReply::AllParts)));
    const std::unique_ptr<TJsonNode> reply = TJsonNode::parse(ExerciseInfoReply(TReply::InfoOnly));
    TmodExerciseInfoModel model;
    Fill(model);
    for (auto _ : state) {
        state.PauseTiming();
        Apply(*reply);
        state.ResumeTiming();
        Fill(model);
    }
}
BENCHMARK(BM_ExerciseInfoRefreshUnchanged)->Unit(benchmark::kMicrosecond);

// A refresh after the last part was fetched again with other values: its
// 100 x 20 cells and its averages compared and signalled, one range per row.
void BM_ExerciseInfoRefreshOnePartChanged(benchmark::State &state)
{
    ShowEveryValue();
    Apply(*TJsonNode::parse(ExerciseInfoReply(TReply::AllParts)));
    const std::unique_ptr<TJsonNode> replies[2]
        = {TJsonNode::parse(ExerciseInfoReply(TReply::LastPart, 0)),
           TJsonNode::parse(ExerciseInfoReply(TReply::LastPart, 1))};
    TmodExerciseInfoModel model;
    Fill(model);
    size_t k = 1;
    for (auto _ : state) {
        state.PauseTiming();
        Apply(*replies[k]);
        k ^= 1;
        state.ResumeTiming();
        Fill(model);
    }
}
BENCHMARK(BM_ExerciseInfoRefreshOnePartChanged)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // No server is selected: the benchmark applies the replies itself.
    DataManager = std::make_unique<TnukWebInterfaceClient>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DataManager.reset();
    return 0;
}
