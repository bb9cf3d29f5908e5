/*
 * Dispatches the parameter worker's commands and holds the helpers they share, plus the operations
 * the editor calls on its own thread. The editor sets target, query, group and position, file,
 * drive and block, then the command. runCommand takes a snapshot of the engineering flag, clears
 * the last link text, takes the checked drive and calls the command. Register helpers test for a
 * stop first and turn a link failure into ParaThreadError. guardedRun turns that error into a
 * kParaFailed post, while a stop posts nothing. The GUI-thread operations hold the port lock under
 * kOwnerId and return false, with sErrMsg prefixed by their heading.
 */
#include "para_thread.h"

#include <QMetaObject>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "god_mode.h"
#include "p208_unlock.h"
#include "link_globals.h"
#include "para_thread_holds.h"
#include "para_thread_texts.h"
#include "para_workspace.h"
#include "port_lock.h"
#include "torvel_comm.h"

std::atomic<int> nShowGroupNo{0};
GuardedText sCvtReason;

namespace {

// The station is read from nSta on every exchange, so a change takes effect at the next register
// call.
std::uint8_t station() { return std::uint8_t(nSta.load()); }

} // namespace

// Codes come from LoadDriveCodes and may be absent. Only codes() fails on that, raising when a
// command needs them.
CParaThread::CParaThread(CTorvel_COMM& comm) : CParaThread(comm, LoadDriveCodes()) {}

CParaThread::CParaThread(CTorvel_COMM& comm, std::optional<DriveCodes> codes)
    : comm_(comm), codes_(codes)
{
}

CParaThread::~CParaThread() { shutdownForDestruction(); }

void CParaThread::SetTarget(QObject* window, ParaEditorView* view)
{
    setTarget(window);
    window_ = window;
    view_ = view;
}

void CParaThread::SetQuery(std::vector<torvel::ParaCfgRow> rows) { rows_ = std::move(rows); }

void CParaThread::SetPara(int group, int position)
{
    Grp = group;
    Idx = position;
}

void CParaThread::SetFileName(const QString& fileName) { FileName = fileName; }

void CParaThread::SetDrive(const DriveIdentity& drive)
{
    std::lock_guard lock(driveMutex_);
    checked_ = drive;
}

// exchange empties checked_, so one SetDrive binds exactly one command.
DriveIdentity CParaThread::takeDrive()
{
    std::lock_guard lock(driveMutex_);
    return std::exchange(checked_, DriveIdentity{});
}

void CParaThread::Stop()
{
    setCommand(0);
    requestStop();
}

void CParaThread::runCommand(int command)
{
    // The engineering flag may be switched while a command runs; every step of one command must
    // agree on the groups it takes and on whether P2-08 is shut at its end.
    hiddenParams_ = GodMode.Is_Hidden();
    BusyCmd = command;
    // A failure reports the link's text of its own command only, never one left by an earlier run.
    linkErr_.clear();
    // The check's drive binds this command only: a later one no check guarded (a value typed and
    // written, a re-read) goes to the drive connected then.
    listDrive_ = takeDrive();
    switch (command) {
    case 1: Read_Config_from_Drv(); break;
    case 2: Read_Para_from_Drv(); break;
    case 4: Load_Config_from_DB(); break;
    case 5: Load_Config_from_ParFile(); break;
    case 8: Write_One_Para(); break;
    case 9: Write_Para_to_Drv(); break;
    case 10: Read_One_Para(); break;
    case 11: Load_Para_from_ParFile(); break;
    case 12: Write_Para_to_KeyPad(); break;
    case 13: Read_Para_from_KeyPad(); break;
    case 14: Convert_Para_Version(); break;
    case 15: Compare_Para_with_Drv(); break;
    case 16: Load_Para_from_WordFile(); break;
    case 17: Load_Para_from_ExcelFile(); break;
    case 18: Load_Para_from_TextFile(); break;
    default:
        // An unknown command just frees the port.
        setCommand(0);
        release_mutex();
        break;
    }
    // Reset after the command returns, so GetBusyCmd reads 0 between commands.
    BusyCmd = 0;
}

