// The tuning window's on-line page: the drive's own auto-tuning run, started, polled and stopped.
#include "gain_form.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>

#include "gain_calc.h"
#include "link_globals.h"
#include "number_text.h"
#include "p208_unlock.h"
#include "drive_gate.h"
#include "drive_regs.h"
#include "drive_releases.h"
#include "port_lock.h"
#include "torvel_comm.h"
#include "prompter.h"
#include "tune_settings.h"
#include "worker_thread.h"

std::uint16_t nTuneCtrl = 1;

namespace {

constexpr int kGainOwner = 0x202;
constexpr std::uint16_t kP2_31 = 0x021F, kP2_32 = 0x0220, kP2_44 = 0x022C, kP2_47 = 0x022F;
constexpr int kBandwidths[16] = {10, 15, 20, 25, 30, 35, 45, 55, 65, 80, 100, 120, 145, 170, 205, 250};

// The answers of the run's jobs on the worker: its poll, and its end at the time-out.
constexpr int WM_TUNE_POLL = 0x81A1;

// What the end of a run's time found (the first word of its job's answer).
constexpr std::uint16_t kRunFinished = 0, kRunCalledOff = 1;

// The poll, on the worker: P2-47, and once the drive has ended the run, the gains it found.
std::vector<std::uint16_t> pollRun(const DriveJobs::Job& gains)
{
    std::vector<std::uint16_t> out{ReadDriveReg(kP2_47)};
    if (UnitsDigit(out.front()) != 0)
        return out;
    try {
        const auto g = gains();
        out.insert(out.end(), g.begin(), g.end());
    } catch (const TextError&) {
        // The end of the run is known all the same; "In Drive" is read again later.
    }
    return out;
}

// What a run owes the drive until it ends: its call-off.
const DriveReleases::Release kCallOff{kP2_47, 0, DriveReleases::Kind::TuningCallOff};

// The end of a run's time, on the worker: a run the drive has finished meanwhile is taken as
// complete; one still going is called off (P2-47 := 0, the bandwidth assignment with it). Then the
// gains, when they can be read. A drive that does not answer throws, and so does a refused stop.
std::vector<std::uint16_t> endRunAtTimeOut(const DriveJobs::Job& gains)
{
    std::vector<std::uint16_t> out{kRunCalledOff};
    try {
        if (UnitsDigit(ReadDriveReg(kP2_47)) == 0)
            out.front() = kRunFinished;
    } catch (const DriveError& e) {
        if (e.silent())
            throw;
        // An answer that tells nothing: the stop is sent all the same.
    }
    if (out.front() == kRunCalledOff)
        WriteDriveReg(kP2_47, 0);
    try {
        const auto g = gains();
        out.insert(out.end(), g.begin(), g.end());
    } catch (const TextError&) {
    }
    return out;
}

} // namespace

