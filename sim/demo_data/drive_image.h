#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The simulated drive's parameter image: per firmware version the group counts, and per parameter
// the 16-word configuration block (function 0xF0) whose last word is the parameter's value.
//
// Text format, one item a line; "#" starts a comment line:
//   version <P0-00> <visible groups> <hidden groups>   a firmware version (register 0x0701)
//   group <g> <count>                                   parameters of group g (register 0x0703),
//                                                       hidden rows included
//   para <g> <no> <w0> ... <w15>                        16 words in hexadecimal: maximum, minimum,
//                                                       default, ATTR_708, ATTR_709, five code
//                                                       characters, five unit characters, value
// A version's groups follow it in ascending order, each group's parameters follow it with numbers
// 0 .. count-1 (register (g << 8) | no).
namespace drive_image {

using Words = std::array<std::uint16_t, 16>;

struct Para {
    int group = 0;
    int number = 0;
    Words conf{};
};

struct Version {
    int version = 0;
    int visibleGroups = 0;
    int hiddenGroups = 0;
    std::vector<std::vector<Para>> groups;  // index = group number
};

struct Image {
    std::vector<Version> versions;
    const Version* find(int version) const;
};

inline constexpr int kMaxGroups = 15;
inline constexpr int kMaxParas = 256;

// Writes the image; false with a reason in `error` when the file cannot be written.
bool write(const std::string& path, const Image& image, const std::string& header, std::string* error);

// Reads and checks an image (counts within bounds, numbers in order); nullopt with a reason in
// `error` otherwise.
std::optional<Image> read(const std::string& path, std::string* error);

} // namespace drive_image
