#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>

#include "channel_catalogue.h"
#include "god_mode.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "port_lock.h"
#include "prompter.h"
#include "queue_short.h"
#include "scope_form.h"

#include "scope_file.h"
#include "scope_globals.h"
#include "scope_plot.h"
#include "scope_thread.h"
#include "stream_stop_debt.h"
#include "text_services.h"
#include "torvel_comm.h"

namespace {

constexpr int kRestartPauseMs = 2000;
constexpr int kDebugDataRows = 80;
const QColor kTeal(0, 128, 128);

QString printed(const QString& format, double value) { return QString::asprintf(format.toLatin1().constData(), value); }

} // namespace

void TScope_F::bbRunClick()
{
    if (AutoTuning) {
        prompter().warn(this, msg(63, "Auto Gain is tuning!   Please waite....."));
        return;
    }
    captionShowsFile_ = false;
    setWindowTitle(sScpCaption.isEmpty() ? windowTitle() : sScpCaption);
    if (state_ == RunState::Running) {
        thread_->SetCmd(0);
        nLastStopTick = clock_.nowMs();
        setState(RunState::Stopping);
        return;
    }
    if (state_ == RunState::Waiting) {
        // The button reads Stop while a start waits out the pause: it calls the start off.
        startDelay_->stop();
        setState(RunState::Idle);
        return;
    }
    if (state_ != RunState::Idle)
        return;  // the thread is still ending the last run
    startRun();
}

namespace {

// The catalogue row a channel's list has chosen.
const CMonItem& chosenItem(const ScopeChannel& c)
{
    const std::vector<CMonItem>& list = c.bChExtSel ? ExtMonItem : StdMonItem;
    return list[std::size_t(std::clamp(c.nChSel, 0, int(list.size()) - 1))];
}

} // namespace

void TScope_F::startRun()
{
    streamFault_ = {};
    showStreamFault();
    if (cbxCh1->currentIndex() < 0 || cbxCh2->currentIndex() < 0 || ScopeCh[0].nChSel < 0 || ScopeCh[1].nChSel < 0) {
        prompter().warn(this, msg(64, "Channel 1/Channel 2 must select one item!"));
        return;
    }
    bbRun->setText(msg(301, "Stop"));
    QToolTip::hideText();
    if (GodMode.Is_DbgScope()) {
        const auto word = std::uint16_t((chosenItem(ScopeCh[0]).Get_ID() << 8) + chosenItem(ScopeCh[1]).Get_ID());
        prompter().inform(this, QString::asprintf("%hd", std::int16_t(word)));
    }
    // A new run soon after a stop waits out the drive's pause without holding up the window. The
    // recording on screen (samples, channel names, scales, history) stays as it is until the run
    // has the port: a start refused or called off leaves it labelled as it was.
    if (nLastStopTick != 0 && clock_.nowMs() - nLastStopTick < kRestartPauseMs) {
        setState(RunState::Waiting);
        startDelay_->start(kRestartPauseMs);
        return;
    }
    beginAcquisition();
}

void TScope_F::FinishDeferredStart()
{
    startDelay_->stop();
    if (state_ == RunState::Waiting)
        beginAcquisition();
}

