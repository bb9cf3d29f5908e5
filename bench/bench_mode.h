#pragma once

#include <cstring>
#include <vector>

namespace torvel::bench {

// "--short" asks a benchmark for a short run: each step once or a few times, on a small load,
// skipping the waits that only the figures need. The test run uses it to see that every benchmark
// still completes; the figures come from full runs. Removes the flag from the arguments and tells
// whether it was there.
inline bool takeShortFlag(int& argc, char** argv)
{
    bool found = false;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--short") == 0)
            found = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return found;
}

// The arguments for the benchmark library with "--short" taken out; a short run measures each
// benchmark once, briefly. argc and argv point into it while it lives.
class LibraryArgs {
public:
    LibraryArgs(int& argc, char**& argv) : shortRun_(takeShortFlag(argc, argv)), args_(argv, argv + argc)
    {
        if (shortRun_)
            args_.push_back(minTime_);
        argc = int(args_.size());
        args_.push_back(nullptr);
        argv = args_.data();
    }
    LibraryArgs(const LibraryArgs&) = delete;
    LibraryArgs& operator=(const LibraryArgs&) = delete;
    bool shortRun() const { return shortRun_; }

private:
    char minTime_[32] = "--benchmark_min_time=0.001";
    bool shortRun_;
    std::vector<char*> args_;
};

} // namespace torvel::bench
