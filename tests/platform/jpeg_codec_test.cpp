// The JPEG decoder's limits: pictures too large from their header, progressive pictures with more
// scans than any ordinary encoder writes. The pictures are made here with libjpeg itself.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <vector>

#include "jpeg_codec.h"
#include "jpeg_maker.h"

namespace {

using jpeg_maker::makeJpeg;
using jpeg_maker::manyScans;

bool decode(const std::vector<std::uint8_t>& data, torvel::RgbPicture& out, std::string& error)
{
    return torvel::DecodeJpeg(data.data(), data.size(), out, error);
}

} // namespace

TEST(JpegCodec, OrdinaryBaselineAndProgressivePicturesDecode)
{
    for (bool progressive : {false, true}) {
        torvel::RgbPicture picture;
        std::string error;
        ASSERT_TRUE(decode(makeJpeg(64, 48, {}, progressive), picture, error)) << error;
        EXPECT_EQ(picture.width, 64);
        EXPECT_EQ(picture.height, 48);
        EXPECT_EQ(picture.rgb.size(), 64u * 48u * 3u);
    }
    torvel::RgbPicture picture;
    std::string error;
    EXPECT_TRUE(decode(makeJpeg(32, 32, manyScans(torvel::kMaxJpegScans)), picture, error)) << error;
}

// The header's size is judged before any pixel is decoded: a picture of a few thousand pixels on
// one side is refused even when it is cheap to hold.
TEST(JpegCodec, PicturesLargerThanTheWindowCanShowAreRefusedFromTheirHeader)
{
    for (auto [w, h] : {std::pair{torvel::kMaxJpegSide + 1, 8}, std::pair{8, torvel::kMaxJpegSide + 1}, std::pair{6000, 16}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        torvel::RgbPicture picture;
        std::string error;
        EXPECT_FALSE(decode(makeJpeg(w, h), picture, error));
        EXPECT_EQ(error, "JPEG picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels refused");
        EXPECT_TRUE(picture.rgb.empty());
    }
    torvel::RgbPicture picture;
    std::string error;
    EXPECT_TRUE(decode(makeJpeg(torvel::kMaxJpegSide, 8), picture, error)) << error;
}

// A valid progressive picture whose scans each cost a pass over every coefficient: past the
// bound it is given up while it is read. A large picture is allowed fewer scans, never fewer than
// an ordinary encoder writes.
TEST(JpegCodec, ProgressivePicturesWithTooManyScansAreRefused)
{
    for (int count : {torvel::kMaxJpegScans + 1, 64, 70}) {
        SCOPED_TRACE(count);
        const auto scans = manyScans(count);
        ASSERT_EQ(int(scans.size()), count);
        torvel::RgbPicture picture;
        std::string error;
        EXPECT_FALSE(decode(makeJpeg(256, 256, scans), picture, error));
        EXPECT_EQ(error, "JPEG picture of more than " + std::to_string(torvel::kMaxJpegScans) + " scans refused");
        EXPECT_TRUE(picture.rgb.empty());
    }
    EXPECT_EQ(torvel::MaxJpegScans(64, 64), torvel::kMaxJpegScans);
    EXPECT_EQ(torvel::MaxJpegScans(torvel::kMaxJpegSide, torvel::kMaxJpegSide), 10);
    EXPECT_EQ(torvel::MaxJpegScans(4096, 2048), 20);
    const auto wide = manyScans(21);
    torvel::RgbPicture picture;
    std::string error;
    EXPECT_FALSE(decode(makeJpeg(4096, 2048, wide), picture, error));
    EXPECT_EQ(error, "JPEG picture of more than 20 scans refused");
    EXPECT_TRUE(decode(makeJpeg(4096, 2048, manyScans(20)), picture, error)) << error;
}
