#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "diag_registers.h"
#include "drive_codes.h"
#include "drive_image.h"
#include "keypad_blocks.h"
#include "p208_guard.h"
#include "pty_peer.h"
#include "register_image.h"
#include "request_receiver.h"
#include "scope_stream.h"
#include "tuning_io.h"

namespace torvel::sim {

// Ways the simulated drive can spoil its replies, for tests of the link's checks and time-outs.
enum class DriveFault {
    Silence,       // no reply
    Delay,         // the reply leaves param ms late (beyond the link's wait: a late reply)
    Split,         // the reply leaves in two halves, param ms apart
    Truncate,      // the last param bytes are not sent (0: half the reply)
    BadCheck,      // wrong LRC or CRC
    LowerCaseLrc,  // the LRC digits in lower case (ASCII)
    ByteCount,     // the byte-count field of a register read reply says param
    OtherStation,  // the reply carries station param
    OtherFunction, // the reply carries function code param
    EchoAddress,   // a one-register write's reply echoes address param
    EchoValue,     // a one-register write's reply echoes value param
    ShortData,     // the reply's last param data bytes are left out before it is framed, so its
                   // byte count and LRC or CRC still hold for what is sent
};

// A drive of the series on a pseudo-terminal: Modbus ASCII or RTU at its own station and at 255,
// functions 0x03, 0x06, 0x10, 0x67 (device id) and 0xF0 (configuration blocks), exception replies,
// and the faults above. It answers only while the program's line settings match its own.
//
// A pseudo-terminal shows its master side only the speed, the stop bits and odd parity: it forces
// 8 data bits and hides the parity enable bit. So protocol codes 0 and 3 (7N2, 8N2), 1 and 4 (7E1,
// 8E1), 2 and 5 (7O1, 8O1) look alike here, and so do 3/6, 4/7, 5/8 apart from the framing; the
// framing is what tells ASCII from RTU. A drive at code 3 therefore also answers at code 0.
class SimDrive final : public PtyPeer {
public:
    explicit SimDrive(Clock& clock = steadyClock());
    ~SimDrive() override;

    // Station 1..254 and the baud and protocol codes of the communication settings. Register
    // 0x0300 (P3-00) holds the station.
    void setLink(int station, int baudCode, int protocolCode);
    int station() const { return station_; }
    bool rtu() const { return rtu_; }
    // 0x00030002 a drive of this series; 0x30800/0x30801 keypads; 0x30001/0x30003 other series.
    void setDeviceId(std::uint32_t id) { deviceId_ = id; }
    RegisterImage& image() { return image_; }

    // Requests that touch this register are refused with this exception code.
    void refuse(std::uint16_t address, std::uint8_t code);
    // The next `times` replies (every one while times < 0) carry the fault.
    void injectFault(DriveFault fault, int param = 0, int times = 1);
    // The reply to the first request that `when` picks (its function and first register) carries
    // the fault: a write taken whose answer is lost, whatever the program asks before it.
    void injectFaultAt(std::function<bool(std::uint8_t function, std::uint16_t address)> when, DriveFault fault,
                       int param = 0);
    void clearFaults();
    // Time between the end of a request and the start of its reply.
    void setTurnaround(int ms) { turnaroundMs_ = ms; }
    // A half-duplex adapter on the line: every byte the program sends comes straight back to it,
    // whatever the drive's own settings, ahead of any reply.
    void setAdapterEcho(bool on) { adapterEcho_ = on; }
    // Sends bytes unasked, as the drive does while it streams scope samples.
    void sendRaw(std::vector<std::uint8_t> bytes) { send(std::move(bytes)); }
    // An outage that loses what is sent: while set, requests are read off the line and dropped,
    // neither carried out nor answered (hold() keeps them and carries them out late instead).
    void setDeaf(bool on) { deaf_ = on; }
    // The same outage for one request only: the next `times` writes of value to address are lost.
    void loseWrites(std::uint16_t address, std::uint16_t value, int times);
    // The drive falls silent (as setDeaf(true)) at the first request that `when` picks (its function
    // and first register), which is dropped with every one after it: a drive that stops answering in
    // the middle of a sequence. Asked on the peer's thread; cleared once it has picked one.
    void goDeafAt(std::function<bool(std::uint8_t function, std::uint16_t address)> when);
    // Runs on the peer's thread at each request addressed to the drive (its function and first
    // register), before anything else is done with it: a test moves the cable at a given request by
    // playing another drive there. Cleared with nullptr.
    void onRequest(std::function<void(std::uint8_t function, std::uint16_t address)> hook);
    // Requests addressed to this drive so far, answered or not.
    std::uint64_t requestsSeen() const { return requestsSeen_; }

