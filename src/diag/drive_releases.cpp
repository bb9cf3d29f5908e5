#include "drive_releases.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#include "diag_log.h"
#include "dio_link_worker.h"
#include "drive_regs.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "p208_unlock.h"
#include "port_lock.h"
#include "prompter.h"
#include "text_services.h"
#include "torvel_comm.h"
#include "worker_thread.h"

namespace {

// The debts' own writes, and a window's writes of a change it owes, are no later writes of the
// user's.
thread_local bool delivering = false;

constexpr std::uint16_t kP0_00 = 0x0000, kP2_30 = 0x021E, kP2_47 = 0x022F, kP3_06 = 0x0306, kP4_05 = 0x0405,
                        kP4_06 = 0x0406, kP4_07 = 0x0407;

using Kind = DriveReleases::Kind;

// The debts one window makes together; one owed ahead goes before the others of its window.
int windowOf(Kind kind)
{
    switch (kind) {
    case Kind::Di6Inputs: case Kind::Di6Software: case Kind::Di6Function: return 1;
    case Kind::P208Lock: return 2;
    case Kind::TuningCallOff: return 3;
    case Kind::Write: break;
    }
    return 0;
}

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

// "device id 0x00030002, firmware 1.012"
QString identityText(const DriveReleases::Drive& d)
{
    const QString id = QStringLiteral("%1").arg(d.id, 8, 16, QLatin1Char('0')).toUpper();
    if (d.firmware == DriveReleases::kUnknown)
        return msg(8, "device id 0x%1").arg(id);
    return msg(7, "device id 0x%1, firmware %2").arg(id, QString::number(d.firmware / 1000.0, 'f', 3));
}

// "Comm1, station 1 (device id 0x00030002, firmware 1.012)"
QString driveTitle(const DriveReleases::Drive& d)
{
    return msg(9, "%1 (%2)").arg(DriveReleases::driveName(d), identityText(d));
}

// The drive owed is not the one answering, as far as the program can tell.
bool another(const DriveReleases::Drive& owed, const DriveReleases::Drive& answering)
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
}

DriveReleases::~DriveReleases()
{
    DriveComm.SetWriteObserver({});
    worker_.reset();
}

QString DriveReleases::driveName(const Drive& drive)
{
    return msg(5, "Comm%1, station %2").arg(drive.port + 1).arg(drive.station);
}

DriveReleases::Drive DriveReleases::lastIdentified() const
{
    const Drive link{nPort.load(), nSta.load(), nDeviceId.load(), kUnknown};
    return knownValid_ && known_.sameAddress(link) ? known_ : link;
}

DriveReleases::Drive DriveReleases::answering() const
{
    std::lock_guard lock(mutex_);
    const Drive link{nPort.load(), nSta.load(), nDeviceId.load(), kUnknown};
    return knownValid_ && known_.sameAddress(link) && knownAt_ == DriveComm.Breaks() ? known_ : link;
}

DriveReleases::Drive DriveReleases::identify(bool again)
{
    Drive here{nPort.load(), nSta.load(), 0, kUnknown};
    {
        std::lock_guard lock(mutex_);
        if (!again && knownValid_ && known_.sameAddress(here) && knownAt_ == DriveComm.Breaks())
            return known_;
    }
    // The count before the reads: a break during them leaves the identity to be read again.
    const std::uint64_t breaks = DriveComm.Breaks();
    here.id = ReadDriveId();
    try {
        here.firmware = ReadDriveReg(kP0_00);
    } catch (const DriveError& e) {
        // A device that refuses P0-00 answered: it is no drive the program identified.
        if (e.kind() != DriveError::Kind::Refused)
            throw;
    }
    std::lock_guard lock(mutex_);
    known_ = here;
    knownAt_ = breaks;
    knownValid_ = true;
    if (heldToldValid_ && here.identifiedAs(heldTold_))
        heldToldValid_ = false;
    return here;
}

bool DriveReleases::stillAnswers(const Drive& own)
{
    return identify(!answering().identifiedAs(own)).identifiedAs(own);
}

QString DriveReleases::anotherAnswersText(const Drive& own) const
{
    Drive here;
    {
        std::lock_guard lock(mutex_);
        here = lastIdentified();
    }
    return msg(40, "The drive now answering at %1 is another one (%2): the I/O window writes nothing to it and does "
                   "not show its states as those of the drive it works with, %3.")
        .arg(driveName(here), identityText(here), driveTitle(own));
}

