#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QObject;
class QTimer;

// What the digital I/O window gives back to the drive when the user lets go of it: the jog stopped,
// the forcings cleared, the inputs back on their terminals. A release whose answer never came is
// owed to the drive it was meant for (its port, station and link set-up) and written again, in the
// order it was owed, once that drive answers: behind another window and after the window has closed
// too. It is dropped when the link is set up anew, since another drive may answer then.
//
// Only releases are ever owed. A user's click that got no answer is not written again: the window
// reads back what the drive holds instead.
class DriveReleases {
public:
    static DriveReleases& instance();

    struct Release {
        std::uint16_t address;
        std::uint16_t value;
    };

    // The port lock's owner of the digital I/O window, whose releases these are.
    static constexpr int kLockOwner = 0x203;

    // Owes a release to the drive the link addresses now; a register owed already keeps its place.
    void owe(std::uint16_t address, std::uint16_t value);
    bool empty() const { return owed_.empty(); }
    // Writes what is owed, under the caller's port lock. The first failure that may be a lost answer
    // is thrown (as a DriveError) and leaves it and the rest owed. A release the drive refused is
    // dropped, since the drive answered; the first refusal's text is returned (empty when none).
    QString deliver();
    // One delivery under the port lock: why not everything was taken (the failure that leaves the
    // rest owed, or the drive's refusal), empty when it all was.
    QString deliverNow();
    // The releases still owed, one a line ("P4-06 := 0"); empty when none.
    QString pendingText() const;
    // Forgets everything owed (tests, and a link set up anew).
    void clear();

    // Told of each release the drive took; one listener (the open I/O window), gone with its object.
    void listen(QObject* context, std::function<void(const Release&)> delivered);
    // While the window polls, its own tick delivers and the retry of its own waits.
    void setWindowDelivers(bool on) { windowDelivers_ = on; }

    static constexpr int kRetryMs = 1000;

private:
    DriveReleases() = default;
    // Drops what is owed when the link has been set up anew since it was owed: another drive may
    // answer now, and it was never asked for anything.
    void dropIfAnotherDrive();
    void retry();
    void keepRetrying();

    struct Owner {
        int port = -1, station = -1, epoch = -1;
    };
    Owner owner_;
    std::vector<Release> owed_;
    QPointer<QTimer> timer_;
    QPointer<QObject> listener_;
    std::function<void(const Release&)> delivered_;
    bool windowDelivers_ = false;
    QString lastFailure_;
};
