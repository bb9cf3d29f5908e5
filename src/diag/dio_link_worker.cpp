#include "dio_link_worker.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "comm_messages.h"
#include "diag_log.h"
#include "drive_gate.h"
#include "drive_regs.h"
#include "drive_releases.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "number_text.h"
#include "port_lock.h"
#include "torvel_comm.h"

namespace {

constexpr int kCmdDeliver = 1;
constexpr int kCmdPoll = 2;
constexpr int kDioOwner = DriveReleases::kLockOwner;
constexpr const char* kWindow = "DIO_F";
constexpr std::uint16_t kP2_10 = 0x020A, kP2_18 = 0x0212, kP2_30 = 0x021E, kP3_06 = 0x0306, kP4_05 = 0x0405,
                        kP4_06 = 0x0406, kP4_07 = 0x0407, kP4_09 = 0x0409;
constexpr std::uint16_t kJogStop = 5000;
// How often an activation waiting for the port lock looks whether its window is leaving.
constexpr int kLeaveCheckMs = 20;

// A click over a drive the link already knows to be silent sends nothing: waiting for its own
// time-out as well would only tell the same later.
void refuseWhileSilent(const DriveReleases::Drive& drive)
{
    if (DriveComm.KnownSilent(std::uint8_t(nSta.load())))
        throw DriveError(CommMsg(38).arg(DriveTitle(drive)), DriveError::Kind::Silent, false);
}

// What is owed goes before the click, each debt to its drive; the click's words are what the drive
// holds once its own drive took its releases (a release it refused leaves the word as it was).
void settleOwed(DioClick& c, DriveReleases::Untaken* untakenOut = nullptr)
{
    DriveReleases& releases = DriveReleases::instance();
    if (torvel::onGuiThread())
        releases.takeDelivered();
    struct Word {
        std::uint16_t address;
        std::uint16_t& value;
        bool owed;
    };
    Word words[] = {{kP3_06, c.mask, false}, {kP4_07, c.state, false}, {kP4_06, c.force, false}};
    for (Word& w : words)
        w.owed = releases.owes(c.drive, w.address);
    DriveReleases::Untaken own;
    DriveReleases::Untaken& untaken = untakenOut ? *untakenOut : own;
    // What the drive took before a failure is taken all the same: the words say so either way.
    const auto taken = [&] {
        for (Word& w : words) {
            const bool refused = std::any_of(untaken.refused.begin(), untaken.refused.end(),
                                             [&](const DriveReleases::Release& r) { return r.address == w.address; });
            if (w.owed && !refused && !releases.owes(c.drive, w.address))
                w.value = 0;
        }
    };
    try {
        releases.deliver(&untaken);
    } catch (...) {
        taken();
        throw;
    }
    taken();
}

// A write of the user's, bound to the window's drive and asking who answers before it.
void writeClick(DioClick& c)
{
    const std::uint16_t bit = std::uint16_t(1u << c.row);
    switch (c.kind) {
    case DioClick::Kind::DiSoftware:
        c.newMask = c.on ? std::uint16_t(c.mask | bit) : std::uint16_t(c.mask & ~bit);
        c.newState = c.clear ? std::uint16_t(c.state & ~bit) : c.state;
        if (c.clear)
            WriteDriveReg(kP4_07, c.newState);
        c.stateWritten = true;
        WriteDriveReg(kP3_06, c.newMask);
        return;
    case DioClick::Kind::DiState:
        c.newState = std::uint16_t(c.state ^ bit);
        WriteDriveReg(kP4_07, c.newState);
        return;
    case DioClick::Kind::DoForce:
        c.newForce = c.on ? std::uint16_t(c.force | bit) : std::uint16_t(c.force & ~bit);
        WriteDriveReg(kP4_06, c.newForce);
        return;
    case DioClick::Kind::ServoOn: WriteDriveReg(kP2_30, 1); return;
    case DioClick::Kind::JogStart:
        // From the first write on the drive may take the jog, even when its answer does not come:
        // its stop goes out.
        c.jog->mayRun = true;
        WriteDriveReg(kP4_05, c.speed);
        c.firstWent = true;
        WriteDriveReg(kP4_05, c.command);
        return;
    default: return;
    }
}

// Delivers what is owed under the window's port lock. With a jog that may run, one retry at once:
// a lost reply must not leave the motor turning; a drive that said nothing already before gets its
// retries later, so that the outcome comes soon. A failure is logged.
template <class Deliver> void deliverRetrying(DioClick& c, bool retry, Deliver deliver)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool silentBefore = false;
        c.untaken = {};
        try {
            PortLockHold hold(kDioOwner, PortLockHold::Refusal::Throw);
            silentBefore = DriveComm.DriveSilent();
            deliver();
            return;
        } catch (const DriveError& e) {
            c.untaken.add({e.text(), {}});
            if (!retry || (e.silent() && silentBefore))
                break;
        } catch (const TextError& e) {
            c.untaken.add({e.text(), {}});
            if (!retry)
                break;
        }
    }
    Add2Inf(c.untaken.failure);
}

