/*
 * Builds the parameter wizard window, loads drive values into it from the servo or from a
 * parameter file, and shows them on tabbed pages of edits, radio pairs and function lists. The
 * user's Show Current Values or Open hands the load to the parameter list editor, then Timer1
 * ticks once a second, polling the shared load flags and the editor's progress events until the
 * load is done, has failed or has gone quiet too long. The pages, the mode list and the Write
 * button appear only once the load ends. The same steps run in the other order when the language
 * changes. Controls are created with object names and later found by those names, so a name
 * changed in a builder must change wherever it is looked up. Reports from the drive worker reach
 * the window as custom events, and a close while a write runs is held back until the worker stops.
 */
#include "para_wizard_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <exception>

#include "form_activation.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "para_list_form.h"
#include "para_thread.h"
#include "para_workspace.h"
#include "prompter.h"
#include "scrolled_page.h"
#include "text_services.h"
#include "tick_timer.h"
#include "wizard_drive_worker.h"
#include "worker_thread.h"

namespace {

// Timer1 ticks every second. Without progress, the count goes from 0 to 11 over eleven ticks and
// the twelfth tick fails the load, about twelve seconds after the last report.
constexpr int kLoadTimeoutTicks = 11;
// Waited only when a new editor had to be opened. An editor already open is used at once.
constexpr int kEditorStartMs = 2000;
// Passed unchanged to the help hook.
constexpr int kHelpId = 0x402;
// Default texts of row 0 of the status grid, which stands in for its hidden header. Texts 71 to 75
// replace them in order. There are five, one per grid column.
const char* const kGridHeader[] = {"Parameter", "Original Vals", "Setting Vals", "Write Result", "Reason"};
// Pixel widths of the status grid's five columns, in the same order as the header texts.
constexpr int kGridWidths[] = {80, 80, 98, 105, 251};

} // namespace

// The controls must exist before the codes are assigned and the captions loaded. pcCtlMode is
// hidden until values load. nWizardLang records the language the window was built in, so a later
// switch can be detected. Any exception in this sequence leaves the window partly built but open.
TParaWizard_F::TParaWizard_F(const QString& programFolder, WizardHooks hooks, torvel::Clock& clock)
    : folder_(programFolder), hooks_(std::move(hooks)), clock_(clock)
{
    // The window and every control get object names. Lookups such as findChild and control<T>()
    // find them by these names, so the names are part of how the code works.
    setObjectName(QStringLiteral("ParaWizard_F"));
    auto* activation = new FormActivation(this, [this] { FormActivate(); });
    activation->setLanguageStep([this] { RelabelTexts(); });
    setWindowTitle(QStringLiteral("Parameter Wizard"));
    try {
        // The wizard tables are filled once for the program. A later wizard window finds
        // DIFunctions filled and skips this step.
        if (DIFunctions.empty())
            InitWizardTables();
        buildWindow();
        AssignWizardCodes(WizardParas);
        move(10, 10);
        pcCtlMode->hide();
        // RelabelTexts compares this against nLangSW. A difference means the lists were built in
        // another language and the values must be loaded again.
        nWizardLang = nLangSW;
        LoadCaptions(this);
    } catch (const std::exception&) {
        // The window stays with what was built; the user is told rather than left with a blank.
        const int e = errno;
        // errno was copied just before this, because building the message could change it. The
        // text shows the number and the C library's wording for it.
        prompter().error(this, QStringLiteral("SetUpWizard form init fail!\nGetLastError()=") + QString::number(e)
                                   + ':' + QString::fromLocal8Bit(std::strerror(e)));
    }
}

TParaWizard_F::~TParaWizard_F()
{
    // The window goes while its list goes out (the program's end): the write on the line ends
    // whole, no other follows, and the worker is joined before the link and the texts go.
    joinDriveWorker();
}

// Per-window texts by number. The default is passed along with the number.
QString TParaWizard_F::msg(int number, const QString& def) const { return GetFormMsg(this, number, def); }

void TParaWizard_F::box(const QString& text) { prompter().inform(this, text); }

// Each builder names its widget from a Latin-1 name so it can be found later by that name.
QGroupBox* TParaWizard_F::group(const char* name, const QString& caption, QWidget* parent)
{
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(QString::fromLatin1(name));
    return g;
}

QLineEdit* TParaWizard_F::edit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // The edits hold short numbers. The cap keeps a row from stretching across its group box.
    e->setMaximumWidth(80);
    return e;
}

