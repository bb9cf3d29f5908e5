#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "drive_identity.h"
#include "frame_fault.h"
#include "serial_port.h"

// The program's one serial link to the drive (or its keypad): the port, its line settings and the
// register protocol in Modbus ASCII or RTU framing. Every operation returns false on failure with
// the code in sCommErrCode and the whole text in sErrMsg ("#CErr" + operation number + code +
// text). Open, close and every transaction are serialised inside the object; the port lock
// (port_lock.h) is what makes users take turns over a sequence of transactions.
class CTorvel_COMM {
public:
    explicit CTorvel_COMM(torvel::Clock& clock = torvel::steadyClock());
    ~CTorvel_COMM();
    CTorvel_COMM(const CTorvel_COMM&) = delete;
    CTorvel_COMM& operator=(const CTorvel_COMM&) = delete;

    // Opens "Com<port + 1>" with the line settings of the two codes.
    bool OpenPort(int port, int baudCode, int protocolCode);
    bool SetupPort(int baudCode, int protocolCode);
    bool ClosePort();
    bool IsOpen() const;
    // False (and one log line) when the port is closed or no longer a working terminal.
    bool CheckCommError();
    // Exception code of the last refused one-register write, 0 when none.
    std::int16_t Get_ExceptCode() const;

    // Finds the drive's line settings and station: every protocol code with baud codes 0-5, asking
    // station 255 for register 0x0300. Leaves the port closed, except when stopped.
    bool AutoDetect(int port, int& station, int& baudCode, int& protocolCode);

    // The register operations. Inside an ExchangesFor scope of the calling thread each goes only to
    // that scope's drive (drive_gate.h): otherwise it fails with nothing sent, AnotherAnswered().
    bool ReadRegs(std::uint8_t station, std::uint16_t address, std::uint16_t* words, int count);
    bool ReadDeviceId(std::uint8_t station, std::uint32_t& id);
    bool ReadCfgBlock(std::uint8_t station, std::uint16_t address, std::uint16_t* words, int count);
    bool WriteReg(std::uint8_t station, std::uint16_t address, std::uint16_t value);
    bool WriteRegs(std::uint8_t station, std::uint16_t address, const std::uint16_t* values, int count);
    // An RTU one-register write whatever the framing, without waiting for a reply: the scope's
    // select word sent again at the stream's settings, where the drive hears nothing else and so
    // cannot be asked who it is. Inside an ExchangesFor scope it goes out only into that drive's
    // stream in sight: started by a select word the drive answered and read at this port in the
    // last few frame periods. A cable moved to another drive breaks the frames first; the write then
    // fails unsent (".0007") until the frames come again.
    bool WriteRegNoReply(std::uint8_t station, std::uint16_t address, std::uint16_t value);
    // Reads up to n + 130 raw bytes of the scope stream into buffer; true when at least one byte
    // came, and ReadLength() tells how many.
    bool ReadScopeStream(std::uint8_t* buffer, std::size_t n);
    // True when the last stream read failed because the line hung up (cable or adapter pulled, the
    // other end closed): no later read on this port can succeed.
    bool LineLost() const;
    // Ends the drive's scope stream, the port being at the stream's line settings: the select word
    // cleared without a reply, and again while frames still come, a few times at most. True once no
    // frame comes. The stop goes to the stations this link's select words started streaming at this
    // port, while their stops are not confirmed; to `station` otherwise. Inside an ExchangesFor scope
    // it goes only into the stream that drive's select word started, in sight or back on the line
    // within a few frame periods: with none there (another drive took the line) nothing is sent and
    // the result is false, the stop still owed.
    bool StopScopeStream(std::uint8_t station);
    // A stream left on the line (its stop lost), as unasked input shows, is found by its frames and
    // ended, as an exchange does before its request. False only while a stream goes on. Inside an
    // ExchangesFor scope the stop goes only to a stream this link started in that drive: a stream
    // on the line that is none of its own gets nothing, and the result is false. A false result
    // leaves its reason as any operation's failure does.
    bool EndStrayStream();

