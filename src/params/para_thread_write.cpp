// The commands that write to the drive, and the keypad block commands.
#include <chrono>
#include <cstring>
#include <thread>

#include "link_globals.h"
#include "para_thread.h"
#include "para_thread_holds.h"
#include "para_thread_texts.h"
#include "para_workspace.h"
#include "port_lock.h"
#include "torvel_comm.h"

namespace {

// Register address of a record: group in the high byte, number in the low one, so P3-05 gives (3
// << 8) + 5 = 0x0305.
constexpr std::uint16_t paraAddress(const CParaInfo& r)
{
    return std::uint16_t((r.Para_Gp << 8) + r.Para_No);
}

// True only for 0x0300, 0x0301 and 0x0302 (station, baud and protocol): writing one of these
// changes how the drive answers from then on.
bool isLinkSetting(std::uint16_t address)
{
    return address >= kStationRegister && address <= kStationRegister + 2;
}

// Blocks the worker thread for kKpdSelectPauseMs (100 ms) before the next exchange with the
// keypad.
void pauseAfterSelect() { std::this_thread::sleep_for(std::chrono::milliseconds(kKpdSelectPauseMs)); }

} // namespace

// Clamps an out-of-range inertia type to 2 and watt code to 6, and records each clamp in the
// model's comment.
void Check_ModelInfo(ModelInfo& model)
{
    // Compared unsigned: a word with the top bit set is out of range, not below it.
    if (model.JType > 2) {
        model.JType = 2;
        // Replaces the whole comment, so a loaded comment such as "Load from KeyPad" becomes "J
        // Err !".
        Set_Model_Text(model.Comment, sizeof model.Comment, QByteArrayLiteral("J Err !"));
    }
    if (model.WattCode > 6) {
        model.WattCode = 6;
        // Appends rather than replaces: with both codes bad the comment reads "J Err !Watt Err !",
        // cut to the field's size minus one.
        const QByteArray comment = QByteArray(model.Comment) + "Watt Err !";
        Set_Model_Text(model.Comment, sizeof model.Comment, comment);
    }
}

void CParaThread::Write_One_Para()
{
    // The lambda works on these copies, not on Grp and Idx read again when it runs.
    const int g = Grp, p = Idx;
    guardedRun(
        [this, g, p] {
            LockHold lock(*this, ExchangesFor::Use::Writes);
            requireDrive(ParaText::get(16, "Not Torv-B Driver ! Can't W !"));
            const CParaInfo& r = record(g, p);
            const std::uint16_t address = paraAddress(r);
            const auto value = std::uint16_t(r.Get_Val());
            bool reset = false;
            // A write to P2-08 is a reset when its value is the reset code, or the second reset
            // code while the register already reads the arming code; short-circuiting means the
            // register is read back only in that second case.
            if (address == kP208Register) {
                const DriveCodes& c = codes();
                reset = value == c.reset || (value == c.secondReset && readReg(kP208Register) == c.resetArming);
            }
            if (reset) {
                // The reset goes through comm_.WriteReg directly rather than writeReg, so a failed
                // reply does not raise by itself and its exception code can be inspected.
                checkStop();
                if (!comm_.WriteReg(std::uint8_t(nSta.load()), address, value)) {
                    linkErr_ = sErrMsg.get();
                    // Exception code 0x29 alone is reported (with its servo-on text); any other
                    // failure is taken as a completed reset.
                    if (comm_.Get_ExceptCode() == kServoOnException)
                        throw ParaThreadError("0x29:" + ParaText::get(24, "Can't Reset Parameters while Servo ON !"));
                    // Otherwise the drive answered at its default link settings: the reset is done.
                }
            }
            else {
                try {
                    // A failed write is raised again with the parameter's own text, e.g. group 3,
                    // number 0 gives "P3-0 Write Error ! ".
                    writeReg(address, value);
                }
                catch (const ParaThreadError&) {
                    throw ParaThreadError(ParaText::writeError(r.Para_Gp, r.Para_No));
                }
                // The drive answered at its old station and now answers at the new one, whether or
                // not the user has the PC follow it: what is bound to it or owed to it goes along.
                if (address == kStationRegister)
                    lock.moveStation(value);
            }
            // Messages go out in this order: the write itself, then a reset note, then a link
            // note; P2-08 is not a link register, so one write never posts both of the last two.
            postOnly(kParaWritten, Para_Msg_Pos(g, p));
            if (reset)
                postOnly(kParaDriveReset, Para_Msg_NoValue(r.Para_No, value));
            if (isLinkSetting(address))
                postOnly(kParaLinkWritten, Para_Msg_NoValue(r.Para_No, value));
        },
        0,
        [this](const QString& why) {
            // The failure text is the title, a blank line, the reason, a blank line and whatever
            // link error was recorded.
            return ParaText::get(15, "Write 1 Para Error !") + "\n\n" + why + "\n\n" + linkErr_;
        });
}