QLabel* TParaWizard_F::label(const char* name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QRadioButton* TParaWizard_F::radio(const char* name, const QString& text, QWidget* parent)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

// In an exclusive pair, checking one button emits toggled from both, so the handler runs twice per
// switch. It takes no argument and reads checked() itself, so both runs give the same result.
void TParaWizard_F::connectPair(QRadioButton* yes, QRadioButton* no, std::function<void()> handler)
{
    // Checking a button from code runs the handler too, so the edits always follow the Yes button.
    connect(yes, &QRadioButton::toggled, this, [handler] { handler(); });
    connect(no, &QRadioButton::toggled, this, [handler] { handler(); });
}

// A row holds an optional caption, the edit named editName, and a label named rangeName that
// starts empty. Zero margins let the rows stack tightly inside their group box.
QWidget* TParaWizard_F::editRow(QWidget* parent, const QString& caption, const char* editName,
                                const char* rangeName)
{
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    if (!caption.isEmpty())
        l->addWidget(new QLabel(caption, row));
    l->addWidget(edit(editName, row));
    l->addWidget(label(rangeName, QString(), row));
    l->addStretch(1);
    return row;
}

void TParaWizard_F::buildRegs(QGroupBox* box, const char* editPrefix, const char* rangePrefix, const QString& unit)
{
    // This reuses a layout the caller already added, assuming it is a QVBoxLayout. Every caller
    // here adds either a QVBoxLayout or none. Adding rows under the existing widgets keeps the
    // Yes/No radios above the three edits.
    auto* l = box->layout() ? static_cast<QVBoxLayout*>(box->layout()) : new QVBoxLayout(box);
    for (int k = 1; k <= 3; ++k) {
        const QByteArray e = QByteArray(editPrefix) + QByteArray::number(k);
        const QByteArray r = QByteArray(rangePrefix) + QByteArray::number(k);
        // For example, prefixes "edTinP" and "stTinPt" with unit "%" give three rows captioned
        // "1:%", "2:%" and "3:%", holding edits edTinP1 to edTinP3 and labels stTinPt1 to
        // stTinPt3.
        l->addWidget(editRow(box, QString::number(k) + ":" + unit, e.constData(), r.constData()));
    }
}

// The pages are built before the event filters are installed at the end, because edP144, edP145,
// edP115 and Image12 are only created by the position page.
void TParaWizard_F::buildWindow()
{
    // The pages keep the room their controls need: a window made smaller than that (the frame's
    // tiling) scrolls instead of squeezing them.
    QVBoxLayout* top = ScrolledPage(this, QStringLiteral("sbWizard"), QStringLiteral("pnWizard"));
    auto* head = new QHBoxLayout;
    top->addLayout(head);

    gbCtlMode = group("gbCtlMode", QStringLiteral("Control Mode"), this);
    gbCtlMode->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* modeLayout = new QVBoxLayout(gbCtlMode);
    cbCtlMode = new QComboBox(gbCtlMode);
    cbCtlMode->setObjectName(QStringLiteral("cbCtlMode"));
    for (const auto& m : kWizardModes)
        cbCtlMode->addItem(QString::fromUtf8(m.text));
    // No mode is selected until values are loaded. OnParaLoaded picks the mode from the value it
    // reads.
    cbCtlMode->setCurrentIndex(-1);
    cbCtlMode->hide();
    // activated fires only on the user's choice. When OnParaLoaded sets the index from code,
    // cbCtlModeChange does not run.
    connect(cbCtlMode, &QComboBox::activated, this, [this] { cbCtlModeChange(); });
    lbInfo1 = label("lbInfo1", QString(), gbCtlMode);
    lbInfo1->setStyleSheet(QStringLiteral("color: red"));
    ProgressBar1 = new QProgressBar(gbCtlMode);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // The range matches the cap in Timer1Timer, so the bar is full by the tenth silent tick.
    ProgressBar1->setRange(0, 10);
    ProgressBar1->setValue(0);
    modeLayout->addWidget(cbCtlMode);
    modeLayout->addWidget(lbInfo1);
    modeLayout->addWidget(ProgressBar1);
    head->addWidget(gbCtlMode, 1);

    gbBtArea = group("gbBtArea", QString(), this);
    gbBtArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* buttons = new QGridLayout(gbBtArea);
    auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), gbBtArea);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    bbWrite = button("bbWrite", "Write");
    auto* bbGetVals = button("bbGetVals", "Show Current Values");
    auto* bbLoadFromFile = button("bbLoadFromFile", "Open");
    auto* bbSaveCFG = button("bbSaveCFG", "Save");
    auto* help = button("BitBtn1", "Help");
    bbCheck = button("bbCheck", "Check ALL");
    bbCheck->hide();
    cbShowWrittenVals = new QCheckBox(QStringLiteral("Show Written Values"), gbBtArea);
    cbShowWrittenVals->setObjectName(QStringLiteral("cbShowWrittenVals"));
    buttons->addWidget(bbGetVals, 0, 0);
    buttons->addWidget(bbLoadFromFile, 0, 1);
    buttons->addWidget(bbWrite, 0, 2);
    buttons->addWidget(bbSaveCFG, 0, 3);
    buttons->addWidget(help, 0, 4);
    // The check box spans the first two columns of the second row, under Show Current Values and
    // Open.
    buttons->addWidget(cbShowWrittenVals, 1, 0, 1, 2);
    buttons->addWidget(bbCheck, 1, 4);
    connect(bbWrite, &QPushButton::clicked, this, [this] { bbWriteClick(); });
    connect(bbGetVals, &QPushButton::clicked, this, [this] { bbGetValsClick(); });
    connect(bbLoadFromFile, &QPushButton::clicked, this, [this] { bbLoadFromFileClick(); });
    connect(bbSaveCFG, &QPushButton::clicked, this, [this] { bbSaveCFGClick(); });
    connect(help, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(bbCheck, &QPushButton::clicked, this, [this] { actCheckALLExecute(); });
    // The Write Status tab follows this box once a load ends, and also right away on a click.
    connect(cbShowWrittenVals, &QCheckBox::toggled, this, [this] { cbShowWrittenValsClick(); });
    head->addWidget(gbBtArea, 2);

    auto* status = new QShortcut(QKeySequence(QStringLiteral("Ctrl+A")), this);
    status->setObjectName(QStringLiteral("actShowSatatus"));
    status->setContext(Qt::WidgetWithChildrenShortcut);  // other windows keep their own Ctrl+A
    connect(status, &QShortcut::activated, this, [this] { actShowSatatusExecute(); });

    // Tabs are found later through indexOf with the page pointers kept here, not by position.
    pcCtlMode = new QTabWidget(this);
    pcCtlMode->setObjectName(QStringLiteral("pcCtlMode"));
    TabSheet1 = buildCommonPage();
    TabSheet2 = buildPositionPage();
    TabSheet3 = buildSpeedPage();
    TabSheet4 = buildTorquePage();
    TabSheet5 = buildCheckPage();
    tsWritState = buildStatusPage();
    pcCtlMode->addTab(TabSheet1, QString::fromUtf8("一般設定"));
    pcCtlMode->addTab(TabSheet2, QString::fromUtf8("位置模式"));
    pcCtlMode->addTab(TabSheet3, QString::fromUtf8("速度模式"));
    pcCtlMode->addTab(TabSheet4, QString::fromUtf8("扭矩模式"));
    pcCtlMode->addTab(TabSheet5, QStringLiteral("Check"));
    pcCtlMode->addTab(tsWritState, QStringLiteral("Write Status"));
    top->addWidget(pcCtlMode, 1);
    // Until values are loaded the pages are hidden; the buttons stay at the top meanwhile.
    top->addStretch(0);

    // Polls the load once a second. It is started by startWaiting and stopped by failLoad,
    // OnParaLoaded or a close.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    waitTicks_ = new QTimer(this);
    waitTicks_->setInterval(torvel::UserWait::kSliceMs);
    // Each tick of waitTicks_ lets torvel::UserWait::checkIn run from the event loop.
    connect(waitTicks_, &QTimer::timeout, this, [] { torvel::UserWait::checkIn(); });

    // Leaving one of the gear ratio edits, or pressing Enter in it, runs edP144Exit through
    // eventFilter.
    for (const char* name : {"edP144", "edP145", "edP115"})
        control<QLineEdit>(QString::fromLatin1(name))->installEventFilter(this);
    Image12->installEventFilter(this);
}

