/*
 * Produces the simulated scope stream. A tick that schedules itself again through the schedule
 * callback builds one frame every 16 ms from the two channel ids in the select word, and passes it
 * to the send callback. Each start increments a generation number that pending ticks carry with
 * them, so a tick from a stopped or restarted stream ends without scheduling another. Signal and
 * fault settings sit under the mutex so the setters can be called from other threads than the
 * ticks. The counters and the streaming flag are atomics.
 */
#include "scope_stream.h"

#include <algorithm>
#include <cmath>


namespace torvel::sim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 2000;  // samples per second per channel
constexpr int kPairs = 32;

// Sync byte, the pairs low byte first, and the checksum that makes bytes 1..129 sum to zero.
std::vector<std::uint8_t> frameBytes(const std::int16_t* a, const std::int16_t* b)
{
    // A frame is the sync byte 0xFF, then 32 pairs of channel-1 and channel-2 samples, each low
    // byte first (128 bytes), then one checksum byte: 130 bytes in all.
    std::vector<std::uint8_t> f{0xFF};
    for (int i = 0; i < kPairs; ++i)
        for (std::uint16_t v : {std::uint16_t(a[i]), std::uint16_t(b[i])}) {
            f.push_back(std::uint8_t(v));
            f.push_back(std::uint8_t(v >> 8));
        }
    unsigned sum = 0;
    for (std::size_t i = 1; i < f.size(); ++i)
        sum += f[i];
    // If bytes 1 to 128 sum to 0x1234, the checksum is 256 − 0x34 = 0xCC, and 0x34 + 0xCC wraps to
    // 0. A sum whose low byte is 0x00 gives a checksum of 0.
    f.push_back(std::uint8_t((256 - (sum & 0xFF)) & 0xFF));
    return f;
}

} // namespace

std::int16_t ScopeStream::sample(ScopeSignal signal, int id, std::uint64_t n)
{
    if (signal == ScopeSignal::ById) {
        if (id == 75)
            return std::int16_t((n / 250) % 64);  // the six inputs counting up, 8 steps a second
        // Id 76 counts 0 to 7 and steps every 400 samples, which is 5 steps a second.
        if (id == 76)
            return std::int16_t((n / 400) % 8);
        static constexpr ScopeSignal kByKind[] = {ScopeSignal::Sine, ScopeSignal::Ramp, ScopeSignal::Square};
        // Any other id picks its kind by id mod 3: 0 gives sine, 1 ramp, 2 square. For example, id
        // 7 gives a ramp.
        signal = kByKind[id % 3];
    }
    const double t = double(n) / kRate;
    // The frequency is 1 to 5 Hz, taken from id mod 5. Id 7 gives 3 Hz.
    const double hz = 1.0 + (id % 5);
    switch (signal) {
    case ScopeSignal::Sine: return std::int16_t(std::lround(12000.0 * std::sin(2 * kPi * hz * t)));
    // The ramp climbs from −16000 to +16000 once per period, then drops back.
    case ScopeSignal::Ramp: return std::int16_t(std::lround(-16000.0 + 32000.0 * std::fmod(t * hz, 1.0)));
    case ScopeSignal::Square: return std::fmod(t * hz, 1.0) < 0.5 ? 8000 : -8000;
    // The counter wraps through 16 bits.
    case ScopeSignal::Counter: return std::int16_t(std::uint16_t(n));
    case ScopeSignal::ById: break;
    }
    return 0;
}

void ScopeStream::start(std::uint16_t selectWord)
{
    select_ = selectWord;
    // The sample index starts again at 0 on each start, so every stream begins at time zero.
    frameNo_ = 0;
    streaming_ = true;
    // The new generation makes any tick still pending from an earlier start return at once.
    const std::uint64_t generation = ++generation_;
    schedule_(kFrameMs, [this, generation] { tick(generation); });
}

void ScopeStream::stop()
{
    streaming_ = false;
    // Only the flag and the generation change here. The tick already scheduled sees the change and
    // ends.
    ++generation_;
}

void ScopeStream::setSignal(int channel, ScopeSignal signal)
{
    std::lock_guard lock(mutex_);
    // channel & 1 maps any int onto 0 or 1, so every odd channel number sets channel 1.
    signals_[std::size_t(channel & 1)] = signal;
}

