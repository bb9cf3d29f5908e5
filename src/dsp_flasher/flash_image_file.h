#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace torvel::dsp {

// A ".dsp" firmware image: 2048 text records of 16 scrambled words each, the whole 32768-word
// flash of the drive's signal processor. Check() parses the attached stream once into memory and
// FirstWord()/NextWord() hand out the checked words from there, so what is flashed is always what
// was checked, whatever happens to the file afterwards.
class CFlashImageFile {
public:
    static constexpr std::uint32_t kWords = 0x8000;
    static constexpr int kRecords = 2048;
    static constexpr int kWordsPerRecord = 16;
    // Each of a word's three fields contributes the bits of its own mask; the masks split the
    // 16 bits between the fields, so the bits outside a field's mask carry nothing.
    static constexpr std::array<std::uint16_t, 3> kFieldMasks = {0x9249, 0x2492, 0x4924};

    CFlashImageFile() = default;
    virtual ~CFlashImageFile() = default;

    // The stream stays owned by the caller.
    void Attach(std::FILE* stream) { stream_ = stream; }
    // Reads and checks 2048 records from the start of the stream. Returns 0x8000 for a valid
    // image, 0 otherwise (also when no stream is attached).
    std::uint32_t Check();
    // Same as Check() over text already in memory.
    std::uint32_t CheckText(const char* text, std::size_t size);
    // Reads the file at path through the regular-file reader and checks it as Check() does.
    // False when it cannot be read (missing, not a regular file, larger than any image); words is
    // then 0.
    bool CheckFile(const std::string& path, std::uint32_t& words);
    // After a CheckFile that could not read the file: the errno that tells why (the regular-file
    // reader's: EINVAL not a regular file, EFBIG larger than kMaxFileSize); 0 otherwise.
    int FileError() const { return fileError_; }
    // Far above the text of 2048 records of 16 words.
    static constexpr std::int64_t kMaxFileSize = 16 << 20;
    std::uint32_t GetChecksum() const { return checksum_; }

    // Word 0 and its address; false when no image has passed Check().
    bool FirstWord(std::uint32_t& address, std::uint16_t& word);
    // The word after the last one returned; false past the end or without a checked image.
    bool NextWord(std::uint32_t& address, std::uint16_t& word);

    static std::uint16_t wordOf(std::uint16_t f1, std::uint16_t f2, std::uint16_t f3)
    {
        return std::uint16_t((f1 & kFieldMasks[0]) | (f2 & kFieldMasks[1]) | (f3 & kFieldMasks[2]));
    }

private:
    // Reads 2048 records; reads nothing after the last of them.
    template <class Source>
    std::uint32_t parse(Source& source);

    std::FILE* stream_ = nullptr;
    std::uint32_t checksum_ = 0;
    int fileError_ = 0;
    std::vector<std::uint16_t> words_;  // empty unless the last Check() passed
    std::uint32_t next_ = 0;            // address of the word NextWord() returns
};

} // namespace torvel::dsp
