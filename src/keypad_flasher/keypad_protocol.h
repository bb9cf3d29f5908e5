#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvel::keypad {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kRequestMarker = 0xA3;
constexpr std::uint8_t kReplyMarker = 0x53;

enum Command : std::uint8_t {
    kEnableComm = 1,
    kErase = 2,
    kImageInfo = 3,
    kProgram = 4,
    kVerify = 5,
};

enum class ImageType { A, B };

// Type A packages are fixed by the keypad; the request buffer of 1040 bytes bounds type B.
constexpr int kTypeAPackageSize = 1024;
constexpr int kMinBufferSize = 1;
constexpr int kMaxBufferSize = 1032;
constexpr int kDefaultBufferSize = 248;

// The image cut into `full` packages of `size` bytes and, when `rest` is not zero, one last
// package of `rest` bytes.
struct PackagePlan {
    int size = 0;
    std::uint16_t full = 0;
    std::uint16_t rest = 0;
    int count() const { return full + (rest ? 1 : 0); }
    int dataCount(int k) const { return k < full ? size : rest; }
};
PackagePlan planPackages(std::size_t imageSize, int packageSize);

// A request frame: marker, command, big-endian length (total minus one), payload, CRC low first.
Bytes requestFrame(std::uint8_t command, const Bytes& payload);
// The command-4 frame of package k: a one-byte index (type A, the low byte of k) or two (type B).
Bytes packageFrame(ImageType type, int k, const std::uint8_t* data, std::size_t count);
// Offset of a package's first data byte within its frame.
inline int packageDataOffset(ImageType type) { return type == ImageType::A ? 5 : 6; }

// Bytes of the keypad's reply to each command.
int replyLength(std::uint8_t command);

// The frame checks in the loader's order (CRC, marker, command). Returns the failure text or an
// empty text when the reply passes. `suffix` follows each text (the package of command 4).
QString checkReply(std::uint8_t command, const Bytes& reply, const QString& suffix = {});

} // namespace torvel::keypad
