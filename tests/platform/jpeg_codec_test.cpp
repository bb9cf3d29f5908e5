// The JPEG decoder's limits: pictures too large from their header, progressive pictures with more
// scans than any ordinary encoder writes. The pictures are made here with libjpeg itself.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <vector>

#include "jpeg_codec.h"

namespace {

// A grey picture of the given size; scans, when given, is the progressive scan script.
std::vector<std::uint8_t> makeJpeg(int width, int height, const std::vector<jpeg_scan_info>& scans = {},
                                   bool simpleProgression = false)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    if (simpleProgression)
        jpeg_simple_progression(&cinfo);
    if (!scans.empty()) {
        cinfo.scan_info = scans.data();
        cinfo.num_scans = int(scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < width; ++x)
            row[std::size_t(x)] = std::uint8_t((x * 7 + int(cinfo.next_scanline) * 3) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + length);
    std::free(buffer);
    return out;
}

// A valid progressive script of `count` scans on one component: the DC scan, then AC bands of
// one coefficient each, then refinements of the DC by one bit at a time.
std::vector<jpeg_scan_info> manyScans(int count)
{
    std::vector<jpeg_scan_info> scans;
    const int refinements = count > 64 ? count - 64 : 0;
    scans.push_back({1, {0}, 0, 0, 0, refinements});
    for (int k = 1; k < 64 && int(scans.size()) < count - refinements; ++k)
        scans.push_back({1, {0}, k, k, 0, 0});
    for (int bit = refinements; bit > 0; --bit)
        scans.push_back({1, {0}, 0, 0, bit, bit - 1});
    return scans;
}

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
