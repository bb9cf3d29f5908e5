#include "dio_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <utility>

#include "comm_messages.h"
#include "diag_log.h"
#include "dio_link_worker.h"
#include "drive_gate.h"
#include "drive_releases.h"
#include "form_activation.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "number_text.h"
#include "drive_regs.h"
#include "port_lock.h"
#include "prompter.h"
#include "text_services.h"
#include "torvel_comm.h"
#include "user_wait.h"
#include "worker_thread.h"

std::array<std::uint16_t, kDiCount> nDICode{};
std::array<std::uint16_t, kDoCount> nDOCode{};
std::uint16_t nDISwMask = 0;
std::uint16_t nDIState = 0;
std::uint16_t nDOForce = 0;
std::uint16_t nDOStatus = 0;
int nJogSpeed = 100;
bool bJogInvert = false;

namespace {

constexpr const char* kWindow = "DIO_F";
constexpr int kHelpId = 0x203;
constexpr std::uint16_t kP2_30 = 0x021E, kP3_06 = 0x0306, kP4_05 = 0x0405,
                        kP4_06 = 0x0406, kP4_07 = 0x0407;
constexpr std::uint16_t kJogForward = 4998, kJogReverse = 4999, kJogStop = 5000;

constexpr const char* kLookProperty = "ioLook";

// A message that follows a name: the message file's values lose their leading blank.
QString after(const QString& head, const QString& message)
{
    return message.startsWith(' ') ? head + message : head + ' ' + message;
}

// A click whose write did not go out: nothing reached any drive, and the user is told so, but when
// another drive answers, which the window tells once for all its clicks.
bool notSent(const TextError& e)
{
    const auto* d = dynamic_cast<const DriveError*>(&e);
    return !d || (!d->sent() && !d->another());
}

// Rethrows a click's failure for the caller's handlers.
void rethrow(const DioClick& c)
{
    if (c.error)
        std::rethrow_exception(c.error);
}

QString colours(const QColor& back, const QColor& fore)
{
    return QStringLiteral("background-color: %1; color: %2;").arg(back.name(), fore.name());
}

} // namespace

