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

// Pictures larger than this on either side are refused before any memory is taken for them.
inline constexpr int kMaxJpegSide = 8192;

// Decodes a JPEG held in memory. Damaged, truncated or hostile data gives false and libjpeg's own
// explanation in error; libjpeg never ends the program.
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, RgbPicture& out, std::string& error);

// Encodes an RGB picture as a baseline JPEG of the given quality (1-100).
bool EncodeJpeg(const RgbPicture& picture, int quality, std::vector<std::uint8_t>& out, std::string& error);

} // namespace torvel