QWidget* TParaWizard_F::buildCommonPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto* grid = new QGridLayout(page);

    // Inputs and outputs share one run of slot numbers. Outputs are renumbered from 1, so slot
    // kLastDiSlot + 1 is DO1. For input slot 3 the names are cbDI3Functions, rbDI3a and rbDI3b.
    auto slotBox = [this](QWidget* parent, int slot, bool input) {
        const int n = input ? slot : slot - kLastDiSlot;
        const QByteArray kind = input ? "DI" : "DO";
        auto* box = new QGroupBox(QString::fromLatin1(kind) + QString::number(n), parent);
        auto* l = new QVBoxLayout(box);
        auto* combo = new QComboBox(box);
        // QString::fromLatin1(kind) is prepended with "cb", then the number and "Functions" are
        // appended, giving for example "cbDO2Functions".
        combo->setObjectName(QString::fromLatin1(kind) .prepend("cb") + QString::number(n) + "Functions");
        // Outputs as wide as inputs: a function's name beside its code stays whole in Chinese.
        combo->setFixedWidth(185);
        // The list drops down wider than the box, so long function names stay readable.
        combo->view()->setMinimumWidth(360);
        auto* a = radio((QByteArray("rb") + kind + QByteArray::number(n) + "a").constData(), QString::fromUtf8("a接點"), box);
        auto* b = radio((QByteArray("rb") + kind + QByteArray::number(n) + "b").constData(), QString::fromUtf8("b接點"), box);
        l->addWidget(combo);
        auto* contacts = new QHBoxLayout;
        contacts->addWidget(a);
        contacts->addWidget(b);
        contacts->addStretch(1);
        l->addLayout(contacts);
        // The three arrays are indexed by slot, so inputs come first and outputs follow at their
        // own slot positions.
        DIOCombo[std::size_t(slot)] = combo;
        DIOContactA[std::size_t(slot)] = a;
        DIOContactB[std::size_t(slot)] = b;
        // The slot is captured, so one pair of handlers serves every box.
        connect(combo, &QComboBox::activated, this, [this, slot, input] {
            input ? cbDI1FunctionsChange(slot) : cbDO1FunctionsChange(slot);
        });
        return box;
    };
    auto* gbDI = group("gbDI", QString::fromUtf8("DI選擇"), page);
    auto* diLayout = new QGridLayout(gbDI);
    for (int slot = kFirstSlot; slot <= kLastDiSlot; ++slot)
        diLayout->addWidget(slotBox(gbDI, slot, true), (slot - 1) % 3, (slot - 1) / 3);
    auto* gbDO = group("gbDO", QString::fromUtf8("DO設定"), page);
    auto* doLayout = new QVBoxLayout(gbDO);
    for (int slot = kLastDiSlot + 1; slot <= kLastSlot; ++slot)
        doLayout->addWidget(slotBox(gbDO, slot, false));
    grid->addWidget(gbDI, 0, 0, 1, 2);
    grid->addWidget(gbDO, 0, 2);

    auto* gbRot = group("gbRot", QString::fromUtf8("旋轉方向選擇"), page);
    auto* rot = new QVBoxLayout(gbRot);
    rot->addWidget(radio("rbCCW", QStringLiteral("CCW"), gbRot));
    rot->addWidget(radio("rbCW", QStringLiteral("CW"), gbRot));
    grid->addWidget(gbRot, 1, 0);

    auto* gbEncoderOAB = group("gbEncoderOAB", QString::fromUtf8("編碼器OA/OB輸出"), page);
    auto* enc = new QVBoxLayout(gbEncoderOAB);
    enc->addWidget(editRow(gbEncoderOAB, QStringLiteral("pulse/rev"), "edP146", "lbP146R"));
    enc->addWidget(radio("rbOABP", QStringLiteral("OA/OB +"), gbEncoderOAB));
    enc->addWidget(radio("rbOABN", QStringLiteral("OA/OB -"), gbEncoderOAB));
    grid->addWidget(gbEncoderOAB, 1, 1);

    auto* gbMBT = group("gbMBT", QString::fromUtf8("電磁煞車選擇"), page);
    auto* mbt = new QVBoxLayout(gbMBT);
    mbt->addWidget(label("lbMBTinf", QString::fromUtf8("DOn要選BRKR"), gbMBT));
    mbt->addWidget(editRow(gbMBT, QStringLiteral("MBT1 (ms)"), "edP142", "lbP142R"));
    mbt->addWidget(editRow(gbMBT, QStringLiteral("MBT2 (ms)"), "edP143", "lbP143R"));
    // Both radios are created hidden and kept out of the layout.
    radio("rbMBTN", QString(), gbMBT)->hide();
    radio("rbMBTY", QString(), gbMBT)->hide();
    grid->addWidget(gbMBT, 1, 2);

    auto* gbRES = group("gbRES", QString::fromUtf8("回升電阻選擇"), page);
    auto* res = new QVBoxLayout(gbRES);
    auto* onBoard = radio("rbRESonBoard", QString::fromUtf8("內建(750W)以上"), gbRES);
    auto* plug = radio("rbRESPluge", QString::fromUtf8("外掛"), gbRES);
    res->addWidget(onBoard);
    res->addWidget(plug);
    res->addWidget(editRow(gbRES, QString::fromUtf8("Ω"), "edP152", "lbP152R"));
    res->addWidget(editRow(gbRES, QStringLiteral("W"), "edP153", "lbP153R"));
    // The resistor edits are enabled only while the external choice is checked.
    connectPair(plug, onBoard, [this] { setEnabled({"edP152", "edP153"}, checked("rbRESPluge")); });
    grid->addWidget(gbRES, 2, 0, 1, 3);
    return page;
}