void DriveReleases::tellAnotherAnswers(QWidget* parent, const Drive& own, const std::vector<Release>& held)
{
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

void DriveReleases::owe(std::uint16_t address, std::uint16_t value, Kind kind, bool held, bool ahead)
{
    Drive here;
    {
        std::lock_guard lock(mutex_);
        here = lastIdentified();
    }
    oweTo(here, {address, value, kind}, held, ahead);
}

void DriveReleases::owe(std::uint16_t address, std::uint16_t value, const Drive& to)
{
    oweTo(to, {address, value, Kind::Write}, false, false);
}

void DriveReleases::oweTo(const Drive& to, const Release& r, bool held, bool ahead)
{
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find_if(owed_.begin(), owed_.end(), [&](const Owed& o) {
            return o.drive == to && o.release.address == r.address && o.release.kind == r.kind;
        });
        if (it != owed_.end()) {
            it->release.value = r.value;
            it->held = it->held && held;
        } else {
            auto at = owed_.end();
            if (ahead)
                at = std::find_if(owed_.begin(), owed_.end(), [&](const Owed& o) {
                    return o.drive == to && windowOf(o.release.kind) == windowOf(r.kind);
                });
            Owed o{to, r};
            o.told = heldToldValid_ && heldTold_ == to;
            o.held = held;
            owed_.insert(at, o);
        }
    }
    keepRetrying();
}

