#pragma once

#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;
class QTimer;
class DioLinkWorker;

// What the digital I/O window gives back to the drive when the user lets go of it: the jog stopped,
// the forcings cleared, the inputs back on their terminals. A release whose answer never came is
// owed to the drive it was meant for (its port, station and device id) and written again, in the
// order it was owed, whenever that drive answers: behind another window, after the window has
// closed, and after the link was set up anew for the same drive. While the link addresses another
// drive, what is owed to the first one waits for it and the user is told.
//
// Only releases are ever owed. A user's click that got no answer is not written again: the window
// reads back what the drive holds instead. A write of the register that the user makes later, from
// any window, supersedes its release once the drive has taken it.
//
// The retries and the I/O window's poll run on a worker of their own, never on the GUI thread.
class DriveReleases {
public:
    static DriveReleases& instance();

    struct Release {
        std::uint16_t address;
        std::uint16_t value;
    };
    // A drive as the link reaches it.
    struct Drive {
        int port = -1;
        int station = -1;
        std::uint32_t id = 0;
        bool operator==(const Drive&) const = default;
    };
    // The drive the link addresses now.
    static Drive linkDrive();

    // The port lock's owner of the digital I/O window, whose releases these are, and of its worker.
    static constexpr int kLockOwner = 0x203;
    static constexpr int kWorkerOwner = 0x415;

    // Owes a release to the drive the link addresses now; a register owed already keeps its place.
    void owe(std::uint16_t address, std::uint16_t value);
    bool empty() const;
    // Something is owed to the drive the link addresses now.
    bool owedHere() const;
    // Writes what is owed to the drive the link addresses now, under the caller's port lock; nothing
    // when that hold belongs to another window's sequence (then the lock's refusal is thrown). The
    // first failure that may be a lost answer is thrown (as a DriveError) and leaves it and the rest
    // owed. A release the drive
    // refused is dropped, since the drive answered; the first refusal's text is returned.
    QString deliver();
    // One delivery under the I/O window's port lock: why not everything was taken (the failure that
    // leaves the rest owed, or the drive's refusal), empty when it all was.
    QString deliverNow();
    // The releases still owed, one a line ("P4-06 := 0"); those of a drive other than the link's
    // come under a line that names it. Empty when none.
    QString pendingText() const;
    // What drives other than the one the link addresses still hold, for the box that tells the
    // user after the link was set to another drive; empty when nothing is owed to another drive.
    QString leftBehindText() const;
    // The drive took a new station: what is owed to it is owed to it there.
    void moveStation(const Drive& drive, int station);
    // Forgets everything owed (tests, and the program's end), once the worker is idle.
    void clear();

    // Told on the GUI thread of each release the drive took; one listener (the open I/O window),
    // gone with its object.
    void listen(QObject* context, std::function<void(const Release&)> delivered);
    // Tells the listener now of releases the worker delivered (a click computes its word after them);
    // with no listener they wait for the next one.
    void takeDelivered();
    // While the window polls, its poll delivers first and the retry of its own waits.
    void setWindowDelivers(bool on) { windowDelivers_ = on; }

    // Starts the I/O window's poll on the worker: owed releases first, then the poll's registers,
    // forced servo-on too when asked; the window gets WM_DIO_POLL or WM_DIO_POLL_FAILED. False
    // when the worker is still busy with the last one.
    bool startPoll(QObject* window, bool readServo);
    // Writes the GUI thread made so far: a poll read before the last of them is out of date.
    std::uint64_t userWrites() const { return userWrites_; }
    // Waits in real time until the worker is idle.
    bool waitIdle(int timeoutMs);

    static constexpr int kRetryMs = 1000;
    // "Com1, station 1"
    static QString driveName(const Drive& drive);

private:
    DriveReleases();
    ~DriveReleases();
    friend class DioLinkWorker;

    struct Owed {
        Drive drive;
        Release release;
    };
    void retry();
    void keepRetrying();
    void superseded(std::uint8_t station, std::uint16_t address, int count, bool confirmed);
    // The worker's delivery: a failure that leaves releases owed is logged once while it repeats.
    void deliverLogged();
    void logNotTaken(const QString& why);
    static QString linesOf(const std::vector<Owed>& owed, const Drive& drive);
    DioLinkWorker& worker();

    mutable std::mutex mutex_;  // owed_, delivered_, lastFailure_
    std::vector<Owed> owed_;
    std::vector<Release> deliveredUnseen_;
    QString lastFailure_;
    QPointer<QTimer> timer_;
    QPointer<QObject> listener_;
    std::function<void(const Release&)> delivered_;
    std::atomic<bool> windowDelivers_{false};
    std::atomic<std::uint64_t> userWrites_{0};
    std::unique_ptr<DioLinkWorker> worker_;
};

// The I/O window's poll: its registers as the drive holds them (wParam: P4-06, P4-07, P4-09 and
// P3-06, 16 bits each from the top), and in lParam forced servo-on (bit 16 read, bits 0-15 its
// value) with the GUI writes counted when the read began (from bit 17).
inline constexpr int WM_DIO_POLL = 0x819F;
// The poll failed: wParam 1 when the drive said nothing at all; the text says why.
inline constexpr int WM_DIO_POLL_FAILED = 0x81A0;
