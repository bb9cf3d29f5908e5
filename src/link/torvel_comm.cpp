#include "torvel_comm.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>


#include "comm_messages.h"
#include "diag_log.h"
#include "drive_gate.h"
#include "frames_ascii.h"
#include "frames_rtu.h"
#include "line_codes.h"
#include "link_globals.h"
#include "port_lock.h"
#include "port_map.h"
#include "prompter.h"
#include "scope_stream_frames.h"
#include "user_wait.h"
#include "worker_thread.h"

// A user who waits on the GUI thread for the drive sees the busy pointer (user_wait.h).
CTorvel_COMM DriveComm(torvel::userWaitClock());

namespace {

// A failed step of a link operation; the operation's boundary turns it into sErrMsg.
struct LinkFailure {
    QString text;
};

[[noreturn]] void raise(const char* code, const QString& text)
{
    if (code)
        sCommErrCode = QString::fromLatin1(code);
    throw LinkFailure{text};
}

[[noreturn]] void raise(const char* code, int message) { raise(code, CommMsg(message)); }

void check(const FrameResult& result)
{
    if (result)
        raise(result->code, result->message);
}

QString systemError(int err) { return QString::number(err) + ":" + QString::fromLocal8Bit(std::strerror(err)); }

// Each operation's number in its failure text, by framing.
[[maybe_unused]] constexpr int kOpOpen = 100, kOpSetup = 101, kOpScan = 102, kOpScope = 213, kOpCheck = 315;
constexpr int kOpReadRegs[2] = {211, 212}, kOpDeviceId[2] = {214, 215}, kOpCfgBlock[2] = {216, 217};
constexpr int kOpWriteReg[2] = {311, 312}, kOpWriteRegs[2] = {313, 314};

// More than a serial driver holds for a program that does not read.
constexpr std::size_t kBacklogBytes = std::size_t(1) << 20;

// A stream nobody asked for: how long the line is listened to for two frames in a row (several
// frame periods, for a drive or a machine that is late with one), how long no frame must come for
// a stop to have taken, how often the stop goes out, and the pause that tells a stream from a
// reply that has ended.
constexpr int kFramesListenMs = 8 * kScopeFramePeriodMs;
constexpr int kStoppedListenMs = 5 * kScopeFramePeriodMs;
constexpr int kStopTries = 3;
constexpr int kTalkPauseMs = 3 * kScopeFramePeriodMs;
// A stream whose bytes came this recently is the one still on the line: a cable moved to another
// drive breaks the frames first.
constexpr std::int64_t kStreamFreshMs = 4 * kScopeFramePeriodMs;

// A byte of an ASCII request as built: the pair of hexadecimal digits at index 1 + 2 * i.
unsigned asciiByte(const std::string& request, std::size_t i)
{
    const std::size_t at = 1 + 2 * i;
    return request.size() >= at + 2 ? unsigned(std::stoul(request.substr(at, 2), nullptr, 16)) : 0;
}

bool sameLine(const torvel::LineSettings& a, const torvel::LineSettings& b)
{
    return a.baud == b.baud && a.dataBits == b.dataBits && a.parity == b.parity && a.stopBits == b.stopBits;
}

} // namespace

CTorvel_COMM::CTorvel_COMM(torvel::Clock& clock) : clock_(clock), port_(clock) {}

CTorvel_COMM::~CTorvel_COMM() { ClosePort(); }

// --- port ------------------------------------------------------------------------------------

bool CTorvel_COMM::OpenPort(int port, int baudCode, int protocolCode)
{
    std::lock_guard lock(mutex_);
    try {
        if (port_.isOpen())
            raise(nullptr, 1);
        sCommErrCode = QStringLiteral(".0000");
        const QString device = ComDevice(port + 1);
        if (device.isEmpty() || !port_.open(device.toStdString()))
            raise(".0000", CommMsg(0) + "\n\n" + CommMsg(30));
        if (!SetupPort(baudCode, protocolCode))
            raise(".0051", sErrMsg.get());
        nReadTries = 3;
        portIndex_ = port;
        bLineEchoes = false;  // another port, another adapter
        setSilent(false);
        ++breaks_;
        return true;
    }
    catch (const LinkFailure& f) {
        sErrMsg = "\n" + failureText(kOpOpen, f.text);
    }
    catch (const std::exception&) {
        sErrMsg = QStringLiteral("#CErr100 .0153");
    }
    return false;
}

bool CTorvel_COMM::SetupPort(int baudCode, int protocolCode)
{
    std::lock_guard lock(mutex_);
    return guarded(kOpSetup, [&] {
        bRTU = IsRtuProtocol(protocolCode);
        port_.setTimeouts({13, 0, ReadTotalOfBaudCode(baudCode), 0, 800});
        port_.purge(true, true);
        line_ = LineOfCodes(baudCode, protocolCode);
        if (!port_.configure(line_))
            raise(".0002", CommMsg(2) + "\nGetLastError=" + systemError(port_.lastErrno()));
    }, false);
}

bool CTorvel_COMM::ClosePort()
{
    std::lock_guard lock(mutex_);
    if (port_.isOpen()) {
        port_.purge(true, true);
        port_.close();
    }
    return true;
}

bool CTorvel_COMM::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return port_.isOpen();
}

bool CTorvel_COMM::CheckCommError()
{
    std::lock_guard lock(mutex_);
    bool ok = true;
    if (!port_.checkError()) {
        // The terminal has no error word of its own to name.
        sCommErrCode = QStringLiteral(".0022");
        sErrMsg = "#CErr" + QString::number(kOpCheck) + sCommErrCode.get() +
                  ":\nClearCommError failed \nGetLastError()=" + systemError(port_.lastErrno()) + "\nCE_OTHER:0";
        Add2Inf(sErrMsg.get());
        ok = false;
    }
    if (!port_.isOpen()) {
        Add2Inf(QStringLiteral("Com is INVALID_HANDLE_VALUE or NULL"));
        ok = false;
    }
    return ok;
}

