#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// A ring of signed 16-bit samples of fixed capacity that always keeps the newest ones. One thread
// appends (Put) while the GUI thread reads the newest samples: each sample is stored before the
// write index and the count that publish it, so a reader never sees a counted slot unwritten.
// The read cursor and every seek belong to the GUI thread alone; Init, Clear and PutN run only
// while nothing appends.
class CQueue_Short {
public:
    CQueue_Short() = default;
    CQueue_Short(const CQueue_Short&) = delete;
    CQueue_Short& operator=(const CQueue_Short&) = delete;

    // Storage for capacity samples (earlier storage is released), then Clear. False when the
    // capacity is not positive or the memory is not there.
    bool Init(std::int32_t capacity);
    void Clear();
    void Put(std::int16_t sample);
    void PutN(const std::int16_t* samples, std::int32_t n);

    std::int32_t Count() const { return data_no.load(std::memory_order_acquire); }
    std::int32_t Size() const { return size; }
    std::int32_t OldestIdx() const;
    std::int32_t SeekOldest();
    std::int16_t GetNext();
    std::int16_t GetPrev();
    std::int16_t GetFromOldest(std::int32_t k);
    std::int16_t GetFromNewest(std::int32_t k);

    // Write index and read cursor, for the log of a failed redraw.
    std::int32_t Tail() const { return tail.load(std::memory_order_acquire); }
    std::int32_t Pos() const { return pos; }

private:
    std::int16_t at(std::int32_t slot) const
    {
        return size > 0 ? data_[std::size_t(slot)].load(std::memory_order_relaxed) : 0;
    }

    std::atomic<std::int32_t> tail{0};
    std::int32_t pos = 0;
    std::atomic<std::int32_t> data_no{0};
    std::int32_t size = 0;
    // Relaxed atomics: once the ring wraps, the writer may store into a slot the reader is taking
    // (the oldest, far from the newest the reader walks); each access is then still one whole
    // sample, and on x86 a relaxed access is a plain move.
    std::unique_ptr<std::atomic<std::int16_t>[]> data_;
};

// The two channels' samples: filled by a run or a loaded file, kept after the window closes.
extern CQueue_Short DSP_CH1;
extern CQueue_Short DSP_CH2;
