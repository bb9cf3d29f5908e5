// The scoped P2-08 unlock and the scoped port-lock hold against the simulated drive: the codes
// come from DriveCodes.ini, nothing is written without it, and the guard is shut on every way out.
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "link_fixture.h"
#include "number_text.h"
#include "p208_unlock.h"
#include "port_lock.h"

namespace {

// The six codes the simulated drive accepts; the cases below expect 0x5A01 and 0x5A02 as the two
// opening codes and 0x0077 as the closing code written to P2-08.
const DriveCodes kCodes{0x5A01, 0x5A02, 0x0077, 0x5A10, 0x5A11, 0x5A12};

struct P208UnlockTest : LinkFixture {
    void SetUp() override
    {
        // The base SetUp must run first: it starts the simulated drive and maps Com1 to its
        // pseudo-terminal, which connect() then opens at baud code 1, protocol 0.
        LinkFixture::SetUp();
        drive.setDriveCodes(kCodes);
        connect(1, 0);
    }
    // The values written to P2-08, in order.
    std::vector<int> p208Writes()
    {
        // sent() clears what it returns, so each call yields only the P2-08 writes since the
        // previous call.
        const auto got = sent();
        const std::string s(got.begin(), got.end());
        std::vector<int> out;
        // Each match is a single-register write (function 06) to 0208 at station 01, and the next
        // four hex digits are the value: ":010602085A01..." gives 0x5A01. The search restarts one
        // past the match so a frame is counted once.
        for (std::size_t at = s.find(":01060208"); at != std::string::npos; at = s.find(":01060208", at + 1))
            out.push_back(std::stoi(s.substr(at + 9, 4), nullptr, 16));
        return out;
    }
};

TEST_F(P208UnlockTest, WithoutDriveCodesIniNothingIsWritten)
{
    // A fresh empty directory, so LoadDriveCodes finds no DriveCodes.ini there.
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    {
        P208Unlock unlock(comm, 1, P208Unlock::Opening::BothCodes, P208Unlock::Closing::ClosingCode,
                          LoadDriveCodes(empty.path()));
        EXPECT_FALSE(unlock.hasCodes());
        EXPECT_FALSE(unlock.open());
        EXPECT_EQ(sErrMsg.get(), DriveCodesMissingText());
        EXPECT_TRUE(sErrMsg.get().contains("DriveCodes.ini"));
        EXPECT_FALSE(unlock.close());
    }
    EXPECT_TRUE(p208Writes().empty());  // no zeros in place of the codes
}

TEST_F(P208UnlockTest, EachSequenceOpensAndShuts)
{
    using O = P208Unlock::Opening;
    using C = P208Unlock::Closing;
    struct Case {
        const char* what;
        O opening;
        C closing;
        std::vector<int> writes;
    } cases[] = {
        {"zeroing, system information", O::BothCodes, C::ClosingCode, {0x5A01, 0x5A02, 0x0077}},
        {"scope channels", O::BothCodes, C::ClosingThenSecond, {0x5A01, 0x5A02, 0x0077, 0x5A02}},
        {"parameter worker", O::BothCodes, C::ZeroThenSecond, {0x5A01, 0x5A02, 0x0000, 0x5A02}},
        {"auto-tuning control", O::FirstCode, C::ClosingCode, {0x5A01, 0x0077}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            P208Unlock unlock(comm, 1, c.opening, c.closing, kCodes);
            ASSERT_TRUE(unlock.open()) << err();
            // Only the BothCodes opening unlocks the drive; with FirstCode alone it stays locked.
            EXPECT_EQ(drive.unlocked(), c.opening == O::BothCodes);
        }  // shut by the end of the scope
        EXPECT_EQ(p208Writes(), c.writes);
        EXPECT_FALSE(drive.unlocked());
    }
}

TEST_F(P208UnlockTest, AnExceptionOrAnEarlyReturnStillShutsTheGuard)
{
    // Neither way out calls close(), so only the guard's destructor can write the closing code.
    auto work = [this](bool raise) {
        P208Unlock unlock(comm, 1, P208Unlock::Opening::BothCodes, P208Unlock::Closing::ClosingCode, kCodes);
        if (!unlock.open())
            return false;
        if (raise)
            throw std::runtime_error("failed in between");
        return false;  // an early return before close()
    };
    EXPECT_THROW(work(true), std::runtime_error);
    EXPECT_EQ(p208Writes(), (std::vector<int>{0x5A01, 0x5A02, 0x0077}));
    EXPECT_FALSE(drive.unlocked());
    EXPECT_FALSE(work(false));
    EXPECT_EQ(p208Writes(), (std::vector<int>{0x5A01, 0x5A02, 0x0077}));
    EXPECT_FALSE(drive.unlocked());
}

TEST_F(P208UnlockTest, AFailedWriteInsideKeepsItsTextAndTheGuardIsShut)
{
    drive.refuse(0x040A, 0x04);
    {
        P208Unlock unlock(comm, 1, P208Unlock::Opening::BothCodes, P208Unlock::Closing::ClosingCode, kCodes);
        ASSERT_TRUE(unlock.open());
        EXPECT_FALSE(comm.WriteReg(1, 0x040A, 7));
    }
    // Read after the destructor's closing write, so this checks that the failure text of the
    // refused write is still set.
    const QString failure = sErrMsg.get();
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_EQ(p208Writes(), (std::vector<int>{0x5A01, 0x5A02, 0x0077}));
    EXPECT_FALSE(drive.unlocked());
    // A refused unlock write is followed by the closing too: it may have reached the drive.
    drive.clearFaults();
    // Every write to P2-08 is now refused: open() stops after the first code, yet the closing code
    // still follows it.
    drive.refuse(0x0208, 0x04);
    {
        P208Unlock unlock(comm, 1, P208Unlock::Opening::BothCodes, P208Unlock::Closing::ClosingCode, kCodes);
        EXPECT_FALSE(unlock.open());
    }
    EXPECT_EQ(p208Writes(), (std::vector<int>{0x5A01, 0x0077}));
}

TEST_F(P208UnlockTest, KeptOpenOnPurposeAndClosedTwiceOnRequest)
{
    {
        P208Unlock unlock(comm, 1, P208Unlock::Opening::BothCodes, P208Unlock::Closing::ZeroThenSecond, kCodes);
        // With keepOpen() neither close() nor the destructor writes anything, so only the two
        // opening codes appear and the drive stays unlocked.
        unlock.keepOpen();
        ASSERT_TRUE(unlock.open());
        EXPECT_TRUE(unlock.close());
    }
    EXPECT_EQ(p208Writes(), (std::vector<int>{0x5A01, 0x5A02}));
    EXPECT_TRUE(drive.unlocked());
    {
        P208Unlock unlock(comm, 1, P208Unlock::Opening::BothCodes, P208Unlock::Closing::ClosingCode, kCodes);
        ASSERT_TRUE(unlock.open());
        EXPECT_TRUE(unlock.close());
        // Each close() call writes the closing code again, giving the second 0x0077.
        EXPECT_TRUE(unlock.close());
    }
    EXPECT_EQ(p208Writes(), (std::vector<int>{0x5A01, 0x5A02, 0x0077, 0x0077}));
}

TEST(PortLockHold, GivesTheLockBackOnceOnEveryWayOut)
{
    // bOnLine is shared by the whole process, so it is saved here and put back at the end.
    const bool wasOnLine = bOnLine;
    bOnLine = false;  // the lock refuses at once
    {
        // With the default refusal mode a refused hold only reports held() as false and leaves the
        // lock count at zero.
        PortLockHold hold(0x202);
        EXPECT_FALSE(hold.held());
        EXPECT_EQ(nComLockCount, 0);
    }
    try {
        PortLockHold hold(0x202, PortLockHold::Refusal::Throw);
        ADD_FAILURE() << "a refusal is thrown";
    } catch (const TextError& e) {
        // A thrown refusal carries the same text that was set in sErrMsg.
        EXPECT_EQ(e.text(), sErrMsg.get());
        EXPECT_TRUE(e.text().contains("Off-Line"));
    }
    EXPECT_EQ(nComLockCount, 0);
    bOnLine = wasOnLine;
}

} // namespace
