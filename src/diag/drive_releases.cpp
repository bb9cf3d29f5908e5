#include "drive_releases.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <optional>

#include "diag_log.h"
#include "dio_link_worker.h"
#include "drive_gate.h"
#include "drive_regs.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "p208_unlock.h"
#include "port_lock.h"
#include "prompter.h"
#include "scope_stream_frames.h"
#include "stream_stop_debt.h"
#include "text_services.h"
#include "torvel_comm.h"
#include "worker_thread.h"

namespace {

// The debts' own writes, and a window's writes of a change it owes, are no later writes of the
// user's.
thread_local bool delivering = false;

constexpr std::uint16_t kP0_00 = 0x0000;
constexpr std::uint16_t kP2_30 = 0x021E, kP2_47 = 0x022F, kP3_06 = 0x0306, kP4_05 = 0x0405, kP4_06 = 0x0406,
                        kP4_07 = 0x0407;

using Kind = DriveReleases::Kind;
using Drive = DriveReleases::Drive;

QString msg(int number, const char* def) { return GetMsg(QStringLiteral("DriveReleases"), number, QString::fromUtf8(def)); }

QString registerName(std::uint16_t address)
{
    return QStringLiteral("P%1-%2").arg(address >> 8).arg(address & 0xFF, 2, 10, QLatin1Char('0'));
}

// "Forced outputs (P4-06 := 0)": what a release gives back, and the write that does it. The lock of
// P2-08 names its register only: its code is never shown.
QString releaseText(const DriveReleases::Release& r)
{
    const QString write = registerName(r.address) + QStringLiteral(" := ") + QString::number(r.value);
    switch (r.kind) {
    case Kind::Di6Inputs: return msg(9, "%1 (%2)").arg(msg(20, "DI6's input state is set by software"), write);
    case Kind::Di6Software: return msg(9, "%1 (%2)").arg(msg(21, "DI6 is under software control"), write);
    case Kind::Di6Function: return msg(9, "%1 (%2)").arg(msg(22, "DI6 is the alarm-reset input"), write);
    case Kind::P208Lock: return msg(9, "%1 (%2)").arg(msg(23, "P2-08 is unlocked"), registerName(r.address));
    case Kind::TuningCallOff:
        return msg(9, "%1 (%2)").arg(msg(24, "An auto-tuning run still to be called off"), registerName(r.address) + " := 0");
    case Kind::ScopeStop: return msg(28, "A scope stream still to be stopped");
    case Kind::Write: break;
    }
    QString what;
    switch (r.address) {
    case kP4_06: what = msg(10, "Forced outputs"); break;
    case kP2_30: what = msg(11, "Forced servo-on"); break;
    case kP4_07: what = msg(12, "Input states set by software"); break;
    case kP3_06: what = msg(13, "Inputs under software control"); break;
    case kP4_05: what = msg(14, "Jog command"); break;
    default: return write;
    }
    return msg(9, "%1 (%2)").arg(what, write);
}

QString releaseLines(const std::vector<DriveReleases::Release>& releases)
{
    QStringList lines;
    for (const auto& r : releases)
        lines << releaseText(r);
    return lines.join('\n');
}

// The title of the window that made a change, in the language shown, whether or not it is open.
QString windowTitle(const QString& window)
{
    static const std::pair<const char*, const char*> titles[] = {
        {"DIO_F", "DI/O Diagnostic / Jog"},
        {"Alarm_f", "Drive Alarm Information"},
        {"AnalogZero_F", "Analog Zero"},
        {"Gain_F", "Auto Controller Computation  for Torv-B"},
        {"SysInf_F", "System Information"},
        {"Scope_F", "Data Scope"},
        {"ParaList_F", "Torvel-B Parameters List"},
        {"ParaWizard_F", "Parameter Setup Wizard"},
        {"Setting_F", "Setting"},
        {"MonState_F", "Status Monitor"},
    };
    for (const auto& [name, title] : titles)
        if (window == QLatin1String(name))
            return GetWindowCaption(window, QString::fromLatin1(title)).trimmed();
    return window;
}

// The drive owed is not the one answering, as far as the program can tell.
bool another(const Drive& owed, const Drive& answering)
{
    if (!owed.sameAddress(answering) || owed.id != answering.id)
        return true;
    return owed.firmware != DriveReleases::kUnknown && answering.firmware != DriveReleases::kUnknown &&
           owed.firmware != answering.firmware;
}

// Writes of these change what the I/O window shows.
bool polledRegister(std::uint16_t address, int count)
{
    const int end = int(address) + std::max(count, 1);
    for (std::uint16_t r : {kP2_30, kP3_06, kP4_06, kP4_07})
        if (r >= address && r < end)
            return true;
    return false;
}

// Each drive once, in the order it was first owed something.
void addOnce(std::vector<Drive>& drives, const Drive& d)
{
    if (std::find(drives.begin(), drives.end(), d) == drives.end())
        drives.push_back(d);
}

// The drive at the link's port and station, as the windows address it.
Drive linkAddress() { return {nPort.load(), nSta.load(), 0, DriveReleases::kUnknown}; }

} // namespace