// The jog's stop, owed from now on.
void stopJog(DioClick& c)
{
    // A press the link kept back reached no drive: there is nothing to stop.
    if (c.jog && !c.jog->mayRun) {
        c.skipped = true;
        return;
    }
    DriveReleases& releases = DriveReleases::instance();
    releases.owe(c.drive, {kP4_05, kJogStop}, {.window = kWindow});
    deliverRetrying(c, true, [&] {
        if (torvel::onGuiThread())
            releases.takeDelivered();
        releases.deliver(&c.untaken);
        if (c.untaken.another) {
            // Another drive answers: the stop waits for the window's own drive.
            c.untaken = {releases.anotherAnswersText(c.drive), {}, true};
            Add2Inf(c.untaken.failure);
            return;
        }
        // Taken, or refused: the drive answered, and asking again changes nothing.
        c.stopTaken = c.untaken.empty();
        c.stopAnswered = !c.stopTaken;
        if (c.jog)
            c.jog->mayRun = false;
    });
}

// Leaving: what the window holds is owed from now on, after the click that was on the line, so no
// write of that click stands in place of a give-back; then it goes out, the jog's stop first. The
// words are what the drive holds once it took them.
void giveBack(DioClick& c)
{
    DriveReleases& releases = DriveReleases::instance();
    OweGiveBacks(c);
    deliverRetrying(c, c.stopJog, [&] { settleOwed(c, &c.untaken); });
    c.jogOwed = releases.owes(c.drive, kP4_05);
    c.outMask = c.mask;
    c.outState = c.state;
    c.outForce = c.force;
}

// The activation's hold of the port lock, which another window's list may have for a while: the
// wait ends as soon as the window leaves, so that its leaving never waits for that list. False
// then; a lock refused or not given in time throws its text.
bool holdUnlessLeaving(DioClick& c, std::optional<PortLockHold>& hold)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(ComLockWaitMs());
    for (;;) {
        const auto asked = Clock::now();
        hold.emplace(kDioOwner, kLeaveCheckMs);
        if (hold->held())
            return true;
        hold.reset();
        const auto now = Clock::now();
        // A refusal comes at once (the scope streams, the program is off-line); a wait that ran out
        // took its whole slice.
        if (now - asked < std::chrono::milliseconds(kLeaveCheckMs) || now >= end)
            throw TextError(sErrMsg.own());
        if (c.leaving)
            return false;
    }
}

// What the window shows of its drive while it is active: the drive's functions, and forced servo-on
// as the drive holds it. A window without a drive yet takes the one that answers, when it is one of
// this series.
void readFunctions(DioClick& c)
{
    std::optional<PortLockHold> hold;
    if (!holdUnlessLeaving(c, hold)) {
        c.skipped = true;
        return;
    }
    DriveReleases::Drive drive = c.drive;
    if (!drive.known()) {
        drive = DriveReleases::instance().identify();
        if (drive.id != kTorvelBDriveId) {
            c.foreign = true;
            return;
        }
    }
    const ExchangesFor bound(drive, kWindow);
    ReadDriveRegs(kP2_10, c.diCodes.data(), kDiCount);
    ReadDriveRegs(kP2_18, c.doCodes.data(), kDoCount);
    c.servo = ReadDriveReg(kP2_30);
    c.drive = drive;
}

} // namespace

void OweGiveBacks(const DioClick& c)
{
    DriveReleases& releases = DriveReleases::instance();
    if (c.stopJog)
        releases.owe(c.drive, {kP4_05, kJogStop}, {.window = kWindow});
    for (const DioClick::GiveBack& g : c.giveBacks)
        releases.owe(c.drive, g.release, g.how);
}