std::int16_t CTorvel_COMM::Get_ExceptCode() const
{
    std::lock_guard lock(mutex_);
    return nExceptCode;
}

bool CTorvel_COMM::DriveSilent() const
{
    std::lock_guard lock(mutex_);
    return bDriveSilent;
}

bool CTorvel_COMM::KnownSilent(std::uint8_t station) const { return silentStation_ == station; }

void CTorvel_COMM::setSilent(bool silent)
{
    bDriveSilent = silent;
    silentStation_ = silent ? int(request_.station) : -1;
}

std::uint32_t CTorvel_COMM::ReadLength() const
{
    std::lock_guard lock(mutex_);
    return nRead;
}

int CTorvel_COMM::ReadTries() const
{
    std::lock_guard lock(mutex_);
    return nReadTries;
}

int CTorvel_COMM::Tries() const
{
    std::lock_guard lock(mutex_);
    return nTries;
}

bool CTorvel_COMM::IsRtu() const
{
    std::lock_guard lock(mutex_);
    return bRTU;
}

torvel::LineSettings CTorvel_COMM::Line() const
{
    std::lock_guard lock(mutex_);
    return line_;
}

torvel::SerialTimeouts CTorvel_COMM::Timeouts() const
{
    std::lock_guard lock(mutex_);
    return port_.timeouts();
}

void CTorvel_COMM::SetWriteObserver(WriteObserver observer)
{
    std::lock_guard lock(mutex_);
    writeObserver_ = std::move(observer);
}

void CTorvel_COMM::noteRequest()
{
    if (torvel::onGuiThread())
        ++guiRequests_;
}

void CTorvel_COMM::noteWrite(std::uint8_t station, std::uint16_t address, int count, bool confirmed)
{
    if (writeObserver_)
        writeObserver_(station, address, count, confirmed);
}

// --- failure convention and transport -----------------------------------------------------------

bool CTorvel_COMM::retried(const std::function<bool()>& attempt)
{
    nTries = 0;
    do {
        bLastResult = attempt();
        ++nTries;
    } while (!bLastResult && nTries < nRetryLimit);
    return bLastResult;
}

// --- which drive an exchange is for ------------------------------------------------------------------

namespace {
thread_local ExchangesFor* innermostScope = nullptr;
}

ExchangesFor::ExchangesFor(const DriveIdentity& drive, const char* window, Use use)
    : drive_(FollowMoves(drive)), bound_(true), window_(window), use_(use), outer_(innermostScope)
{
    innermostScope = this;
}

ExchangesFor::ExchangesFor(FirstToAnswerTag, const char* window, Use use)
    : bound_(false), window_(window), use_(use), outer_(innermostScope)
{
    innermostScope = this;
}

ExchangesFor::~ExchangesFor() { innermostScope = outer_; }

ExchangesFor* ExchangesFor::current() { return innermostScope; }

const char* ExchangesFor::currentWindow()
{
    for (const ExchangesFor* s = innermostScope; s; s = s->outer_)
        if (s->window_)
            return s->window_;
    return nullptr;
}

bool CTorvel_COMM::Identify(std::uint8_t station, DriveIdentity& drive)
{
    std::lock_guard lock(mutex_);
    if (!bIdentifying)
        noteQuietLine();
    const bool outer = std::exchange(bIdentifying, true);
    // The count before the reads: a break during them leaves the identity to be read again.
    const std::uint64_t breaks = breaks_;
    const std::int64_t asked = clock_.nowMs();
    DriveIdentity here{portIndex_, station, 0, DriveIdentity::kUnknown};
    bool ok = ReadDeviceId(station, here.id);
    // A keypad's id is all it says of itself; a device that refuses P0-00 says no version.
    if (ok && !IsKeypadId(here.id)) {
        std::uint16_t version = 0;
        if (ReadRegs(station, 0x0000, &version, 1))
            here.firmware = version;
        else if (sCommErrCode.get() != QLatin1String(kFaultRefused.code))
            ok = false;
    }
    bIdentifying = outer;
    if (!ok)
        return false;
    // The drive whose stream was stopped answers whole: it took the stop.
    confirmStops(station, here);
    known_ = here;
    knownBreaks_ = breaks;
    knownHold_ = PortLockHoldSerial();
    knownPauses_ = UserPauses();
    knownAtMs_ = asked;
    drive = here;
    return true;
}

DriveIdentity CTorvel_COMM::LastIdentified(std::uint8_t station) const
{
    std::lock_guard lock(mutex_);
    return known_.known() && known_.port == portIndex_ && known_.station == station ? known_ : DriveIdentity{};
}

bool CTorvel_COMM::Sighted(std::uint8_t station) const
{
    std::lock_guard lock(mutex_);
    return LastIdentified(station).known() && knownBreaks_ == breaks_;
}

bool CTorvel_COMM::AnotherAnswered() const
{
    std::lock_guard lock(mutex_);
    return bAnother;
}

bool CTorvel_COMM::LastOperationSent() const
{
    std::lock_guard lock(mutex_);
    return !gateRefused_;
}

