#pragma once

#include <cstdint>

// The model record kept whole in parameter files: 38 bytes, no padding, little-endian numbers.
#pragma pack(push, 1)
struct ModelInfo {
    char Comment[31];        // free comment: at most 30 characters and a NUL
    char KpName[3];          // keypad file name: two characters and a NUL
    std::uint16_t JType;     // inertia class of the drive model
    std::uint16_t WattCode;  // watt code of the drive model
};
#pragma pack(pop)
static_assert(sizeof(ModelInfo) == 38);