DriveReleases& DriveReleases::instance()
{
    static DriveReleases releases;
    return releases;
}

DriveReleases::DriveReleases()
{
    DriveComm.SetWriteObserver([this](std::uint8_t station, std::uint16_t address, int count, bool confirmed) {
        superseded(station, address, count, confirmed);
    });
    // Whatever opens P2-08, its lock is owed to the drive the opening reached.
    P208Unlock::SetLockDebts({
        [this](const Drive& drive, P208Unlock::Closing closing) {
            owe(drive, {P208Unlock::kRegister, std::uint16_t(closing), Kind::P208Lock}, Owing{true});
        },
        [this](const Drive& drive) { due(drive, Kind::P208Lock); },
        [this](const Drive& drive) { settled(drive, Kind::P208Lock); },
    });
    SetStreamStopDebts([this](const Drive& drive) {
        owe(drive, {kScopeSelectRegister, 0, Kind::ScopeStop}, Owing{false, false, true, "Scope_F"});
    });
    SetDriveMoveObserver([this](const Drive& from, int) { moved(from); });
}

DriveReleases::~DriveReleases()
{
    SetDriveMoveObserver({});
    SetStreamStopDebts({});
    P208Unlock::SetLockDebts({});
    DriveComm.SetWriteObserver({});
    worker_.reset();
}

Drive DriveReleases::answering() const
{
    const Drive link = linkAddress();
    if (DriveComm.Sighted(std::uint8_t(link.station)))
        if (const Drive known = DriveComm.LastIdentified(std::uint8_t(link.station)); known.sameAddress(link))
            return known;
    return {link.port, link.station, nDeviceId.load(), kUnknown};
}

Drive DriveReleases::identify()
{
    Drive here;
    if (!DriveComm.Identify(std::uint8_t(nSta.load()), here))
        ThrowDriveFailure(false);
    std::lock_guard lock(mutex_);
    if (heldToldValid_ && here.identifiedAs(heldTold_))
        heldToldValid_ = false;
    return here;
}

QString DriveReleases::anotherAnswersText(const Drive& ownBefore) const
{
    const Drive own = FollowMoves(ownBefore);
    const Drive here = answering();
    return msg(40, "The drive now answering at %1 is another one (%2): the I/O window writes nothing to it and does "
                   "not show its states as those of the drive it works with, %3.")
        .arg(driveName(here), DriveIdentityText(here), DriveTitle(own));
}

void DriveReleases::tellAnotherAnswers(QWidget* parent, const Drive& ownBefore, const std::vector<Release>& held)
{
    const Drive own = FollowMoves(ownBefore);
    QStringList parts{anotherAnswersText(own)};
    if (!held.empty())
        parts << msg(41, "That drive still holds what the window changed in it:") + '\n' + releaseLines(held);
    parts << msg(42, "The window goes on with that drive when it answers again; what leaving or closing the window "
                     "gives back stays owed to it until then, and nothing of it is written to another drive.");
    {
        std::lock_guard lock(mutex_);
        heldTold_ = own;
        heldToldValid_ = true;
        // Already owed to it: told now.
        for (Owed& o : owed_)
            if (o.drive == own)
                o.told = true;
    }
    const QString text = parts.join('\n');
    Add2Inf(text);
    prompter().warn(parent, text);
}

