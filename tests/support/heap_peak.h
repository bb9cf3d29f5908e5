#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>

// The most the heap grew at once while a watch lived, for tests that weigh what a reader carries
// through on its way (copies made and freed again, which the heap in use afterwards no longer
// shows). Known only where the sanitizer's allocator reports each allocation and free to hooks.
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                          void (*onFree)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

class HeapPeak {
public:
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kKnown = true;
#else
    static constexpr bool kKnown = false;
#endif

    HeapPeak()
    {
#if defined(__SANITIZE_ADDRESS__)
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
        (void)installed;
#endif
        live().store(0);
        peak().store(0);
        watching().store(true);
    }
    ~HeapPeak() { watching().store(false); }
    HeapPeak(const HeapPeak&) = delete;
    HeapPeak& operator=(const HeapPeak&) = delete;

    // The largest growth of the heap since the watch began, in bytes.
    std::size_t growth() const { return std::size_t(std::max<long long>(0, peak().load())); }

private:
    static std::atomic<long long>& live()
    {
        static std::atomic<long long> bytes{0};
        return bytes;
    }
    static std::atomic<long long>& peak()
    {
        static std::atomic<long long> bytes{0};
        return bytes;
    }
    static std::atomic<bool>& watching()
    {
        static std::atomic<bool> on{false};
        return on;
    }
#if defined(__SANITIZE_ADDRESS__)
    static void onMalloc(const volatile void*, std::size_t size)
    {
        if (!watching().load(std::memory_order_relaxed))
            return;
        const long long now = live().fetch_add((long long)size) + (long long)size;
        long long seen = peak().load();
        while (now > seen && !peak().compare_exchange_weak(seen, now)) {
        }
    }
    // Frees of blocks made before the watch count too: the heap's growth is what it holds more.
    static void onFree(const volatile void* p)
    {
        if (p && watching().load(std::memory_order_relaxed))
            live().fetch_sub((long long)__sanitizer_get_allocated_size(p));
    }
#endif
};