// Walks every loaded group and record and writes only those marked modified, one register per
// record, stopping at the first failure.
void CParaThread::Write_Para_to_Drv()
{
    guardedRun(
        [this] {
            LockHold lock(*this, ExchangesFor::Use::Writes);
            for (int g = 0; g < nGroupNo; ++g) {
                // With write mode 1 the editor is told to show each group's page before that
                // group's records are written.
                if (nWriteMode == 1)
                    showGroupPage(g);
                for (int p = 0; p < nGroupCap[g]; ++p) {
                    const CParaInfo& r = record(g, p);
                    if (!r.Is_Modify())
                        continue;
                    const std::uint16_t address = paraAddress(r);
                    const auto value = std::uint16_t(r.Get_Val());
                    try {
                        // Unlike the single write, this failure text also carries linkErr_.
                        writeReg(address, value);
                    }
                    catch (const ParaThreadError&) {
                        throw ParaThreadError(ParaText::writeError(r.Para_Gp, r.Para_No) + linkErr_);
                    }
                    if (isLinkSetting(address)) {
                        // The drive takes the new setting after its reply; later writes follow it.
                        if (address == kStationRegister) {
                            // The station, baud or protocol global is updated so that the reopened
                            // port, and every later write in the loop, uses the setting the drive
                            // has just taken.
                            nSta = value;
                            lock.moveStation(value);
                        }
                        else if (address == kStationRegister + 1)
                            nBaud = value;
                        else
                            nProtocol = value;
                        // The port is closed and reopened with the new settings; if it cannot
                        // reopen, the loop stops with this parameter's text and the link error.
                        comm_.ClosePort();
                        if (!comm_.OpenPort(nPort, nBaud, nProtocol)) {
                            linkErr_ = sErrMsg.get();
                            throw ParaThreadError(ParaText::writeError(r.Para_Gp, r.Para_No) + linkErr_);
                        }
                    }
                    postOnly(kParaWritten, Para_Msg_Pos(g, p));
                }
            }
            // Posted only when every modified record has been written; the lock is then given back
            // before the lambda returns.
            postOnly(kParaAllWritten, 0);
            lock.release();
        },
        0, [](const QString& why) { return ParaText::get(17, "Write Para Error !") + "\n\n" + why; });
}

void CParaThread::keypadSelect()
{
    // Selects keypad block KpdBlock; a failed write raises here, before the pause.
    writeReg(kKpdSelectRegister, KpdBlock);
    pauseAfterSelect();
}

// Lays a block out as: marker 0x5A5A at 0, the word 1 at 1, inertia type and watt code at 2 and 3,
// five group lengths at 4..8, two name characters at 0x000F and 0x0010, then values packed group
// after group from 0x0100.
void CParaThread::Write_Para_to_KeyPad()
{
    guardedRun(
        [this] {
            LockHold lock(*this, ExchangesFor::Use::Writes);
            // A block is a keypad's: a drive would take these words as parameter writes.
            const std::uint32_t id = deviceId();
            // The device is identified before anything is selected or written.
            if (id != kKeypadNamedId && id != kKeypadId)
                throw ParaThreadError(ParaText::get(4, "The Device connected is Not KeyPad !"));
            keypadSelect();
            writeReg(kKpdMarkerRegister, kKpdMarker);
            // The reading side refuses a block whose word 1 is not 1.
            writeReg(0x0001, 1);
            writeReg(0x0002, WorkModelInfo.JType);
            writeReg(0x0003, WorkModelInfo.WattCode);
            // A group's length is its last record's number plus one, and 0 for a group that is not
            // loaded or is empty; e.g. a group 0 ending at P0-20 gives 21.
            int length[kKpdGroups] = {};
            for (int g = 0; g < kKpdGroups; ++g) {
                if (g < nGroupNo && nGroupCap[g] > 0)
                    length[g] = record(g, nGroupCap[g] - 1).Para_No + 1;
                writeReg(std::uint16_t(kKpdLengthRegister + g), std::uint16_t(length[g]));
            }
            // Each name character is sign-extended to a word (0x41 stays 0x0041, 0xC4 becomes
            // 0xFFC4); the read side keeps only the low byte, so the character comes back
            // unchanged.
            writeReg(kKpdNameRegister, std::uint16_t(std::int16_t(std::int8_t(WorkModelInfo.KpName[0]))));
            writeReg(kKpdNameRegister + 1, std::uint16_t(std::int16_t(std::int8_t(WorkModelInfo.KpName[1]))));
            int base = kKpdValueBase;
            // At most the first five groups fit in a block; any further loaded groups are not
            // written.
            for (int g = 0; g < kKpdGroups && g < nGroupNo; ++g) {
                showGroupPage(g);
                for (int p = 0; p < nGroupCap[g]; ++p) {
                    const CParaInfo& r = record(g, p);
                    try {
                        // A value lies at the group's base plus its parameter number, so gaps in
                        // the numbering leave words unwritten.
                        writeReg(std::uint16_t(base + r.Para_No), std::uint16_t(r.Get_Val()));
                    }
                    catch (const ParaThreadError&) {
                        throw ParaThreadError(ParaText::writeError(r.Para_Gp, r.Para_No) + linkErr_);
                    }
                    postOnly(kParaWritten, Para_Msg_Pos(g, p));
                }
                // With group 0 of length 21, group 1's values start at 0x0100 + 21 = 0x0115; the
                // read side advances the same way.
                base += length[g];
            }
            postOnly(kParaAllWritten, 0);
            lock.release();
        },
        0, [](const QString& why) { return ParaText::get(18, "Write KeyPad Error !") + "\n\n" + why; });
}