QWidget* TParaWizard_F::buildPositionPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet2"));
    auto* outer = new QVBoxLayout(page);
    auto* gbP = group("gbP", QString(), page);
    outer->addWidget(gbP);
    auto* grid = new QGridLayout(gbP);

    auto* gbTinPRegs = group("gbTinPRegs", QString::fromUtf8("扭矩限制"), gbP);
    auto* tinP = new QVBoxLayout(gbTinPRegs);
    tinP->addWidget(label("lbTinPinf", QString::fromUtf8("DIn要選擇TCM0 or TCM1"), gbTinPRegs));
    auto* tinPN = radio("rbTinPN", QStringLiteral("No"), gbTinPRegs);
    auto* tinPY = radio("rbTinPY", QStringLiteral("Yes"), gbTinPRegs);
    tinP->addWidget(tinPN);
    tinP->addWidget(tinPY);
    buildRegs(gbTinPRegs, "edTinP", "stTinPt", QStringLiteral("%"));
    connectPair(tinPY, tinPN, [this] { setEnabled({"edTinP1", "edTinP2", "edTinP3"}, checked("rbTinPY")); });
    grid->addWidget(gbTinPRegs, 0, 0, 2, 1);

    auto* gbMSPD = group("gbMSPD", QString::fromUtf8("最高速限"), gbP);
    (new QVBoxLayout(gbMSPD))->addWidget(editRow(gbMSPD, QStringLiteral("RPM"), "edP155", "lbP155R"));
    grid->addWidget(gbMSPD, 2, 0);

    auto* gbPTT = group("gbPTT", QString::fromUtf8("脈波命令形式及極性"), gbP);
    auto* ptt = new QVBoxLayout(gbPTT);
    // A label used as a button: eventFilter turns a mouse release on it into Image12Click.
    Image12 = label("Image12", QString(), gbPTT);
    Image12->setFixedSize(160, 60);
    Image12->setFrameShape(QFrame::Box);
    Image12->setScaledContents(true);
    Image12->setCursor(Qt::PointingHandCursor);
    ptt->addWidget(Image12);
    ptt->addWidget(label("lbP100Xt", QString(), gbPTT));
    ptt->addWidget(label("lbP100Zt", QString(), gbPTT));
    ptt->addWidget(radio("rbP100Y", QString::fromUtf8("有(命令頻率<200KPS)"), gbPTT));
    ptt->addWidget(radio("rbP100N", QString::fromUtf8("沒有(命令頻率>200KPS)"), gbPTT));
    grid->addWidget(gbPTT, 0, 1, 2, 1);

    auto* gbGR = group("gbGR", QString::fromUtf8("電子齒輪選擇"), gbP);
    auto* gr = new QVBoxLayout(gbGR);
    gr->addWidget(label("lbGRt", QStringLiteral("N1/M, N2/M"), gbGR));
    gr->addWidget(editRow(gbGR, QStringLiteral("N1"), "edP144", "lbP144R"));
    gr->addWidget(editRow(gbGR, QStringLiteral("M"), "edP145", "lbP145R"));
    gr->addWidget(editRow(gbGR, QStringLiteral("N2"), "edP115", "lbP115R"));
    auto* ratios = new QHBoxLayout;
    ratios->addWidget(label("Label5", QString(), gbGR));
    ratios->addWidget(label("Label12", QString(), gbGR));
    ratios->addWidget(label("StaticText1", QString(), gbGR));
    gr->addLayout(ratios);
    // The note sits under whichever ratio it is about, so it is placed by hand; the layout only
    // keeps a line free for it.
    auto* gear = label("lbGear", QString(), gbGR);
    gear->setStyleSheet(QStringLiteral("color: red"));
    // Reserves one text line plus two pixels for lbGear, which is not in the layout.
    gr->addSpacing(gear->fontMetrics().height() + 2);
    radio("rbGR1", QString(), gbGR)->hide();
    radio("rbGR2", QString(), gbGR)->hide();
    // StaticText1 shows M as it is typed, under the ratio row.
    connect(control<QLineEdit>("edP145"), &QLineEdit::textChanged, this,
            [this](const QString& t) { control<QLabel>("StaticText1")->setText(t); });
    grid->addWidget(gbGR, 0, 2, 2, 1);

    auto* gbPFLT = group("gbPFLT", QString::fromUtf8("位置命令濾波器"), gbP);
    auto* pflt = new QVBoxLayout(gbPFLT);
    auto* pfltY = radio("rbPFLTY", QStringLiteral("Yes"), gbPFLT);
    auto* pfltN = radio("rbPFLTN", QStringLiteral("No"), gbPFLT);
    pflt->addWidget(pfltY);
    pflt->addWidget(pfltN);
    pflt->addWidget(editRow(gbPFLT, QStringLiteral("10ms"), "edP108", "lbP108R"));
    connectPair(pfltY, pfltN, [this] { setEnabled({"edP108"}, checked("rbPFLTY")); });
    grid->addWidget(gbPFLT, 2, 1);

    auto* gbPER = group("gbPER", QString::fromUtf8("位置到達判定"), gbP);
    (new QVBoxLayout(gbPER))->addWidget(editRow(gbPER, QStringLiteral("pulse"), "edP154", "lbP154R"));
    grid->addWidget(gbPER, 2, 2);
    auto* gbPDEV = group("gbPDEV", QString::fromUtf8("位置誤差過大警示判定"), gbP);
    (new QVBoxLayout(gbPDEV))->addWidget(editRow(gbPDEV, QStringLiteral("10 pulse"), "edP235", "lbP235R"));
    grid->addWidget(gbPDEV, 3, 2);
    return page;
}

