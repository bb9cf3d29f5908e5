/*
 * Measures the peak heap used while a piece of code runs, through the address sanitizer's malloc
 * and free hooks. held is the running total of live bytes, peak is the largest total seen, and
 * base is the total when begin() was called. sinceBegin() returns peak minus base. Without the
 * sanitizer nothing is counted.
 */
#include "heap_peak.h"

#include <atomic>
#include <cstddef>

namespace heap_peak {

namespace {

std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> peak{0};
std::atomic<std::int64_t> base{0};

} // namespace

} // namespace heap_peak

#if defined(__SANITIZE_ADDRESS__)
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}

namespace heap_peak {
namespace {

void onMalloc(const volatile void*, std::size_t size)
{
    // now is the total held right after this allocation.
    const std::int64_t now = held.fetch_add(std::int64_t(size), std::memory_order_relaxed) + std::int64_t(size);
    std::int64_t seen = peak.load(std::memory_order_relaxed);
    // Raises peak only while now is larger. A failed exchange reloads seen and the loop tries
    // again.
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

// Called before the block is released, so its size is still known.
void onFree(const volatile void* p)
{
    if (p)
        held.fetch_sub(std::int64_t(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
}

// Runs during static initialisation. A nonzero result means the hooks were accepted.
const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;

} // namespace

bool available() { return installed; }
} // namespace heap_peak
#else
namespace heap_peak {
bool available() { return false; }
} // namespace heap_peak
#endif

namespace heap_peak {

void begin()
{
    // peak is reset to the current total, so peaks from before begin() are not counted.
    base = held.load();
    peak = base.load();
}

std::int64_t sinceBegin() { return peak.load() - base.load(); }

} // namespace heap_peak
