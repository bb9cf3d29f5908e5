/*
 * Computes CRC-16/MODBUS bit by bit, with no lookup table, eight shifts per byte; an empty buffer
 * gives 0xFFFF.
 */
#include "crc16_modbus.h"

namespace torvel {

std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t count)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0xA001) : std::uint16_t(crc >> 1);
    }
    return crc;
}

} // namespace torvel
