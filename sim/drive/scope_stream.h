#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace torvel::sim {

// Signals the simulated drive streams on a scope channel.
enum class ScopeSignal {
    ById,     // chosen by the channel id: sine, ramp or square; bit patterns for ids 75 and 76
    Sine,
    Ramp,
    Square,
    Counter,  // one more per sample, so a lost frame shows as a gap
};

// Ways the stream can be spoilt.
enum class ScopeFault {
    BadChecksum,  // the frame's checksum byte is wrong
    LostSync,     // the frame's sync byte is missing
    CutFrame,     // only the first half of the frame is sent
    Silence,      // the frame is not sent at all
};

// The drive's scope stream: once the select word is written to register 3, one frame of 32 sample
// pairs every 16 ms (2000 samples per second per channel). It runs on the peer's thread: each tick
// sends a frame and schedules the next one through the callbacks.
class ScopeStream {
public:
    using Send = std::function<void(std::vector<std::uint8_t>)>;
    using Schedule = std::function<void(int delayMs, std::function<void()>)>;

    static constexpr std::uint16_t kSelectRegister = 0x0003;
    static constexpr int kFrameMs = 16;
    static constexpr int kBaudCode = 6;
    static constexpr int kProtocolCode = 6;

    ScopeStream(Send send, Schedule schedule) : send_(std::move(send)), schedule_(std::move(schedule)) {}

    void start(std::uint16_t selectWord);
    void stop();
    bool streaming() const { return streaming_; }
    std::uint16_t selectWord() const { return select_; }

    // channel 0 or 1.
    void setSignal(int channel, ScopeSignal signal);
    // The next `times` frames carry the fault (every frame while times < 0).
    void injectFault(ScopeFault fault, int times = 1);
    // A pause in delivery (an adapter that stalls): the next n frames are made on time but held
    // back, and go out all at once together with the frame after them.
    void holdFrames(int n);
    // Every n-th frame carries the fault from now on (0: none).
    void faultEvery(ScopeFault fault, int n);
    // The next start leaves without its reply (lost on the line), though the stream begins.
    void loseStartReply(bool on) { loseStartReply_ = on; }
    bool takeLoseStartReply() { return loseStartReply_.exchange(false); }
    std::uint64_t framesSent() const { return framesSent_; }
    std::uint64_t frameNumber() const { return frameNo_; }

    // One channel's sample n for a channel id.
    static std::int16_t sample(ScopeSignal signal, int id, std::uint64_t n);

private:
    void tick(std::uint64_t generation);
    std::vector<std::uint8_t> nextFrame();

    Send send_;
    Schedule schedule_;
    std::atomic<bool> streaming_{false};
    std::atomic<bool> loseStartReply_{false};
    std::atomic<std::uint16_t> select_{0};
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<std::uint64_t> framesSent_{0};
    std::atomic<std::uint64_t> frameNo_{0};
    std::mutex mutex_;  // signals, faults
    std::array<ScopeSignal, 2> signals_{ScopeSignal::ById, ScopeSignal::ById};
    ScopeFault fault_ = ScopeFault::BadChecksum;
    int faultTimes_ = 0;
    ScopeFault periodicFault_ = ScopeFault::BadChecksum;
    int faultEvery_ = 0;
    int holdLeft_ = 0;
    std::vector<std::uint8_t> held_;
    std::uint64_t heldFrames_ = 0;
};

} // namespace torvel::sim
