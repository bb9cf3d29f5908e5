#include "sys_inf_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "diag_hooks.h"
#include "drive_jobs.h"
#include "drive_regs.h"
#include "form_activation.h"
#include "grid_cell.h"
#include "line_codes.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "p208_unlock.h"
#include "port_lock.h"
#include "text_services.h"
#include "torvel_comm.h"

namespace {

constexpr int kLockOwner = 0x301;
constexpr int kHelpId = 0x301;
constexpr std::uint16_t kVersionRegister = 0x0000;  // P0-00
constexpr std::uint16_t kRatingRegister = 0x0500;   // P5-00 inertia class, P5-01 watt code
constexpr std::uint16_t kMonitorRegister = 0x0004;  // P0-04
constexpr std::uint16_t kMotorTypeItem = 13;
constexpr int kPauseMs = 10;
constexpr int kOldSchemeLastVersion = 5;
const QString kNoModel = QStringLiteral("----");
const QString kNoValue = QStringLiteral("-----");

// The motor series of the list, entries 1 to 12: series code, inertia class, frame and power.
const char* const kMotorSeries[] = {
    "Motor Series",          "TVM-L0602 : L F60 200W",  "TVM-L0604 : L F60 400W",  "TVM-L0804 : L F80 400W",
    "TVM-L0807 : L F80 750W", "TVM-L1010 : L F100 1KW", "TVM-L1020 : L F100 2KW",  "TVM-M1305 : M F130 500W",
    "TVM-M1310 : M F130 1KW", "TVM-M1315 : M F130 1.5KW", "TVM-M1303 : M F130 300W", "TVM-M1306 : M F130 600W",
    "TVM-M1309 : M F130 900W",
};

QTableWidget* grid(QWidget* parent, const char* name, int cols, int rows)
{
    auto* g = new QTableWidget(rows, cols, parent);
    g->setObjectName(QString::fromLatin1(name));
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->setDefaultSectionSize(22);
    return g;
}

} // namespace

TSysInf_F::TSysInf_F(std::optional<DriveCodes> codes, torvel::Clock& clock, QWidget* parent)
    : QWidget(parent), codes_(codes), clock_(clock)
{
    setObjectName(QStringLiteral("SysInf_F"));
    setWindowTitle(QStringLiteral("System Information"));
    resize(753, 566);
    sgPort = grid(this, "sgPort", 2, 6);
    sgModelInf = grid(this, "sgModelInf", 2, 4);
    sgModelInf->setColumnWidth(0, 150);
    sgModelInf->setColumnWidth(1, 200);
    sgModelInf->setFixedSize(2 + 150 + 200 + 1, 2 + 22 * 4);
    gbMotorInf = new QGroupBox(this);
    gbMotorInf->setObjectName(QStringLiteral("gbMotorInf"));
    cbMoSeries = new QComboBox(gbMotorInf);
    cbMoSeries->setObjectName(QStringLiteral("cbMoSeries"));
    cbMoSeries->setEditable(true);
    for (const char* entry : kMotorSeries)
        cbMoSeries->addItem(QString::fromLatin1(entry));
    cbMoSeries->setItemText(0, GetFormMsg(this, 302, QString::fromLatin1(kMotorSeries[0])));
    sgMotor = grid(gbMotorInf, "sgMotor", 2, kMotorRows);
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("BitBtn1"));

    auto* motor = new QVBoxLayout(gbMotorInf);
    motor->addWidget(cbMoSeries);
    motor->addWidget(sgMotor, 1);
    fitMotorGrid();
    auto* left = new QVBoxLayout;
    left->addWidget(sgPort);
    left->addWidget(sgModelInf);
    left->addStretch(1);
    left->addWidget(help, 0, Qt::AlignLeft);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addWidget(gbMotorInf, 1);

    // A series the user picks while the activation's read is on its way is shown after the series
    // that read chose, so the user's choice stands.
    connect(cbMoSeries, &QComboBox::activated, this, [this] { activationRead_->afterRead([this] { cbMoSeriesChange(); }); });
    connect(cbMoSeries, &QComboBox::editTextChanged, this, [this](const QString&) {
        activationRead_->afterRead([this] {
            // Typed text names no entry of the list: the values then come from no series.
            if (cbMoSeries->findText(cbMoSeries->currentText()) < 0)
                cbMoSeriesChange();
        });
    });
    connect(help, &QPushButton::clicked, this, [] { DiagShowHelp(kHelpId); });
    activationRead_ = new ActivationRead(this, kLockOwner, drive_, [this](const DriveJobs::Outcome& o) { driveRead(o); });
    auto* activation = new FormActivation(this, [this] { FormActivate(); });
    activation->setLanguageStep([this] { Relabel(); });
    // Sized at opening for the texts of the language shown, not only from its activation on.
    LoadCaptions(this);
}

int TSysInf_F::SeriesEntryOf(int motorType)
{
    switch (motorType) {
    case 8: return 1;
    case 16: return 2;
    case 80: return 3;
    case 28: return 4;
    case 40: return 5;
    case 48: return 6;
    case 41: return 7;
    case 45: return 8;
    default: return 0;
    }
}

