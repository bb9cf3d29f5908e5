#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "pty_peer.h"

namespace torvel::sim {

// The keypad's boot loader on a pseudo-terminal: request frames A3 (command 1 to 5, CRC-16/MODBUS),
// reply frames 53. It records the packages it is sent, rebuilds the image from them, and checks
// the frames, the package numbering and the verify checksum; what it finds wrong is in problems().
class KeypadLoaderPeer final : public PtyPeer {
public:
    enum class Fault { None, NoReply, BadCrc, WrongMarker, WrongCommand, ShortReply, WrongPackageCount, SplitReply };

    explicit KeypadLoaderPeer(Clock& clock = steadyClock());
    ~KeypadLoaderPeer() override;

    // 0: type A keypad (one-byte package index); 1: type B (two-byte index).
    void setDeviceCode(int code);
    // Index bytes the loader expects in a package frame (set by setDeviceCode; a keypad of type A
    // that is flashed as type B needs 2).
    void setIndexBytes(int n);
    void setLoaderVersion(int major, int minor);
    // Delay (on the peer's clock) between a request and its reply, per command 1..5.
    void setReplyDelay(int command, int ms);
    // A fault on the replies to one command; for command 4, package -1 means every package.
    void setFault(Fault fault, int command, int package = -1);
    void setSplitGap(int ms);
    // The image the program should send, for the byte-by-byte check.
    void setExpectedImage(std::vector<std::uint8_t> image);

    // What the loader has received and rebuilt so far.
    std::vector<std::uint8_t> image() const;
    std::map<int, std::vector<std::uint8_t>> packages() const;
    std::vector<std::string> problems() const;
    std::vector<int> commands() const;
    int announcedPackages() const;
    std::uint16_t verifyChecksum() const;

protected:
    void onInput(const std::uint8_t* data, std::size_t n) override;

private:
    void handleFrame(const std::vector<std::uint8_t>& frame);
    std::vector<std::uint8_t> replyTo(int command, const std::vector<std::uint8_t>& payload);
    void program(const std::vector<std::uint8_t>& payload);
    std::uint16_t verifyResult(std::uint16_t checksum);
    void reply(int command, int package, std::vector<std::uint8_t> bytes);
    void note(std::string problem);
    std::vector<std::uint8_t> imageLocked() const;

    mutable std::mutex mutex_;
    std::vector<std::uint8_t> pending_;
    int deviceCode_ = 0;
    int indexBytes_ = 1;
    int major_ = 2, minor_ = 5;
    int delays_[6] = {0, 5, 20, 5, 5, 20};
    Fault fault_ = Fault::None;
    int faultCommand_ = 0;
    int faultPackage_ = -1;
    int splitGapMs_ = 30;
    std::vector<std::uint8_t> expected_;
    bool haveExpected_ = false;
    std::map<int, std::vector<std::uint8_t>> packages_;
    std::vector<std::string> problems_;
    std::vector<int> commands_;
    int announced_ = -1;
    int nextPackage_ = 0;
    std::uint16_t verifyChecksum_ = 0;
};

} // namespace torvel::sim
