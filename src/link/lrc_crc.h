#pragma once

#include <cstddef>
#include <cstdint>

#include "crc16_modbus.h"

// Modbus LRC: the two's complement of the 8-bit sum of the bytes.
std::uint8_t ModbusLrc(const std::uint8_t* data, std::size_t n);
using torvel::Crc16Modbus;
