#include "analog_zero_form.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "diag_hooks.h"
#include "drive_jobs.h"
#include "drive_releases.h"
#include "drive_regs.h"
#include "form_activation.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "p208_unlock.h"
#include "port_lock.h"
#include "prompter.h"
#include "text_services.h"
#include "torvel_comm.h"

namespace {

constexpr int kLockOwner = 0x205;
constexpr int kHelpId = 0x205;
constexpr std::uint16_t kSpeedOffset = 0x0416;   // P4-22
constexpr std::uint16_t kTorqueOffset = 0x0417;  // P4-23
constexpr std::uint16_t kZeroCommand = 0x040A;   // P4-10
constexpr std::uint16_t kZeroSpeed = 7;
constexpr std::uint16_t kZeroTorque = 8;

QLabel* staticText(QWidget* parent, const char* name, const QString& text = {})
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// One wiring picture of connector CN1: the command input (pin 9 V-REF or pin 6 T-REF) tied to GND
// (pin 8) by a loop on the connector, or wired to the controller's 0 V output.
QPixmap wiringPicture(bool speed, bool external, const QString& controller)
{
    QPixmap pm(217, 88);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    p.setFont(f);
    const QRect cn(12, 10, 70, 68);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(0xE8, 0xE8, 0xE8));
    p.drawRect(cn);
    p.drawText(QRect(cn.left(), cn.bottom() + 1, cn.width(), 10), Qt::AlignCenter, QStringLiteral("CN1"));
    const int inY = 30, gndY = 58;
    p.drawText(QRect(cn.left() + 4, inY - 8, 62, 16), Qt::AlignLeft | Qt::AlignVCenter,
               speed ? QStringLiteral("9 V-REF") : QStringLiteral("6 T-REF"));
    p.drawText(QRect(cn.left() + 4, gndY - 8, 62, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("8 GND"));
    p.setPen(QPen(QColor(0xC0, 0, 0), 2));
    if (!external) {
        // A short wire loop from the input to GND on the connector itself.
        p.drawLine(cn.right(), inY, cn.right() + 30, inY);
        p.drawLine(cn.right() + 30, inY, cn.right() + 30, gndY);
        p.drawLine(cn.right() + 30, gndY, cn.right(), gndY);
    } else {
        const QRect ctl(150, 14, 56, 60);
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(QColor(0xFF, 0xF4, 0xD0));
        p.drawRect(ctl);
        p.drawText(ctl.adjusted(2, 2, -2, -34), Qt::AlignCenter, controller);
        p.drawText(QRect(ctl.left() + 2, gndY - 8, 50, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("0V"));
        p.setPen(QPen(QColor(0xC0, 0, 0), 2));
        p.drawLine(cn.right(), inY, ctl.left(), gndY);  // the input to the controller's 0 V
    }
    return pm;
}

} // namespace

TAnalogZero_F::TAnalogZero_F(std::optional<DriveCodes> codes, torvel::Clock& clock, QWidget* parent)
    : QWidget(parent), codes_(codes), clock_(clock)
{
    setObjectName(QStringLiteral("AnalogZero_F"));
    setWindowTitle(QStringLiteral("Analog Zero"));
    resize(619, 469);

    bbSpeed = new QPushButton(QStringLiteral("Speed"), this);
    bbSpeed->setObjectName(QStringLiteral("bbSpeed"));
    bbTorque = new QPushButton(QStringLiteral("Torque"), this);
    bbTorque->setObjectName(QStringLiteral("bbTorque"));
    StaticText1 = staticText(this, "StaticText1");
    StaticText2 = staticText(this, "StaticText2");
    for (QLabel* v : {StaticText1, StaticText2}) {
        v->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        v->setMinimumWidth(70);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    stInfo = staticText(this, "stInfo");
    stInfo->setStyleSheet(QStringLiteral("QLabel { color: navy; font-weight: bold; background: #F0F0FF; padding: 3px; }"));
    stInfo->setMinimumHeight(24);
    stNote = staticText(this, "stNote",
                        QStringLiteral("Note：Before using this software function, please ensure to short the internal "
                                       "circuit first or connect to the 0V output terminal of the controller in "
                                       "advance (shown as the figure below)."));
    stNote->setWordWrap(true);
    stNote->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; }"));
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("BitBtn1"));

