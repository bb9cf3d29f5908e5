/*
 * Turns a download block into keyed wire bytes and sends them chunk by chunk, comparing each
 * chunk's echo with what was written. With a nonzero wait it then reads one status byte, which
 * must be 0. For the preparation and start waits it then checks or sets the port's identification.
 * Every failure is logged once and makes SendBlock return false.
 */
#include "send_block.h"

#include <algorithm>
#include <cstdio>

namespace torvel::dsp {
namespace {

constexpr std::size_t kChunk = 20;
constexpr std::uint32_t kEchoTimeoutMs = 1000;

// The output is cut to 63 characters by snprintf; a pattern may use one or both integers.
std::string format(const char* pattern, int a, int b = 0)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

bool statusAccepted(std::uint32_t waitMs, CComPort& port, const DspConstants& c, const LogFn& log)
{
    // After preparation, identification 1 becomes the prepared marker. Any other value gets the
    // failed marker and a log line, but the block still counts as accepted.
    if (waitMs == kWaitPrepare) {
        if (port.identification() == 1) {
            port.setIdentification(c.preparedMarker);
        }
        else {
            port.setIdentification(c.failedMarker);
            log("  Unknown Error 1");
        }
        return true;
    }
    // The start wait passes only for identification 16 or a device marked prepared earlier.
    if (waitMs == kWaitStart) {
        if (port.identification() == 16 || port.identification() == c.preparedMarker)
            return true;
        log("  Unknown Error 2");
        return false;
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> blockBytes(const DspDownloadProgram& block, std::uint8_t key)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(4 + 2 * block.words.size());
    auto put16 = [&](unsigned v) {
        // Each byte is XORed separately: address 0x1234 with key 0x55 goes out as 0x61, 0x47.
        bytes.push_back(std::uint8_t(v & 0xFF) ^ key);
        bytes.push_back(std::uint8_t((v >> 8) & 0xFF) ^ key);
    };
    put16(block.address);
    put16(unsigned(block.words.size() - 1));
    for (std::uint16_t w : block.words)
        put16(w);
    return bytes;
}

bool SendBlock(const DspDownloadProgram& block, CComPort& port, std::uint32_t waitMs, std::uint8_t key,
               const DspConstants& constants, const LogFn& log)
{
    const std::vector<std::uint8_t> bytes = blockBytes(block, key);
    std::uint8_t echo[kChunk];
    // A failure is located by the chunk's first byte in the block and the byte in the chunk.
    for (std::size_t off = 0; off < bytes.size(); off += kChunk) {
        // The last chunk may be shorter: a 21-word block is 46 bytes, sent as 20, 20 and 6.
        std::size_t n = std::min(kChunk, bytes.size() - off);
        // A short write or an echo not complete within one second is reported as a timeout at the
        // chunk's offset.
        if (port.Write(bytes.data() + off, n) != n || port.Read(echo, n, kEchoTimeoutMs) != n) {
            log(format("  Wait Echo Timeout at (%d)", int(off)));
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (echo[i] != bytes[off + i]) {
                log(format("  Echo Error at (%d,%d)", int(off), int(i)));
                return false;
            }
        }
    }
    if (waitMs == 0)
        return true;
    std::uint8_t status;
    if (port.Read(&status, 1, waitMs) != 1) {
        log("  Wait Action Echo Error");
        return false;
    }
    if (status != 0) {
        log("  This action is fail");
        return false;
    }
    return statusAccepted(waitMs, port, constants, log);
}

} // namespace torvel::dsp
