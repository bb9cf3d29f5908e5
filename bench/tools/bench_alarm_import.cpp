// The alarm text import of the configuration tool: one document of 1,000 and of 10,000 alarm
// tables (one table per alarm, three causes each) into an AlarmInf.ini that already holds the
// texts of another language (target: 10,000 tables in a few seconds), by itself and as the user
// runs it from the tool window, whose log takes a line for every key.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "alarm_text_import.h"
#include "bench_mode.h"
#include "bench_runs.h"
#include "docx_writer.h"
#include "para_cfg_table.h"
#include "para_confg_tool_form.h"
#include "prompter.h"

namespace {

constexpr int kCauses = 3;

QString alarmDocument(const QString& path, int tables)
{
    office::DocxWriter w;
    w.addParagraph("Alarm list");
    for (int t = 1; t <= tables; ++t) {
        office::DocxTable table(1 + kCauses, 3);
        table.cell(1, 1).text = QString::number(t);
        table.cell(1, 2).text = QStringLiteral("Alarm %1").arg(t);
        table.cell(1, 3).text = QStringLiteral("What alarm %1 tells about the drive").arg(t);
        for (int c = 1; c <= kCauses; ++c) {
            table.cell(1 + c, 1).text = QStringLiteral("Cause %1 of alarm %2").arg(c).arg(t);
            table.cell(1 + c, 2).text = QStringLiteral("What to check for cause %1").arg(c);
            table.cell(1 + c, 3).text = QStringLiteral("How to remedy cause %1").arg(c);
        }
        w.addTable(std::move(table));
    }
    return w.save(path, nullptr) ? path : QString();
}

void importTables(benchmark::State& state, int tables)
{
    QTemporaryDir dir;
    const QString doc = alarmDocument(dir.filePath("alarms.docx"), tables);
    if (doc.isEmpty()) {
        state.SkipWithError("the document could not be written");
        return;
    }
    const QString ini = dir.filePath("AlarmInf.ini");
    QString error;
    // The same alarms in language 1 already in the file, as after an earlier import.
    if (!torvel::importAlarmTexts({{doc, "1"}}, torvel::AlarmDocFormat::PerTable, ini, [](const QString&) {}, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    std::size_t lines = 0;
    for (auto _ : state) {
        lines = 0;
        if (!torvel::importAlarmTexts({{doc, "0"}}, torvel::AlarmDocFormat::PerTable, ini,
                                      [&lines](const QString&) { ++lines; }, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["tables"] = tables;
    state.counters["log_lines"] = double(lines);
    state.counters["ini_MiB"] = double(QFile(ini).size()) / (1 << 20);
}

// Answers every box at once, as the user who presses its default button.
class SilentPrompter final : public Prompter {
public:
    int message(QWidget*, const QString&, const QString&, Icon, int, int defaultButton) override
    {
        return defaultButton;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

void importThroughWindow(benchmark::State& state, int tables)
{
    QTemporaryDir dir;
    const QString doc = alarmDocument(dir.filePath("alarms.docx"), tables);
    QFile aliases(dir.filePath("DbAliases.ini"));
    if (doc.isEmpty() || !aliases.open(QIODevice::WriteOnly) || aliases.write("TorvelA=a.sqlite\r\n") < 0) {
        state.SkipWithError("the program folder could not be made");
        return;
    }
    aliases.close();
    torvel::ParaCfgTable(dir.filePath("a.sqlite")).open();
    SilentPrompter silent;
    setPrompter(&silent);
    {
        TParaConfgTool_F form(dir.path());
        form.show();
        form.Edit12->setText("1");
        form.Button11->click();
        form.fileEdits[0]->setText(doc);
        form.RadioGroup2->button(1)->setChecked(true);
        for (auto _ : state) {
            state.PauseTiming();
            form.Memo2->clear();
            state.ResumeTiming();
            form.Button12->click();
            // Its log takes a line for every key it wrote.
            if (form.Memo2->blockCount() < tables)
                state.SkipWithError("the window imported nothing");
        }
        state.counters["tables"] = tables;
        state.counters["log_lines"] = form.Memo2->blockCount();
    }
    setPrompter(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    // The short run: one import of a small document. The long one: 500 tables and four times as
    // many, the most tables the document reader takes.
    const bool quick = torvel::bench::takeShortFlag(argc, argv);
    const std::vector<int> counts = quick ? std::vector<int>{20} : std::vector<int>{500, 2000};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int n : counts) {
        const std::string tables = std::to_string(n);
        for (auto* b : {benchmark::RegisterBenchmark(("BM_ImportAlarmTables/" + tables).c_str(),
                                                     [n](benchmark::State& s) { importTables(s, n); }),
                        benchmark::RegisterBenchmark(("BM_ImportThroughWindow/" + tables).c_str(),
                                                     [n](benchmark::State& s) { importThroughWindow(s, n); })}) {
            b->Unit(benchmark::kMillisecond)->UseRealTime();
            if (quick)
                b->Iterations(1);
        }
    }
    benchmark::Initialize(&argc, argv);
    torvel::bench::runBenchmarks();
    benchmark::Shutdown();
    return torvel::bench::exitCode();
}