DioLinkWorker& DriveReleases::worker()
{
    if (!worker_)
        worker_ = std::make_unique<DioLinkWorker>();
    return *worker_;
}

void DriveReleases::owe(const Drive& to, const Release& r) { owe(to, r, Owing{}); }

void DriveReleases::owe(const Drive& toBefore, const Release& r, Owing how)
{
    // A window's drive the program moved since is owed there.
    const Drive to = FollowMoves(toBefore);
    if (!to.known())
        return;
    const char* window = how.window ? how.window : ExchangesFor::currentWindow();
    const QString maker = window ? QString::fromLatin1(window) : QString();
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find_if(owed_.begin(), owed_.end(), [&](const Owed& o) {
            return o.drive == to && o.release.address == r.address && o.release.kind == r.kind;
        });
        if (it != owed_.end()) {
            it->release.value = r.value;
            it->held = it->held && how.held;
            it->mayHold = it->mayHold || how.mayHold;
            if (!maker.isEmpty())
                it->window = maker;
        } else {
            auto at = owed_.end();
            if (how.ahead)
                at = std::find_if(owed_.begin(), owed_.end(),
                                  [&](const Owed& o) { return o.drive == to && o.window == maker; });
            Owed o{to, r};
            o.told = heldToldValid_ && heldTold_ == to;
            o.held = how.held;
            o.mayHold = how.mayHold;
            o.window = maker;
            owed_.insert(at, o);
        }
    }
    keepRetrying();
}

void DriveReleases::due(const Drive& toBefore, Kind kind)
{
    const Drive to = FollowMoves(toBefore);
    {
        std::lock_guard lock(mutex_);
        for (Owed& o : owed_)
            if (o.drive == to && o.release.kind == kind)
                o.held = false;
    }
    keepRetrying();
}

void DriveReleases::dueAll()
{
    std::lock_guard lock(mutex_);
    for (Owed& o : owed_)
        o.held = false;
}

void DriveReleases::settled(const Drive& toBefore, Kind kind)
{
    const Drive to = FollowMoves(toBefore);
    std::lock_guard lock(mutex_);
    std::erase_if(owed_, [&](const Owed& o) { return o.drive == to && o.release.kind == kind; });
}

bool DriveReleases::owes(const Drive& toBefore, Kind kind) const
{
    const Drive to = FollowMoves(toBefore);
    std::lock_guard lock(mutex_);
    return std::any_of(owed_.begin(), owed_.end(), [&](const Owed& o) { return o.drive == to && o.release.kind == kind; });
}

bool DriveReleases::owes(const Drive& toBefore, std::uint16_t address) const
{
    const Drive to = FollowMoves(toBefore);
    std::lock_guard lock(mutex_);
    return std::any_of(owed_.begin(), owed_.end(),
                       [&](const Owed& o) { return o.drive == to && o.release.address == address; });
}

DriveReleases::Changing::Changing() { delivering = true; }
DriveReleases::Changing::~Changing() { delivering = false; }

bool DriveReleases::empty() const
{
    std::lock_guard lock(mutex_);
    return std::none_of(owed_.begin(), owed_.end(), [](const Owed& o) { return !o.held; });
}

bool DriveReleases::owedHere() const
{
    std::lock_guard lock(mutex_);
    const Drive link = linkAddress();
    return std::any_of(owed_.begin(), owed_.end(), [&](const Owed& o) { return !o.held && o.drive.sameAddress(link); });
}

bool DriveReleases::owedToHere() const
{
    const Drive here = answering();
    std::lock_guard lock(mutex_);
    return std::any_of(owed_.begin(), owed_.end(), [&](const Owed& o) { return !o.held && !another(o.drive, here); });
}

