#include "frames_ascii.h"

#include <cstdio>
#include <vector>

#include "lrc_crc.h"

namespace frames {
namespace {

// Value of the leading hexadecimal digits of the field (0 when it starts with none), as a C
// conversion of the field would give.
unsigned hexField(std::string_view s, std::size_t pos, std::size_t len)
{
    unsigned v = 0;
    for (std::size_t i = pos; i < pos + len && i < s.size(); ++i) {
        int d = HexDigit(s[i]);
        if (d < 0)
            break;
        v = v * 16 + unsigned(d);
    }
    return v;
}

std::string hex2(unsigned v)
{
    char b[3];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

std::string hex4(unsigned v)
{
    char b[5];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}

// ":" + body + LRC of the bytes the body's pairs encode + CR LF.
std::string frame(const std::string& body)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < body.size(); i += 2)
        bytes.push_back(std::uint8_t(hexField(body, i, 2)));
    return ":" + body + hex2(ModbusLrc(bytes.data(), bytes.size())) + "\r\n";
}

bool startsWithColon(std::string_view r) { return !r.empty() && r[0] == ':'; }
bool refused(std::string_view r) { return r[3] >= '8'; }

// Value of the field's hexadecimal digits, -1 when one is missing or is no digit.
int strictHex(std::string_view s, std::size_t pos, std::size_t len)
{
    if (pos + len > s.size())
        return -1;
    int v = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
        int d = HexDigit(s[i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// Start character and room for the station and function fields.
FrameResult start(std::string_view r)
{
    if (!startsWithColon(r))
        return kFaultNoStx;
    if (r.size() < 5)
        return kFaultCount;
    return {};
}

// The reply comes from the station asked; its function field is the one asked, bit 7 (the
// exception flag) aside when `flagged` says the function has it free.
bool answers(std::string_view r, unsigned station, unsigned function, bool flagged = true)
{
    const int st = strictHex(r, 1, 2), fn = strictHex(r, 3, 2);
    if (st < 0 || fn < 0 || !StationAnswers(station, unsigned(st)))
        return false;
    return unsigned(flagged ? fn & 0x7F : fn) == function;
}

// Start character, the request's station and function, and no exception flag.
FrameResult head(std::string_view r, unsigned station, unsigned function)
{
    if (auto fault = start(r))
        return fault;
    if (!answers(r, station, function))
        return kFaultForeign;
    if (refused(r))
        return kFaultRefused;
    return {};
}
// The whole frame arrived: exactly the length the function's reply has, CR LF last. Without it the
// LRC would be looked for wherever the reply stopped, and a short reply could pass with its LRC
// taken as data.
bool whole(std::string_view r, std::size_t length)
{
    return r.size() == length && r.substr(length - 2) == "\r\n";
}

void readFields(std::string_view r, std::uint16_t* words, int count)
{
    for (int i = 0; i < count; ++i)
        words[i] = std::uint16_t(hexField(r, 7 + 4 * std::size_t(i), 4));
}

} // namespace

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string AsciiReadRegs(std::uint8_t station, std::uint16_t address, int count)
{
    return frame(hex2(station) + "03" + hex4(address) + hex4(unsigned(count)));
}

std::string AsciiDeviceId(std::uint8_t station) { return frame(hex2(station) + "6700120003"); }

std::string AsciiCfgBlock(std::uint8_t station, std::uint16_t address)
{
    return frame(hex2(station) + "F0" + hex4(address) + "0010");
}

std::string AsciiWriteReg(std::uint8_t station, std::uint16_t address, std::uint16_t value)
{
    return frame(hex2(station) + "06" + hex4(address) + hex4(value));
}

std::string AsciiWriteRegs(std::uint8_t station, std::uint16_t address, const std::uint16_t* values,
                           int count)
{
    std::string body = hex2(station) + "10" + hex4(address) + hex4(unsigned(count)) + hex2(unsigned(2 * count));
    for (int i = 0; i < count; ++i)
        body += hex4(values[i]);
    return frame(body);
}

bool AsciiLrcMatches(std::string_view r)
{
    if (r.size() < 5)
        return false;
    // A character that is no digit spoils the frame: read leniently, the digits before it would
    // pass for a value and the LRC over them could match.
    for (std::size_t i = 1; i + 2 < r.size(); ++i)
        if (HexDigit(r[i]) < 0)
            return false;
    const std::size_t n = (r.size() - 5) / 2;
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = std::uint8_t(hexField(r, 1 + 2 * i, 2));
    return r.substr(r.size() - 4, 2) == hex2(ModbusLrc(bytes.data(), n));
}

bool AsciiIsRefusal(std::string_view r, std::uint8_t station, unsigned function)
{
    const int st = strictHex(r, 1, 2);
    return whole(r, kAsciiRefusalLength) && startsWithColon(r) && st >= 0 && StationAnswers(station, unsigned(st)) &&
           strictHex(r, 3, 2) == int(function | 0x80) && AsciiLrcMatches(r);
}

FrameResult AsciiCheckReadRegs(std::string_view r, std::uint8_t station, int count, std::uint16_t* words)
{
    if (auto fault = head(r, station, 0x03))
        return fault;
    if (r.size() < 7 || int(hexField(r, 5, 2)) / 2 != count || !whole(r, AsciiReadRegsReplyLength(count)))
        return kFaultCount;
    if (!AsciiLrcMatches(r))
        return kFaultLrc;
    readFields(r, words, count);
    return {};
}

FrameResult AsciiCheckDeviceId(std::string_view r, std::uint8_t station, std::uint32_t& id)
{
    if (auto fault = head(r, station, 0x67))
        return fault;
    if (r.size() < 7 || hexField(r, 5, 2) != 6 || !whole(r, kAsciiDeviceIdReplyLength))
        return kFaultCount;
    if (!AsciiLrcMatches(r))
        return kFaultLrc;
    std::uint16_t w[3];
    readFields(r, w, 3);
    id = (std::uint32_t(w[0]) << 16) | w[1];
    return {};
}

FrameResult AsciiCheckCfgBlock(std::string_view r, std::uint8_t station, std::uint16_t* words, int count)
{
    // F0 has bit 7 set already, so a refusal looks like a reply and fails the byte count instead.
    if (auto fault = start(r))
        return fault;
    if (!answers(r, station, 0xF0, false))
        return kFaultForeign;
    if (r.size() < 7 || int(hexField(r, 5, 2)) / 2 != 16 || !whole(r, kAsciiCfgBlockReplyLength))
        return kFaultCount;
    if (!AsciiLrcMatches(r))
        return kFaultLrc;
    readFields(r, words, count);
    return {};
}

FrameResult AsciiCheckWriteReg(std::string_view r, std::uint8_t station, std::uint16_t address, std::uint16_t value,
                               std::int16_t& exceptCode)
{
    if (auto fault = start(r))
        return fault;
    if (!answers(r, station, 0x06))
        return kFaultForeign;
    if (refused(r)) {
        if (!whole(r, kAsciiRefusalLength))
            return kFaultCount;
        if (strictHex(r, 5, 2) < 0)
            return kFaultLrc;
        exceptCode = std::int16_t(hexField(r, 5, 2));
        switch (exceptCode) {
        case 0x06: return FrameFault{".0016", 26};
        case 0x28: return FrameFault{".0017", 28};
        case 0x29: return FrameFault{".0018", 29};
        default: return kFaultRefused;
        }
    }
    if (!whole(r, kAsciiWriteReplyLength))
        return kFaultCount;
    if (!AsciiLrcMatches(r))
        return kFaultLrc;
    // The drive confirms a write by echoing it; an echo of anything else confirms nothing.
    if (strictHex(r, 5, 4) != address || strictHex(r, 9, 4) != value)
        return kFaultForeign;
    return {};
}

FrameResult AsciiCheckWriteRegs(std::string_view r, std::uint8_t station)
{
    if (auto fault = head(r, station, 0x10))
        return fault;
    if (!whole(r, kAsciiWriteReplyLength))
        return kFaultCount;
    if (!AsciiLrcMatches(r))
        return kFaultLrc;
    return {};
}

} // namespace frames
