/*
 * Loads the boot loader's constants from an INI-style file. readSections splits the text into
 * sections of key/value lines, and Reader pulls each number and each program's hex words out of
 * them, keeping only the first error. loadDspConstants then checks the program sizes against the
 * fixed shapes and the markers against the device types. The result reaches the caller only when
 * everything passed, so a failed load leaves the caller's constants as they were.
 */
#include "dsp_constants.h"

#include <cctype>
#include <charconv>
#include <QFile>
#include <map>
#include <sstream>

#include "regular_file.h"

namespace torvel::dsp {
namespace {

// Indexed by ProgramId, so its order must follow the enum's; the file supplies only the words,
// whose count is checked against this table.
constexpr ProgramShape kShapes[kProgramCount] = {
    {"BootProgram", 237, 0x8000},      {"LinkProgram", 22, 0xFE00},
    {"IdentifyProgram", 68, 0xFE00},   {"Handshake1Program", 73, 0xFE00},
    {"Handshake16Program", 73, 0xFE00}, {"PrepareAProgram", 185, 0xFE00},
    {"PrepareBProgram", 223, 0xFE00},  {"LoaderProgram", 193, 0xFE00},
    {"Start1Program", 191, 0xFE00},    {"Start2Program", 223, 0xFE00},
    {"ReaderProgram", 90, 0xFE00},
};

std::string lower(std::string s)
{
    for (auto& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An all-blank line becomes empty and is then skipped by readSections.
std::string trim(const std::string& s)
{
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Sections and keys without case; a key given more than once keeps all its values in order
// (the program words run over several "Words=" lines).
using Sections = std::map<std::string, std::multimap<std::string, std::string>>;

// The loader programs' words for every program; a file many times that is not this file.
constexpr qint64 kMaxConstantsFileSize = 4 << 20;

// Lines before any header go under the empty section name; a header seen twice adds to the same
// section, and lines without '=' or starting with ';' are dropped.
bool readSections(const std::string& path, Sections& out)
{
    const FileBytes file = readRegularFile(QFile::decodeName(path.c_str()), kMaxConstantsFileSize);
    if (!file)
        return false;
    std::istringstream in(file.bytes.toStdString());
    std::string line, section;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = lower(trim(line.substr(1, line.size() - 2)));
            // Registers the section even when it holds no keys.
            out[section];
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        out[section].emplace(lower(trim(line.substr(0, eq))), trim(line.substr(eq + 1)));
    }
    return true;
}

bool parseNumber(std::string text, unsigned max, unsigned& value)
{
    int base = 10;
    // Only a prefix with something after it switches to hex: "0x" alone stays decimal and then
    // fails on the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text = text.substr(2);
        base = 16;
    }
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be consumed, so "12a" in decimal fails rather than reading 12.
    return ec == std::errc() && end == text.data() + text.size() && value <= max;
}

class Reader {
public:
    explicit Reader(const Sections& s) : sections_(s) {}

    template <class T>
    void number(const char* section, const char* key, T& out)
    {
        // The largest value of T: 255 for a byte field, 65535 for a 16-bit one.
        unsigned max = (1u << (8 * sizeof(T))) - 1;
        unsigned v = 0;
        const std::string* text = value(section, key);
        if (text && !parseNumber(*text, max, v))
            fail(std::string("bad value of ") + key + " in [" + section + "]");
        // A missing or bad entry leaves 0 here; the recorded error stops the load.
        out = T(v);
    }

    void handshake(const char* section, HandshakeConstants& out)
    {
        number(section, "XorIn", out.xorIn);
        number(section, "Add", out.add);
        number(section, "AddPass0", out.addPass0);
        number(section, "XorOut", out.xorOut);
    }

    void program(const ProgramShape& shape, DspDownloadProgram& out)
    {
        out.address = shape.address;
        out.words.clear();
        auto sec = sections_.find(lower(shape.section));
        if (sec == sections_.end())
            return fail(std::string("missing [") + shape.section + "]");
        // Every "Words=" line, each a list of bare hex words split on blanks: "1A 2B" gives 0x1A
        // and 0x2B.
        auto range = sec->second.equal_range("words");
        for (auto it = range.first; it != range.second; ++it) {
            std::istringstream words(it->second);
            std::string w;
            unsigned v;
            while (words >> w) {
                // The prefix is added here, so a word written with its own 0x fails.
                if (!parseNumber("0x" + w, 0xFFFF, v))
                    return fail(std::string("bad word in [") + shape.section + "]");
                out.words.push_back(std::uint16_t(v));
            }
        }
        // The count must equal the shape's exactly; a short or long list fails.
        if (out.words.size() != shape.words)
            fail(std::string("wrong number of words in [") + shape.section + "]");
    }

    const std::string& error() const { return error_; }

private:
    const std::string* value(const char* section, const char* key)
    {
        auto sec = sections_.find(lower(section));
        if (sec == sections_.end() || sec->second.count(lower(key)) == 0) {
            fail(std::string("missing ") + key + " in [" + section + "]");
            return nullptr;
        }
        // When the key appears more than once, one of its values is used.
        return &sec->second.find(lower(key))->second;
    }
    void fail(const std::string& why)
    {
        // The first failure wins, so the reason names the earliest missing or bad entry in reading
        // order.
        if (error_.empty())
            error_ = why;
    }

    const Sections& sections_;
    std::string error_;
};

} // namespace

const ProgramShape& programShape(ProgramId id) { return kShapes[std::size_t(id)]; }

bool loadDspConstants(const std::string& path, DspConstants& out, std::string& error)
{
    Sections sections;
    if (!readSections(path, sections)) {
        error = "cannot be read";
        return false;
    }
    DspConstants c;
    Reader r(sections);
    r.number("Link", "LinkKey", c.linkKey);
    r.number("Verify", "Key1", c.verifyKey1);
    r.number("Verify", "Key2", c.verifyKey2);
    r.number("Verify", "Key3", c.verifyKey3);
    r.number("Markers", "Prepared", c.preparedMarker);
    r.number("Markers", "Failed", c.failedMarker);
    r.number("TopWord", "High", c.topWordHigh);
    r.number("TopWord", "Low", c.topWordLow);
    r.handshake("Handshake1", c.type1);
    r.handshake("Handshake16", c.type16);
    // Every program is read even after an error; fail ignores the later reasons.
    for (int i = 0; i < kProgramCount; ++i)
        r.program(kShapes[i], c.programs[std::size_t(i)]);
    error = r.error();
    // The markers replace a device type in the identification byte, so they must not look like one.
    auto isType = [](std::uint8_t b) { return b == 1 || b == 16; };
    // Checked only when the file itself read cleanly, so a parse error takes precedence.
    if (error.empty() && (isType(c.preparedMarker) || isType(c.failedMarker) ||
                          c.preparedMarker == c.failedMarker))
        error = "markers clash with the device types";
    if (!error.empty())
        return false;
    out = std::move(c);
    return true;
}

} // namespace torvel::dsp