// Exceptions that derive from neither Stopped nor std::exception pass through unchanged.
void CParaThread::guardedRun(const std::function<void()>& body, qintptr lParam,
                             const std::function<QString(const QString&)>& text)
{
    try {
        body();
    }
    catch (const Stopped&) {
        // The editor has gone: nothing more is posted.
    }
    catch (const ParaThreadError& e) {
        sErrMsg = text(e.text());
        postOnly(kParaFailed, lParam);
    }
    catch (const std::exception& e) {
        sErrMsg = text(QString::fromLocal8Bit(e.what()));
        postOnly(kParaFailed, lParam);
    }
}

void CParaThread::checkStop() const
{
    if (stopRequested())
        throw Stopped{};
}

const DriveCodes& CParaThread::codes() const
{
    if (!codes_)
        throw ParaThreadError(DriveCodesMissingText());
    return *codes_;
}

// P2-08 is matched with its group in the high byte and its number in the low byte of
// kP208Register.
std::uint16_t CParaThread::keptWord(const CParaInfo& r, std::uint16_t word) const
{
    const bool p208 = r.Para_Gp == (kP208Register >> 8) && r.Para_No == (kP208Register & 0xFF);
    return p208 ? KeptP208Value(word, codes_) : word;
}

void CParaThread::keepConfigValue(CParaInfo& r) const
{
    r.Conf[kConfVal] = keptWord(r, r.Conf[kConfVal]);
    r.Set_Val(keptWord(r, r.Get_orgVal()));
}

std::uint16_t CParaThread::readReg(std::uint16_t address)
{
    std::uint16_t word = 0;
    readRegs(address, &word, 1);
    return word;
}

void CParaThread::readRegs(std::uint16_t address, std::uint16_t* words, int count)
{
    checkStop();
    if (!comm_.ReadRegs(station(), address, words, count)) {
        // Keeps sErrMsg as it stands right after the failed call, so the command's failure text
        // cannot be replaced by a later message.
        linkErr_ = sErrMsg.get();
        throw ParaThreadError(linkErr_);
    }
}

void CParaThread::writeReg(std::uint16_t address, std::uint16_t value)
{
    checkStop();
    if (!comm_.WriteReg(station(), address, value)) {
        linkErr_ = sErrMsg.get();
        throw ParaThreadError(linkErr_);
    }
}

ConfBlock CParaThread::readCfg(std::uint16_t address)
{
    checkStop();
    ConfBlock block{};
    if (!comm_.ReadCfgBlock(station(), address, block.data(), kConfWords)) {
        linkErr_ = sErrMsg.get();
        throw ParaThreadError(linkErr_);
    }
    return block;
}

std::uint32_t CParaThread::deviceId(bool withHead)
{
    checkStop();
    std::uint32_t id = 0;
    if (!comm_.ReadDeviceId(station(), id)) {
        linkErr_ = sErrMsg.get();
        // With withHead, key 6's heading and a blank line come before the link text.
        throw ParaThreadError(withHead ? ParaText::get(6, "Get Driver ID failed !") + "\n\n" + linkErr_ : linkErr_);
    }
    return id;
}

// Any id other than kDriveId raises wrongDevice, the keypad ids included.
void CParaThread::requireDrive(const QString& wrongDevice, bool withHead)
{
    if (deviceId(withHead) != kDriveId)
        throw ParaThreadError(wrongDevice);
}

void CParaThread::postOnly(int code, qintptr lParam) { post(WM_PARA_THREAD, code, lParam); }

void CParaThread::postWait(int code, qintptr lParam)
{
    if (!postAndWait(WM_PARA_THREAD, code, lParam))
        throw Stopped{};
}

// The Call sits in a shared_ptr so the queued lambda can still use it after the worker has thrown
// and left. fn is copied into that lambda. A stop while fn is Running is not abandoned: the loop
// keeps waiting until it reaches Done.
void CParaThread::onGui(const std::function<void()>& fn)
{
    // fn may use the worker's stack, so it runs only while the worker is still waiting for it: a
    // stop before it started abandons it, a stop while it runs waits for its end.
    enum class State { Queued, Running, Done, Abandoned };
    struct Call {
        std::mutex mutex;
        std::condition_variable cv;
        State state = State::Queued;
    };
    auto call = std::make_shared<Call>();
    auto run = [fn, call] {
        {
            std::lock_guard lock(call->mutex);
            if (call->state == State::Abandoned)
                return;
            call->state = State::Running;
        }
        fn();
        std::lock_guard lock(call->mutex);
        call->state = State::Done;
        call->cv.notify_all();
    };
    // A closed window, or a call Qt would not queue, ends the command as a stop.
    if (!window_ || !QMetaObject::invokeMethod(window_.data(), run, Qt::QueuedConnection))
        throw Stopped{};
    std::unique_lock lock(call->mutex);
    // Sliced so that a closing editor (which may be what the GUI thread is busy with) ends the wait.
    while (!call->cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return call->state == State::Done; })) {
        if (stopRequested() && call->state == State::Queued) {
            call->state = State::Abandoned;
            throw Stopped{};
        }
    }
}