void TScope_F::beginAcquisition()
{
    const int blocks = ScopeBlocks();
    if (!get_mutex(kLockOwner)) {
        prompter().error(this, sErrMsg.get());
        setState(RunState::Idle);
        // The values belonged to the run asked for, which did not come.
        stData1->clear();
        stData2->clear();
        return;
    }
    // Only now that the port is ours does the recording change: a refused start keeps it whole.
    for (int ch = 0; ch < 2; ++ch) {
        ScopeChannel& c = ScopeCh[std::size_t(ch)];
        const CMonItem& item = chosenItem(c);
        c.sChName = item.Get_Name();
        c.nChID = item.Get_ID();
        c.dChScale = item.Get_Scaler();
        c.sChFormat = item.Get_Format();
        c.bChExtData = c.bChExtSel;
        c.nChAddrData = c.nAssignAddr;
        showDigitalRow(ch);
    }
    nSelectWord = std::uint16_t((ScopeCh[0].nChID << 8) + ScopeCh[1].nChID);
    dSamplePeriod = kSamplePeriod;
    gViewHistory.Reset();
    resetReadouts();
    clearPlot();
    DSP_CH1.Clear();
    DSP_CH2.Clear();
    nFileCode = kScpFileCode;
    gView.start = 0;
    gView.end = blocks * kSamplesPerBlock - 1;
    calculateScales();
    runNote_ = msg(320, "Note :") + QLatin1Char(' ');
    edTitle->setText(runNote_);
    drawTimeAxis(float(TimeOfPosition(gView.end, blocks)), float(TimeOfPosition(gView.start, blocks)));
    drawValueAxis(float(gView.min), float(gView.max));
    ScopeRunSetup setup;
    setup.drive = drive_;
    setup.selectWord = nSelectWord;
    for (std::size_t ch = 0; ch < 2; ++ch) {
        setup.assignAddr[ch] = ScopeCh[ch].recordsAssignedAddress() && ScopeCh[ch].bAssignAddr;
        setup.assignValue[ch] = ScopeCh[ch].nChAddrData;
        setup.digital[ch] = IsDigitalStatusChannel(ScopeCh[ch].bChExtData, ScopeCh[ch].nChID);
    }
    thread_->SetSetup(setup);
    ScopeRunning = 1;
    setState(RunState::Running);
    thread_->SetCmd(TScpThread::kRun);
    thread_->start();
}

std::int64_t TScope_F::FramesReceived() const { return thread_ ? thread_->FramesStored() : 0; }

std::int64_t TScope_F::StreamReadFailures() const { return thread_ ? thread_->ReadFailures() : 0; }

void TScope_F::setState(RunState s)
{
    state_ = s;
    if (s == RunState::Idle)
        setStateLamp(kTeal);
    showRunCaption();
}

void TScope_F::showRunCaption()
{
    // Waiting, running or stopping, the button reads Stop until the run has ended.
    bbRun->setText(state_ == RunState::Idle ? msg(300, "Run") : msg(301, "Stop"));
}

void TScope_F::showStreamFault()
{
    if (!streamFault_.shown) {
        statusPanel1->clear();
        statusPanel1->setToolTip(QString());
        return;
    }
    // The fault stays on show after the run, through a file opened too: in a language chosen
    // since, it is read in that one's words.
    if (streamFault_.language != nLangSW) {
        streamFault_.text = RewordMessages(streamFault_.text, {QStringLiteral("CTorvel_COMM"), QStringLiteral("ScpThread")},
                                           streamFault_.language, nLangSW);
        streamFault_.language = nLangSW;
    }
    // The link's texts run over several lines; the panel has one.
    const QString line = msg(302, "Error Type:%1=>%2").arg(streamFault_.code).arg(streamFault_.text.simplified());
    statusPanel1->setText(line);
    statusPanel1->setToolTip(line);
}

void TScope_F::onScopeData(int w, qintptr l, const QString& text)
{
    switch (w) {
    case TScpThread::kNewData:
        setStateLamp(Qt::green);
        if (nDbgRow < kDebugDataRows)
            fillDebugRow(text);
        liveDisplay(int(l));
        break;
    case TScpThread::kStreamError: {
        setStateLamp(Qt::red);
        streamFault_ = {true, int(l), text, nLangSW.load()};
        showStreamFault();
        break;
    }
    case TScpThread::kFailed:
        setState(RunState::Stopping);
        sErrMsg = text;
        prompter().error(this, text);
        break;
    case TScpThread::kIdle:
        if (state_ == RunState::Running || state_ == RunState::Stopping)
            endOfRun();
        break;
    default: break;
    }
}