    // Who answers at the station now: its device id (function 0x67), then its firmware version
    // (P0-00; kUnknown for a device that refuses it). False when nobody answers, with the failure
    // as any operation's. Never held back by an ExchangesFor scope: it is how the gate asks.
    bool Identify(std::uint8_t station, DriveIdentity& drive);
    // The identity read last at the link's port and this station, whether or not the link kept
    // sight of the drive since; not known() when none was read there.
    DriveIdentity LastIdentified(std::uint8_t station) const;
    // That identity still stands: no break since it was read.
    bool Sighted(std::uint8_t station) const;
    // The last register operation sent nothing because another drive answers in the place of the
    // one the calling thread's exchanges are meant for.
    bool AnotherAnswered() const;
    // The last register operation's request went out (the gate did not keep it back, by another
    // drive answering or by nobody answering who it is).
    bool LastOperationSent() const;

    // The last reply wait heard nothing from the drive, not one byte: the drive is silent or gone.
    bool DriveSilent() const;
    // The last reply wait at this station heard nothing and nothing was heard since: asked without
    // waiting for the exchange on the line, so that a user's click over a silent drive is refused
    // at once rather than after the poll's time-out and its own.
    bool KnownSilent(std::uint8_t station) const;
    // Times the program may have lost sight of which drive answers: each opening of the port and
    // each exchange that did not end in a whole reply (none, cut off, spoilt, another station's or
    // function's, a line that did not fall quiet). A cable moved to another drive spoils the request
    // of the moment, so while the count stays the drive that answered last is taken to answer.
    std::uint64_t Breaks() const { return breaks_; }
    // Bytes received by the last read.
    std::uint32_t ReadLength() const;
    // Extra read calls a reply may take: 3 after an open, 2 during a scan.
    int ReadTries() const;
    // Attempts made by the last register operation.
    int Tries() const;
    bool IsRtu() const;
    // Line settings and time-outs of the last SetupPort.
    torvel::LineSettings Line() const;
    torvel::SerialTimeouts Timeouts() const;

    // Told of every register write once it is over (station, first register, count, whether the
    // drive confirmed it), on the thread that wrote: a later write of a register that the drive took
    // supersedes what was owed to it.
    using WriteObserver = std::function<void(std::uint8_t station, std::uint16_t address, int count, bool confirmed)>;
    void SetWriteObserver(WriteObserver observer);
    // Requests the GUI thread has put on the line since the program started: the windows' timers
    // leave the link to workers, so this grows only with what the user asks for.
    std::uint64_t GuiThreadRequests() const { return guiRequests_; }

    // A line with nothing on it for longer than a poll round is a break: a cable can be moved then
    // with no exchange spoilt to tell. And who answers is asked again at least this often while
    // exchanges go on without a break, so that a poll never shows another drive's values for long.
    static constexpr int kQuietLineMs = 500;
    static constexpr int kAskAgainMs = 2000;

    // Largest counts a request buffer holds.
    static constexpr int kMaxReadRegs = 10;
    static constexpr int kMaxCfgWords = 16;
    static constexpr int kMaxWriteRegsAscii = 20;
    static constexpr int kMaxWriteRegsRtu = 45;

private:
    using Body = std::function<void()>;
    // A stream this link started by a select word and whose stop was not confirmed (by a whole
    // reply of its drive at that station after a stop went out): its port (the index OpenPort took)
    // and station, and the drive it was started in, when known: only that drive's whole answer
    // confirms its stop.
    struct OwnStream {
        int port = -1;
        std::uint8_t station = 0;
        bool stopSent = false;
        DriveIdentity drive;
    };

    bool retried(const std::function<bool()>& attempt);
    // The gate of drive_gate.h: whether the operation may go out to the calling thread's drive,
    // asking who answers first when the link may have lost sight of it.
    bool admit(int operation, std::uint8_t station, bool write);
    void failAnother(int operation, const DriveIdentity& meant);
    // Counts a break when the line has been quiet for longer than kQuietLineMs.
    void noteQuietLine();
    void setSilent(bool silent);
    // One register operation through the gate; gateRefused_ tells afterwards whether the gate kept
    // it from going out at all.
    bool gated(int operation, std::uint8_t station, bool write, const std::function<bool()>& attempt);
    void noteRequest();
    void noteWrite(std::uint8_t station, std::uint16_t address, int count, bool confirmed);
    // Runs one operation under the failure convention of the link.
    bool guarded(int operation, const Body& body, bool purgeOnFailure = true);
    QString failureText(int operation, const QString& text) const;

