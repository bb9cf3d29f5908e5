// The configuration tool's statistics (parameters per group and version) on a table without an
// index: target well under a second for 20,000 versions, counted alone and shown in the window.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "alias_folder.h"
#include "bench_mode.h"
#include "bench_runs.h"
#include "cfg_tool_db.h"
#include "drop_down_combo.h"
#include "para_confg_tool_form.h"

namespace {

int gVersions = 20000;
constexpr int kGroups = 9;
constexpr int kNumbersPerGroup = 2;

// A program folder whose alias TorvelA names a file with the table Stats: no key, no index.
struct StatsFolder : AliasFolder {
    explicit StatsFolder(int versions)
        : AliasFolder([versions](QSqlDatabase& db) {
              QSqlQuery q(db);
              bool ok = q.exec("CREATE TABLE Stats (VERSION INTEGER, PARA_GP INTEGER, PARA_NO INTEGER, MIN_V INTEGER)");
              ok = ok && db.transaction();
              ok = ok && q.prepare("INSERT INTO Stats VALUES (?, ?, ?, 0)");
              for (int v = 0; ok && v < versions; ++v)
                  for (int g = 0; ok && g < kGroups; ++g)
                      for (int n = 0; ok && n < kNumbersPerGroup; ++n) {
                          q.bindValue(0, 1000 + v);
                          q.bindValue(1, g);
                          q.bindValue(2, n);
                          ok = q.exec();
                      }
              return ok && db.commit();
          })
    {
    }
};

void BM_GroupStats(benchmark::State& state)
{
    StatsFolder folder(gVersions);
    if (!folder.ok) {
        state.SkipWithError("cannot fill the table");
        return;
    }
    torvel::CfgToolDb db(folder.dir.path());
    for (auto _ : state) {
        const auto stats = db.groupStats("TorvelA", "Stats");
        if (!stats || int(stats->versions.size()) != gVersions)
            state.SkipWithError(qPrintable(db.lastError()));
    }
    state.counters["versions"] = gVersions;
}

// The user's way: "顯示統計" on the finder page, the counts shown in its grid.
void BM_StatisticsButton(benchmark::State& state)
{
    StatsFolder folder(gVersions);
    if (!folder.ok) {
        state.SkipWithError("cannot fill the table");
        return;
    }
    auto form = std::make_unique<TParaConfgTool_F>(folder.dir.path());
    form->cbDB2->setCurrentIndex(0);
    form->cbTB2->setEditText("Stats");
    for (auto _ : state) {
        form->Button8Click();
        if (form->sg2->rowCount() != gVersions + 2)
            state.SkipWithError("the grid does not show every version");
    }
    state.counters["versions"] = gVersions;
}

BENCHMARK(BM_GroupStats)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StatisticsButton)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The short run: a smaller table, one brief measurement of each.
    const torvel::bench::LibraryArgs libraryArgs(argc, argv);
    if (libraryArgs.shortRun())
        gVersions = 500;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    torvel::bench::runBenchmarks();
    benchmark::Shutdown();
    return torvel::bench::exitCode();
}
