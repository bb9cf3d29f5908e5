#pragma once

#include <cstddef>
#include <cstdint>

// The drive's scope stream as it appears on the line. Writing a channel-select word to register 3
// starts it; the drive then sends, at its own line settings (115200 baud, RTU framing), frames of
// 130 bytes: a sync byte 0xFF, 32 sample pairs (channel 1 then channel 2, signed 16-bit, low byte
// first) and a checksum that makes bytes 1..129 sum to 0, one frame every 16 ms. Writing 0 to
// register 3 ends it.
constexpr std::size_t kScopeFrameSize = 130;
constexpr std::uint8_t kScopeSync = 0xFF;
constexpr int kScopePairsPerFrame = 32;
constexpr std::uint16_t kScopeSelectRegister = 0x0003;
constexpr int kScopeBaudCode = 6;
constexpr int kScopeProtocolCode = 6;
constexpr int kScopeFramePeriodMs = 16;

// True when the frame starting at frame[0] (130 bytes) carries its checksum.
bool CheckFrame(const std::uint8_t* frame);
// Where the first run of `count` whole frames, one right after the other, begins in data; n when
// there is none.
std::size_t FindFrameRun(const std::uint8_t* data, std::size_t n, int count);
