#pragma once

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace torvel::bench {

// A step that failed, gave up or moved nothing has measured nothing, and its figure would pass for
// one. Each such step is told on stderr, and the benchmark's exit code says so: in the short run
// that the test run makes as in a full one.
inline int& stepsMeasuringNothing()
{
    static int count = 0;
    return count;
}

// False ok records a step that measured nothing, told as the format says; returns ok.
[[gnu::format(printf, 2, 3)]] inline bool expectMeasured(bool ok, const char* format, ...)
{
    if (ok)
        return true;
    ++stepsMeasuringNothing();
    std::fflush(stdout);
    std::fprintf(stderr, "%s: MEASURED NOTHING: ", program_invocation_short_name);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return false;
}

// A cycle over the line measured something when it ended before it gave up and bytes crossed the
// line meanwhile.
inline bool expectLineCycle(const char* what, bool ended, std::uint64_t bytes)
{
    if (!ended)
        return expectMeasured(false, "%s gave up before its end", what);
    return expectMeasured(bytes > 0, "%s: not one byte crossed the line", what);
}

// What main returns: 1 once a step measured nothing, else code.
inline int exitCode(int code = 0) { return stepsMeasuringNothing() > 0 ? 1 : code; }

} // namespace torvel::bench