    auto* values = new QGridLayout;
    values->addWidget(bbSpeed, 0, 0);
    values->addWidget(StaticText1, 0, 1);
    values->addWidget(staticText(this, "Label1", QStringLiteral("mV")), 0, 2);
    values->addWidget(bbTorque, 1, 0);
    values->addWidget(StaticText2, 1, 1);
    values->addWidget(staticText(this, "Label2", QStringLiteral("mV")), 1, 2);
    values->setColumnStretch(3, 1);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    buildPictures(panel);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(values);
    layout->addWidget(stInfo);
    layout->addWidget(stNote);
    layout->addWidget(panel, 1);
    layout->addLayout(bottom);

    // A zeroing clicked while the activation's read is on its way follows it.
    connect(bbSpeed, &QPushButton::clicked, this, [this] { activationRead_->afterRead([this] { bbSpeedClick(); }); });
    connect(bbTorque, &QPushButton::clicked, this, [this] { activationRead_->afterRead([this] { bbTorqueClick(); }); });
    connect(help, &QPushButton::clicked, this, [] { DiagShowHelp(kHelpId); });
    auto* activation = new FormActivation(this, [this] { FormActivate(); });
    activation->setLanguageStep([this] { Relabel(); });
    offsetsReread_ = new DriveReread(
        this, kLockOwner, drive_,
        []() -> std::vector<std::uint16_t> { return {ReadDriveReg(kSpeedOffset), ReadDriveReg(kTorqueOffset)}; },
        [this](const std::vector<std::uint16_t>& words) { offsetsArrived(words); });
    activationRead_ = new ActivationRead(this, kLockOwner, drive_, [this](const DriveJobs::Outcome& o) { offsetsRead(o); });
    move(10, 10);
    // Sized at opening for the texts of the language shown, not only from its activation on.
    LoadCaptions(this);
}

void TAnalogZero_F::buildPictures(QFrame* panel)
{
    auto* grid = new QGridLayout(panel);
    grid->addWidget(staticText(panel, "stInter", QStringLiteral("Internal")), 0, 1, Qt::AlignCenter);
    grid->addWidget(staticText(panel, "stExter", QStringLiteral("External")), 0, 2, Qt::AlignCenter);
    grid->addWidget(staticText(panel, "stSCtl", QStringLiteral("Speed control")), 1, 0);
    grid->addWidget(staticText(panel, "stTCtl", QStringLiteral("Torque control")), 2, 0);
    const char* names[] = {"Image1", "Image2", "Image3", "Image4"};
    for (int i = 0; i < 4; ++i) {
        images_[std::size_t(i)] = staticText(panel, names[i]);
        grid->addWidget(images_[std::size_t(i)], 1 + i / 2, 1 + i % 2);
    }
    drawPictures();
}

// The pictures name the controller in the language shown.
void TAnalogZero_F::drawPictures()
{
    const QString controller = GetFormMsg(this, 300, QStringLiteral("Controller"));
    for (int i = 0; i < 4; ++i)
        images_[std::size_t(i)]->setPixmap(wiringPicture(i < 2, i % 2 == 1, controller));
}

void TAnalogZero_F::Relabel()
{
    drawPictures();
    showZeroOutcome();
}

void TAnalogZero_F::showZeroOutcome()
{
    if (!lastZero_) {
        stInfo->clear();
        return;
    }
    const ZeroOutcome& z = *lastZero_;
    const QString success = GetFormMsg(this, 3, z.successDefault);
    QString outcome;
    switch (z.state) {
    case ZeroState::Failed: outcome = GetFormMsg(this, 2, QStringLiteral("Zeroing Fail!")); break;
    case ZeroState::Unanswered:
        outcome = GetFormMsg(this, 40, QStringLiteral("No answer to the zeroing: whether the drive zeroed the input "
                                                      "is not known."));
        break;
    case ZeroState::Done: outcome = success; break;
    case ZeroState::DoneOffsetOwed:
        outcome = success + " "
                  + GetFormMsg(this, 41, QStringLiteral("The new offset could not be read yet; it shows once the drive "
                                                        "answers."));
        break;
    }
    stInfo->setText(z.button->text() + " " + outcome);
}

