/*
 * The Modbus LRC: the bytes are summed modulo 256, and the sum is negated.
 */
#include "lrc_crc.h"

std::uint8_t ModbusLrc(const std::uint8_t* data, std::size_t n)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum = std::uint8_t(sum + data[i]);
    return std::uint8_t(-sum);
}
