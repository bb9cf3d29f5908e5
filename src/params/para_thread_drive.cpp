// The commands that read layouts and values from the drive and the description table, and the
// compare with the drive.
#include <optional>

#include "file_obj.h"
#include "link_globals.h"
#include "para_thread.h"
#include "para_thread_holds.h"
#include "para_thread_texts.h"
#include "para_workspace.h"
#include "port_lock.h"
#include "torvel_comm.h"

namespace {

// Passed as the last argument of guardedRun where a failure's own text is to be shown as it is,
// with no heading put before it.
QString same(const QString& text) { return text; }

constexpr std::uint16_t paraAddress(const CParaInfo& r)
{
    // The group goes in the high byte and the number in the low byte. For example, group 3 and
    // number 12 give 0x030C, which is 780.
    return std::uint16_t((r.Para_Gp << 8) + r.Para_No);
}

// Text 0 is shared by every refusal of a group count or a group number in this file.
QString groupLimitText() { return ParaText::get(0, "Para Group No. > Limit !"); }

} // namespace

void CParaThread::readDriveModel(const QString& comment)
{
    std::uint16_t words[2] = {0, 0};
    // This reads two consecutive registers starting at kModelRegister. The first becomes JType and
    // the second WattCode.
    readRegs(kModelRegister, words, 2);
    NewModelInfo.JType = words[0];
    NewModelInfo.WattCode = words[1];
    // The comment goes in as Latin-1, and Set_Model_Text is given each field's size. The keypad
    // name is set to two spaces.
    Set_Model_Text(NewModelInfo.Comment, sizeof NewModelInfo.Comment, comment.toLatin1());
    Set_Model_Text(NewModelInfo.KpName, sizeof NewModelInfo.KpName, QByteArrayLiteral("  "));
}

void CParaThread::Read_Config_from_Drv()
{
    guardedRun(
        [this] {
            // The lock is held for the whole read. It is released by hand before the final post,
            // so the editor hears of the end only once the port is free.
            LockHold lock(*this);
            requireDrive(ParaText::get(9, "Not Torvel-B Driver ! Can't Read !"), false);
            // Hidden parameters are opened only when hiddenParams_ is set. unlock.close() shuts
            // them again before the lock goes.
            UnlockHold unlock(*this, hiddenParams_);
            // Register 0 holds the parameter version, read as a signed value.
            nParaVer = std::int16_t(readReg(0x0000));
            const std::uint16_t counts = readReg(kGroupCountRegister);
            const int visible = counts & 0xFF;
            // The low byte counts the visible groups and the high byte the hidden ones. For
            // example, 0x0307 gives 7 visible groups, and 10 in all when hidden parameters are
            // wanted.
            const int groups = visible + (hiddenParams_ ? counts >> 8 : 0);
            // A count the workspace cannot take ends the read before any group is selected.
            if (!Set_Group_Counts(visible, groups))
                throw ParaThreadError(groupLimitText());
            for (int g = 0; g < nGroupNo; ++g) {
                // The group select must be written first, because the size and configuration read
                // next answer for the selected group.
                writeReg(kGroupSelectRegister, std::uint16_t(g));
                // The size is read as signed, so a count that comes back negative makes the inner
                // loop run zero times.
                const int count = std::int16_t(readReg(kGroupSizeRegister));
                groupBegins(g, count);
                // Only visible records are stored, packed by position. For example, numbers 0, 1
                // and 2 with 1 hidden put number 2 at position 1.
                int position = 0;
                for (int no = 0; no < count; ++no) {
                    // The configuration address uses the same group-high, number-low form as
                    // paraAddress.
                    TmpParaInfo.Set_Config(readCfg(std::uint16_t((g << 8) + no)));
                    if (!TmpParaInfo.Is_Visible())
                        continue;
                    // The drive's own number is kept, so later value reads go to the right
                    // register even though the record sits at a packed position.
                    TmpParaInfo.Set_Idx(g, no);
                    keepConfigValue(TmpParaInfo);
                    record(g, position) = TmpParaInfo;
                    postOnly(kParaConfigured, Para_Msg_Pos(g, position));
                    ++position;
                }
                // Later loops run up to this count of visible records, not up to the drive's group
                // size.
                nGroupCap[g] = position;
            }
            unlock.close();
            lock.release();
            postOnly(kParaConfigRead, 0);
        },
        0, same);
}