TDIO_F::TDIO_F(std::function<void(int)> showHelp, QWidget* parent) : QWidget(parent), showHelp_(std::move(showHelp))
{
    try {
        setObjectName(QStringLiteral("DIO_F"));
        auto* activation = new FormActivation(this, [this] { if (!closing_) FormActivate(); },
                                              [this] { if (!closing_) FormDeactivate(); });
        activation->setLanguageStep([this] { if (!closing_) Relabel(); });
        setWindowTitle(QStringLiteral("DI/O Diagnostic / Jog "));
        auto* top = new QVBoxLayout(this);
        auto* di = new QGroupBox(QStringLiteral("DI"), this);
        di->setObjectName(QStringLiteral("gbDI"));
        auto* g = new QGridLayout(di);
        // The column headers are named, so that they take their captions.
        const std::pair<const char*, const char*> headers[] = {{"lbHdFunction", "        Function                "},
                                                               {"lbHdStatus", "   Status   "},
                                                               {"lbHdEnable", "  Enable Control     "}};
        for (int c = 0; c < 3; ++c) {
            auto* header = new QLabel(QString::fromLatin1(headers[c].second), di);
            header->setObjectName(QString::fromLatin1(headers[c].first));
            g->addWidget(header, 0, c + 1);
        }
        for (int i = 0; i < kDiCount; ++i) {
            const QString n = QString::number(i + 1);
            g->addWidget(new QLabel(QStringLiteral("DI") + n, di), i + 1, 0);
            lbDI[i] = new QLabel(di);
            lbDI[i]->setObjectName(QStringLiteral("lbDI") + n);
            lbDI[i]->setMinimumWidth(160);
            stDI[i] = new QLabel(IoLookText(IoLook::Off), di);
            stDI[i]->setObjectName(QStringLiteral("stDI") + n);
            stDI[i]->setAlignment(Qt::AlignCenter);
            stDI[i]->setMinimumWidth(70);
            ckDI[i] = new QCheckBox(di);
            ckDI[i]->setObjectName(QStringLiteral("ckDI") + n);
            bbDI[i] = new QPushButton(QStringLiteral("On / Off"), di);
            bbDI[i]->setObjectName(QStringLiteral("bbDI") + n);
            bbDI[i]->setEnabled(false);
            g->addWidget(lbDI[i], i + 1, 1);
            g->addWidget(stDI[i], i + 1, 2);
            g->addWidget(ckDI[i], i + 1, 3, Qt::AlignCenter);
            g->addWidget(bbDI[i], i + 1, 4);
            connect(ckDI[i], &QCheckBox::toggled, this, [this, i] { ckDIClick(i); });
            connect(bbDI[i], &QPushButton::clicked, this, [this, i] { bbDIClick(i); });
        }
        top->addWidget(di);
        auto* dout = new QGroupBox(QStringLiteral("DO"), this);
        dout->setObjectName(QStringLiteral("gbDO"));
        auto* h = new QGridLayout(dout);
        for (int i = 0; i < kDoCount; ++i) {
            const QString n = QString::number(i + 1);
            h->addWidget(new QLabel(QStringLiteral("DO") + n, dout), i, 0);
            lbDO[i] = new QLabel(dout);
            lbDO[i]->setObjectName(QStringLiteral("lbDO") + n);
            lbDO[i]->setMinimumWidth(160);
            stDO[i] = new QLabel(IoLookText(IoLook::Off), dout);
            stDO[i]->setObjectName(QStringLiteral("stDO") + n);
            stDO[i]->setAlignment(Qt::AlignCenter);
            stDO[i]->setMinimumWidth(70);
            sbDO[i] = new QPushButton(QStringLiteral("On / Off"), dout);
            sbDO[i]->setObjectName(QStringLiteral("sbDO") + n);
            sbDO[i]->setCheckable(true);
            sbDO[i]->setChecked(true);  // down until the first poll says otherwise
            h->addWidget(lbDO[i], i, 1);
            h->addWidget(stDO[i], i, 2);
            h->addWidget(sbDO[i], i, 3);
            connect(sbDO[i], &QPushButton::clicked, this, [this, i] { sbDOClick(i); });
        }
        top->addWidget(dout);
        auto* jog = new QHBoxLayout;
        auto* lbJog = new QLabel(QStringLiteral("Jog Speed : "), this);
        lbJog->setObjectName(QStringLiteral("lbJogSpd"));
        edJogSpd = new QLineEdit(this);
        edJogSpd->setObjectName(QStringLiteral("edJogSpd"));
        edJogSpd->setMaximumWidth(70);
        bbJogN = new QPushButton(style()->standardIcon(QStyle::SP_MediaSeekBackward), QString(), this);
        bbJogN->setObjectName(QStringLiteral("bbJogN"));
        bbJogP = new QPushButton(style()->standardIcon(QStyle::SP_MediaSeekForward), QString(), this);
        bbJogP->setObjectName(QStringLiteral("bbJogP"));
        ckJogINV = new QCheckBox(QStringLiteral("Dir. Invert"), this);
        ckJogINV->setObjectName(QStringLiteral("ckJogINV"));
        ckForceSvOn = new QCheckBox(QStringLiteral("Forced Srv ON"), this);
        ckForceSvOn->setObjectName(QStringLiteral("ckForceSvOn"));
        jog->addWidget(lbJog);
        jog->addWidget(edJogSpd);
        jog->addWidget(new QLabel(QStringLiteral("rpm"), this));
        jog->addWidget(bbJogN);
        jog->addWidget(bbJogP);
        jog->addWidget(ckJogINV);
        jog->addStretch();
        jog->addWidget(ckForceSvOn);
        top->addLayout(jog);
        auto* bottom = new QHBoxLayout;
        BitBtn1 = new QPushButton(QStringLiteral("Help"), this);
        BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
        bbOK = new QPushButton(QStringLiteral("OK"), this);
        bbOK->setObjectName(QStringLiteral("bbOK"));
        bbOK->hide();
        bottom->addStretch();
        bottom->addWidget(BitBtn1);
        bottom->addWidget(bbOK);
        top->addLayout(bottom);
        tmr1 = new QTimer(this);
        tmr1->setObjectName(QStringLiteral("tmr1"));
        tmr1->setInterval(kPollMs);

        for (QPushButton* b : {bbJogP, bbJogN})
            b->installEventFilter(this);
        connect(tmr1, &QTimer::timeout, this, &TDIO_F::tmr1Timer);
        connect(edJogSpd, &QLineEdit::editingFinished, this, [this] { edJogSpdExit(); });
        connect(ckJogINV, &QCheckBox::toggled, this, [](bool on) { bJogInvert = on; });
        connect(ckForceSvOn, &QCheckBox::toggled, this, &TDIO_F::ckForceSvOnClick);
        connect(BitBtn1, &QPushButton::clicked, this, [this] {
            if (showHelp_)
                showHelp_(kHelpId);
        });
        connect(bbOK, &QPushButton::clicked, this, &TDIO_F::closeWindow);
        ckJogINV->setChecked(bJogInvert);
        move(10, 10);
        bDIOPolled = false;
        DriveReleases::instance().listen(this, [this](const DriveReleases::Release& r) { released(r.address); });
        DriveReleases::instance().takeDelivered();
        // Sized at opening for the texts of the language shown, not only from its activation on.
        LoadCaptions(this);
    } catch (const std::exception&) {
        const int e = errno;
        prompter().error(this, QStringLiteral("DIO form init fail!\nGetLastError()=") + QString::number(e) + ':'
                                   + QString::fromLocal8Bit(std::strerror(e)));
    }
}

TDIO_F::~TDIO_F()
{
    DriveReleases::instance().setWindowDelivers(false);
    // A click not begun does not run for a window that is gone; the one on the line, and what the
    // window's leave gives back after it, go on without it.
    if (!clicks_.empty())
        DriveReleases::instance().dropClicks(0);
}

QString TDIO_F::msg(int number, const char* def) const { return GetFormMsg(this, number, QString::fromUtf8(def)); }

void TDIO_F::closeWindow()
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void TDIO_F::Relabel()
{
    if (activated_)
        fillFunctions();
    // A state not shown yet is the "Off" the window was built with.
    auto rename = [](QLabel* st) {
        const QVariant look = st->property(kLookProperty);
        st->setText(IoLookText(look.isValid() ? IoLook(look.toInt()) : IoLook::Off));
    };
    for (QLabel* st : stDI)
        rename(st);
    for (QLabel* st : stDO)
        rename(st);
}

