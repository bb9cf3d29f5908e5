/*
 * Parses a text firmware image into memory and hands its words out in address order. One Scanner
 * template reads from a stdio stream or a memory buffer: it skips to each '#', then reads 2048
 * records of 16 words, each word three hex fields merged through the field masks, and a check
 * field. A record whose 48 fields plus its check do not sum to zero modulo 65536 rejects the whole
 * image.
 */
#include "flash_image_file.h"

#include <QFile>

#include "regular_file.h"


namespace torvel::dsp {
namespace {

// -1 marks a character that is no hex digit and so ends a field.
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

// Characters from memory or from a stream, with one character of look-ahead.
class MemorySource {
public:
    MemorySource(const char* text, std::size_t size) : p_(text), end_(text + size) {}
    int peek() const { return p_ < end_ ? static_cast<unsigned char>(*p_) : EOF; }
    void skip() { ++p_; }

private:
    const char* p_;
    const char* end_;
};

class StreamSource {
public:
    // Reads the first character at once so peek always has the look-ahead ready.
    explicit StreamSource(std::FILE* f) : f_(f) { c_ = std::getc(f_); }
    int peek() const { return c_; }
    void skip() { c_ = std::getc(f_); }

private:
    std::FILE* f_;
    int c_;
};

template <class Source>
class Scanner {
public:
    explicit Scanner(Source& in) : in_(in) {}

    bool skipToRecord()
    {
        // Consumes everything up to and including the next '#'; text between records is ignored.
        for (int c = in_.peek(); c != EOF; c = in_.peek()) {
            in_.skip();
            if (c == '#')
                return true;
        }
        return false;
    }

    // Up to four hex digits after optional blanks. False at the end of the text or when the
    // field does not start with a hex digit.
    bool field(std::uint16_t& value)
    {
        while (in_.peek() != EOF && isBlank(char(in_.peek())))
            in_.skip();
        unsigned v = 0;
        int digits = 0;
        // At most four digits: in "12345" the field is 0x1234 and the 5 begins the next field.
        while (digits < 4 && in_.peek() != EOF && hexDigit(char(in_.peek())) >= 0) {
            v = v * 16 + unsigned(hexDigit(char(in_.peek())));
            in_.skip();
            ++digits;
        }
        value = std::uint16_t(v);
        return digits > 0;
    }

private:
    Source& in_;
};

} // namespace

std::uint32_t CFlashImageFile::Check()
{
    words_.clear();
    checksum_ = 0;
    if (!stream_)
        return 0;
    // Each check starts from the beginning of the stream, so it can be repeated.
    std::rewind(stream_);
    StreamSource source(stream_);
    return parse(source);
}

bool CFlashImageFile::CheckFile(const std::string& path, std::uint32_t& words)
{
    words = 0;
    const FileBytes file = readRegularFile(QFile::decodeName(path.c_str()), kMaxFileSize);
    fileError_ = file.error;
    if (!file)
        return false;
    // The file was read, so true is returned even when its text fails; words is then 0.
    words = CheckText(file.bytes.constData(), std::size_t(file.bytes.size()));
    return true;
}

std::uint32_t CFlashImageFile::CheckText(const char* text, std::size_t size)
{
    MemorySource source(text, size);
    return parse(source);
}

template <class Source>
std::uint32_t CFlashImageFile::parse(Source& source)
{
    words_.clear();
    checksum_ = 0;
    // Words collect in a local vector, so the members change only after all records pass.
    std::vector<std::uint16_t> words;
    words.reserve(kWords);
    std::uint32_t checksum = 0;
    Scanner in(source);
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
        // For example fields summing to 0x1234 need the check 0xEDCC, since 0x1234 + 0xEDCC wraps
        // to 0.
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
    // The address is the index, as the image covers the flash from word 0.
    address = next_;
    word = words_[next_++];
    return true;
}

} // namespace torvel::dsp