void CParaThread::Read_Para_from_Drv()
{
    guardedRun(
        [this] {
            LockHold lock(*this);
            // Only a drive of this series is ever sent the unlock codes.
            requireDrive(ParaText::get(9, "Not Torv-B Driver ! Can't Read !"));
            UnlockHold unlock(*this, hiddenParams_);
            // The model words and texts are refreshed in the same locked session as the values.
            readDriveModel(ParaText::get(10, "Load from Torv-B Drv"));
            for (int g = 0; g < nGroupNo; ++g) {
                for (int p = 0; p < nGroupCap[g]; ++p) {
                    CParaInfo& r = record(g, p);
                    if (!r.Is_Visible())
                        continue;
                    // The raw register word passes through keptWord with its record before it is
                    // stored.
                    r.Set_Val(keptWord(r, readReg(paraAddress(r))));
                    postWait(kParaValueSet, Para_Msg_Pos(g, p));
                }
            }
            unlock.close();
            lock.release();
            postOnly(kParaValuesLoaded, 0);
        },
        1, same);
}

void CParaThread::Load_Config_from_DB()
{
    guardedRun(
        [this] {
            int visible = 0, hidden = 0;
            // Each source gives a visible and a hidden group count. A keypad source has no hidden
            // groups, and the fallback case uses 5 and 3.
            switch (nParaSource) {
            case kSourceDrive: {
                LockHold lock(*this);
                requireDrive(ParaText::get(9, "Not Torv-B Driver ! Can't Read !"));
                // Shut again even with the engineering flag set: this is only a look at the counts.
                UnlockHold unlock(*this, false);
                const std::uint16_t counts = readReg(kGroupCountRegister);
                visible = counts & 0xFF;
                hidden = counts >> 8;
                break;
            }
            case kSourceParFile: {
                CFileObj file(FileName);
                // A parameter file source takes its counts from the file header and refuses a
                // header that failed to initialise.
                if (!file.bInitOk)
                    throw ParaThreadError(ParaText::get(100, "Load Parameter File Init Failed !"));
                visible = file.VisibleGroupNo;
                hidden = file.HiddenGroupNo;
                break;
            }
            case kSourceKeypad: visible = kKpdGroups; break;
            case kSourceConversion: visible = nOldGroupNo; hidden = 2; break;
            default: visible = 5; hidden = 3; break;
            }
            // This is the index of the last group loaded. For example, 5 visible and 3 hidden give
            // 7 with hidden parameters wanted, and 4 otherwise.
            int lastGroup = visible - 1;
            if (hiddenParams_ && nParaSource != kSourceKeypad)
                lastGroup += hidden;
            // Both limits are checked, because with hidden groups left out lastGroup alone would
            // not bound the visible count.
            if (lastGroup >= kMaxParaGroups || visible > kMaxParaGroups)
                throw ParaThreadError(groupLimitText());
            if (rows_.empty())
                throw ParaThreadError(ParaText::get(101, "No rows of the version in Para_Cfg !"));

            // First pass: rows per group, bounded before anything is made room for.
            nParaVer = rows_.front().version;
            ParaGroupCounts counts{};
            int loaded = 0;
            // The loop relies on rows_ being ordered by group. The first row past lastGroup ends
            // the count, and every row after it is ignored.
            for (const auto& row : rows_) {
                if (row.group > lastGroup)
                    break;
                // A negative group is refused here, so counts is never indexed out of range.
                if (row.group < 0 || row.group >= kMaxParaGroups)
                    throw ParaThreadError(groupLimitText());
                if (++counts[row.group] > kMaxParasPerGroup)
                    throw ParaThreadError(groupLimitText());
                // After the loop this holds one more than the group of the last row counted.
                loaded = row.group + 1;
            }
            // The visible count is cut to the groups that have rows. For example, 5 visible groups
            // but rows only for groups 0–2 give Set_Group_Counts(3, 3).
            if (!Set_Group_Counts(std::min(visible, loaded), loaded))
                throw ParaThreadError(groupLimitText());

            // Second pass: every group in order (an empty one too, so the editor's group count
            // follows), the visible rows stored.
            std::size_t at = 0;
            // The cursor at carries over from group to group and takes rows only while their group
            // equals g. Rows of each group must therefore be contiguous.
            for (int g = 0; g < nGroupNo; ++g) {
                groupBegins(g, counts[g]);
                int position = 0;
                for (; at < rows_.size() && rows_[at].group == g; ++at) {
                    const auto& row = rows_[at];
                    TmpParaInfo.Set_Config(row.conf);
                    // Records from the table start with value 0 until values are loaded.
                    TmpParaInfo.Set_Val(0);
                    if (!TmpParaInfo.Is_Visible())
                        continue;
                    // The record keeps its table number, not its packed position.
                    TmpParaInfo.Set_Idx(g, row.number);
                    record(g, position) = TmpParaInfo;
                    postWait(kParaConfigured, Para_Msg_Pos(g, position));
                    ++position;
                }
                nGroupCap[g] = position;
            }
            postOnly(kParaLayoutLoaded, 0);
        },
        0, same);
}

