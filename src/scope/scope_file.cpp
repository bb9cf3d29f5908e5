/*
 * Encodes a two-channel scope recording in the scope file's binary layout and checks whether a
 * loaded file can be shown. EncodeScpFile writes a 128-byte header, a sub-header with a 128-byte
 * fixed part, the title block, one item per channel, and then each channel's samples, all
 * little-endian. Texts are UTF-8 blocks made of a 16-bit length, the bytes and '0' padding.
 * subHeaderLength must count the same sizes that putText writes, because its result is stored in
 * the header.
 */
#include "scope_file.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "atomic_save.h"
#include "file_obj.h"

namespace {

constexpr int kHeaderBytes = 128;
constexpr int kSubHeaderFixedBytes = 128;
constexpr char kPadByte = '0';

void put16(QByteArray& b, std::uint16_t v)
{
    char raw[2];
    qToLittleEndian(v, raw);
    b.append(raw, 2);
}

void put32(QByteArray& b, std::uint32_t v)
{
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}

void putDouble(QByteArray& b, double v)
{
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof v);
    char raw[8];
    qToLittleEndian(bits, raw);
    b.append(raw, 8);
}

// The number of '0' bytes comes from ScopePad for the n bytes just written.
void pad(QByteArray& b, std::int64_t n) { b.append(QByteArray(int(ScopePad(n)), kPadByte)); }

void putText(QByteArray& b, const QByteArray& text)
{
    // fits() has already refused any text longer than kScpMaxTextBytes, so the length fits its 16
    // bits.
    put16(b, std::uint16_t(text.size()));
    b.append(text);
    // The length word is counted with the bytes, matching ScpTextBlockSize.
    pad(b, text.size() + 2);
}

struct Texts {
    QByteArray title;
    std::array<QByteArray, 2> format, name;
};

Texts encodeTexts(const ScpRecording& r)
{
    Texts t;
    t.title = r.title.toUtf8();
    for (std::size_t c = 0; c < 2; ++c) {
        t.format[c] = r.ch[c].format.toUtf8();
        t.name[c] = r.ch[c].name.toUtf8();
    }
    return t;
}

int subHeaderLength(const Texts& t)
{
    int n = kSubHeaderFixedBytes + ScpTextBlockSize(int(t.title.size()));
    for (std::size_t c = 0; c < 2; ++c)
        n += 16 + ScpTextBlockSize(int(t.format[c].size())) + ScpTextBlockSize(int(t.name[c].size()));
    return n;
}

bool fits(const Texts& t, QString* error)
{
    auto tooLong = [&](const QByteArray& text, const QString& what) {
        if (text.size() <= kScpMaxTextBytes)
            return false;
        if (error)
            *error = QStringLiteral("%1 is %2 bytes long; a scope file holds at most %3.")
                         .arg(what).arg(text.size()).arg(kScpMaxTextBytes);
        return true;
    };
    if (tooLong(t.title, QStringLiteral("The title")))
        return false;
    for (std::size_t c = 0; c < 2; ++c) {
        const QString ch = QStringLiteral("Channel %1's ").arg(c + 1);
        if (tooLong(t.format[c], ch + QStringLiteral("format")) || tooLong(t.name[c], ch + QStringLiteral("name")))
            return false;
    }
    return true;
}

} // namespace

// Rounds length word plus bytes up to the next multiple of 16, always adding at least one pad
// byte. For example, 10 bytes gives 16, but 14 bytes gives 32.
int ScpTextBlockSize(int textBytes) { return int(((textBytes + 2) / 16 + 1) * 16); }

int ScpSubHeaderLength(const ScpRecording& r) { return subHeaderLength(encodeTexts(r)); }

bool EncodeScpFile(const ScpRecording& r, QByteArray& out, QString* error)
{
    const Texts t = encodeTexts(r);
    if (!fits(t, error))
        return false;
    // Both channels are cut to the shorter one's count, keeping each channel's first samples.
    const std::size_t n = std::min(r.ch[0].samples.size(), r.ch[1].samples.size());
    out.clear();
    out.reserve(qsizetype(kHeaderBytes + subHeaderLength(t) + 2 * (2 * n + 16)));
    put16(out, kScpFileCode);
    put16(out, kScpVersion);
    put32(out, kScpDeviceId);
    // The first 8 bytes are the codes and the device id; zeros fill the rest of the 128.
    out.append(QByteArray(kHeaderBytes - 8, '\0'));
    put16(out, 0);  // sub-flag
    put16(out, std::uint16_t(subHeaderLength(t)));
    put16(out, 2);  // channels
    put16(out, 0);  // trigger type
    put32(out, 0);  // trigger level
    put32(out, std::uint32_t(n));
    put16(out, 0);  // catch frequency
    put16(out, 0);  // catch points
    put16(out, r.scpSec);
    put16(out, kScpScopeType);
    // The fixed fields above take 24 bytes; zeros fill the rest of the fixed part.
    out.append(QByteArray(kSubHeaderFixedBytes - 24, '\0'));
    putText(out, t.title);
    for (std::size_t c = 0; c < 2; ++c) {
        put16(out, std::uint16_t(c + 1));
        put16(out, std::uint16_t(r.ch[c].idx));
        put32(out, r.ch[c].ext ? 1u : 0u);
        putDouble(out, r.ch[c].scale);
        putText(out, t.format[c]);
        putText(out, t.name[c]);
    }
    for (std::size_t c = 0; c < 2; ++c) {
        const qsizetype at = out.size();
        // The samples are written in place into the grown buffer, two bytes each.
        out.resize(at + qsizetype(2 * n));
        char* p = out.data() + at;
        for (std::size_t i = 0; i < n; ++i)
            qToLittleEndian(r.ch[c].samples[i], p + 2 * i);
        pad(out, std::int64_t(2 * n));
    }
    return true;
}

bool WriteScpFile(const QString& path, const ScpRecording& r, QString* error)
{
    QByteArray bytes;
    return EncodeScpFile(r, bytes, error) && office::saveFileAtomically(path, bytes, error);
}

bool ScpCodeAccepted(const CFileObj& f)
{
    // An old file code is accepted on its version alone, without a device id.
    if (f.fCode == kScpOldFileCode)
        return f.fVer == kScpOldVersion;
    return f.fCode == kScpFileCode && f.fVer == kScpVersion && f.DeviceID == kScpDeviceId;
}

bool ScpChannelsUsable(const CFileObj& f)
{
    if (f.ChNo != 2 || f.pChItem.size() != 2 || f.ppData.size() != 2)
        return false;
    for (std::size_t c = 0; c < 2; ++c)
        if (f.pChItem[c].CH_N != c + 1 || f.ppData[c].size() != f.DataNo)
            return false;
    return true;
}

QValidator::State ScpTitleValidator::validate(QString& input, int&) const
{
    // Bytes are counted in UTF-8, so characters outside ASCII use up the limit faster.
    return input.toUtf8().size() <= kScpMaxTextBytes ? Acceptable : Invalid;
}
