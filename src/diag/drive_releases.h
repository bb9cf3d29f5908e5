#pragma once

#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "drive_identity.h"

class QObject;
class QTimer;
class QWidget;
class DioLinkWorker;
struct DioClick;
namespace torvel { class WorkerThread; }

// What the program owes a drive: whatever a window changes in it only for a while, given back. The
// digital I/O window's jog stopped, forcings cleared and inputs back on their terminals; the alarm
// reset's DI6 given back its own function and its terminal; P2-08 locked again after any unlock
// whose closing was not answered; an auto-tuning run called off. Each is owed from the moment the
// drive may have taken the change, to the drive that took it (the drive a window's exchanges are
// bound to, drive_gate.h), never to "the drive answering now", and written again, in the order it
// was owed, whenever that drive answers: behind another window, after the window has closed, and
// after the link was set up anew for the same drive. What is still owed when the program ends is
// given back on its way out, and named when it could not be.
//
// A debt is written only through the link's gate bound to the drive it is owed to: another drive
// in its place gets nothing, the user is told once, and the debt waits for its drive.
//
// Only releases are ever owed. A user's click that got no answer is not written again: the window
// reads back what the drive holds instead. A write of the register that the user makes later to
// the same drive, from any window, supersedes its release once the drive has taken it.
//
// The retries and the I/O window's poll run on a worker of their own, never on the GUI thread.
class DriveReleases {
public:
    static DriveReleases& instance();

    // What a debt gives back. A plain write unless said otherwise; the alarm reset's writes are
    // told in words of DI6; the lock of P2-08 is written by the scoped unlock (value: its closing),
    // since the code is the drive's secret; the call-off of a run writes P2-47 := 0 only while the
    // drive still runs it; the stop of a scope stream goes only into a stream the line shows, and is
    // taken once its drive answers at the user's settings, which a streaming drive does not.
    enum class Kind : std::uint8_t { Write, Di6Inputs, Di6Software, Di6Function, P208Lock, TuningCallOff, ScopeStop };
    struct Release {
        std::uint16_t address;
        std::uint16_t value;
        Kind kind = Kind::Write;
    };
    using Drive = DriveIdentity;
    static constexpr int kUnknown = DriveIdentity::kUnknown;
    // The drive that answers at the link now: the identity read there while the link kept sight
    // of it, otherwise only the device id read when the link was set up.
    Drive answering() const;
    // Who answers at the link (function 0x67 and P0-00), read now under the caller's port lock: how
    // a window learns the drive it works with. Throws a DriveError when the drive does not answer.
    Drive identify();
    // "The drive now answering at ... is another one (...): the I/O window writes nothing to it ...",
    // naming the drive answering (the one identified last) and the window's own.
    QString anotherAnswersText(const Drive& own) const;
    // Tells the user once, while another drive answers in the place of the window's own, what the
    // window still holds in its own drive; what the window owes that drive later is not told again.
    void tellAnotherAnswers(QWidget* parent, const Drive& own, const std::vector<Release>& held);

    // The port lock's owner of the digital I/O window, whose releases these are, and of its worker.
    static constexpr int kLockOwner = 0x203;
    static constexpr int kWorkerOwner = 0x415;

