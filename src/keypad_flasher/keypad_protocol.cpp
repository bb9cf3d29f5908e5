/*
 * Builds the request frames sent to the keypad's boot loader, checks its replies, and plans how
 * the image is cut into command-4 packages. Every request has the same shape: marker, command, two
 * length bytes, payload, then a Crc16Modbus CRC over all earlier bytes, low byte first. putLength
 * has to run before appendCrc, because the CRC covers the length bytes.
 */
#include "keypad_protocol.h"

#include "crc16_modbus.h"

#include <algorithm>

namespace torvel::keypad {

// Example: a 1000-byte image with packages of 248 gives full 4 (992 bytes) and rest 8, so count()
// is 5. A package size of 0 or less leaves both at 0, so count() is 0.
PackagePlan planPackages(std::size_t imageSize, int packageSize)
{
    PackagePlan plan;
    plan.size = packageSize;
    if (packageSize > 0) {
        plan.full = std::uint16_t(imageSize / std::size_t(packageSize));
        plan.rest = std::uint16_t(imageSize % std::size_t(packageSize));
    }
    return plan;
}

namespace {

void appendCrc(Bytes& frame)
{
    const std::uint16_t crc = Crc16Modbus(frame.data(), frame.size());
    frame.push_back(std::uint8_t(crc & 0xFF));
    frame.push_back(std::uint8_t(crc >> 8));
}

// total is the finished frame size including its two CRC bytes. With an empty payload, total is 6
// and bytes 2 and 3 become 0x00 0x05.
void putLength(Bytes& frame, std::size_t total)
{
    frame[2] = std::uint8_t((total - 1) >> 8);
    frame[3] = std::uint8_t((total - 1) & 0xFF);
}

QString cmdText(std::uint8_t command)
{
    switch (command) {
    case kEnableComm: return QStringLiteral("Response Cmd Byte is not 0x01!");
    case kErase: return QStringLiteral("Response Cmd Byte is not 0x02!");
    case kImageInfo: return QStringLiteral("Response Cmd Byte is not 0x03!");
    case kProgram: return QStringLiteral("Response Cmd Byte is not 0x04 !");
    default: return QStringLiteral("Response Cmd Byte is not 0x05 !");
    }
}

} // namespace

Bytes requestFrame(std::uint8_t command, const Bytes& payload)
{
    Bytes frame(4 + payload.size());
    frame[0] = kRequestMarker;
    frame[1] = command;
    std::copy(payload.begin(), payload.end(), frame.begin() + 4);
    putLength(frame, frame.size() + 2);
    appendCrc(frame);
    return frame;
}

// Example: type B with k=300 writes 0x01 at byte 4 and 0x2C at byte 5. Type A writes only 0x2C, at
// byte 4.
Bytes packageFrame(ImageType type, int k, const std::uint8_t* data, std::size_t count)
{
    const std::size_t offset = std::size_t(packageDataOffset(type));
    Bytes frame(offset + count);
    frame[0] = kRequestMarker;
    frame[1] = kProgram;
    if (type == ImageType::B)
        frame[4] = std::uint8_t((k >> 8) & 0xFF);
    frame[offset - 1] = std::uint8_t(k & 0xFF);
    std::copy(data, data + count, frame.begin() + std::ptrdiff_t(offset));
    putLength(frame, frame.size() + 2);
    appendCrc(frame);
    return frame;
}

int replyLength(std::uint8_t command)
{
    return command == kEnableComm || command == kVerify ? 9 : 8;
}

QString checkReply(std::uint8_t command, const Bytes& reply, const QString& suffix)
{
    // Only the first replyLength bytes are checked, and any bytes after them are ignored.
    const std::size_t covered = std::size_t(replyLength(command) - 2);
    // Missing bytes can never carry a CRC, so a short reply fails the first check.
    bool crcOk = reply.size() >= covered + 2;
    if (crcOk) {
        const std::uint16_t crc = Crc16Modbus(reply.data(), covered);
        crcOk = reply[covered] == (crc & 0xFF) && reply[covered + 1] == (crc >> 8);
    }
    if (!crcOk)
        return QStringLiteral("CRC check Error!") + suffix;
    if (reply[0] != kReplyMarker)
        return QStringLiteral("Response Addr Byte is not 0x53!") + suffix;
    if (reply[1] != command)
        return cmdText(command) + suffix;
    return {};
}

} // namespace torvel::keypad