void TDIO_F::FormActivate()
{
    LoadCaptions(this);
    Relabel();
    bDIOPause = false;
    edJogSpd->setText(QString::number(nJogSpeed));
    // The drive is read on the worker, after the round on the line and before the clicks that
    // follow, so that another window's list holding the port or a drive that says nothing never
    // stops the event loop; what the reads bring is taken in when the worker reports them. A
    // station the program wrote to the window's drive took the window there with it.
    drive_ = FollowMoves(drive_);
    hand(newClick(DioClick::Kind::Activate));
}

void TDIO_F::activationDone(DioClick& c, bool quiet)
{
    // The window left before the reads came back: its next activation reads again.
    const FormActivation* steps = FormActivation::of(this);
    if (quiet || closing_ || c.skipped || (steps && !steps->isActive()))
        return;
    try {
        rethrow(c);
    } catch (const DriveError& e) {
        if (!e.another() || !activated_) {
            activationFailed(e.silent() ? silentText(e) : e.text());
            return;
        }
        // Another drive answers in the place of the window's own: the window stays with its drive,
        // shows that and waits for it; its poll notices the drive's return.
        startPolling();
        anotherAnswers(DriveReleases::instance().anotherAnswersText(drive_));
        return;
    } catch (const TextError& e) {
        activationFailed(e.text());
        return;
    }
    if (c.foreign) {
        activationFailed(msg(54, "Not Torv-B Drv, Can't Read !"));
        return;
    }
    // The drive the window works on from its first good activation to its close: what it forces
    // is owed to that drive, and no later activation takes another one for it.
    if (!drive_.known()) {
        drive_ = c.drive;
        anotherTold_ = false;
    }
    nDICode = c.diCodes;
    nDOCode = c.doCodes;
    activated_ = true;
    startPolling();
    fillFunctions();
    {
        // Forced servo-on as the drive holds it, set from here or elsewhere (the parameter editor,
        // an earlier run that ended over a silent drive).
        const QSignalBlocker quiet(ckForceSvOn);
        ckForceSvOn->setChecked(c.servo != 0);
        unsure_.erase(kP2_30);
    }
}

QString TDIO_F::silentText(const DriveError& e) const
{
    // The link's code alone does not say which drive keeps silent.
    const DriveReleases::Drive drive = drive_.known() ? drive_ : DriveReleases::instance().answering();
    return e.text() + "\n\n" + msg(55, "The drive %1 does not answer, so the window cannot read its functions.")
                                      .arg(DriveTitle(drive));
}

void TDIO_F::activationFailed(const QString& text)
{
    // The close that follows gives back what the user took after an earlier good activation;
    // a window that never read the drive's functions writes nothing.
    bDIOOpen = false;
    prompter().error(this, text);
    closeWindow();
}

void TDIO_F::startPolling()
{
    polling_ = true;
    DriveReleases::instance().setWindowDelivers(true);
    tmr1->setInterval(kPollMs);
    tmr1->start();
}

void TDIO_F::fillFunctions()
{
    for (int i = 0; i < kDiCount; ++i) {
        lbDI[i]->setText(DiFunctionText(nDICode[i]));
        lbDI[i]->setStyleSheet(colours(FunctionBackground(nDICode[i]), FunctionTextColour(nDICode[i])));
    }
    for (int i = 0; i < kDoCount; ++i) {
        lbDO[i]->setText(DoFunctionText(nDOCode[i]));
        lbDO[i]->setStyleSheet(colours(FunctionBackground(nDOCode[i]), FunctionTextColour(nDOCode[i])));
    }
}

void TDIO_F::showState(QLabel* st, IoLook look)
{
    st->setProperty(kLookProperty, int(look));  // the language step names it again
    st->setText(IoLookText(look));
    st->setStyleSheet(colours(IoLookBackground(look), IoLookTextColour(look)));
}

void TDIO_F::showLooks(IoLook look)
{
    for (QLabel* st : stDI)
        showState(st, look);
    for (QLabel* st : stDO)
        showState(st, look);
}

void TDIO_F::tmr1Timer()
{
    if (bDIOPause || !polling_)
        return;
    // The worker talks to the drive; a round still running is not asked again. A station the
    // program wrote to the window's drive took the window there with it.
    drive_ = FollowMoves(drive_);
    DriveReleases::instance().startPoll(this, unsure_.count(kP2_30) > 0, drive_);
}

bool TDIO_F::event(QEvent* e)
{
    const int type = int(e->type());
    if (type == WM_DIO_CLICK) {
        clicksDone();
        return true;
    }
    if (type != WM_DIO_POLL && type != WM_DIO_POLL_FAILED)
        return QWidget::event(e);
    const auto* w = static_cast<const torvel::WorkerEvent*>(e);
    DriveReleases::instance().takeDelivered();
    if (!polling_ || closing_ || bDIOPause)
        return true;
    // Read before the clicks on their way wrote: the next round shows what the drive holds then.
    if (type == WM_DIO_POLL && !clicks_.empty())
        return true;
    if (type == WM_DIO_POLL)
        pollArrived(quint64(w->wParam), qint64(w->lParam));
    else if (w->wParam == DriveReleases::kAnotherAnswers)
        anotherAnswers(w->text);
    else
        pollFailed(w->text, w->wParam == 1);
    return true;
}

