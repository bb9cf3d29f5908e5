/*
 * Checks the scope frame parser against hand-built frames. frame() builds one through
 * MakeScopeFrame, while corrupted() and cat() break or join such frames into blocks. The
 * FramesTest fixture feeds blocks to one parser that writes into two sample queues. Each stored
 * frame adds 33 samples per channel, a joining sample and the frame's 32, so counts and positions
 * below move in steps of 33. BeginRun comes before parsing, and its first flag switches channel
 * 1's joining sample from averaging to repeating.
 */
#include <gtest/gtest.h>

#include <vector>

#include "queue_short.h"
#include "scope_frames.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A frame whose channel 1 counts up from base and channel 2 counts down from -base.
Bytes frame(int base)
{
    std::int16_t a[32], b[32];
    for (int i = 0; i < 32; ++i)
        a[i] = std::int16_t(base + i), b[i] = std::int16_t(-base - i);
    auto f = MakeScopeFrame(a, b);
    return Bytes(f.begin(), f.end());
}

// A wrong checksum byte that is not a sync byte either.
Bytes corrupted(Bytes f)
{
    // Byte 129 is the checksum. Flipping its low bit is enough, except that 0xFE ^ 0x01 would give
    // 0xFF and start a frame, so 0xFE is flipped to 0xFC.
    f[129] = std::uint8_t(f[129] ^ (f[129] == 0xFE ? 0x02 : 0x01));
    return f;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Totals over the blocks fed: frames summed over every Parse call, errors counting calls that
// returned not ok, last holding the final call's result.
struct Parsed {
    ScopeFrameParser::Result last;
    int frames = 0;
    int errors = 0;
};

struct FramesTest : ::testing::Test {
    CQueue_Short ch1, ch2;
    // Members are built in declaration order, so the parser is built after the two queues it
    // writes into.
    ScopeFrameParser parser{ch1, ch2};
    void SetUp() override
    {
        // 1000 samples hold 30 frames of 33, more than the three any test here stores.
        ASSERT_TRUE(ch1.Init(1000));
        ASSERT_TRUE(ch2.Init(1000));
        parser.BeginRun(false, false);
    }
    Parsed feed(const std::vector<Bytes>& blocks)
    {
        Parsed p;
        for (const Bytes& b : blocks) {
            p.last = parser.Parse(b.data(), b.size());
            p.frames += p.last.frames;
            // Counts blocks, not frames: one call reporting failure adds one whatever it held.
            p.errors += p.last.ok ? 0 : 1;
        }
        return p;
    }
};

} // namespace

TEST(ScopeFrame, ChecksumMakesBytesOneTo129SumToZero)
{
    Bytes f = frame(7);
    unsigned sum = 0;
    for (std::size_t i = 1; i < 130; ++i)
        sum += f[i];
    EXPECT_EQ(sum % 256, 0u);
    EXPECT_TRUE(CheckFrame(f.data()));
    // One flipped bit changes the covered sum by a nonzero amount below 256, so the check must
    // fail.
    f[40] ^= 1;
    EXPECT_FALSE(CheckFrame(f.data()));
}

struct BlockCase {
    const char* name;
    std::vector<Bytes> blocks;
    int frames;        // frames stored
    int errorBlocks;   // blocks reporting a frame error
    std::size_t carried;
};

TEST_F(FramesTest, BlockTable)
{
    const Bytes bad = corrupted(frame(300));
    const Bytes f1 = frame(100), f2 = frame(200);
    // Junk before f1 makes its block report an error yet f1 and f2 are both stored; a lone 0xFF
    // before 0x10 costs one error and f1 still parses; the last case leaves f2's first 20 bytes
    // carried for a later block.
    const std::vector<BlockCase> cases = {
        {"clean block", {f1}, 1, 0, 0},
        {"frame at offset 5", {cat({Bytes{1, 2, 3, 4, 5}, f1}), f2}, 2, 1, 0},
        {"a false 0xFF", {cat({Bytes{0xFF, 0x10}, f1})}, 1, 1, 0},
        {"bad checksum", {bad, f1}, 1, 1, 0},
        {"frame cut across two blocks", {Bytes(f1.begin(), f1.begin() + 70), Bytes(f1.begin() + 70, f1.end())}, 1, 0, 0},
        {"cut frame left over", {cat({f1, Bytes(f2.begin(), f2.begin() + 20)})}, 1, 0, 20},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh run and empty queues per case keep one case's carried bytes and last sample out
        // of the next.
        ch1.Clear(), ch2.Clear();
        parser.BeginRun(false, false);
        const Parsed p = feed(c.blocks);
        EXPECT_EQ(p.frames, c.frames);
        EXPECT_EQ(p.errors, c.errorBlocks);
        EXPECT_EQ(parser.Carried(), c.carried);
        // 33 per frame: the joining sample plus 32.
        EXPECT_EQ(ch1.Count(), 33 * c.frames);
    }
}

