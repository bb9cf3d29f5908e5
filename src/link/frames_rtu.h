#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame_fault.h"

// Modbus RTU frames of the drive's register protocol: the bytes as they are, then the CRC-16 low
// byte first. Replies are checked for the station and function of the request, the exception flag,
// byte count, CRC and the echo of a one-register write; a value is taken only from a reply of the
// whole length its function has, so a short or long reply fails its count.
namespace frames {

using Bytes = std::vector<std::uint8_t>;

Bytes RtuReadRegs(std::uint8_t station, std::uint16_t address, int count);
Bytes RtuDeviceId(std::uint8_t station);
Bytes RtuCfgBlock(std::uint8_t station, std::uint16_t address);
Bytes RtuWriteReg(std::uint8_t station, std::uint16_t address, std::uint16_t value);
Bytes RtuWriteRegs(std::uint8_t station, std::uint16_t address, const std::uint16_t* values, int count);

// Reply lengths in bytes.
constexpr std::size_t RtuReadRegsReplyLength(int count) { return 5 + 2 * std::size_t(count); }
constexpr std::size_t kRtuDeviceIdReplyLength = 11;
constexpr std::size_t kRtuCfgBlockReplyLength = 37;
constexpr std::size_t kRtuWriteReplyLength = 8;
// Station, function | 0x80, exception code, CRC.
constexpr std::size_t kRtuRefusalLength = 5;

// Each check takes the station the request went to: the reply must come from it (from any station
// when it was 255) and carry the request's function, else it fails as a foreign frame.
FrameResult RtuCheckReadRegs(const std::uint8_t* reply, std::size_t n, std::uint8_t station, int count,
                             std::uint16_t* words);
FrameResult RtuCheckDeviceId(const std::uint8_t* reply, std::size_t n, std::uint8_t station, std::uint32_t& id);
FrameResult RtuCheckCfgBlock(const std::uint8_t* reply, std::size_t n, std::uint8_t station, std::uint16_t* words,
                             int count);
// The reply must echo the address and value written.
FrameResult RtuCheckWriteReg(const std::uint8_t* reply, std::size_t n, std::uint8_t station, std::uint16_t address,
                             std::uint16_t value, std::int16_t& exceptCode);
FrameResult RtuCheckWriteRegs(const std::uint8_t* reply, std::size_t n, std::uint8_t station);

// The reply is exactly the drive's intact refusal of a request of this function to this station:
// a whole answer, after which nothing more is on its way.
bool RtuIsRefusal(const std::uint8_t* reply, std::size_t n, std::uint8_t station, unsigned function);

// The CRC over the first covered bytes equals the two bytes after them, which must have arrived.
bool RtuCrcMatches(const std::uint8_t* reply, std::size_t n, int covered);
// Each byte as two upper-case hexadecimal digits and a blank.
std::string HexDump(const std::uint8_t* data, std::size_t n);

} // namespace frames
