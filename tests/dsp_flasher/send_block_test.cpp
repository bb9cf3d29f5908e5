/*
 * Tests SendBlock's handling of the identification byte and blockBytes' layout and keying. Each
 * case builds its own manual clock, echoing pty peer and port, then sends one block with a given
 * wait and starting identification. The peer echoes every byte and adds a status 0 once the whole
 * block has arrived, so the outcome rests on the wait and the identification alone.
 */
#include <gtest/gtest.h>

#include "dsp_run_fixture.h"
#include "send_block.h"

using namespace torvel;
using namespace torvel::dsp;
using namespace torvel::dsp::test;

namespace {

// Echoes every byte and answers a whole block with the action status 0.
class EchoPeer final : public sim::PtyPeer {
public:
    using PtyPeer::PtyPeer;
    ~EchoPeer() override { stop(); }
    // Set by the test to the keyed block's length; the status byte follows the byte that brings
    // the running count to this value.
    std::size_t blockBytes = 0;

protected:
    void onInput(const std::uint8_t* data, std::size_t n) override
    {
        std::vector<std::uint8_t> out(data, data + n);
        seen_ += n;
        if (seen_ == blockBytes)
            out.push_back(0);
        send(std::move(out));
    }

private:
    std::size_t seen_ = 0;
};

} // namespace

TEST(SendBlock, ActionWaitsThatJudgeTheIdentification)
{
    const DspConstants& c = shippedConstants();
    const DspDownloadProgram block{0xFE00, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    // Starting identification, wait, expected result, identification afterwards and expected log
    // text.
    struct Case {
        std::uint8_t before;
        std::uint32_t wait;
        bool ok;
        std::uint8_t after;
        const char* entry;
    } cases[] = {
        {1, kWaitPrepare, true, c.preparedMarker, ""},
        {16, kWaitPrepare, true, c.failedMarker, "  Unknown Error 1"},
        {16, kWaitStart, true, 16, ""},
        {c.preparedMarker, kWaitStart, true, c.preparedMarker, ""},
        {c.failedMarker, kWaitStart, false, c.failedMarker, "  Unknown Error 2"},
        {1, 1000, true, 1, ""},
    };
    for (const auto& k : cases) {
        sim::ManualClock clock;
        EchoPeer peer(clock);
        clock.attach(&peer);
        ASSERT_TRUE(peer.start());
        peer.setLine(115200, 8, 'N', 1);
        // Taken from blockBytes itself, so the status arrives right after the block's last byte.
        peer.blockBytes = blockBytes(block, c.linkKey).size();
        CComPort port(clock);
        ASSERT_TRUE(port.Open(peer.devicePath(), 115200));
        port.setIdentification(k.before);
        std::string logged;
        // The logger appends, so an empty entry means nothing was logged.
        bool ok = SendBlock(block, port, k.wait, c.linkKey, c, [&](const std::string& t) { logged += t; });
        EXPECT_EQ(ok, k.ok) << int(k.before) << " " << k.wait;
        EXPECT_EQ(port.identification(), k.after) << int(k.before) << " " << k.wait;
        EXPECT_EQ(logged, k.entry);
    }
}

TEST(SendBlock, BytesAreKeyedLowByteFirst)
{
    const DspDownloadProgram block{0x1234, {0xABCD, 0x0001}};
    const std::vector<std::uint8_t> plain = {0x34, 0x12, 0x01, 0x00, 0xCD, 0xAB, 0x01, 0x00};
    // With key 0 the bytes are plain and each 16-bit value is low byte first, e.g. 0x1234 as 34
    // 12.
    EXPECT_EQ(blockBytes(block, 0), plain);
    auto keyed = blockBytes(block, 0x5A);
    for (std::size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(keyed[i], plain[i] ^ 0x5A);
}