bool CTorvel_COMM::admit(int operation, std::uint8_t station, bool write)
{
    if (bIdentifying)
        return true;
    bAnother = false;
    ExchangesFor* scope = ExchangesFor::current();
    if (!scope)
        return true;
    const std::uint64_t hold = PortLockHoldSerial();
    // In a scope that writes, what it reads first counts as its first write; a poll's selects do not.
    write = scope->use() == ExchangesFor::Use::Writes || (write && scope->use() == ExchangesFor::Use::Reads);
    // Asked too long ago: a poll that never breaks would show another drive's values for good.
    const bool sighted = Sighted(station) && clock_.nowMs() - knownAtMs_ < kAskAgainMs;
    // Read in this very hold, with no box of the user's since: nothing can have moved the cable.
    const bool fresh = sighted && knownHold_ == hold && knownPauses_ == UserPauses();
    DriveIdentity answering = known_;
    if (!scope->bound()) {
        // A list goes on with the drive that answers at its start, asked unless it was asked in
        // this very hold with no pause of the user's since.
        if (!fresh && !Identify(station, answering))
            return false;
        scope->bind(answering);
        return true;
    }
    // Asked again once the link may have lost sight of the drive, before a write unless asked in
    // this hold, and once a hold while another drive answered last, so that the meant one's return
    // is seen.
    const bool same = sighted && known_ == scope->drive();
    if ((!sighted || (write && !fresh) || (!same && knownHold_ != hold)) && !Identify(station, answering))
        return false;
    if (answering == scope->drive())
        return true;
    failAnother(operation, scope->drive());
    return false;
}

void CTorvel_COMM::noteQuietLine()
{
    if (lineUsed_ && clock_.nowMs() - lineUsedMs_ > kQuietLineMs)
        ++breaks_;
}

void CTorvel_COMM::failAnother(int operation, const DriveIdentity& meant)
{
    bAnother = true;
    setSilent(false);
    nExceptCode = 0;
    nWritten = nRead = 0;
    sCommErrCode = QStringLiteral(".0024");
    sErrMsg = failureText(operation, CommMsg(37).arg(DriveAddressText(known_), DriveIdentityText(known_), DriveTitle(meant)));
}

bool CTorvel_COMM::gated(int operation, std::uint8_t station, bool write, const std::function<bool()>& attempt)
{
    if (!bIdentifying)
        noteQuietLine();
    gateRefused_ = !admit(operation, station, write);
    if (gateRefused_)
        return false;
    const GateOp outer = std::exchange(gateOp_, GateOp{!bIdentifying, operation, station, write});
    const bool ok = retried(attempt);
    gateOp_ = outer;
    lineUsed_ = true;
    lineUsedMs_ = clock_.nowMs();
    return ok;
}

bool CTorvel_COMM::guarded(int operation, const Body& body, bool purgeOnFailure)
{
    for (bool first = true;; first = false) {
        bLineUnsettled = false;
        try {
            // A request sent again after a break goes only to the drive it is meant for.
            if (!first && gateOp_.on && !admit(gateOp_.operation, gateOp_.station, gateOp_.write))
                return false;
            body();
            return true;
        }
        catch (const LinkFailure& f) {
            sErrMsg = failureText(operation, f.text);
        }
        // No whole reply: what came (or did not) may be another drive's doing, the cable moved in
        // the middle of it, so who answers is asked again before anything relies on it.
        if (bLineUnsettled)
            ++breaks_;
        bStreamNotOurs = false;
        if (!(first && purgeOnFailure && streamAnsweredInstead()))
            break;
    }
    if (bStreamNotOurs) {
        bStreamNotOurs = false;
        sCommErrCode = QStringLiteral(".0023");
        sErrMsg = failureText(operation, CommMsg(36));
    }
    if (bLineUnsettled && purgeOnFailure) {
        bQuietOwed = true;
        quietFrom = clock_.nowMs();
    }
    // Whatever went wrong, the next request must not meet this one's leftovers.
    if (purgeOnFailure && port_.isOpen())
        port_.purge(true, true);
    return false;
}

QString CTorvel_COMM::failureText(int operation, const QString& text) const
{
    const QString gap = operation == kOpWriteReg[0] ? QString() : QStringLiteral(" ");
    QString s = "#CErr" + QString::number(operation) + gap + sCommErrCode.get() + "\n" + text;
    if (operation == kOpWriteRegs[1])
        s += "\nCMD : " + QString::fromStdString(frames::HexDump(TxBuf.data(), nWritten)) + "\nIN  : " +
             QString::fromStdString(frames::HexDump(RxBuf.data(), nRead)) + "\n";
    return s;
}

void CTorvel_COMM::purgeInput()
{
    if (port_.isOpen())
        port_.purge(true, false);
}

std::int64_t CTorvel_COMM::replyWaitMs() const
{
    return std::int64_t(nReadTries + 1) * std::int64_t(port_.timeouts().readTotalConstant);
}

void CTorvel_COMM::checkAscii(const FrameResult& result, std::uint8_t station, unsigned function)
{
    if (!result || frames::AsciiIsRefusal(rxText(), station, function))
        wholeReplyFrom(station);
    check(result);
}

void CTorvel_COMM::checkRtu(const FrameResult& result, std::uint8_t station, unsigned function)
{
    if (!result || frames::RtuIsRefusal(RxBuf.data(), nRead, station, function))
        wholeReplyFrom(station);
    check(result);
}

void CTorvel_COMM::wholeReplyFrom(std::uint8_t station)
{
    bLineUnsettled = false;
    // A drive that answers a request whole after its stop went out is not streaming: that is what
    // confirms the stop. A line without frames after the stop is not, since a drive that fell silent
    // sends none either; nor is a reply before any stop, which a drive may give amid its frames.
    // Only the drive it was started in can confirm it: another's answer says nothing of that drive,
    // and the gate's own reads confirm it once they name the drive.
    confirmStops(station, reachedDrive(station));
}

