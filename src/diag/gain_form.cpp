/*
 * Builds and runs the tuning window's off-line side. It computes gains from bandwidth, inertia
 * ratio and rigidity into the Calculation column and nCalGain, reads the drive's gains into the In
 * Drive column and nDrvGain, copies one column into the other, and downloads the edits with a
 * read-back check. The handlers reach the drive under a PortLockHold owned by kGainOwner and a
 * WindowExchanges bound to drive_. After a fault, gainsReread_ reads again on the worker through
 * gainsJob and hands the words to gainsArrived. Both arrays share the GainIndex layout, and every
 * column refill swaps its panels' colour.
 */
#include "gain_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "diag_log.h"
#include "drive_releases.h"
#include "form_activation.h"
#include "gain_calc.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "number_text.h"
#include "drive_regs.h"
#include "port_lock.h"
#include "prompter.h"
#include "text_services.h"
#include "tick_timer.h"
#include "write_report.h"

// Indices 1, 3 and 5 are filled only by the seven-register read from P2-00. A download carries
// them through unchanged, and no row shows or writes them.
std::array<std::uint16_t, 12> nDrvGain{};
std::array<std::uint16_t, 12> nCalGain{};

namespace {

// One owner tag serves the port lock, the owed releases and the re-read. The help id has the same
// value but is only passed to showHelp.
constexpr int kGainOwner = 0x202;
constexpr int kHelpId = 0x202;
// Index of each parameter in nDrvGain / nCalGain.
enum GainIndex { G2_00 = 0, G2_02 = 2, G2_04 = 4, G2_06 = 6, G2_23 = 7, G2_24 = 8, G2_25 = 9, G2_26 = 10, G1_37 = 11 };
// Each address is the group times 0x100 plus the parameter number in decimal: P2-23 is 0x0200 + 23
// = 0x0217, and P1-37 is 0x0100 + 37 = 0x0125.
constexpr std::uint16_t kP1_37 = 0x0125, kP2_00 = 0x0200, kP2_02 = 0x0202, kP2_04 = 0x0204, kP2_06 = 0x0206,
                        kP2_23 = 0x0217, kP2_31 = 0x021F, kP2_32 = 0x0220;

// Each refill of a column swaps its colour, so that a refill with equal values is still seen.
bool calRed = false;
bool drvRed = false;

// Sets the flag's colour on every edit and label inside panel, then flips the flag. With the flag
// starting false, the first fill is blue and the next is red.
void paintPanel(QWidget* panel, bool& red)
{
    panel->setStyleSheet(red ? QStringLiteral("QLineEdit, QLabel { color: red; }")
                             : QStringLiteral("QLineEdit, QLabel { color: blue; }"));
    red = !red;
}

QLineEdit* edit(QWidget* parent, const char* name, const QString& text = {})
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// A read-only cell of the In Drive column: a framed, right-aligned label at least 70 pixels wide.
QLabel* driveText(QWidget* parent, const char* name)
{
    auto* l = label(parent, name, QString());
    l->setFrameShape(QFrame::StyledPanel);
    l->setMinimumWidth(70);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// Shows a register word as a signed 16-bit number, so 65535 reads as -1 and 32768 as -32768.
QString signedText(std::uint16_t w) { return QString::number(std::int16_t(w)); }

} // namespace

TGain_F::TGain_F(GainChoices choices, QWidget* parent) : QWidget(parent), choices_(std::move(choices))
{
    // Any std::exception during construction is shown with errno and its strerror text instead of
    // leaving the constructor. The steps after the throwing one are then not run.
    try {
        setObjectName(QStringLiteral("Gain_F"));
        // The activation object takes the window as its QObject parent, so it is destroyed with
        // the window.
        auto* activation = new FormActivation(this, [this] { FormActivate(); });
        activation->setLanguageStep([this] { Relabel(); });
        setWindowTitle(QStringLiteral("Auto Controller Computation  for Torv-B "));
        auto* top = new QVBoxLayout(this);
        pgctlMethod = new QTabWidget(this);
        pgctlMethod->setObjectName(QStringLiteral("pgctlMethod"));
        auto* off = new QWidget;
        off->setObjectName(QStringLiteral("tabOff_Line"));
        auto* on = new QWidget;
        on->setObjectName(QStringLiteral("tabOn_Line"));
        pgctlMethod->addTab(off, QStringLiteral("Off - line Computation"));
        pgctlMethod->addTab(on, QStringLiteral("On - line Auto Tuning"));
        // The pages are built before the connects and the cbxRigid default below, which use their
        // widgets.
        buildOffLinePage(off);
        buildOnLinePage(on);
        top->addWidget(pgctlMethod);
        auto* result = new QWidget(this);
        buildResultBox(result);
        top->addWidget(result);
        auto* buttons = new QHBoxLayout;
        bbCompute = new QPushButton(QStringLiteral("Compute"), this);
        bbCompute->setObjectName(QStringLiteral("bbCompute"));
        bbCompute->setDefault(true);
        BitBtn1 = new QPushButton(QStringLiteral("Help"), this);
        BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
        ProgressBarTune = new QProgressBar(this);
        ProgressBarTune->setObjectName(QStringLiteral("ProgressBarTune"));
        ProgressBarTune->setTextVisible(false);
        ProgressBarTune->hide();
        Label5 = label(this, "Label5", QString());
        Label5->hide();
        buttons->addWidget(bbCompute);
        buttons->addWidget(ProgressBarTune, 1);
        buttons->addStretch();
        buttons->addWidget(BitBtn1);
        top->addLayout(buttons);
        tmrWaitTuneOK = new QTimer(this);
        tmrWaitTuneOK->setObjectName(QStringLiteral("tmrWaitTuneOK"));
        tmrWaitTuneOK->setInterval(250);

        connect(bbCompute, &QPushButton::clicked, this, &TGain_F::bbComputeClick);
        connect(BitBtn1, &QPushButton::clicked, this, [this] {
            if (choices_.showHelp)
                choices_.showHelp(kHelpId);
        });
        connect(tmrWaitTuneOK, &QTimer::timeout, this, &TGain_F::tmrWaitTuneOKTimer);
        connect(pgctlMethod, &QTabWidget::currentChanged, this, &TGain_F::pgctlMethodChange);
        // The re-read job is built once here. Its answer goes through gainsArrived, the same way
        // an upload's words do.
        gainsReread_ = new DriveReread(this, kGainOwner, drive_, gainsJob(),
                                       [this](const std::vector<std::uint16_t>& words) { gainsArrived(words); });

        // Index 6 is rigidity "1". With the defaults of 100 Hz and ratio 4, Compute gives P1-37
        // 40, P2-00 157, P2-02 50, P2-04 628, P2-25 10000/600 = 16, and 100 for both P2-26 and
        // P2-06.
        cbxRigid->setCurrentIndex(6);
        pgctlMethod->setCurrentIndex(0);
        move(10, 10);
        // A new window starts with no gains read or computed, even though both arrays outlive
        // every window.
        nDrvGain.fill(0);
        nCalGain.fill(0);
        // The window shows the user's language from the start, before its first activation.
        LoadCaptions(this);
        UpdateComputeButton();
    } catch (const std::exception&) {
        const int e = errno;
        prompter().error(this, QStringLiteral("Gain Form init. fail!\nGetLastError()=") + QString::number(e) + ':'
                                   + QString::fromLocal8Bit(std::strerror(e)));
    }
}

TGain_F::~TGain_F() = default;

void TGain_F::buildOffLinePage(QWidget* page)
{
    auto* g = new QGridLayout(page);
    edBW = edit(page, "edBW", QStringLiteral("100"));
    edJ_Ratio = edit(page, "edJ_Ratio", QStringLiteral("4"));
    cbxRigid = new QComboBox(page);
    cbxRigid->setObjectName(QStringLiteral("cbxRigid"));
    // The combo is editable, so any rigidity can be typed; ComputeGainsFromTexts accepts it only
    // within 0..20.
    cbxRigid->setEditable(true);
    cbxRigid->addItems({"0", "0.125", "0.25", "0.375", "0.5", "0.75", "1", "1.5", "2", "2.5", "3", "3.5", "4"});
    g->addWidget(label(page, "lbBW", QStringLiteral("Bandwith:")), 0, 0);
    g->addWidget(edBW, 0, 1);
    g->addWidget(label(page, "lbBWUnit", QStringLiteral("Hz")), 0, 2);
    g->addWidget(label(page, "lbJ", QStringLiteral("Ratio of inertia:")), 1, 0);
    g->addWidget(edJ_Ratio, 1, 1);
    g->addWidget(label(page, "lbRigid", QStringLiteral("Rigid Holding:")), 2, 0);
    g->addWidget(cbxRigid, 2, 1);
    g->addWidget(label(page, "lbRigidUnit", QStringLiteral("x1")), 2, 2);
    g->addWidget(label(page, "lbMax", QStringLiteral("max :")), 3, 0);
    // This label stays empty until a Compute succeeds.
    st_r_max = label(page, "st_r_max", QString());
    g->addWidget(st_r_max, 3, 1);
    g->setColumnStretch(3, 1);
}

void TGain_F::buildResultBox(QWidget* box)
{
    auto* g = new QGridLayout(box);
    g->addWidget(label(box, "lbCalc", QStringLiteral("Calculation")), 0, 1);
    g->addWidget(label(box, "lbInDrive", QStringLiteral("In Drive")), 0, 3);
    pnlCompute = new QFrame(box);
    pnlCompute->setObjectName(QStringLiteral("pnlCompute"));
    auto* notch = new QFrame(box);
    notch->setObjectName(QStringLiteral("pnlNotch"));
    pnlUpload = new QFrame(box);
    pnlUpload->setObjectName(QStringLiteral("pnlUpload"));
    pnlUpload2 = new QFrame(box);
    pnlUpload2->setObjectName(QStringLiteral("pnlUpload2"));
    auto* calc = new QVBoxLayout(pnlCompute);
    auto* calcNotch = new QVBoxLayout(notch);
    auto* drv = new QVBoxLayout(pnlUpload);
    auto* drvNotch = new QVBoxLayout(pnlUpload2);
    for (auto* l : {calc, calcNotch, drv, drvNotch})
        l->setContentsMargins(0, 0, 0, 0);
    auto* names = new QVBoxLayout;
    auto* notes = new QVBoxLayout;
    struct Row {
        const char* name;
        QLineEdit** ed;
        const char* edName;
        QLabel** st;
        const char* stName;
        const char* note;
        bool isNotch;
    };
    // Rows marked isNotch go into the lower panels. Each row stores its new edit and drive label
    // through pointers to the fields, so this one loop creates and assigns all eighteen widgets.
    const Row rows[] = {
        {"P1-37", &edP1_37, "edP1_37", &stC1_37, "stC1_37", "x 0.1", false},
        {"P2-00", &edP2_00, "edP2_00", &stC2_00, "stC2_00", "", false},
        {"P2-02", &edP2_02, "edP2_02", &stC2_02, "stC2_02", "", false},
        {"P2-04", &edP2_04, "edP2_04", &stC2_04, "stC2_04", "", false},
        {"P2-06", &edP2_06, "edP2_06", &stC2_06, "stC2_06", "", false},
        {"P2-25", &edP2_25, "edP2_25", &stC2_25, "stC2_25", "", false},
        {"P2-26", &edP2_26, "edP2_26", &stC2_26, "stC2_26", "", false},
        {"P2-23", &edP2_23, "edP2_23", &stC2_23, "stC2_23", "Hz ( 0 ~ 1000 )", true},
        {"P2-24", &edP2_24, "edP2_24", &stC2_24, "stC2_24", "dB ( 0 ~ 32    )", true},
    };
    // Every column has the same rows, so each row's name, edit, drive value and note line up.
    const int rowHeight = QLineEdit().sizeHint().height();
    constexpr int kSpacing = 6;
    for (auto* l : {calc, calcNotch, drv, drvNotch, names, notes})
        l->setSpacing(kSpacing);
    for (const Row& r : rows) {
        QWidget* calcPanel = r.isNotch ? notch : pnlCompute;
        QWidget* drvPanel = r.isNotch ? pnlUpload2 : pnlUpload;
        *r.ed = edit(calcPanel, r.edName);
        *r.st = driveText(drvPanel, r.stName);
        auto* name = new QLabel(QString::fromLatin1(r.name), box);
        auto* note = new QLabel(QString::fromLatin1(r.note), box);
        for (QWidget* w : std::initializer_list<QWidget*>{*r.ed, *r.st, name, note})
            w->setFixedHeight(rowHeight);
        (r.isNotch ? calcNotch : calc)->addWidget(*r.ed);
        (r.isNotch ? drvNotch : drv)->addWidget(*r.st);
        names->addWidget(name);
        notes->addWidget(note);
        // pnlCompute and the notch panel are stacked with kSpacing between them. The name and note
        // columns add the same gap after the last upper row, P2-26, so that they stay level with
        // both panels.
        if (std::string_view(r.name) == "P2-26") {
            names->addSpacing(kSpacing);
            notes->addSpacing(kSpacing);
        }
    }
    // Default notch entries; a download writes them together with the other edits.
    edP2_23->setText(QStringLiteral("1000"));
    edP2_24->setText(QStringLiteral("0"));
    auto* calcCol = new QVBoxLayout;
    calcCol->setSpacing(kSpacing);
    calcCol->addWidget(pnlCompute);
    calcCol->addWidget(notch);
    auto* drvCol = new QVBoxLayout;
    drvCol->setSpacing(kSpacing);
    drvCol->addWidget(pnlUpload);
    drvCol->addWidget(pnlUpload2);
    auto* mid = new QVBoxLayout;
    bbImport = new QPushButton(QStringLiteral("<<="), box);
    bbImport->setObjectName(QStringLiteral("bbImport"));
    bbDownload = new QPushButton(QStringLiteral("=>>"), box);
    bbDownload->setObjectName(QStringLiteral("bbDownload"));
    bbUpload = new QPushButton(QStringLiteral("Upload"), box);
    bbUpload->setObjectName(QStringLiteral("bbUpload"));
    mid->addStretch();
    mid->addWidget(bbImport);
    mid->addWidget(bbDownload);
    mid->addWidget(bbUpload);
    mid->addStretch();
    // Grid columns: 0 names, 1 calculation panels, 2 copy buttons, 3 drive panels, 4 notes.
    g->addLayout(names, 1, 0, Qt::AlignTop);
    g->addLayout(calcCol, 1, 1, Qt::AlignTop);
    g->addLayout(mid, 1, 2);
    g->addLayout(drvCol, 1, 3, Qt::AlignTop);
    g->addLayout(notes, 1, 4, Qt::AlignTop);
    auto* bwRow = new QHBoxLayout;
    bwRow->addWidget(label(box, "lbBWDrv", QStringLiteral("B.W.")));
    stBW = driveText(box, "stBW");
    bwRow->addWidget(stBW);
    bwRow->addWidget(label(box, "lbBWDrvUnit", QStringLiteral("Hz")));
    bwRow->addStretch();
    // The bandwidth row spans the drive and note columns, under the In Drive panels.
    g->addLayout(bwRow, 2, 3, 1, 2);
    connect(bbUpload, &QPushButton::clicked, this, &TGain_F::bbUploadClick);
    connect(bbImport, &QPushButton::clicked, this, &TGain_F::bbImportClick);
    connect(bbDownload, &QPushButton::clicked, this, &TGain_F::bbDownloadClick);
}

QString TGain_F::msg(int number, const char* def) const { return GetFormMsg(this, number, QString::fromUtf8(def)); }

// Without an injected clock, the steady clock is used, for example for the 200 ms pause in
// ensureManualMode.
torvel::Clock& TGain_F::clock() const { return choices_.clock ? *choices_.clock : torvel::steadyClock(); }

void TGain_F::Relabel()
{
    UpdateComputeButton();
    nameBandwidths();
}

// Captions are reloaded on every activation. While bOnLine is false, the window goes back to the
// off-line page with nGainPage 0, and the tab is switched only when it is not already current.
void TGain_F::FormActivate()
{
    LoadCaptions(this);
    Relabel();
    if (!bOnLine && pgctlMethod->currentIndex() != 0) {
        nGainPage = 0;
        pgctlMethod->setCurrentIndex(0);
    } else if (!bOnLine) {
        nGainPage = 0;
    }
}

void TGain_F::closeEvent(QCloseEvent* e)
{
    // A run in the drive goes on; AutoTuning stays set so that the scope stays blocked and the
    // next tuning window offers its stop, until the drive takes the call-off it may be owed.
    tmrWaitTuneOK->stop();
    bGainOpen = false;
    // A round queued for the window does not run once it has gone.
    DriveJobs::cancelFor(this);
    // The call-off is left behind only when a run is flagged and this window's stop was not taken
    // by the drive.
    if (AutoTuning && stopNotTaken_)
        leaveCallOffDue();
    e->accept();
}

void TGain_F::leaveCallOffDue()
{
    // The user asked the run to stop and its drive did not take it: without the window the call-off
    // is due to that drive, given to it now or whenever it answers again, and told as what it
    // still holds.
    stopNotTaken_ = false;
    // The call-off is registered against the drive the window worked with, and then offered at
    // once under kGainOwner. The returned Untaken describes what was not given.
    DriveReleases& owed = DriveReleases::instance();
    owed.due(drive_.drive, DriveReleases::Kind::TuningCallOff);
    const DriveReleases::Untaken untaken = owed.deliverNow(kGainOwner);
    // While another drive answers in its place the owner of debts tells the user once.
    if (untaken.empty() || (untaken.another && untaken.refused.empty()))
        return;
    const QString text = owed.untakenText(untaken, drive_.drive, DriveReleases::Words::Changes);
    Add2Inf(text);
    // At the program's end the log keeps it and the end lists what is still owed: no box waits.
    if (!bProgramEnding)
        prompter().warn(this, text);
}

// The text also stays in sErrMsg after the box is closed.
void TGain_F::fail(const QString& text)
{
    sErrMsg = text;
    prompter().error(this, text);
}

// Page 0 always shows Compute. On the tuning page the text follows AutoTuning, so this must be
// called again whenever nGainPage or AutoTuning changes.
void TGain_F::UpdateComputeButton()
{
    if (nGainPage == 0) {
        bbCompute->setText(msg(5, "Compute"));
        bbCompute->setStyleSheet(QStringLiteral("color: blue;"));
    } else if (AutoTuning) {
        bbCompute->setText(msg(6, "Stop Tuning"));
        bbCompute->setStyleSheet(QStringLiteral("color: red;"));
    } else {
        bbCompute->setText(msg(7, "Start Tuning"));
        bbCompute->setStyleSheet(QStringLiteral("color: navy;"));
    }
}

// nGainPage chooses the action: 1 starts or stops a run with the progress bar shown, and any other
// value computes off-line with the bar hidden.
void TGain_F::bbComputeClick()
{
    if (nGainPage == 1) {
        ProgressBarTune->show();
        StartStopTuning();
    } else {
        ProgressBarTune->hide();
        ComputeGains();
    }
}

// A refused entry ends the computation here, leaving the edits and nCalGain untouched. On success,
// nCalGain and the upper Calculation edits are set together, and the notch edits P2-23 and P2-24
// are kept.
void TGain_F::ComputeGains()
{
    GainSet g;
    try {
        g = ComputeGainsFromTexts(edBW->text(), edJ_Ratio->text(), cbxRigid->currentText());
    } catch (const TextError& e) {
        fail(e.text());
        return;
    }
    // The shown maximum is always the cap itself, whether or not this result reached it.
    st_r_max->setText(QString::number(kRigidCap));
    nCalGain[G1_37] = g.p1_37;
    nCalGain[G2_00] = g.p2_00;
    nCalGain[G2_02] = g.p2_02;
    nCalGain[G2_04] = g.p2_04;
    nCalGain[G2_06] = g.p2_06;
    nCalGain[G2_25] = g.p2_25;
    nCalGain[G2_26] = g.p2_26;
    // The colour swaps even when the new values equal the old ones, so the user sees that a refill
    // happened.
    switchCalColour();
    edP1_37->setText(signedText(g.p1_37));
    edP2_00->setText(signedText(g.p2_00));
    edP2_02->setText(signedText(g.p2_02));
    edP2_04->setText(signedText(g.p2_04));
    edP2_06->setText(signedText(g.p2_06));
    edP2_25->setText(signedText(g.p2_25));
    edP2_26->setText(signedText(g.p2_26));
}

void TGain_F::switchCalColour() { paintPanel(pnlCompute, calRed); }

// Both drive panels are painted from the same flag value. The local copy takes the first paint's
// flip and drvRed takes the second, so drvRed flips once per refill.
void TGain_F::switchDrvColour()
{
    bool red = drvRed;
    paintPanel(pnlUpload, red);
    paintPanel(pnlUpload2, drvRed);
}

// Three reads fill the layout: P1-37 into index 11, the seven words P2-00..P2-06 into indices
// 0..6, and the four words P2-23..P2-26 into indices 7..10. A failure in any read is left to the
// caller.
void TGain_F::readDriveGains()
{
    ReadDriveRegs(kP1_37, &nDrvGain[G1_37], 1);
    ReadDriveRegs(kP2_00, &nDrvGain[0], 7);
    ReadDriveRegs(kP2_23, &nDrvGain[G2_23], 4);
}

void TGain_F::showDriveColumn()
{
    stC1_37->setText(signedText(nDrvGain[G1_37]));
    stC2_00->setText(signedText(nDrvGain[G2_00]));
    stC2_02->setText(signedText(nDrvGain[G2_02]));
    stC2_04->setText(signedText(nDrvGain[G2_04]));
    stC2_06->setText(signedText(nDrvGain[G2_06]));
    stC2_23->setText(signedText(nDrvGain[G2_23]));
    stC2_24->setText(signedText(nDrvGain[G2_24]));
    stC2_25->setText(signedText(nDrvGain[G2_25]));
    stC2_26->setText(signedText(nDrvGain[G2_26]));
}

// Reads under the port lock, then passes the same 13-word layout as gainsJob to gainsArrived, so
// an upload and a re-read fill the column alike.
void TGain_F::bbUploadClick()
{
    std::uint16_t p2_31 = 0;
    try {
        PortLockHold hold(kGainOwner, PortLockHold::Refusal::Throw);
        WindowExchanges exchanges(drive_);
        // Gains of another family's drive sit in unrelated registers.
        CheckTorvBDrive(msg(12, "Not Torv-B Drv, Can't Read !"));
        exchanges.keep();
        readDriveGains();
        p2_31 = ReadDriveReg(kP2_31);
    } catch (const TextError& e) {
        fail(e.text());
        return;
    }
    std::vector<std::uint16_t> words(nDrvGain.begin(), nDrvGain.end());
    words.push_back(p2_31);
    gainsArrived(words);
}

// The job fills its own 13-word vector, never nDrvGain: the layout of readDriveGains, with P2-31
// as the last word. gainsArrived copies it in on the GUI thread.
DriveJobs::Job TGain_F::gainsJob() const
{
    // Made here, on the GUI thread: the job only reads the drive.
    const QString refusal = msg(12, "Not Torv-B Drv, Can't Read !");
    return [refusal] {
        std::vector<std::uint16_t> w(nDrvGain.size() + 1);
        CheckTorvBDrive(refusal);
        ReadDriveRegs(kP1_37, &w[G1_37], 1);
        ReadDriveRegs(kP2_00, &w[0], 7);
        ReadDriveRegs(kP2_23, &w[G2_23], 4);
        w.back() = ReadDriveReg(kP2_31);
        return w;
    };
}

// True while either the gain re-read or the run's call-off is still waiting for the drive.
bool TGain_F::driveColumnOwed() const { return gainsReread_->owed() || runCallOff_->owed(); }

// Marks all nine drive labels as unknown. nDrvGain itself is left as it was.
void TGain_F::driveColumnUnknown()
{
    for (QLabel* st : {stC1_37, stC2_00, stC2_02, stC2_04, stC2_06, stC2_23, stC2_24, stC2_25, stC2_26})
        st->setText(kDriveValueUnknown);
}

// What "In Drive" shows of the drive: the gains by their index and P2-31, as the upload reads them.
void TGain_F::gainsArrived(const std::vector<std::uint16_t>& words)
{
    // A vector shorter than 13 words is dropped without cancelling the re-read.
    if (words.size() < nDrvGain.size() + 1)
        return;
    // Read now: an earlier fault's reading again is no longer owed.
    gainsReread_->cancel();
    std::copy(words.begin(), words.begin() + std::ptrdiff_t(nDrvGain.size()), nDrvGain.begin());
    const std::uint16_t p2_31 = words.back();
    switchDrvColour();
    showDriveColumn();
    // P2-31 selects its entry when it is below the list's size; any larger value clears the
    // selection with index -1.
    cbxP2_31->setCurrentIndex(p2_31 < cbxP2_31->count() ? int(p2_31) : -1);
    // The bandwidth is read from P2-04 as a signed value: 628 gives 628/6.28 + 0.1 = 100.1,
    // rounded to 100.
    if (!stC2_04->text().isEmpty())
        stBW->setText(QString::number(UploadBandwidth(std::int16_t(nDrvGain[G2_04]))));
}

// Copies texts, not numbers. nCalGain is left as it was, and a download parses the edits again, so
// the shown texts are what gets written.
void TGain_F::bbImportClick()
{
    switchCalColour();
    const std::pair<QLabel*, QLineEdit*> pairs[] = {
        {stC1_37, edP1_37}, {stC2_00, edP2_00}, {stC2_02, edP2_02}, {stC2_04, edP2_04}, {stC2_06, edP2_06},
        {stC2_23, edP2_23}, {stC2_24, edP2_24}, {stC2_25, edP2_25}, {stC2_26, edP2_26},
    };
    for (const auto& [from, to] : pairs)
        to->setText(from->text());
}

// Loops until the units digit of P2-32 reads 0. Each pass asks the user, writes the value with
// that digit cleared (12 becomes 10, 7 becomes 0), waits 200 ms and reads again. A drive that
// keeps the digit is therefore asked again. A missing askManualMode callback counts as a refusal.
void TGain_F::ensureManualMode()
{
    for (;;) {
        const std::uint16_t p232 = ReadDriveReg(kP2_32);
        if (UnitsDigit(p232) == 0)
            return;
        const bool yes = choices_.askManualMode && choices_.askManualMode(this);
        if (!yes)
            throw TextError(msg(16, "Set Manual to download values!"));
        WriteDriveReg(kP2_32, WithUnitsDigit(p232, 0));
        BusyDelay(200, clock());
    }
}

// A TextError from download is shown under the abort heading and kept in sErrMsg. Such errors
// include a refused entry, manual mode declined, a failed write and a verify mismatch.
void TGain_F::bbDownloadClick()
{
    try {
        download();
    } catch (const TextError& e) {
        const QString text = msg(1, "Download Abort !") + QStringLiteral("\n\n") + e.text();
        fail(text);
    }
}

void TGain_F::download()
{
    PortLockHold hold(kGainOwner, PortLockHold::Refusal::Throw);
    // The boxes below are pauses of the user's: the writes after them go out only once the drive
    // answering has said again that it is the window's.
    WindowExchanges exchanges(drive_, WindowExchanges::Use::Writes);
    // Only a drive of this series is asked, and written, its gains.
    CheckTorvBDrive(msg(12, "Not Torv-B Drv, Can't Read !"));
    exchanges.keep();
    // Answering No returns before any edit is parsed or any register is touched.
    if (!prompter().askYesNo(this, msg(14, "Download to Drive?")))
        return;
    // Every edit is checked before the drive's tuning mode is touched, so that a refused entry
    // leaves the drive as it was.
    const std::pair<QLineEdit*, int> edits[] = {
        {edP1_37, G1_37}, {edP2_00, G2_00}, {edP2_02, G2_02}, {edP2_04, G2_04}, {edP2_06, G2_06},
        {edP2_25, G2_25}, {edP2_26, G2_26}, {edP2_23, G2_23}, {edP2_24, G2_24},
    };
    // The copy starts from nCalGain, so indices 1, 3 and 5 keep their values. nCalGain itself
    // changes only after every edit has parsed and manual mode is set.
    std::array<std::uint16_t, 12> words = nCalGain;
    for (const auto& [e, index] : edits)
        words[std::size_t(index)] = GainEditWord(e->text());
    ensureManualMode();
    nCalGain = words;
    // Shows the truncated bandwidth of the P2-04 edit: 628 gives 100, and 627 gives 99.84, which
    // truncates to 99.
    stBW->setText(QString::number(DownloadBandwidth(StrToIntRange(edP2_04->text(), 65535, -32768))));
    struct Step {
        std::uint16_t address;
        int index;
        QStringList names;  // one register each, the notch block's four in one request
    };
    // The last step writes indices 7..10 as one four-register request. P2-25 and P2-26 therefore
    // go out with the notch values and share that request's outcome.
    const Step steps[] = {
        {kP1_37, G1_37, {"P1-37"}}, {kP2_00, G2_00, {"P2-00"}}, {kP2_02, G2_02, {"P2-02"}},
        {kP2_04, G2_04, {"P2-04"}}, {kP2_06, G2_06, {"P2-06"}},
        {kP2_23, G2_23, {"P2-23", "P2-24", "P2-25", "P2-26"}},
    };
    WriteListOutcome list;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        try {
            if (step.names.size() == 1)
                WriteDriveReg(step.address, nCalGain[std::size_t(step.index)]);
            else
                WriteDriveRegs(step.address, &nCalGain[std::size_t(step.index)], int(step.names.size()));
            // A step's names count as taken only once its write has returned without throwing.
            list.taken << step.names;
        } catch (const DriveError& e) {
            // The list stops at its first failure; the user learns which gains the drive holds now,
            // and "In Drive" shows them once the drive answers.
            // Refused, or kept back by the link (another drive answering): not carried out.
            if (e.kind() == DriveError::Kind::Refused || !e.sent()) {
                list.notTaken << step.names;
            } else {
                list.unanswered << step.names;
                if (e.silent())
                    list.stoppedAt = step.names.front();
            }
            // Every later step is reported as not taken, since none of them was tried.
            for (std::size_t j = i + 1; j < std::size(steps); ++j)
                list.notTaken << steps[j].names;
            hold.release();
            driveColumnUnknown();
            gainsReread_->start();
            // The report is appended to the drive's own error text, and bbDownloadClick puts the
            // abort heading above both.
            throw TextError(e.text() + QStringLiteral("\n\n") + WriteListReport(list));
        }
    }
    try {
        // The read-back refills nDrvGain in place, so the verify below compares it with what was
        // written.
        readDriveGains();
    } catch (const DriveError& e) {
        // Every write was answered: the download was made, only its read-back is missing.
        hold.release();
        driveColumnUnknown();
        gainsReread_->start();
        fail(msg(41, "The values were written to the drive, but reading them back failed. The In Drive column "
                     "shows them once the drive answers.")
             + QStringLiteral("\n\n") + e.text());
        return;
    }
    hold.release();
    // The fresh read now fills the column, so any re-read still owed from an earlier fault is
    // dropped.
    gainsReread_->cancel();
    switchDrvColour();
    showDriveColumn();
    const std::pair<int, const char*> order[] = {
        {G1_37, "P1-37 "}, {G2_00, "P2-00 "}, {G2_02, "P2-02 "}, {G2_04, "P2-04 "}, {G2_06, "P2-06 "},
        {G2_23, "P2-23 "}, {G2_24, "P2-24 "}, {G2_25, "P2-25 "}, {G2_26, "P2-26 "},
    };
    // Compares the nine written gains in list order and throws at the first mismatch with the
    // register named, for example "P2-04 Data Verify Error !". By then the column already shows
    // what the drive holds.
    for (const auto& [index, name] : order)
        if (nDrvGain[std::size_t(index)] != nCalGain[std::size_t(index)])
            throw TextError(QString::fromLatin1(name) + msg(0, "Data Verify Error !"));
}
