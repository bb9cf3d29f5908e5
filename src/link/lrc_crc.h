#pragma once

#include <cstddef>
#include <cstdint>

// Modbus LRC: the two's complement of the 8-bit sum of the bytes.
std::uint8_t ModbusLrc(const std::uint8_t* data, std::size_t n);
// CRC-16/MODBUS: initial value 0xFFFF, reflected polynomial 0xA001, no final exclusive-or.
// Sent low byte first.
std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t n);