void CParaThread::Read_One_Para()
{
    // The selection is copied before the run, so the lambda uses fixed indices.
    const int g = Grp, p = Idx;
    // An index that is out of range, or a record that is not visible, ends the command silently
    // with no post.
    if (g < 0 || g >= kMaxParaGroups || p < 0 || std::size_t(p) >= pParaInfo[g].size()
        || !pParaInfo[g][std::size_t(p)].Is_Visible())
        return;
    guardedRun(
        [this, g, p] {
            LockHold lock(*this);
            requireDrive(ParaText::get(9, "Not Torv-B Driver ! Can't Read !"));
            CParaInfo& r = record(g, p);
            // No unlock is opened for this single read.
            r.Set_Val(keptWord(r, readReg(paraAddress(r))));
            postOnly(kParaValueSet, Para_Msg_Pos(g, p));
        },
        0, [](const QString& why) { return ParaText::get(19, "Read 1 Para Error !") + "\n\n" + why; });
}

void CParaThread::Compare_Para_with_Drv()
{
    guardedRun(
        [this] {
            // The unlock is a write: who answers is asked before anything goes out.
            LockHold lock(*this, ExchangesFor::Use::Writes);
            requireDrive(ParaText::get(9, "Not Torv-B Driver ! Can't Read !"));
            UnlockHold unlock(*this, hiddenParams_);
            readDriveModel(ParaText::get(10, "Load from Torv-B Drv"));
            // The receiver is told the compare begins before any item is sent.
            postWait(kParaCmpBegins, 0);
            for (int g = 0; g < nGroupNo; ++g) {
                for (int p = 0; p < nGroupCap[g]; ++p) {
                    const CParaInfo& r = record(g, p);
                    if (!r.Is_Visible())
                        continue;
                    const std::uint16_t word =
                        keptWord(r, readReg(paraAddress(r)));
                    // The stored record stays unchanged. The drive's value goes only into the
                    // shared TmpParaInfo copy, which the next item overwrites.
                    TmpParaInfo = r;
                    TmpParaInfo.Set_Val(word);
                    postWait(kParaCmpItem, Para_Msg_Pos(g, p));
                }
            }
            unlock.close();
            lock.release();
            postOnly(kParaCmpDone, 0);
        },
        0, same);
}