QWidget* TParaWizard_F::buildSpeedPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet3"));
    auto* outer = new QVBoxLayout(page);
    auto* gbS = group("gbS", QString(), page);
    outer->addWidget(gbS);
    auto* grid = new QGridLayout(gbS);

    auto* gbSinSRegs = group("gbSinSRegs", QString::fromUtf8("速度命令來源"), gbS);
    (new QVBoxLayout(gbSinSRegs))->addWidget(label("lbSinSinf", QString::fromUtf8("DIn要選SPD0 or SPD1"), gbSinSRegs));
    buildRegs(gbSinSRegs, "edSinS", "stSinSt", QStringLiteral("RPM"));
    grid->addWidget(gbSinSRegs, 0, 0);

    auto* gbTinSRegs = group("gbTinSRegs", QString::fromUtf8("扭矩限制"), gbS);
    auto* tinS = new QVBoxLayout(gbTinSRegs);
    auto* tinSN = radio("rbTinSN", QStringLiteral("No"), gbTinSRegs);
    auto* tinSY = radio("rbTinSY", QStringLiteral("Yes"), gbTinSRegs);
    tinS->addWidget(tinSN);
    tinS->addWidget(tinSY);
    buildRegs(gbTinSRegs, "edTinS", "stTinSt", QStringLiteral("%"));
    connectPair(tinSY, tinSN, [this] { setEnabled({"edTinS1", "edTinS2", "edTinS3"}, checked("rbTinSY")); });
    grid->addWidget(gbTinSRegs, 1, 0, 2, 1);

    auto* gbSDEV = group("gbSDEV", QString::fromUtf8("速度誤差過大警示判定"), gbS);
    (new QVBoxLayout(gbSDEV))->addWidget(editRow(gbSDEV, QStringLiteral("RPM"), "edP234", "lbP234R"));
    grid->addWidget(gbSDEV, 0, 1);
    auto* gpSSPD = group("gpSSPD", QString::fromUtf8("速度到達判定"), gbS);
    (new QVBoxLayout(gpSSPD))->addWidget(editRow(gpSSPD, QStringLiteral("RPM"), "edP139", "lbP139R"));
    grid->addWidget(gpSSPD, 1, 1);
    auto* gbVCM = group("gbVCM", QString::fromUtf8("速度命令比例設定"), gbS);
    (new QVBoxLayout(gbVCM))->addWidget(editRow(gbVCM, QStringLiteral("RPM/10V"), "edP140", "lbP140R"));
    grid->addWidget(gbVCM, 2, 1);

    auto* gbSFLT = group("gbSFLT", QString::fromUtf8("速度命令低通濾波器"), gbS);
    auto* sflt = new QVBoxLayout(gbSFLT);
    auto* sfltY = radio("rbSFLTY", QStringLiteral("Yes"), gbSFLT);
    auto* sfltN = radio("rbSFLTN", QStringLiteral("No"), gbSFLT);
    sflt->addWidget(sfltY);
    sflt->addWidget(sfltN);
    sflt->addWidget(editRow(gbSFLT, QStringLiteral("ms"), "edP106", "lbP106R"));
    connectPair(sfltY, sfltN, [this] { setEnabled({"edP106"}, checked("rbSFLTY")); });
    grid->addWidget(gbSFLT, 0, 2);

    auto* gbTSL = group("gbTSL", QString::fromUtf8("速度命令S型濾波器"), gbS);
    auto* tsl = new QVBoxLayout(gbTSL);
    auto* tslY = radio("rbTSLY", QStringLiteral("Yes"), gbTSL);
    auto* tslN = radio("rbTSLN", QStringLiteral("No"), gbTSL);
    tsl->addWidget(tslY);
    tsl->addWidget(tslN);
    auto* times = group("GroupBox4", QString(), gbTSL);
    auto* tl = new QVBoxLayout(times);
    tl->addWidget(editRow(times, QStringLiteral("TACC ms"), "edP134", "lbP134R"));
    tl->addWidget(editRow(times, QStringLiteral("TDEC ms"), "edP135", "lbP135R"));
    tl->addWidget(editRow(times, QStringLiteral("TSL ms"), "edP136", "lbP136R"));
    tsl->addWidget(times);
    // The group box is enabled or disabled together with its three edits.
    connectPair(tslY, tslN, [this] {
        const bool on = checked("rbTSLY");
        control<QGroupBox>("GroupBox4")->setEnabled(on);
        setEnabled({"edP134", "edP135", "edP136"}, on);
    });
    grid->addWidget(gbTSL, 1, 2, 2, 1);
    return page;
}

