#include "sim_drive.h"

#include <cctype>
#include <chrono>
#include <cstdio>

#include "line_codes.h"
#include "lrc_crc.h"

namespace torvel::sim {
namespace {

constexpr std::uint8_t kAnyStation = 255;
constexpr std::uint16_t kStationRegister = 0x0300;
constexpr std::uint8_t kIllegalFunction = 0x01;
constexpr std::uint8_t kIllegalValue = 0x03;
constexpr int kMaxReadCount = 125;  // what one reply's byte count can carry

std::uint16_t word(const std::vector<std::uint8_t>& b, std::size_t at) { return std::uint16_t((b[at] << 8) | b[at + 1]); }

void put16(std::vector<std::uint8_t>& b, std::uint16_t v)
{
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}

std::int64_t realNowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::vector<std::uint8_t> exceptionReply(const std::vector<std::uint8_t>& request, std::uint8_t code)
{
    return {request[0], std::uint8_t(request[1] | 0x80), code};
}

} // namespace

SimDrive::SimDrive(Clock& clock) : PtyPeer(clock) { setLink(1, 1, 0); }

SimDrive::~SimDrive() { stop(); }

void SimDrive::setLink(int station, int baudCode, int protocolCode)
{
    const LineSettings line = LineOfCodes(baudCode, protocolCode);
    setLine(line.baud, line.dataBits, line.parity, line.stopBits);
    station_ = station;
    rtu_ = IsRtuProtocol(protocolCode);
    image_.write(kStationRegister, std::uint16_t(station));
    std::lock_guard lock(mutex_);
    receiver_.setRtu(rtu_);
}

void SimDrive::refuse(std::uint16_t address, std::uint8_t code)
{
    std::lock_guard lock(mutex_);
    refusals_[address] = code;
}

void SimDrive::injectFault(DriveFault fault, int param, int times)
{
    std::lock_guard lock(mutex_);
    faults_[fault] = {param, times};
}

void SimDrive::clearFaults()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
    refusals_.clear();
}

void SimDrive::onNoise(const std::uint8_t*, std::size_t)
{
    std::lock_guard lock(mutex_);
    receiver_.reset();
}

void SimDrive::onInput(const std::uint8_t* data, std::size_t n)
{
    std::vector<Bytes> requests;
    {
        std::lock_guard lock(mutex_);
        requests = receiver_.feed(data, n, realNowUs());
    }
    for (const Bytes& request : requests) {
        if (request[0] != station_ && request[0] != kAnyStation)
            continue;
        ++requestsSeen_;
        Bytes reply = answer(request);
        if (reply.empty())
            continue;
        auto faults = takeFaults();
        if (faults.count(DriveFault::Silence))
            continue;
        schedule(encode(std::move(reply), faults), faults);
    }
}

SimDrive::Bytes SimDrive::answer(const Bytes& r)
{
    switch (r[1]) {
    case 0x03: return readRegisters(r);
    case 0x06: return writeRegister(r);
    case 0x10: return writeRegisters(r);
    case 0x67: return deviceId(r);
    case 0xF0: return cfgBlock(r);
    default: return exceptionReply(r, kIllegalFunction);
    }
}

bool SimDrive::refused(std::uint16_t first, int count, std::uint8_t& code)
{
    std::lock_guard lock(mutex_);
    for (const auto& [address, c] : refusals_) {
        if (address >= first && address < first + count) {
            code = c;
            return true;
        }
    }
    return false;
}

SimDrive::Bytes SimDrive::readRegisters(const Bytes& r)
{
    if (r.size() < 6)
        return {};
    const std::uint16_t first = word(r, 2), count = word(r, 4);
    if (count > kMaxReadCount)
        return exceptionReply(r, kIllegalValue);
    std::uint8_t code = 0;
    if (refused(first, count, code))
        return exceptionReply(r, code);
    Bytes reply{r[0], r[1], std::uint8_t(2 * count)};
    for (int i = 0; i < count; ++i)
        put16(reply, image_.read(std::uint16_t(first + i)));
    return reply;
}

SimDrive::Bytes SimDrive::writeRegister(const Bytes& r)
{
    if (r.size() < 6)
        return {};
    std::uint8_t code = 0;
    if (refused(word(r, 2), 1, code))
        return exceptionReply(r, code);
    image_.write(word(r, 2), word(r, 4));
    return r;  // the reply echoes the request
}