void CTorvel_COMM::confirmStops(std::uint8_t station, const DriveIdentity& answered)
{
    std::erase_if(ownStreams_, [&](const OwnStream& s) {
        return s.stopSent && s.port == portIndex_ && s.station == station && (!s.drive.known() || s.drive == answered);
    });
}

std::size_t CTorvel_COMM::discardInput(std::size_t limit)
{
    std::uint8_t scratch[256];
    std::size_t n = 0;
    ssize_t r = 0;
    while (n <= limit && (r = port_.read(scratch, sizeof scratch)) > 0)
        n += std::size_t(r);
    return n;
}

void CTorvel_COMM::letLineFallQuiet()
{
    bool owed = std::exchange(bQuietOwed, false);
    bool looked = false;
    if (!owed && !bScanning && port_.isOpen() && port_.inputQueue() > int(RxBuf.size())) {
        // More than an answer's worth that came unasked since the last exchange is something that
        // streams, and a request sent into it is lost. A stream left running is ended first; what
        // is not its frames must fall quiet as after a failed answer.
        looked = true;
        const StrayStream stream = endStrayStream();
        if (stream == StrayStream::Ended)
            return;
        if (stream == StrayStream::NotOurs)
            failStreamingLine();
        if (stream == StrayStream::GoesOn)
            failBusyLine();
        owed = true;
        quietFrom = clock_.nowMs();
    }
    // A scan changes the line's settings between requests and purges at each change.
    if (!owed || bScanning || !port_.isOpen())
        return;
    const torvel::SerialTimeouts saved = port_.timeouts();
    const std::int64_t wait = replyWaitMs(), start = clock_.nowMs();
    // The one answer owed is no longer than a reply buffer: more than that is a stream (a drive
    // left streaming scope samples), into which a request is lost.
    const std::size_t oneAnswer = RxBuf.size();
    // A late answer that lands within the wait still gets its quiet reply wait after it; noise
    // that keeps the line from falling quiet longer than that is no answer either.
    const std::int64_t giveUp = start + 2 * wait;
    port_.setTimeouts({torvel::SerialTimeouts::kNoWait, 0, 0, 0, saved.writeTotalConstant});
    // What landed since the failure may have come just now; it may also be the last of a stream
    // that has stopped since, so only what comes during the wait tells a stream.
    std::int64_t quietUntil = (discardInput(kBacklogBytes) ? start : quietFrom) + wait;
    std::size_t discarded = 0;
    bool quiet = true;
    for (;;) {
        const std::int64_t now = clock_.nowMs();
        if (now >= quietUntil)
            break;
        if (discarded > oneAnswer || now >= giveUp) {
            quiet = false;
            break;
        }
        port_.setTimeouts({0, 0, std::uint32_t(std::min(quietUntil, giveUp) - now), 0, saved.writeTotalConstant});
        std::uint8_t first = 0;
        const ssize_t r = port_.read(&first, 1);
        if (r < 0)
            break;  // a failed line, which the request will report
        if (r == 0)
            continue;
        port_.setTimeouts({torvel::SerialTimeouts::kNoWait, 0, 0, 0, saved.writeTotalConstant});
        discarded += 1 + discardInput(oneAnswer);
        quietUntil = clock_.nowMs() + wait;
    }
    port_.setTimeouts(saved);
    if (quiet)
        return;
    const StrayStream stream = looked ? StrayStream::None : endStrayStream();
    if (stream == StrayStream::NotOurs)
        failStreamingLine();
    if (stream != StrayStream::Ended)
        failBusyLine();
}

void CTorvel_COMM::failStreamingLine()
{
    nWritten = nRead = 0;
    setSilent(false);
    bLineUnsettled = true;
    raise(".0023", 36);
}

void CTorvel_COMM::failBusyLine()
{
    // Nothing was exchanged, and the line is anything but silent. Whatever streams goes on: the
    // next request must find the line quiet first as well.
    nWritten = nRead = 0;
    setSilent(false);
    bLineUnsettled = true;
    raise(".0023", 31);
}

void CTorvel_COMM::send(const std::uint8_t* data, std::size_t n)
{
    noteRequest();
    bLineUnsettled = true;
    nWritten = 0;
    std::memcpy(TxBuf.data(), data, std::min(n, TxBuf.size()));
    ssize_t w = port_.write(TxBuf.data(), std::min(n, TxBuf.size()));
    if (w < 0)
        raise(".0005", 5);
    nWritten = std::uint32_t(w);
}