    // Owes a release to the drive `to`, made by `window` (an objectName; the calling thread's
    // exchange scope names it when null); a register owed already keeps its place. A held debt is
    // not given back yet (the window still uses the change, as a tuning run that goes on): due()
    // or the program's end make it due. One owed `ahead` goes before the debts of its own window
    // owed earlier to that drive, as a change made on top of them is undone first. A debt the
    // drive may not hold at all (given back only to be sure) is written like any other but never
    // listed as held.
    struct Owing {
        bool held = false;
        bool ahead = false;
        bool mayHold = true;
        const char* window = nullptr;
    };
    void owe(const Drive& to, const Release& r, Owing how);
    void owe(const Drive& to, const Release& r);
    // A held debt of this kind to that drive is due from now on.
    void due(const Drive& to, Kind kind);
    // The program ends: every held debt is due.
    void dueAll();
    // The window learnt that the drive no longer holds the change (the run ended by itself).
    void settled(const Drive& to, Kind kind);
    // A debt of this kind, or of this register, is owed (held or due) to that drive.
    bool owes(const Drive& to, Kind kind) const;
    bool owes(const Drive& to, std::uint16_t address) const;
    // The writes of a window that makes a change it owes: none of them stands in place of a debt.
    struct Changing {
        Changing();
        ~Changing();
        Changing(const Changing&) = delete;
        Changing& operator=(const Changing&) = delete;
    };
    // Nothing is due (held debts aside).
    bool empty() const;
    // Something is due at the link's port and station, to whichever drive.
    bool owedHere() const;
    // Something is due to the drive answering at the link.
    bool owedToHere() const;
    // Why not everything owed reached the drive: the link's failure that leaves releases owed (or
    // the first refusal's text), and the releases the drive refused, which it answered and so holds.
    struct Untaken {
        QString failure;
        std::vector<Release> refused;
        // Debts wait for their drive: another one answers in its place (the failure says so).
        bool another = false;
        bool empty() const { return failure.isEmpty() && refused.empty(); }
        // Adds another step's: the first failure stays the one told.
        void add(const Untaken& later);
    };
    // Writes what is due at the link's port and station, each debt only to the drive it is owed
    // to, under the caller's port lock; nothing when that hold belongs to another window's sequence
    // (then the lock's refusal is thrown). The first failure that may be a lost answer is thrown
    // (as a DriveError) and leaves it and the rest owed. A release the drive refused is dropped,
    // since the drive answered, and added to `untaken`. Debts whose drive does not answer now
    // (another one does) wait for it; the user is told once.
    // `owner`: the window whose hold of the port lock this delivery runs in.
    void deliver(Untaken* untaken = nullptr, int owner = kLockOwner);
    // One delivery under a window's port lock (the I/O window's unless told): what did not reach
    // the drive, empty when everything was taken.
    Untaken deliverNow(int owner = kLockOwner);
    // The box that tells it: the link's failure, what stays in the drive until it answers again
    // (what is still owed to it), and what it refused and so keeps. The I/O window speaks of its
    // releases; the other windows of changes given back. withHeld false: the refusals only, while
    // what else is owed is on its way to a drive that answers.
    enum class Words { Releases, Changes };
    QString untakenText(const Untaken& untaken, const Drive& drive, Words words = Words::Releases,
                        bool withHeld = true) const;
    // The main window's box once `window` (an objectName) has closed and its drive did not take
    // everything it gave back: the window and the drive named, then untakenText's words.
    QString closedWindowText(const QString& window, const Untaken& untaken, const Drive& drive,
                             Words words = Words::Releases, bool withHeld = true) const;
    // The releases still owed, under a line that names each drive, each line naming the window that
    // made the change ("DI/O Diagnostic / Jog: Forced outputs (P4-06 := 0)"). Empty when none.
    QString pendingText() const;
    // Tells the user once of the releases owed to a drive other than the one answering: which drive
    // they are owed to, what it still holds, and that none of them goes to the drive answering.
    void tellOwedElsewhere(QWidget* parent, const Drive& answering);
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

