/*
 * Checks the keypad frames byte by byte against frames sealed here with CRC-16/Modbus, the split
 * of an image into packages, and the order in which checkReply tests a reply.
 */
#include "keypad_protocol.h"

#include "crc16_modbus.h"

#include <gtest/gtest.h>

using namespace torvel::keypad;
using torvel::Crc16Modbus;

namespace {

// Appends the CRC low byte first, the order in which the expected frames end.
Bytes sealed(Bytes b)
{
    const std::uint16_t crc = Crc16Modbus(b.data(), b.size());
    b.push_back(std::uint8_t(crc & 0xFF));
    b.push_back(std::uint8_t(crc >> 8));
    return b;
}

} // namespace

TEST(KeypadFrames, RequestsOfEachCommand)
{
    // The length field is the frame size less one: 8-byte requests carry 7, and the 9-byte verify
    // carries 8.
    EXPECT_EQ(requestFrame(kEnableComm, {0, 0}), (Bytes{0xA3, 0x01, 0x00, 0x07, 0x00, 0x00, 0x94, 0x89}));
    EXPECT_EQ(requestFrame(kErase, {0, 0}), (Bytes{0xA3, 0x02, 0x00, 0x07, 0x00, 0x00, 0xD0, 0x89}));
    EXPECT_EQ(requestFrame(kImageInfo, {0x01, 0x02}), sealed({0xA3, 0x03, 0x00, 0x07, 0x01, 0x02}));
    const Bytes verify = requestFrame(kVerify, {0x00, 0xFF, 0xFA});
    EXPECT_EQ(verify, sealed({0xA3, 0x05, 0x00, 0x08, 0x00, 0xFF, 0xFA}));
    EXPECT_EQ(verify.size(), 9u);
}

TEST(KeypadFrames, PackagesCarryTheirIndexAndLength)
{
    std::vector<std::uint8_t> image(1200);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = std::uint8_t(i * 7);

    // Type A: one index byte, the low byte of the package number.
    const Bytes a = packageFrame(ImageType::A, 258, image.data(), 1024);
    ASSERT_EQ(a.size(), 5u + 1024 + 2);
    EXPECT_EQ(a[0], 0xA3);
    EXPECT_EQ(a[1], 0x04);
    // 5 + 1024 + 2 = 1031 bytes, so length 1030.
    EXPECT_EQ((a[2] << 8) | a[3], 1030);
    EXPECT_EQ(a[4], 0x02);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 1024, a.begin() + 5));

    // Type B, 249 bytes with the default 248: package 0 has length 255, package 1 length 8.
    const PackagePlan plan = planPackages(249, 248);
    EXPECT_EQ(plan.full, 1);
    EXPECT_EQ(plan.rest, 1);
    EXPECT_EQ(plan.count(), 2);
    const Bytes b0 = packageFrame(ImageType::B, 0, image.data(), std::size_t(plan.dataCount(0)));
    const Bytes b1 = packageFrame(ImageType::B, 1, image.data() + 248, std::size_t(plan.dataCount(1)));
    // Type B frames carry two index bytes: package 0 is 4 + 2 + 248 + 2 = 256 bytes with length
    // 255, and package 1 is 9 bytes with length 8.
    EXPECT_EQ((b0[2] << 8) | b0[3], 255);
    EXPECT_EQ((b1[2] << 8) | b1[3], 8);
    EXPECT_EQ(b1[4], 0x00);
    EXPECT_EQ(b1[5], 0x01);
    EXPECT_EQ(b1[6], image[248]);
    EXPECT_EQ(b1, sealed({0xA3, 0x04, 0x00, 0x08, 0x00, 0x01, image[248]}));
}

TEST(KeypadFrames, PackageSplit)
{
    const struct {
        std::size_t size;
        int package;
        int full, rest, count;
    } cases[] = {
        {63749, 1024, 62, 261, 63}, {2048, 1024, 2, 0, 2}, {0, 248, 0, 0, 0}, {63749, 1, 63749, 0, 63749},
        {500, 248, 2, 4, 3},
    };
    // count is full plus one when rest is not zero: 63749 = 62*1024 + 261 gives 63, 500 = 2*248 +
    // 4 gives 3, and an empty image gives 0.
    for (const auto& c : cases) {
        const PackagePlan plan = planPackages(c.size, c.package);
        EXPECT_EQ(plan.full, c.full) << c.size;
        EXPECT_EQ(plan.rest, c.rest) << c.size;
        EXPECT_EQ(plan.count(), c.count) << c.size;
    }
}

TEST(KeypadReplies, ChecksRunInTheLoadersOrder)
{
    // A good reply starts with marker 0x53, echoes the command and is 9 bytes once sealed.
    const Bytes good1 = sealed({0x53, 0x01, 0x00, 0x08, 0x00, 0x02, 0x05});
    EXPECT_EQ(checkReply(kEnableComm, good1), "");
    Bytes shortReply(good1.begin(), good1.end() - 1);
    // Dropping the last byte and flipping a CRC bit both show as a CRC error.
    EXPECT_EQ(checkReply(kEnableComm, shortReply), "CRC check Error!");
    Bytes badCrc = good1;
    badCrc[8] ^= 1;
    EXPECT_EQ(checkReply(kEnableComm, badCrc), "CRC check Error!");
    // A wrong marker is found before a wrong command.
    EXPECT_EQ(checkReply(kEnableComm, sealed({0x52, 0x02, 0x00, 0x08, 0x00, 0x02, 0x05})),
              "Response Addr Byte is not 0x53!");
    const struct {
        std::uint8_t command;
        const char* text;
    } commands[] = {
        {kEnableComm, "Response Cmd Byte is not 0x01!"}, {kErase, "Response Cmd Byte is not 0x02!"},
        {kImageInfo, "Response Cmd Byte is not 0x03!"}, {kVerify, "Response Cmd Byte is not 0x05 !"},
    };
    // Command 0x09 matches none of the requests, and each reply is padded to the length its
    // command expects, so only the command check fails; the verify text has a space before its
    // '!'.
    for (const auto& c : commands) {
        Bytes reply{0x53, 0x09, 0x00, 0x07, 0x00, 0x00};
        if (replyLength(c.command) == 9)
            reply.push_back(0);
        EXPECT_EQ(checkReply(c.command, sealed(reply)), c.text);
    }
    // The program check appends the given suffix to its error text and returns an empty text on
    // success.
    EXPECT_EQ(checkReply(kProgram, sealed({0x53, 0x05, 0, 7, 0, 0}), "at package 3"),
              "Response Cmd Byte is not 0x04 !at package 3");
    EXPECT_EQ(checkReply(kProgram, sealed({0x53, 0x04, 0, 7, 0, 0}), "at package 3"), "");
}