void TScope_F::endOfRun()
{
    // The port goes back to the user's settings before anyone else may take it. A port that
    // cannot be opened again is gone (the adapter pulled): the program is off-line, as after any
    // lost connection, until the user sets it on-line again.
    if (!comm_.IsOpen() && !comm_.OpenPort(nPort, nBaud, nProtocol)) {
        bOnLine = false;
        ShowLinkState();
    }
    ScopeRunning = 0;
    release_mutex();
    setState(RunState::Idle);
    // The window works with the drive of its first run from here on.
    if (!drive_.bound() && thread_)
        drive_.drive = thread_->RanWith();
    // A stream the run started and whose stop its drive was not seen to take: the stop is owed to
    // that drive and goes to it when it is on the line again.
    if (thread_ && thread_->StopOwed())
        OweStreamStop(thread_->RanWith());
    // The live picture only follows the stream (whole pixels per report, the reports' own sample
    // count): the run ends on a picture of what the buffers hold, so the stopped picture, the
    // marks and the readouts agree with the data and with every later redraw.
    clearPlot();
    DrawDSPData();
    drawLegend();
    showNewestValues();
    imgScope->update();
}

void TScope_F::showNewestValues()
{
    CQueue_Short* queues[] = {&DSP_CH1, &DSP_CH2};
    QLabel* values[] = {stData1, stData2};
    for (int ch = 0; ch < 2; ++ch) {
        const ScopeChannel& c = ScopeCh[std::size_t(ch)];
        if (queues[ch]->Count() == 0)
            values[ch]->clear();
        else
            values[ch]->setText(printed(c.sChFormat, queues[ch]->GetFromNewest(0) * c.dChScale));
    }
}

void TScope_F::fillDebugRow(const QString& block)
{
    ++nDbgRow;
    const QByteArray bytes = block.toLatin1();
    for (int c = 0; c < std::min<int>(130, int(bytes.size())); ++c)
        strgdDebugSCP->setItem(nDbgRow, c + 1, new QTableWidgetItem(QString::asprintf("%X", unsigned(std::uint8_t(bytes[c])))));
}

void TScope_F::liveDisplay(int n)
{
    if (n <= 0)
        return;
    const int shift = int(n * scales_.d_X);
    imgScope->scrollPlot(shift, qRgb(0, 0, 128));
    QPainter p(&imgScope->canvas());
    p.setClipRect(QRect(kPlotLeft, kPlotTop, kPlotWidth, kPlotHeight));
    // One sample more than arrived joins the new piece to the trace already on the picture.
    const ScopeView live{0, n, gView.max, gView.min};
    CQueue_Short* queues[] = {&DSP_CH1, &DSP_CH2};
    QLabel* values[] = {stData1, stData2};
    const QColor pens[] = {Qt::yellow, Qt::white};
    for (int ch = 0; ch < 2; ++ch) {
        CQueue_Short& q = *queues[ch];
        if (q.Count() == 0)
            continue;
        p.setPen(pens[ch]);
        p.drawPolyline(ReducedTrace(q, live, scales_));
        const ScopeChannel& c = ScopeCh[std::size_t(ch)];
        const std::int16_t newest = q.GetFromNewest(0);
        values[ch]->setText(printed(c.sChFormat, newest * c.dChScale));
    }
    imgScope->update();
}

void TScope_F::showDigitalRow(int ch)
{
    const ScopeChannel& c = ScopeCh[std::size_t(ch)];
    const int bits = DigitalStatusBits(c.bChExtData, c.nChID);
    lbDIO[std::size_t(ch)]->setVisible(bits > 0);
    lbDIO[std::size_t(ch)]->setText(c.nChID == kDiStatusId ? QStringLiteral("DI") : QStringLiteral("DO"));
    for (int b = 0; b < 6; ++b) {
        stT[std::size_t(ch)][std::size_t(b)]->setVisible(b < bits);
        stBit[std::size_t(ch)][std::size_t(b)]->setVisible(b < bits);
    }
}
