#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frame_fault.h"

// Modbus ASCII frames of the drive's register protocol: ":" + the bytes as upper-case hexadecimal
// pairs + LRC + CR LF. Replies are checked for what the drive promises (start character, station and
// function of the request, exception flag, byte count, LRC, the echo of a one-register write); a
// value is taken only from a reply of the whole length its function has, so a reply that is short,
// long or without its CR LF fails its count before its LRC is looked for.
namespace frames {

std::string AsciiReadRegs(std::uint8_t station, std::uint16_t address, int count);
std::string AsciiDeviceId(std::uint8_t station);
std::string AsciiCfgBlock(std::uint8_t station, std::uint16_t address);
std::string AsciiWriteReg(std::uint8_t station, std::uint16_t address, std::uint16_t value);
std::string AsciiWriteRegs(std::uint8_t station, std::uint16_t address, const std::uint16_t* values,
                           int count);

// Reply lengths in characters.
constexpr std::size_t AsciiReadRegsReplyLength(int count) { return 11 + 4 * std::size_t(count); }
constexpr std::size_t kAsciiDeviceIdReplyLength = 23;
constexpr std::size_t kAsciiCfgBlockReplyLength = 75;
constexpr std::size_t kAsciiWriteReplyLength = 17;
// Station, function | 0x80, exception code, LRC, CR LF.
constexpr std::size_t kAsciiRefusalLength = 11;

// Each check takes the station the request went to: the reply must come from it (from any station
// when it was 255) and carry the request's function, else it fails as a foreign frame.
FrameResult AsciiCheckReadRegs(std::string_view reply, std::uint8_t station, int count, std::uint16_t* words);
FrameResult AsciiCheckDeviceId(std::string_view reply, std::uint8_t station, std::uint32_t& id);
// Takes the first count of the block's sixteen words.
FrameResult AsciiCheckCfgBlock(std::string_view reply, std::uint8_t station, std::uint16_t* words, int count);
// The reply must echo the address and value written. exceptCode receives the drive's exception
// code of a refusal.
FrameResult AsciiCheckWriteReg(std::string_view reply, std::uint8_t station, std::uint16_t address,
                               std::uint16_t value, std::int16_t& exceptCode);
FrameResult AsciiCheckWriteRegs(std::string_view reply, std::uint8_t station);

// The reply is exactly the drive's intact refusal of a request of this function to this station:
// a whole answer, after which nothing more is on its way.
bool AsciiIsRefusal(std::string_view reply, std::uint8_t station, unsigned function);

// Value of a hexadecimal digit of either case, -1 for any other character.
int HexDigit(char c);

// The two characters before the closing CR LF are the LRC, in upper case, of the bytes before them.
bool AsciiLrcMatches(std::string_view reply);

} // namespace frames