TEST_F(FramesTest, BadChecksumDropsThatFrameOnly)
{
    const Bytes bad = corrupted(frame(300));
    feed({cat({frame(1), bad, frame(33)})});
    // frame(1) holds 1 to 32 and frame(33) holds 33 to 64; 66 samples means only those two frames
    // were stored.
    ASSERT_EQ(ch1.Count(), 66);
    EXPECT_EQ(ch1.GetFromNewest(0), 33 + 31);
    EXPECT_EQ(ch1.GetFromNewest(31), 33);  // the oldest real sample of the last frame
    EXPECT_EQ(ch1.GetFromNewest(32), 32);  // joined to the first frame's last, 32: no trace of the bad one
}

TEST_F(FramesTest, InsertedSampleAveragesTowardZeroAndJoinsTheRunBefore)
{
    std::int16_t a[32], b[32];
    for (int i = 0; i < 32; ++i)
        a[i] = -3, b[i] = 11;
    auto f = MakeScopeFrame(a, b);
    parser.Parse(f.data(), f.size());
    EXPECT_EQ(ch1.GetFromOldest(0), -1);  // (-3 + 0) / 2: nothing came before the first frame
    EXPECT_EQ(ch2.GetFromOldest(0), 5);
    for (int i = 0; i < 32; ++i)
        a[i] = 0, b[i] = 0;
    f = MakeScopeFrame(a, b);
    parser.Parse(f.data(), f.size());
    EXPECT_EQ(ch1.GetFromOldest(33), -1);  // (0 + -3) / 2 truncated toward zero
    EXPECT_EQ(ch2.GetFromOldest(33), 5);
    // A new run joins its first frame to the last sample of the run before.
    for (int i = 0; i < 32; ++i)
        a[i] = i == 31 ? -7 : 1, b[i] = 0;
    f = MakeScopeFrame(a, b);
    parser.Parse(f.data(), f.size());
    // BeginRun and Clear keep the parser's last sample, -7, which the next frame's joining sample
    // averages with.
    parser.BeginRun(false, false);
    ch1.Clear(), ch2.Clear();
    for (int i = 0; i < 32; ++i)
        a[i] = 100;
    f = MakeScopeFrame(a, b);
    parser.Parse(f.data(), f.size());
    EXPECT_EQ(ch1.GetFromOldest(0), 46);  // (100 + -7) / 2
    EXPECT_EQ(ch1.GetFromOldest(1), 100);
}

TEST_F(FramesTest, DigitalChannelRepeatsItsLastSample)
{
    parser.BeginRun(true, false);
    std::int16_t a[32], b[32];
    for (int i = 0; i < 32; ++i)
        a[i] = 0b100101, b[i] = 8;
    auto f = MakeScopeFrame(a, b);
    parser.Parse(f.data(), f.size());
    EXPECT_EQ(ch1.GetFromOldest(0), 0);  // the last sample before any frame
    for (int i = 0; i < 32; ++i)
        a[i] = 0b000010, b[i] = 2;
    f = MakeScopeFrame(a, b);
    parser.Parse(f.data(), f.size());
    // Channel 1 repeats the previous frame's last value, 0b100101, while channel 2 still averages:
    // (8 + 2) / 2 = 5.
    EXPECT_EQ(ch1.GetFromOldest(33), 0b100101);
    EXPECT_EQ(ch2.GetFromOldest(33), 5);
    // Across runs too.
    parser.BeginRun(true, false);
    parser.Parse(f.data(), f.size());
    // After a new run the repeated value is 0b000010, the last of the frame before.
    EXPECT_EQ(ch1.GetFromOldest(66), 0b000010);
}
