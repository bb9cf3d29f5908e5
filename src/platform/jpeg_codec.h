#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torvel {

// A picture as rows of 8-bit RGB triples.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3 bytes, top row first
};

// The pictures the programs show are icons and small drawings. A picture larger than this on
// either side is refused from its header, before any memory is taken for it.
inline constexpr int kMaxJpegSide = 4096;
// A progressive picture is decoded once per scan: the usual scripts use ten or so, so a picture
// with more than this is refused while it is read, before its scans can cost seconds.
inline constexpr int kMaxJpegScans = 32;
// The work of a progressive picture grows with its pixels times its scans; a large picture is
// allowed fewer scans (never fewer than ten, what an ordinary encoder writes), so that the
// largest one still decodes in a fraction of a second.
inline constexpr long long kMaxJpegScanPixels = 4096LL * 4096LL * 10;
int MaxJpegScans(int width, int height);

// Decodes a JPEG held in memory. Damaged, truncated or hostile data gives false and libjpeg's own
// explanation in error; libjpeg never ends the program.
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, RgbPicture& out, std::string& error);

// Encodes an RGB picture as a baseline JPEG of the given quality (1-100).
bool EncodeJpeg(const RgbPicture& picture, int quality, std::vector<std::uint8_t>& out, std::string& error);

} // namespace torvel
