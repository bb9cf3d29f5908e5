#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "bench_check.h"

namespace torvel::bench {

// Runs the registered benchmarks, shown as the flags ask; a benchmark that ended in an error
// (SkipWithError) measured nothing and counts as such.
inline void runBenchmarks()
{
    class Counting final : public benchmark::BenchmarkReporter {
    public:
        bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
        void ReportRuns(const std::vector<Run>& runs) override
        {
            shown_->ReportRuns(runs);
            for (const Run& run : runs)
                expectMeasured(!run.error_occurred, "%s: %s", run.benchmark_name().c_str(), run.error_message.c_str());
        }
        void Finalize() override { shown_->Finalize(); }

    private:
        // The library's own, kept by it for the program's run.
        benchmark::BenchmarkReporter* shown_ = benchmark::CreateDefaultDisplayReporter();
    };
    Counting counting;
    benchmark::RunSpecifiedBenchmarks(&counting);
}

} // namespace torvel::bench
