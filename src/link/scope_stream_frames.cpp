/*
 * Checks scope frames against their checksum and finds the first run of consecutive valid frames
 * in the received bytes.
 */
#include "scope_stream_frames.h"

bool CheckFrame(const std::uint8_t* frame)
{
    unsigned sum = 0;
    for (std::size_t i = 1; i < kScopeFrameSize - 1; ++i)
        sum += frame[i];
    // For example, if bytes 1..128 sum to 0x1234, the checksum must be 0xCC, since 0x34 + 0xCC
    // wraps to 0.
    return frame[kScopeFrameSize - 1] == std::uint8_t((256 - (sum & 0xFF)) & 0xFF);
}

std::size_t FindFrameRun(const std::uint8_t* data, std::size_t n, int count)
{
    const std::size_t run = kScopeFrameSize * std::size_t(count > 0 ? count : 1);
    for (std::size_t at = 0; at + run <= n; ++at) {
        bool whole = true;
        for (std::size_t f = at; whole && f < at + run; f += kScopeFrameSize)
            whole = data[f] == kScopeSync && CheckFrame(data + f);
        if (whole)
            return at;
    }
    return n;
}