void TDIO_F::anotherAnswers(const QString& text)
{
    // Its states are not the window's drive's: the cells say the poll failed, and the controls
    // keep showing what the window's own drive holds.
    pollFailed(text, true);
    if (std::exchange(anotherTold_, true))
        return;
    // Told once the poll's handling is over; the poll goes on meanwhile and notices the drive's return.
    QMetaObject::invokeMethod(this, [this] {
        if (!closing_ && !bProgramEnding)
            DriveReleases::instance().tellAnotherAnswers(this, drive_, heldReleases());
    }, Qt::QueuedConnection);
}

void TDIO_F::pollArrived(quint64 words, qint64 extra)
{
    // Read before the last write of these registers, by any window or worker: the next round
    // shows what the drive holds after it.
    if (std::uint64_t(extra >> 17) != DriveReleases::instance().polledWrites())
        return;
    nDOForce = std::uint16_t(words >> 48);
    nDIState = std::uint16_t(words >> 32);
    nDOStatus = std::uint16_t(words >> 16);
    nDISwMask = std::uint16_t(words);
    const bool servoRead = (extra >> 16) & 1;
    if (servoRead && unsure_.count(kP2_30)) {
        const QSignalBlocker quiet(ckForceSvOn);
        ckForceSvOn->setChecked((extra & 0xFFFF) != 0);
    }
    // Forced servo-on is not polled: it stays unsure until a read of it comes.
    const bool servoUnsure = unsure_.count(kP2_30) && !servoRead;
    unsure_.clear();
    if (servoUnsure)
        unsure_.insert(kP2_30);
    lastPollFailure_.clear();
    anotherTold_ = false;
    if (tmr1->interval() != kPollMs)
        tmr1->setInterval(kPollMs);
    showPoll();
    bDIOPolled = true;
    ++pollsShown_;
}

void TDIO_F::showFailureLater(const QString& text)
{
    QMetaObject::invokeMethod(this, [this, text] { showFailure(text); }, Qt::QueuedConnection);
}

void TDIO_F::pollFailed(const QString& text, bool silent)
{
    if (text != lastPollFailure_) {
        lastPollFailure_ = text;
        Add2Inf(text);
    }
    showLooks(IoLook::PollFailed);
    // A drive that says nothing is asked again at a slower pace, so that the user's clicks do not
    // queue behind a time-out at every tick; a refused lock or a spoilt answer costs nothing.
    const int pace = silent ? kSilentRetryMs : kPollMs;
    if (tmr1->interval() != pace)
        tmr1->setInterval(pace);
}

void TDIO_F::writeUnsure(const TextError& e, std::uint16_t address)
{
    // A refusal was an answer: the write was not carried out. A refused lock sent nothing, nor did
    // a write the link kept back (another drive answering, or nobody saying who answers).
    if (const auto* d = dynamic_cast<const DriveError*>(&e); d && d->kind() != DriveError::Kind::Refused && d->sent()) {
        unsure_.insert(address);
        changed_.insert(address);
    }
}

void TDIO_F::wrote(std::uint16_t address, std::uint16_t value)
{
    // Only a write its drive answered settles what the window owes: never a poll's read.
    if (value != 0)
        changed_.insert(address);
    else
        changed_.erase(address);
}

void TDIO_F::readBackUnsure()
{
    if (!unsure_.empty() && polling_ && !closing_)
        tmr1Timer();
}

void TDIO_F::released(std::uint16_t address)
{
    changed_.erase(address);
    // A control the user clicked again since shows that click, whose outcome comes in its turn.
    switch (address) {
    case kP4_05:
        if (!clickToCome(DioClick::Kind::JogStart))
            jogging_ = false;
        break;
    case kP2_30: {
        unsure_.erase(kP2_30);
        if (clickToCome(DioClick::Kind::ServoOn) || clickToCome(DioClick::Kind::ServoOff))
            break;
        const QSignalBlocker quiet(ckForceSvOn);
        ckForceSvOn->setChecked(false);
        break;
    }
    case kP4_06:
        unsure_.erase(kP4_06);
        nDOForce = 0;
        for (int i = 0; i < kDoCount; ++i)
            if (!clickToCome(DioClick::Kind::DoForce, i))
                sbDO[i]->setChecked(false);
        if (!polling_)
            showInactive();
        break;
    case kP4_07: nDIState = 0; break;
    case kP3_06: nDISwMask = 0; break;
    default: break;
    }
}

std::vector<DriveReleases::Release> TDIO_F::heldReleases() const
{
    std::vector<DriveReleases::Release> held;
    if (jogging_)
        held.push_back({kP4_05, kJogStop});
    const auto mayHold = [this](std::uint16_t a) { return unsure_.count(a) || changed_.count(a); };
    if (nDOForce != 0 || mayHold(kP4_06))
        held.push_back({kP4_06, 0});
    if (ckForceSvOn->isChecked() || mayHold(kP2_30))
        held.push_back({kP2_30, 0});
    // The states set by software count only for inputs under software control.
    const bool softwareInputs = nDISwMask != 0 || mayHold(kP3_06);
    if (softwareInputs && (nDIState != 0 || mayHold(kP4_07)))
        held.push_back({kP4_07, 0});
    if (softwareInputs)
        held.push_back({kP3_06, 0});
    return held;
}

