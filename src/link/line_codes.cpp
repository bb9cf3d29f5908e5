/*
 * Turns the settings' baud and protocol codes into line settings and read time-outs by indexing
 * fixed tables; a code outside a table's range falls back to a default.
 */
#include "line_codes.h"

namespace {

constexpr int kBauds[] = {4800, 9600, 19200, 38400, 57600, 115200, 115200, 230400};
// Codes 5 and 6 share a rate; the drive answers slower at the rate's second code.
constexpr std::uint32_t kReadTotals[] = {150, 120, 50, 50, 15, 15, 18, 6};

struct Format {
    int dataBits;
    char parity;
    int stopBits;
};
constexpr Format kFormats[] = {
    {7, 'N', 2}, {7, 'E', 1}, {7, 'O', 1}, {8, 'N', 2}, {8, 'E', 1},
    {8, 'O', 1}, {8, 'N', 2}, {8, 'E', 1}, {8, 'O', 1},
};

bool known(int code, int count) { return code >= 0 && code < count; }

} // namespace

int BaudOfCode(int baudCode) { return known(baudCode, 8) ? kBauds[baudCode] : 9600; }

// An unknown baud code gets 35 ms.
std::uint32_t ReadTotalOfBaudCode(int baudCode) { return known(baudCode, 8) ? kReadTotals[baudCode] : 35; }

torvel::LineSettings LineOfCodes(int baudCode, int protocolCode)
{
    // Protocol codes 3 and 6 share the format 8N2; only IsRtuProtocol tells their framing apart.
    const Format f = known(protocolCode, 9) ? kFormats[protocolCode] : Format{7, 'N', 2};
    return {BaudOfCode(baudCode), f.dataBits, f.parity, f.stopBits};
}

// Any code from 6 up counts as RTU, out-of-range ones included.
bool IsRtuProtocol(int protocolCode) { return protocolCode >= 6; }
