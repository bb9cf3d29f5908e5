/*
 * Builds and parses the scope's stream frames and turns a parse result into a status text. A frame
 * is a sync byte, 32 pairs of little-endian 16-bit samples (channel 1 then channel 2), and a final
 * checksum byte. MakeScopeFrame writes that layout. ScopeFrameParser::Parse joins each received
 * block to the bytes kept from the previous one, resynchronises on the sync byte and hands each
 * checked frame to store, which puts the samples into the two queues. BeginRun must be called
 * before a run's first block so no stale partial frame is joined to it.
 */
#include "scope_frames.h"

#include "queue_short.h"
#include "text_services.h"

namespace {

// The unsigned 16-bit value is cast to signed, so bytes 0xFF, 0xFF give -1.
std::int16_t sampleAt(const std::uint8_t* p) { return std::int16_t(std::uint16_t(p[0] | (p[1] << 8))); }

} // namespace

std::array<std::uint8_t, kScopeFrameSize> MakeScopeFrame(const std::int16_t* ch1, const std::int16_t* ch2)
{
    std::array<std::uint8_t, kScopeFrameSize> f{};
    f[0] = kScopeSync;
    unsigned sum = 0;
    for (int i = 0; i < kScopePairsPerFrame; ++i) {
        const std::uint16_t a = std::uint16_t(ch1[i]), b = std::uint16_t(ch2[i]);
        const std::size_t at = 1 + 4 * std::size_t(i);
        f[at] = std::uint8_t(a);
        f[at + 1] = std::uint8_t(a >> 8);
        f[at + 2] = std::uint8_t(b);
        f[at + 3] = std::uint8_t(b >> 8);
    }
    // The checksum covers every byte between the sync byte and the checksum itself.
    for (std::size_t i = 1; i < kScopeFrameSize - 1; ++i)
        sum += f[i];
    // This makes those bytes plus the checksum sum to 0 mod 256: a sum of 0x1234 has low byte
    // 0x34, giving 0xCC, and 0x34 + 0xCC = 0x100; a low byte of 0 gives a checksum of 0.
    f[kScopeFrameSize - 1] = std::uint8_t((256 - (sum & 0xFF)) & 0xFF);
    return f;
}

void ScopeFrameParser::BeginRun(bool digital1, bool digital2)
{
    digital_ = {digital1, digital2};
    carry_.clear();
}

ScopeFrameParser::Result ScopeFrameParser::Parse(const std::uint8_t* data, std::size_t n)
{
    carry_.insert(carry_.end(), data, data + n);
    Result r;
    const std::size_t end = carry_.size();
    std::size_t i = 0;
    while (i < end) {
        if (carry_[i] != kScopeSync) {
            r.ok = false;
            ++r.bytesSkipped;
            ++i;
            continue;
        }
        // Here i is at a sync byte, so only the cut-off frame survives the erase below.
        if (i + kScopeFrameSize > end)
            break;  // completed by the next block
        if (!CheckFrame(&carry_[i])) {
            r.ok = false;
            ++r.badChecksums;
            // Only the sync byte is passed over, not the whole frame, so a real frame starting
            // inside the rejected bytes is still found.
            ++r.bytesSkipped;
            ++i;
            continue;
        }
        store(&carry_[i]);
        ++r.frames;
        i += kScopeFrameSize;
    }
    carry_.erase(carry_.begin(), carry_.begin() + std::ptrdiff_t(i));
    r.carried = carry_.size();
    return r;
}

std::int16_t ScopeFrameParser::inserted(int ch, std::int16_t first) const
{
    if (digital_[std::size_t(ch)])
        return last_[std::size_t(ch)];
    // Integer division truncates toward zero: last 100 and first 103 give 101, while last -3 and
    // first 0 give -1.
    return std::int16_t((int(first) + int(last_[std::size_t(ch)])) / 2);
}

void ScopeFrameParser::store(const std::uint8_t* frame)
{
    const std::uint8_t* p = frame + 1;
    // The inserted sample has to be computed before the loop overwrites last_ with this frame's
    // samples.
    ch1_.Put(inserted(0, sampleAt(p)));
    ch2_.Put(inserted(1, sampleAt(p + 2)));
    for (int i = 0; i < kScopePairsPerFrame; ++i, p += 4) {
        last_[0] = sampleAt(p);
        last_[1] = sampleAt(p + 2);
        ch1_.Put(last_[0]);
        ch2_.Put(last_[1]);
    }
}

QString FrameFaultText(const ScopeFrameParser::Result& r)
{
    // The scope thread's texts: the text is made on the thread and shown by the window.
    QString t = GetMsg(QStringLiteral("ScpThread"), 300, QStringLiteral("Scope frame error:"));
    // The checksum part appears only when there were mismatches, but the skipped count is always
    // appended.
    if (r.badChecksums > 0)
        t += QLatin1Char(' ') +
             GetMsg(QStringLiteral("ScpThread"), 301, QStringLiteral("%1 frame(s) with a wrong checksum,")).arg(r.badChecksums);
    t += QLatin1Char(' ') +
         GetMsg(QStringLiteral("ScpThread"), 302, QStringLiteral("%1 byte(s) out of step skipped")).arg(r.bytesSkipped);
    return t;
}
