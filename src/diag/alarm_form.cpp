#include "alarm_form.h"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "diag_hooks.h"
#include "drive_gate.h"
#include "drive_jobs.h"
#include "drive_regs.h"
#include "drive_releases.h"
#include "form_activation.h"
#include "grid_cell.h"
#include "ini_file.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "picture_file.h"
#include "port_lock.h"
#include "prompter.h"
#include "regular_file.h"
#include "text_services.h"
#include "torvel_comm.h"

namespace {

constexpr int kLockOwner = 0x205;
constexpr int kHelpId = 0x302;
constexpr std::uint16_t kAlarmRegister = 0x0001;    // P0-01
constexpr std::uint16_t kHistoryRegister = 0x0400;  // P4-00 to P4-04
constexpr int kHistoryEntries = 5;
constexpr std::uint16_t kDiFunctions = 0x020A;      // P2-10 to P2-15
constexpr std::uint16_t kDi6Function = 0x020F;      // P2-15
constexpr std::uint16_t kSoftwareInputs = 0x0407;   // P4-07
constexpr std::uint16_t kSoftwareMask = 0x0306;     // P3-06
constexpr std::uint16_t kAlarmResetFunction = 0x66;
constexpr std::uint16_t kDi6Bit = 0x0020;
constexpr int kPulseMs = 10;
constexpr int kCauses = 10;  // A to J
constexpr int kCauseColumn0Width = 12;

QLabel* label(QWidget* parent, const char* name, const QString& text = {})
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QTableWidget* grid(QWidget* parent, const char* name, int cols, int rows)
{
    auto* g = new QTableWidget(rows, cols, parent);
    g->setObjectName(QString::fromLatin1(name));
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setWordWrap(true);
    return g;
}

QString diFunctionName(std::uint16_t value)
{
    switch (value % 100) {
    case 1: return QStringLiteral("SON");
    case 21: return QStringLiteral("EMGS");
    case 22: return QStringLiteral("CWL");
    case 23: return QStringLiteral("CCWL");
    default: return QString::number(value);
    }
}

} // namespace