void TellLeaveAfterClose(DioClick& c)
{
    // Releases that wait for their drive while another one answers: the owner of what is owed
    // tells that once.
    if (c.told || c.untaken.empty() || (c.untaken.another && c.untaken.refused.empty()))
        return;
    c.told = true;
    ShowAfterWindowClosed(DriveReleases::instance().closedWindowText(QString::fromLatin1(kWindow), c.untaken, c.drive));
}

void RunDioClick(DioClick& c)
{
    if (const auto earlier = std::exchange(c.earlier, nullptr); earlier && earlier->stage == DioClick::Done) {
        // An activation reads none of the words: the click keeps its own.
        if (earlier->kind != DioClick::Kind::Activate) {
            c.mask = earlier->outMask;
            c.state = earlier->outState;
            c.force = earlier->outForce;
        }
        // Clicked before the window's first activation came back: its drive is the one found then,
        // and none when none was (the link then sends nothing).
        if (!c.drive.known())
            c.drive = earlier->drive;
    }
    c.outMask = c.mask;
    c.outState = c.state;
    c.outForce = c.force;
    if (c.kind == DioClick::Kind::Activate) {
        try {
            readFunctions(c);
        } catch (const TextError&) {
            c.error = std::current_exception();
        }
        return;
    }
    if (c.kind == DioClick::Kind::JogStop) {
        stopJog(c);
        return;
    }
    if (c.kind == DioClick::Kind::ServoOff) {
        // Unticked, the box gives servo-on back: owed from here, after the clicks before it, so
        // that a tick still on its way does not stand in its place.
        DriveReleases& releases = DriveReleases::instance();
        releases.owe(c.drive, {kP2_30, 0}, {.window = kWindow});
        c.untaken = releases.deliverNow();
        return;
    }
    if (c.kind == DioClick::Kind::Leave) {
        giveBack(c);
        return;
    }
    c.newMask = c.mask;
    c.newState = c.state;
    c.newForce = c.force;
    try {
        refuseWhileSilent(c.drive);
        PortLockHold hold(kDioOwner, PortLockHold::Refusal::Throw);
        refuseWhileSilent(c.drive);
        settleOwed(c);
        c.newMask = c.mask;
        c.newState = c.state;
        c.newForce = c.force;
        const ExchangesFor bound(c.drive, kWindow, ExchangesFor::Use::Writes);
        writeClick(c);
        c.outMask = c.newMask;
        c.outState = c.newState;
        c.outForce = c.newForce;
    } catch (const DriveError& e) {
        // A first write the link kept back reached no drive: there is nothing to stop.
        if (c.kind == DioClick::Kind::JogStart && !c.firstWent && !e.sent())
            c.jog->mayRun = c.jog->stopOwedBefore;
        c.error = std::current_exception();
    } catch (const TextError&) {
        if (c.kind == DioClick::Kind::JogStart)
            c.jog->mayRun = c.jog->stopOwedBefore;  // the lock was refused: nothing reached the drive
        c.error = std::current_exception();
    }
    if (c.error) {
        // The window shows what the drive held before, but a state its own write set.
        c.outMask = c.mask;
        c.outState = c.stateWritten ? c.newState : c.state;
        c.outForce = c.force;
    }
    if (c.kind == DioClick::Kind::JogStart)
        c.mayRunAfter = c.jog->mayRun;
}

DioLinkWorker::~DioLinkWorker() { shutdownForDestruction(); }

bool DioLinkWorker::begin(int command)
{
    if (isBusy())
        return false;
    {
        std::lock_guard lock(clickMutex_);
        pending_ |= command;
    }
    start();
    return true;
}

bool DioLinkWorker::startDeliver() { return begin(kCmdDeliver); }

bool DioLinkWorker::startPoll(QObject* window, bool readServo, const DriveReleases::Drive& own)
{
    if (isBusy())
        return false;
    setTarget(window);
    readServo_ = readServo;
    own_ = own;
    return begin(kCmdPoll);
}

void DioLinkWorker::startClick(std::shared_ptr<DioClick> click)
{
    {
        std::lock_guard lock(clickMutex_);
        clicks_.push_back(std::move(click));
    }
    // A start while a round runs is remembered: the worker looks for what is asked once more.
    start();
}

