#pragma once

#include <cstdint>
#include <utility>

// The most heap a piece of code holds at once beyond what was held when it began, counted through
// the address sanitizer's allocation hooks. Without the sanitizer nothing is counted and
// available() is false.
namespace heap_peak {

bool available();
void begin();
std::int64_t sinceBegin();

template <typename F>
std::int64_t of(F&& f)
{
    begin();
    std::forward<F>(f)();
    return sinceBegin();
}

} // namespace heap_peak
