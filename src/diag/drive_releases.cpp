#include "drive_releases.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#include "diag_log.h"
#include "dio_link_worker.h"
#include "drive_regs.h"
#include "link_globals.h"
#include "port_lock.h"
#include "text_services.h"
#include "torvel_comm.h"
#include "worker_thread.h"

namespace {

// The releases' own writes are no later writes of the user's.
thread_local bool delivering = false;

QString msg(int number, const char* def) { return GetMsg(QStringLiteral("DriveReleases"), number, QString::fromUtf8(def)); }

// "P4-06 := 0" for a release of register 0x0406.
QString releaseText(const DriveReleases::Release& r)
{
    return QStringLiteral("P%1-%2 := %3").arg(r.address >> 8).arg(r.address & 0xFF, 2, 10, QLatin1Char('0')).arg(r.value);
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

DriveReleases::Drive DriveReleases::linkDrive() { return {nPort.load(), nSta.load(), nDeviceId.load()}; }

QString DriveReleases::driveName(const Drive& drive)
{
    return msg(5, "Com%1, station %2").arg(drive.port + 1).arg(drive.station);
}

DioLinkWorker& DriveReleases::worker()
{
    if (!worker_)
        worker_ = std::make_unique<DioLinkWorker>();
    return *worker_;
}

void DriveReleases::owe(std::uint16_t address, std::uint16_t value)
{
    {
        std::lock_guard lock(mutex_);
        const Drive here = linkDrive();
        const auto it = std::find_if(owed_.begin(), owed_.end(), [&](const Owed& o) {
            return o.drive == here && o.release.address == address;
        });
        if (it != owed_.end())
            it->release.value = value;
        else
            owed_.push_back({here, {address, value}});
    }
    keepRetrying();
}

bool DriveReleases::empty() const
{
    std::lock_guard lock(mutex_);
    return owed_.empty();
}

bool DriveReleases::owedHere() const
{
    std::lock_guard lock(mutex_);
    const Drive here = linkDrive();
    return std::any_of(owed_.begin(), owed_.end(), [&](const Owed& o) { return o.drive == here; });
}

void DriveReleases::superseded(std::uint8_t station, std::uint16_t address, int count, bool confirmed)
{
    // Even a write without an answer may have changed the drive: a poll read before it is stale.
    if (torvel::onGuiThread())
        ++userWrites_;
    if (delivering)
        return;
    // Only a value the drive took stands in place of the release; a lost one leaves it owed.
    if (!confirmed)
        return;
    QStringList dropped;
    {
        std::lock_guard lock(mutex_);
        const Drive target{nPort.load(), station, nDeviceId.load()};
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

QString DriveReleases::deliver()
{
    // Inside another window's sequence (a timer under its modal box) nothing is written in between.
    const int holder = PortLockOwnerOfCaller();
    if (holder != kLockOwner && holder != kWorkerOwner)
        throw TextError(GetGlobalMsg(104, QStringLiteral("Can't get com port control!")));
    const Drive here = linkDrive();
    QString refusal;
    for (;;) {
        Release r{};
        {
            std::lock_guard lock(mutex_);
            const auto it = std::find_if(owed_.begin(), owed_.end(), [&](const Owed& o) { return o.drive == here; });
            if (it == owed_.end())
                break;
            r = it->release;
        }
        bool taken = true;
        try {
            struct Delivering {
                Delivering() { delivering = true; }
                ~Delivering() { delivering = false; }
            } writing;
            WriteDriveReg(r.address, r.value);
        } catch (const DriveError& e) {
            if (e.kind() != DriveError::Kind::Refused)
                throw;
            // The drive answered: it holds what it held, and asking again would not change that.
            Add2Inf(e.text());
            if (refusal.isEmpty())
                refusal = e.text();
            taken = false;
        }
        {
            std::lock_guard lock(mutex_);
            // Owed again meanwhile with another value: that one is still to go.
            const auto it = std::find_if(owed_.begin(), owed_.end(), [&](const Owed& o) {
                return o.drive == here && o.release.address == r.address;
            });
            if (it != owed_.end() && it->release.value == r.value)
                owed_.erase(it);
            lastFailure_.clear();
            if (taken)
                deliveredUnseen_.push_back(r);
        }
        if (torvel::onGuiThread())
            takeDelivered();
        else if (taken && timer_)
            QMetaObject::invokeMethod(timer_.data(), [this] { takeDelivered(); }, Qt::QueuedConnection);
    }
    return refusal;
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
        owed = linesOf(owed_, linkDrive()).replace('\n', QStringLiteral(", "));
    }
    Add2Inf(msg(4, "Releases not taken yet") + " (" + owed + "): " + why);
}

QString DriveReleases::deliverNow()
{
    try {
        PortLockHold hold(kLockOwner, PortLockHold::Refusal::Throw);
        return deliver();
    } catch (const TextError& e) {
        logNotTaken(e.text());
        return e.text();
    }
}

void DriveReleases::deliverLogged()
{
    try {
        deliver();
    } catch (const TextError& e) {
        logNotTaken(e.text());
    }
}

QString DriveReleases::linesOf(const std::vector<Owed>& owed, const Drive& drive)
{
    QStringList lines;
    for (const Owed& o : owed)
        if (o.drive == drive)
            lines << releaseText(o.release);
    return lines.join('\n');
}

QString DriveReleases::pendingText() const
{
    std::lock_guard lock(mutex_);
    const Drive here = linkDrive();
    QStringList parts;
    if (const QString mine = linesOf(owed_, here); !mine.isEmpty())
        parts << mine;
    std::vector<Drive> others;
    for (const Owed& o : owed_)
        if (!(o.drive == here) && std::find(others.begin(), others.end(), o.drive) == others.end())
            others.push_back(o.drive);
    for (const Drive& d : others)
        parts << driveName(d) + ":\n" + linesOf(owed_, d);
    return parts.join('\n');
}

QString DriveReleases::leftBehindText() const
{
    std::lock_guard lock(mutex_);
    const Drive here = linkDrive();
    std::vector<Drive> others;
    for (const Owed& o : owed_)
        if (!(o.drive == here) && std::find(others.begin(), others.end(), o.drive) == others.end())
            others.push_back(o.drive);
    if (others.empty())
        return {};
    QStringList parts{msg(3, "The link now addresses another drive. These releases of the I/O window did not reach the "
                             "drive they were meant for; it still holds what they give back, and gets them once the link "
                             "addresses it again:")};
    for (const Drive& d : others)
        parts << driveName(d) + ":\n" + linesOf(owed_, d);
    return parts.join('\n');
}

void DriveReleases::moveStation(const Drive& drive, int station)
{
    std::lock_guard lock(mutex_);
    for (Owed& o : owed_)
        if (o.drive == drive)
            o.drive.station = station;
}

void DriveReleases::clear()
{
    waitIdle(5000);
    std::lock_guard lock(mutex_);
    owed_.clear();
    deliveredUnseen_.clear();
    lastFailure_.clear();
    if (timer_)
        timer_->stop();
}

bool DriveReleases::waitIdle(int timeoutMs) { return !worker_ || worker_->waitIdle(timeoutMs); }

void DriveReleases::listen(QObject* context, std::function<void(const Release&)> delivered)
{
    listener_ = context;
    delivered_ = std::move(delivered);
}

bool DriveReleases::startPoll(QObject* window, bool readServo)
{
    keepRetrying();  // the relay of the worker's deliveries lives with the retry timer
    return worker().startPoll(window, readServo);
}

void DriveReleases::retry()
{
    if (empty()) {
        timer_->stop();
        return;
    }
    // A drive left behind waits until the link addresses it again; an off-line link or a streaming
    // scope refuses at once, so they are not even asked.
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