bool DioLinkWorker::dropClicks(int waitMs)
{
    std::unique_lock lock(clickMutex_);
    const auto leave = [](const std::shared_ptr<DioClick>& c) { return c->kind == DioClick::Kind::Leave; };
    for (const auto& c : clicks_)
        if (!leave(c))
            c->stage = DioClick::Dropped;
    std::erase_if(clicks_, [&](const std::shared_ptr<DioClick>& c) { return !leave(c); });
    if (running_)
        running_->leaving = true;
    return clickDone_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return !clickRunning_; });
}

std::vector<std::shared_ptr<DioClick>> DioLinkWorker::takeLeaves()
{
    std::lock_guard lock(clickMutex_);
    std::vector<std::shared_ptr<DioClick>> leaves;
    for (const auto& c : clicks_) {
        if (c->kind == DioClick::Kind::Leave)
            leaves.push_back(c);
        c->stage = DioClick::Dropped;
    }
    clicks_.clear();
    return leaves;
}

void DioLinkWorker::runCommand(int)
{
    // The user's clicks go first, in their order; then the poll or the delivery asked for.
    for (;;) {
        std::shared_ptr<DioClick> click;
        int command = 0;
        {
            std::lock_guard lock(clickMutex_);
            if (!clicks_.empty() && !stopRequested()) {
                click = std::move(clicks_.front());
                clicks_.pop_front();
                click->stage = DioClick::Running;
                clickRunning_ = true;
                running_ = click;
            } else if (pending_ & kCmdPoll) {
                command = kCmdPoll;
            } else if (pending_ & kCmdDeliver) {
                command = kCmdDeliver;
            } else {
                return;
            }
            pending_ &= ~command;
        }
        if (click) {
            RunDioClick(*click);
            {
                std::lock_guard lock(clickMutex_);
                click->stage = DioClick::Done;
                clickRunning_ = false;
                running_.reset();
            }
            clickDone_.notify_all();
            torvel::postToWindow(click->window, WM_DIO_CLICK, 0, 0);
            if (click->kind == DioClick::Kind::Leave && !click->untaken.empty())
                if (auto* app = QCoreApplication::instance())
                    // The window shows what its drive did not take; a window gone, the main window.
                    QMetaObject::invokeMethod(app, [click] {
                        if (!click->window)
                            TellLeaveAfterClose(*click);
                    }, Qt::QueuedConnection);
        } else if (command == kCmdPoll) {
            poll();
        } else {
            PortLockHold hold(DriveReleases::kWorkerOwner, kLockWaitMs);
            if (hold.held())
                DriveReleases::instance().deliverLogged();
        }
    }
}

void DioLinkWorker::poll()
{
    DriveReleases& releases = DriveReleases::instance();
    PortLockHold hold(DriveReleases::kWorkerOwner, kLockWaitMs);
    if (!hold.held()) {
        post(WM_DIO_POLL_FAILED, 0, 0, sErrMsg.own());
        return;
    }
    try {
        // What is owed goes before anything is read, each debt to its own drive; the poll's reads
        // go only to the window's drive, never to another one in its place.
        releases.deliver();
        const ExchangesFor bound(own_, "DIO_F");
        const std::uint64_t writes = releases.polledWrites();
        std::uint16_t w[2] = {};
        ReadDriveRegs(kP4_06, w, 2);
        const std::uint16_t status = ReadDriveReg(kP4_09);
        const std::uint16_t mask = ReadDriveReg(kP3_06);
        const bool readServo = readServo_;
        const std::uint16_t servo = readServo ? ReadDriveReg(kP2_30) : 0;
        const auto words = (quint64(w[0]) << 48) | (quint64(w[1]) << 32) | (quint64(status) << 16) | mask;
        const auto extra = (qint64(writes) << 17) | (readServo ? 1 << 16 : 0) | servo;
        post(WM_DIO_POLL, qintptr(words), qintptr(extra));
    } catch (const DriveError& e) {
        if (e.another())
            post(WM_DIO_POLL_FAILED, DriveReleases::kAnotherAnswers, 0, releases.anotherAnswersText(own_));
        else
            post(WM_DIO_POLL_FAILED, e.silent() ? 1 : 0, 0, e.text());
    } catch (const TextError& e) {
        post(WM_DIO_POLL_FAILED, 0, 0, e.text());
    }
}
