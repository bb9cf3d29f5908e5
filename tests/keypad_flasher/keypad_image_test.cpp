/*
 * Checks the checksum that brings an image's byte sum to zero, the type tag cut from the file
 * name, and loadKeypadImage's size limit, empty-file refusal and error texts.
 */
#include "keypad_image.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace torvel::keypad;

namespace {

struct ImageFiles : ::testing::Test {
    QTemporaryDir dir;
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

} // namespace

TEST(ImageChecksum, MakesTheByteSumZero)
{
    const std::uint8_t three[] = {1, 2, 3};
    // 1 + 2 + 3 = 6, and 6 + 0xFFFA = 0x10000, which wraps to 0 in 16 bits.
    EXPECT_EQ(ImageChecksum(three, 3), 0xFFFA);
    EXPECT_EQ(ImageChecksum(nullptr, 0), 0);
    std::vector<std::uint8_t> big(63749, 0xFF);  // the sum wraps many times
    // The expected sum is the 16-bit wrap of 63749 bytes of 0xFF.
    const std::uint16_t sum = std::uint16_t(63749u * 0xFFu);
    EXPECT_EQ(std::uint16_t(sum + ImageChecksum(big.data(), big.size())), 0);
}

TEST(ImageTypeTag, FirstEightCharactersOfTheOwnName)
{
    const struct {
        const char* name;
        const char* tag;
    } cases[] = {
        {"/tmp/x/Vorak01A_v2.bin", "Vorak01A"},
        {"  Vorak01B.bin  ", "Vorak01B"},
        {"/tmp/Vorak01A/vorak01a.bin", "vorak01a"},
        {"/tmp/dir/  Vorak01Bxyz", "Vorak01B"},
        {"Vor.bin", "Vor.bin"},
    };
    // The tag is the first eight characters of the file's own name with its blanks trimmed;
    // folders do not count, case is kept, and shorter names stay whole.
    for (const auto& c : cases)
        EXPECT_EQ(imageTypeTag(QString::fromUtf8(c.name)), QString::fromUtf8(c.tag)) << c.name;
}

TEST_F(ImageFiles, SizeLimitIsBelow63750Bytes)
{
    KeypadImage image;
    QString error;
    // 63749 bytes is the largest size accepted; one byte more is refused with the size in the
    // message.
    EXPECT_TRUE(loadKeypadImage(write("Vorak01A.bin", QByteArray(63749, '\x01')), image, error));
    EXPECT_EQ(image.bytes.size(), 63749u);
    EXPECT_EQ(image.tag, "Vorak01A");

    EXPECT_FALSE(loadKeypadImage(write("Vorak01A_big.bin", QByteArray(63750, '\x01')), image, error));
    EXPECT_EQ(error, "The BIN File Size is Too Large!\nFile Size=63750");
    EXPECT_FALSE(loadKeypadImage(write("Vorak01A_huge.bin", QByteArray(70000, '\x01')), image, error));
    EXPECT_EQ(error, "The BIN File Size is Too Large!\nFile Size=70000");
}

TEST_F(ImageFiles, EmptyFileAndFailures)
{
    KeypadImage image;
    QString error;
    EXPECT_FALSE(loadKeypadImage(write("Vorak01B.bin", {}), image, error));
    EXPECT_EQ(error, "The BIN File is Empty!");
    EXPECT_TRUE(image.bytes.empty());

    EXPECT_TRUE(loadKeypadImage(write("Vorak01A_1.bin", QByteArray("\x05", 1)), image, error));
    EXPECT_EQ(image.bytes, std::vector<std::uint8_t>{0x05});
    // 5 + 0xFFFB = 0x10000, a 16-bit sum of zero.
    EXPECT_EQ(image.checksum, 0xFFFB);

    EXPECT_TRUE(loadKeypadImage(write("Vorak01B_3.bin", QByteArray("\x01\x02\x03", 3)), image, error));
    EXPECT_EQ(image.checksum, 0xFFFA);

    // A blank path counts as no file chosen.
    EXPECT_FALSE(loadKeypadImage("   ", image, error));
    EXPECT_EQ(error, "Please Select BIN File!");
    EXPECT_FALSE(loadKeypadImage(dir.filePath("Vorak01A_missing.bin"), image, error));
    // A missing file's error carries the path and the system's text.
    EXPECT_EQ(error, "Can't Open BIN File!\n" + dir.filePath("Vorak01A_missing.bin") + ": No such file or directory");
}