TAlarm_f::TAlarm_f(const QString& folder, torvel::Clock& clock, QWidget* parent)
    : QWidget(parent), folder_(folder), clock_(clock)
{
    setObjectName(QStringLiteral("Alarm_f"));
    setWindowTitle(QStringLiteral("Drive Alarm Information"));
    resize(640, 480);
    AlarmIni = std::make_unique<torvel::IniFile>(QDir(folder).filePath(QStringLiteral("AlarmInf.ini")));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* tbAlarm = new QWidget;
    tbAlarm->setObjectName(QStringLiteral("tbAlarm"));
    auto* tbHistory = new QWidget;
    tbHistory->setObjectName(QStringLiteral("tbHistory"));
    PageControl1->addTab(tbAlarm, QStringLiteral("Alarm"));
    PageControl1->addTab(tbHistory, QStringLiteral("History Alarm"));

    StaticText4 = label(tbAlarm, "StaticText4");
    StaticText5 = label(tbAlarm, "StaticText5");
    StaticText6 = label(tbAlarm, "StaticText6");
    StaticText6->setWordWrap(true);
    for (QLabel* v : {StaticText4, StaticText5, StaticText6})
        v->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; color: #800000; }"));
    imgAlarm = label(tbAlarm, "imgAlarm");
    imgAlarm->setFixedSize(17, 17);
    imgAlarm->setScaledContents(true);
    sgAlarm = grid(tbAlarm, "sgAlarm", 4, 11);
    btAlarmReset = new QPushButton(QStringLiteral("Reset"), tbAlarm);
    btAlarmReset->setObjectName(QStringLiteral("btAlarmReset"));
    auto* head = new QGridLayout;
    head->addWidget(label(tbAlarm, "stALEcode", QStringLiteral("Alarm Number")), 0, 0);
    auto* number = new QHBoxLayout;
    number->addWidget(StaticText4);
    number->addWidget(imgAlarm);
    number->addStretch(1);
    head->addLayout(number, 0, 1);
    head->addWidget(btAlarmReset, 0, 2);
    head->addWidget(label(tbAlarm, "stALEname", QStringLiteral("Alarm Name")), 1, 0);
    head->addWidget(StaticText5, 1, 1, 1, 2);
    head->addWidget(label(tbAlarm, "stALEcontent", QStringLiteral("Alarm Content")), 2, 0);
    head->addWidget(StaticText6, 2, 1, 1, 2);
    head->setColumnStretch(1, 1);
    auto* alarmPage = new QVBoxLayout(tbAlarm);
    alarmPage->addLayout(head);
    alarmPage->addWidget(sgAlarm, 1);

    // The last column takes what the rounding of the three equal widths leaves.
    sgAlarm->horizontalHeader()->setStretchLastSection(true);
    sgAlarm->viewport()->installEventFilter(this);
    sgALMhistory = grid(tbHistory, "sgALMhistory", 4, 6);
    auto* historyPage = new QVBoxLayout(tbHistory);
    historyPage->setContentsMargins(2, 2, 2, 2);
    historyPage->addWidget(sgALMhistory, 1);

    Edit1 = new QLineEdit(QStringLiteral("1"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(2);
    Edit1->setFixedWidth(40);
    bbShow = new QPushButton(QStringLiteral("Show"), this);
    bbShow->setObjectName(QStringLiteral("bbShow"));
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("BitBtn1"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(label(this, "lbSerAlarm", QStringLiteral("Search Alarm Code:")));
    bottom->addWidget(Edit1);
    bottom->addStretch(1);
    bottom->addWidget(bbShow);
    bottom->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(bottom);

    // What the user asks while the activation's read of the present alarm is on its way follows
    // it: a page picked, Show, Reset, and a code typed, whose texts then stay.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { activationRead_->afterRead([this] { RefreshAlarmPage(); }); });
    connect(bbShow, &QPushButton::clicked, this, [this] { activationRead_->afterRead([this] { RefreshAlarmPage(); }); });
    connect(btAlarmReset, &QPushButton::clicked, this, [this] { activationRead_->afterRead([this] { btAlarmResetClick(); }); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { activationRead_->afterRead([this] { ShowAlarmTexts(Edit1->text()); }); });
    connect(help, &QPushButton::clicked, this, [] { DiagShowHelp(kHelpId); });
    auto* activation = new FormActivation(this, [this] { FormActivate(); });
    activation->setLanguageStep([this] { Relabel(); });
    const QString foreign = GetFormMsg(this, 32, QStringLiteral("The Driver connected is not Torv-B type !"));
    alarmReread_ = new DriveReread(
        this, kLockOwner, drive_,
        [foreign]() -> std::vector<std::uint16_t> {
            CheckTorvBDrive(foreign);
            return {ReadDriveReg(kAlarmRegister)};
        },
        [this](const std::vector<std::uint16_t>& words) {
            nCurAlarm = std::int16_t(words.front());
            showCurrentAlarm();
        });
    activationRead_ = new ActivationRead(this, kLockOwner, drive_, [this](const DriveJobs::Outcome& o) { alarmRead(o); });
    move(10, 10);
    // Sized at opening for the texts of the language shown, not only from its activation on.
    LoadCaptions(this);
}

TAlarm_f::~TAlarm_f() = default;

int TAlarm_f::ResetRefusal(std::int16_t code)
{
    switch (code) {
    case 0: return 1;
    case 2: case 3: case 10: case 13: case 14: case 15: case 16: case 18: case 19: case 20: return 3;
    case 4: case 11: return 4;
    case 17: return 5;
    default: return 0;
    }
}

bool TAlarm_f::RiskyDi6Function(std::uint16_t value)
{
    const int f = value % 100;
    return f == 1 || f == 21 || f == 22 || f == 23;
}

bool TAlarm_f::HasPicture() const { return !imgAlarm->pixmap().isNull(); }

bool TAlarm_f::alarmOwed() const { return alarmReread_->owed(); }

QString TAlarm_f::text(const QString& code, const QString& key) const
{
    // An alarm text file of the older import is in the PC's code pages: each value reads in the
    // code page of the language its key ends in.
    return AlarmIni->readString("ALE" + code, key + QString::number(nLangSW.load()), QString(), kMaxTextBytes);
}

void TAlarm_f::setCell(QTableWidget* g, int col, int row, const QString& value)
{
    SetGridCellText(g, col, row, value);
}

void TAlarm_f::FormActivate()
{
    LoadCaptions(this);
    InitAlarmGrids();
    tellUnreadableTexts();
    // The grids' set-up shows the alarm page: the activation reads the present alarm.
    activationRead_->run([]() -> std::vector<std::uint16_t> {
        if (ReadDriveId() != kTorvelBDriveId)
            return {};  // a device of another series
        return {ReadDriveReg(kAlarmRegister)};
    });
}

bool TAlarm_f::alarmReading() const { return activationRead_->out(); }

void TAlarm_f::alarmRead(const DriveJobs::Outcome& o)
{
    if (o.status != DriveJobs::Status::Done) {
        alarmReadFailed(o.text, false);
        return;
    }
    if (o.words.empty()) {
        alarmReadFailed(GetFormMsg(this, 32, QStringLiteral("The Driver connected is not Torv-B type !")), true);
        return;
    }
    // A window that had no drive yet works with the drive of the series that answered.
    if (!drive_.bound() && o.drive.known())
        drive_.drive = o.drive;
    nCurAlarm = std::int16_t(o.words.front());
    showCurrentAlarm();
}

// A missing text file is an empty one and says nothing; one that is there but cannot be read
// (too large, not a regular file) would leave every text empty without a reason, so the window
// says why, once.
void TAlarm_f::tellUnreadableTexts()
{
    if (!AlarmIni->loadFailed() || unreadableTold_)
        return;
    unreadableTold_ = true;
    torvel::FileBytes why;
    why.error = AlarmIni->loadErrno();
    prompter().error(this, GetFormMsg(this, 300, QStringLiteral("The alarm texts can't be shown: AlarmInf.ini can't be read (%1)."))
                               .arg(why.reason()));
}

void TAlarm_f::RelabelGrids()
{
    setCell(sgAlarm, 1, 0, GetFormMsg(this, 201, QStringLiteral("Alarm Reason")));
    setCell(sgAlarm, 2, 0, GetFormMsg(this, 202, QStringLiteral("Alarm Check")));
    setCell(sgAlarm, 3, 0, GetFormMsg(this, 203, QStringLiteral("Alarm Handle")));
    setCell(sgALMhistory, 1, 0, GetFormMsg(this, 204, QStringLiteral("Alarm Code")));
    setCell(sgALMhistory, 2, 0, GetFormMsg(this, 205, QStringLiteral("Alarm Name")));
    setCell(sgALMhistory, 3, 0, GetFormMsg(this, 206, QStringLiteral("Alarm Content0")));
}

void TAlarm_f::InitAlarmGrids()
{
    const QSignalBlocker quiet(PageControl1);  // showing page 0 here is not a page change
    PageControl1->setCurrentIndex(0);
    sgAlarm->setColumnWidth(0, kCauseColumn0Width);
    RelabelGrids();
    for (int r = 1; r <= kCauses; ++r)
        setCell(sgAlarm, 0, r, QString(QChar('A' + r - 1)));
    for (int c = 1; c <= 3; ++c)
        sgAlarm->setColumnWidth(c, (sgAlarm->viewport()->width() - kCauseColumn0Width) / 3);
    for (int r = 1; r <= kHistoryEntries; ++r)
        setCell(sgALMhistory, 0, r, QString::number(r));
    const int widths[] = {16, 60, 160};
    for (int c = 0; c < 3; ++c)
        sgALMhistory->setColumnWidth(c, widths[c]);
    sgALMhistory->horizontalHeader()->setStretchLastSection(true);
    for (QTableWidget* g : {sgAlarm, sgALMhistory})
        for (int r = 1; r < g->rowCount(); ++r)
            for (int c = 1; c < g->columnCount(); ++c)
                setCell(g, c, r, QString());
}

void TAlarm_f::Relabel()
{
    RelabelGrids();
    // The alarm texts shown, and the history's, read again in the language now chosen; the drive is
    // not asked.
    if (!shownCode_.isNull())
        ShowAlarmTexts(shownCode_);
    for (int r = 1; r <= kHistoryEntries; ++r) {
        const QTableWidgetItem* code = sgALMhistory->item(r, 1);
        if (!code || code->text().isEmpty())
            continue;
        setCell(sgALMhistory, 2, r, text(code->text(), QStringLiteral("Name")));
        setCell(sgALMhistory, 3, r, text(code->text(), QStringLiteral("Content")));
    }
}

void TAlarm_f::ClearAlarmGrids()
{
    shownCode_ = QString();
    for (QTableWidget* g : {sgAlarm, sgALMhistory})
        for (int r = 1; r < g->rowCount(); ++r)
            for (int c = 1; c <= 3; ++c)
                setCell(g, c, r, QString());
    StaticText4->clear();
    StaticText5->clear();
    StaticText6->clear();
}

void TAlarm_f::ShowAlarmTexts(const QString& code)
{
    shownCode_ = code;
    StaticText5->setText(text(code, QStringLiteral("Name")));
    StaticText6->setText(text(code, QStringLiteral("Content")));
    const QString keys[] = {QStringLiteral("Reason"), QStringLiteral("Check"), QStringLiteral("Handle")};
    for (int r = 0; r < kCauses; ++r)
        for (int c = 0; c < 3; ++c)
            setCell(sgAlarm, c + 1, r + 1, text(code, keys[c] + QChar('A' + r)));
    sgAlarm->resizeRowsToContents();
}

void TAlarm_f::RefreshAlarmPage()
{
    if (PageControl1->currentIndex() == 0)
        ReadCurrentAlarm();
    else
        ReadAlarmHistory();
}

// Under the lock: the device must be a drive of the series; its present alarm into nCurAlarm.
bool TAlarm_f::readAlarmCode(QString& error, bool& foreign)
{
    const auto station = std::uint8_t(nSta.load());
    std::uint32_t id = 0;
    std::uint16_t code = 0;
    foreign = false;
    if (!DriveComm.ReadDeviceId(station, id)) {
        error = sErrMsg.get();
        return false;
    }
    if (id != kTorvelBDriveId) {
        foreign = true;
        error = GetFormMsg(this, 32, QStringLiteral("The Driver connected is not Torv-B type !"));
        return false;
    }
    if (!DriveComm.ReadRegs(station, kAlarmRegister, &code, 1)) {
        error = sErrMsg.get();
        return false;
    }
    nCurAlarm = std::int16_t(code);
    return true;
}

bool TAlarm_f::ReadCurrentAlarm()
{
    QString error;
    bool ok = false, foreign = false;
    {
        PortLockHold lock(kLockOwner);
        WindowExchanges exchanges(drive_);
        ok = lock.held() ? readAlarmCode(error, foreign) : (error = sErrMsg.get(), false);
        if (ok)
            exchanges.keep();
    }
    if (!ok) {
        alarmReadFailed(error, foreign);
        return false;
    }
    showCurrentAlarm();
    return true;
}

void TAlarm_f::showCurrentAlarm()
{
    // Read now: an earlier fault's reading again is no longer owed.
    alarmReread_->cancel();
    const QString code = QString::number(nCurAlarm);
    StaticText4->setText(code);
    showPicture();
    ShowAlarmTexts(code);
}

void TAlarm_f::alarmReadFailed(const QString& error, bool foreign)
{
    if (foreign) {
        alarmReread_->cancel();
        ClearAlarmGrids();
    } else {
        // What the drive held when it last answered is still the best the window knows; it reads
        // the drive again by itself, so the user need not ask.
        alarmReread_->start();
    }
    prompter().error(this, error);
}

// A picture that is missing or cannot be read is no reason to hide the alarm's texts: the picture
// is only cleared.
void TAlarm_f::showPicture()
{
    if (nCurAlarm <= 0) {
        imgAlarm->clear();
        return;
    }
    QString error;
    const QImage image = LoadJpegPicture(QDir(folder_).filePath("icons/A" + QString::number(nCurAlarm) + ".jpg"), error);
    if (image.isNull())
        imgAlarm->clear();
    else
        imgAlarm->setPixmap(QPixmap::fromImage(image));
}

void TAlarm_f::ReadAlarmHistory()
{
    PortLockHold lock(kLockOwner);
    const WindowExchanges exchanges(drive_);
    if (!lock.held()) {
        const QString error = sErrMsg.get();
        lock.release();
        prompter().error(this, error);
        return;
    }
    for (int i = 0; i < kHistoryEntries; ++i) {
        std::uint16_t v = 0;
        if (!DriveComm.ReadRegs(std::uint8_t(nSta.load()), std::uint16_t(kHistoryRegister + i), &v, 1))
            continue;
        const QString code = QString::number(std::int16_t(v));
        setCell(sgALMhistory, 1, i + 1, code);
        setCell(sgALMhistory, 2, i + 1, text(code, QStringLiteral("Name")));
        setCell(sgALMhistory, 3, i + 1, text(code, QStringLiteral("Content")));
    }
}

// The software pulse of DI6 with the alarm-reset function. What it changes (DI6's function, the
// software mask, the software input states) is owed to the drive from the moment each write goes
// out, since a write whose answer is lost may have been taken, and is given back, the last change
// first, by the owner of what the program owes a drive: at once, and again whenever the drive
// answers until it has taken it all, so a failed reset does not leave DI6 taken over.
bool TAlarm_f::pulseDi6(QString& error, QString& owedText)
{
    const auto station = std::uint8_t(nSta.load());
    std::uint16_t function = 0, inputs = 0, mask = 0;
    DriveReleases& owed = DriveReleases::instance();
    using Kind = DriveReleases::Kind;
    const DriveIdentity& drive = drive_.drive;  // the drive the changes are owed to
    // An earlier reset's giving back goes first: DI6 as it reads now may still be the one that reset
    // left, and its saved function must not be replaced by that.
    if (DriveReleases::Untaken earlier = owed.deliverNow(kLockOwner);
        owed.owes(drive, Kind::Di6Function) || owed.owes(drive, Kind::Di6Software) || owed.owes(drive, Kind::Di6Inputs)) {
        error = earlier.failure;
        owedText = owed.untakenText(earlier, drive, DriveReleases::Words::Changes).trimmed();
        return false;
    }
    // The question box before this hold may hide a moved cable: the values read here are what
    // the pulse gives back, so they are read only from the window's drive.
    const WindowExchanges exchanges(drive_, WindowExchanges::Use::Writes);
    if (!DriveComm.ReadRegs(station, kDi6Function, &function, 1) ||
        !DriveComm.ReadRegs(station, kSoftwareInputs, &inputs, 1) ||
        !DriveComm.ReadRegs(station, kSoftwareMask, &mask, 1)) {
        error = sErrMsg.get();
        return false;
    }
    auto pause = [&] {
        clock_.sleepMs(kPulseMs);
        return true;
    };
    bool ok = false;
    {
        const DriveReleases::Changing changing;
        auto change = [&](Kind kind, std::uint16_t address, std::uint16_t saved, std::uint16_t value) {
            owed.owe(drive, {address, saved, kind}, {.held = true, .ahead = true});
            if (DriveComm.WriteReg(station, address, value))
                return true;
            // A write the link kept back reached no drive: nothing of it is owed.
            if (!DriveComm.LastOperationSent())
                owed.settled(drive, kind);
            return false;
        };
        ok = change(Kind::Di6Function, kDi6Function, function, kAlarmResetFunction) &&
             change(Kind::Di6Software, kSoftwareMask, mask, std::uint16_t(mask | kDi6Bit)) &&
             change(Kind::Di6Inputs, kSoftwareInputs, inputs, std::uint16_t(inputs & ~kDi6Bit)) && pause() &&
             DriveComm.WriteReg(station, kSoftwareInputs, std::uint16_t(inputs | kDi6Bit)) && pause();
    }
    if (!ok)
        error = sErrMsg.get();
    for (Kind kind : {Kind::Di6Inputs, Kind::Di6Software, Kind::Di6Function})
        owed.due(drive, kind);
    DriveReleases::Untaken untaken = owed.deliverNow(kLockOwner);
    if (untaken.empty())
        return ok;
    if (ok)
        error = untaken.failure;
    untaken.failure = error;
    owedText = owed.untakenText(untaken, drive, DriveReleases::Words::Changes);
    return false;
}

void TAlarm_f::btAlarmResetClick()
{
    QString error;
    bool ok = false, foreign = false;
    int refusal = 0;
    std::uint16_t di[6] = {};
    {
        PortLockHold lock(kLockOwner);
        WindowExchanges exchanges(drive_);
        ok = lock.held() ? readAlarmCode(error, foreign) : (error = sErrMsg.get(), false);
        if (ok)
            exchanges.keep();
        refusal = ok ? ResetRefusal(nCurAlarm) : 0;
        if (ok && !refusal && !DriveComm.ReadRegs(std::uint8_t(nSta.load()), kDiFunctions, di, 6)) {
            error = sErrMsg.get();
            ok = false;
        }
    }
    if (ok && refusal) {
        if (alarmReread_->owed())
            showCurrentAlarm();  // the number read just now replaces the one a fault left standing
        static const char* const texts[] = {
            "", "No Alarm! Not Need to Reset!", "",
            ("Alarm Reset can't clean this alram until to eliminate the error source, then this alarm information "
             "would automatically disappear!"),
            "It must to reboot the Drive again to clean error message after eliminating error source!",
            "Alarm reset can't clean this error message because this may be inner hardware EEPROM error!"};
        prompter().inform(this, GetFormMsg(this, refusal, QString::fromLatin1(texts[refusal])));
        return;
    }
    if (ok && RiskyDi6Function(di[5])) {
        const QString question =
            GetFormMsg(this, 6, QStringLiteral("DI6 is set to %1. For the reset it serves as the alarm reset input "
                                               "for a moment and its own function is off meanwhile. Reset anyway?"))
                .arg(diFunctionName(di[5]));
        if (prompter().message(this, QString(), question, Prompter::Icon::Question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    QString owedText;
    if (ok) {
        PortLockHold lock(kLockOwner);
        ok = lock.held() ? pulseDi6(error, owedText) : (error = sErrMsg.get(), false);
    }
    if (!ok) {
        // The pulse may have reset the alarm before it failed: the number is read again either way.
        // The box says what stays changed in the drive when the giving back did not reach it.
        alarmReadFailed(owedText.isEmpty() ? error : owedText, foreign);
        return;
    }
    RefreshAlarmPage();
}

// The cause grid's three text columns share its width whenever it changes size.
bool TAlarm_f::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == sgAlarm->viewport() && e->type() == QEvent::Resize)
        for (int c = 1; c <= 3; ++c)
            sgAlarm->setColumnWidth(c, (sgAlarm->viewport()->width() - sgAlarm->columnWidth(0)) / 3);
    return QWidget::eventFilter(watched, e);
}

void TAlarm_f::closeEvent(QCloseEvent* e)
{
    bAlarmOpen = false;
    // A round queued for the window does not run once it has gone.
    DriveJobs::cancelFor(this);
    e->accept();
}
