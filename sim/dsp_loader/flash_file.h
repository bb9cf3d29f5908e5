#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torvel::sim {

// The simulated DSP's flash kept in a file between runs of dsp_loader_sim, so that switching the
// simulated drive off and on keeps what was written: 32768 words, each low byte first (65536
// bytes, no header).
constexpr std::size_t kFlashFileSize = 0x8000 * 2;

// A missing file is an erased flash (every word 0xFFFF). Anything else that is not a regular file
// of exactly kFlashFileSize bytes is refused with the reason in `error`.
bool loadFlashFile(const std::string& path, std::vector<std::uint16_t>& words, std::string& error);
// Replaces the file only once the new content is complete, so a stop in the middle keeps the old.
bool saveFlashFile(const std::string& path, const std::vector<std::uint16_t>& words, std::string& error);

} // namespace torvel::sim
