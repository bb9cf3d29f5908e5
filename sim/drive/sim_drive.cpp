/*
 * Answers Modbus requests on the peer's pseudo-terminal, as a drive or, with a keypad's device id,
 * as a keypad. onInput passes the bytes through the receiver, filters by station and applies the
 * test hooks. answer then sends each request to a handler for its function, and the reply is
 * encoded in the current framing with any pending faults and scheduled after the turnaround delay.
 * Register content lives in the register image, and the P2-08 guard, diagnostics and tuning
 * objects each get to handle some addresses before the image is read or written. Test settings are
 * kept under mutex_ and taken per request.
 */
#include "sim_drive.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <utility>

#include "line_codes.h"
#include "lrc_crc.h"

namespace torvel::sim {
namespace {

// Requests to station 255 are answered whatever the drive's own station is.
constexpr std::uint8_t kAnyStation = 255;
constexpr std::uint16_t kStationRegister = 0x0300;
constexpr std::uint16_t kBaudRegister = 0x0301;
constexpr std::uint16_t kProtocolRegister = 0x0302;
constexpr std::uint16_t kP208 = 0x0208;
constexpr std::uint16_t kServoState = 0x0009;
constexpr std::uint16_t kServoOnBit = 0x0002;
constexpr std::uint16_t kGroupCounts = 0x0701;
constexpr std::uint16_t kGroupSelect = 0x0702;
constexpr std::uint16_t kGroupSize = 0x0703;
constexpr std::uint16_t kHiddenRow = 0x1000;  // ATTR_708
// What a reset brings the link back to.
constexpr int kDefaultStation = 1;
constexpr int kDefaultBaud = 3;
constexpr int kDefaultProtocol = 0;
constexpr std::uint8_t kIllegalFunction = 0x01;
constexpr std::uint8_t kIllegalValue = 0x03;
constexpr int kMaxReadCount = 125;  // what one reply's byte count can carry

// Builds a big-endian word from two bytes, the order in which Modbus sends them.
std::uint16_t word(const std::vector<std::uint8_t>& b, std::size_t at) { return std::uint16_t((b[at] << 8) | b[at + 1]); }

void put16(std::vector<std::uint8_t>& b, std::uint16_t v)
{
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}

std::int64_t realNowUs()
{
    using namespace std::chrono;
    // steady_clock keeps the RTU gap timing independent of changes to the wall clock.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::vector<std::uint8_t> exceptionReply(const std::vector<std::uint8_t>& request, std::uint8_t code)
{
    // The exception reply is station, function with its high bit set, and the code. Function 0x03,
    // for example, answers as 0x83.
    return {request[0], std::uint8_t(request[1] | 0x80), code};
}

} // namespace

SimDrive::SimDrive(Clock& clock) : PtyPeer(clock)
{
    // Starts at station 1, baud code 1 and protocol code 0, the same as the command-line defaults,
    // and mirrors them into the link registers.
    setLink(1, 1, 0);
    tuningIo_.seedDefaults();
}

SimDrive::~SimDrive() { stop(); }

void SimDrive::setLink(int station, int baudCode, int protocolCode)
{
    // The line settings change at once. The link registers then mirror the codes, so reads show
    // the settings the drive is using.
    const LineSettings line = LineOfCodes(baudCode, protocolCode);
    setLine(line.baud, line.dataBits, line.parity, line.stopBits);
    station_ = station;
    baudCode_ = baudCode;
    protocolCode_ = protocolCode;
    rtu_ = IsRtuProtocol(protocolCode);
    image_.write(kStationRegister, std::uint16_t(station));
    image_.write(kBaudRegister, std::uint16_t(baudCode));
    image_.write(kProtocolRegister, std::uint16_t(protocolCode));
    std::lock_guard lock(mutex_);
    // Changing the framing drops any partly received request.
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
    // A later call for the same fault replaces its parameter and count.
    faults_[fault] = {param, times};
}

void SimDrive::injectFaultAt(std::function<bool(std::uint8_t function, std::uint16_t address)> when, DriveFault fault,
                             int param)
{
    std::lock_guard lock(mutex_);
    faultAt_ = std::move(when);
    faultAtFault_ = fault;
    faultAtParam_ = param;
}

void SimDrive::goDeafAt(std::function<bool(std::uint8_t function, std::uint16_t address)> when)
{
    std::lock_guard lock(mutex_);
    deafAt_ = std::move(when);
}

void SimDrive::clearFaults()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
    refusals_.clear();
    // Deafness, lost writes and the onRequest hook are left as they are.
    faultAt_ = nullptr;
}

void SimDrive::loseWrites(std::uint16_t address, std::uint16_t value, int times)
{
    std::lock_guard lock(mutex_);
    lostWrite_ = {address, value, times};
}

void SimDrive::onRequest(std::function<void(std::uint8_t function, std::uint16_t address)> hook)
{
    std::lock_guard lock(mutex_);
    onRequest_ = std::move(hook);
}

bool SimDrive::lost(const Bytes& request)
{
    std::lock_guard lock(mutex_);
    // Only a single-register write (0x06) that matches both address and value is swallowed, and
    // only while times is above zero. The request then gets no reply at all.
    if (lostWrite_.times <= 0 || request.size() < 6 || request[1] != 0x06 || word(request, 2) != lostWrite_.address ||
        word(request, 4) != lostWrite_.value)
        return false;
    --lostWrite_.times;
    return true;
}

void SimDrive::onNoise(const std::uint8_t* data, std::size_t n)
{
    // With adapterEcho_, every received byte, noise included, is sent straight back before any
    // parsing.
    if (adapterEcho_)
        send(Bytes(data, data + n));
    std::lock_guard lock(mutex_);
    // Noise discards any partial request, so a frame interrupted by noise is never completed.
    receiver_.reset();
}

void SimDrive::onInput(const std::uint8_t* data, std::size_t n)
{
    if (adapterEcho_)
        send(Bytes(data, data + n));
    std::vector<Bytes> requests;
    {
        std::lock_guard lock(mutex_);
        // One feed can yield several requests. They are answered in order.
        requests = receiver_.feed(data, n, realNowUs());
    }
    for (const Bytes& request : requests) {
        if (request[0] != station_ && request[0] != kAnyStation)
            continue;
        {
            std::lock_guard lock(mutex_);
            if (onRequest_ && request.size() >= 4)
                onRequest_(request[1], word(request, 2));
            // faultAt_ fires only once. The first matching request clears it and arms its fault
            // for a single reply, and that is the reply to this same request, since takeFaults
            // follows below.
            if (faultAt_ && request.size() >= 4 && faultAt_(request[1], word(request, 2))) {
                faultAt_ = nullptr;
                faults_[faultAtFault_] = {faultAtParam_, 1};
            }
            // deafAt_ also fires only once, but the deafness lasts: from this request on, nothing
            // is answered, this one included.
            if (deafAt_ && request.size() >= 4 && deafAt_(request[1], word(request, 2))) {
                deafAt_ = nullptr;
                deaf_ = true;
            }
        }
        if (deaf_ || lost(request))
            continue;
        ++requestsSeen_;
        Bytes reply = answer(request);
        // An empty reply means a malformed request, or a reset that changes the link. Faults are
        // not used up in that case.
        if (reply.empty())
            continue;
        auto faults = takeFaults();
        // The pending link change is taken even when Silence drops the reply. It is then discarded
        // without running, so the link stays as it was.
        auto after = std::exchange(afterReply_, nullptr);
        if (faults.count(DriveFault::Silence))
            continue;
        // The after action travels with the reply, so a link change follows the reply instead of
        // coming before it.
        schedule(encode(std::move(reply), faults), faults, std::move(after));
    }
}

SimDrive::Bytes SimDrive::answer(const Bytes& r)
{
    // Dispatches on the function byte. Unknown functions get exception 1.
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
        // The sum first + count is computed as int, so a range near 0xFFFF does not wrap. The
        // lowest refused address inside the range decides the code.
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
    // A count of 126, for example, gets exception 3 before any register is looked at.
    if (count > kMaxReadCount)
        return exceptionReply(r, kIllegalValue);
    std::uint8_t code = 0;
    if (refused(first, count, code))
        return exceptionReply(r, code);
    // One hidden register anywhere in the range refuses the whole read.
    for (int i = 0; i < count; ++i)
        if (guarded(std::uint16_t(first + i)))
            return exceptionReply(r, kLockedException);
    // The byte count is twice the register count. A count of 0 gives byte count 0 and no data.
    Bytes reply{r[0], r[1], std::uint8_t(2 * count)};
    for (int i = 0; i < count; ++i)
        put16(reply, readWord(std::uint16_t(first + i)));
    return reply;
}

SimDrive::Bytes SimDrive::writeRegister(const Bytes& r)
{
    if (r.size() < 6)
        return {};
    std::uint8_t code = 0;
    const std::uint16_t address = word(r, 2), value = word(r, 4);
    if (refused(address, 1, code))
        return exceptionReply(r, code);
    // A keypad skips the guard, diagnostics and link handling. 0x0716 selects a block, addresses
    // below 0x0300 go to the selected block, and everything else goes to the image.
    if (isKeypad()) {
        if (address == KeypadBlocks::kSelectRegister)
            keypad_.select(value);
        else if (address < KeypadBlocks::kBlockWords)
            keypad_.write(address, value);
        else
            image_.write(address, value);
        return r;
    }
    // The checks run in a fixed order: the hidden-row check, a refusal from diagnostics (which is
    // given the unlock state), the registers with their own handlers, then tuning I/O, and finally
    // the image.
    if (guarded(address))
        return exceptionReply(r, kLockedException);
    if (std::uint8_t refusal = diag_.write(address, value, guard_.unlocked()))
        return exceptionReply(r, refusal);
    if (address == kP208)
        return writeP208(r, value);
    if (address == kStationRegister || address == kBaudRegister || address == kProtocolRegister)
        return writeLinkSetting(r, address, value);
    if (address == ScopeStream::kSelectRegister)
        return writeScopeSelect(r, value);
    // tuningIo_.write returns true when it handles the address. It is given the present P2-08
    // value and may set a refusal code.
    if (std::uint8_t refusal = 0; tuningIo_.write(address, value, guard_.value(), refusal))
        return refusal ? exceptionReply(r, refusal) : r;
    image_.write(address, value);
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
    // Words are read from index 7, and the loop also stops at the end of the request, so a short
    // request writes only the words it carries. Registers that tuning I/O keeps are skipped
    // without an error.
    for (int i = 0; i < count && 7 + 2 * std::size_t(i) + 1 < r.size(); ++i)
        if (!tuningIo_.keeps(std::uint16_t(first + i)))
            image_.write(std::uint16_t(first + i), word(r, 7 + 2 * std::size_t(i)));
    // The reply is station, function, first address and count: the request's first six bytes.
    return Bytes(r.begin(), r.begin() + 6);
}

SimDrive::Bytes SimDrive::deviceId(const Bytes& r)
{
    const std::uint32_t id = deviceId_;
    // Byte count 6: the id's high word, its low word, then a zero word. An id of 0x30800 gives
    // 0x0003, 0x0800, 0x0000.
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
    const std::uint16_t address = word(r, 2);
    if (refused(address, 1, code))
        return exceptionReply(r, code);
    if (guarded(address))
        return exceptionReply(r, kLockedException);
    RegisterImage::CfgBlock block = image_.cfgBlock(address);
    {
        std::lock_guard lock(mutex_);
        // Only parameters of the loaded table get their last word replaced by the register's
        // present value, so those blocks show later writes. Other addresses return the stored
        // block unchanged.
        if (tableLoaded_ && defaults_.count(address))
            block[15] = image_.read(address);  // the block's last word is the present value
    }
    Bytes reply{r[0], r[1], 32};
    for (std::uint16_t w : block)
        put16(reply, w);
    return reply;
}

bool SimDrive::isKeypad() const
{
    const std::uint32_t id = deviceId_;
    return id == 0x30800 || id == 0x30801;
}

void SimDrive::setServoOn(bool on)
{
    const std::uint16_t state = image_.read(kServoState);
    // Only the servo-on bit changes. The other bits of the state word stay as they were.
    image_.write(kServoState, on ? std::uint16_t(state | kServoOnBit) : std::uint16_t(state & ~kServoOnBit));
}

void SimDrive::loadParameters(const drive_image::Version& version)
{
    std::lock_guard lock(mutex_);
    // Loading replaces the previous table's counts, hidden set and defaults. Blocks and registers
    // at addresses the new version lacks stay in the image.
    groupCounts_.clear();
    hiddenParas_.clear();
    defaults_.clear();
    visibleGroups_ = version.visibleGroups;
    for (std::size_t g = 0; g < version.groups.size(); ++g) {
        groupCounts_.push_back(int(version.groups[g].size()));
        for (const auto& p : version.groups[g]) {
            // The address is the group in the high byte and the number in the low byte, so P2-08
            // is 0x0208.
            const auto address = std::uint16_t((p.group << 8) | p.number);
            RegisterImage::CfgBlock block;
            std::copy(p.conf.begin(), p.conf.end(), block.begin());
            image_.setCfgBlock(address, block);
            // conf[15] is written as the present value, and conf[2] is kept as the default that a
            // reset restores.
            image_.write(address, p.conf[15]);
            defaults_[address] = p.conf[2];
            // A row is hidden when bit 0x1000 of conf[3] is set, or when its group number is at or
            // beyond the visible group count.
            if ((p.conf[3] & kHiddenRow) || p.group >= version.visibleGroups)
                hiddenParas_.insert(address);
        }
    }
    // The hidden group count goes in the high byte and the visible count in the low byte. 5
    // visible and 3 hidden groups give 0x0305.
    image_.write(kGroupCounts, std::uint16_t((version.hiddenGroups << 8) | version.visibleGroups));
    // The communication parameters are the link the drive speaks now.
    image_.write(kStationRegister, std::uint16_t(station_.load()));
    image_.write(kBaudRegister, std::uint16_t(baudCode_.load()));
    image_.write(kProtocolRegister, std::uint16_t(protocolCode_.load()));
    tableLoaded_ = true;
}

bool SimDrive::loadParameters(const std::string& imagePath, int version)
{
    std::string error;
    auto image = drive_image::read(imagePath, &error);
    // A missing file and a missing version both return false and leave the current table
    // unchanged.
    if (!image)
        return false;
    const drive_image::Version* v = image->find(version);
    if (!v)
        return false;
    loadParameters(*v);
    return true;
}

std::uint16_t SimDrive::readWord(std::uint16_t address)
{
    if (isKeypad()) {
        if (address == KeypadBlocks::kCountRegister)
            return std::uint16_t(keypad_.count());
        if (address == KeypadBlocks::kSelectRegister)
            return std::uint16_t(keypad_.selected());
        if (address < KeypadBlocks::kBlockWords)
            return keypad_.read(address);
        return image_.read(address);
    }
    // P2-08 reads back the guard's last stored value, not the image.
    if (address == kP208)
        return guard_.value();
    if (std::uint16_t v = 0; diag_.read(address, v))
        return v;
    // 0x0703 answers with the row count of the group chosen through 0x0702, and a group beyond the
    // table reads 0. Without a table it falls through to tuning I/O and the image.
    if (address == kGroupSize) {
        std::lock_guard lock(mutex_);
        const int g = image_.read(kGroupSelect);
        if (tableLoaded_)
            return g < int(groupCounts_.size()) ? std::uint16_t(groupCounts_[std::size_t(g)]) : 0;
    }
    if (std::uint16_t v = 0; tuningIo_.read(address, v))
        return v;
    return image_.read(address);
}

bool SimDrive::guarded(std::uint16_t address)
{
    // Keypads and an unlocked guard see every register. Without a loaded table, nothing is hidden.
    if (isKeypad() || guard_.unlocked())
        return false;
    std::lock_guard lock(mutex_);
    return tableLoaded_ && hiddenParas_.count(address) > 0;
}

SimDrive::Bytes SimDrive::writeP208(const Bytes& r, std::uint16_t value)
{
    // Every value except a reset code is stored and echoed.
    if (guard_.write(value) == P208Guard::Outcome::Stored)
        return r;
    // A reset is refused while the servo is on.
    if (image_.read(kServoState) & kServoOnBit)
        return exceptionReply(r, kServoOnException);
    // A drive whose link settings change with the reset answers at the new ones: the program,
    // still at the old settings, hears nothing.
    return resetParameters() ? Bytes{} : r;
}

bool SimDrive::resetParameters()
{
    {
        std::lock_guard lock(mutex_);
        // Every parameter in the table goes back to its default. Registers outside the table keep
        // their values.
        for (const auto& [address, def] : defaults_)
            image_.write(address, def);
    }
    guard_.clear();
    ++resets_;
    // A drive at station 5 reports a change. A drive already at station 1, baud code 3 and
    // protocol code 0 does not, and so replies as usual.
    const bool changed = station_ != kDefaultStation || baudCode_ != kDefaultBaud || protocolCode_ != kDefaultProtocol;
    // Unlike a write to a link register, this change takes effect at once, before any reply.
    setLink(kDefaultStation, kDefaultBaud, kDefaultProtocol);
    return changed;
}

SimDrive::Bytes SimDrive::writeLinkSetting(const Bytes& r, std::uint16_t address, std::uint16_t value)
{
    int station = station_, baud = baudCode_, protocol = protocolCode_;
    bool valid = true;
    if (address == kStationRegister)
        valid = value >= 1 && value <= 254, station = value;
    else if (address == kBaudRegister)
        valid = value <= 7, baud = value;
    else
        valid = value <= 8, protocol = value;
    if (!valid)
        return exceptionReply(r, kIllegalValue);
    // The register shows the new value at once, though the line keeps the old settings until the
    // reply has gone out.
    image_.write(address, value);
    // The reply still leaves at the old settings; the new ones hold from the next request on.
    afterReply_ = [this, station, baud, protocol] { setLink(station, baud, protocol); };
    return r;
}

std::map<DriveFault, int> SimDrive::takeFaults()
{
    std::lock_guard lock(mutex_);
    std::map<DriveFault, int> now;
    for (auto it = faults_.begin(); it != faults_.end();) {
        // Every armed fault is reported with its parameter. A counted fault drops out when its
        // count reaches zero, and a count of 0 or less keeps the fault until clearFaults.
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
    // ByteCount changes only replies to reads.
    if (has(DriveFault::ByteCount) && reply[1] == 0x03)
        reply[2] = std::uint8_t(faults[DriveFault::ByteCount]);
    if (has(DriveFault::OtherStation))
        reply[0] = std::uint8_t(faults[DriveFault::OtherStation]);
    if (has(DriveFault::OtherFunction))
        reply[1] = std::uint8_t(faults[DriveFault::OtherFunction]);
    // The echo faults apply only to single-write replies.
    if (reply.size() >= 6 && reply[1] == 0x06) {
        if (has(DriveFault::EchoAddress)) {
            reply[2] = std::uint8_t(faults[DriveFault::EchoAddress] >> 8);
            reply[3] = std::uint8_t(faults[DriveFault::EchoAddress]);
        }
        if (has(DriveFault::EchoValue)) {
            reply[4] = std::uint8_t(faults[DriveFault::EchoValue] >> 8);
            reply[5] = std::uint8_t(faults[DriveFault::EchoValue]);
        }
    }
    if (has(DriveFault::ShortData))
        reply.resize(reply.size() - std::min<std::size_t>(reply.size() - 2, std::size_t(faults[DriveFault::ShortData])));
    Bytes wire;
    if (rtu_) {
        std::uint16_t crc = Crc16Modbus(reply.data(), reply.size());
        // The CRC is sent low byte first. BadCheck flips that low byte.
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
        // In ASCII, the LRC is appended to the data and every byte is written as two uppercase hex
        // digits after ':'.
        reply.push_back(lrc);
        wire.push_back(':');
        char pair[3];
        for (std::uint8_t b : reply) {
            std::snprintf(pair, sizeof pair, "%02X", b);
            wire.insert(wire.end(), pair, pair + 2);
        }
        // LowerCaseLrc lowers only the two LRC digits, which are the last two before CR LF.
        if (has(DriveFault::LowerCaseLrc))
            for (auto it = wire.end() - 2; it != wire.end(); ++it)
                *it = std::uint8_t(std::tolower(*it));
        wire.push_back('\r');
        wire.push_back('\n');
    }
    if (has(DriveFault::Truncate)) {
        int drop = faults[DriveFault::Truncate];
        // A positive parameter drops that many bytes from the end, or every byte if it is larger.
        // Zero or a negative value keeps the first half, so a 17-byte frame keeps 8.
        std::size_t keep = drop > 0 ? wire.size() - std::min<std::size_t>(wire.size(), std::size_t(drop)) : wire.size() / 2;
        wire.erase(wire.begin() + std::ptrdiff_t(keep), wire.end());  // only ever shortens
    }
    return wire;
}

void SimDrive::schedule(Bytes wire, const std::map<DriveFault, int>& faults, std::function<void()> after)
{
    // Delay adds its parameter in milliseconds to the turnaround time.
    int delay = turnaroundMs_;
    if (auto it = faults.find(DriveFault::Delay); it != faults.end())
        delay += it->second;
    // Split sends the first half after the delay, and the second half with the Split parameter as
    // its delay, together with the after action.
    if (auto it = faults.find(DriveFault::Split); it != faults.end() && wire.size() > 1) {
        const auto half = wire.begin() + std::ptrdiff_t(wire.size() / 2);
        sendAfter(Bytes(wire.begin(), half), delay);
        sendAfterThen(Bytes(half, wire.end()), it->second, std::move(after));
        return;
    }
    sendAfterThen(std::move(wire), delay, std::move(after));
}

} // namespace torvel::sim
