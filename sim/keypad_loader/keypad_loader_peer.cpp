/*
 * Simulates a keypad boot loader on a pseudo-terminal. onInput collects bytes in pending_ and cuts
 * whole request frames by their length field, then handleFrame checks each frame's CRC. replyTo
 * builds the answer for commands 1 to 5, with program storing packages and verifyResult checking
 * the image. reply seals the answer and sends it, applying the configured fault and delay. Command
 * 2 clears the packages, so an image is built from its packages received after the last command 2.
 */
#include "keypad_loader_peer.h"

#include <algorithm>

namespace torvel::sim {

namespace {

// The loader's own CRC, kept apart from the program's so a shared mistake cannot pass unseen.
std::uint16_t crc16(const std::uint8_t* p, std::size_t n)
{
    // Starts from 0xFFFF and shifts each byte in low bit first with the reflected polynomial
    // 0xA001; seal appends the result low byte first.
    std::uint16_t crc = 0xFFFF;
    while (n--) {
        crc ^= *p++;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0xA001) : std::uint16_t(crc >> 1);
    }
    return crc;
}

void seal(std::vector<std::uint8_t>& frame)
{
    const std::uint16_t crc = crc16(frame.data(), frame.size());
    frame.push_back(std::uint8_t(crc & 0xFF));
    frame.push_back(std::uint8_t(crc >> 8));
}

// Largest accepted request, counting the marker, the header and the two CRC bytes.
constexpr std::size_t kMaxFrame = 1040;

} // namespace

KeypadLoaderPeer::KeypadLoaderPeer(Clock& clock) : PtyPeer(clock)
{
    setLine(38400, 8, 'N', 2);
}

KeypadLoaderPeer::~KeypadLoaderPeer() { stop(); }

void KeypadLoaderPeer::setDeviceCode(int code)
{
    std::lock_guard lock(mutex_);
    deviceCode_ = code;
    // Device code 1 uses two-byte package indices and every other code uses one; a later
    // setIndexBytes overrides this.
    indexBytes_ = code == 1 ? 2 : 1;
}

void KeypadLoaderPeer::setIndexBytes(int n)
{
    std::lock_guard lock(mutex_);
    indexBytes_ = n;
}

void KeypadLoaderPeer::setLoaderVersion(int major, int minor)
{
    std::lock_guard lock(mutex_);
    major_ = major;
    minor_ = minor;
}

void KeypadLoaderPeer::setReplyDelay(int command, int ms)
{
    std::lock_guard lock(mutex_);
    // Delays exist only for commands 1 to 5, the only commands that get a reply.
    if (command >= 1 && command <= 5)
        delays_[command] = ms;
}

void KeypadLoaderPeer::setFault(Fault fault, int command, int package)
{
    std::lock_guard lock(mutex_);
    fault_ = fault;
    faultCommand_ = command;
    faultPackage_ = package;
}

void KeypadLoaderPeer::setSplitGap(int ms)
{
    std::lock_guard lock(mutex_);
    splitGapMs_ = ms;
}

void KeypadLoaderPeer::setExpectedImage(std::vector<std::uint8_t> image)
{
    std::lock_guard lock(mutex_);
    expected_ = std::move(image);
    haveExpected_ = true;
}

std::vector<std::uint8_t> KeypadLoaderPeer::imageLocked() const
{
    std::vector<std::uint8_t> image;
    // packages_ is keyed by arrival count rather than by the index in the frame, so the image is
    // the packages in the order they came.
    for (const auto& [index, data] : packages_)
        image.insert(image.end(), data.begin(), data.end());
    return image;
}

std::vector<std::uint8_t> KeypadLoaderPeer::image() const
{
    std::lock_guard lock(mutex_);
    return imageLocked();
}

std::map<int, std::vector<std::uint8_t>> KeypadLoaderPeer::packages() const
{
    std::lock_guard lock(mutex_);
    return packages_;
}

std::vector<std::string> KeypadLoaderPeer::problems() const
{
    std::lock_guard lock(mutex_);
    return problems_;
}

std::vector<int> KeypadLoaderPeer::commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

int KeypadLoaderPeer::announcedPackages() const
{
    std::lock_guard lock(mutex_);
    return announced_;
}