    // Starts the I/O window's poll of its own drive on the worker: owed releases first, then the
    // poll's registers, forced servo-on too when asked; the window gets WM_DIO_POLL or
    // WM_DIO_POLL_FAILED (wParam kAnotherAnswers when another drive answers in the place of its
    // own: nothing of that drive is read). False when the worker is still busy with the last one.
    bool startPoll(QObject* window, bool readServo, const Drive& own);
    static constexpr int kAnotherAnswers = 2;
    // The I/O window's clicks, carried out on the same worker after the round on the line, in
    // their order (dio_link_worker.h); dropClicks drops those not begun and waits for the one
    // running, at most waitMs.
    void startClick(std::shared_ptr<DioClick> click);
    bool dropClicks(int waitMs);
    // Writes of the registers the window shows, by any thread, so far: a poll read before the last
    // of them is out of date.
    std::uint64_t polledWrites() const { return polledWrites_; }
    // Waits in real time until the worker is idle.
    bool waitIdle(int timeoutMs);
    // The worker, when there is one, for the main window to join at the program's end; once joined
    // it is forgotten, and the next retry makes another.
    torvel::WorkerThread* runningWorker() const;
    void workerJoined();

    static constexpr int kRetryMs = 1000;
    // "Comm1, station 1", as the settings window names the port.
    static QString driveName(const Drive& drive) { return DriveAddressText(drive); }

private:
    DriveReleases();
    ~DriveReleases();
    friend class DioLinkWorker;

    struct Owed {
        Drive drive;
        Release release;
        bool told = false;     // the user knows that another drive answers in its drive's place
        bool held = false;     // the window still uses the change
        bool mayHold = true;   // the drive may hold the change (listed as held)
        QString window;        // objectName of the window that made it
    };
    void retry();
    void keepRetrying();
    // The program moved a drive to another station: what is owed to it is owed to it there.
    void moved(const Drive& from);
    // Writes one debt to the drive at the link, its drive bound (throws as WriteDriveReg does).
    static void give(const Owed& o);
    // Delivers what is due to one drive, its exchanges bound to it: false when another drive
    // answers in its place.
    bool deliverTo(const Drive& drive, Untaken* untaken);
    void superseded(std::uint8_t station, std::uint16_t address, int count, bool confirmed);
    // The worker's delivery: a failure that leaves releases owed is logged once while it repeats.
    void deliverLogged();
    void logNotTaken(const QString& why);
    // A debt refused in a delivery nobody waits for: the drive keeps the change for good, which the
    // main window tells once the window that made it has closed (the log has it either way).
    void tellRefusedLater(const Owed& o, const QString& failure);
    // Releases here owed to a drive other than `here`; only those the user was not told of.
    bool owedElsewhereHere(const Drive& here, bool untoldOnly) const;
    void tellLater(const Drive& answering);
    // The lines of what is listed as held by that drive (with their windows), under its title.
    static QString linesOf(const std::vector<Owed>& owed, const Drive& drive, bool titled);
    // Those lines for each of the drives, titled, leaving out a drive that holds none of them.
    static QString listsOf(const std::vector<Owed>& owed, const std::vector<Drive>& drives);
    // The lists of every drive owed something due.
    static QString pendingOf(const std::vector<Owed>& owed);
    DioLinkWorker& worker();

    mutable std::mutex mutex_;  // owed_, delivered_, lastFailure_, heldTold_
    std::vector<Owed> owed_;
    std::vector<Release> deliveredUnseen_;
    QString lastFailure_;
    Drive heldTold_;               // the user was told what this drive holds while another answered
    bool heldToldValid_ = false;
    std::atomic<bool> tellQueued_{false};
    QPointer<QTimer> timer_;
    QPointer<QObject> listener_;
    std::function<void(const Release&)> delivered_;
    std::atomic<bool> windowDelivers_{false};
    std::atomic<std::uint64_t> polledWrites_{0};
    std::unique_ptr<DioLinkWorker> worker_;
};

// The I/O window's poll: its registers as the drive holds them (wParam: P4-06, P4-07, P4-09 and
// P3-06, 16 bits each from the top), and in lParam forced servo-on (bit 16 read, bits 0-15 its
// value) with the polled registers' writes counted when the read began (from bit 17).
inline constexpr int WM_DIO_POLL = 0x819F;
// The poll failed: wParam 1 when the drive said nothing at all; the text says why.
inline constexpr int WM_DIO_POLL_FAILED = 0x81A0;