    void send(const std::uint8_t* data, std::size_t n);
    void sendText(const std::string& text);
    // Reads a reply of the expected length; a copy of `echo` that comes first is skipped.
    void receive(std::size_t expected, std::string_view echo = {});
    // Drops a whole copy of echo from the front of the reply; false when the reply does not begin so.
    bool dropEcho(std::string_view echo);
    // Length the reply is read to: the echo's, while what came so far may still be the echo.
    std::size_t awaited(std::size_t expected, std::string_view echo) const;
    void transact(const std::string& asciiRequest, std::size_t expected, bool echoCanPrecede = true);
    void transact(const std::vector<std::uint8_t>& rtuRequest, std::size_t expected);
    std::string_view rxText() const;
    void purgeInput();
    // Raises the check's fault. A reply that is the request's own whole answer, its refusal
    // included, ends the exchange: nothing more is on its way.
    void checkAscii(const FrameResult& result, std::uint8_t station, unsigned function);
    void checkRtu(const FrameResult& result, std::uint8_t station, unsigned function);
    // The request's own whole answer (a refusal too) came from this station.
    void wholeReplyFrom(std::uint8_t station);
    // After a request whose answer failed short of a whole frame, that answer may still be on its
    // way: replies to requests of the same length look alike, so nothing is sent until the line has
    // been quiet for a whole reply wait, and what arrives meanwhile is thrown away. A line that
    // does not fall quiet fails the operation before anything is sent.
    void letLineFallQuiet();
    // Fails the operation unsent: the line does not fall quiet.
    [[noreturn]] void failBusyLine();
    // A drive left streaming scope samples that nobody asked for (its stop lost) keeps the line
    // from falling quiet. It is found at the stream's own line settings by whole frames in a row,
    // never on a guess, and stopped as the scope stops it, but only when this link started a stream
    // at this port whose stop was not confirmed: the stop goes to that station. The stream's frames
    // name no station, so any other stream (another program's, a station this link never asked)
    // gets no write at all. The port is back at its own settings afterwards either way.
    // `only`, when given, is the one drive whose stream may be stopped; a stream found while the
    // link holds none of that drive's is Another's, and gets nothing either.
    enum class StrayStream { None, Ended, GoesOn, NotOurs, Another };
    StrayStream endStrayStream(const DriveIdentity* only = nullptr);
    // Fails the operation unsent: a drive on the line streams scope data this link did not ask for.
    [[noreturn]] void failStreamingLine();
    // A write that holds the scope's select word: a word other than 0 may start a stream at that
    // station, even when its answer did not come.
    void noteSelectWrite(std::uint8_t station, std::uint16_t address, const std::uint16_t* values, int count);
    // The stop to the station; `to`, when given, is the drive whose stream it goes into (its frames
    // in sight), otherwise whichever streams there.
    bool stopStream(std::uint8_t station, const DriveIdentity* to = nullptr);
    // The stop to each of the stations in turn until no frame comes.
    bool stopStreams(const std::vector<std::uint8_t>& stations, const DriveIdentity* to);
    // The stations of this port's streams whose stops are not confirmed, the latest started first;
    // only those started in `only`, when given.
    std::vector<std::uint8_t> ownStations(const DriveIdentity* only) const;
    // A whole answer from `answered` at the station after a stop went out: its stream has ended.
    void confirmStops(std::uint8_t station, const DriveIdentity& answered);
    // The drive the calling thread's exchange reached, as far as the link can tell: its scope's
    // drive, which the gate let through, or the one identified last while the link kept sight of
    // it; none while the gate itself asks.
    DriveIdentity reachedDrive(std::uint8_t station) const;
    // A stream this link started in that drive at this port, stop not confirmed (null when none); and
    // its bytes read in the last few frame periods.
    const OwnStream* streamOf(const DriveIdentity& drive) const;
    bool streamInSight(const DriveIdentity& drive) const;
    // Listens at most ms for the stream (0: takes what waits): true once `count` whole frames in a
    // row came.
    bool framesOnLine(int count, int ms);
    // Bytes keep coming, without a pause of a few frame periods, beyond one answer's worth.
    bool lineKeepsTalking();
    // After a reply of bytes that answer nothing: true when they were a stream, now ended, and the
    // request may go out again.
    bool streamAnsweredInstead();
    // Throws away what waits in the input, stopping once more than limit bytes went; returns how many.
    std::size_t discardInput(std::size_t limit);
    // The longest a reply is waited for: every read call at the line's total time-out.
    std::int64_t replyWaitMs() const;

