// Storing one firmware version's rows in Para_Cfg (target: under 50 ms), for the demo drive's
// version 1012 and for a full-size set of 250 parameters.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <vector>

#include "bench_mode.h"
#include "demo_drive.h"
#include "para_cfg_table.h"

namespace {

std::vector<CParaInfo> demoRecords()
{
    std::vector<CParaInfo> out;
    for (const auto& group : demo::layout(demo::kSampleVersion).groups)
        for (const auto& p : group) {
            CParaInfo r;
            r.Set_Config(p.conf.data());
            r.Set_Idx(p.group, p.number);
            out.push_back(r);
        }
    return out;
}

std::vector<CParaInfo> fullSizeRecords()
{
    std::vector<CParaInfo> out;
    const auto demo = demoRecords();
    for (int k = 0; k < 250; ++k) {
        CParaInfo r = demo[static_cast<std::size_t>(k) % demo.size()];
        r.Set_Idx(k / 36, k % 36);
        out.push_back(r);
    }
    return out;
}

void storeVersion(benchmark::State& state, const std::vector<CParaInfo>& records)
{
    QTemporaryDir dir;
    torvel::ParaCfgTable table(dir.filePath("DB_MAIN_B.sqlite"));
    if (!table.open()) {
        state.SkipWithError(qPrintable(table.lastError()));
        return;
    }
    // Other versions in the table, as in a table that has met a few drives.
    for (int v : {1003, 1009, 1022})
        table.storeVersion(v, records);
    for (auto _ : state)
        if (!table.storeVersion(demo::kSampleVersion, records))
            state.SkipWithError(qPrintable(table.lastError()));
    state.counters["rows"] = static_cast<double>(records.size());
}

void BM_StoreDemoVersion(benchmark::State& state) { storeVersion(state, demoRecords()); }
void BM_Store250Parameters(benchmark::State& state) { storeVersion(state, fullSizeRecords()); }

BENCHMARK(BM_StoreDemoVersion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Store250Parameters)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The short run: one brief measurement of each.
    std::vector<char*> args(argv, argv + argc);
    char minTime[] = "--benchmark_min_time=0.001";
    if (torvel::bench::takeShortFlag(argc, argv)) {
        args.assign(argv, argv + argc);
        args.push_back(minTime);
    }
    argc = int(args.size());
    args.push_back(nullptr);
    argv = args.data();
    QCoreApplication app(argc, argv);  // the SQL driver plugins need it
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
