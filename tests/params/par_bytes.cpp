/*
 * Builds the bytes expected in the two parameter-file layouts and parses the newer layout back,
 * with every word little-endian. Out appends bytes. counts, values, model and configs each write
 * one section, and both current() and old() use them; the two layouts differ only in their
 * headers, their padding and the byte between model and configs. readCurrent walks the same fixed
 * offsets with In, which throws once the data runs out. It also rejects too many groups, oversize
 * groups and bytes left over after the configurations.
 */
#include "par_bytes.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace par_bytes {

namespace {

struct Out {
    std::vector<std::uint8_t> b;
    void u8(unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
    // Low byte first, so u16(0x1234) appends 0x34 then 0x12; u32 likewise writes its low word
    // first.
    void u16(unsigned v) { u8(v & 0xFF); u8((v >> 8) & 0xFF); }
    void u32(std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
    // Zero words until the block that began at `start` ends on a 16-byte boundary; at least one.
    void pad(std::size_t start)
    {
        // The do-while always writes one word, so a block already on a 16-byte boundary gains a
        // full 16 bytes: a 32-byte count table becomes 48.
        do
            u16(0);
        while ((b.size() - start) % 16 != 0);
    }
};

// Writes the visible and hidden counts as words, then one 32-bit record count per group, so the
// table takes 4 + 4G bytes for G groups.
void counts(Out& o, const Set& s)
{
    o.u16(s.visible);
    o.u16(s.hidden);
    for (const auto& g : s.groups)
        o.u32(static_cast<std::uint32_t>(g.size()));
}

void values(Out& o, const Set& s)
{
    for (const auto& g : s.groups)
        for (const auto& r : g)
            o.u16(r.value);
}

// Writes 31 comment bytes, 3 name bytes and two words, 38 bytes in all.
void model(Out& o, const Set& s)
{
    for (auto c : s.comment)
        o.u8(c);
    for (auto c : s.kpName)
        o.u8(c);
    o.u16(s.jType);
    o.u16(s.wattCode);
}

// Each record takes 40 bytes: 16 configuration words, then group and number as 32-bit values.
void configs(Out& o, const Set& s)
{
    for (const auto& g : s.groups)
        for (const auto& r : g) {
            for (auto w : r.conf)
                o.u16(w);
            o.u32(static_cast<std::uint32_t>(r.group));
            o.u32(static_cast<std::uint32_t>(r.number));
        }
}

struct In {
    const std::vector<std::uint8_t>& b;
    std::size_t at = 0;
    unsigned u8()
    {
        if (at >= b.size())
            throw std::runtime_error("file too short");
        return b[at++];
    }
    // The low byte goes into a local first, so the two reads happen in file order.
    unsigned u16() { unsigned lo = u8(); return lo | (u8() << 8); }
    std::uint32_t u32() { std::uint32_t lo = u16(); return lo | (std::uint32_t{u16()} << 16); }
};

} // namespace

std::vector<std::uint8_t> current(const Set& s)
{
    Out o;
    o.u16(0x6730);
    o.u16(0x1001);
    o.u32(0x00030002);
    while (o.b.size() < 128)
        o.u16(0);
    // The configuration flag sits at offset 128, and the sub-header length word follows it.
    o.u16(1);
    const std::size_t lengthAt = o.b.size();
    o.u16(0);  // sub-header length, filled in below
    while (o.b.size() < 256)
        o.u16(0);
    counts(o, s);
    o.pad(256);
    // Counted from offset 128, so it covers the 128 bytes up to 256 plus the padded count table:
    // with 7 groups that is 128 + 48 = 176.
    const std::size_t length = o.b.size() - 128;
    o.b[lengthAt] = length & 0xFF;
    o.b[lengthAt + 1] = (length >> 8) & 0xFF;
    const std::size_t valuesAt = o.b.size();
    values(o, s);
    o.pad(valuesAt);
    // The model follows the padded values. With 250 parameters, 500 value bytes pad to 512, so the
    // model starts at 128 + 176 + 512 = 816.
    model(o, s);
    // Five zero words bring the model block to 48 bytes, so configurations start 48 bytes after
    // it.
    for (int k = 0; k < 5; ++k)
        o.u16(0);
    configs(o, s);
    return o.b;
}

std::vector<std::uint8_t> old(const Set& s)
{
    Out o;
    o.u16(0x2319);
    o.u16(1);
    counts(o, s);
    values(o, s);
    model(o, s);
    // The older layout has no padding and puts a single byte 1 between model and configs: 7 groups
    // and 250 records give 4 + 32 + 500 + 38 + 1 + 10000 = 10575 bytes.
    o.u8(1);
    configs(o, s);
    return o.b;
}

Parsed readCurrent(const std::vector<std::uint8_t>& bytes)
{
    Parsed p;
    In in{bytes};
    p.code = static_cast<std::uint16_t>(in.u16());
    p.format = static_cast<std::uint16_t>(in.u16());
    p.deviceId = in.u32();
    in.at = 128;
    p.cfgFlag = static_cast<std::uint16_t>(in.u16());
    p.subHeaderLength = static_cast<std::uint16_t>(in.u16());
    in.at = 256;
    p.set.visible = static_cast<int>(in.u16());
    p.set.hidden = static_cast<int>(in.u16());
    const int groups = p.set.visible + p.set.hidden;
    // Group and record counts are bounded before any vector is sized, so a corrupt count fails
    // here instead of asking for a huge allocation.
    if (groups > 15)
        throw std::runtime_error("too many groups");
    std::size_t total = 0;
    for (int g = 0; g < groups; ++g) {
        const std::uint32_t n = in.u32();
        if (n > 256)
            throw std::runtime_error("group count out of range");
        p.set.groups.emplace_back(n);
        total += n;
    }
    // Values start where the file's own length word says, not at a recomputed offset.
    in.at = 128 + p.subHeaderLength;
    for (auto& g : p.set.groups)
        for (auto& r : g)
            r.value = static_cast<std::uint16_t>(in.u16());
    // Integer division plus one always adds a block, as pad() does: 8 records (16 bytes) give 32,
    // and 250 records (500 bytes) give 512.
    p.modelOffset = 128 + p.subHeaderLength + (2 * total / 16 + 1) * 16;
    in.at = p.modelOffset;
    for (auto& c : p.set.comment)
        c = static_cast<std::uint8_t>(in.u8());
    for (auto& c : p.set.kpName)
        c = static_cast<std::uint8_t>(in.u8());
    p.set.jType = static_cast<std::uint16_t>(in.u16());
    p.set.wattCode = static_cast<std::uint16_t>(in.u16());
    p.configOffset = p.modelOffset + 48;
    in.at = p.configOffset;
    for (auto& g : p.set.groups)
        for (auto& r : g) {
            for (auto& w : r.conf)
                w = static_cast<std::uint16_t>(in.u16());
            r.group = static_cast<std::int32_t>(in.u32());
            r.number = static_cast<std::int32_t>(in.u32());
        }
    // The whole file must be consumed by the configuration records.
    if (in.at != bytes.size())
        throw std::runtime_error("bytes after the configuration section");
    return p;
}

std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    // Binary mode keeps every byte unchanged.
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

} // namespace par_bytes
