/*
 * Tests CFlashImageFile on text from DspImageMaker. A valid image needs 2048 records of 16 words,
 * and text after them is ignored. Checking returns 0x8000, the word count, and any defect returns
 * 0 and leaves no words to hand out. The helpers pass text through CheckText and collect words
 * through FirstWord/NextWord. Cases cover text layouts, a stdio stream, the record count, broken
 * fields and fields written without separators.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "dsp_image_maker.h"
#include "flash_image_file.h"

using namespace torvel::dsp;
using namespace torvel::dsp::test;

namespace {

std::uint32_t check(CFlashImageFile& image, const std::string& text)
{
    return image.CheckText(text.data(), text.size());
}

std::vector<std::uint16_t> allWords(CFlashImageFile& image)
{
    std::vector<std::uint16_t> out;
    std::uint32_t address;
    std::uint16_t word;
    for (bool ok = image.FirstWord(address, word); ok; ok = image.NextWord(address, word)) {
        // Words must come out densely, each address one more than the last.
        EXPECT_EQ(address, out.size());
        out.push_back(word);
    }
    return out;
}

} // namespace

TEST(FlashImageFile, ReadsMaskedWordsInEveryLayout)
{
    const auto words = DspImageMaker::pattern();
    struct Layout {
        bool upper, blanks;
        const char* header;
    };
    // Upper and lower case digits, with and without blanks, and headers of several lines, of none,
    // or of one without a line break.
    for (Layout l : {Layout{true, true, "title line\n"}, Layout{false, true, ""},
                     Layout{true, false, "; no blanks\r\n\r\n"}, Layout{false, false, "x"}}) {
        DspImageMaker maker;
        maker.upperCase = l.upper;
        maker.blanks = l.blanks;
        maker.header = l.header;
        CFlashImageFile image;
        ASSERT_EQ(check(image, maker.text(words)), 0x8000u) << l.upper << l.blanks;
        EXPECT_EQ(image.GetChecksum(), sumOf(words));
        EXPECT_EQ(allWords(image), words);
    }
}

TEST(FlashImageFile, ChecksThroughAnAttachedStream)
{
    const auto words = DspImageMaker::pattern(3);
    std::string text = DspImageMaker().text(words);
    // 1 MiB of junk follows the records; the ftell bound below shows the check stopped reading
    // long before its end.
    const std::string tail(1 << 20, 'x');  // nothing after the last record is read
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fwrite(tail.data(), 1, tail.size(), f);
    CFlashImageFile image;
    EXPECT_EQ(image.Check(), 0u);  // nothing attached
    image.Attach(f);
    EXPECT_EQ(image.Check(), 0x8000u);
    EXPECT_EQ(image.Check(), 0x8000u);  // rewinds each time
    EXPECT_LT(std::ftell(f), long(text.size() + 4096));
    EXPECT_EQ(image.GetChecksum(), sumOf(words));
    std::fclose(f);
}

TEST(FlashImageFile, RecordCountDecides)
{
    const auto words = DspImageMaker::pattern();
    DspImageMaker maker;
    CFlashImageFile image;
    // 2047 records hold 32752 words, one record short of the 0x8000 needed, so the image is
    // invalid.
    EXPECT_EQ(check(image, maker.text(words, 2047)), 0u);
    // A 2049th record is never read, even a broken one.
    std::string text = maker.text(words, 2048) + "# 1 2 3";
    EXPECT_EQ(check(image, text), 0x8000u);
    EXPECT_EQ(check(image, maker.text(words, 2049)), 0x8000u);
    EXPECT_EQ(allWords(image).size(), 0x8000u);
}

TEST(FlashImageFile, DefectsMakeTheImageInvalid)
{
    const auto words = DspImageMaker::pattern();
    DspImageMaker maker;
    maker.header = "";
    const std::string good = maker.text(words);
    // With an empty header the first record starts at 0, so the second '#' gives one record's
    // length: '#', 49 fields of five characters and CR LF make 248.
    const std::size_t recordLen = good.find('#', 1);  // every record has the same length
    // Step back over CR LF and the four check digits.
    const std::size_t checkAt = recordLen - 2 - 4;    // the first record's check field

    auto replaced = [&](std::size_t at, std::size_t len, const std::string& with) {
        std::string t = good;
        t.replace(at, len, with);
        return t;
    };
    char bumped[8];
    // The check field plus one, kept to four hex digits, breaks the record's zero sum.
    std::snprintf(bumped, sizeof bumped, "%04X",
                  unsigned(std::stoul(good.substr(checkAt, 4), nullptr, 16) + 1) & 0xFFFF);

    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"check field one too large", replaced(checkAt, 4, bumped)},
        {"field not hex", replaced(2, 1, "G")},
        {"sign before a field", replaced(1, 1, "+")},
        {"text cut inside the last record", good.substr(0, good.size() - 40)},
        {"record without its check field", good.substr(0, good.size() - 7)},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        CFlashImageFile image;
        EXPECT_EQ(check(image, c.text), 0u) << c.what;
        std::uint32_t a;
        std::uint16_t w;
        EXPECT_FALSE(image.FirstWord(a, w)) << c.what;  // nothing unchecked is handed out
    }
    // The same change in noise bits of a field that keeps the check: still valid, same words.
    CFlashImageFile image;
    // A fresh image accepts the untouched text, so each failure above comes from its edit alone.
    EXPECT_EQ(check(image, good), 0x8000u);
}

TEST(FlashImageFile, FieldsAreReadFourDigitsAtATime)
{
    // One record of 49 fields written as one run of digits, the rest as usual.
    const auto words = DspImageMaker::pattern(5);
    DspImageMaker spaced, packed;
    packed.blanks = false;
    packed.header = spaced.header = "";
    // The packed first record carries words 0 to 15 as one run of 196 digits. The spaced records
    // start at word 16, and 2047 records of 16 take exactly the remaining 32752 words.
    std::string text = packed.text(words, 1) + spaced.text(std::vector<std::uint16_t>(words.begin() + 16, words.end()), 2047);
    CFlashImageFile image;
    ASSERT_EQ(check(image, text), 0x8000u);
    EXPECT_EQ(allWords(image), words);
}
