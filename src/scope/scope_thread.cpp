#include "scope_thread.h"

#include "link_globals.h"
#include "p208_unlock.h"
#include "queue_short.h"
#include "text_services.h"
#include "tick_timer.h"
#include "torvel_comm.h"

GuardedText sScpErrCode;

namespace {

constexpr std::uint16_t kSelectRegister = kScopeSelectRegister;
constexpr std::uint16_t kAssign1 = 0x060C;
constexpr std::uint16_t kAssign2 = 0x060D;
constexpr int kFramesPerReport = 10;
// The time the drive takes to send one frame: 32 samples at 0.5 ms.
constexpr std::int64_t kFramePeriodMs = kScopeFramePeriodMs;

QString scpMsg(int number, const char* def) { return GetMsg(QStringLiteral("ScpThread"), number, QString::fromLatin1(def)); }

std::uint8_t station() { return std::uint8_t(nSta.load()); }

} // namespace

TScpThread::TScpThread(CTorvel_COMM& comm, CQueue_Short& ch1, CQueue_Short& ch2, std::optional<DriveCodes> codes,
                       torvel::Clock& clock)
    : comm_(comm), parser_(ch1, ch2), codes_(codes), clock_(clock)
{
}

TScpThread::~TScpThread() { shutdownForDestruction(); }

void TScpThread::runCommand(int command)
{
    if (command == kRun) {
        stopOwed_ = false;
        QString cause;
        bool selectSent = false;
        if (prepare(cause, selectSent))
            stream();
        else
            fail(cause, selectSent);
    }
    setCommand(0);
    post(WM_SCOPE_DATA, kIdle, 0);
}

DriveIdentity TScpThread::RanWith() const
{
    std::lock_guard lock(ranWithMutex_);
    return ranWith_;
}

bool TScpThread::prepare(QString& cause, bool& selectSent)
{
    // Everything the run writes before the stream goes to the window's drive, asked who it is
    // first; a window that has none yet takes the drive that answers now.
    WindowExchanges exchanges(setup_.drive, WindowExchanges::Use::Writes);
    std::uint32_t id = 0;
    if (!comm_.ReadDeviceId(station(), id)) {
        cause = sErrMsg.get();
        return false;
    }
    if (id != kDriveId) {
        sScpErrCode = QStringLiteral(".0101");
        cause = scpMsg(4, "Not Torv-B Drv, Scope Error !");
        return false;
    }
    {
        std::lock_guard lock(ranWithMutex_);
        ranWith_ = exchanges.drive();
    }
    if ((setup_.assignAddr[0] || setup_.assignAddr[1]) && !unlockAndAssign(cause))
        return false;
    if (!comm_.WriteReg(station(), kSelectRegister, setup_.selectWord)) {
        // Even an unanswered write may have started the stream; one the gate kept back did not.
        selectSent = comm_.LastOperationSent();
        sScpErrCode = QStringLiteral(".0054");
        cause = sErrMsg.get();
        return false;
    }
    selectSent = true;
    comm_.ClosePort();
    if (!comm_.OpenPort(nPort, kScopeBaudCode, kScopeProtocolCode)) {
        sScpErrCode = QStringLiteral(".0050");
        cause = scpMsg(0, "Com Port Open Failed !");
        return false;
    }
    return true;
}

bool TScpThread::unlockAndAssign(QString& cause)
{
    const std::uint8_t sta = station();
    // Without the codes nothing is written; once opened, the unlock is closed again on every path.
    P208Unlock unlock(comm_, sta, P208Unlock::Opening::BothCodes, P208Unlock::Closing::ClosingThenSecond, codes_);
    bool ok = unlock.open();
    QString failedName;
    if (ok && setup_.assignAddr[0] && !comm_.WriteReg(sta, kAssign1, setup_.assignValue[0]))
        ok = false, failedName = QStringLiteral("P6-12");
    if (ok && setup_.assignAddr[1] && !comm_.WriteReg(sta, kAssign2, setup_.assignValue[1]))
        ok = false, failedName = QStringLiteral("P6-13");
    const QString firstFailure = ok ? QString() : sErrMsg.get();
    const bool closed = unlock.close();
    if (ok && closed)
        return true;
    sScpErrCode = QStringLiteral(".0054");
    cause = ok ? sErrMsg.get() : firstFailure;
    if (!failedName.isEmpty())
        cause += QLatin1Char(' ') + failedName;
    return false;
}

