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
class QWidget;
class DioLinkWorker;
namespace torvel { class WorkerThread; }

// What the program owes a drive: whatever a window changes in it only for a while, given back. The
// digital I/O window's jog stopped, forcings cleared and inputs back on their terminals; the alarm
// reset's DI6 given back its own function and its terminal; P2-08 locked again after a zeroing; an
// auto-tuning run called off. Each is owed from the moment the drive may have taken the change, to
// the drive that took it, and written again, in the order it was owed, whenever that drive answers:
// behind another window, after the window has closed, and after the link was set up anew for the
// same drive. What is still owed when the program ends is named in its last box.
//
// A release is written only to a drive the program has identified as the one it is owed to: its
// port and station, its device id and its firmware version (P0-00). Whenever the link may have lost
// sight of the drive (a reply that never came, the port opened again by the settings window, a scan
// or the lock's repair), the first delivery reads the drive's identity again, in the same hold of
// the port lock as its writes. Another drive in its place gets nothing; the user is told once, and
// the releases wait for the first drive. Two drives of one series with one firmware version at one
// port and station look alike.
//
// Only releases are ever owed. A user's click that got no answer is not written again: the window
// reads back what the drive holds instead. A write of the register that the user makes later, from
// any window, supersedes its release once the drive has taken it.
//
// The retries and the I/O window's poll run on a worker of their own, never on the GUI thread.
class DriveReleases {
public:
    static DriveReleases& instance();

    // What a debt gives back. A plain write unless said otherwise; the alarm reset's writes are
    // told in words of DI6; the lock of P2-08 is written by the scoped unlock (value: its closing),
    // since the code is the drive's secret; the call-off of a run writes P2-47 := 0 only while the
    // drive still runs it.
    enum class Kind : std::uint8_t { Write, Di6Inputs, Di6Software, Di6Function, P208Lock, TuningCallOff };
    struct Release {
        std::uint16_t address;
        std::uint16_t value;
        Kind kind = Kind::Write;
    };
    static constexpr int kUnknown = -1;
    // A drive as the link reaches it and as it names itself: its device id, and its firmware
    // version when it said (kUnknown otherwise).
    struct Drive {
        int port = -1;
        int station = -1;
        std::uint32_t id = 0;
        int firmware = kUnknown;
        bool operator==(const Drive&) const = default;
        bool sameAddress(const Drive& o) const { return port == o.port && station == o.station; }
        // The same drive as far as the program can tell: both named themselves alike.
        bool identifiedAs(const Drive& o) const
        {
            return sameAddress(o) && id == o.id && firmware != kUnknown && firmware == o.firmware;
        }
    };
    // The drive that answers at the link now: the identity read there since the link last lost
    // sight of it, otherwise only the device id read when the link was set up.
    Drive answering() const;
    // Who answers at the link, read under the caller's port lock (function 0x67 and P0-00) when the
    // link may have lost sight of the drive since the last reading, or when asked again. Throws a
    // DriveError when the drive does not answer.
    Drive identify(bool again = false);
    // Under the caller's port lock: whether the drive a window works with is the one answering. Who
    // answers is read again when the link may have lost sight of it, and at every call while another
    // drive was the last to answer, so that the first one's return is noticed. Throws a DriveError
    // when nobody answers.
    bool stillAnswers(const Drive& own);
    // "The drive now answering at ... is another one (...): the I/O window writes nothing to it ...",
    // naming the drive answering (the one identified last) and the window's own.
    QString anotherAnswersText(const Drive& own) const;
    // Tells the user once, while another drive answers in the place of the window's own, what the
    // window still holds in its own drive; what the window owes that drive later is not told again.
    void tellAnotherAnswers(QWidget* parent, const Drive& own, const std::vector<Release>& held);

    // The port lock's owner of the digital I/O window, whose releases these are, and of its worker.
    static constexpr int kLockOwner = 0x203;
    static constexpr int kWorkerOwner = 0x415;