void ScopeStream::injectFault(ScopeFault fault, int times)
{
    std::lock_guard lock(mutex_);
    fault_ = fault;
    faultTimes_ = times;
}

void ScopeStream::faultEvery(ScopeFault fault, int n)
{
    std::lock_guard lock(mutex_);
    periodicFault_ = fault;
    // A negative n is clamped to 0, which turns the periodic fault off.
    faultEvery_ = std::max(n, 0);
}

void ScopeStream::holdFrames(int n)
{
    std::lock_guard lock(mutex_);
    holdLeft_ = std::max(n, 0);
}

void ScopeStream::tick(std::uint64_t generation)
{
    if (!streaming_ || generation != generation_)
        return;  // a tick of a stream that has stopped since
    std::vector<std::uint8_t> frame = nextFrame();
    bool hold = false;
    // A frame emptied by Silence counts as no frame, so framesSent counts only frames that carried
    // bytes.
    std::uint64_t frames = frame.empty() ? 0 : 1;
    {
        std::lock_guard lock(mutex_);
        if (holdLeft_ > 0) {
            --holdLeft_;
            hold = true;
            // While holding, frames collect in held_. The first tick with no hold left puts them
            // in front of its own frame, so they all leave in one send, oldest first.
            held_.insert(held_.end(), frame.begin(), frame.end());
            heldFrames_ += frames;
        } else if (heldFrames_ > 0) {
            frame.insert(frame.begin(), held_.begin(), held_.end());
            held_.clear();
            frames += heldFrames_;
            heldFrames_ = 0;
        }
    }
    if (!hold && !frame.empty()) {
        send_(std::move(frame));
        framesSent_ += frames;
    }
    // The next tick is scheduled even while holding or after a silent frame, so the 16 ms cadence
    // goes on.
    schedule_(kFrameMs, [this, generation] { tick(generation); });
}

std::vector<std::uint8_t> ScopeStream::nextFrame()
{
    ScopeSignal s1, s2;
    bool faulty = false;
    ScopeFault fault;
    {
        std::lock_guard lock(mutex_);
        s1 = signals_[0], s2 = signals_[1];
        fault = fault_;
        // An injected fault comes before the periodic one. A negative faultTimes_ is never counted
        // down, so it lasts until injectFault is called again.
        if (faultTimes_ != 0) {
            faulty = true;
            if (faultTimes_ > 0)
                --faultTimes_;
        } else if (faultEvery_ > 0 && frameNo_ % std::uint64_t(faultEvery_) == std::uint64_t(faultEvery_ - 1)) {
            // The frame number is tested before it is incremented, so with n = 50 the frames
            // numbered 49, 99, 149 are spoilt: every 50th frame counting from 1.
            faulty = true;
            fault = periodicFault_;
        }
    }
    // The select word's high byte is channel 1's id and its low byte is channel 2's id.
    const int id1 = select_ >> 8, id2 = select_ & 0xFF;
    // Samples are numbered across frames without a break: frame k covers samples 32k to 32k + 31.
    const std::uint64_t first = frameNo_++ * kPairs;
    std::int16_t a[kPairs], b[kPairs];
    for (int i = 0; i < kPairs; ++i) {
        a[i] = sample(s1, id1, first + std::uint64_t(i));
        b[i] = sample(s2, id2, first + std::uint64_t(i));
    }
    std::vector<std::uint8_t> f = frameBytes(a, b);
    if (!faulty)
        return f;
    switch (fault) {
    // XOR with 1 changes the checksum byte, but 0xFE is changed with 2 instead, so the spoilt byte
    // never equals the 0xFF sync byte.
    case ScopeFault::BadChecksum: f.back() = std::uint8_t(f.back() ^ (f.back() == 0xFE ? 0x02 : 0x01)); break;
    case ScopeFault::LostSync: f.erase(f.begin()); break;
    // CutFrame keeps the first 65 of the 130 bytes.
    case ScopeFault::CutFrame: f.resize(f.size() / 2); break;
    case ScopeFault::Silence: f.clear(); break;
    }
    return f;
}

} // namespace torvel::sim
