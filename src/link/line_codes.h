#pragma once

#include <cstdint>

#include "serial_port.h"

// What the baud and protocol codes of the communication settings mean on the wire.
//  baud code 0-7: 4800, 9600, 19200, 38400, 57600, 115200, 115200, 230400 (other: 9600)
//  protocol code 0-8: 7N2 7E1 7O1 8N2 8E1 8O1 in ASCII framing, 8N2 8E1 8O1 in RTU framing;
//  other codes give 7N2, with RTU framing from 6 up.
int BaudOfCode(int baudCode);
torvel::LineSettings LineOfCodes(int baudCode, int protocolCode);
bool IsRtuProtocol(int protocolCode);
// Total read time-out of one read call at this baud code, in milliseconds.
std::uint32_t ReadTotalOfBaudCode(int baudCode);
