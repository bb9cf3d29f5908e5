#pragma once

#include <cstring>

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

} // namespace torvel::bench