    bool asciiReadRegs(std::uint8_t station, std::uint16_t address, std::uint16_t* words, int count);
    bool rtuReadRegs(std::uint8_t station, std::uint16_t address, std::uint16_t* words, int count);
    bool asciiDeviceId(std::uint8_t station, std::uint32_t& id);
    bool rtuDeviceId(std::uint8_t station, std::uint32_t& id);
    bool asciiCfgBlock(std::uint8_t station, std::uint16_t address, std::uint16_t* words, int count);
    bool rtuCfgBlock(std::uint8_t station, std::uint16_t address, std::uint16_t* words, int count);
    bool asciiWriteReg(std::uint8_t station, std::uint16_t address, std::uint16_t value);
    bool rtuWriteReg(std::uint8_t station, std::uint16_t address, std::uint16_t value, bool waitReply);
    bool asciiWriteRegs(std::uint8_t station, std::uint16_t address, const std::uint16_t* values, int count);
    bool rtuWriteRegs(std::uint8_t station, std::uint16_t address, const std::uint16_t* values, int count);
    enum class ScanEnd { Found, Stopped, Failed };
    ScanEnd scanCombinations(int port, int& station, int& baudCode, int& protocolCode, QString& cause);
    // Applies one combination of the scan, reopening the port when the setup is refused.
    bool setupForScan(int port, int baudCode, int protocolCode, int& failedInRow);
    void setReadTries(int tries);
    void setScanning(bool on);

    torvel::Clock& clock_;
    mutable std::recursive_mutex mutex_;
    torvel::SerialPort port_;
    torvel::LineSettings line_;
    bool bRTU = false;
    std::array<std::uint8_t, 100> RxBuf{};
    std::array<std::uint8_t, 100> TxBuf{};
    std::uint32_t nWritten = 0;
    std::uint32_t nRead = 0;
    int nReadTries = 3;
    // An ASCII request came back ahead of its reply since the port was opened (a half-duplex adapter).
    bool bLineEchoes = false;
    bool bLineLost = false;
    bool bDriveSilent = false;
    bool bScanning = false;
    // This operation left something on its way: a request without its whole answer, or a stream.
    bool bLineUnsettled = false;
    bool bQuietOwed = false;    // a failed reply may still arrive late
    bool bStreamNotOurs = false;  // this operation's reply was a stream it may not stop
    std::int64_t quietFrom = 0; // when that failure ended
    // The request on the line: its station, function and first register.
    struct RequestHead {
        std::uint8_t station = 0, function = 0;
        std::uint16_t address = 0;
    } request_;
    bool bLastResult = false;
    int nTries = 0;
    const int nRetryLimit = 1;
    std::int16_t nExceptCode = 0;
    // One for each drive, in the order they started: a stop owed to one drive is still known as the
    // program's own while runs of others start and stop.
    std::vector<OwnStream> ownStreams_;
    // When stream bytes last came while the link was reading, and at which port: what keeps the
    // stream in sight (a backlog read late is no sign of the line now).
    std::int64_t streamBytesAt_ = 0;
    int streamBytesPort_ = -1;
    int portIndex_ = -1;
    WriteObserver writeObserver_;
    // Who answered last at portIndex_ and known_.station, and the link's breaks and the port lock's
    // hold when that was read.
    DriveIdentity known_;
    std::uint64_t knownBreaks_ = 0;
    std::uint64_t knownHold_ = 0;
    std::uint64_t knownPauses_ = 0;
    std::int64_t knownAtMs_ = 0;     // when that identity was asked
    std::int64_t lineUsedMs_ = 0;    // when the last register exchange ended
    bool lineUsed_ = false;
    std::atomic<int> silentStation_{-1};  // the station whose last reply wait heard nothing
    bool bIdentifying = false;  // the gate's own reads go out whatever the scope
    bool bAnother = false;
    bool gateRefused_ = false;
    // The gated operation under way, for a request sent again inside it.
    struct GateOp {
        bool on = false;
        int operation = 0;
        std::uint8_t station = 0;
        bool write = false;
    } gateOp_;
    std::atomic<std::uint64_t> guiRequests_{0};
    std::atomic<std::uint64_t> breaks_{0};
};

// The one link of the main program, built before any window and closed at exit.
extern CTorvel_COMM DriveComm;
