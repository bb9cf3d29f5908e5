// The language file tool's "show INI file" on a file at the 16 MB INI limit: one of short key lines
// (about 3.3 million) and one of section lines only (about 4.2 million), as the window shows it (the
// section list, the file's text, the INI reader behind "list this section"). Reports the time of one
// show and the heap held while the file is shown per byte of file ("held_x").
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

#include "bench_mode.h"
#include "bench_runs.h"
#include "heap_in_use.h"
#include "ini_file.h"
#include "prompter.h"
#include "torvel_tools_form.h"


namespace {


// Lines made by line(i) until the file holds size bytes.
template <typename Line>
QByteArray fileOf(qint64 size, Line line)
{
    QByteArray text;
    text.reserve(size);
    for (int i = 0;; ++i) {
        const QByteArray next = line(i);
        if (text.size() + next.size() > size)
            return text;
        text += next;
    }
}

class SilentPrompter final : public Prompter {
public:
    int message(QWidget*, const QString&, const QString&, Icon, int, int defaultButton) override { return defaultButton; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

void showFile(benchmark::State& state, const QByteArray& text)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("Big.ini"));
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
        state.SkipWithError("the file could not be written");
        return;
    }
    f.close();
    QFile small(dir.filePath("Small.ini"));
    if (!small.open(QIODevice::WriteOnly) || small.write("[S]\r\n1.0=a\r\n") < 0) {
        state.SkipWithError("the file could not be written");
        return;
    }
    small.close();
    SilentPrompter silent;
    setPrompter(&silent);
    {
        TTorvel_Tools_F form(dir.path());
        form.resize(889, 545);
        form.show();
        double held = 0;
        for (auto _ : state) {
            state.PauseTiming();
            form.Edit1->setText(small.fileName());
            form.Button1Click();
            QApplication::processEvents();
            const std::size_t before = heapInUse();
            form.Edit1->setText(f.fileName());
            state.ResumeTiming();
            form.Button1Click();
            QApplication::processEvents();  // laid out and painted
            state.PauseTiming();
            held = double(heapInUse() - std::min(heapInUse(), before)) / double(text.size());
            state.ResumeTiming();
            if (form.ListBox1->model()->rowCount() == 0)
                state.SkipWithError("the file is not shown");
        }
        state.counters["lines"] = double(text.count('\n'));
        state.counters["MiB"] = double(text.size()) / (1 << 20);
        state.counters["held_x"] = held;
    }
    setPrompter(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    // The short run: a file of a megabyte.
    const bool quick = torvel::bench::takeShortFlag(argc, argv);
    const qint64 size = quick ? (1 << 20) : torvel::kMaxIniFileSize;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The shortest lines fill the limit with the most of them.
    static const QByteArray keys = fileOf(size, [](int i) { return i == 0 ? QByteArray("[S]\r\n") : QByteArray("a=b\r\n"); });
    static const QByteArray sections = fileOf(size, [](int) { return QByteArray("[a]\n"); });
    for (auto* b : {benchmark::RegisterBenchmark("BM_ShowKeyLines", [](benchmark::State& s) { showFile(s, keys); }),
                    benchmark::RegisterBenchmark("BM_ShowSectionLines", [](benchmark::State& s) { showFile(s, sections); })}) {
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(quick ? 1 : 3);
    }
    benchmark::Initialize(&argc, argv);
    torvel::bench::runBenchmarks();
    benchmark::Shutdown();
    return torvel::bench::exitCode();
}