void TGain_F::buildOnLinePage(QWidget* page)
{
    auto* g = new QGridLayout(page);
    auto* lbInf2 = new QLabel(QStringLiteral("Auto Tuning Parameter Setting:"), page);
    lbInf2->setObjectName(QStringLiteral("lbInf2"));
    g->addWidget(lbInf2, 0, 0, 1, 3);
    ckAssignBW0 = new QRadioButton(QStringLiteral("Assign By Drive"), page);
    ckAssignBW0->setObjectName(QStringLiteral("ckAssignBW0"));
    ckAssignBW = new QRadioButton(QStringLiteral("Assign Band-Width using P2-31 :"), page);
    ckAssignBW->setObjectName(QStringLiteral("ckAssignBW"));
    ckAssignBW0->setChecked(true);
    cbxP2_31 = new QComboBox(page);
    cbxP2_31->setObjectName(QStringLiteral("cbxP2_31"));
    for (int i = 0; i < 16; ++i)
        cbxP2_31->addItem(QString());
    nameBandwidths();
    cbxP2_31->setEnabled(false);
    gbP232 = new QGroupBox(QStringLiteral("P2-32"), page);
    gbP232->setObjectName(QStringLiteral("gbP232"));
    auto* x = new QHBoxLayout(gbP232);
    rbX1 = new QRadioButton(QStringLiteral("P2-32 X=1"), gbP232);
    rbX1->setObjectName(QStringLiteral("rbX1"));
    rbX2 = new QRadioButton(QStringLiteral("P2-32 X=2"), gbP232);
    rbX2->setObjectName(QStringLiteral("rbX2"));
    x->addWidget(rbX1);
    x->addWidget(rbX2);
    // The group takes its room whether shown or not: the window opens at a size where choosing the
    // assigned bandwidth shows both choices without squeezing the rows below.
    QSizePolicy keepRoom = gbP232->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    gbP232->setSizePolicy(keepRoom);
    gbP232->hide();
    g->addWidget(ckAssignBW0, 1, 0, 1, 3);
    g->addWidget(ckAssignBW, 2, 0, 1, 2);
    g->addWidget(cbxP2_31, 2, 2);
    g->addWidget(gbP232, 3, 0, 1, 3);
    // The labels are named, so that they take their captions.
    struct Row {
        const char* captionName;
        const char* caption;
        QLineEdit** ed;
        const char* name;
        const char* text;
        const char* unitName;
        const char* unit;
    };
    const Row rows[] = {
        {"lbTurn", "Turn :", &edTurn, "edTurn", "2", "lbTurnUnit", "Rev   (1~3)"},
        {"lbFreq", "Freq. :", &edFreq, "edFreq", "3", "lbFreqUnit", "Hz    (1~10)"},
        {"lbTime", "Time :", &edTime, "edTime", "10", "lbTimeUnit", "sec  (1~60)"},
    };
    int r = 4;
    for (const Row& row : rows) {
        auto* caption = new QLabel(QString::fromLatin1(row.caption), page);
        caption->setObjectName(QLatin1String(row.captionName));
        g->addWidget(caption, r, 0);
        *row.ed = new QLineEdit(QString::fromLatin1(row.text), page);
        (*row.ed)->setObjectName(QLatin1String(row.name));
        g->addWidget(*row.ed, r, 1);
        auto* unit = new QLabel(QString::fromLatin1(row.unit), page);
        unit->setObjectName(QLatin1String(row.unitName));
        g->addWidget(unit, r, 2);
        ++r;
    }
    bbWriteNow = new QPushButton(QStringLiteral("Write Now"), page);
    bbWriteNow->setObjectName(QStringLiteral("bbWriteNow"));
    g->addWidget(bbWriteNow, r, 2);
    g->setColumnStretch(3, 1);
    // Radio buttons changed by code run their handling too, as the user's change does.
    connect(ckAssignBW, &QRadioButton::toggled, this, [this](bool on) { ckAssignBWChanged(on); });
    connect(bbWriteNow, &QPushButton::clicked, this, &TGain_F::bbWriteNowClick);
    // What a run's silent end leaves owed, as its time-out would have done it: the run called off if
    // the drive still runs it, then the gains it holds.
    const DriveJobs::Job gains = gainsJob();
    // The call-off itself is owed to the drive and given back by the owner of what is owed, which
    // does it after the window has closed too; the gains are read once it is done.
    runCallOff_ = new DriveReread(
        this, kGainOwner, drive_,
        [gains] {
            DriveReleases& owed = DriveReleases::instance();
            owed.deliver(nullptr, kGainOwner);
            const ExchangesFor* scope = ExchangesFor::current();
            if (scope && scope->bound() && owed.owes(scope->drive(), DriveReleases::Kind::TuningCallOff))
                throw TextError(QString());  // not this drive's turn yet: tried again later
            return gains();
        },
        [this](const std::vector<std::uint16_t>& words) { gainsArrived(words); });
}

void TGain_F::nameBandwidths()
{
    for (int i = 0; i < cbxP2_31->count() && i < 16; ++i)
        cbxP2_31->setItemText(i, msg(301, "%1 --> B.W. = %2 Hz").arg(QString::number(i, 16).toUpper()).arg(kBandwidths[i]));
}

void TGain_F::backToOffLine(const QString& text)
{
    fail(text);
    nGainPage = 0;
    changingPage_ = true;
    pgctlMethod->setCurrentIndex(0);
    changingPage_ = false;
    ProgressBarTune->hide();
    UpdateComputeButton();
}