SimDrive::Bytes SimDrive::writeRegisters(const Bytes& r)
{
    if (r.size() < 7)
        return {};
    const std::uint16_t first = word(r, 2), count = word(r, 4);
    std::uint8_t code = 0;
    if (refused(first, count, code))
        return exceptionReply(r, code);
    for (int i = 0; i < count && 7 + 2 * std::size_t(i) + 1 < r.size(); ++i)
        image_.write(std::uint16_t(first + i), word(r, 7 + 2 * std::size_t(i)));
    return Bytes(r.begin(), r.begin() + 6);
}

SimDrive::Bytes SimDrive::deviceId(const Bytes& r)
{
    const std::uint32_t id = deviceId_;
    Bytes reply{r[0], r[1], 6};
    put16(reply, std::uint16_t(id >> 16));
    put16(reply, std::uint16_t(id));
    put16(reply, 0);
    return reply;
}

SimDrive::Bytes SimDrive::cfgBlock(const Bytes& r)
{
    if (r.size() < 6)
        return {};
    std::uint8_t code = 0;
    if (refused(word(r, 2), 1, code))
        return exceptionReply(r, code);
    Bytes reply{r[0], r[1], 32};
    for (std::uint16_t w : image_.cfgBlock(word(r, 2)))
        put16(reply, w);
    return reply;
}

std::map<DriveFault, int> SimDrive::takeFaults()
{
    std::lock_guard lock(mutex_);
    std::map<DriveFault, int> now;
    for (auto it = faults_.begin(); it != faults_.end();) {
        now[it->first] = it->second.param;
        if (it->second.times > 0 && --it->second.times == 0)
            it = faults_.erase(it);
        else
            ++it;
    }
    return now;
}

SimDrive::Bytes SimDrive::encode(Bytes reply, std::map<DriveFault, int>& faults) const
{
    auto has = [&](DriveFault f) { return faults.count(f) > 0; };
    if (has(DriveFault::ByteCount) && reply[1] == 0x03)
        reply[2] = std::uint8_t(faults[DriveFault::ByteCount]);
    Bytes wire;
    if (rtu_) {
        std::uint16_t crc = Crc16Modbus(reply.data(), reply.size());
        if (has(DriveFault::BadCheck))
            crc ^= 0x00FF;
        wire = reply;
        wire.push_back(std::uint8_t(crc));
        wire.push_back(std::uint8_t(crc >> 8));
    }
    else {
        std::uint8_t lrc = ModbusLrc(reply.data(), reply.size());
        if (has(DriveFault::BadCheck))
            lrc = std::uint8_t(lrc + 1);
        reply.push_back(lrc);
        wire.push_back(':');
        char pair[3];
        for (std::uint8_t b : reply) {
            std::snprintf(pair, sizeof pair, "%02X", b);
            wire.insert(wire.end(), pair, pair + 2);
        }
        if (has(DriveFault::LowerCaseLrc))
            for (auto it = wire.end() - 2; it != wire.end(); ++it)
                *it = std::uint8_t(std::tolower(*it));
        wire.push_back('\r');
        wire.push_back('\n');
    }
    if (has(DriveFault::Truncate)) {
        int drop = faults[DriveFault::Truncate];
        std::size_t keep = drop > 0 ? wire.size() - std::min<std::size_t>(wire.size(), std::size_t(drop)) : wire.size() / 2;
        wire.resize(keep);
    }
    return wire;
}

void SimDrive::schedule(Bytes wire, const std::map<DriveFault, int>& faults)
{
    int delay = turnaroundMs_;
    if (auto it = faults.find(DriveFault::Delay); it != faults.end())
        delay += it->second;
    if (auto it = faults.find(DriveFault::Split); it != faults.end() && wire.size() > 1) {
        const auto half = wire.begin() + std::ptrdiff_t(wire.size() / 2);
        sendAfter(Bytes(wire.begin(), half), delay);
        sendAfter(Bytes(half, wire.end()), it->second);
        return;
    }
    sendAfter(std::move(wire), delay);
}

} // namespace torvel::sim