std::vector<DioClick::GiveBack> TDIO_F::giveBacks(bool inputs) const
{
    // Owed to the window's own drive, whoever answers now. The jog's stop is owed by its own path.
    auto isInput = [](std::uint16_t a) { return a == kP4_07 || a == kP3_06; };
    std::vector<DioClick::GiveBack> backs;
    std::set<std::uint16_t> owed;
    for (const DriveReleases::Release& r : heldReleases())
        if (r.address != kP4_05 && (inputs || !isInput(r.address))) {
            backs.push_back({r, {.window = kWindow}});
            owed.insert(r.address);
        }
    // Closing gives every input back to its terminal, also where the window knows of none under
    // software control: written all the same, never told as held.
    if (inputs)
        for (std::uint16_t a : {kP4_07, kP3_06})
            if (!owed.count(a))
                backs.push_back({{a, 0}, {.mayHold = false, .window = kWindow}});
    return backs;
}

void TDIO_F::oweAtEnd()
{
    closing_ = true;
    polling_ = false;
    endClicks(true);
    if (activated_) {
        DriveReleases& releases = DriveReleases::instance();
        // A jog that may run is stopped on the way out.
        if (jogging_)
            releases.owe(drive_, {kP4_05, kJogStop}, {.window = kWindow});
        for (const DioClick::GiveBack& g : giveBacks(true))
            releases.owe(drive_, g.release, g.how);
    }
}

void TDIO_F::leave(bool inputs)
{
    auto c = newClick(DioClick::Kind::Leave);
    c->stopJog = jogging_;
    c->giveBacks = giveBacks(inputs);
    hand(c);
}

void TDIO_F::resumePoll()
{
    if (!polling_ || closing_ || tmr1->interval() == kPollMs)
        return;
    tmr1->setInterval(kPollMs);
    tmr1->start();
}

void TDIO_F::showFailure(const QString& text, bool warning)
{
    // The program's last box names what the drive did not take.
    if (bProgramEnding) {
        Add2Inf(text);
        return;
    }
    if (warning)
        prompter().warn(this, text);
    else
        prompter().error(this, text);
}

void TDIO_F::showUntaken(const DriveReleases::Untaken& untaken, bool warning)
{
    showFailure(DriveReleases::instance().untakenText(untaken, drive_), warning);
}

void TDIO_F::showPoll()
{
    for (int i = 0; i < kDiCount; ++i)
        showState(stDI[i], (nDIState >> i) & 1 ? IoLook::On : IoLook::Off);
    for (int i = 0; i < kDoCount; ++i) {
        showState(stDO[i], DoShownOn(nDOForce, nDOStatus, i) ? IoLook::On : IoLook::Off);
        sbDO[i]->setChecked((nDOForce >> i) & 1);
    }
    for (int i = 0; i < kDiCount; ++i) {
        const bool sw = (nDISwMask >> i) & 1;
        bbDI[i]->setEnabled(sw);
        // The poll only shows the drive's mask: no write and no question from a timer.
        const QSignalBlocker quiet(ckDI[i]);
        ckDI[i]->setChecked(sw);
    }
}

void TDIO_F::ckDIClick(int row)
{
    if (row < 0 || row >= kDiCount)
        return;
    bDIOPause = true;
    const std::uint16_t bit = std::uint16_t(1u << row);
    // The user's click, whatever the outcomes that come in while the question is up show.
    const bool on = ckDI[row]->isChecked();
    bool clear = false;
    // An input switched on by a click still on its way is on for the question too.
    if ((inputStatesToCome() & bit) && bDIOPolled) {
        asking_ = row;
        clear = prompter().askYesNo(this, after(QStringLiteral("DI") + QString::number(row + 1), msg(100, " is ON. Turn off?")));
        asking_ = -1;
    }
    bDIOPause = false;
    {
        const QSignalBlocker still(ckDI[row]);
        ckDI[row]->setChecked(on);
    }
    auto c = newClick(DioClick::Kind::DiSoftware);
    c->row = row;
    c->on = on;
    c->clear = clear;
    hand(c);
}

void TDIO_F::bbDIClick(int row)
{
    if (row < 0 || row >= kDiCount)
        return;
    auto c = newClick(DioClick::Kind::DiState);
    c->row = row;
    hand(c);
}

void TDIO_F::sbDOClick(int row)
{
    if (row < 0 || row >= kDoCount)
        return;
    auto c = newClick(DioClick::Kind::DoForce);
    c->row = row;
    c->on = sbDO[row]->isChecked();
    hand(c);
}

std::shared_ptr<DioClick> TDIO_F::newClick(DioClick::Kind kind)
{
    // The words start from what the drive took of the releases so far.
    DriveReleases::instance().takeDelivered();
    auto c = std::make_shared<DioClick>();
    c->kind = kind;
    c->window = this;
    c->drive = drive_;
    c->mask = nDISwMask;
    c->state = nDIState;
    c->force = nDOForce;
    return c;
}

