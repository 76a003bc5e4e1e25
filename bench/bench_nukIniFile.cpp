// Loading the configuration ini: the time must grow in proportion to the
// file, however many sections it holds (a file that grew by hand, or junk).

#include "nukIniFile.h"

#include <benchmark/benchmark.h>

namespace {

// Section i is "[Section<i>]\nKey=value <i>\nOther=1\n". For i = 0 that is 31 bytes, so the size
// grows linearly with the section count.
QByteArray iniWithSections(int sections)
{
    QByteArray text;
    for (int i = 0; i < sections; ++i)
        text += "[Section" + QByteArray::number(i) + "]\nKey=value " + QByteArray::number(i)
                + "\nOther=1\n";
    return text;
}

void BM_IniLoad(benchmark::State &state)
{
    const QByteArray text = iniWithSections(int(state.range(0)));
    for (auto _ : state) {
        TnukIniFile ini;
        ini.LoadFromBytes(text);
        // The result is kept, so the load and the lookup it depends on cannot be optimized away.
        benchmark::DoNotOptimize(
            ini.ReadString(QStringLiteral("section1"), QStringLiteral("key"), QString()));
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    // Lets Complexity() fit the time against the section count.
    state.SetComplexityN(state.range(0));
}

void BM_IniWriteKeys(benchmark::State &state)
{
    for (auto _ : state) {
        TnukIniFile ini;
        // All range(0) keys go into the one section "Big", so this measures how writing scales
        // within a single section.
        for (int i = 0; i < state.range(0); ++i)
            ini.WriteInteger(QStringLiteral("Big"), QStringLiteral("K%1").arg(i), i);
        benchmark::DoNotOptimize(ini.Keys(QStringLiteral("Big")).size());
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

// Multiplier 4 from 2500 to 160000 gives 2500, 10000, 40000 and 160000 sections.
BENCHMARK(BM_IniLoad)
    ->RangeMultiplier(4)
    ->Range(2500, 160000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniWriteKeys)
    ->RangeMultiplier(4)
    ->Range(2500, 160000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