std::uint16_t KeypadLoaderPeer::verifyChecksum() const
{
    std::lock_guard lock(mutex_);
    return verifyChecksum_;
}

void KeypadLoaderPeer::note(std::string problem) { problems_.push_back(std::move(problem)); }

void KeypadLoaderPeer::onInput(const std::uint8_t* data, std::size_t n)
{
    // Frames are cut under the lock but handled after it is released, because handleFrame takes
    // the same non-recursive mutex.
    std::vector<std::vector<std::uint8_t>> frames;
    {
        std::lock_guard lock(mutex_);
        pending_.insert(pending_.end(), data, data + n);
        while (!pending_.empty()) {
            // To resync, bytes are dropped one at a time until a 0xA3 marker leads.
            if (pending_[0] != 0xA3) {
                note("stray byte before a request marker");
                pending_.erase(pending_.begin());
                continue;
            }
            if (pending_.size() < 4)
                break;
            // The big-endian length field is the frame length minus one. Field 0x0007 gives 8
            // bytes: marker, command, two length bytes, two payload bytes and two CRC bytes, the
            // smallest frame accepted.
            const std::size_t total = std::size_t((pending_[2] << 8) | pending_[3]) + 1;
            if (total < 8 || total > kMaxFrame) {
                note("impossible length field " + std::to_string(total - 1));
                // A bad length drops only the marker, so a real marker inside the rejected bytes
                // can still start the next frame.
                pending_.erase(pending_.begin());
                continue;
            }
            if (pending_.size() < total)
                break;
            frames.emplace_back(pending_.begin(), pending_.begin() + std::ptrdiff_t(total));
            pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(total));
        }
    }
    for (const auto& frame : frames)
        handleFrame(frame);
}

void KeypadLoaderPeer::handleFrame(const std::vector<std::uint8_t>& frame)
{
    std::lock_guard lock(mutex_);
    const std::size_t body = frame.size() - 2;
    const std::uint16_t crc = crc16(frame.data(), body);
    if (frame[body] != (crc & 0xFF) || frame[body + 1] != (crc >> 8)) {
        note("request with a bad CRC");
        return;  // a real loader ignores a damaged frame
    }
    const int command = frame[1];
    commands_.push_back(command);
    const std::vector<std::uint8_t> payload(frame.begin() + 4, frame.begin() + std::ptrdiff_t(body));
    // The package index is taken only for command 4, so reply can aim a fault at one package; it
    // is -1 otherwise.
    const int package = command == 4 && payload.size() >= std::size_t(indexBytes_)
                            ? (indexBytes_ == 2 ? (payload[0] << 8) | payload[1] : payload[0])
                            : -1;
    std::vector<std::uint8_t> answer = replyTo(command, payload);
    if (!answer.empty())
        reply(command, package, std::move(answer));
}

std::vector<std::uint8_t> KeypadLoaderPeer::replyTo(int command, const std::vector<std::uint8_t>& payload)
{
    const auto fixed = [&](std::size_t expect) {
        // A wrong payload size is only noted, and the command is still answered.
        if (payload.size() != expect)
            note("command " + std::to_string(command) + " with a payload of " + std::to_string(payload.size()));
    };
    switch (command) {
    case 1:
        fixed(2);
        return {0x53, 0x01, 0x00, 0x08, std::uint8_t(deviceCode_), std::uint8_t(major_), std::uint8_t(minor_)};
    case 2:
        fixed(2);
        packages_.clear();
        nextPackage_ = 0;
        return {0x53, 0x02, 0x00, 0x07, 0x00, 0x00};
    case 3: {
        fixed(2);
        announced_ = payload.size() >= 2 ? (payload[0] << 8) | payload[1] : -1;
        int count = announced_;
        // WrongPackageCount answers one fewer package than announced, or 1 when the announced
        // count is 0 or below.
        if (fault_ == Fault::WrongPackageCount && faultCommand_ == 3)
            count = announced_ > 0 ? announced_ - 1 : 1;
        return {0x53, 0x03, 0x00, 0x07, std::uint8_t(count >> 8), std::uint8_t(count & 0xFF)};
    }
    case 4:
        program(payload);
        // A package is always acknowledged with success; any problem with it surfaces only as a
        // note and in the verify result.
        return {0x53, 0x04, 0x00, 0x07, 0x00, 0x00};
    case 5: {
        fixed(3);
        // The checksum is big-endian in payload bytes 1 and 2; byte 0 is not read.
        const std::uint16_t sum = payload.size() >= 3 ? std::uint16_t((payload[1] << 8) | payload[2]) : 0;
        const std::uint16_t word = verifyResult(sum);
        return {0x53, 0x05, 0x00, 0x08, 0x00, std::uint8_t(word >> 8), std::uint8_t(word & 0xFF)};
    }
    default:
        note("unknown command " + std::to_string(command));
        return {};
    }
}

