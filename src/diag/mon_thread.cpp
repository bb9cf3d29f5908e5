#include "mon_thread.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "drive_gate.h"
#include "link_globals.h"
#include "mon_value_text.h"
#include "para_info.h"
#include "port_lock.h"
#include "text_services.h"
#include "torvel_comm.h"

std::int16_t nMonPollIndex = 0;

namespace {

constexpr int kCmdStart = 1;
constexpr int kCmdPoll = 2;
constexpr std::uint16_t kMonitorRegister = 0x0004;

} // namespace

TMonThread::TMonThread(CTorvel_COMM& comm, torvel::Clock& clock) : comm_(comm), clock_(clock) {}

TMonThread::~TMonThread()
{
    SetCmd(0);
    shutdownForDestruction();
}

void TMonThread::SetCmd(int command)
{
    setCommand(command);
    if (command != kCmdStart && command != kCmdPoll)
        requestStop();
}

void TMonThread::Start(int itemCount)
{
    SetItemNo(itemCount);
    setCommand(kCmdStart);
    start();
}

bool TMonThread::Stop(int timeoutMs)
{
    SetCmd(0);
    return waitIdle(timeoutMs);
}

bool TMonThread::stopping() const { return stopRequested() || (command() != kCmdStart && command() != kCmdPoll); }

void TMonThread::runCommand(int command)
{
    if (command != kCmdStart && command != kCmdPoll)
        return;
    setCommand(kCmdPoll);
    while (!stopping())
        PollItem();
    setCommand(0);
}

void TMonThread::pause(int ms)
{
    constexpr int kSlice = 50;
    for (int left = ms; left > 0 && !stopping(); left -= kSlice)
        clock_.sleepMs(std::min(left, kSlice));
}

void TMonThread::PollItem()
{
    if (std::int16_t(itemNo_.load()) <= nMonPollIndex)
        nMonPollIndex = 0;
    const std::int16_t item = nMonPollIndex;
    const auto station = std::uint8_t(nSta.load());
    std::uint16_t value = 0;
    bool ok = false;
    bool noneFresh = false;
    QString failure;
    {
        // The lock's own wait runs in real time, whatever clock the worker paces itself by.
        const auto asked = std::chrono::steady_clock::now();
        PortLockHold lock(kMonLockOwner);
        // The item's select only chooses what is read next: the drive is asked who it is after a
        // break, not at every round.
        std::optional<ExchangesFor> bound;
        if (drive_.known())
            bound.emplace(drive_, "MonState_F", ExchangesFor::Use::Polls);
        const bool waitedOut = !lock.held() && std::chrono::steady_clock::now() - asked >= std::chrono::seconds(1);
        ok = lock.held() && comm_.WriteReg(station, kMonitorRegister, std::uint16_t(item));
        if (ok) {
            clock_.sleepMs(kSelectPauseMs);
            ok = comm_.ReadRegs(station, kMonitorRegister, &value, 1);
        }
        // This thread's own text: other users of the link write theirs as soon as the lock is free.
        if (!ok) {
            failure = sErrMsg.own();
            // Another drive in the place of the window's has no fresh value of it either.
            noneFresh = waitedOut || (lock.held() && (comm_.DriveSilent() || comm_.AnotherAnswered()));
        }
    }
    // Nothing is posted once a stop was seen: the window may be on its way out.
    if (stopping())
        return;
    if (ok) {
        post(WM_MONITOR_VALUE, 1, MonPack(item, value));
        clock_.sleepMs(kItemPauseMs);
    } else if (noneFresh) {
        post(WM_MONITOR_VALUE, kMonNoneFresh, MonPack(item, 0), failure);
        // A silent drive holds the lock for a time-out at each try: asked once a second, it leaves
        // the port to the windows in between, and its values come back by themselves.
        pause(kSilentRetryMs);
    } else {
        post(WM_MONITOR_VALUE, 0, MonPack(item, 0), failure);
        clock_.sleepMs(kFailPauseMs);
    }
    nMonPollIndex = std::int16_t(nMonPollIndex + 1);
}

bool TMonThread::GetDriveId(std::uint32_t& id)
{
    PortLockHold lock(kMonLockOwner);
    if (lock.held() && comm_.ReadDeviceId(std::uint8_t(nSta.load()), id))
        return true;
    sErrMsg = GetMsg(QStringLiteral("monThread"), 6, QStringLiteral("Get Driver ID failed !")) + "\n\n" + sErrMsg.get();
    return false;
}

bool TMonThread::ReadParaInfo(int group, int number, CParaInfo& record)
{
    std::array<std::uint16_t, 16> block{};
    {
        PortLockHold lock(kMonLockOwner);
        if (!lock.held() ||
            !comm_.ReadCfgBlock(std::uint8_t(nSta.load()), std::uint16_t((group << 8) + number), block.data(), 16)) {
            sErrMsg = GetMsg(QStringLiteral("monThread"), 20, QStringLiteral("Read Parameter Config Info failed !")) +
                      "\n\n" + sErrMsg.get();
            return false;
        }
    }
    record.Set_Config(block.data());
    record.Set_Idx(group, number);
    return true;
}
