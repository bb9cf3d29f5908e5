// Which drive an exchange is for: inside a scope that names a drive, the link asks who answers
// after any break, before the first write of a hold and after a box of the user's, and sends
// nothing to another drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "drive_fixture.h"
#include "drive_gate.h"
#include "link_fixture.h"
#include "p208_unlock.h"
#include "port_lock.h"
#include "scripted_prompter.h"

namespace {

using torvel::sim::DriveFault;

constexpr std::uint8_t kStation = 1;
constexpr int kBaud9600 = 1;
constexpr int kAscii7N2 = 0;
constexpr int kRtu8N2 = 6;
constexpr std::uint16_t kFirmware = 1012;
constexpr std::uint16_t kRegister = 0x0406;

struct DriveGate : LinkFixture {
    DriveIdentity meant;
    ScriptedPrompter prompts;

    void SetUp() override
    {
        LinkFixture::SetUp();
        drive.image().write(0x0000, kFirmware);
        open(kAscii7N2);
    }
    void TearDown() override
    {
        while (PortLockOwnerOfCaller() != 0)
            release_mutex();
        LinkFixture::TearDown();
    }
    void open(int protocol)
    {
        comm.ClosePort();
        connect(kBaud9600, protocol, kStation);
        ASSERT_TRUE(comm.Identify(kStation, meant)) << err();
        ASSERT_EQ(meant, (DriveIdentity{0, kStation, 0x00030002, kFirmware}));
        sent();
    }
    // A hold of the port lock of its own, as a window's click or a worker's round takes it.
    static void newHold()
    {
        while (PortLockOwnerOfCaller() != 0)
            release_mutex();
        ASSERT_TRUE(take_port_lock(0x7F0, 1000));
    }
    // The ASCII requests the drive read since the last look, as "function@register" words.
    std::string seen()
    {
        std::string out;
        for (const SeenRequest& r : ParseAsciiRequests(sent())) {
            char one[32];
            // The device id request has no register.
            if (r.function == 0x67)
                std::snprintf(one, sizeof one, "67 ");
            else
                std::snprintf(one, sizeof one, "%02X@%04X ", r.function, r.address);
            out += one;
        }
        return out;
    }
    // Another drive of the same series, with another firmware version, answers in the place of
    // the meant one.
    void anotherDrive() { drive.image().write(0x0000, kFirmware + 10); }
    void meantDriveBack() { drive.image().write(0x0000, kFirmware); }
};

TEST_F(DriveGate, WhoAnswersIsAskedBeforeTheFirstWriteOfAHoldAndAfterABoxOrABreak)
{
    const std::string ask = "67 03@0000 ";
    std::uint16_t w = 0;
    newHold();
    const ExchangesFor bound(meant);
    // Reads with the drive in sight go out alone.
    ASSERT_TRUE(comm.ReadRegs(kStation, kRegister, &w, 1)) << err();
    EXPECT_EQ(seen(), "03@0406 ");
    // The first write of a hold asks first; the next one of the same hold does not.
    ASSERT_TRUE(comm.WriteReg(kStation, kRegister, 1)) << err();
    EXPECT_EQ(seen(), ask + "06@0406 ");
    ASSERT_TRUE(comm.WriteReg(kStation, kRegister, 0)) << err();
    EXPECT_EQ(seen(), "06@0406 ");
    // A box of the user's in the middle of a hold: the cable may have moved meanwhile.
    prompter().inform(nullptr, QStringLiteral("a question"));
    ASSERT_TRUE(comm.WriteReg(kStation, kRegister, 1)) << err();
    EXPECT_EQ(seen(), ask + "06@0406 ");
    // After a break even a read asks first.
    drive.injectFault(DriveFault::Silence);
    EXPECT_FALSE(comm.ReadRegs(kStation, kRegister, &w, 1));
    sent();
    ASSERT_TRUE(comm.ReadRegs(kStation, kRegister, &w, 1)) << err();
    EXPECT_EQ(seen(), ask + "03@0406 ");
    // A new hold that only reads asks nothing while the drive stays in sight.
    newHold();
    ASSERT_TRUE(comm.ReadRegs(kStation, kRegister, &w, 1)) << err();
    EXPECT_EQ(seen(), "03@0406 ");
}

TEST_F(DriveGate, AnotherDriveInThePlaceOfTheMeantOneGetsNothingAndNothingIsReadFromIt)
{
    for (int protocol : {kAscii7N2, kRtu8N2}) {
        SCOPED_TRACE(protocol == kRtu8N2 ? "RTU" : "ASCII");
        meantDriveBack();
        open(protocol);
        drive.image().write(kRegister, 0x55);
        std::uint16_t w = 0;
        struct Case {
            const char* name;
            std::function<void()> comesIn;  // how the other drive comes to answer
            std::function<bool()> exchange;
        };
        const Case cases[] = {
            {"a read after a silence", [&] { drive.injectFault(DriveFault::Silence); comm.ReadRegs(kStation, 0, &w, 1); },
             [&] { return comm.ReadRegs(kStation, kRegister, &w, 1); }},
            {"a read after a cut reply", [&] { drive.injectFault(DriveFault::Truncate); comm.ReadRegs(kStation, 0, &w, 1); },
             [&] { return comm.ReadRegs(kStation, kRegister, &w, 1); }},
            {"the first write of a hold", [&] { newHold(); },
             [&] { return comm.WriteReg(kStation, kRegister, 1); }},
            // Asked in this hold already: only the box can make the write ask again.
            {"a write of several registers after a box",
             [&] {
                 ASSERT_TRUE(comm.WriteReg(kStation, kRegister, 0x55)) << err();
                 prompter().inform(nullptr, QStringLiteral("a box"));
             },
             [&] { const std::uint16_t v[2] = {1, 2}; return comm.WriteRegs(kStation, kRegister, v, 2); }},
            {"a block read after a reopened port",
             [&] { comm.ClosePort(); ASSERT_TRUE(comm.OpenPort(0, kBaud9600, protocol)); },
             [&] { std::uint16_t b[16]; return comm.ReadCfgBlock(kStation, 0x0100, b, 16); }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            meantDriveBack();
            newHold();
            const ExchangesFor bound(meant);
            ASSERT_TRUE(comm.ReadRegs(kStation, 0, &w, 1)) << err();
            c.comesIn();
            anotherDrive();
            drive.clearFaults();
            const std::uint64_t before = drive.requestsSeen();
            w = 0x1234;
            EXPECT_FALSE(c.exchange());
            EXPECT_TRUE(comm.AnotherAnswered());
            EXPECT_FALSE(comm.LastOperationSent());
            EXPECT_EQ(code(), ".0024");
            EXPECT_NE(err().find("another one (device id 0x00030002, firmware 1.022)"), std::string::npos) << err();
            EXPECT_NE(err().find("Comm1, station 1 (device id 0x00030002, firmware 1.012)"), std::string::npos) << err();
            EXPECT_EQ(w, 0x1234) << "a word of the other drive was read";
            EXPECT_EQ(drive.image().read(kRegister), 0x55) << "the other drive was written";
            // Only who answers was asked, at most once for this hold.
            EXPECT_LE(drive.requestsSeen() - before, 2u);
            // While it answers, another exchange of the same hold asks nothing more.
            const std::uint64_t asked = drive.requestsSeen();
            EXPECT_FALSE(comm.WriteReg(kStation, kRegister, 7));
            EXPECT_EQ(drive.requestsSeen(), asked);
            // The meant drive back: the next hold asks once and goes on with it.
            meantDriveBack();
            newHold();
            EXPECT_TRUE(comm.ReadRegs(kStation, kRegister, &w, 1)) << err();
            EXPECT_EQ(w, 0x55);
            EXPECT_TRUE(comm.WriteReg(kStation, kRegister, 0x55)) << err();
        }
    }
}

TEST_F(DriveGate, ALineQuietLongerThanAPollRoundAndAPollThatNeverBreaksAskWhoAnswers)
{
    std::uint16_t w = 0;
    auto pollRound = [&] {
        newHold();
        const ExchangesFor poll(meant, nullptr, ExchangesFor::Use::Polls);
        w = 0x1234;
        return comm.ReadRegs(kStation, kRegister, &w, 1);
    };
    ASSERT_TRUE(pollRound()) << err();
    sent();
    // A pause no longer than a poll round's: the drive that answered last is taken to answer.
    clock.advance(CTorvel_COMM::kQuietLineMs);
    ASSERT_TRUE(pollRound()) << err();
    EXPECT_EQ(seen(), "03@0406 ");
    // Longer: the cable may have moved with nothing on the line to tell.
    clock.advance(CTorvel_COMM::kQuietLineMs + 1);
    anotherDrive();
    EXPECT_FALSE(pollRound());
    EXPECT_TRUE(comm.AnotherAnswered());
    EXPECT_EQ(w, 0x1234) << "a word of the other drive was read";
    EXPECT_EQ(seen(), "67 03@0000 ");

    // Polls close enough never to leave the line quiet, the cable moved between two of them with
    // nothing broken: the other drive's words pass for the meant one's for 2 s at most.
    meantDriveBack();
    ASSERT_TRUE(pollRound()) << err();
    const std::int64_t asked = clock.nowMs();
    anotherDrive();
    int rounds = 0;
    for (; rounds < 20 && pollRound(); ++rounds)
        clock.advance(CTorvel_COMM::kQuietLineMs - 100);
    EXPECT_TRUE(comm.AnotherAnswered()) << err();
    EXPECT_GT(rounds, 0);
    EXPECT_LE(clock.nowMs() - asked, CTorvel_COMM::kAskAgainMs);
}

TEST_F(DriveGate, AWindowsOwnCheckOfTheSeriesTakesTheIdentityTheGateAsked)
{
    newHold();
    std::uint32_t id = 0;
    {
        const ExchangesFor bound(meant, nullptr, ExchangesFor::Use::Writes);
        ASSERT_TRUE(comm.ReadDeviceId(kStation, id)) << err();
        EXPECT_EQ(id, 0x00030002u);
        ASSERT_TRUE(comm.WriteReg(kStation, kRegister, 1)) << err();
        EXPECT_EQ(seen(), "67 03@0000 06@0406 ");
    }
    // A scope that only reads, the drive in sight: the check still asks who answers, and another
    // drive in the place of the scope's fails it as any exchange, nothing sent.
    newHold();
    anotherDrive();
    {
        const ExchangesFor bound(meant);
        EXPECT_FALSE(comm.ReadDeviceId(kStation, id));
        EXPECT_TRUE(comm.AnotherAnswered());
        EXPECT_EQ(seen(), "67 03@0000 ");
    }
    // Outside every scope it asks the drive as it always did.
    ASSERT_TRUE(comm.ReadDeviceId(kStation, id)) << err();
    EXPECT_EQ(seen(), "67 ");
}

TEST_F(DriveGate, ARequestSentAgainAfterAStreamTookItsPlaceGoesOnlyToTheMeantDrive)
{
    newHold();
    // The scope's select word starts a stream, whose stop is then lost.
    ASSERT_TRUE(comm.WriteReg(kStation, torvel::sim::ScopeStream::kSelectRegister, 0x0102)) << err();
    for (int i = 0; i < 400 && !drive.scope().streaming(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(drive.scope().streaming());
    sent();
    // The read goes out into the stream; the stream is stopped, and who answers then is another drive.
    anotherDrive();
    drive.image().write(0x0031, 0x5A5A);
    const ExchangesFor bound(meant);
    std::uint16_t w = 0x1234;
    EXPECT_FALSE(comm.ReadRegs(kStation, 0x0031, &w, 1));
    EXPECT_FALSE(drive.scope().streaming());
    EXPECT_TRUE(comm.AnotherAnswered()) << err();
    EXPECT_EQ(w, 0x1234) << "a word of the other drive was read";
}

TEST_F(DriveGate, AListGoesOnWithTheDriveItBeganWith)
{
    std::uint16_t w = 0;
    newHold();
    // A list in a hold of its own asks who answers at its start: the cable may have moved in the
    // pause before it, with no traffic to tell.
    anotherDrive();
    {
        const ExchangesFor list(ExchangesFor::kFirstToAnswer);
        ASSERT_TRUE(comm.ReadRegs(kStation, kRegister, &w, 1)) << err();
        EXPECT_EQ(seen(), "67 03@0000 03@0406 ");
        ASSERT_TRUE(list.bound());
        EXPECT_EQ(list.drive().firmware, kFirmware + 10);
    }
    meantDriveBack();
    newHold();
    ASSERT_TRUE(comm.Identify(kStation, meant)) << err();
    sent();
    const ExchangesFor list(ExchangesFor::kFirstToAnswer);
    // Asked in this very hold already: the list takes that drive without asking again.
    ASSERT_TRUE(comm.ReadRegs(kStation, kRegister, &w, 1)) << err();
    EXPECT_EQ(seen(), "03@0406 ");
    ASSERT_TRUE(list.bound());
    EXPECT_EQ(list.drive(), meant);
    // A break inside the list, another drive after it: the list stops there.
    drive.injectFault(DriveFault::Silence);
    EXPECT_FALSE(comm.ReadRegs(kStation, kRegister, &w, 1));
    anotherDrive();
    EXPECT_FALSE(comm.WriteReg(kStation, kRegister, 3));
    EXPECT_TRUE(comm.AnotherAnswered());
    EXPECT_EQ(drive.image().read(kRegister), 0);
}

TEST_F(DriveGate, APollsChoiceOfWhatItReadsNextIsNotAskedAtEveryHold)
{
    std::uint16_t w = 0;
    for (int round = 0; round < 3; ++round) {
        newHold();
        const ExchangesFor poll(meant, nullptr, ExchangesFor::Use::Polls);
        ASSERT_TRUE(comm.WriteReg(kStation, 0x0004, std::uint16_t(round))) << err();
        ASSERT_TRUE(comm.ReadRegs(kStation, 0x0004, &w, 1)) << err();
    }
    EXPECT_EQ(seen(), "06@0004 03@0004 06@0004 03@0004 06@0004 03@0004 ");
}

TEST_F(DriveGate, AnUnlockOwesTheLockToTheDriveItsExchangesAreFor)
{
    std::vector<std::pair<DriveIdentity, std::string>> told;
    P208Unlock::SetLockDebts({[&](const DriveIdentity& d, P208Unlock::Closing) { told.emplace_back(d, "opened"); },
                              [&](const DriveIdentity& d) { told.emplace_back(d, "left open"); },
                              [&](const DriveIdentity& d) { told.emplace_back(d, "shut"); }});
    const DriveCodes codes{0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666};
    drive.setDriveCodes(codes);
    newHold();
    {
        const ExchangesFor bound(meant);
        P208Unlock unlock(comm, kStation, P208Unlock::Opening::BothCodes, P208Unlock::Closing::ClosingCode, codes);
        ASSERT_TRUE(unlock.open()) << err();
        drive.loseWrites(P208Unlock::kRegister, codes.closing, 1);
        EXPECT_FALSE(unlock.close());
    }
    // Another drive in the place of the meant one is never opened, so nothing is owed for it.
    newHold();
    anotherDrive();
    {
        const ExchangesFor bound(meant);
        P208Unlock unlock(comm, kStation, P208Unlock::Opening::BothCodes, P208Unlock::Closing::ClosingCode, codes);
        EXPECT_FALSE(unlock.open());
    }
    P208Unlock::SetLockDebts({});
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], std::make_pair(meant, std::string("opened")));
    EXPECT_EQ(told[1], std::make_pair(meant, std::string("left open")));
}

} // namespace
