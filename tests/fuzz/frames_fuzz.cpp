// Feeds arbitrary bytes to every reply check of both framings as the drive's reply, with the
// station, counts, register and value of the request taken from the input too: each check must
// accept or refuse without reading past the reply or writing past the words asked for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "frames_ascii.h"
#include "frames_rtu.h"

namespace {

// Input: function selector, station asked, count, register (2 bytes), value (2 bytes), then the reply.
constexpr std::size_t kRequestBytes = 7;
enum Function { ReadRegs, DeviceId, CfgBlock, WriteReg, WriteRegs, kFunctions };

struct Request {
    int function;
    bool rtu;
    std::uint8_t station;
    int count;
    std::uint16_t address;
    std::uint16_t value;
};

Request requestOf(const std::uint8_t* d)
{
    Request q;
    q.function = (d[0] & 0x7F) % kFunctions;
    q.rtu = (d[0] & 0x80) != 0;
    q.station = d[1];
    // The link sends no request for more words than its buffers hold; the checks rely on that.
    const int most = q.function == CfgBlock ? 16 : 10;
    q.count = d[2] % (most + 1);
    q.address = std::uint16_t((d[3] << 8) | d[4]);
    q.value = std::uint16_t((d[5] << 8) | d[6]);
    return q;
}

void checkAscii(const Request& q, std::string_view reply, std::uint16_t* words)
{
    std::uint32_t id = 0;
    std::int16_t except = 0;
    switch (q.function) {
    case ReadRegs: frames::AsciiCheckReadRegs(reply, q.station, q.count, words); break;
    case DeviceId: frames::AsciiCheckDeviceId(reply, q.station, id); break;
    case CfgBlock: frames::AsciiCheckCfgBlock(reply, q.station, words, q.count); break;
    case WriteReg: frames::AsciiCheckWriteReg(reply, q.station, q.address, q.value, except); break;
    default: frames::AsciiCheckWriteRegs(reply, q.station); break;
    }
}

void checkRtu(const Request& q, const std::uint8_t* reply, std::size_t n, std::uint16_t* words)
{
    std::uint32_t id = 0;
    std::int16_t except = 0;
    switch (q.function) {
    case ReadRegs: frames::RtuCheckReadRegs(reply, n, q.station, q.count, words); break;
    case DeviceId: frames::RtuCheckDeviceId(reply, n, q.station, id); break;
    case CfgBlock: frames::RtuCheckCfgBlock(reply, n, q.station, words, q.count); break;
    case WriteReg: frames::RtuCheckWriteReg(reply, n, q.station, q.address, q.value, except); break;
    default: frames::RtuCheckWriteRegs(reply, n, q.station); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kRequestBytes)
        return 0;
    const Request q = requestOf(data);
    // Exactly the reply's bytes and exactly the words asked for, so any overrun is caught.
    const std::size_t n = size - kRequestBytes;
    auto reply = std::make_unique<std::uint8_t[]>(n);
    std::copy(data + kRequestBytes, data + size, reply.get());
    auto words = std::make_unique<std::uint16_t[]>(std::size_t(q.count));
    if (q.rtu)
        checkRtu(q, reply.get(), n, words.get());
    else
        checkAscii(q, std::string_view(reinterpret_cast<const char*>(reply.get()), n), words.get());
    return 0;
}
