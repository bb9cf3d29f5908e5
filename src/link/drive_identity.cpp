#include "drive_identity.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "text_services.h"

namespace {

struct Move {
    DriveIdentity from;
    int station;
    std::uint64_t number;  // its place among all moves made, from 1
};

std::mutex movesMutex;
std::vector<Move> moves;  // the latest ones, in the order they were made
std::atomic<std::uint64_t> movesMade{0};
std::function<void(const DriveIdentity&, int)> moveObserver;

// The words that name a drive were first the owner of debts' own; they stay in its section.
QString msg(int number, const char* def) { return GetMsg(QStringLiteral("DriveReleases"), number, QString::fromUtf8(def)); }

} // namespace

QString DriveAddressText(const DriveIdentity& drive)
{
    return msg(5, "Comm%1, station %2").arg(drive.port + 1).arg(drive.station);
}

QString DriveIdentityText(const DriveIdentity& drive)
{
    const QString id = QStringLiteral("%1").arg(drive.id, 8, 16, QLatin1Char('0')).toUpper();
    if (drive.firmware == DriveIdentity::kUnknown)
        return msg(8, "device id 0x%1").arg(id);
    return msg(7, "device id 0x%1, firmware %2").arg(id, QString::number(drive.firmware / 1000.0, 'f', 3));
}

QString DriveTitle(const DriveIdentity& drive)
{
    return msg(9, "%1 (%2)").arg(DriveAddressText(drive), DriveIdentityText(drive));
}

void NoteDriveMoved(const DriveIdentity& from, int station)
{
    if (!from.known() || from.station == station)
        return;
    std::function<void(const DriveIdentity&, int)> observer;
    {
        std::lock_guard lock(movesMutex);
        // A user moves a drive now and then; a long session keeps the recent moves.
        if (moves.size() >= 64)
            moves.erase(moves.begin());
        moves.push_back({from, station, ++movesMade});
        observer = moveObserver;
    }
    if (observer)
        observer(from, station);
}

DriveIdentity FollowMoves(DriveIdentity drive)
{
    std::lock_guard lock(movesMutex);
    // In order, only the moves made since it was read: one moved away and back ends where it is.
    for (const Move& m : moves)
        if (m.number > drive.movesBefore && drive == m.from)
            drive.station = m.station;
    drive.movesBefore = movesMade;
    return drive;
}

std::uint64_t DriveMovesMade() { return movesMade; }

void SetDriveMoveObserver(std::function<void(const DriveIdentity& from, int station)> observer)
{
    std::lock_guard lock(movesMutex);
    moveObserver = std::move(observer);
}