void TDIO_F::hand(const std::shared_ptr<DioClick>& c)
{
    // Over a drive the link already knows to be silent a write is refused at once: waiting for the
    // poll on the line and then for its own time-out would only tell the same later. An activation
    // asks all the same: without its reads the window never shows the drive again.
    if (c->kind != DioClick::Kind::ServoOff && c->kind != DioClick::Kind::JogStop && c->kind != DioClick::Kind::Leave &&
        c->kind != DioClick::Kind::Activate && DriveComm.KnownSilent(std::uint8_t(nSta.load()))) {
        c->error = std::make_exception_ptr(
            DriveError(CommMsg(38).arg(DriveTitle(drive_)), DriveError::Kind::Silent, false));
        c->outMask = c->mask;
        c->outState = c->state;
        c->outForce = c->force;
        // Nothing of the press reached the drive: its release stops only what was left to stop.
        if (c->jog)
            c->mayRunAfter = c->jog->mayRun = c->jog->stopOwedBefore;
        c->stage = DioClick::Done;
        clickDone(*c, false);
        return;
    }
    c->earlier = clicks_.empty() ? nullptr : clicks_.back();
    clicks_.push_back(c);
    DriveReleases::instance().startClick(c);
}

void TDIO_F::clicksDone()
{
    while (!clicks_.empty()) {
        const std::shared_ptr<DioClick> c = clicks_.front();
        const int stage = c->stage;
        if (stage != DioClick::Done && stage != DioClick::Dropped)
            return;
        clicks_.pop_front();
        // What the drive took of the releases before the click is in the window's words first.
        DriveReleases::instance().takeDelivered();
        clickDone(*c, false);
    }
}

void TDIO_F::endClicks(bool quiet)
{
    if (clicks_.empty())
        return;
    // The clicks not begun are not sent; the one on the line is waited for, so that what it wrote
    // is owed with the rest and nothing of it goes after what the window gives back.
    const torvel::UserWait wait;
    DriveReleases::instance().dropClicks(ComLockWaitMs() + kClickLineMs);
    std::deque<std::shared_ptr<DioClick>> clicks;
    clicks.swap(clicks_);
    if (!quiet)
        DriveReleases::instance().takeDelivered();
    for (const auto& c : clicks)
        clickDone(*c, quiet);
}

void TDIO_F::dropQueued()
{
    if (clicks_.empty())
        return;
    DriveReleases::instance().dropClicks(0);
    clicksDone();
    // Behind the click on the line, the dropped ones show what the drive holds.
    const bool quiet = closing_;
    for (auto it = clicks_.begin(); it != clicks_.end();) {
        if ((*it)->stage != DioClick::Dropped) {
            ++it;
            continue;
        }
        const std::shared_ptr<DioClick> c = *it;
        it = clicks_.erase(it);
        clickDone(*c, quiet);
    }
    // The click on the line may change what it writes: what the window gives back counts it held.
    for (const auto& c : clicks_)
        for (std::uint16_t a : clickRegisters(*c))
            unsure_.insert(a), changed_.insert(a);
}

bool TDIO_F::clickToCome(DioClick::Kind kind, int row) const
{
    if (kind == DioClick::Kind::DiSoftware && row == asking_)
        return true;
    return std::any_of(clicks_.begin(), clicks_.end(), [&](const std::shared_ptr<DioClick>& c) {
        const bool servo = kind == DioClick::Kind::ServoOn || kind == DioClick::Kind::ServoOff;
        const bool same = c->kind == kind || (servo && (c->kind == DioClick::Kind::ServoOn || c->kind == DioClick::Kind::ServoOff));
        return same && (row < 0 || c->row == row);
    });
}

std::uint16_t TDIO_F::inputStatesToCome() const
{
    std::uint16_t state = nDIState;
    for (const auto& c : clicks_) {
        const std::uint16_t bit = std::uint16_t(1u << c->row);
        if (c->kind == DioClick::Kind::DiState)
            state ^= bit;
        else if (c->kind == DioClick::Kind::DiSoftware && c->clear)
            state &= std::uint16_t(~bit);
    }
    return state;
}

void TDIO_F::clickDone(DioClick& c, bool quiet)
{
    const std::uint16_t bit = std::uint16_t(1u << c.row);
    const int stage = c.stage;
    if (stage != DioClick::Done) {
        if (stage != DioClick::Dropped) {
            // Still on the line: the drive may take it, and what it changes is owed.
            for (std::uint16_t a : clickRegisters(c))
                unsure_.insert(a), changed_.insert(a);
            if (c.kind == DioClick::Kind::JogStart)
                jogging_ = true;
            return;
        }
        // Nothing of it was sent: the controls show what the drive holds.
        if (c.kind == DioClick::Kind::JogStart && !clickToCome(DioClick::Kind::JogStart))
            jogging_ = c.jog->stopOwedBefore;
        // Servo-on not given back: held as far as the window knows, and given back when it leaves.
        if (c.kind == DioClick::Kind::ServoOff && !clickToCome(DioClick::Kind::ServoOn))
            changed_.insert(kP2_30);
        if (quiet)
            return;
        switch (c.kind) {
        case DioClick::Kind::DiSoftware: {
            const QSignalBlocker still(ckDI[c.row]);
            ckDI[c.row]->setChecked(nDISwMask & bit);
            bbDI[c.row]->setEnabled(ckDI[c.row]->isChecked());
            break;
        }
        case DioClick::Kind::DoForce: sbDO[c.row]->setChecked(nDOForce & bit); break;
        case DioClick::Kind::ServoOn: {
            const QSignalBlocker still(ckForceSvOn);
            ckForceSvOn->setChecked(false);
            break;
        }
        default: break;
        }
        return;
    }
    switch (c.kind) {
    case DioClick::Kind::DiSoftware: diSoftwareDone(c, quiet); return;
    case DioClick::Kind::DiState:
    case DioClick::Kind::DoForce: writeDone(c, quiet); return;
    case DioClick::Kind::ServoOn: servoOnDone(c, quiet); return;
    case DioClick::Kind::ServoOff: servoOffDone(c, quiet); return;
    case DioClick::Kind::JogStart: jogStartDone(c, quiet); return;
    case DioClick::Kind::JogStop: jogStopDone(c, quiet); return;
    case DioClick::Kind::Leave: leaveDone(c, quiet); return;
    case DioClick::Kind::Activate: activationDone(c, quiet); return;
    }
}

