/*
 * Implements the sample ring and defines the two channel rings. Writers store samples, then
 * advance tail and a count that stops at the capacity. Readers derive the oldest slot as tail
 * minus count, wrapped, and move the cursor pos, which each read sets or advances and which wraps
 * at both ends.
 */
#include "queue_short.h"

#include <algorithm>
#include <new>

CQueue_Short DSP_CH1;
CQueue_Short DSP_CH2;

bool CQueue_Short::Init(std::int32_t capacity)
{
    if (capacity <= 0)
        return false;
    // Releasing first and zeroing size means a failed allocation leaves an empty ring, on which
    // Put does nothing and reads return 0.
    data_.reset();
    size = 0;
    data_.reset(new (std::nothrow) std::atomic<std::int16_t>[std::size_t(capacity)]());
    if (!data_)
        return false;
    size = capacity;
    Clear();
    return true;
}

void CQueue_Short::Clear()
{
    tail.store(0, std::memory_order_release);
    pos = 0;
    data_no.store(0, std::memory_order_release);
}

void CQueue_Short::Put(std::int16_t sample)
{
    if (size <= 0)
        return;
    std::int32_t t = tail.load(std::memory_order_relaxed);
    data_[std::size_t(t)].store(sample, std::memory_order_relaxed);
    if (++t == size)
        t = 0;
    tail.store(t, std::memory_order_release);
    const std::int32_t n = data_no.load(std::memory_order_relaxed);
    if (n < size)
        data_no.store(n + 1, std::memory_order_release);
}

void CQueue_Short::PutN(const std::int16_t* samples, std::int32_t n)
{
    if (size <= 0 || n <= 0)
        return;
    std::int32_t t = tail.load(std::memory_order_relaxed);
    std::int32_t remaining = n;
    while (remaining > 0) {
        // Each run writes up to the ring's end before wrapping; a batch longer than the capacity
        // overwrites its own earlier samples.
        const std::int32_t run = std::min(remaining, size - t);
        for (std::int32_t i = 0; i < run; ++i)
            data_[std::size_t(t + i)].store(samples[i], std::memory_order_relaxed);
        samples += run;
        t += run;
        if (t == size)
            t = 0;
        remaining -= run;
    }
    tail.store(t, std::memory_order_release);
    // Summed in 64 bits so a large n cannot overflow before the count is capped at the capacity.
    const std::int64_t count = std::int64_t(data_no.load(std::memory_order_relaxed)) + n;
    data_no.store(std::int32_t(std::min<std::int64_t>(count, size)), std::memory_order_release);
}

std::int32_t CQueue_Short::OldestIdx() const
{
    // Count first: a slot it publishes was written before tail moved past it.
    const std::int32_t n = Count();
    // E.g. capacity 100, tail 10, count 30: 10 - 30 = -20, which wraps to slot 80.
    std::int32_t i = tail.load(std::memory_order_acquire) - n;
    return i < 0 ? i + size : i;
}

std::int32_t CQueue_Short::SeekOldest()
{
    pos = OldestIdx();
    return pos;
}

std::int16_t CQueue_Short::GetNext()
{
    const std::int16_t v = at(pos);
    if (++pos >= size)
        pos = 0;
    return v;
}

std::int16_t CQueue_Short::GetPrev()
{
    const std::int16_t v = at(pos);
    if (--pos < 0)
        pos = size > 0 ? size - 1 : 0;
    return v;
}

std::int16_t CQueue_Short::GetFromOldest(std::int32_t k)
{
    std::int32_t i = OldestIdx() + k;
    if (i >= size)
        i -= size;
    pos = std::clamp(i, 0, std::max(size - 1, 0));
    return at(pos);
}

std::int16_t CQueue_Short::GetFromNewest(std::int32_t k)
{
    // k 0 is the newest sample, just before tail; with tail 0 and capacity 100, k 0 reads slot 99.
    std::int32_t i = tail.load(std::memory_order_acquire) - 1 - k;
    if (i < 0)
        i += size;
    pos = std::clamp(i, 0, std::max(size - 1, 0));
    return at(pos);
}
