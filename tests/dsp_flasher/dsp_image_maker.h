/*
 * Produces .dsp image text for tests. text() turns a word list into records of three hex fields
 * per word plus a check field, and fills the bits outside each field's mask from a generator
 * seeded with seed. pattern() gives a reproducible full-size word list. The layout switches (case,
 * blanks, header) change the text while the words stay the same. sumOf gives the 32-bit total that
 * a parser should report as the checksum.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "flash_image_file.h"

namespace torvel::dsp::test {

// Writes ".dsp" text for a list of words the way the image tool does, with random bits outside
// each field's mask so that a parser that ignores the masks reads wrong words.
struct DspImageMaker {
    bool upperCase = true;
    bool blanks = true;       // blanks between the fields
    std::string header = "DSP image for tests\r\n";
    std::uint32_t seed = 7;

    std::string text(const std::vector<std::uint16_t>& words, int records = CFlashImageFile::kRecords) const
    {
        // The generator is reseeded on each call, so one maker gives identical text every time it
        // is asked.
        std::mt19937 noise(seed);
        std::string out = header;
        const char* fmt = upperCase ? "%04X" : "%04x";
        for (int r = 0; r < records; ++r) {
            out += "#";
            std::uint16_t sum = 0;
            for (int w = 0; w < CFlashImageFile::kWordsPerRecord; ++w) {
                // The index wraps modulo the list size, so a list shorter than records*16 words
                // repeats from its start.
                std::uint16_t word = words[std::size_t(r * 16 + w) % words.size()];
                for (int f = 0; f < 3; ++f) {
                    const std::uint16_t mask = CFlashImageFile::kFieldMasks[std::size_t(f)];
                    auto field = std::uint16_t((word & mask) | (noise() & ~mask & 0xFFFF));
                    sum = std::uint16_t(sum + field);
                    out += field_(fmt, field);
                }
            }
            // The check field is the two's complement of the record's 16-bit field sum, so all 49
            // fields of a record add up to zero modulo 0x10000.
            out += field_(fmt, std::uint16_t(0u - sum));
            out += "\r\n";
        }
        return out;
    }

    static std::vector<std::uint16_t> pattern(std::uint32_t seed = 1)
    {
        std::vector<std::uint16_t> words(CFlashImageFile::kWords);
        std::mt19937 gen(seed);
        for (auto& w : words)
            w = std::uint16_t(gen());
        return words;
    }

    static void write(const std::filesystem::path& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

private:
    std::string field_(const char* fmt, std::uint16_t v) const
    {
        char buf[8];
        std::snprintf(buf, sizeof buf, fmt, unsigned(v));
        return blanks ? std::string(" ") + buf : std::string(buf);
    }
};

inline std::uint32_t sumOf(const std::vector<std::uint16_t>& words)
{
    std::uint32_t s = 0;
    for (auto w : words)
        s += w;
    return s;
}

} // namespace torvel::dsp::test
