#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// An independent picture of a parameter file for the tests: builds the bytes a writer must produce
// and reads a written file back, word by word, without the product's layout code.
namespace par_bytes {

struct Record {
    std::array<std::uint16_t, 16> conf{};
    std::int32_t group = 0;
    std::int32_t number = 0;
    std::uint16_t value = 0;
};

struct Set {
    int visible = 0;
    int hidden = 0;
    std::vector<std::vector<Record>> groups;  // visible groups first, then hidden ones
    std::array<std::uint8_t, 31> comment{};
    std::array<std::uint8_t, 3> kpName{};
    std::uint16_t jType = 0;
    std::uint16_t wattCode = 0;
};

std::vector<std::uint8_t> current(const Set& set);  // file code 0x6730
std::vector<std::uint8_t> old(const Set& set);      // file code 0x2319

struct Parsed {
    std::uint16_t code = 0;
    std::uint16_t format = 0;
    std::uint32_t deviceId = 0;
    std::uint16_t cfgFlag = 0;
    std::uint16_t subHeaderLength = 0;
    std::size_t modelOffset = 0;
    std::size_t configOffset = 0;
    Set set;
};
// Reads a file of code 0x6730; throws std::runtime_error on a malformed one.
Parsed readCurrent(const std::vector<std::uint8_t>& bytes);

std::vector<std::uint8_t> readFile(const std::string& path);

} // namespace par_bytes
