#include "drive_releases.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#include "diag_log.h"
#include "drive_regs.h"
#include "link_globals.h"
#include "port_lock.h"

namespace {

constexpr int kDioOwner = 0x203;

QString releaseText(const DriveReleases::Release& r)
{
    return ParameterName(r.address) + QStringLiteral(" := ") + QString::number(r.value);
}

} // namespace

QString ParameterName(std::uint16_t address)
{
    return QStringLiteral("P%1-%2").arg(address >> 8).arg(address & 0xFF, 2, 10, QLatin1Char('0'));
}

DriveReleases& DriveReleases::instance()
{
    static DriveReleases releases;
    return releases;
}

bool DriveReleases::sameDrive() const
{
    return owner_.port == nPort.load() && owner_.station == nSta.load() && owner_.epoch == nLinkEpoch.load();
}

void DriveReleases::owe(std::uint16_t address, std::uint16_t value)
{
    if (!owed_.empty() && !sameDrive()) {
        Add2Inf(QStringLiteral("Releases dropped, the link was set up anew: ") + pendingText());
        owed_.clear();
    }
    if (owed_.empty())
        owner_ = {nPort.load(), nSta.load(), nLinkEpoch.load()};
    const auto it = std::find_if(owed_.begin(), owed_.end(), [&](const Release& r) { return r.address == address; });
    if (it != owed_.end())
        it->value = value;
    else
        owed_.push_back({address, value});
    keepRetrying();
}

bool DriveReleases::owes(std::uint16_t address) const
{
    return std::any_of(owed_.begin(), owed_.end(), [&](const Release& r) { return r.address == address; });
}

QString DriveReleases::deliver()
{
    if (owed_.empty())
        return {};
    if (!sameDrive()) {
        // Another drive may answer now: it was never asked for anything, so it gets nothing.
        Add2Inf(QStringLiteral("Releases dropped, the link was set up anew: ") + pendingText());
        owed_.clear();
        return {};
    }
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

bool DriveReleases::deliverNow()
{
    try {
        PortLockHold hold(kDioOwner, PortLockHold::Refusal::Throw);
        deliver();
    } catch (const TextError& e) {
        if (e.text() != lastFailure_) {
            lastFailure_ = e.text();
            Add2Inf(QStringLiteral("Releases not taken yet (") + pendingText().replace('\n', QStringLiteral(", ")) +
                    QStringLiteral("): ") + e.text());
        }
    }
    return owed_.empty();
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
    if (deliverNow())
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