QString TSysInf_F::DeviceName(std::uint32_t id)
{
    switch (id) {
    case 0x00030001: return QStringLiteral("Torvel-A");
    case 0x00030002: return QStringLiteral("Torvel-B");
    case 0x00030003: return QStringLiteral("Torvel-C");
    case 0x00030800:
    case 0x00030801: return GetFormMsg(QStringLiteral("SysInf_F"), 303, QStringLiteral("Keypad"));
    default: return GetFormMsg(QStringLiteral("SysInf_F"), 300, QStringLiteral("Unknown Device"));
    }
}

QString TSysInf_F::VersionText(std::int16_t version) { return QString::number(version * 0.001, 'g', 15); }

QString TSysInf_F::BaudText(int code)
{
    const auto& hook = diagHooks().baudText;
    QString text = hook ? hook(code) : QString();
    if (text.isEmpty() && code >= 0 && code <= 7)
        text = QString::number(code) + " : " + QString::number(BaudOfCode(code));
    return text;
}

void TSysInf_F::setCell(QTableWidget* g, int col, int row, const QString& text)
{
    SetGridCellText(g, col, row, text);
}

void TSysInf_F::fillPortGrid()
{
    sgPort->setColumnWidth(0, 80);
    sgPort->setColumnWidth(1, 190);
    sgPort->setFixedWidth(2 + sgPort->showGrid() * (sgPort->columnCount() - 1) + 80 + 190);
    sgPort->setFixedHeight(2 + 22 * sgPort->rowCount());
    setCell(sgPort, 1, 0, GetFormMsg(this, 0, QStringLiteral("Com Port Information")));
    setCell(sgPort, 0, 1, GetFormMsg(this, 1, QStringLiteral("Port : ")));
    setCell(sgPort, 1, 1, "Com" + QString::number(nPort + 1));
    setCell(sgPort, 0, 2, GetFormMsg(this, 2, QStringLiteral("Stataion :")));
    setCell(sgPort, 1, 2, QString::number(nSta));
    setCell(sgPort, 0, 3, GetFormMsg(this, 3, QStringLiteral("Protocol :")));
    const auto& protocol = diagHooks().protocolText;
    setCell(sgPort, 1, 3, protocol ? protocol(nProtocol) : QString::number(nProtocol));
    setCell(sgPort, 0, 4, GetFormMsg(this, 4, QStringLiteral("Baud Rate :")));
    setCell(sgPort, 1, 4, BaudText(nBaud));
    setCell(sgPort, 0, 5, GetFormMsg(this, 5, QStringLiteral("Device")));
}

void TSysInf_F::FormActivate()
{
    LoadCaptions(this);
    Relabel();
    activationRead_->run(driveJob());
}

bool TSysInf_F::driveReading() const { return activationRead_->out(); }

namespace {

// The words of the drive job: what it found, the device id in two words, then for a drive of the
// series its version, inertia class, watt code and motor type.
enum Found : std::uint16_t { kFoundDevice, kFoundModel, kFoundCodesMissing };

} // namespace

void TSysInf_F::driveRead(const DriveJobs::Outcome& o)
{
    DriveFacts facts;
    const bool read = o.status == DriveJobs::Status::Done && o.words.size() >= 3;
    if (read) {
        facts.id = (std::uint32_t(o.words[1]) << 16) | o.words[2];
        facts.codesMissing = o.words[0] == kFoundCodesMissing;
        if (o.words[0] == kFoundModel && o.words.size() == 7) {
            facts.version = std::int16_t(o.words[3]);
            facts.inertia = std::int16_t(o.words[4]);
            facts.watt = std::int16_t(o.words[5]);
            facts.motor = std::int16_t(o.words[6]);
            // A window that had no drive yet works with the drive of the series that answered.
            if (!drive_.bound() && o.drive.known())
                drive_.drive = o.drive;
        }
    }
    const bool shown = read && !facts.codesMissing;
    // Without its codes file the drive cannot be asked for its model: say so rather than call a
    // drive that answered "Un-connected".
    device_ = shown                           ? Device::Answered
              : facts.codesMissing            ? Device::CodesMissing
              : o.status == DriveJobs::Status::Another ? Device::Another
                                              : Device::Silent;
    deviceId_ = facts.id;
    Relabel();
    if (shown)
        showModel(facts);
    else
        for (int r = 1; r <= 3; ++r)
            setCell(sgModelInf, 1, r, kNoModel);
}