QWidget* TParaWizard_F::buildTorquePage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet4"));
    auto* outer = new QVBoxLayout(page);
    auto* gbT = group("gbT", QString(), page);
    outer->addWidget(gbT);
    auto* grid = new QGridLayout(gbT);

    auto* gbTinTRegs = group("gbTinTRegs", QString::fromUtf8("扭矩命令來源"), gbT);
    (new QVBoxLayout(gbTinTRegs))->addWidget(label("lbTinTinf", QString::fromUtf8("DIn要選擇TCM0 or TCM1"), gbTinTRegs));
    buildRegs(gbTinTRegs, "edTinT", "stTinTt", QStringLiteral("%"));
    grid->addWidget(gbTinTRegs, 0, 0);

    auto* gbTCM = group("gbTCM", QString::fromUtf8("扭矩命令比例設定"), gbT);
    (new QVBoxLayout(gbTCM))->addWidget(editRow(gbTCM, QStringLiteral("%/10V"), "edP141", "lbP141R"));
    grid->addWidget(gbTCM, 1, 0);

    auto* gbSinTRegs = group("gbSinTRegs", QString::fromUtf8("速度限制"), gbT);
    auto* sinT = new QVBoxLayout(gbSinTRegs);
    sinT->addWidget(label("lbSinTinf", QString::fromUtf8("DIn要選擇SPD0 or SPD1"), gbSinTRegs));
    auto* sinTN = radio("rbSinTN", QStringLiteral("No"), gbSinTRegs);
    auto* sinTY = radio("rbSinTY", QStringLiteral("Yes"), gbSinTRegs);
    sinT->addWidget(sinTN);
    sinT->addWidget(sinTY);
    buildRegs(gbSinTRegs, "edSinT", "stSinTt", QStringLiteral("RPM"));
    connectPair(sinTY, sinTN, [this] { setEnabled({"edSinT1", "edSinT2", "edSinT3"}, checked("rbSinTY")); });
    grid->addWidget(gbSinTRegs, 0, 1, 2, 1);

    auto* gbTFLT = group("gbTFLT", QString::fromUtf8("扭矩命令低濾波器"), gbT);
    auto* tflt = new QVBoxLayout(gbTFLT);
    auto* tfltY = radio("rbTFLTY", QStringLiteral("Yes"), gbTFLT);
    auto* tfltN = radio("rbTFLTN", QStringLiteral("No"), gbTFLT);
    tflt->addWidget(tfltY);
    tflt->addWidget(tfltN);
    tflt->addWidget(editRow(gbTFLT, QStringLiteral("ms"), "edP107", "lbP107R"));
    connectPair(tfltY, tfltN, [this] { setEnabled({"edP107"}, checked("rbTFLTY")); });
    grid->addWidget(gbTFLT, 0, 2);
    return page;
}

QWidget* TParaWizard_F::buildCheckPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet5"));
    auto* l = new QHBoxLayout(page);
    // The four memos fill Memo[1] to Memo[4], matching their object names Memo1 to Memo4.
    for (int k = 1; k <= 4; ++k) {
        auto* m = new QPlainTextEdit(page);
        m->setObjectName(QStringLiteral("Memo") + QString::number(k));
        m->setReadOnly(true);
        Memo[std::size_t(k)] = m;
        l->addWidget(m);
    }
    return page;
}

QWidget* TParaWizard_F::buildStatusPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsWritState"));
    auto* l = new QVBoxLayout(page);
    // Row 0 holds the header texts that RelabelTexts sets, since the real headers are hidden. Rows
    // below it hold write results.
    sgWrittenStatus = new QTableWidget(2, 5, page);
    sgWrittenStatus->setObjectName(QStringLiteral("sgWrittenStatus"));
    sgWrittenStatus->horizontalHeader()->hide();
    sgWrittenStatus->verticalHeader()->hide();
    sgWrittenStatus->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int c = 0; c < 5; ++c)
        sgWrittenStatus->setColumnWidth(c, kGridWidths[c]);
    l->addWidget(sgWrittenStatus);
    return page;
}

// Activation and closing.

bool TParaWizard_F::eventFilter(QObject* watched, QEvent* e)
{
    // This is the only event the filter consumes. A click on the picture goes no further.
    if (watched == Image12 && e->type() == QEvent::MouseButtonRelease) {
        Image12Click();
        return true;
    }
    // The editor still gets its own progress event. The wizard only notes it, so Timer1Timer
    // restarts the timeout count.
    if (watched == watched_.data() && e->type() == QEvent::Type(WM_PARA_THREAD))
        progress_ = true;
    // Line edits reach this filter only through the installs in buildWindow, so this covers the
    // gear ratio edits.
    if (qobject_cast<QLineEdit*>(watched)) {
        if (e->type() == QEvent::FocusOut)
            edP144Exit();
        else if (e->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                edP144Exit();
        }
    }
    return QWidget::eventFilter(watched, e);
}

bool TParaWizard_F::event(QEvent* e)
{
    // Events of this type are posted by the drive worker. The cast assumes each one is a
    // torvel::WorkerEvent.
    if (int(e->type()) == WM_WIZARD_DRIVE) {
        driveReport(*static_cast<const torvel::WorkerEvent*>(e));
        return true;
    }
    return QWidget::event(e);
}

