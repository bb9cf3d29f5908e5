/*
 * Runs FlashWorker end to end against the simulated boot loader. Each test checks the result code
 * and outcome, the blocks the peer received, its flash, the reporter and the log. The plain tests
 * cover a full flash, the type-16 path, verify with and without a difference, wake-up probing,
 * image and port errors and a changed checksum. The parameterised suite injects one peer fault per
 * row and expects that row's code, plus a log whose STOP entry names it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "dsp_run_fixture.h"

using namespace torvel;
using namespace torvel::dsp;
using namespace torvel::dsp::test;
using sim::BlockFault;
using sim::DspBlock;

namespace {

struct FlashWorkerRun : DspRunFixture {};

// The last entry: a line break, "Y/M/D h:m:s" without leading zeros, " => STOP (code)" and a line
// break.
bool lastEntryIsStop(const std::string& log, unsigned code)
{
    // Starting the search at size()-2 skips the final line break, so this finds the one that opens
    // the last entry.
    std::size_t start = log.rfind('\n', log.size() - 2);
    if (start == std::string::npos)
        return false;
    int y, mo, d, h, mi, s, used = 0;
    unsigned got;
    const std::string entry = log.substr(start);
    // %n is not counted, so 7 means every field up to the code matched.
    if (std::sscanf(entry.c_str(), "\n%d/%d/%d %d:%d:%d => STOP (%u)\n%n", &y, &mo, &d, &h, &mi, &s, &got, &used) != 7)
        return false;
    char again[64];
    // Printing the parsed values back and comparing rejects leading zeros, extra blanks and
    // anything after the closing line break.
    std::snprintf(again, sizeof again, "\n%d/%d/%d %d:%d:%d => STOP (%u)\n", y, mo, d, h, mi, s, got);
    return got == code && entry == again && y >= 2000 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31;
}

} // namespace

TEST_F(FlashWorkerRun, FlashWritesTheImageAndReadsItBack)
{
    FlashResult r = run(FlashMode::Flash);
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.outcome, 5);
    EXPECT_EQ(r.checksum, sumOf(words));
    EXPECT_TRUE(peer.protocolErrors().empty()) << peer.protocolErrors().front();
    EXPECT_EQ(peer.flash(), words);
    EXPECT_TRUE(eventually([&] { return peer.readEnded(); }));
    // Every group read once: no answer was lost or late on the way.
    EXPECT_EQ(peer.readRequests(), 1024);

    // Each half: 81 full blocks and one of 184 words; the type-1 preparation writes the top word.
    EXPECT_EQ(countBlocks(DspBlock::Data, 200), 162);
    // With the full blocks this makes 162*200 + 2*184 = 32768 words, the whole image.
    EXPECT_EQ(countBlocks(DspBlock::Data, 184), 2);
    EXPECT_EQ(countBlocks(DspBlock::TopWord), 1);
    std::vector<DspBlock> programs;
    for (const auto& b : peer.blocks())
        if (b.kind != DspBlock::Data)
            programs.push_back(b.kind);
    // Type 1 order: connect and handshake, the first preparation with its loader and top word, two
    // starts, the loader for the first half, the second preparation and loader, then the reader
    // for read-back. The three Loader entries are occurrences 0, 1 and 2 in the fault table.
    const std::vector<DspBlock> expected = {
        DspBlock::Boot,     DspBlock::Link,     DspBlock::Identify, DspBlock::Handshake,
        DspBlock::PrepareA, DspBlock::PrepareB, DspBlock::Loader,   DspBlock::TopWord,
        DspBlock::Start1,   DspBlock::Start2,   DspBlock::Loader,   DspBlock::PrepareA,
        DspBlock::PrepareB, DspBlock::Loader,   DspBlock::Reader};
    EXPECT_EQ(programs, expected);

    EXPECT_EQ(reporter.flashMax, 38768);
    EXPECT_EQ(reporter.flashPos, 38768);
    EXPECT_EQ(reporter.verifyMax, 0x7FFF);
    EXPECT_EQ(reporter.verifyPos, 0x7FFF);  // both bars end full
    EXPECT_EQ(reporter.shownChecksum, sumOf(words));
    EXPECT_TRUE(reporter.changed.empty());
    // The FLASH bar only moves forward.
    EXPECT_TRUE(std::is_sorted(reporter.flashPositions.begin(), reporter.flashPositions.end()));

    // The log: start, checksum, and the stop entry closing with a line break.
    const std::string log = readFile(logPath);
    char checksumLine[64];
    // The checksum appears in upper-case hex without leading zeros.
    std::snprintf(checksumLine, sizeof checksumLine, " =>   Flash file checksum : %X\n", unsigned(sumOf(words)));
    EXPECT_NE(log.find(" => Start flash DSP\n"), std::string::npos) << log;
    EXPECT_NE(log.find(checksumLine), std::string::npos) << log;
    EXPECT_TRUE(lastEntryIsStop(log, 0)) << log;
}

TEST_F(FlashWorkerRun, Type16FlashesWithoutThePreparation)
{
    sim::DspLoaderFaults f;
    // Type 16 skips the first preparation, so there is no top word and one PrepareA instead of
    // two.
    f.deviceType = 16;
    peer.setFaults(f);
    FlashResult r = run(FlashMode::Flash);
    EXPECT_EQ(r.code, 0u) << readFile(logPath);
    EXPECT_EQ(r.outcome, 5);
    EXPECT_TRUE(peer.protocolErrors().empty()) << peer.protocolErrors().front();
    EXPECT_EQ(peer.flash(), words);
    EXPECT_EQ(countBlocks(DspBlock::TopWord), 0);
    EXPECT_EQ(countBlocks(DspBlock::PrepareA), 1);
}

TEST_F(FlashWorkerRun, VerifyComparesEveryGroup)
{
    // The peer's flash already holds the image, so verify finds no difference.
    peer.setFlash(words);
    FlashResult r = run(FlashMode::Verify);
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.outcome, 8);
    EXPECT_EQ(countBlocks(DspBlock::Data), 0);  // nothing written
    EXPECT_EQ(reporter.verifyPos, reporter.verifyMax);
    ASSERT_TRUE(eventually([&] { return peer.readEnded(); }));

    // A difference in group 0 does not stop the comparison.
    auto flash = words;
    // Word 3 lies in group 0, the first group read.
    flash[3] ^= 0x0400;
    peer.setFlash(flash);
    peer.powerCycle();
    FlashResult d = run(FlashMode::Verify);
    EXPECT_EQ(d.code, 306u);
    EXPECT_EQ(d.outcome, 9);
    // All 1024 groups are still read after the mismatch.
    EXPECT_EQ(peer.readRequests(), 1024);
    // Verify writes nothing, so the altered flash stays as set.
    EXPECT_EQ(peer.flash(), flash);
    EXPECT_TRUE(peer.protocolErrors().empty()) << peer.protocolErrors().front();
    EXPECT_NE(readFile(logPath).find("Start verify DSP flash rom"), std::string::npos);
}

TEST_F(FlashWorkerRun, AWrongFlashWordEndsTheFlashRun)
{
    sim::DspLoaderFaults f;
    f.stuckAddress = 40;  // group 32
    peer.setFaults(f);
    words[40] &= 0xFFFE;
    DspImageMaker::write(imagePath, DspImageMaker().text(words));
    FlashResult r = run(FlashMode::Flash);
    EXPECT_EQ(r.code, 305u);
    EXPECT_EQ(r.outcome, 7);
    // Groups are 32 words, so address 40 falls in the second group read (40 / 32 = 1). The
    // read-back ends there instead of going on to 1024.
    EXPECT_EQ(peer.readRequests(), 2);
}

TEST_F(FlashWorkerRun, WakesOnTheThirdProbe)
{
    sim::DspLoaderFaults f;
    f.wakeOnProbe = 3;
    f.silentLinkCheck = true;
    peer.setFaults(f);
    FlashResult r = run(FlashMode::Flash);
    // The run wakes the loader and gets as far as the link check, which the peer leaves silent;
    // code 5 is the same as in the LinkCheck row.
    EXPECT_EQ(r.code, 5u);
    EXPECT_EQ(peer.wakeProbes(), 3);
    ASSERT_FALSE(peer.blocks().empty());
    EXPECT_EQ(peer.blocks()[0].kind, DspBlock::Boot);
    // The fast line came by changing the open port's speed.
    EXPECT_EQ(peer.seenLine().baud, 115200);
}

TEST_F(FlashWorkerRun, ImageAndPortFailures)
{
    FlashRequest noPath = request(FlashMode::Flash);
    noPath.imagePath.clear();
    EXPECT_EQ(run(noPath).code, 200u);
    FlashRequest missing = request(FlashMode::Flash);
    missing.imagePath = (dir.path / "none.dsp").string();
    EXPECT_EQ(run(missing).outcome, 2);

    // 100 records are far short of the 2048 a valid image needs.
    DspImageMaker::write(dir.path / "bad.dsp", DspImageMaker().text(words, 100));
    FlashRequest bad = request(FlashMode::Flash);
    bad.imagePath = (dir.path / "bad.dsp").string();
    FlashResult r = run(bad);
    EXPECT_EQ(r.code, 201u);
    EXPECT_EQ(r.outcome, 4);

    FlashRequest noPort = request(FlashMode::Flash);
    noPort.device = (dir.path / "ttyNone").string();
    r = run(noPort);
    EXPECT_EQ(r.code, 202u);
    EXPECT_EQ(r.outcome, 0);
    // The port never opened, so the peer saw no bytes, yet the log still records the stop.
    EXPECT_TRUE(peer.received().empty());
    EXPECT_NE(readFile(logPath).find("STOP (202)\n"), std::string::npos);
}

TEST_F(FlashWorkerRun, NoAnswerToTheWakeUp)
{
    sim::DspLoaderFaults f;
    f.wakeOnProbe = 0;
    peer.setFaults(f);
    // This is manual clock time, so the bounds below measure simulated waits, not real ones.
    const std::int64_t start = clock.nowMs();
    FlashResult r = run(FlashMode::Flash);
    EXPECT_EQ(r.code, 204u);
    EXPECT_EQ(r.outcome, 1);
    EXPECT_EQ(peer.wakeProbes(), 100);
    // About a second of probes (each wait rounded up to the port's shortest time-out).
    EXPECT_GE(clock.nowMs() - start, 1000);
    EXPECT_LE(clock.nowMs() - start, 2000);
}

TEST_F(FlashWorkerRun, AChangedImageIsReportedAndFlashedAsChecked)
{
    FlashRequest r = request(FlashMode::Verify);
    // The stored checksum is one off the image's real sum. The worker reports the recomputed value
    // once and goes on.
    r.storedChecksum = sumOf(words) + 1;
    peer.setFlash(words);
    FlashResult res = run(r);
    ASSERT_EQ(reporter.changed.size(), 1u);
    EXPECT_EQ(reporter.changed[0], sumOf(words));
    EXPECT_EQ(res.checksum, sumOf(words));
    EXPECT_EQ(res.code, 0u);
}

TEST_F(FlashWorkerRun, FailedBlocksAreLogged)
{
    struct Case {
        BlockFault fault;
        const char* entry;
    } cases[] = {{BlockFault::EchoSilent, "  Wait Echo Timeout at ("},
                 {BlockFault::EchoWrong, "  Echo Error at ("},
                 {BlockFault::ActionSilent, "  Wait Action Echo Error"},
                 {BlockFault::ActionFail, "  This action is fail"}};
    for (const auto& c : cases) {
        // The log is removed before each case, so it holds only this run's entries.
        std::filesystem::remove(logPath);
        sim::DspLoaderFaults f;
        f.blockKind = DspBlock::Boot;
        f.blockOccurrence = 0;
        f.blockFault = c.fault;
        peer.setFaults(f);
        peer.powerCycle();
        FlashResult r = run(FlashMode::Flash);
        EXPECT_EQ(r.code, 1u) << c.entry;
        EXPECT_EQ(r.outcome, 11);
        std::string log = readFile(logPath);
        std::size_t at = log.find(c.entry);
        EXPECT_NE(at, std::string::npos) << log;
        // The failure entry comes before the STOP line it caused.
        EXPECT_LT(at, log.find("STOP (1)")) << log;
    }
}

// One fault of the boot loader and the result code it must give.
struct FaultCase {
    const char* name;
    FlashMode mode;
    sim::DspLoaderFaults faults;
    unsigned code;
    int outcome;
};

// Keeps the test names short in the test list.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

namespace {

// Sets a fault on one occurrence (counted from 0) of one block kind, on a device of type 1 unless
// told otherwise.
sim::DspLoaderFaults block(DspBlock kind, int occurrence, BlockFault fault, std::uint8_t type = 1)
{
    sim::DspLoaderFaults f;
    f.deviceType = type;
    f.blockKind = kind;
    f.blockOccurrence = occurrence;
    f.blockFault = fault;
    return f;
}

// Default faults, changed only in the fields the lambda sets.
sim::DspLoaderFaults with(std::function<void(sim::DspLoaderFaults&)> set)
{
    sim::DspLoaderFaults f;
    set(f);
    return f;
}

// Sets a fault in handshake pass p (0 or 1) for the given device type.
sim::DspLoaderFaults pass(int p, sim::PassFault fault, std::uint8_t type)
{
    return with([=](auto& f) {
        f.deviceType = type;
        f.handshakeFaultPass = p;
        f.passFault = fault;
    });
}

// The read fault hits group 64 for the given number of tries. The last two rows show that four
// failures are recovered from and five end the run.
sim::DspLoaderFaults read(sim::ReadFault fault, int times)
{
    return with([=](auto& f) {
        f.readFaultGroup = 64;
        f.readFault = fault;
        f.readFaultTimes = times;
    });
}

const FlashMode F = FlashMode::Flash;
const FlashMode V = FlashMode::Verify;
using BF = BlockFault;
using PF = sim::PassFault;
using RF = sim::ReadFault;

// Data occurrences 0 and 81 are the first and last blocks of the first half, and 82 and 163 those
// of the second, since each half has 82 blocks. badAck 0, 1 and 2 match the rows for the ack after
// the preparation and after each half.
const FaultCase kFaults[] = {
    {"BootEcho", F, block(DspBlock::Boot, 0, BF::EchoWrong), 1, 11},
    {"LinkEcho", F, block(DspBlock::Link, 0, BF::EchoSilent), 3, 11},
    {"LinkCheck", F, with([](auto& f) { f.silentLinkCheck = true; }), 5, 11},
    {"IdentifyEcho", F, block(DspBlock::Identify, 0, BF::EchoWrong), 6, 11},
    {"DeviceType", F, with([](auto& f) { f.silentDeviceType = true; }), 8, 11},
    {"Handshake1Echo", F, block(DspBlock::Handshake, 0, BF::EchoWrong), 101, 11},
    {"Handshake1Short", F, pass(0, PF::Short, 1), 102, 11},
    {"Handshake1Challenge", F, pass(1, PF::WrongEcho, 1), 103, 11},
    {"Handshake1Answer", F, pass(1, PF::WrongAnswer, 1), 104, 11},
    {"Handshake1NoStatus", F, with([](auto& f) { f.silentHandshakeStatus = true; }), 105, 11},
    {"Handshake1Status", F, with([](auto& f) { f.failHandshakeStatus = true; }), 106, 11},
    {"Handshake16Echo", F, block(DspBlock::Handshake, 0, BF::EchoSilent, 16), 107, 11},
    {"Handshake16Short", F, pass(1, PF::Short, 16), 108, 11},
    {"Handshake16Challenge", F, pass(0, PF::WrongEcho, 16), 109, 11},
    {"Handshake16Answer", F, pass(0, PF::WrongAnswer, 16), 110, 11},
    {"Handshake16NoStatus", F, with([](auto& f) { f.deviceType = 16; f.silentHandshakeStatus = true; }), 111, 11},
    {"Handshake16Status", F, with([](auto& f) { f.deviceType = 16; f.failHandshakeStatus = true; }), 112, 11},
    {"UnknownType", F, with([](auto& f) { f.deviceType = 5; }), 9, 10},
    {"VerifyType16", V, with([](auto& f) { f.deviceType = 16; }), 300, 6},
    {"PrepareA", F, block(DspBlock::PrepareA, 0, BF::ActionFail), 10, 3},
    {"PrepareB", F, block(DspBlock::PrepareB, 0, BF::ActionSilent), 11, 3},
    {"PrepareLoader", F, block(DspBlock::Loader, 0, BF::EchoWrong), 12, 3},
    {"TopWord", F, block(DspBlock::TopWord, 0, BF::ActionFail), 13, 3},
    {"PrepareAck", F, with([](auto& f) { f.badAck = 0; }), 15, 3},
    {"Start1", F, block(DspBlock::Start1, 0, BF::ActionFail), 16, 3},
    {"Start2", F, block(DspBlock::Start2, 0, BF::ActionSilent), 17, 3},
    {"FirstLoader", F, block(DspBlock::Loader, 1, BF::EchoSilent), 18, 3},
    {"FirstBlock", F, block(DspBlock::Data, 0, BF::ActionFail), 19, 3},
    {"FirstSeparator", F, with([](auto& f) { f.badSeparator = 0; }), 21, 3},
    {"FirstLastBlock", F, block(DspBlock::Data, 81, BF::EchoWrong), 22, 3},
    {"FirstAck", F, with([](auto& f) { f.badAck = 1; }), 24, 3},
    {"SecondPrepareA", F, block(DspBlock::PrepareA, 1, BF::ActionFail), 25, 3},
    {"SecondPrepareB", F, block(DspBlock::PrepareB, 1, BF::ActionFail), 26, 3},
    {"SecondLoader", F, block(DspBlock::Loader, 2, BF::EchoWrong), 27, 3},
    {"SecondBlock", F, block(DspBlock::Data, 82, BF::ActionSilent), 28, 3},
    {"SecondSeparator", F, with([](auto& f) { f.badSeparator = 81; }), 30, 3},
    {"SecondLastBlock", F, block(DspBlock::Data, 163, BF::ActionFail), 31, 3},
    {"SecondAck", F, with([](auto& f) { f.badAck = 2; }), 33, 3},
    {"Reader", V, block(DspBlock::Reader, 0, BF::EchoWrong), 34, 3},
    {"ReadNoHead", V, read(RF::NoHead, 5), 301, 6},
    {"ReadWrongHead", V, read(RF::WrongHead, 5), 302, 6},
    {"ReadShortData", V, read(RF::ShortData, 5), 303, 6},
    {"ReadBadComplement", V, read(RF::BadComplement, 5), 304, 6},
    {"ReadRecoversOnTheFifth", V, read(RF::BadComplement, 4), 0, 8},
};

// Each row of kFaults becomes one run of this fixture.
struct FlashWorkerFault : DspRunFixture, ::testing::WithParamInterface<FaultCase> {};

} // namespace

TEST_P(FlashWorkerFault, EndsWithItsResultCode)
{
    const FaultCase& c = GetParam();
    peer.setFaults(c.faults);
    // Verify rows need flash equal to the image, so that only the injected fault can fail them.
    peer.setFlash(words);
    FlashResult r = run(c.mode);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_TRUE(peer.protocolErrors().empty()) << peer.protocolErrors().front();
    // The STOP entry must carry this row's code.
    EXPECT_NE(readFile(logPath).find("STOP (" + std::to_string(c.code) + ")\n"), std::string::npos);
}

// Test names come from the row names, so these must be unique and made of letters and digits only.
INSTANTIATE_TEST_SUITE_P(Codes, FlashWorkerFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });
