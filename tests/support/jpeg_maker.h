#pragma once

// Pictures made with libjpeg itself for the decoder's tests and benchmark: a grey picture of any
// size, baseline or progressive with a scan script of one's own.
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace jpeg_maker {

// A busy grey picture (every block has AC content, so every scan has work); scans, when given, is
// the progressive scan script.
inline std::vector<std::uint8_t> makeJpeg(int width, int height, const std::vector<jpeg_scan_info>& scans = {},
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
            row[std::size_t(x)] = std::uint8_t((x ^ int(cinfo.next_scanline)) * 37);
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
inline std::vector<jpeg_scan_info> manyScans(int count)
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

} // namespace jpeg_maker