// nShowGroupNo is set before the GUI call because Show_Group_Page reads the group from it.
void CParaThread::showGroupPage(int group)
{
    nShowGroupNo = group;
    if (view_)
        onGui([view = view_] { view->Show_Group_Page(); });
}

CParaInfo& CParaThread::record(int group, int position)
{
    // The editor allocated the group on code 2; a group it did not make room for is a failure,
    // never a write past the array.
    if (group < 0 || group >= kMaxParaGroups || position < 0 || std::size_t(position) >= pParaInfo[group].size())
        throw ParaThreadError(ParaText::noRecord(group, position));
    return pParaInfo[group][std::size_t(position)];
}

// The count is checked, stored as the group's cap, and posted; the editor's allocation is awaited.
// Example: count 30 posts (g << 16) + 30. If fewer than 30 records then exist, it raises
// noRecord(g, 29).
void CParaThread::groupBegins(int group, int count)
{
    if (!Para_Count_Valid(count))
        throw ParaThreadError(ParaText::get(0, "Para Group No. > Limit !"));
    nGroupCap[group] = count;
    postWait(kParaGroupBegins, Para_Msg_Pos(group, count));
    if (pParaInfo[group].size() < std::size_t(count))
        throw ParaThreadError(ParaText::noRecord(group, count - 1));
}

// ---- GUI-thread operations ----

bool CParaThread::LockCom() { return get_mutex(kOwnerId); }

// Reads register 0 as a signed 16-bit word; word 65535 gives version -1. The lock is released
// before version is written.
bool CParaThread::Get_Drv_Version(std::int32_t& version)
{
    const QString head = ParaText::get(3, "Get Driver's Version failed !");
    PortLockHold lock(kOwnerId);
    if (!lock.held()) {
        sErrMsg = head + "\n\n" + sErrMsg.get();
        return false;
    }
    std::uint16_t word = 0;
    const bool ok = comm_.ReadRegs(station(), 0x0000, &word, 1);
    if (!ok)
        sErrMsg = head + "\n\n" + sErrMsg.get();
    lock.release();
    if (ok)
        version = std::int16_t(word);
    return ok;
}

// A failed lock or id request raises; a device other than the two keypad ids returns false.
// Get_Drv_ID runs without its own lock because this one is already held. Selecting the block is
// followed by a pause before the reads.
bool CParaThread::Get_KeyPad_Version(std::int32_t& version, std::uint16_t& driveType)
{
    PortLockHold lock(kOwnerId);
    if (!lock.held())
        throw ParaThreadError(sErrMsg.get());
    std::int32_t id = 0;
    if (!Get_Drv_ID(id, false))
        throw ParaThreadError(sErrMsg.get());
    if (std::uint32_t(id) != kKeypadNamedId && std::uint32_t(id) != kKeypadId) {
        sErrMsg = ParaText::get(4, "The Device connected is Not KeyPad !");
        return false;
    }
    std::uint16_t first = 0, type = 0;
    bool ok = comm_.WriteReg(station(), kKpdSelectRegister, KpdBlock);
    if (ok) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kKpdSelectPauseMs));
        ok = comm_.ReadRegs(station(), kKpdValueBase, &first, 1) && comm_.ReadRegs(station(), 0x0001, &type, 1);
    }
    if (!ok)
        sErrMsg = ParaText::get(5, "Get KeyPad's Version failed !") + "\n\n" + sErrMsg.get();
    lock.release();
    if (ok) {
        version = std::int16_t(first);
        driveType = type;
    }
    return ok;
}