    // Owes a release to the drive identified last at the link's port and station; a register owed
    // already keeps its place. A held debt is not given back yet (the window still uses the change,
    // as a tuning run that goes on): due() or the program's end make it due. One owed `ahead` goes
    // before the debts of its own window owed earlier to that drive, as a change made on top of
    // them is undone first.
    void owe(std::uint16_t address, std::uint16_t value, Kind kind = Kind::Write, bool held = false,
             bool ahead = false);
    void owe(const Release& r, bool held = false, bool ahead = false) { owe(r.address, r.value, r.kind, held, ahead); }
    // A held debt of this kind, at the link's drive, is due from now on.
    void due(Kind kind);
    // The program ends: every held debt is due.
    void dueAll();
    // The window learnt that the drive no longer holds the change (the run ended by itself).
    void settled(Kind kind);
    // A debt of this kind is owed, held or due, to the link's drive.
    bool owes(Kind kind) const;
    // The writes of a window that makes a change it owes: none of them stands in place of a debt.
    struct Changing {
        Changing();
        ~Changing();
        Changing(const Changing&) = delete;
        Changing& operator=(const Changing&) = delete;
    };
    // Owes a release to this drive: the one a window works with, whoever answers now.
    void owe(std::uint16_t address, std::uint16_t value, const Drive& to);
    // This register's release is still owed to this drive.
    bool owes(const Drive& to, std::uint16_t address) const;
    bool empty() const;
    // Something is owed at the link's port and station, to whichever drive.
    bool owedHere() const;
    // Something is owed to the drive last identified at the link's port and station.
    bool owedToHere() const;
    // Why not everything owed reached the drive: the link's failure that leaves releases owed (or
    // the first refusal's text), and the releases the drive refused, which it answered and so holds.
    struct Untaken {
        QString failure;
        std::vector<Release> refused;
        bool empty() const { return failure.isEmpty() && refused.empty(); }
        // Adds another step's: the first failure stays the one told.
        void add(const Untaken& later);
    };
    // Writes what is owed to the drive at the link, under the caller's port lock, once it is
    // identified as the drive they are owed to; nothing when that hold belongs to another window's
    // sequence (then the lock's refusal is thrown). The first failure that may be a lost answer is
    // thrown (as a DriveError) and leaves it and the rest owed. A release the drive refused is
    // dropped, since the drive answered, and added to `untaken`. A probe (the retry's) asks who
    // answers again while releases here are owed to another drive, so that its return is noticed.
    // `owner`: the window whose hold of the port lock this delivery runs in.
    void deliver(Untaken* untaken = nullptr, bool probe = false, int owner = kLockOwner);
    // One delivery under a window's port lock (the I/O window's unless told): what did not reach
    // the drive, empty when everything was taken.
    Untaken deliverNow(int owner = kLockOwner);
    // The box that tells it: the link's failure, what stays in the drive until it answers again
    // (what is still owed to it), and what it refused and so keeps. The I/O window speaks of its
    // releases; the other windows of changes given back.
    enum class Words { Releases, Changes };
    QString untakenText(const Untaken& untaken, Words words = Words::Releases) const;
    // The releases still owed, one a line ("Forced outputs (P4-06 := 0)"); those of a drive other
    // than the one last identified here come under a line that names it. Empty when none.
    QString pendingText() const;
    // Tells the user once of the releases owed to a drive other than the one answering: which drive
    // they are owed to, what it still holds, and that none of them goes to the drive answering.
    void tellOwedElsewhere(QWidget* parent, const Drive& answering);
    // The drive at the link took a new station: what is owed to it is owed to it there.
    void moveStation(int station);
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
    static QString driveName(const Drive& drive);

private:
    DriveReleases();
    ~DriveReleases();
    friend class DioLinkWorker;

    struct Owed {
        Drive drive;
        Release release;
        bool told = false;  // the user knows that another drive answers in its drive's place
        bool held = false;  // the window still uses the change
    };
    void retry();
    void keepRetrying();
    void oweTo(const Drive& to, const Release& r, bool held, bool ahead);
    // Writes one debt to the drive at the link (throws as WriteDriveReg does).
    static void give(const Release& r);
    void superseded(std::uint8_t station, std::uint16_t address, int count, bool confirmed);
    // The drive identified last at the link's port and station, whether or not the link kept
    // sight of it since; the device id of the link's set-up when none was.
    Drive lastIdentified() const;
    // The worker's delivery: a failure that leaves releases owed is logged once while it repeats.
    void deliverLogged();
    void logNotTaken(const QString& why);
    // Releases here owed to a drive other than `here`; only those the user was not told of.
    bool owedElsewhereHere(const Drive& here, bool untoldOnly) const;
    void tellLater(const Drive& answering);
    static QString linesOf(const std::vector<Owed>& owed, const Drive& drive);
    DioLinkWorker& worker();

    mutable std::mutex mutex_;  // owed_, delivered_, lastFailure_, known_
    std::vector<Owed> owed_;
    std::vector<Release> deliveredUnseen_;
    QString lastFailure_;
    Drive known_;                  // the drive identified last
    Drive heldTold_;               // the user was told what this drive holds while another answered
    bool heldToldValid_ = false;
    std::uint64_t knownAt_ = 0;    // the link's breaks when it was
    bool knownValid_ = false;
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