std::vector<std::uint16_t> TDIO_F::clickRegisters(const DioClick& c)
{
    switch (c.kind) {
    case DioClick::Kind::DiSoftware:
        if (c.clear)
            return {kP4_07, kP3_06};
        return {kP3_06};
    case DioClick::Kind::DiState: return {kP4_07};
    case DioClick::Kind::DoForce: return {kP4_06};
    case DioClick::Kind::ServoOn:
    case DioClick::Kind::ServoOff: return {kP2_30};
    default: return {};
    }
}

void TDIO_F::diSoftwareDone(DioClick& c, bool quiet)
{
    const std::uint16_t bit = std::uint16_t(1u << c.row);
    try {
        rethrow(c);
        if (c.clear)
            wrote(kP4_07, c.newState);
        wrote(kP3_06, c.newMask);
    } catch (const TextError& e) {
        Add2Inf(QStringLiteral("DI Check OnClick Exception: ") + e.text());
        if (c.clear && c.stateWritten)
            wrote(kP4_07, c.newState);
        if (notSent(e) && !quiet)
            showFailureLater(e.text());
        writeUnsure(e, c.stateWritten ? kP3_06 : kP4_07);
    }
    // The row shows what the drive holds, or held before, until the poll says what it holds.
    nDISwMask = c.outMask;
    if (c.clear)
        nDIState = c.outState;
    if (!quiet && !clickToCome(DioClick::Kind::DiSoftware, c.row)) {
        {
            const QSignalBlocker still(ckDI[c.row]);
            ckDI[c.row]->setChecked(nDISwMask & bit);
        }
        bbDI[c.row]->setEnabled(ckDI[c.row]->isChecked());
    }
    if (!c.error) {
        unsure_.erase(kP3_06);
        if (c.clear)
            unsure_.erase(kP4_07);
        if (!quiet)
            confirmed();
    }
}

void TDIO_F::writeDone(DioClick& c, bool quiet)
{
    const bool outputs = c.kind == DioClick::Kind::DoForce;
    const std::uint16_t address = outputs ? kP4_06 : kP4_07;
    try {
        rethrow(c);
        wrote(address, outputs ? c.newForce : c.newState);
    } catch (const TextError& e) {
        Add2Inf((outputs ? QStringLiteral("DI SpeedButton OnClick Exception: ")
                         : QStringLiteral("DI Button OnClick Exception: ")) + e.text());
        if (notSent(e) && !quiet)
            showFailureLater(e.text());
        writeUnsure(e, address);
    }
    // The button shows the forcing the drive holds, or held before, until the poll says what it holds.
    if (outputs) {
        nDOForce = c.outForce;
        if (!quiet && !clickToCome(DioClick::Kind::DoForce, c.row))
            sbDO[c.row]->setChecked(nDOForce & (1u << c.row));
    } else {
        nDIState = c.outState;
    }
    if (!c.error) {
        unsure_.erase(address);
        if (!quiet)
            confirmed();
    }
}

void TDIO_F::servoOnDone(DioClick& c, bool quiet)
{
    try {
        rethrow(c);
        wrote(kP2_30, 1);
    } catch (const TextError& e) {
        // The box shows what the drive held before; once the drive answers it shows what it holds.
        writeUnsure(e, kP2_30);
        if (!quiet) {
            if (!clickToCome(DioClick::Kind::ServoOn)) {
                const QSignalBlocker still(ckForceSvOn);
                ckForceSvOn->setChecked(false);
            }
            showFailureLater(e.text());
        }
        return;
    }
    unsure_.erase(kP2_30);
    if (!quiet)
        confirmed();
}

void TDIO_F::servoOffDone(DioClick& c, bool quiet)
{
    DriveReleases& releases = DriveReleases::instance();
    const DriveReleases::Untaken& untaken = c.untaken;
    if (quiet)
        return;  // owed already, until its drive takes it
    // A later click on the box shows what the user wants; its outcome comes in its turn.
    const bool later = clickToCome(DioClick::Kind::ServoOn);
    if (untaken.another && releases.owes(drive_, kP2_30)) {
        if (later)
            return;
        // Another drive answers: the release waits for the window's own drive, which holds
        // servo-on until it takes it.
        {
            const QSignalBlocker still(ckForceSvOn);
            ckForceSvOn->setChecked(true);
        }
        showFailureLater(releases.anotherAnswersText(drive_));
        return;
    }
    if (untaken.empty()) {
        if (!later) {
            const QSignalBlocker still(ckForceSvOn);
            ckForceSvOn->setChecked(false);
        }
        confirmed();
        return;
    }
    // The box shows what the drive holds until the release is taken.
    if (untaken.refused.empty())
        unsure_.insert(kP2_30);
    if (!later) {
        const QSignalBlocker still(ckForceSvOn);
        ckForceSvOn->setChecked(true);
    }
    showFailureLater(releases.untakenText(untaken, drive_));
}