// The lock is taken only when takeLock; reset releases it, or does nothing when none was taken.
bool CParaThread::Get_Drv_ID(std::int32_t& id, bool takeLock)
{
    const QString head = ParaText::get(6, "Get Driver ID failed !");
    std::optional<PortLockHold> lock;
    if (takeLock && !lock.emplace(kOwnerId).held()) {
        sErrMsg = head + "\n\n" + sErrMsg.get();
        return false;
    }
    std::uint32_t got = 0;
    const bool ok = comm_.ReadDeviceId(station(), got);
    if (!ok)
        sErrMsg = head + "\n\n" + sErrMsg.get();
    lock.reset();
    if (ok)
        id = std::int32_t(got);
    return ok;
}

// The lock is held until the return, when PortLockHold's destructor runs.
bool CParaThread::Get_Kpd_Block_Size(std::uint16_t& count)
{
    const QString head = ParaText::get(7, "Get Keypad Rom Block size failed !");
    PortLockHold lock(kOwnerId);
    if (!lock.held()) {
        sErrMsg = head + "\n\n" + sErrMsg.get();
        return false;
    }
    const bool ok = comm_.ReadRegs(station(), kKpdCountRegister, &count, 1);
    if (!ok)
        sErrMsg = head + "\n\n" + sErrMsg.get();
    return ok;
}

// Block 0 takes the port lock, and it stays held across the calls of one scan until the call
// marked last or a failure. Each name character is the low byte of its register.
bool CParaThread::Get_Kpd_File_Info(int block, std::uint16_t info[5], char name[3], bool last)
{
    const QString head = ParaText::get(8, "Get Keypad File Info failed !");
    if (block == 0 && !LockCom()) {
        sErrMsg = head + "\n\n" + sErrMsg.get() + ":0";
        return false;
    }
    bool ok = comm_.WriteReg(station(), kKpdSelectRegister, std::uint16_t(block));
    for (std::uint16_t r = 0; ok && r < 5; ++r)
        ok = comm_.ReadRegs(station(), r, &info[r], 1);
    std::uint16_t chars[2] = {0, 0};
    ok = ok && comm_.ReadRegs(station(), kKpdNameRegister, &chars[0], 1)
         && comm_.ReadRegs(station(), kKpdNameRegister + 1, &chars[1], 1);
    if (ok) {
        name[0] = char(chars[0] & 0xFF);
        name[1] = char(chars[1] & 0xFF);
        name[2] = '\0';
    }
    else {
        sErrMsg = head + "\n\n" + sErrMsg.get();
    }
    // The scan runs under one lock; a failure ends the scan, so the lock goes with it.
    if (last || !ok)
        release_mutex();
    return ok;
}

// Each character goes through int8_t, so a byte of 0x80 or above is written sign-extended: 0x80
// becomes 0xFF80.
bool CParaThread::Rename_KeyPad_File(int block, char first, char second)
{
    const QString head = ParaText::get(18, "Rename KeyPad Name Error !");
    PortLockHold lock(kOwnerId);
    if (!lock.held()) {
        sErrMsg = head + "\n\n" + sErrMsg.get();
        return false;
    }
    const bool ok = comm_.WriteReg(station(), kKpdSelectRegister, std::uint16_t(block))
                    && comm_.WriteReg(station(), kKpdNameRegister, std::uint16_t(std::int16_t(std::int8_t(first))))
                    && comm_.WriteReg(station(), kKpdNameRegister + 1, std::uint16_t(std::int16_t(std::int8_t(second))));
    if (!ok)
        sErrMsg = head + "\n\n" + sErrMsg.get();
    return ok;
}

// Reads one register as signed 16-bit under the port lock; value is set only on success.
bool CParaThread::Read_Reg(std::uint16_t address, std::int32_t& value)
{
    const QString head = ParaText::get(19, "Read 1 Para Error !");
    PortLockHold lock(kOwnerId);
    if (!lock.held()) {
        sErrMsg = head + "\n\n" + sErrMsg.get();
        return false;
    }
    std::uint16_t word = 0;
    const bool ok = comm_.ReadRegs(station(), address, &word, 1);
    if (!ok)
        sErrMsg = head + "\n\n" + sErrMsg.get();
    lock.release();
    if (ok)
        value = std::int16_t(word);
    return ok;
}