    // The parameter side. Takes one firmware version of the demo image: register 0x0701 (hidden
    // groups in the high byte, visible in the low byte), the parameter count of each group (0x0703
    // after a group number is written to 0x0702), every configuration block and every value. The
    // registers of hidden groups and hidden parameters then answer only while P2-08 is unlocked.
    void loadParameters(const drive_image::Version& version);
    // Reads the image file and loads one of its versions; false when either is missing.
    bool loadParameters(const std::string& imagePath, int version);
    // The P2-08 codes (DriveCodes.ini); until they are set every code is 0.
    void setDriveCodes(const DriveCodes& codes)
    {
        guard_.setCodes(codes);
        tuningIo_.setUnlockCode(codes.firstUnlock);
    }
    bool unlocked() const { return guard_.unlocked(); }
    // What P2-08 holds: the last code written to it.
    std::uint16_t p208Value() const { return guard_.value(); }
    // Servo state register 0x0009, bit 1: a parameter reset is refused with exception 0x29.
    void setServoOn(bool on);
    // Parameter resets done so far.
    int resetCount() const { return resets_; }
    // The keypad persona (device id 0x30800 or 0x30801): register 0x0715 block count, 0x0716 block
    // select, addresses below 0x0300 the selected block's words.
    KeypadBlocks& keypad() { return keypad_; }
    bool isKeypad() const;
    // Auto-tuning runs, digital inputs and outputs, jog.
    TuningIo& tuningIo() { return tuningIo_; }
    // Monitor items, alarms, analog offsets and the DI6 reset edge.
    DiagRegisters& diag() { return diag_; }

    // The scope stream that a write of a select word to register 3 starts.
    ScopeStream& scope() { return scope_; }

    static constexpr std::uint8_t kServoOnException = 0x29;
    static constexpr std::uint8_t kLockedException = 0x02;

protected:
    void onInput(const std::uint8_t* data, std::size_t n) override;
    void onNoise(const std::uint8_t* data, std::size_t n) override;

private:
    using Bytes = std::vector<std::uint8_t>;
    struct ActiveFault {
        int param;
        int times;
    };

    // The reply's station, function and data; empty when there is none.
    Bytes answer(const Bytes& request);
    Bytes readRegisters(const Bytes& request);
    Bytes writeRegister(const Bytes& request);
    Bytes writeRegisters(const Bytes& request);
    Bytes deviceId(const Bytes& request);
    Bytes cfgBlock(const Bytes& request);
    bool refused(std::uint16_t first, int count, std::uint8_t& code);
    // Parameter side: a register's word as the drive shows it, and what a one-register write does.
    std::uint16_t readWord(std::uint16_t address);
    bool guarded(std::uint16_t address);
    Bytes writeP208(const Bytes& request, std::uint16_t value);
    Bytes writeLinkSetting(const Bytes& request, std::uint16_t address, std::uint16_t value);
    // Register 3: starts, refreshes or stops the scope stream (sim_drive_scope.cpp).
    Bytes writeScopeSelect(const Bytes& request, std::uint16_t value);
    // Back to the defaults, link settings included; true when the line settings changed with it.
    bool resetParameters();

    Bytes encode(Bytes reply, std::map<DriveFault, int>& faults) const;
    void schedule(Bytes wire, const std::map<DriveFault, int>& faults, std::function<void()> after);
    std::map<DriveFault, int> takeFaults();

    RegisterImage image_;
    TuningIo tuningIo_{image_};
    DiagRegisters diag_{image_};
    RequestReceiver receiver_;
    std::atomic<int> station_{1};
    std::atomic<bool> rtu_{false};
    std::atomic<std::uint32_t> deviceId_{0x00030002};
    std::atomic<int> turnaroundMs_{0};
    std::atomic<bool> adapterEcho_{false};
    std::atomic<bool> deaf_{false};
    std::atomic<std::uint64_t> requestsSeen_{0};
    std::mutex mutex_;  // refusals, faults, receiver framing
    std::map<std::uint16_t, std::uint8_t> refusals_;
    std::map<DriveFault, ActiveFault> faults_;
    struct LostWrite {
        std::uint16_t address = 0, value = 0;
        int times = 0;
    } lostWrite_;
    bool lost(const Bytes& request);
    std::function<bool(std::uint8_t, std::uint16_t)> deafAt_;
    std::function<void(std::uint8_t, std::uint16_t)> onRequest_;
    std::function<bool(std::uint8_t, std::uint16_t)> faultAt_;
    DriveFault faultAtFault_ = DriveFault::Silence;
    int faultAtParam_ = 0;

    // Parameter side (mutex_ guards the table facts; the registers are in image_).
    bool tableLoaded_ = false;
    std::vector<int> groupCounts_;
    int visibleGroups_ = 0;
    std::set<std::uint16_t> hiddenParas_;
    std::map<std::uint16_t, std::uint16_t> defaults_;
    P208Guard guard_;
    KeypadBlocks keypad_;
    std::atomic<int> resets_{0};
    std::atomic<int> baudCode_{1};
    std::atomic<int> protocolCode_{0};
    std::function<void()> afterReply_;  // peer thread only: runs once the reply is on the wire
    ScopeStream scope_{[this](Bytes bytes) { send(std::move(bytes)); },
                       [this](int delayMs, std::function<void()> tick) { sendAfterThen({}, delayMs, std::move(tick)); }};
    // The line settings the stream returns to when it stops.
    int userBaud_ = 1;
    int userProtocol_ = 0;
};

} // namespace torvel::sim