void KeypadLoaderPeer::program(const std::vector<std::uint8_t>& payload)
{
    if (payload.size() < std::size_t(indexBytes_)) {
        note("package without an index");
        return;
    }
    const int index = indexBytes_ == 2 ? (payload[0] << 8) | payload[1] : payload[0];
    // The expected index wraps at the index width: with one-byte indices, the 257th package
    // (nextPackage_ 256) is due as index 0. A mismatch is noted, but the package is still stored.
    if (index != (nextPackage_ & (indexBytes_ == 2 ? 0xFFFF : 0xFF)))
        note("package " + std::to_string(index) + " where " + std::to_string(nextPackage_) + " was due");
    std::vector<std::uint8_t> data(payload.begin() + indexBytes_, payload.end());
    // packages_.begin() is the first package received, since arrival counts start at 0.
    if (!packages_.empty() && packages_.begin()->second.size() < data.size())
        note("package " + std::to_string(index) + " longer than the first");
    packages_[nextPackage_++] = std::move(data);
}

std::uint16_t KeypadLoaderPeer::verifyResult(std::uint16_t checksum)
{
    verifyChecksum_ = checksum;
    const std::vector<std::uint8_t> image = imageLocked();
    std::uint16_t sum = 0;
    for (std::uint8_t b : image)
        sum = std::uint16_t(sum + b);
    // The checksum must be the two's complement of the byte sum: bytes 01 02 sum to 3, so only
    // 0xFFFD passes.
    bool good = std::uint16_t(sum + checksum) == 0;
    if (!good)
        note("verify checksum does not match the image received");
    if (haveExpected_ && image != expected_) {
        note("image received differs from the expected image");
        good = false;
    }
    const int full = announced_ < 0 ? 0 : announced_;
    // The announced count may be exceeded by one package, but by no more or less.
    if (int(packages_.size()) != full && int(packages_.size()) != full + 1) {
        note("received " + std::to_string(packages_.size()) + " packages after announcing " + std::to_string(full));
        good = false;
    }
    return good ? 0x0000 : 0x0001;
}

void KeypadLoaderPeer::reply(int command, int package, std::vector<std::uint8_t> bytes)
{
    // A fault hits only the configured command. For command 4, it also needs a matching package
    // unless faultPackage_ is negative.
    const bool hit = command == faultCommand_ && (command != 4 || faultPackage_ < 0 || faultPackage_ == package);
    const Fault fault = hit ? fault_ : Fault::None;
    if (fault == Fault::WrongMarker)
        bytes[0] = 0x52;
    if (fault == Fault::WrongCommand)
        bytes[1] = std::uint8_t(command + 1);
    seal(bytes);
    // BadCrc flips bits of the high CRC byte after sealing; ShortReply drops that byte.
    if (fault == Fault::BadCrc)
        bytes.back() ^= 0x5A;
    if (fault == Fault::ShortReply)
        bytes.pop_back();
    const int delay = delays_[command];
    if (fault == Fault::NoReply)
        return;
    if (fault == Fault::SplitReply) {
        const auto half = bytes.begin() + std::ptrdiff_t(bytes.size() / 2);
        sendAfter({bytes.begin(), half}, delay);
        // The second half is scheduled with splitGapMs_, while the first uses the command's delay.
        sendAfter({half, bytes.end()}, splitGapMs_);
        return;
    }
    sendAfter(std::move(bytes), delay);
}

} // namespace torvel::sim