// Reads a block laid out as the write command stores it into NewModelInfo and the workspace
// records, checking the marker, word 1 and every length before any record is changed.
void CParaThread::Read_Para_from_KeyPad()
{
    guardedRun(
        [this] {
            LockHold lock(*this);
            const std::uint32_t id = deviceId();
            if (id != kKeypadNamedId && id != kKeypadId)
                throw ParaThreadError(ParaText::get(4, "Not KeyPad ! Can't Read !"));
            keypadSelect();
            if (readReg(kKpdMarkerRegister) != kKpdMarker)
                throw ParaThreadError(ParaText::get(11, "No Data in Block ") + QString::number(KpdBlock) + " !");
            const QString notOurs = ParaText::get(12, "Data is not for Torv-B driver !");
            // Word 1 must be 1, the value the write command stores there.
            if (readReg(0x0001) != 1)
                throw ParaThreadError(notOurs);
            NewModelInfo.JType = readReg(0x0002);
            NewModelInfo.WattCode = readReg(0x0003);
            const std::uint16_t first = readReg(kKpdNameRegister), second = readReg(kKpdNameRegister + 1);
            // Only the low byte of each word is a character; the trailing NUL is not passed on,
            // since the byte array takes two bytes.
            const char name[] = {char(first & 0xFF), char(second & 0xFF), '\0'};
            Set_Model_Text(NewModelInfo.KpName, sizeof NewModelInfo.KpName, QByteArray(name, 2));
            Set_Model_Text(NewModelInfo.Comment, sizeof NewModelInfo.Comment,
                           ParaText::get(13, "Load from KeyPad").toLatin1());
            // Out-of-range codes from the block are clamped here, with the clamp noted in the
            // comment.
            Check_ModelInfo(NewModelInfo);
            int length[kKpdGroups] = {};
            for (int g = 0; g < kKpdGroups; ++g) {
                // A length read back can be anything up to 65535; anything above 256 is refused.
                length[g] = readReg(std::uint16_t(kKpdLengthRegister + g));
                // The block's own lengths decide where each value lies: bounded like every count.
                if (!Para_Count_Valid(length[g]))
                    throw ParaThreadError(notOurs);
            }
            // A parameter beyond its group's length would be read from another group's words.
            for (int g = 0; g < nGroupNo && g < kKpdGroups; ++g)
                for (int p = 0; p < nGroupCap[g]; ++p)
                    if (record(g, p).Is_Visible() && record(g, p).Para_No >= length[g])
                        throw ParaThreadError(notOurs);
            // Only visible records are set: a hidden record keeps its value even though its word
            // is in the block.
            int base = kKpdValueBase;
            for (int g = 0; g < nGroupNo && g < kKpdGroups; ++g) {
                for (int p = 0; p < nGroupCap[g]; ++p) {
                    CParaInfo& r = record(g, p);
                    if (!r.Is_Visible())
                        continue;
                    r.Set_Val(readReg(std::uint16_t(base + r.Para_No)));
                    postOnly(kParaValueSet, Para_Msg_Pos(g, p));
                }
                base += length[g];
            }
            // The port lock is given back before the loaded message goes out.
            lock.release();
            postOnly(kParaValuesLoaded, 0);
        },
        1, [](const QString& why) { return why; });
}
