#include "flash_image_file.h"

#include <string>

namespace torvel::dsp {
namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The C locale's white space: what the original's field reader skipped before a number.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

class Scanner {
public:
    Scanner(const char* text, std::size_t size) : p_(text), end_(text + size) {}

    bool skipToRecord()
    {
        while (p_ < end_)
            if (*p_++ == '#')
                return true;
        return false;
    }

    // Up to four hex digits after optional blanks. False at the end of the text or when the
    // field does not start with a hex digit.
    bool field(std::uint16_t& value)
    {
        while (p_ < end_ && isBlank(*p_))
            ++p_;
        unsigned v = 0;
        int digits = 0;
        while (digits < 4 && p_ < end_ && hexDigit(*p_) >= 0) {
            v = v * 16 + unsigned(hexDigit(*p_++));
            ++digits;
        }
        value = std::uint16_t(v);
        return digits > 0;
    }

private:
    const char* p_;
    const char* end_;
};

} // namespace

std::uint32_t CFlashImageFile::Check()
{
    words_.clear();
    checksum_ = 0;
    if (!stream_)
        return 0;
    std::rewind(stream_);
    std::string text;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stream_)) > 0)
        text.append(buf, n);
    return CheckText(text.data(), text.size());
}

std::uint32_t CFlashImageFile::CheckText(const char* text, std::size_t size)
{
    words_.clear();
    checksum_ = 0;
    std::vector<std::uint16_t> words;
    words.reserve(kWords);
    std::uint32_t checksum = 0;
    Scanner in(text, size);
    for (int record = 0; record < kRecords; ++record) {
        if (!in.skipToRecord())
            return 0;
        std::uint16_t sum = 0;
        for (int w = 0; w < kWordsPerRecord; ++w) {
            std::uint16_t f[3];
            for (auto& field : f) {
                if (!in.field(field))
                    return 0;
                sum = std::uint16_t(sum + field);
            }
            std::uint16_t word = wordOf(f[0], f[1], f[2]);
            words.push_back(word);
            checksum += word;
        }
        std::uint16_t check;
        if (!in.field(check) || std::uint16_t(sum + check) != 0)
            return 0;
    }
    words_ = std::move(words);
    checksum_ = checksum;
    next_ = 0;
    return kWords;
}

bool CFlashImageFile::FirstWord(std::uint32_t& address, std::uint16_t& word)
{
    next_ = 0;
    return NextWord(address, word);
}

bool CFlashImageFile::NextWord(std::uint32_t& address, std::uint16_t& word)
{
    if (next_ >= words_.size())
        return false;
    address = next_;
    word = words_[next_++];
    return true;
}

} // namespace torvel::dsp
