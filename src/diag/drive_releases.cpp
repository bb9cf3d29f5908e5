#include "drive_releases.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#include "diag_log.h"
#include "drive_regs.h"
#include "link_globals.h"
#include "port_lock.h"

namespace {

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

void DriveReleases::dropIfAnotherDrive()
{
    if (owed_.empty() ||
        (owner_.port == nPort.load() && owner_.station == nSta.load() && owner_.epoch == nLinkEpoch.load()))
        return;
    Add2Inf(QStringLiteral("Releases dropped, the link was set up anew: ") + pendingText().replace('\n', QStringLiteral(", ")));
    owed_.clear();
}

void DriveReleases::owe(std::uint16_t address, std::uint16_t value)
{
    dropIfAnotherDrive();
    if (owed_.empty())
        owner_ = {nPort.load(), nSta.load(), nLinkEpoch.load()};
    const auto it = std::find_if(owed_.begin(), owed_.end(), [&](const Release& r) { return r.address == address; });
    if (it != owed_.end())
        it->value = value;
    else
        owed_.push_back({address, value});
    keepRetrying();
}

QString DriveReleases::deliver()
{
    dropIfAnotherDrive();
    QString refusal;
    while (!owed_.empty()) {
        const Release r = owed_.front();
        bool taken = true;
        try {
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
        owed_.erase(owed_.begin());
        lastFailure_.clear();
        if (taken && listener_ && delivered_)
            delivered_(r);
    }
    return refusal;
}

QString DriveReleases::deliverNow()
{
    try {
        PortLockHold hold(kLockOwner, PortLockHold::Refusal::Throw);
        return deliver();
    } catch (const TextError& e) {
        if (e.text() != lastFailure_) {
            lastFailure_ = e.text();
            Add2Inf(QStringLiteral("Releases not taken yet (") + pendingText().replace('\n', QStringLiteral(", ")) +
                    QStringLiteral("): ") + e.text());
        }
        return e.text();
    }
}

QString DriveReleases::pendingText() const
{
    QStringList lines;
    for (const Release& r : owed_)
        lines << releaseText(r);
    return lines.join('\n');
}

void DriveReleases::clear()
{
    owed_.clear();
    lastFailure_.clear();
    if (timer_)
        timer_->stop();
}

void DriveReleases::listen(QObject* context, std::function<void(const Release&)> delivered)
{
    listener_ = context;
    delivered_ = std::move(delivered);
}

void DriveReleases::retry()
{
    if (owed_.empty()) {
        timer_->stop();
        return;
    }
    if (windowDelivers_)
        return;
    deliverNow();
    if (owed_.empty())
        timer_->stop();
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
    if (!timer_->isActive())
        timer_->start();
}