void TScpThread::stream()
{
    // The drive streams and answers nothing else: what the run writes from here on goes only into
    // the stream of the drive it started (torvel_comm.h).
    const ExchangesFor bound(RanWith(), setup_.drive.window, ExchangesFor::Use::Writes);
    stopOwed_ = true;
    parser_.BeginRun(setup_.digital[0], setup_.digital[1]);
    framesStored_ = 0;
    readFailures_ = 0;
    CTickTimer resend(clock_);
    resend.Start(kResendMs);
    int frameSum = 0;
    std::size_t lastBlock = 0;
    while (running()) {
        const std::int64_t readStart = clock_.nowMs();
        if (!comm_.ReadScopeStream(ScpRxBuf.data(), 0)) {
            if (comm_.LineLost()) {
                // The port is gone (adapter pulled, the drive's end closed): no read can succeed.
                sScpErrCode.clear();
                if (frameSum > 0)
                    reportNewData(frameSum, lastBlock);
                fail(sErrMsg.get(), false);
                return;
            }
            ++readFailures_;
            post(WM_SCOPE_DATA, kStreamError, kReadFailed, sErrMsg.get());
            // A read that failed at once would fail again at once: wait a frame's time, as a read
            // that timed out does, so a broken port cannot spin this thread and flood the window.
            const std::int64_t spent = clock_.nowMs() - readStart;
            if (spent < kFramePeriodMs)
                clock_.sleepMs(int(kFramePeriodMs - spent));
            continue;
        }
        const std::size_t got = std::min<std::size_t>(comm_.ReadLength(), ScpRxBuf.size());
        lastBlock = got;
        const ScopeFrameParser::Result r = parser_.Parse(ScpRxBuf.data(), got);
        if (!r.ok)
            post(WM_SCOPE_DATA, kStreamError, kFrameError, FrameFaultText(r));
        framesStored_ += r.frames;
        frameSum += r.frames;
        if (frameSum >= kFramesPerReport) {
            reportNewData(frameSum, got);
            frameSum = 0;
        }
        // Sent right after the stream's own bytes, while the drive that streams is on the line;
        // kept back while nothing comes, as after a cable moved to another drive.
        if (got > 0 && resend.Expired() && comm_.WriteRegNoReply(station(), kSelectRegister, setup_.selectWord))
            resend.Start(kResendMs);
    }
    // The frames parsed since the last report are in the buffers too: the window hears of them
    // before the run's end, so what it shows ends on the last stored sample.
    if (frameSum > 0)
        reportNewData(frameSum, lastBlock);
    endStream();
}

void TScpThread::reportNewData(int frames, std::size_t blockBytes)
{
    // The block's raw bytes go with the message, for the debug grid.
    post(WM_SCOPE_DATA, kNewData, 32 * frames,
         QString::fromLatin1(reinterpret_cast<const char*>(ScpRxBuf.data()), qsizetype(blockBytes)));
}

void TScpThread::endStream()
{
    // A stop lost on the line would leave the drive streaming into every later exchange: frames
    // that still come get it again.
    if (comm_.StopScopeStream(station()))
        stopOwed_ = false;
    comm_.ClosePort();
}

void TScpThread::fail(const QString& cause, bool selectSent)
{
    const QString text = QStringLiteral("\n\n#SErr12001 ") + sScpErrCode.get() + QStringLiteral("\n") +
                         scpMsg(3, "Scope Error !") + QStringLiteral("\n\n") + cause;
    if (selectSent) {
        // The drive may be streaming already: ask it to stop at the stream's line settings.
        const ExchangesFor bound(RanWith(), setup_.drive.window, ExchangesFor::Use::Writes);
        comm_.ClosePort();
        stopOwed_ = !(comm_.OpenPort(nPort, kScopeBaudCode, kScopeProtocolCode) && comm_.StopScopeStream(station()));
    }
    comm_.ClosePort();
    sErrMsg = text;
    post(WM_SCOPE_DATA, kFailed, 0, text);
    setCommand(0);
}
