#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scope_stream_frames.h"

class CQueue_Short;

// Builds a frame of 32 pairs with its sync byte and checksum (the drive's side, and tests).
std::array<std::uint8_t, kScopeFrameSize> MakeScopeFrame(const std::int16_t* ch1, const std::int16_t* ch2);

// Splits received stream bytes into frames and stores their samples in the two buffers. Only the
// bytes actually received are scanned; a frame cut off at the end of a block is kept and completed
// by the next block, so a read that returns early loses nothing. Each frame adds 33 samples per
// channel: one inserted between the previous frame and this one, then its 32. The previous frame's
// last samples are kept from one run to the next (0 before the first frame of the parser's life):
// a run's first inserted sample averages with the previous run's last.
class ScopeFrameParser {
public:
    ScopeFrameParser(CQueue_Short& ch1, CQueue_Short& ch2) : ch1_(ch1), ch2_(ch2) {}

    // A new run: no partial frame; the last samples of the previous run stay to join the first
    // frame to. digital[n] marks a channel whose samples are bit patterns (never averaged).
    void BeginRun(bool digital1, bool digital2);

    struct Result {
        bool ok = true;      // no byte out of place, no checksum mismatch
        int frames = 0;      // frames stored from this block
        std::size_t carried = 0;  // bytes of a cut-off frame kept for the next block
        int badChecksums = 0;     // frames whose checksum did not match
        int bytesSkipped = 0;     // bytes passed over while looking for a frame
    };
    Result Parse(const std::uint8_t* data, std::size_t n);

    std::size_t Carried() const { return carry_.size(); }

private:
    void store(const std::uint8_t* frame);
    std::int16_t inserted(int ch, std::int16_t first) const;

    CQueue_Short& ch1_;
    CQueue_Short& ch2_;
    std::vector<std::uint8_t> carry_;
    std::array<bool, 2> digital_{false, false};
    std::array<std::int16_t, 2> last_{0, 0};
};

// One line saying what was wrong with a block that did not parse cleanly, for the status bar.
QString FrameFaultText(const ScopeFrameParser::Result& r);