void TDIO_F::jogStartDone(DioClick& c, bool quiet)
{
    if (!c.error)
        return;
    if (!c.mayRunAfter && !clickToCome(DioClick::Kind::JogStart))
        jogging_ = c.jog->stopOwedBefore;
    c.jog->boxShown = true;
    if (quiet)
        return;
    try {
        rethrow(c);
    } catch (const TextError& e) {
        showFailure(e.text());
    }
}

void TDIO_F::jogStopDone(DioClick& c, bool quiet)
{
    if (c.jog == press_)
        stopQueued_ = false;
    if (c.skipped)
        return;
    // A later press may run: its own release stops it.
    const bool pressLater = clickToCome(DioClick::Kind::JogStart);
    if (c.stopTaken) {
        if (!pressLater)
            jogging_ = false;
        if (!quiet)
            resumePoll();
        return;
    }
    if (c.stopAnswered && !pressLater)
        jogging_ = false;
    // One box for the click: a press that failed has told the user already. The stop stays owed
    // until the drive takes it.
    if (!quiet && !(c.jog && c.jog->boxShown)) {
        if (c.jog)
            c.jog->boxShown = true;
        showUntaken(c.untaken);
    }
}

void TDIO_F::leaveDone(DioClick& c, bool quiet)
{
    nDISwMask = c.outMask;
    nDIState = c.outState;
    nDOForce = c.outForce;
    if (!c.jogOwed && !clickToCome(DioClick::Kind::JogStart))
        jogging_ = false;
    if (quiet)
        return;
    // The window does not wait for what its close gives back: the main window tells it.
    if (closing_) {
        TellLeaveAfterClose(c);
        return;
    }
    // Releases that wait for their drive while another one answers: the user is told of that once,
    // by the window or by the owner of what is owed, not at every leave.
    if (!c.untaken.empty() && !(c.untaken.another && c.untaken.refused.empty())) {
        c.told = true;
        showUntaken(c.untaken);
    }
    if (!polling_)
        showInactive();
}

void TDIO_F::confirmed()
{
    resumePoll();
    readBackUnsure();
}

bool TDIO_F::edJogSpdExit()
{
    const QString t = edJogSpd->text();
    int v = 0;
    try {
        v = StrToIntRange(t, 2147483647, -2147483647 - 1);
    } catch (const TextError&) {
        prompter().error(this, after(t, msg(50, " is Not a Correct Speed !")));
        edJogSpd->setFocus();
        return false;
    }
    if (v < 1 || v > 3000) {
        prompter().error(this, msg(49, "寸動速度超出極限 ! ( 1 ~ 3000 )"));
        edJogSpd->setFocus();
        return false;
    }
    nJogSpeed = v;
    return true;
}

void TDIO_F::jogDown(bool positive)
{
    const bool forward = positive != bJogInvert;
    jogHeld_ = true;
    stopQueued_ = false;
    auto c = newClick(DioClick::Kind::JogStart);
    press_ = std::make_shared<DioClick::Jog>();
    press_->stopOwedBefore = jogging_;
    c->jog = press_;
    c->speed = std::uint16_t(nJogSpeed);
    c->command = forward ? kJogForward : kJogReverse;
    // The drive may take the jog from its first write on: every way out sends the stop.
    jogging_ = true;
    hand(c);
}

void TDIO_F::jogUp()
{
    jogHeld_ = false;
    // A press that failed before its speed reached the drive left nothing to stop; a stop on its
    // way is not sent twice.
    if (!jogging_ || stopQueued_)
        return;
    stopQueued_ = true;
    auto c = newClick(DioClick::Kind::JogStop);
    c->jog = press_;
    hand(c);
}

bool TDIO_F::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == bbJogP || watched == bbJogN) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            jogDown(watched == bbJogP);
            break;
        case QEvent::MouseButtonRelease:
            jogUp();
            break;
        case QEvent::FocusOut:
            if (jogging_)
                jogUp();
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TDIO_F::ckForceSvOnClick(bool checked)
{
    // Unticked, the box gives servo-on back: the worker owes it, in the click's turn, until the
    // drive takes it.
    hand(newClick(checked ? DioClick::Kind::ServoOn : DioClick::Kind::ServoOff));
}

void TDIO_F::FormDeactivate()
{
    tmr1->stop();
    polling_ = false;
    DriveReleases::instance().setWindowDelivers(false);
    dropQueued();
    if (!activated_)
        return;
    // What the drive does not take stays in sight, and owed, until it does.
    leave(false);
    showInactive();
}

void TDIO_F::showInactive()
{
    if (!ScopeRunning)
        showLooks(IoLook::NotPolled);
    // The forcing the drive still holds after a failed release stays in sight.
    for (int i = 0; i < kDoCount; ++i)
        if ((nDOForce >> i) & 1)
            showState(stDO[i], IoLook::On);
}

void TDIO_F::closeEvent(QCloseEvent* e)
{
    closing_ = true;
    polling_ = false;
    tmr1->stop();
    DriveReleases::instance().setWindowDelivers(false);
    dropQueued();
    // The window will not be there later: what the drive does not take is given to it once it
    // answers, without the window.
    if (activated_)
        leave(true);
    bDIOOpen = false;
    e->accept();
}
