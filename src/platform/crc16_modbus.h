#pragma once

#include <cstddef>
#include <cstdint>

namespace torvel {

// CRC-16/MODBUS: initial value 0xFFFF, reflected polynomial 0xA001, no final XOR; the frames carry
// it low byte first.
std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t count);

} // namespace torvel