void DriveReleases::due(Kind kind)
{
    {
        std::lock_guard lock(mutex_);
        const Drive here = lastIdentified();
        for (Owed& o : owed_)
            if (o.drive == here && o.release.kind == kind)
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

void DriveReleases::settled(Kind kind)
{
    std::lock_guard lock(mutex_);
    const Drive here = lastIdentified();
    std::erase_if(owed_, [&](const Owed& o) { return o.drive == here && o.release.kind == kind; });
}

bool DriveReleases::owes(Kind kind) const
{
    std::lock_guard lock(mutex_);
    const Drive here = lastIdentified();
    return std::any_of(owed_.begin(), owed_.end(), [&](const Owed& o) { return o.drive == here && o.release.kind == kind; });
}

bool DriveReleases::owes(const Drive& to, std::uint16_t address) const
{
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
    const Drive link{nPort.load(), nSta.load()};
    return std::any_of(owed_.begin(), owed_.end(), [&](const Owed& o) { return !o.held && o.drive.sameAddress(link); });
}

bool DriveReleases::owedToHere() const
{
    std::lock_guard lock(mutex_);
    const Drive here = lastIdentified();
    return std::any_of(owed_.begin(), owed_.end(), [&](const Owed& o) { return !o.held && o.drive == here; });
}

bool DriveReleases::owedElsewhereHere(const Drive& here, bool untoldOnly) const
{
    std::lock_guard lock(mutex_);
    return std::any_of(owed_.begin(), owed_.end(), [&](const Owed& o) {
        return !o.held && o.drive.sameAddress(here) && !o.drive.identifiedAs(here) && !(untoldOnly && o.told);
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
    QStringList dropped;
    {
        std::lock_guard lock(mutex_);
        Drive target = lastIdentified();
        target.station = station;
        const int end = int(address) + std::max(count, 1);
        std::erase_if(owed_, [&](const Owed& o) {
            const bool later = o.drive == target && o.release.address >= address && o.release.address < end;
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
    refused.insert(refused.end(), later.refused.begin(), later.refused.end());
}

void DriveReleases::deliver(Untaken* untaken, bool probe, int owner)
{
    // Inside another window's sequence (a timer under its modal box) nothing is written in between.
    const int holder = PortLockOwnerOfCaller();
    if (holder != owner && holder != kWorkerOwner)
        throw TextError(GetGlobalMsg(104, QStringLiteral("Can't get com port control!")));
    if (!owedHere())
        return;
    const Drive here = identify(probe && owedElsewhereHere(answering(), false));
    for (;;) {
        Owed o{};
        {
            std::lock_guard lock(mutex_);
            const auto it = std::find_if(owed_.begin(), owed_.end(),
                                         [&](const Owed& x) { return !x.held && x.drive.identifiedAs(here); });
            if (it == owed_.end())
                break;
            o = *it;
        }
        const Release r = o.release;
        bool taken = true;
        try {
            const Changing writing;
            give(r);
        } catch (const DriveError& e) {
            if (e.kind() != DriveError::Kind::Refused)
                throw;
            // The drive answered: it holds what it held, and asking again would not change that.
            Add2Inf(e.text());
            if (untaken) {
                if (untaken->failure.isEmpty())
                    untaken->failure = e.text();
                untaken->refused.push_back(r);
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
        if (torvel::onGuiThread())
            takeDelivered();
        else if (taken && timer_)
            QMetaObject::invokeMethod(timer_.data(), [this] { takeDelivered(); }, Qt::QueuedConnection);
    }
    if (owedElsewhereHere(here, true))
        tellLater(here);
}

void DriveReleases::give(const Release& r)
{
    switch (r.kind) {
    case Kind::P208Lock: {
        // The scoped unlock writes the closing that its opening was owed, from the codes file.
        P208Unlock unlock(DriveComm, std::uint8_t(nSta.load()), P208Unlock::Opening::BothCodes,
                          P208Unlock::Closing(r.value));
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
        return;
    default: WriteDriveReg(r.address, r.value); return;
    }
}

void DriveReleases::tellLater(const Drive& answering)
{
    // The box waits for the event loop: the worker cannot show it, and a window's own handling
    // (a deactivation's releases) ends first.
    if (!timer_ || tellQueued_.exchange(true))
        return;
    QMetaObject::invokeMethod(timer_.data(), [this, answering] {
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
            if (std::find(drives.begin(), drives.end(), o.drive) == drives.end())
                drives.push_back(o.drive);
        }
        if (drives.empty())
            return;
        QStringList parts{msg(3, "The drive now answering at %1 is another one (%2): nothing the I/O window owes is "
                                 "written to it. These releases stay owed to the drive they were meant for, which "
                                 "still holds what they give back; it gets them when it answers again:")
                              .arg(driveName(answering), identityText(answering))};
        for (const Drive& d : drives)
            parts << msg(18, "%1:").arg(driveTitle(d)) + '\n' + linesOf(owed_, d);
        text = parts.join('\n');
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

void DriveReleases::logNotTaken(const QString& why)
{
    QString owed;
    {
        std::lock_guard lock(mutex_);
        if (why == lastFailure_)
            return;
        lastFailure_ = why;
        owed = linesOf(owed_, lastIdentified()).replace('\n', QStringLiteral(", "));
    }
    Add2Inf(msg(4, "Releases not taken yet") + " (" + owed + "): " + why);
}

QString DriveReleases::untakenText(const Untaken& untaken, Words words) const
{
    const bool releases = words == Words::Releases;
    QStringList parts{untaken.failure};
    QString held;
    {
        std::lock_guard lock(mutex_);
        held = linesOf(owed_, lastIdentified());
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
        deliver(&untaken, false, owner);
    } catch (const TextError& e) {
        logNotTaken(e.text());
        untaken.add({e.text(), {}});
    }
    return untaken;
}

void DriveReleases::deliverLogged()
{
    try {
        deliver(nullptr, true);
    } catch (const TextError& e) {
        logNotTaken(e.text());
    }
}

QString DriveReleases::linesOf(const std::vector<Owed>& owed, const Drive& drive)
{
    std::vector<Release> releases;
    for (const Owed& o : owed)
        if (!o.held && o.drive == drive)
            releases.push_back(o.release);
    return releaseLines(releases);
}

QString DriveReleases::pendingText() const
{
    std::lock_guard lock(mutex_);
    const Drive here = lastIdentified();
    QStringList parts;
    if (const QString mine = linesOf(owed_, here); !mine.isEmpty())
        parts << mine;
    std::vector<Drive> others;
    for (const Owed& o : owed_)
        if (!o.held && !(o.drive == here) && std::find(others.begin(), others.end(), o.drive) == others.end())
            others.push_back(o.drive);
    for (const Drive& d : others)
        parts << msg(18, "%1:").arg(driveTitle(d)) + '\n' + linesOf(owed_, d);
    return parts.join('\n');
}

void DriveReleases::moveStation(int station)
{
    std::lock_guard lock(mutex_);
    const Drive from = lastIdentified();
    for (Owed& o : owed_)
        if (o.drive == from)
            o.drive.station = station;
    if (knownValid_ && known_ == from)
        known_.station = station;
}

void DriveReleases::clear()
{
    waitIdle(5000);
    std::lock_guard lock(mutex_);
    owed_.clear();
    deliveredUnseen_.clear();
    lastFailure_.clear();
    knownValid_ = false;
    heldToldValid_ = false;
    if (timer_)
        timer_->stop();
}

bool DriveReleases::waitIdle(int timeoutMs) { return !worker_ || worker_->waitIdle(timeoutMs); }

torvel::WorkerThread* DriveReleases::runningWorker() const { return worker_.get(); }

void DriveReleases::workerJoined() { worker_.reset(); }

void DriveReleases::listen(QObject* context, std::function<void(const Release&)> delivered)
{
    listener_ = context;
    delivered_ = std::move(delivered);
}

bool DriveReleases::startPoll(QObject* window, bool readServo, const Drive& own)
{
    keepRetrying();  // the relay of the worker's deliveries lives with the retry timer
    return worker().startPoll(window, readServo, own);
}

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
    if (!timer_) {
        // Owned by the application, so it goes with it.
        auto* app = QCoreApplication::instance();
        if (!app)
            return;
        timer_ = new QTimer(app);
        timer_->setInterval(kRetryMs);
        QObject::connect(timer_, &QTimer::timeout, app, [this] { retry(); });
    }
    if (!timer_->isActive() && !empty())
        timer_->start();
}