void TGain_F::pgctlMethodChange(int page)
{
    if (changingPage_)
        return;
    nGainPage = page;
    UpdateComputeButton();
    bool known = false;  // "In Drive" may show an unknown value after a fault
    const int p1_37 = stC1_37->text().toInt(&known);
    if (known)
        edJ_Ratio->setText(FloatToStr(p1_37 * 0.1));
    ProgressBarTune->setVisible(page == 1);
    if (page != 1)
        return;
    try {
        readOnLineSettings();
    } catch (const TextError& e) {
        backToOffLine(e.text());
    }
}

void TGain_F::readOnLineSettings()
{
    std::uint16_t p231 = 0, p232 = 0, p247 = 0, p244[3] = {};
    {
        PortLockHold hold(kGainOwner, PortLockHold::Refusal::Throw);
        WindowExchanges exchanges(drive_);
        CheckTorvBDrive(msg(12, "Not Torv-B Drv, Can't Read !"));
        exchanges.keep();
        p231 = ReadDriveReg(kP2_31);
        p232 = ReadDriveReg(kP2_32);
        p247 = ReadDriveReg(kP2_47);
        ReadDriveRegs(kP2_44, p244, 3);
    }
    if (TensDigit(p247) != 0)
        ckAssignBW->setChecked(true);  // its handling reads P2-31 and P2-32 again
    else
        ckAssignBW0->setChecked(true);
    cbxP2_31->setCurrentIndex(p231 < 16 ? int(p231) : -1);
    rbX1->setAutoExclusive(false);
    rbX2->setAutoExclusive(false);
    rbX1->setChecked(UnitsDigit(p232) == 1);
    rbX2->setChecked(UnitsDigit(p232) == 2);
    rbX1->setAutoExclusive(true);
    rbX2->setAutoExclusive(true);
    edTurn->setText(QString::number(p244[0]));
    edFreq->setText(FrequencyText(p244[1]));
    edTime->setText(QString::number(p244[2]));
}

void TGain_F::ckAssignBWChanged(bool assigned)
{
    cbxP2_31->setEnabled(assigned);
    gbP232->setVisible(assigned);
    if (!assigned)
        return;
    std::uint16_t p231 = 0, p232 = 0;
    try {
        PortLockHold hold(kGainOwner, PortLockHold::Refusal::Throw);
        const WindowExchanges exchanges(drive_);
        p231 = ReadDriveReg(kP2_31);
        cbxP2_31->setCurrentIndex(p231 < 16 ? int(p231) : -1);
        p232 = ReadDriveReg(kP2_32);
    } catch (const TextError& e) {
        backToOffLine(e.text());
        return;
    }
    rbX1->setAutoExclusive(false);
    rbX2->setAutoExclusive(false);
    rbX1->setChecked(UnitsDigit(p232) == 1);
    rbX2->setChecked(UnitsDigit(p232) == 2);
    rbX1->setAutoExclusive(true);
    rbX2->setAutoExclusive(true);
}

std::uint16_t TGain_F::p232WithChosenMode(std::uint16_t p232)
{
    if (rbX1->isChecked())
        return WithUnitsDigit(p232, 1);
    if (rbX2->isChecked())
        return WithUnitsDigit(p232, 2);
    throw TextError(msg(15, "must select P232"));
}

bool TGain_F::writeUnlockThenP247(std::uint16_t value, bool* sent)
{
    // The drive takes P2-47 after the first unlock code alone; the closing code follows the write,
    // and a failed write too.
    P208Unlock unlock(DriveComm, std::uint8_t(nSta.load()), P208Unlock::Opening::FirstCode,
                      P208Unlock::Closing::ClosingCode, choices_.codes);
    if (!unlock.open())
        throw TextError(sErrMsg.get());
    try {
        WriteDriveReg(kP2_47, value);
    } catch (const DriveError& e) {
        if (sent)
            *sent = e.sent();
        throw;
    }
    if (sent)
        *sent = true;
    return unlock.close();
}

void TGain_F::StartStopTuning()
{
    if (AutoTuning)
        stopTuning();
    else
        startTuning();
}

