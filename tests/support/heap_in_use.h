#pragma once

#include <cstddef>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count: its allocator is not the one mallinfo2 reports on.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// The bytes the program's heap holds now, for tests and benchmarks that weigh what a reader keeps.
inline std::size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    // Large blocks are mapped on their own and counted apart from the heap's.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}