void CTorvel_COMM::sendText(const std::string& text)
{
    send(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void CTorvel_COMM::receive(std::size_t expected, std::string_view echo)
{
    expected = std::min(expected, RxBuf.size());
    std::size_t remaining = expected;
    nRead = 0;
    int calls = 0;
    do {
        ssize_t r = port_.read(RxBuf.data() + nRead, remaining);
        if (r < 0)
            raise(".0006", 6);
        nRead += std::uint32_t(r);
        ++calls;
        if (!echo.empty() && dropEcho(echo)) {
            echo = {};
            bLineEchoes = true;
            calls = 0;  // the drive's reply still gets the whole wait
        }
        const std::size_t target = awaited(expected, echo);
        remaining = target - std::min<std::size_t>(nRead, target);
    } while (remaining > 0 && calls <= nReadTries);
    setSilent(nRead == 0);
    if (nRead == 0)
        raise(".0007", 7);
}

bool CTorvel_COMM::dropEcho(std::string_view echo)
{
    const std::string_view got = rxText();
    if (got.size() < echo.size() || got.substr(0, echo.size()) != echo)
        return false;
    nRead -= std::uint32_t(echo.size());
    std::memmove(RxBuf.data(), RxBuf.data() + echo.size(), nRead);
    return true;
}

std::size_t CTorvel_COMM::awaited(std::size_t expected, std::string_view echo) const
{
    // While what came could still be the start of the echo, the echo is awaited whole.
    const std::string_view got = rxText();
    if (!got.empty() && got.size() < echo.size() && echo.substr(0, got.size()) == got)
        return std::min(std::max(expected, echo.size()), RxBuf.size());
    return expected;
}

void CTorvel_COMM::transact(const std::string& asciiRequest, std::size_t expected, bool echoCanPrecede)
{
    request_ = {std::uint8_t(asciiByte(asciiRequest, 0)), std::uint8_t(asciiByte(asciiRequest, 1)),
                std::uint16_t((asciiByte(asciiRequest, 2) << 8) | asciiByte(asciiRequest, 3))};
    letLineFallQuiet();
    purgeInput();
    sendText(asciiRequest);
    // A half-duplex adapter hands the request back before the reply. No reply but a one-register
    // write's is ever the request itself, so what begins with the request is that echo.
    receive(expected, echoCanPrecede ? std::string_view(asciiRequest) : std::string_view());
}

void CTorvel_COMM::transact(const std::vector<std::uint8_t>& rtuRequest, std::size_t expected)
{
    if (rtuRequest.size() >= 4)
        request_ = {rtuRequest[0], rtuRequest[1], std::uint16_t((rtuRequest[2] << 8) | rtuRequest[3])};
    letLineFallQuiet();
    purgeInput();
    send(rtuRequest.data(), rtuRequest.size());
    receive(expected);
}

std::string_view CTorvel_COMM::rxText() const
{
    return {reinterpret_cast<const char*>(RxBuf.data()), nRead};
}

// --- register operations --------------------------------------------------------------------------

bool CTorvel_COMM::ReadRegs(std::uint8_t station, std::uint16_t address, std::uint16_t* words, int count)
{
    std::lock_guard lock(mutex_);
    return gated(kOpReadRegs[bRTU], station, false, [&] {
        return bRTU ? rtuReadRegs(station, address, words, count) : asciiReadRegs(station, address, words, count);
    });
}

bool CTorvel_COMM::ReadDeviceId(std::uint8_t station, std::uint32_t& id)
{
    std::lock_guard lock(mutex_);
    // Inside a scope the gate lets nothing through but to the scope's drive: a window's own check
    // of the drive's series is the gate's question who answers, asked as before a write (unless
    // asked in this hold with no box since), and takes that identity instead of asking once more.
    if (ExchangesFor* scope = ExchangesFor::current(); scope && !bIdentifying) {
        noteQuietLine();
        gateRefused_ = !admit(kOpDeviceId[bRTU], station, true);
        if (gateRefused_)
            return false;
        id = scope->drive().id;
        return true;
    }
    return gated(kOpDeviceId[bRTU], station, false,
                 [&] { return bRTU ? rtuDeviceId(station, id) : asciiDeviceId(station, id); });
}

bool CTorvel_COMM::ReadCfgBlock(std::uint8_t station, std::uint16_t address, std::uint16_t* words, int count)
{
    std::lock_guard lock(mutex_);
    return gated(kOpCfgBlock[bRTU], station, false, [&] {
        return bRTU ? rtuCfgBlock(station, address, words, count) : asciiCfgBlock(station, address, words, count);
    });
}

bool CTorvel_COMM::WriteReg(std::uint8_t station, std::uint16_t address, std::uint16_t value)
{
    std::lock_guard lock(mutex_);
    nExceptCode = 0;
    const bool ok = gated(kOpWriteReg[bRTU], station, true, [&] {
        return bRTU ? rtuWriteReg(station, address, value, true) : asciiWriteReg(station, address, value);
    });
    if (gateRefused_)
        return false;
    noteSelectWrite(station, address, &value, 1);
    noteWrite(station, address, 1, ok);
    return ok;
}

bool CTorvel_COMM::WriteRegs(std::uint8_t station, std::uint16_t address, const std::uint16_t* values, int count)
{
    std::lock_guard lock(mutex_);
    const bool ok = gated(kOpWriteRegs[bRTU], station, true, [&] {
        return bRTU ? rtuWriteRegs(station, address, values, count) : asciiWriteRegs(station, address, values, count);
    });
    if (gateRefused_)
        return false;
    noteSelectWrite(station, address, values, count);
    noteWrite(station, address, count, ok);
    return ok;
}

bool CTorvel_COMM::WriteRegNoReply(std::uint8_t station, std::uint16_t address, std::uint16_t value)
{
    std::lock_guard lock(mutex_);
    // The drive cannot be asked while it streams: its own frames, unbroken, are what show it is
    // still the one on the line.
    const ExchangesFor* scope = ExchangesFor::current();
    gateRefused_ = scope && !bIdentifying && !(scope->bound() && streamInSight(scope->drive()));
    if (gateRefused_) {
        bAnother = false;
        nWritten = nRead = 0;
        sCommErrCode = QStringLiteral(".0007");
        sErrMsg = failureText(kOpWriteReg[1], CommMsg(7));
        return false;
    }
    const bool ok = rtuWriteReg(station, address, value, false);
    noteSelectWrite(station, address, &value, 1);
    noteWrite(station, address, 1, false);
    return ok;
}

bool CTorvel_COMM::asciiReadRegs(std::uint8_t station, std::uint16_t address, std::uint16_t* words, int count)
{
    return guarded(kOpReadRegs[0], [&] {
        if (count < 0 || count > kMaxReadRegs)
            raise(nullptr, 4);
        transact(frames::AsciiReadRegs(station, address, count), frames::AsciiReadRegsReplyLength(count));
        checkAscii(frames::AsciiCheckReadRegs(rxText(), station, count, words), station, 0x03);
    });
}

bool CTorvel_COMM::rtuReadRegs(std::uint8_t station, std::uint16_t address, std::uint16_t* words, int count)
{
    return guarded(kOpReadRegs[1], [&] {
        if (count < 0 || count > kMaxReadRegs)
            raise(nullptr, 4);
        transact(frames::RtuReadRegs(station, address, count), frames::RtuReadRegsReplyLength(count));
        checkRtu(frames::RtuCheckReadRegs(RxBuf.data(), nRead, station, count, words), station, 0x03);
    });
}

bool CTorvel_COMM::asciiDeviceId(std::uint8_t station, std::uint32_t& id)
{
    return guarded(kOpDeviceId[0], [&] {
        transact(frames::AsciiDeviceId(station), frames::kAsciiDeviceIdReplyLength);
        checkAscii(frames::AsciiCheckDeviceId(rxText(), station, id), station, 0x67);
    });
}

bool CTorvel_COMM::rtuDeviceId(std::uint8_t station, std::uint32_t& id)
{
    return guarded(kOpDeviceId[1], [&] {
        transact(frames::RtuDeviceId(station), frames::kRtuDeviceIdReplyLength);
        checkRtu(frames::RtuCheckDeviceId(RxBuf.data(), nRead, station, id), station, 0x67);
    });
}

bool CTorvel_COMM::asciiCfgBlock(std::uint8_t station, std::uint16_t address, std::uint16_t* words, int count)
{
    return guarded(kOpCfgBlock[0], [&] {
        if (count < 0 || count > kMaxCfgWords)
            raise(nullptr, 14);
        transact(frames::AsciiCfgBlock(station, address), frames::kAsciiCfgBlockReplyLength);
        checkAscii(frames::AsciiCheckCfgBlock(rxText(), station, words, count), station, 0xF0);
    });
}

bool CTorvel_COMM::rtuCfgBlock(std::uint8_t station, std::uint16_t address, std::uint16_t* words, int count)
{
    return guarded(kOpCfgBlock[1], [&] {
        if (count < 0 || count > kMaxCfgWords)
            raise(nullptr, 14);
        transact(frames::RtuCfgBlock(station, address), frames::kRtuCfgBlockReplyLength);
        checkRtu(frames::RtuCheckCfgBlock(RxBuf.data(), nRead, station, words, count), station, 0xF0);
    });
}

bool CTorvel_COMM::asciiWriteReg(std::uint8_t station, std::uint16_t address, std::uint16_t value)
{
    nExceptCode = 0;
    return guarded(kOpWriteReg[0], [&] {
        // The reply repeats the request: only a line known to echo tells the echo from the reply.
        transact(frames::AsciiWriteReg(station, address, value), frames::kAsciiWriteReplyLength, bLineEchoes);
        checkAscii(frames::AsciiCheckWriteReg(rxText(), station, address, value, nExceptCode), station, 0x06);
    });
}

bool CTorvel_COMM::rtuWriteReg(std::uint8_t station, std::uint16_t address, std::uint16_t value, bool waitReply)
{
    nExceptCode = 0;
    return guarded(kOpWriteReg[1], [&] {
        const auto request = frames::RtuWriteReg(station, address, value);
        // While the scope streams, the input is the stream itself and must not be thrown away.
        if (waitReply) {
            request_ = {station, 0x06, address};
            letLineFallQuiet();
            purgeInput();
        }
        noteRequest();
        bLineUnsettled = waitReply;
        nWritten = 0;
        ssize_t w = port_.isOpen() ? port_.write(request.data(), request.size()) : -1;
        std::memcpy(TxBuf.data(), request.data(), request.size());
        if (w < 0 || std::size_t(w) < request.size())
            raise(".0005", CommSendFailedRtuMsg());
        nWritten = std::uint32_t(w);
        if (!waitReply)
            return;
        receive(frames::kRtuWriteReplyLength);
        checkRtu(frames::RtuCheckWriteReg(RxBuf.data(), nRead, station, address, value, nExceptCode), station,
                 0x06);
    });
}

bool CTorvel_COMM::asciiWriteRegs(std::uint8_t station, std::uint16_t address, const std::uint16_t* values, int count)
{
    return guarded(kOpWriteRegs[0], [&] {
        if (count < 0 || count > kMaxWriteRegsAscii)
            raise(nullptr, 4);
        transact(frames::AsciiWriteRegs(station, address, values, count), frames::kAsciiWriteReplyLength);
        checkAscii(frames::AsciiCheckWriteRegs(rxText(), station), station, 0x10);
    });
}

bool CTorvel_COMM::rtuWriteRegs(std::uint8_t station, std::uint16_t address, const std::uint16_t* values, int count)
{
    return guarded(kOpWriteRegs[1], [&] {
        if (count < 0 || count > kMaxWriteRegsRtu) {
            nWritten = nRead = 0;  // the dumps of the failure text show nothing was exchanged
            raise(nullptr, 4);
        }
        transact(frames::RtuWriteRegs(station, address, values, count), frames::kRtuWriteReplyLength);
        checkRtu(frames::RtuCheckWriteRegs(RxBuf.data(), nRead, station), station, 0x10);
    });
}

bool CTorvel_COMM::ReadScopeStream(std::uint8_t* buffer, std::size_t n)
{
    std::lock_guard lock(mutex_);
    bLineLost = false;
    // A time-out is no reason to purge: the input is the stream itself, and bytes that land between
    // the last empty read and a purge would be lost. Only a failed read call purges.
    return guarded(kOpScope, [&] {
        std::size_t remaining = n + kScopeFrameSize;
        // Bytes that waited before the read are no sign of the stream now: only more than that,
        // come while reading, show a drive streaming on the line.
        const std::uint32_t waiting = std::uint32_t(std::max(port_.inputQueue(), 0));
        nRead = 0;
        int calls = 0;
        do {
            ssize_t r = port_.read(buffer + nRead, remaining);
            if (r < 0) {
                const int err = port_.lastErrno();
                bLineLost = err == EIO || err == ENXIO || err == ENODEV;
                sCommErrCode = QStringLiteral(".0013");
                if (port_.isOpen())
                    port_.purge(true, true);
                const char* handle = port_.isOpen() ? " hCom not Null" : " hCom is Null";
                raise(nullptr, CommMsg(13) + handle + "\nGetLastError=" + systemError(err));
            }
            nRead += std::uint32_t(r);
            remaining -= std::size_t(r);
            ++calls;
        } while (remaining > 0 && calls <= nReadTries);
        if (nRead == 0)
            raise(".0007 dwReadLength=0", 7);
        if (nRead > waiting) {
            streamBytesAt_ = clock_.nowMs();
            streamBytesPort_ = portIndex_;
        }
    }, false);
}

bool CTorvel_COMM::LineLost() const
{
    std::lock_guard lock(mutex_);
    return bLineLost;
}

// --- a stream nobody asked for -------------------------------------------------------------------------

bool CTorvel_COMM::StopScopeStream(std::uint8_t station)
{
    std::lock_guard lock(mutex_);
    if (!port_.isOpen())
        return false;
    // Frames name no drive: the stop goes into the stream its drive's select word started while
    // that stream is on the line, never blind into a line another drive may have taken.
    std::vector<std::uint8_t> stations;
    const DriveIdentity* to = nullptr;
    if (const ExchangesFor* scope = ExchangesFor::current(); scope && !bIdentifying) {
        const OwnStream* own = scope->bound() ? streamOf(scope->drive()) : nullptr;
        if (!own)
            return false;
        stations = {own->station};
        to = &scope->drive();
        if (!streamInSight(scope->drive())) {
            // What waits was sent before now, maybe before the cable moved: only frames that come
            // show the stream on the line.
            port_.purge(true, false);
            if (!framesOnLine(1, kFramesListenMs))
                return false;
        }
    } else {
        stations = ownStations(nullptr);
        if (stations.empty())
            stations = {station};
    }
    const bool ended = stopStreams(stations, to);
    if (!ended)
        Add2Inf(CommMsg(35));
    return ended;
}

bool CTorvel_COMM::EndStrayStream()
{
    std::lock_guard lock(mutex_);
    if (!port_.isOpen() || bScanning || port_.inputQueue() <= 0)
        return true;
    // A stop owed to one drive goes into no stream but one its select word started: frames name no
    // drive, and that drive, while it streams, cannot be asked who it is.
    const ExchangesFor* scope = ExchangesFor::current();
    const StrayStream stream = endStrayStream(scope && scope->bound() ? &scope->drive() : nullptr);
    if (stream == StrayStream::None || stream == StrayStream::Ended)
        return true;
    sCommErrCode = QStringLiteral(".0023");
    sErrMsg = failureText(kOpScope, CommMsg(stream == StrayStream::GoesOn ? 35 : stream == StrayStream::NotOurs ? 36 : 31));
    return false;
}

CTorvel_COMM::StrayStream CTorvel_COMM::endStrayStream(const DriveIdentity* only)
{
    if (bScanning || !port_.isOpen())
        return StrayStream::None;
    bool found = false, ended = false;
    // The frames carry no station: only the stations this link's own select words started at this
    // port are known to stream, and any other gets nothing it did not ask for.
    const std::vector<std::uint8_t> stations = ownStations(only);
    // At other settings than its own the stream is noise, and the drive hears nothing else.
    if (port_.configure(LineOfCodes(kScopeBaudCode, kScopeProtocolCode))) {
        port_.purge(true, false);
        found = framesOnLine(2, kFramesListenMs);
        ended = found && !stations.empty() && stopStreams(stations, nullptr);
    }
    port_.configure(line_);
    port_.purge(true, false);
    if (!found)
        return StrayStream::None;
    if (stations.empty()) {
        if (only && !ownStations(nullptr).empty())
            return StrayStream::Another;
        Add2Inf(CommMsg(36));
        return StrayStream::NotOurs;
    }
    Add2Inf(CommMsg(ended ? 34 : 35));
    return ended ? StrayStream::Ended : StrayStream::GoesOn;
}

bool CTorvel_COMM::stopStreams(const std::vector<std::uint8_t>& stations, const DriveIdentity* to)
{
    for (std::uint8_t station : stations)
        if (stopStream(station, to))
            return true;
    return false;
}

std::vector<std::uint8_t> CTorvel_COMM::ownStations(const DriveIdentity* only) const
{
    std::vector<std::uint8_t> stations;
    for (auto s = ownStreams_.rbegin(); s != ownStreams_.rend(); ++s)
        if (s->port == portIndex_ && (!only || (s->drive.known() && s->drive == *only)) &&
            std::find(stations.begin(), stations.end(), s->station) == stations.end())
            stations.push_back(s->station);
    return stations;
}

bool CTorvel_COMM::stopStream(std::uint8_t station, const DriveIdentity* to)
{
    const std::vector<std::uint8_t> stop = frames::RtuWriteReg(station, kScopeSelectRegister, 0);
    // A stream nobody can name gets it from whichever drive streams at that station: each of them
    // is confirmed by its own whole answer.
    for (OwnStream& s : ownStreams_)
        if (s.port == portIndex_ && s.station == station && (!to || s.drive == *to))
            s.stopSent = true;
    for (int i = 0; i < kStopTries; ++i) {
        noteRequest();
        const ssize_t w = port_.write(stop.data(), stop.size());
        noteWrite(station, kScopeSelectRegister, 1, false);
        if (w < 0 || std::size_t(w) < stop.size())
            return false;
        // The frame on its way when the stop came is no sign that the stream goes on.
        clock_.sleepMs(kScopeFramePeriodMs);
        port_.purge(true, false);
        if (!framesOnLine(1, kStoppedListenMs))
            return true;
    }
    return false;
}

DriveIdentity CTorvel_COMM::reachedDrive(std::uint8_t station) const
{
    if (bIdentifying)
        return {};
    if (const ExchangesFor* scope = ExchangesFor::current(); scope && scope->bound())
        return scope->drive();
    return Sighted(station) ? known_ : DriveIdentity{};
}

const CTorvel_COMM::OwnStream* CTorvel_COMM::streamOf(const DriveIdentity& drive) const
{
    if (!drive.known())
        return nullptr;
    const auto s = std::find_if(ownStreams_.rbegin(), ownStreams_.rend(),
                                [&](const OwnStream& o) { return o.port == portIndex_ && o.drive == drive; });
    return s == ownStreams_.rend() ? nullptr : &*s;
}

bool CTorvel_COMM::streamInSight(const DriveIdentity& drive) const
{
    return streamOf(drive) && streamBytesPort_ == portIndex_ && clock_.nowMs() - streamBytesAt_ <= kStreamFreshMs;
}

void CTorvel_COMM::noteSelectWrite(std::uint8_t station, std::uint16_t address, const std::uint16_t* values, int count)
{
    if (count <= 0 || address > kScopeSelectRegister || int(address) + count <= int(kScopeSelectRegister))
        return;
    const DriveIdentity drive = reachedDrive(station);
    const auto at = [&](const OwnStream& s) { return s.port == portIndex_ && s.station == station; };
    if (values[kScopeSelectRegister - address] != 0) {
        // A drive streams once at a time: its new run replaces its last, now the latest started.
        std::erase_if(ownStreams_, [&](const OwnStream& s) { return at(s) && s.drive == drive; });
        ownStreams_.push_back({portIndex_, station, false, drive});
        return;
    }
    // A clear of the select word reached the drive that answers: its own stop, or, when the link
    // cannot tell who that is, whichever drive streams there.
    for (OwnStream& s : ownStreams_)
        if (at(s) && (!drive.known() || !s.drive.known() || s.drive == drive))
            s.stopSent = true;
}

bool CTorvel_COMM::framesOnLine(int count, int ms)
{
    const torvel::SerialTimeouts saved = port_.timeouts();
    std::vector<std::uint8_t> got;
    const std::int64_t deadline = clock_.nowMs() + ms;
    bool found = false;
    for (;;) {
        const std::int64_t left = deadline - clock_.nowMs();
        if (left > 0)
            port_.setTimeouts({0, 0, std::uint32_t(left), 0, saved.writeTotalConstant});
        else
            port_.setTimeouts({torvel::SerialTimeouts::kNoWait, 0, 0, 0, saved.writeTotalConstant});
        std::uint8_t chunk[kScopeFrameSize];
        const ssize_t r = port_.read(chunk, sizeof chunk);
        if (r < 0)
            break;
        got.insert(got.end(), chunk, chunk + r);
        if ((found = FindFrameRun(got.data(), got.size(), count) < got.size()))
            break;
        // A run not yet whole begins within its own length of the end.
        const std::size_t keep = std::size_t(count) * kScopeFrameSize;
        if (got.size() > 4 * keep)
            got.erase(got.begin(), got.end() - std::ptrdiff_t(keep));
        if (left <= 0 && r == 0)
            break;
    }
    port_.setTimeouts(saved);
    return found;
}

bool CTorvel_COMM::lineKeepsTalking()
{
    const torvel::SerialTimeouts saved = port_.timeouts();
    port_.setTimeouts({0, 0, kTalkPauseMs, 0, saved.writeTotalConstant});
    std::uint8_t scratch[64];
    std::size_t n = 0;
    for (ssize_t r = 0; n <= RxBuf.size() && (r = port_.read(scratch, sizeof scratch)) > 0;)
        n += std::size_t(r);
    port_.setTimeouts(saved);
    return n > RxBuf.size();
}

bool CTorvel_COMM::streamAnsweredInstead()
{
    // Only bytes that came in place of the answer can be a stream: not a refusal, not silence, and
    // not a request that never went out. A stream that follows the scope's own select word is the
    // one it asked for.
    const bool selectWord = request_.function == 0x06 && request_.address == kScopeSelectRegister;
    if (!bLineUnsettled || nWritten == 0 || nRead == 0 || selectWord || bScanning || !port_.isOpen())
        return false;
    // The drive hears nothing while it streams but its own framing at the stream's settings: a
    // request sent otherwise never reached it, and one that reads may be asked again anyway.
    const bool unheard = !bRTU || !sameLine(line_, LineOfCodes(kScopeBaudCode, kScopeProtocolCode));
    const bool reads = request_.function == 0x03 || request_.function == 0x67 || request_.function == 0xF0;
    if (!lineKeepsTalking())
        return false;
    const StrayStream stream = endStrayStream();
    bStreamNotOurs = stream == StrayStream::NotOurs;
    if (stream != StrayStream::Ended)
        return false;
    return unheard || reads;
}
