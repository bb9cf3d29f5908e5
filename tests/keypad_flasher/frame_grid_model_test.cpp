/*
 * Checks FrameGridModel's size before and after reset, the text of its cells, and the hints that
 * trace a data cell back to its image offset, for type B with one-byte packages and for type A
 * with 1024-byte ones.
 */
#include "frame_grid_model.h"

#include <gtest/gtest.h>

#include "keypad_protocol.h"

using namespace torvel::keypad;

TEST(FrameGrid, LargeGridFormatsRowsAndHintsOnDemand)
{
    FrameGridModel grid;
    EXPECT_EQ(grid.gridColumns(), 263);  // Buffer Size 248 + 15 before any run
    EXPECT_EQ(grid.gridRows(), 100);

    // Type B with Buffer Size 1 over the largest image: 2 * 63749 + 20 rows.
    grid.reset(2 * 63749 + 20, 16, int(ImageType::B), 1);
    // The model reports one row fewer than the total given to reset.
    EXPECT_EQ(grid.rowCount(), 2 * 63749 + 19);
    const std::uint8_t byte = 0x7E;
    const Bytes last = packageFrame(ImageType::B, 63748, &byte, 1);
    grid.setRow(7 + 2 * 63748, QStringLiteral("Package Send:63748"), QByteArray(reinterpret_cast<const char*>(last.data()), 9));
    // Type B data starts at column 7, so with one-byte packages package 63748 holds image byte
    // 63748; column 3 shows the length's high byte.
    EXPECT_EQ(grid.hint(7 + 2 * 63748, 7), "filebuf[63748]=0x7E");
    EXPECT_EQ(grid.cellText(7 + 2 * 63748, 3), "0x00");
    EXPECT_EQ(grid.cellText(7 + 2 * 63748, 7), "0x7E");
    grid.setRow(grid.gridRows(), QStringLiteral("beyond"), QByteArray(3, 'x'));  // ignored

    // Type A: data from column 6; the command rows show words.
    grid.reset(24, 1039, int(ImageType::A), 1024);
    std::vector<std::uint8_t> data(1024, 0xA5);
    data[0] = 0x0F;
    const Bytes frame = packageFrame(ImageType::A, 2, data.data(), data.size());
    grid.setRow(11, QStringLiteral("Package Send:2"), QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size())));
    // Package 2 of 1024 bytes starts at offset 2048; hints print the byte without padding (0xF),
    // cells with two digits.
    EXPECT_EQ(grid.hint(11, 6), "filebuf[2048]=0xF");
    EXPECT_EQ(grid.hint(11, 5), "");
    EXPECT_EQ(grid.hint(11, 6 + 1024), "");  // CRC byte
    grid.setRow(1, QStringLiteral("CommTest Send:"), QByteArray("\xA3\x01", 2));
    EXPECT_EQ(grid.cellText(1, 1), "0x00A3");
    EXPECT_EQ(grid.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "0");
}
