/*
 * Checks that LoadDriveCodes reads the six codes from DriveCodes.ini in a given folder, and that
 * it returns nothing when the file is absent, a key is missing or a value is out of range.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "drive_codes.h"

namespace {

void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(DriveCodes, ShippedFileHasAllSixCodes)
{
    // The shipped copy must load, and each unlock pair and each reset pair must hold two different
    // values.
    auto codes = LoadDriveCodes(QStringLiteral(TORVEL_DATA_DIR "/link"));
    ASSERT_TRUE(codes.has_value());
    EXPECT_NE(codes->firstUnlock, codes->secondUnlock);
    EXPECT_NE(codes->reset, codes->secondReset);
}

TEST(DriveCodes, MissingFileKeyOrRangeGivesNothing)
{
    QTemporaryDir dir;
    EXPECT_FALSE(LoadDriveCodes(dir.path()).has_value());

    // Values may be decimal, $-prefixed hex or 0x-prefixed hex; 65535 is accepted and 65536
    // refused.
    const QByteArray full = "[P2-08]\r\nFirstUnlock=1\r\nSecondUnlock=2\r\nClosing=0\r\nReset=$10\r\n"
                            "SecondReset=0x11\r\nResetArming=65535\r\n";
    writeFile(dir.filePath("DriveCodes.ini"), full);
    auto codes = LoadDriveCodes(dir.path());
    ASSERT_TRUE(codes.has_value());
    EXPECT_EQ(codes->reset, 0x10);
    EXPECT_EQ(codes->secondReset, 0x11);
    EXPECT_EQ(codes->resetArming, 0xFFFF);

    QByteArray noKey = full;
    noKey.replace("Closing=0\r\n", "");
    writeFile(dir.filePath("DriveCodes.ini"), noKey);
    EXPECT_FALSE(LoadDriveCodes(dir.path()).has_value());

    QByteArray tooBig = full;
    tooBig.replace("65535", "65536");
    writeFile(dir.filePath("DriveCodes.ini"), tooBig);
    EXPECT_FALSE(LoadDriveCodes(dir.path()).has_value());
}
