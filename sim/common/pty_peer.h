#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"

namespace torvel::sim {

// The part of a line setting that the master side of a pseudo-terminal can see: the speed, the
// stop bits and odd parity (the pty driver forces 8 data bits and hides the parity enable bit).
struct SeenLine {
    int baud = 0;
    int stopBits = 1;
    bool oddParity = false;
};

// Base of every simulated peer: owns a pseudo-terminal pair, serves the master side from its own
// thread, hands received bytes to the derived protocol, and sends replies on a schedule, paced at
// the line's speed when asked. The program under test opens devicePath() like a real port.
class PtyPeer {
public:
    explicit PtyPeer(Clock& clock = steadyClock());
    virtual ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // Opens the pair and starts serving. The slave is put in raw mode so nothing is echoed before
    // the program configures it.
    bool start();
    // Stops the thread and closes the pair. Derived classes call it first in their destructor.
    void stop();
    std::string devicePath() const { return path_; }

    // The settings the peer answers at. Bytes that arrive while the program's settings differ are
    // dropped, as a real device would see only noise.
    void setLine(int baud, int dataBits, char parity, int stopBits);
    // What the program has set on its side right now.
    SeenLine seenLine() const;
    bool lineMatches() const;
    // Bits a character takes on the wire with the peer's own settings (start, data, parity, stop).
    int bitsPerChar() const;

    // Sends replies byte by byte at the line's real speed.
    void setPacing(bool on) { pacing_ = on; }
    // Closes the master: the program sees a hang-up, as when the cable is pulled, and the device's
    // name leads nowhere from then on. Until stop() the pair's slave end stays open, unused: the
    // kernel frees a pseudo-terminal's number only once both ends are closed, and a number freed
    // while the program still reopens the lost name would soon be another process's terminal,
    // which the program would take for its drive's port come back.
    void unplug();
    // A peer whose process is stopped and later continued (SIGSTOP, SIGCONT): while held it reads
    // nothing and sends nothing, so what the program sends waits on the line; once let go it
    // takes all of it in order, carries it out and answers it, late.
    void hold(bool on) { held_ = on; }
    bool held() const { return held_; }
    bool unplugged() const { return unplugged_; }

    // No unread input, nothing scheduled and no handler running. Clocks that tests advance wait for
    // this before they let time jump.
    bool idle();
    // When the peer has no unread input and no handler or send running: the due time of its next
    // queued chunk on its clock (INT64_MAX when none). Otherwise -1. Read in one step, so a chunk
    // taken off the queue is never missed between the two questions.
    std::int64_t quietUntil();
    // Blocks (in real time, at most timeoutMs) until idle() holds.
    bool waitIdle(int timeoutMs);

    // Bytes received from the program so far (all of them, also dropped ones), for assertions.
    std::vector<std::uint8_t> received() const;
    // Totals since start(): bytes read from the program (also dropped ones) and bytes sent to it.
    std::uint64_t receivedCount() const { return receivedCount_; }
    std::uint64_t sentCount() const { return sentCount_; }
    void clearReceived();

protected:
    // Called on the peer's thread with bytes that arrived while the settings matched.
    virtual void onInput(const std::uint8_t* data, std::size_t n) = 0;
    // Called on the peer's thread when bytes arrive while the settings differ (default: nothing).
    virtual void onNoise(const std::uint8_t* data, std::size_t n);

    // Queues bytes to go out delayMs (on the peer's clock) after the previous chunk was queued.
    void sendAfter(std::vector<std::uint8_t> bytes, int delayMs);
    void send(std::vector<std::uint8_t> bytes) { sendAfter(std::move(bytes), 0); }
    // As sendAfter, and runs `after` on the peer's thread once the bytes are on the wire (a device
    // that changes its line settings after its reply).
    void sendAfterThen(std::vector<std::uint8_t> bytes, int delayMs, std::function<void()> after);
    Clock& clock() { return clock_; }

private:
    struct Chunk {
        std::int64_t due;
        std::vector<std::uint8_t> bytes;
        std::function<void()> after;
    };

    void run();
    void writePaced(const std::vector<std::uint8_t>& bytes);

    Clock& clock_;
    int master_ = -1;
    int slave_ = -1;  // held open so the program can close and reopen without a hang-up
    std::vector<int> unpluggedSlaves_;  // of pairs unplugged since start(); closed by stop()
    std::string path_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> pacing_{false};
    std::atomic<bool> unplugged_{false};
    std::atomic<bool> held_{false};
    std::atomic<bool> busy_{false};
    std::atomic<std::uint64_t> receivedCount_{0};
    std::atomic<std::uint64_t> sentCount_{0};

    mutable std::mutex stateMutex_;  // line settings, queue, received log
    int baud_ = 9600;
    int dataBits_ = 8;
    char parity_ = 'N';
    int stopBits_ = 1;
    std::deque<Chunk> queue_;
    std::vector<std::uint8_t> received_;
    std::condition_variable idleCv_;
};

} // namespace torvel::sim