bool DriveReleases::owedElsewhereHere(const Drive& here, bool untoldOnly) const
{
    std::lock_guard lock(mutex_);
    return std::any_of(owed_.begin(), owed_.end(), [&](const Owed& o) {
        return !o.held && o.drive.sameAddress(here) && another(o.drive, here) && !(untoldOnly && o.told);
    });
}

void DriveReleases::superseded(std::uint8_t station, std::uint16_t address, int count, bool confirmed)
{
    // Even a write without an answer may have changed the drive: a poll read before it is out of
    // date, whichever thread wrote.
    if (polledRegister(address, count))
        ++polledWrites_;
    if (delivering)
        return;
    // Only a value the drive took stands in place of the release; a lost one leaves it owed.
    if (!confirmed)
        return;
    // The drive written: the one the writer's exchanges are bound to, which the link let through.
    const ExchangesFor* scope = ExchangesFor::current();
    const Drive target = scope && scope->bound() ? scope->drive() : DriveComm.LastIdentified(station);
    if (!target.known())
        return;
    QStringList dropped;
    {
        std::lock_guard lock(mutex_);
        const int end = int(address) + std::max(count, 1);
        std::erase_if(owed_, [&](const Owed& o) {
            // A write of P2-08 is a code, not the lock: only a closing that the drive took settles it.
            const bool later = o.drive == target && o.release.kind != Kind::P208Lock && o.release.address >= address &&
                               o.release.address < end;
            if (later)
                dropped << releaseText(o.release);
            return later;
        });
    }
    for (const QString& r : dropped)
        Add2Inf(QStringLiteral("Release superseded by a later write: ") + r);
}

void DriveReleases::Untaken::add(const Untaken& later)
{
    if (failure.isEmpty())
        failure = later.failure;
    another = another || later.another;
    refused.insert(refused.end(), later.refused.begin(), later.refused.end());
}

void DriveReleases::deliver(Untaken* untaken, int owner)
{
    // Inside another window's sequence (a timer under its modal box) nothing is written in between.
    const int holder = PortLockOwnerOfCaller();
    if (holder != owner && holder != kWorkerOwner)
        throw TextError(GetGlobalMsg(104, QStringLiteral("Can't get com port control!")));
    // Each drive owed at this port and station gets its own, in the order they were owed; the
    // others wait for the link to address them again.
    std::vector<Drive> drives;
    {
        std::lock_guard lock(mutex_);
        const Drive link = linkAddress();
        for (const Owed& o : owed_)
            if (!o.held && o.drive.sameAddress(link))
                addOnce(drives, o.drive);
    }
    bool elsewhere = false;
    for (const Drive& d : drives)
        elsewhere = !deliverTo(d, untaken) || elsewhere;
    if (elsewhere) {
        const Drive here = DriveComm.LastIdentified(std::uint8_t(nSta.load()));
        if (here.known() && owedElsewhereHere(here, true))
            tellLater(here);
    }
}

