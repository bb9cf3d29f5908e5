// Storing one firmware version's rows in Para_Cfg (target: under 50 ms), for the demo drive's
// version 1012 and for a full-size set of 250 parameters. Opening the table beside a journal of
// 900 MB left by someone else: the check before SQLite looks at the journal's end only, so the
// open costs what it costs beside no journal (the growth of the process's peak memory is counted).
// Reading one version of a table whose sixteen code texts another tool made 1 or 20 MB long (a
// 320 MB file): target under a second.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <vector>

#include "bench_mode.h"
#include "bench_runs.h"
#include "demo_drive.h"
#include "para_cfg_table.h"

namespace {

// The short run makes no file of hundreds of megabytes.
bool shortRun = false;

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

// The peak resident memory of the process so far, in megabytes.
double peakResidentMb()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A sparse journal: large on paper, nothing on disk. Ending in a record that names a super-journal,
// the open is refused; ending in zeros, the journal is no hot one and the table opens.
bool makeLargeJournal(const QString& path, qint64 size, bool namesAnother)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(size))
        return false;
    if (!namesAnother)
        return true;
    const char magic[8] = {'\xd9', '\xd5', '\x05', '\xf9', '\x20', '\xa1', '\x63', '\xd7'};
    const QByteArray name("/elsewhere/super");
    const char length[4] = {0, 0, 0, char(name.size())};
    QByteArray record = name + QByteArray(length, 4) + QByteArray(4, '\0') + QByteArray(magic, 8);
    return f.seek(size - record.size()) && f.write(record) == record.size();
}

void BM_OpenBeside900MbJournal(benchmark::State& state)
{
    const bool namesAnother = state.range(0) != 0;
    constexpr qint64 kJournal = 900LL << 20;
    QTemporaryDir dir;
    const QString db = dir.filePath("DB_MAIN_B.sqlite");
    {
        torvel::ParaCfgTable table(db);
        if (!table.open()) {
            state.SkipWithError(qPrintable(table.lastError()));
            return;
        }
    }
    const QString journal = db + "-journal";
    if (!makeLargeJournal(journal, kJournal, namesAnother)) {
        state.SkipWithError("the journal could not be made");
        return;
    }
    // What one open adds to the process's peak, apart from what many opens leave behind.
    const double peakBefore = peakResidentMb();
    {
        torvel::ParaCfgTable table(db);
        table.open();
    }
    const double peakGrowth = peakResidentMb() - peakBefore;
    for (auto _ : state) {
        state.PauseTiming();
        const bool made = QFile::exists(journal) || makeLargeJournal(journal, kJournal, namesAnother);
        state.ResumeTiming();
        if (!made) {
            state.SkipWithError("the journal could not be made");
            break;
        }
        torvel::ParaCfgTable table(db);
        if (table.open() == namesAnother)
            state.SkipWithError(qPrintable("unexpected outcome: " + table.lastError()));
    }
    state.counters["journal_MB"] = double(kJournal >> 20);
    state.counters["peak_rss_growth_MB"] = peakGrowth;
}

// A table another tool filled with texts no description holds: sixteen rows of one version whose
// code text is range(0) megabytes each. Reading the version costs what SQLite's own read of the
// rows costs, not a copy of every text in the program.
void BM_ReadVersionOfBloatedTexts(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("DB_MAIN_B.sqlite");
    torvel::ParaCfgTable table(db);
    std::vector<CParaInfo> records = demoRecords();
    records.resize(16);
    if (!table.open() || !table.storeVersion(demo::kSampleVersion, records)) {
        state.SkipWithError(qPrintable(table.lastError()));
        return;
    }
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bloat"));
        raw.setDatabaseName(db);
        QSqlQuery q(raw);
        if (!raw.open() || !q.prepare(QStringLiteral("UPDATE Para_Cfg SET PADS = PADS || ?"))) {
            state.SkipWithError("the texts could not be written");
            return;
        }
        q.addBindValue(QString(qsizetype(shortRun ? 1 : state.range(0)) << 20, u'x'));
        if (!q.exec())
            state.SkipWithError(qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bloat"));
    for (auto _ : state) {
        const auto rows = table.readVersion(demo::kSampleVersion);
        if (!rows || rows->size() != 16)
            state.SkipWithError(qPrintable("not read: " + table.lastError()));
    }
    state.counters["file_MB"] = double(QFileInfo(db).size() >> 20);
}

void BM_StoreDemoVersion(benchmark::State& state) { storeVersion(state, demoRecords()); }
void BM_Store250Parameters(benchmark::State& state) { storeVersion(state, fullSizeRecords()); }

// First, so the growth of the process's peak memory is its own.
BENCHMARK(BM_OpenBeside900MbJournal)->ArgName("namesAnother")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadVersionOfBloatedTexts)->ArgName("textMB")->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreDemoVersion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Store250Parameters)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The short run: one brief measurement of each.
    const torvel::bench::LibraryArgs libraryArgs(argc, argv);
    shortRun = libraryArgs.shortRun();
    QCoreApplication app(argc, argv);  // the SQL driver plugins need it
    benchmark::Initialize(&argc, argv);
    torvel::bench::runBenchmarks();
    benchmark::Shutdown();
    return torvel::bench::exitCode();
}