void TGain_F::startTuning()
{
    TuneSettings s;
    bool closed = true;
    DriveReleases& owed = DriveReleases::instance();
    DriveIdentity tuned;  // the drive the run is owed its call-off in
    bool startSent = false;
    try {
        PortLockHold hold(kGainOwner, PortLockHold::Refusal::Throw);
        if (prompter().message(this, QStringLiteral("Torv-B S/W"), msg(13, "Motor will Run,Are you Ready ?"),
                               Prompter::Icon::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            != QMessageBox::Yes)
            return;
        s = ParseTuneSettings(edTurn->text(), edFreq->text(), edTime->text());
        const bool assigned = ckAssignBW->isChecked();
        if (assigned && cbxP2_31->currentIndex() < 0)
            throw TextError(msg(21, "Select the band-width of P2-31 !"));
        // Every exchange of the start goes to the window's drive, asked who it is after the box.
        WindowExchanges exchanges(drive_, WindowExchanges::Use::Writes);
        // A run already in the drive is found before any of its settings are touched.
        if (UnitsDigit(ReadDriveReg(kP2_47)) != 0)
            throw TextError(msg(17, "Error : Previous Tuning not Finished !"));
        exchanges.keep();
        // No earlier run is left to call off in this drive; this run is not to be stopped by that
        // call-off.
        runCallOff_->cancel();
        owed.settled(drive_.drive, DriveReleases::Kind::TuningCallOff);
        nTuneCtrl = 1;
        if (assigned) {
            WriteDriveReg(kP2_32, p232WithChosenMode(ReadDriveReg(kP2_32)));
            nTuneCtrl = 11;
            WriteDriveReg(kP2_31, std::uint16_t(cbxP2_31->currentIndex()));
        }
        const std::uint16_t words[3] = {std::uint16_t(s.turns), std::uint16_t(s.frequency10), std::uint16_t(s.seconds)};
        WriteDriveRegs(kP2_44, words, 3);
        // The run is owed its call-off from the start's write on, to this drive: held while the
        // window polls it, due when its end is not known, and at the program's end.
        tuned = drive_.drive;
        owed.owe(tuned, kCallOff, {.held = true});
        const DriveReleases::Changing changing;
        closed = writeUnlockThenP247(nTuneCtrl, &startSent);
    } catch (const TextError& e) {
        // A start whose answer was lost may have begun a run that nobody polls: it is called off
        // once the drive answers. One that never went out began nothing.
        if (tuned.known()) {
            if (startSent)
                owed.due(tuned, DriveReleases::Kind::TuningCallOff);
            else
                owed.settled(tuned, DriveReleases::Kind::TuningCallOff);
        }
        fail(e.text());
        return;
    }
    AutoTuning = true;
    stopNotTaken_ = false;
    UpdateComputeButton();
    pgctlMethod->setEnabled(false);
    const TunePlan plan = PlanTuneRun(s.seconds);
    const std::int64_t now = clock().nowMs();
    tuneDeadlineMs_ = now + plan.timeoutMs;
    tuneNominalEndMs_ = now + plan.timeLeftMs;
    ProgressBarTune->setRange(0, plan.progressMax);
    ProgressBarTune->setValue(0);
    tuneJob_ = 0;
    bTuneTimerBusy = false;
    tmrWaitTuneOK->start();
    // The run is in the drive whatever the closing's answer; the user still learns that P2-08
    // may have stayed open.
    if (!closed)
        fail(sErrMsg.get());
}

bool TGain_F::sendStop(std::uint16_t p247)
{
    try {
        PortLockHold hold(kGainOwner, PortLockHold::Refusal::Throw);
        const WindowExchanges exchanges(drive_, WindowExchanges::Use::Writes);
        WriteDriveReg(kP2_47, p247);
        return true;
    } catch (const TextError& e) {
        sErrMsg = e.text();
        return false;
    }
}

void TGain_F::stopTuning()
{
    ProgressBarTune->setValue(ProgressBarTune->maximum());
    tmrWaitTuneOK->stop();
    nTuneCtrl = std::uint16_t(nTuneCtrl / 10 * 10);
    if (!sendStop(nTuneCtrl)) {
        // The run may still be in the drive: the flag stays and the button offers Stop again.
        stopNotTaken_ = true;
        fail(sErrMsg.get());
        UpdateComputeButton();
        return;
    }
    AutoTuning = false;
    stopNotTaken_ = false;
    UpdateComputeButton();
    pgctlMethod->setEnabled(true);
}

void TGain_F::tmrWaitTuneOKTimer()
{
    // A tick that was already on its way when the run's end stopped the timer finds nothing to do.
    if (!tmrWaitTuneOK->isActive())
        return;
    ProgressBarTune->setValue(std::min(ProgressBarTune->value() + 1, ProgressBarTune->maximum()));
    if (bTuneTimerBusy)
        return;
    if (pendingOutcome_) {
        showOutcomeWhenAlone();
        return;
    }
    bTuneTimerBusy = true;
    const std::int64_t now = clock().nowMs();
    Label5->setText(QStringLiteral("nTune_timeout=%1, iTuneTimeLeft=%2")
                        .arg(tuneDeadlineMs_ - now)
                        .arg(tuneNominalEndMs_ - now));
    // The answer comes back as WM_TUNE_POLL; until then the ticks only move the bar. A busy worker
    // is asked again at the next tick.
    if (!startTuneJob(now >= tuneDeadlineMs_))
        bTuneTimerBusy = false;
}

bool TGain_F::startTuneJob(bool timeOut)
{
    const DriveJobs::Job gains = gainsJob();
    DriveJobs::Job job = timeOut ? DriveJobs::Job([gains] { return endRunAtTimeOut(gains); })
                                 : DriveJobs::Job([gains] { return pollRun(gains); });
    tuneJob_ = DriveJobs::start(this, WM_TUNE_POLL, kGainOwner, ComLockWaitMs(), drive_, std::move(job));
    tuneJobEnds_ = timeOut;
    return tuneJob_ != 0;
}

bool TGain_F::event(QEvent* e)
{
    if (int(e->type()) != WM_TUNE_POLL)
        return QWidget::event(e);
    const DriveJobs::Outcome o = DriveJobs::outcomeOf(*static_cast<const torvel::WorkerEvent*>(e));
    // An answer for an earlier run, or for a run stopped meanwhile, tells nothing of this one.
    if (o.number == tuneJob_)
        tuneJobArrived(o);
    return true;
}

void TGain_F::tuneJobArrived(const DriveJobs::Outcome& o)
{
    tuneJob_ = 0;
    // The run ended meanwhile (stopped by the user): nothing is left to poll for.
    if (!bTuneTimerBusy || !tmrWaitTuneOK->isActive()) {
        bTuneTimerBusy = false;
        return;
    }
    const std::vector<std::uint16_t> gains(o.words.size() > 1 ? o.words.begin() + 1 : o.words.end(), o.words.end());
    if (o.status == DriveJobs::Status::LockRefused) {
        endRun(Outcome::LockLost, false, o.text, {});
        return;
    }
    if (!tuneJobEnds_) {
        // A failed read is left to the next tick; the end of the run's time ends a drive that stays
        // silent.
        if (o.status == DriveJobs::Status::Done && UnitsDigit(o.words.front()) == 0)
            endRun(Outcome::Complete, true, {}, gains);
        else
            bTuneTimerBusy = false;
        return;
    }
    switch (o.status) {
    case DriveJobs::Status::Done:
        endRun(o.words.front() == kRunFinished ? Outcome::Complete : Outcome::TimeOut, true, {}, gains);
        break;
    case DriveJobs::Status::Silent:
        endRun(Outcome::NoAnswer, false, o.text, {});
        break;
    case DriveJobs::Status::Another:
        endRun(Outcome::AnotherDrive, false, o.text, {});
        break;
    default:
        endRun(Outcome::TimeOut, false, o.text, {});
        break;
    }
}

void TGain_F::endRun(Outcome outcome, bool stopped, const QString& failure, const std::vector<std::uint16_t>& gains)
{
    tmrWaitTuneOK->stop();
    tuneJob_ = 0;
    QString text;
    switch (outcome) {
    case Outcome::Complete:
        // The drive ended the run itself: nothing is left to call off.
        DriveReleases::instance().settled(drive_.drive, DriveReleases::Kind::TuningCallOff);
        ProgressBarTune->setValue(ProgressBarTune->maximum());
        text = msg(9, "Auto Tuning Complete !");
        break;
    case Outcome::TimeOut:
        text = msg(8, "Auto Tuning Time-out Error !");
        if (!stopped)
            text += QStringLiteral("\n\n") + failure;
        break;
    case Outcome::LockLost:
        // No exchange was possible: the stop is tried once more, and waits for nothing when the
        // lock is refused at once (scope running, off-line).
        text = failure;
        stopped = sendStop(std::uint16_t(nTuneCtrl / 10 * 10));
        if (!stopped && sErrMsg.get() != text)
            text += QStringLiteral("\n\n") + sErrMsg.get();
        break;
    case Outcome::NoAnswer:
        // Nothing is known of the run: it is called off, and "In Drive" read, once the drive
        // answers. The window is free for the user meanwhile.
        text = msg(40, "The drive did not answer until the end of the auto-tuning time, so whether its tuning "
                       "finished is not known. The run is called off and the In Drive column is read again once "
                       "the drive answers.")
               + QStringLiteral("\n\n") + failure;
        stopped = true;
        break;
    case Outcome::AnotherDrive:
        // The run's own drive is not the one answering: nothing of the other is taken for the run's.
        text = msg(42, "Another drive answers in the place of the one this window tunes, so whether its tuning "
                       "finished is not known. The run is called off and the In Drive column is read again once "
                       "that drive answers.")
               + QStringLiteral("\n\n") + failure;
        stopped = true;
        break;
    }
    // Without a confirmed stop the run may still be in the drive: the flag stays set and the
    // button offers Stop.
    AutoTuning = !stopped;
    UpdateComputeButton();
    pendingOutcome_ = PendingOutcome{text, outcome == Outcome::Complete};
    showOutcomeWhenAlone();
    if (outcome == Outcome::NoAnswer || outcome == Outcome::AnotherDrive) {
        driveColumnUnknown();
        DriveReleases::instance().due(drive_.drive, DriveReleases::Kind::TuningCallOff);
        runCallOff_->start();
    } else if (!gains.empty()) {
        gainsArrived(gains);
    } else {
        // The gains the run left could not be read with its end: read them once the drive answers.
        driveColumnUnknown();
        gainsReread_->start();
    }
    pgctlMethod->setEnabled(!AutoTuning);
    bTuneTimerBusy = false;
}

// A run may end while another window's box is on screen (the scope's refusal while the run lasts):
// the end is told once that box has gone, so that one box shows at a time. The poll timer keeps
// ticking for it meanwhile.
void TGain_F::showOutcomeWhenAlone()
{
    if (!pendingOutcome_)
        return;
    if (QApplication::activeModalWidget()) {
        tmrWaitTuneOK->start();
        return;
    }
    tmrWaitTuneOK->stop();
    const PendingOutcome o = *pendingOutcome_;
    pendingOutcome_.reset();
    if (o.complete)
        prompter().inform(this, o.text);
    else
        prompter().error(this, o.text);
}

void TGain_F::bbWriteNowClick()
{
    try {
        const TuneSettings s = ParseTuneSettings(edTurn->text(), edFreq->text(), edTime->text());
        if (cbxP2_31->currentIndex() < 0)
            throw TextError(msg(21, "Select the band-width of P2-31 !"));
        PortLockHold hold(kGainOwner, PortLockHold::Refusal::Throw);
        WindowExchanges exchanges(drive_, WindowExchanges::Use::Writes);
        std::uint16_t v = ReadDriveReg(kP2_47);
        exchanges.keep();
        const std::uint16_t m = ReadDriveReg(kP2_32);
        if (ckAssignBW->isChecked()) {
            v = std::uint16_t(v % 10 + 10);
            WriteDriveReg(kP2_32, p232WithChosenMode(m));
        } else {
            v = std::uint16_t(v % 10);
        }
        const std::uint16_t words[3] = {std::uint16_t(s.turns), std::uint16_t(s.frequency10), std::uint16_t(s.seconds)};
        WriteDriveRegs(kP2_44, words, 3);
        WriteDriveReg(kP2_31, std::uint16_t(cbxP2_31->currentIndex()));
        if (!writeUnlockThenP247(v))
            throw TextError(sErrMsg.get());
    } catch (const TextError& e) {
        fail(e.text());
    }
}
