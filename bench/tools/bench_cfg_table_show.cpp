// The configuration tool showing a whole table in its "DB Edit" grid, from the choice of the table
// to its last row read in: the time should grow in proportion to the rows (four times the rows,
// about four times the time), and nothing stays open on the database afterwards.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "alias_folder.h"
#include "bench_mode.h"
#include "bench_runs.h"
#include "drop_down_combo.h"
#include "para_confg_tool_form.h"
#include "whole_table_model.h"

namespace {

std::vector<int> gRows = {25000, 100000};

// A program folder whose alias TorvelA names a file with the table Shown: eleven columns, as the
// description table has.
struct ShowFolder : AliasFolder {
    explicit ShowFolder(int rows)
        : AliasFolder([rows](QSqlDatabase& db) {
              QSqlQuery q(db);
              return q.exec("CREATE TABLE Shown (ID INTEGER PRIMARY KEY, A INTEGER, B INTEGER, C INTEGER, "
                            "D INTEGER, E INTEGER, F INTEGER, G INTEGER, H INTEGER, NAME TEXT, UNIT TEXT)") &&
                     q.exec(QStringLiteral("INSERT INTO Shown WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 "
                                           "FROM n WHERE i < %1) SELECT i, i, i, i, i, i, i, i, i, 'name ' || i, "
                                           "'rpm' FROM n")
                                .arg(rows - 1));
          })
    {
    }
};

void BM_ShowWholeTable(benchmark::State& state)
{
    const int rows = int(state.range(0));
    ShowFolder folder(rows);
    if (!folder.ok) {
        state.SkipWithError("cannot fill the table");
        return;
    }
    auto form = std::make_unique<TParaConfgTool_F>(folder.dir.path());
    form->cbTBM->addItem("Shown");
    form->cbTBM->setCurrentText("Shown");
    for (auto _ : state) {
        form->cbTBMChange();
        auto* model = qobject_cast<WholeTableModel*>(form->DBGrid1->model());
        // Far beyond what the largest table takes.
        QElapsedTimer reading;
        reading.start();
        while (model && model->reading() && reading.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents);
        if (!model || model->rowCount() != rows)
            state.SkipWithError("the grid does not show every row");
    }
    state.counters["rows"] = rows;
}

} // namespace

int main(int argc, char** argv)
{
    // The short run: small tables, one brief measurement of each.
    const torvel::bench::LibraryArgs libraryArgs(argc, argv);
    if (libraryArgs.shortRun())
        gRows = {500, 2000};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int rows : gRows)
        benchmark::RegisterBenchmark("BM_ShowWholeTable", BM_ShowWholeTable)
            ->ArgName("rows")
            ->Arg(rows)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    torvel::bench::runBenchmarks();
    benchmark::Shutdown();
    return torvel::bench::exitCode();
}
