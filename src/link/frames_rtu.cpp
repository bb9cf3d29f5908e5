/*
 * Builds Modbus RTU requests and checks the drive's replies to them. A request is the station, the
 * function and two big-endian 16-bit fields, or, for a multi-register write, the address, count,
 * byte count and values, sealed by withCrc. Every check follows the same order: enough bytes for
 * station and function, then the request's station and function, the exception flag, the byte
 * count and exact length, and the CRC. Data is copied out only after all of these pass. The first
 * step that fails names the FrameFault returned, and an empty result means the reply passed.
 */
#include "frames_rtu.h"

#include <cstdio>

#include "lrc_crc.h"

namespace frames {
namespace {

void put16(Bytes& b, unsigned v)
{
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}

Bytes withCrc(Bytes b)
{
    // The CRC goes in low byte first, the order RtuCrcMatches reads it back in: a CRC of 0x1234
    // adds 0x34, then 0x12.
    std::uint16_t crc = Crc16Modbus(b.data(), b.size());
    b.push_back(std::uint8_t(crc));
    b.push_back(std::uint8_t(crc >> 8));
    return b;
}

Bytes request(std::uint8_t station, std::uint8_t function, unsigned first, unsigned second)
{
    Bytes b{station, function};
    put16(b, first);
    put16(b, second);
    return withCrc(std::move(b));
}

// Bit 7 of the function byte marks an exception reply; the caller must already know that two bytes
// arrived.
bool refused(const std::uint8_t* r) { return (r[1] & 0x80) != 0; }

// The reply comes from the station asked; its function byte is the one asked, bit 7 (the exception
// flag) aside when `flagged` says the function has it free. Needs the first two bytes.
bool answers(const std::uint8_t* r, unsigned station, unsigned function, bool flagged = true)
{
    return StationAnswers(station, r[0]) && unsigned(flagged ? r[1] & 0x7F : r[1]) == function;
}

// Room for the station and function bytes, the request's station and function, no exception flag.
FrameResult head(const std::uint8_t* r, std::size_t n, unsigned station, unsigned function)
{
    // Fewer than two bytes cannot name a station or function, so this is a count fault, found
    // before answers() reads r[0] and r[1].
    if (n < 2)
        return kFaultCount;
    if (!answers(r, station, function))
        return kFaultForeign;
    if (refused(r))
        return kFaultRefused;
    return {};
}
// The byte count is read as signed, so a count byte of 0x80 or more turns negative; it then fails
// the count comparison, and RtuCrcMatches refuses a negative span.
int signedCount(const std::uint8_t* r) { return std::int8_t(r[2]); }

void readWords(const std::uint8_t* r, std::uint16_t* words, int count)
{
    for (int i = 0; i < count; ++i)
        words[i] = std::uint16_t((r[3 + 2 * i] << 8) | r[4 + 2 * i]);
}

} // namespace

Bytes RtuReadRegs(std::uint8_t station, std::uint16_t address, int count)
{
    return request(station, 0x03, address, unsigned(count));
}

// Function 0x67 reads three registers from 0x0012, so RtuCheckDeviceId expects six data bytes
// back.
Bytes RtuDeviceId(std::uint8_t station) { return request(station, 0x67, 0x0012, 3); }

Bytes RtuCfgBlock(std::uint8_t station, std::uint16_t address) { return request(station, 0xF0, address, 16); }

Bytes RtuWriteReg(std::uint8_t station, std::uint16_t address, std::uint16_t value)
{
    return request(station, 0x06, address, value);
}

Bytes RtuWriteRegs(std::uint8_t station, std::uint16_t address, const std::uint16_t* values, int count)
{
    Bytes b{station, 0x10};
    put16(b, address);
    put16(b, unsigned(count));
    b.push_back(std::uint8_t(2 * count));
    for (int i = 0; i < count; ++i)
        put16(b, values[i]);
    return withCrc(std::move(b));
}

bool RtuCrcMatches(const std::uint8_t* r, std::size_t n, int covered)
{
    // Both CRC bytes must lie inside the n bytes received: with covered 7, the reply needs at
    // least 9 bytes.
    if (covered < 0 || std::size_t(covered) + 2 > n)
        return false;
    std::uint16_t crc = Crc16Modbus(r, std::size_t(covered));
    return crc == r[covered] + 256 * r[covered + 1];
}

bool RtuIsRefusal(const std::uint8_t* r, std::size_t n, std::uint8_t station, unsigned function)
{
    // A refusal is exactly station, function with bit 7 set, exception code and CRC, with the CRC
    // over the first three bytes; when 255 was asked, any station passes.
    return n == kRtuRefusalLength && StationAnswers(station, r[0]) && r[1] == (function | 0x80) &&
           RtuCrcMatches(r, n, 3);
}

FrameResult RtuCheckReadRegs(const std::uint8_t* r, std::size_t n, std::uint8_t station, int count,
                             std::uint16_t* words)
{
    if (auto fault = head(r, n, station, 0x03))
        return fault;
    // For count 3, the reply must carry byte count 6 and be 11 bytes long (station, function,
    // count, six data bytes, CRC), and the CRC then covers 6 + 3 = 9 bytes. n < 3 guards the read
    // of r[2].
    if (n < 3 || signedCount(r) / 2 != count || n != RtuReadRegsReplyLength(count))
        return kFaultCount;
    if (!RtuCrcMatches(r, n, signedCount(r) + 3))
        return kFaultCrc;
    readWords(r, words, count);
    return {};
}

FrameResult RtuCheckDeviceId(const std::uint8_t* r, std::size_t n, std::uint8_t station, std::uint32_t& id)
{
    if (auto fault = head(r, n, station, 0x67))
        return fault;
    if (n < 3 || r[2] != 6 || n != kRtuDeviceIdReplyLength)
        return kFaultCount;
    if (!RtuCrcMatches(r, n, 9))
        return kFaultCrc;
    std::uint16_t w[3];
    readWords(r, w, 3);
    // The first word is the high half: the words 0x0001 and 0x0203 give 0x00010203.
    id = (std::uint32_t(w[0]) << 16) | w[1];
    return {};
}

FrameResult RtuCheckCfgBlock(const std::uint8_t* r, std::size_t n, std::uint8_t station, std::uint16_t* words,
                             int count)
{
    // F0 has bit 7 set already, so a refusal looks like a reply and fails the byte count instead.
    if (n >= 2 && !answers(r, station, 0xF0, false))
        return kFaultForeign;
    // The block is sixteen words: byte count 32, 37 bytes in all, and a CRC over the first 35.
    // Only the first count words are copied, so count must be at most 16.
    if (n < 3 || signedCount(r) / 2 != 16 || n != kRtuCfgBlockReplyLength)
        return kFaultCount;
    if (!RtuCrcMatches(r, n, signedCount(r) + 3))
        return kFaultCrc;
    readWords(r, words, count);
    return {};
}

FrameResult RtuCheckWriteReg(const std::uint8_t* r, std::size_t n, std::uint8_t station, std::uint16_t address,
                             std::uint16_t value, std::int16_t& exceptCode)
{
    // Unlike head(), this does not return as soon as the exception flag is seen: the refusal's
    // length is checked, and its exception code is handed to the caller.
    if (n < 2)
        return kFaultCount;
    if (!answers(r, station, 0x06))
        return kFaultForeign;
    if (refused(r)) {
        if (n != kRtuRefusalLength)
            return kFaultCount;
        // The code byte is widened as a signed 8-bit value, so codes of 0x80 and above come out
        // negative.
        exceptCode = std::int8_t(r[2]);
        // Code 0x28 gets its own fault; any other code is a plain refusal.
        return exceptCode == 0x28 ? FrameFault{".0016", 16} : kFaultRefused;
    }
    if (n != kRtuWriteReplyLength)
        return kFaultCount;
    // An echo is eight bytes: station, function, address, value, and a CRC over the first six.
    if (!RtuCrcMatches(r, n, 6))
        return kFaultCrc;
    // The drive confirms a write by echoing it; an echo of anything else confirms nothing.
    if (((r[2] << 8) | r[3]) != address || ((r[4] << 8) | r[5]) != value)
        return kFaultForeign;
    return {};
}

FrameResult RtuCheckWriteRegs(const std::uint8_t* r, std::size_t n, std::uint8_t station)
{
    if (auto fault = head(r, n, station, 0x10))
        return fault;
    if (n != kRtuWriteReplyLength)
        return kFaultCount;
    if (!RtuCrcMatches(r, n, 6))
        return kFaultCrc;
    return {};
}

// Each byte takes three characters plus the NUL in b: {0x01, 0xAB} gives "01 AB ", trailing blank
// included.
std::string HexDump(const std::uint8_t* data, std::size_t n)
{
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X ", data[i]);
        s += b;
    }
    return s;
}

} // namespace frames