bool DriveReleases::deliverTo(const Drive& drive, Untaken* untaken)
{
    const ExchangesFor bound(drive);
    for (;;) {
        Owed o{};
        {
            std::lock_guard lock(mutex_);
            const auto it = std::find_if(owed_.begin(), owed_.end(), [&](const Owed& x) { return !x.held && x.drive == drive; });
            if (it == owed_.end())
                return true;
            o = *it;
        }
        const Release r = o.release;
        bool taken = true;
        std::optional<QString> refusedLater;
        try {
            const Changing writing;
            give(o);
        } catch (const DriveError& e) {
            if (e.another()) {
                // Its drive is not the one answering: it waits for it.
                if (untaken) {
                    if (untaken->failure.isEmpty())
                        untaken->failure = e.text();
                    untaken->another = true;
                }
                return false;
            }
            if (e.kind() != DriveError::Kind::Refused)
                throw;
            // The drive answered: it holds what it held, and asking again would not change that.
            Add2Inf(e.text());
            if (untaken) {
                if (untaken->failure.isEmpty())
                    untaken->failure = e.text();
                untaken->refused.push_back(r);
            } else {
                refusedLater = e.text();
            }
            taken = false;
        }
        {
            std::lock_guard lock(mutex_);
            // Owed again meanwhile with another value: that one is still to go.
            const auto it = std::find_if(owed_.begin(), owed_.end(), [&](const Owed& x) {
                return x.drive == o.drive && x.release.address == r.address && x.release.kind == r.kind;
            });
            if (it != owed_.end() && it->release.value == r.value)
                owed_.erase(it);
            lastFailure_.clear();
            // The I/O window learns of its own releases; the other windows' debts are no state of it.
            if (taken && r.kind == Kind::Write)
                deliveredUnseen_.push_back(r);
        }
        // Told once the book no longer holds it: the box says what the drive keeps for good.
        if (refusedLater)
            tellRefusedLater(o, *refusedLater);
        if (torvel::onGuiThread())
            takeDelivered();
        else if (auto* app = QCoreApplication::instance(); taken && app)
            QMetaObject::invokeMethod(app, [this] { takeDelivered(); }, Qt::QueuedConnection);
    }
}

void DriveReleases::give(const Owed& o)
{
    const Release& r = o.release;
    const auto station = std::uint8_t(o.drive.station);
    switch (r.kind) {
    case Kind::P208Lock: {
        // The scoped unlock writes the closing that its opening was owed, from the codes file.
        P208Unlock unlock(DriveComm, station, P208Unlock::Opening::BothCodes, P208Unlock::Closing(r.value));
        if (!unlock.hasCodes())
            throw TextError(DriveCodesMissingText());
        if (!unlock.close())
            ThrowDriveFailure(true);
        return;
    }
    case Kind::TuningCallOff:
        // A run the drive ended meanwhile needs no call-off.
        if (ReadDriveReg(kP2_47) % 10 != 0)
            WriteDriveReg(kP2_47, 0);
        // Its drive tunes no longer: the scope may run again, and no window offers a stop.
        AutoTuning = false;
        return;
    case Kind::ScopeStop:
        // A drive that streams answers nothing, and the stream's frames name no drive: the stop
        // goes out only into a stream on the line that this link started in this very drive, asked
        // who it is when its select word went out (a quiet line gets no stop at all). Its own drive
        // answering at the user's settings then, asked who it is through the gate, is the sign that
        // it streams no longer; another drive in its place leaves the stop owed.
        if (!DriveComm.EndStrayStream())
            throw DriveError(sErrMsg.get(), DriveError::Kind::Spoilt);
        ReadDriveReg(kP0_00);
        return;
    default: WriteDriveReg(r.address, r.value); return;
    }
}

void DriveReleases::tellLater(const Drive& answering)
{
    // The box waits for the event loop: the worker cannot show it, and a window's own handling
    // (a deactivation's releases) ends first.
    auto* app = QCoreApplication::instance();
    if (!app || tellQueued_.exchange(true))
        return;
    QMetaObject::invokeMethod(app, [this, answering] {
        tellQueued_ = false;
        if (!bProgramEnding)
            tellOwedElsewhere(QApplication::activeWindow(), answering);
    }, Qt::QueuedConnection);
}

void DriveReleases::tellOwedElsewhere(QWidget* parent, const Drive& answering)
{
    QString text;
    {
        std::lock_guard lock(mutex_);
        std::vector<Drive> drives;
        for (Owed& o : owed_) {
            if (o.held || o.told || !another(o.drive, answering))
                continue;
            o.told = true;
            addOnce(drives, o.drive);
        }
        const QString lists = listsOf(owed_, drives);
        if (lists.isEmpty())
            return;
        text = msg(3, "The drive now answering at %1 is another one (%2): nothing the program owes another drive is "
                      "written to it. These changes stay owed to the drive they were made in, which still holds them; "
                      "it gets them back when it answers again:")
                   .arg(driveName(answering), DriveIdentityText(answering))
               + '\n' + lists;
    }
    Add2Inf(text);
    prompter().warn(parent, text);
}

