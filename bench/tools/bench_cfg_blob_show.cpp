// The configuration tool showing a table that holds a BLOB of 1, 2 and 50 MB in its "DB Edit"
// grid, as the user gets there: the table chosen, the grid painted, the BLOB's cell clicked and the
// grid painted again. Reports the longest the event loop stops for one of these steps
// ("longest_stop_ms") and how much the heap grows while the table is shown ("heap_growth_MB", under
// the address sanitizer, whose allocator reports each allocation) or the process's resident memory
// peaks above what it held before ("peak_rss_growth_MB", elsewhere).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>

#include <algorithm>
#include <memory>
#include <vector>

#include "alias_folder.h"
#include "bench_mode.h"
#include "drop_down_combo.h"
#include "heap_peak.h"
#include "para_confg_tool_form.h"
#include "whole_table_model.h"

namespace {

std::vector<int> gMegabytes = {1, 2, 50};

// A figure of /proc/self/status ("VmRSS:", "VmHWM:"), in bytes.
double memoryStatus(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() * 1024;
    return 0;
}

// Starts the process's peak resident memory afresh from what it holds now (the BLOB made for the
// table went through memory before).
void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A program folder whose alias TorvelA names a file with the table Blobs: one row, its BLOB of
// random bytes.
struct BlobFolder : AliasFolder {
    explicit BlobFolder(int bytes)
        : AliasFolder([bytes](QSqlDatabase& db) {
              QSqlQuery q(db);
              return q.exec("CREATE TABLE Blobs (ID INTEGER PRIMARY KEY, NAME TEXT, DATA BLOB)") &&
                     q.exec(QStringLiteral("INSERT INTO Blobs VALUES (1, 'firmware', randomblob(%1))").arg(bytes));
          })
    {
    }
};

// Runs one step the user makes and gives how long it kept the event loop from turning.
template <class Step>
qint64 stopOf(Step step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    return clock.elapsed();
}

void BM_ShowBlob(benchmark::State& state)
{
    const int bytes = int(state.range(0)) * 1024 * 1024;
    BlobFolder folder(bytes);
    if (!folder.ok) {
        state.SkipWithError("cannot fill the table");
        return;
    }
    auto form = std::make_unique<TParaConfgTool_F>(folder.dir.path());
    form->resize(889, 711);
    form->PageControl->setCurrentIndex(0);
    form->show();
    QApplication::processEvents();
    form->cbTBM->addItem(QStringLiteral("Blobs"));
    form->cbTBM->setCurrentText(QStringLiteral("Blobs"));
    qint64 longest = 0;
    double heapGrowth = 0, rssGrowth = 0;
    for (auto _ : state) {
        resetPeakResident();
        const double rssBefore = memoryStatus("VmRSS:");
        HeapPeak peak;
        QTableView* grid = form->DBGrid1;
        longest = std::max(longest, stopOf([&] { form->cbTBMChange(); }));
        auto* model = qobject_cast<WholeTableModel*>(grid->model());
        if (!model || model->rowCount() != 1) {
            state.SkipWithError("the grid does not show the row");
            return;
        }
        longest = std::max(longest, stopOf([&] { grid->viewport()->repaint(); }));
        longest = std::max(longest, stopOf([&] {
            grid->setCurrentIndex(model->index(0, 2));
            grid->viewport()->repaint();
        }));
        longest = std::max(longest, stopOf([&] { QApplication::processEvents(); }));
        heapGrowth = double(peak.growth());
        rssGrowth = memoryStatus("VmHWM:") - rssBefore;
    }
    state.counters["longest_stop_ms"] = double(longest);
    if (HeapPeak::kKnown)
        state.counters["heap_growth_MB"] = heapGrowth / (1024 * 1024);
    else
        state.counters["peak_rss_growth_MB"] = rssGrowth / (1024 * 1024);
}

} // namespace

int main(int argc, char** argv)
{
    // The short run: the smallest BLOB, one brief measurement.
    const torvel::bench::LibraryArgs libraryArgs(argc, argv);
    if (libraryArgs.shortRun())
        gMegabytes = {1};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int mb : gMegabytes)
        benchmark::RegisterBenchmark("BM_ShowBlob", BM_ShowBlob)
            ->ArgName("MB")
            ->Arg(mb)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