void TAnalogZero_F::FormActivate()
{
    try {
        LoadCaptions(this);
        Relabel();
        ReadOffsets();
    } catch (const std::exception& e) {
        prompter().error(this, QString::fromUtf8(e.what()));
    }
}

void TAnalogZero_F::ReadOffsets()
{
    activationRead_->run([]() -> std::vector<std::uint16_t> { return {ReadDriveReg(kSpeedOffset), ReadDriveReg(kTorqueOffset)}; });
}

bool TAnalogZero_F::offsetsReading() const { return activationRead_->out(); }

void TAnalogZero_F::offsetsRead(const DriveJobs::Outcome& o)
{
    if (o.status == DriveJobs::Status::Done && o.words.size() == 2) {
        // A window that had no drive yet works with the one that answered.
        if (!drive_.bound() && o.drive.known())
            drive_.drive = o.drive;
        offsetsReread_->cancel();
        offsetsArrived(o.words);
        return;
    }
    // The window reads them again by itself once the drive answers.
    offsetsReread_->start();
    prompter().error(this, o.text);
}

int TAnalogZero_F::readOffsets(QString& error)
{
    const auto station = std::uint8_t(nSta.load());
    int read = 0;
    {
        PortLockHold lock(kLockOwner);
        WindowExchanges exchanges(drive_);
        const std::pair<QLabel*, std::uint16_t> fields[] = {{StaticText1, kSpeedOffset}, {StaticText2, kTorqueOffset}};
        for (const auto& [field, address] : fields) {
            std::uint16_t v = 0;
            if (!lock.held() || !DriveComm.ReadRegs(station, address, &v, 1)) {
                error = sErrMsg.get();
                break;
            }
            field->setText(QString::number(std::int16_t(v)));
            ++read;
        }
        if (read == 2)
            exchanges.keep();
    }
    if (read == 2) {
        offsetsReread_->cancel();
        zeroOffsetRead();
    }
    return read;
}

void TAnalogZero_F::offsetsArrived(const std::vector<std::uint16_t>& words)
{
    StaticText1->setText(QString::number(std::int16_t(words.at(0))));
    StaticText2->setText(QString::number(std::int16_t(words.at(1))));
    zeroOffsetRead();
}

void TAnalogZero_F::bbSpeedClick() { zero(kZeroSpeed, bbSpeed, QStringLiteral("Zeroing Success!")); }
void TAnalogZero_F::bbTorqueClick() { zero(kZeroTorque, bbTorque, QStringLiteral("Success!")); }