void DriveReleases::takeDelivered()
{
    // Without a window they wait for the next one: its shadows of the drive's words are the last
    // window's, and they must learn what the drive took meanwhile.
    if (!listener_ || !delivered_)
        return;
    std::vector<Release> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(deliveredUnseen_);
    }
    for (const Release& r : taken)
        delivered_(r);
}

void DriveReleases::tellRefusedLater(const Owed& o, const QString& failure)
{
    auto* app = QCoreApplication::instance();
    if (!app || o.window.isEmpty())
        return;
    QMetaObject::invokeMethod(app, [this, o, failure] {
        // A window still open (minimised or behind another too) shows the drive's state itself; a
        // closed one is hidden until it is freed.
        for (const QWidget* w : QApplication::allWidgets())
            if (w->objectName() == o.window && !(w->parentWidget() ? w->parentWidget() : w)->isHidden())
                return;
        const Words words = o.window == QLatin1String("DIO_F") ? Words::Releases : Words::Changes;
        // The debts after it are on their way to a drive that answers: only the refusal is told.
        ShowAfterWindowClosed(closedWindowText(o.window, {failure, {o.release}}, o.drive, words, false));
    }, Qt::QueuedConnection);
}

QString DriveReleases::closedWindowText(const QString& window, const Untaken& untaken, const Drive& drive,
                                        Words words, bool withHeld) const
{
    return msg(29, "%1 has closed; the drive %2 did not take everything it gave back:")
               .arg(windowTitle(window), DriveTitle(FollowMoves(drive)))
           + QStringLiteral("\n\n") + untakenText(untaken, drive, words, withHeld);
}

void DriveReleases::logNotTaken(const QString& why)
{
    QString owed;
    {
        std::lock_guard lock(mutex_);
        if (why == lastFailure_)
            return;
        lastFailure_ = why;
        owed = pendingOf(owed_);
    }
    Add2Inf(msg(4, "Releases not taken yet") + " (" + owed.replace('\n', QStringLiteral(", ")) + "): " + why);
}

QString DriveReleases::untakenText(const Untaken& untaken, const Drive& driveBefore, Words words, bool withHeld) const
{
    const Drive drive = FollowMoves(driveBefore);
    const bool releases = words == Words::Releases;
    QStringList parts{untaken.failure};
    QString held;
    if (withHeld) {
        std::lock_guard lock(mutex_);
        held = linesOf(owed_, drive, true);
    }
    if (!held.isEmpty())
        parts << "\n" +
                     (releases ? msg(15, "These releases did not reach the drive, so it still holds what they give back:")
                               : msg(25, "These changes stay in the drive, since what gives them back did not reach it:")) +
                     "\n" + held + "\n" +
                     (releases ? msg(16, "The program releases it as soon as the drive answers again.")
                               : msg(26, "The program gives them back to the drive as soon as it answers again."));
    if (!untaken.refused.empty())
        parts << "\n" +
                     (releases ? msg(17, "The drive refused these releases, so what they give back stays forced in the drive:")
                               : msg(27, "The drive refused these, so what they give back stays changed in the drive:")) +
                     "\n" + releaseLines(untaken.refused);
    return parts.join('\n');
}

DriveReleases::Untaken DriveReleases::deliverNow(int owner)
{
    Untaken untaken;
    try {
        PortLockHold hold(owner, PortLockHold::Refusal::Throw);
        deliver(&untaken, owner);
    } catch (const TextError& e) {
        logNotTaken(e.text());
        untaken.add({e.text(), {}});
    }
    return untaken;
}

void DriveReleases::deliverLogged()
{
    try {
        deliver(nullptr);
    } catch (const TextError& e) {
        logNotTaken(e.text());
    }
}