void TParaWizard_F::closeEvent(QCloseEvent* e)
{
    // A drive step is under way. The worker is asked to stop before its next write either way.
    if (step_ != DriveStep::None && driveWorker_) {
        // The list stops before its next write. Only the user's own close waits for the write on
        // the line to end, with the event loop turning; the program's end joins the worker with
        // the window.
        driveWorker_->requestStop();
        if (!bProgramEnding) {
            // The user's close is refused for now. closeAsked_ records that it was asked for.
            closeAsked_ = true;
            e->ignore();
            return;
        }
    }
    Timer1->stop();
    // The editor's events stop reaching a wizard that is closed. bWizardOpen is cleared only here,
    // after any held-back close.
    if (watched_)
        watched_->removeEventFilter(this);
    bWizardOpen = false;
    e->accept();
}

// Captions are reloaded on every activation, then the window's own texts, which may start a reset
// when the language changed.
void TParaWizard_F::FormActivate()
{
    LoadCaptions(this);
    RelabelTexts();
}

void TParaWizard_F::RelabelTexts()
{
    // The values are dropped rather than relabelled: state_ goes back to Empty, Write is off and
    // the progress bar is back, so a new load is needed.
    if (nLangSW != nWizardLang) {
        // The lists and mode texts are in the old language until values are loaded again.
        pcCtlMode->hide();
        bbWrite->setEnabled(false);
        cbCtlMode->hide();
        ProgressBar1->show();
        ProgressBar1->setValue(0);
        lbInfo1->clear();
        nWizardLang = nLangSW;
        state_ = LoadState::Empty;
    }
    // Row 0 is rebuilt each time with texts 71 to 75, in the current language.
    for (int c = 0; c < 5; ++c)
        sgWrittenStatus->setItem(0, c, new QTableWidgetItem(msg(71 + c, QString::fromLatin1(kGridHeader[c]))));
    // The title is redone only once a source has been set. An empty file name means the servo.
    if (source_)
        showSource(*source_);
}

void TParaWizard_F::showSource(const QString& file)
{
    source_ = file;
    // For example, a file gives "From File:" followed by its path, and an empty name gives "From
    // Servo".
    gbBtArea->setTitle(file.isEmpty() ? msg(201, QStringLiteral("From Servo")) : msg(202, QStringLiteral("From File:")) + file);
}

void TParaWizard_F::BitBtn1Click()
{
    // The help hook is optional. Without one, Help does nothing.
    if (hooks_.showHelp)
        hooks_.showHelp(kHelpId);
}

void TParaWizard_F::setTabShown(QWidget* page, bool shown) { pcCtlMode->setTabVisible(pcCtlMode->indexOf(page), shown); }

void TParaWizard_F::actShowSatatusExecute()
{
    // Both tabs take the opposite of the status tab's current visibility, so the Check tab always
    // ends up matching it.
    const bool shown = pcCtlMode->isTabVisible(pcCtlMode->indexOf(tsWritState));
    setTabShown(tsWritState, !shown);
    setTabShown(TabSheet5, !shown);
}

void TParaWizard_F::cbShowWrittenValsClick() { setTabShown(tsWritState, cbShowWrittenVals->isChecked()); }

// Rows from 1 down are blanked, then the grid is cut to two rows. That leaves the header row and
// one blank row for the next write.
void TParaWizard_F::ClearWrittenStatus()
{
    for (int r = 1; r < sgWrittenStatus->rowCount(); ++r)
        for (int c = 0; c < 5; ++c)
            sgWrittenStatus->setItem(r, c, new QTableWidgetItem(QString()));
    sgWrittenStatus->setRowCount(2);
}

// Loading.

bool TParaWizard_F::timerActive() const { return Timer1->isActive(); }

// Both this window's state and the shared loaded flag must agree.
bool TParaWizard_F::valuesShown() const { return state_ == LoadState::Shown && bParaLoaded; }

// Must run before a load starts, so a done or failed flag left by the previous load cannot end the
// new wait at once.
void TParaWizard_F::armLoadFlags()
{
    bLoadDone = false;
    bLoadFail = false;
    bQuietLoad = true;
}

// Hides the pages and buttons, resets the progress and timeout counters, and clears the write
// results. The event filter moves to the editor doing this load, and is installed only when the
// editor changed.
void TParaWizard_F::startWaiting(TParaList_F* editor)
{
    cbCtlMode->hide();
    pcCtlMode->hide();
    gbBtArea->hide();
    ProgressBar1->show();
    ProgressBar1->setValue(0);
    lbInfo1->show();
    lbInfo1->setText(msg(112, QStringLiteral("Retrieving Current Value.....")));
    nLoadTicks = 0;
    progress_ = false;
    bbWrite->setEnabled(true);
    bbCheck->setEnabled(true);
    ClearWrittenStatus();
    state_ = LoadState::Loading;
    if (watched_ != editor) {
        if (watched_)
            watched_->removeEventFilter(this);
        watched_ = editor;
        editor->installEventFilter(this);
    }
    // Timer1Timer takes over from here until the load ends.
    Timer1->start();
}

// The buttons come back so the user can try again. The pages stay hidden because no values are
// shown.
void TParaWizard_F::failLoad()
{
    lbInfo1->setText(msg(115, QStringLiteral("Can NOT Open Servo!Please Check Servo!")));
    Timer1->stop();
    gbBtArea->show();
    gbBtArea->setEnabled(true);
    pcCtlMode->hide();
    ProgressBar1->setValue(0);
    state_ = LoadState::Failed;
}

TParaList_F* TParaWizard_F::editorForLoad()
{
    // An open parameter list window is reused as it is, with no delay.
    if (bParaOpen)
        return ParaListWindow();
    // The hook may give no editor, and the callers then report that the servo cannot be reached.
    TParaList_F* editor = hooks_.openEditor ? hooks_.openEditor() : nullptr;
    // The editor needs a moment to start its worker before it takes the first command.
    BusyDelay(kEditorStartMs, clock_);
    return editor;
}