void TSysInf_F::Relabel()
{
    fillPortGrid();
    setCell(sgModelInf, 1, 0, GetFormMsg(this, 7, QStringLiteral("Model Information")));
    setCell(sgModelInf, 0, 1, GetFormMsg(this, 8, QStringLiteral("Drive Firware Version")));
    setCell(sgModelInf, 0, 2, GetFormMsg(this, 9, QStringLiteral("Drive Model")));
    setCell(sgModelInf, 0, 3, GetFormMsg(this, 10, QStringLiteral("Motor Model")));
    for (int r = 0; r < kMotorRows; ++r)
        setCell(sgMotor, 0, r, GetSysMsg(QStringLiteral("Motor Inf"), r + 1, kNoValue));
    cbMoSeries->setItemText(0, GetFormMsg(this, 302, QString::fromLatin1(kMotorSeries[0])));
    fitMotorGrid();
    switch (device_) {
    case Device::NotAsked: break;
    case Device::Answered: setCell(sgPort, 1, 5, DeviceName(deviceId_)); break;
    case Device::CodesMissing:
        setCell(sgPort, 1, 5, GetFormMsg(this, 301, QStringLiteral("DriveCodes.ini missing")));
        break;
    case Device::Silent: setCell(sgPort, 1, 5, GetFormMsg(this, 6, QStringLiteral("Un-connected"))); break;
    case Device::Another:
        setCell(sgPort, 1, 5, GetFormMsg(this, 304, QStringLiteral("Another drive answers")));
        break;
    }
}

// The rating registers answer only while P2-08 is unlocked; the closing code follows them, and
// again the motor type, and the unlock is shut on every way out.
DriveJobs::Job TSysInf_F::driveJob() const
{
    return [codes = codes_, clock = &clock_]() -> std::vector<std::uint16_t> {
        const std::uint32_t id = ReadDriveId();
        std::vector<std::uint16_t> words{kFoundDevice, std::uint16_t(id >> 16), std::uint16_t(id & 0xFFFF)};
        if (id != kTorvelBDriveId)
            return words;
        const auto station = std::uint8_t(nSta.load());
        P208Unlock unlock(DriveComm, station, P208Unlock::Opening::BothCodes, P208Unlock::Closing::ClosingCode, codes);
        if (!unlock.hasCodes()) {
            words[0] = kFoundCodesMissing;
            return words;
        }
        words[0] = kFoundModel;
        words.push_back(ReadDriveReg(kVersionRegister));
        if (!unlock.open())
            ThrowDriveFailure(true);
        std::uint16_t rating[2] = {};
        ReadDriveRegs(kRatingRegister, rating, 2);
        words.insert(words.end(), {rating[0], rating[1]});
        if (!unlock.close())
            ThrowDriveFailure(true);
        clock->sleepMs(kPauseMs);
        WriteDriveReg(kMonitorRegister, kMotorTypeItem);
        clock->sleepMs(kPauseMs);
        words.push_back(ReadDriveReg(kMonitorRegister));
        if (!unlock.close())
            ThrowDriveFailure(true);
        return words;
    };
}

void TSysInf_F::showModel(const DriveFacts& facts)
{
    if (facts.id != kTorvelBDriveId) {
        for (int r = 1; r <= 3; ++r)
            setCell(sgModelInf, 1, r, kNoModel);
        return;
    }
    const DiagHooks& h = diagHooks();
    setCell(sgModelInf, 1, 1, VersionText(facts.version));
    if (facts.version > kOldSchemeLastVersion) {
        setCell(sgModelInf, 1, 2, h.driveTypeText ? h.driveTypeText(facts.inertia, facts.watt) : QString());
        setCell(sgModelInf, 1, 3, h.motorTypeText ? h.motorTypeText(facts.motor) : QString());
        SelectMotorSeries(facts.motor);
    } else {
        // The old rating scheme: the first word is the watt model, the second the inertia.
        setCell(sgModelInf, 1, 2,
                (h.wattModelText ? h.wattModelText(facts.inertia) : QString()) + " - " +
                    (h.inertiaText ? h.inertiaText(facts.watt) : QString()));
        setCell(sgModelInf, 1, 3, QStringLiteral("  "));
    }
}

void TSysInf_F::SelectMotorSeries(int motorType)
{
    cbMoSeries->setCurrentIndex(SeriesEntryOf(motorType));
    cbMoSeriesChange();
}

void TSysInf_F::cbMoSeriesChange()
{
    // Text typed into the box that is none of the entries chooses no entry (-1).
    const int entry = cbMoSeries->findText(cbMoSeries->currentText(), Qt::MatchExactly);
    for (int r = 0; r < kMotorRows; ++r) {
        setCell(sgMotor, 0, r, GetSysMsg(QStringLiteral("Motor Inf"), r + 1, kNoValue));
        setCell(sgMotor, 1, r, GetSysMsgNoLang(QStringLiteral("Motor Inf Value"), entry * 100 + r + 1, kNoValue));
    }
    fitMotorGrid();
}

// The motor table's columns are as wide as their longest text in the language shown (at least the
// designed 180 and 150), and the table claims the room for both, so no label is cut whether or
// not a drive was read.
void TSysInf_F::fitMotorGrid()
{
    constexpr int kDesigned[] = {180, 150};
    int width = 2 * sgMotor->frameWidth() + sgMotor->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < 2; ++c) {
        sgMotor->resizeColumnToContents(c);
        sgMotor->setColumnWidth(c, std::max(kDesigned[c], sgMotor->columnWidth(c)));
        width += sgMotor->columnWidth(c);
    }
    sgMotor->setMinimumWidth(width);
}

void TSysInf_F::closeEvent(QCloseEvent* e)
{
    bSysInfOpen = false;
    // A read queued for the window does not run once it has gone.
    DriveJobs::cancelFor(this);
    e->accept();
}
