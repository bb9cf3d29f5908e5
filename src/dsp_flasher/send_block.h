#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "com_port.h"
#include "dsp_constants.h"

namespace torvel::dsp {

using LogFn = std::function<void(const std::string&)>;

// Action waits with a meaning beyond their length: 8001 marks the preparation of a type-1 device,
// 8002 accepts only a prepared or a type-16 device.
constexpr std::uint32_t kWaitPrepare = 8001;
constexpr std::uint32_t kWaitStart = 8002;

// The bytes of a block on the wire: address, word count - 1, then the words, all low byte first
// and XORed with the key.
std::vector<std::uint8_t> blockBytes(const DspDownloadProgram& block, std::uint8_t key);

// Sends one program or data block in 20-byte chunks, each echoed by the device, then with a wait
// reads the action status. Logs the reason of a failure.
bool SendBlock(const DspDownloadProgram& block, CComPort& port, std::uint32_t waitMs, std::uint8_t key,
               const DspConstants& constants, const LogFn& log);

} // namespace torvel::dsp