// While a modal box is open, the window checks every 50 ms without using up a try. After that,
// each retry 50 ms apart uses one, so tries bounds only the wait for the program to get the focus
// back.
void TParaWizard_F::bringToFront(int tries)
{
    // The editor tells the end of the load in a box; once it is closed the program gets the focus
    // back, and with it the editor, which showed the box. The values are the wizard's, so the
    // wizard comes to the front after that.
    auto again = [this, tries] {
        if (tries > 0)
            QTimer::singleShot(50, this, [this, tries] { bringToFront(tries - 1); });
    };
    if (QApplication::activeModalWidget()) {
        // However long the user takes over the box: only the wait for the focus afterwards counts.
        QTimer::singleShot(50, this, [this, tries] { bringToFront(tries); });
        return;
    }
    show();
    // Inside an MDI area the subwindow is activated. Otherwise the top-level window is raised.
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    else
        raise();
    // The frame gives its focus back to the widget that had it when it is activated again, and
    // the MDI area then picks that widget's window: the editor's, whose box had the focus last.
    // The wizard's own widget takes it now.
    if (QWidget* w = window()->focusWidget(); !w || !isAncestorOf(w))
        if (auto* own = findChild<QPushButton*>(QStringLiteral("bbGetVals")))
            own->setFocus(Qt::OtherFocusReason);
    // Until the program has the focus back, the window that had it may still take it again.
    if (!QApplication::activeWindow())
        again();
}

// The flags are armed and the wait started before the read command, so the first tick sees only
// this load's flags.
void TParaWizard_F::bbGetValsClick()
{
    TParaList_F* editor = editorForLoad();
    if (!editor) {
        pcCtlMode->hide();
        bbWrite->setEnabled(false);
        cbCtlMode->hide();
        lbInfo1->hide();
        state_ = LoadState::Failed;
        box(msg(76, QStringLiteral("Can't connect Servo!")));
        return;
    }
    // The source is cleared to mean the servo, giving the title "From Servo".
    armLoadFlags();
    startWaiting(editor);
    showSource(QString());
    editor->tbReadParaClick();
    show();
    raise();
}

void TParaWizard_F::bbLoadFromFileClick()
{
    const QString name = prompter().openFileName(
        this, QString(), folder_, msg(400, QStringLiteral("Parameter File")) + " (*.par);;" + msg(401, QStringLiteral("ALL")) + "(*.*)");
    if (name.isEmpty())
        return;
    if (!QFileInfo::exists(name)) {
        box(GetGlobalMsg(29, QStringLiteral("File not Exists !")));
        return;
    }
    TParaList_F* editor = editorForLoad();
    if (!editor) {
        box(msg(76, QStringLiteral("Can't connect Servo!")));
        return;
    }
    armLoadFlags();
    // The editor may first ask whether to open a file of another device: the wait for the load
    // starts once the user has answered and the load is under way, however long the question
    // stayed on screen.
    const bool started = editor->OpenParaFile(name);
    // The waiting state is shown even for a refused file. failLoad below then brings the buttons
    // back with its message.
    startWaiting(editor);
    showSource(name);
    // A refused file starts no load: the editor has said why, and there is nothing to wait for.
    if (!started)
        failLoad();
    show();
}

// The fail flag is checked before the done flag, so a load with both set counts as failed.
void TParaWizard_F::Timer1Timer()
{
    if (bLoadFail) {
        bLoadFail = false;
        failLoad();
        return;
    }
    if (bLoadDone) {
        OnParaLoaded();
        Timer1->stop();
        gbBtArea->setEnabled(true);
        if (cbShowWrittenVals->isChecked())
            setTabShown(tsWritState, true);
        // The editor reported the end in a box. The wizard takes the front once that box is
        // closed.
        bringToFront();
        return;
    }
    // Open, Write and the other buttons stay disabled while the load is waited for.
    gbBtArea->setEnabled(false);
    lbInfo1->setText(msg(113, QStringLiteral("Opening Parameter, Please Wait....")));
    // A slow link still reports each step of the load: the wait starts again on every report, and
    // only a load that stops reporting is given up.
    if (progress_) {
        progress_ = false;
        nLoadTicks = 0;
    }
    if (nLoadTicks >= kLoadTimeoutTicks) {
        failLoad();
        return;
    }
    ++nLoadTicks;
    // The count goes up to 11, but the bar stops at its maximum of 10.
    ProgressBar1->setValue(std::min(nLoadTicks, 10));
}

// Parameter 1 of group 1 carries the control mode in its last two digits. A value of 1203 gives
// code 3.
void TParaWizard_F::OnParaLoaded()
{
    cbCtlMode->show();
    lbInfo1->setText(msg(116, QStringLiteral("Must Reboot to Enable Setting!")));
    ProgressBar1->hide();
    std::optional<int> modeCode;
    // The loop is bounded by both the group's capacity and the list's real size. If parameter 1 is
    // absent, the mode list keeps its current choice.
    for (int i = 0; i < nGroupCap[1] && i < int(pParaInfo[1].size()); ++i)
        if (pParaInfo[1][std::size_t(i)].Para_No == 1)
            modeCode = pParaInfo[1][std::size_t(i)].Get_Val() % 100;
    gbBtArea->show();
    // Mode texts are rewritten in the current language on each load. That is why a language switch
    // requires a new load.
    for (int i = 0; i < kModeCount; ++i)
        cbCtlMode->setItemText(i, msg(80 + i, QString::fromUtf8(kWizardModes[std::size_t(i)].text)));
    if (modeCode)
        if (const auto index = ModeIndexOfCode(*modeCode))
            cbCtlMode->setCurrentIndex(*index);
    Timer1->stop();
    state_ = LoadState::Shown;
    // state_ is Shown before SetCtlMode runs, so code that checks valuesShown() sees the load as
    // finished.
    SetCtlMode();
}