// The command goes only to a drive of this series, and only while P2-08 is unlocked; the unlock
// is shut again on every way out.
TAnalogZero_F::ZeroSent TAnalogZero_F::sendZeroCommand(std::uint16_t command, QString& error)
{
    PortLockHold lock(kLockOwner);
    auto failed = [&](ZeroSent how) {
        error = sErrMsg.get();
        return how;
    };
    if (!lock.held())
        return failed(ZeroSent::NotSent);
    // The command, the unlock and the lock go only to the window's drive; a window that has none
    // yet takes the drive that answers now.
    WindowExchanges exchanges(drive_, WindowExchanges::Use::Writes);
    const auto station = std::uint8_t(nSta.load());
    std::uint32_t id = 0;
    if (!DriveComm.ReadDeviceId(station, id))
        return failed(ZeroSent::NotSent);
    if (id != kTorvelBDriveId) {
        sErrMsg = GetFormMsg(this, 32, QStringLiteral("The Driver connected is not Torv-B type !"));
        return failed(ZeroSent::NotSent);
    }
    exchanges.keep();
    lockOwedText_.clear();
    constexpr auto closing = P208Unlock::Closing::ClosingCode;
    // From the first opening write on, the lock is owed to the drive (the unlock tells the owner of
    // debts): a lost answer may hide an unlock it took. Given back at once when the closing below
    // is not answered, and again whenever the drive answers, until it has taken it.
    P208Unlock unlock(DriveComm, station, P208Unlock::Opening::BothCodes, closing, codes_);
    if (!unlock.hasCodes()) {
        sErrMsg = DriveCodesMissingText();
        return failed(ZeroSent::NotSent);
    }
    ZeroSent how = ZeroSent::Done;
    bool closed = false;
    {
        if (!unlock.open()) {
            how = failed(ZeroSent::NotSent);
        } else if (!DriveComm.WriteReg(station, kZeroCommand, command)) {
            // A refusal was an answer: nothing was zeroed; nor was anything when the link kept the
            // command back. Without an answer the drive may have.
            const bool unanswered = DriveComm.Get_ExceptCode() == 0 && DriveComm.LastOperationSent();
            how = unanswered ? ZeroSent::Unanswered : ZeroSent::NotSent;
            error = sErrMsg.get();
        }
        const QString failure = sErrMsg.get();
        closed = unlock.close();
        if (how != ZeroSent::Done)
            sErrMsg = failure;  // the step that failed is the one told
    }
    if (closed)
        return how;
    if (how == ZeroSent::Done)
        how = failed(ZeroSent::DoneNotClosed);
    DriveReleases& owed = DriveReleases::instance();
    DriveReleases::Untaken untaken = owed.deliverNow(kLockOwner);
    if (untaken.empty())
        return how == ZeroSent::DoneNotClosed ? ZeroSent::Done : how;
    // The zeroing's own failure first; another drive answering now, when that is why the lock waits.
    if (untaken.another && untaken.failure != error)
        untaken.failure = error.isEmpty() ? untaken.failure : error + QStringLiteral("\n\n") + untaken.failure;
    else
        untaken.failure = error;
    lockOwedText_ = owed.untakenText(untaken, drive_.drive, DriveReleases::Words::Changes);
    return how;
}

void TAnalogZero_F::zero(std::uint16_t command, QPushButton* button, const QString& successDefault)
{
    // The command, the drive's measuring and the read of the result are one wait of the user's,
    // though the port is let go in between.
    const torvel::UserWait wait;
    auto tell = [&](ZeroState state) {
        lastZero_ = ZeroOutcome{button, state, successDefault};
        showZeroOutcome();
    };
    lastZero_.reset();
    showZeroOutcome();
    QString error;
    const ZeroSent sent = sendZeroCommand(command, error);
    QLabel* field = command == kZeroSpeed ? StaticText1 : StaticText2;
    // A lock still owed to the drive is told in place of the bare failure.
    const QString told = lockOwedText_.isEmpty() ? error : lockOwedText_;
    if (sent == ZeroSent::NotSent) {
        tell(ZeroState::Failed);
        prompter().error(this, told);
        return;
    }
    if (sent == ZeroSent::Unanswered) {
        // What the drive did is not known: the field shows what it holds once it answers.
        tell(ZeroState::Unanswered);
        field->setText(kDriveValueUnknown);
        offsetsReread_->start();
        prompter().error(this, told);
        return;
    }
    // The drive measures the input meanwhile; the lock is free for others.
    clock_.sleepMs(kMeasureWaitMs);
    QString readError;
    const int read = readOffsets(readError);
    if (read == 2) {
        tell(ZeroState::Done);
    } else {
        // The zeroing was done; only its result is missing. The status line says so, and the field
        // shows the drive's new zero once the drive answers, with no box for a fault that changed
        // nothing of the outcome.
        tell(ZeroState::DoneOffsetOwed);
        if (read < (field == StaticText1 ? 1 : 2))
            field->setText(kDriveValueUnknown);
        offsetsReread_->start();
    }
    if (sent == ZeroSent::DoneNotClosed)
        prompter().error(this, GetFormMsg(this, 42, QStringLiteral("The drive did not confirm that P2-08 is locked "
                                                                   "again:"))
                                   + QStringLiteral("\n\n") + told);
}

void TAnalogZero_F::zeroOffsetRead()
{
    if (lastZero_ && lastZero_->state == ZeroState::DoneOffsetOwed) {
        lastZero_->state = ZeroState::Done;
        showZeroOutcome();
    }
}

void TAnalogZero_F::closeEvent(QCloseEvent* e)
{
    bAnalogOpen = false;
    // A round queued for the window does not run once it has gone.
    DriveJobs::cancelFor(this);
    e->accept();
}