QString DriveReleases::linesOf(const std::vector<Owed>& owed, const Drive& drive, bool titled)
{
    QStringList lines;
    for (const Owed& o : owed)
        if (!o.held && o.mayHold && o.drive == drive)
            lines << (o.window.isEmpty() ? releaseText(o.release)
                                         : msg(19, "%1: %2").arg(windowTitle(o.window), releaseText(o.release)));
    if (lines.isEmpty())
        return {};
    if (titled)
        lines.prepend(msg(18, "%1:").arg(DriveTitle(drive)));
    return lines.join('\n');
}

QString DriveReleases::listsOf(const std::vector<Owed>& owed, const std::vector<Drive>& drives)
{
    QStringList parts;
    for (const Drive& d : drives)
        if (const QString lines = linesOf(owed, d, true); !lines.isEmpty())
            parts << lines;
    return parts.join('\n');
}

QString DriveReleases::pendingOf(const std::vector<Owed>& owed)
{
    std::vector<Drive> drives;
    for (const Owed& o : owed)
        if (!o.held)
            addOnce(drives, o.drive);
    return listsOf(owed, drives);
}

QString DriveReleases::pendingText() const
{
    std::lock_guard lock(mutex_);
    return pendingOf(owed_);
}

void DriveReleases::moved(const Drive& from)
{
    std::lock_guard lock(mutex_);
    // Called as the move is made: every debt owed to that drive is older than it.
    for (Owed& o : owed_)
        if (o.drive == from)
            o.drive = FollowMoves(o.drive);
    if (heldToldValid_ && heldTold_ == from)
        heldTold_ = FollowMoves(heldTold_);
}

void DriveReleases::clear()
{
    waitIdle(5000);
    std::lock_guard lock(mutex_);
    owed_.clear();
    deliveredUnseen_.clear();
    lastFailure_.clear();
    heldToldValid_ = false;
    // The next run of the program makes its own, on its GUI thread.
    delete timer_.data();
}

bool DriveReleases::waitIdle(int timeoutMs) { return !worker_ || worker_->waitIdle(timeoutMs); }

torvel::WorkerThread* DriveReleases::runningWorker() const { return worker_.get(); }

void DriveReleases::workerJoined()
{
    // A window's leave the worker was stopped before: what it gives back is owed all the same, now
    // that no click of the window can go out after it.
    std::vector<std::shared_ptr<DioClick>> leaves;
    if (worker_)
        leaves = worker_->takeLeaves();
    worker_.reset();
    for (const auto& leave : leaves)
        OweGiveBacks(*leave);
}

void DriveReleases::listen(QObject* context, std::function<void(const Release&)> delivered)
{
    listener_ = context;
    delivered_ = std::move(delivered);
}

bool DriveReleases::startPoll(QObject* window, bool readServo, const Drive& own)
{
    keepRetrying();
    return worker().startPoll(window, readServo, own);
}

void DriveReleases::startClick(std::shared_ptr<DioClick> click) { worker().startClick(std::move(click)); }

bool DriveReleases::dropClicks(int waitMs) { return !worker_ || worker_->dropClicks(waitMs); }

void DriveReleases::retry()
{
    if (empty()) {
        timer_->stop();
        return;
    }
    // A drive left behind at another station waits until the link addresses it again; an off-line
    // link or a streaming scope refuses at once, so they are not even asked.
    if (windowDelivers_ || !owedHere() || !bOnLine || ScopeRunning == 1)
        return;
    worker().startDeliver();
}

void DriveReleases::keepRetrying()
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    // A worker that owes (the parameter worker's lost P2-08 closing, the auto-detect's read) has
    // no event loop for a timer, nor may it touch one the GUI thread owns: the GUI thread starts it.
    if (!torvel::onGuiThread()) {
        QMetaObject::invokeMethod(app, [this] { keepRetrying(); }, Qt::QueuedConnection);
        return;
    }
    if (!timer_) {
        // Owned by the application, so it goes with it.
        timer_ = new QTimer(app);
        timer_->setInterval(kRetryMs);
        QObject::connect(timer_, &QTimer::timeout, app, [this] { retry(); });
    }
    if (!timer_->isActive() && !empty())
        timer_->start();
}
