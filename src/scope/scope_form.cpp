#include "scope_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "channel_catalogue.h"
#include "form_activation.h"
#include "god_mode.h"
#include "ini_settings.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "port_lock.h"
#include "prompter.h"
#include "queue_short.h"
#include "scope_file.h"
#include "scope_globals.h"
#include "scope_plot.h"
#include "scope_thread.h"
#include "stream_stop_debt.h"
#include "text_services.h"
#include "torvel_comm.h"

std::int64_t nLastStopTick = 0;

namespace {

// A sample ring refuses a length below one and fails otherwise only for want of memory; the window
// says which, in the user's language (the ring itself is kept free of the text services).
void sizeRings(int samples)
{
    if (DSP_CH1.Init(samples) && DSP_CH2.Init(samples))
        return;
    if (samples <= 0)
        sErrMsg = GetMsg(QStringLiteral("Scope_F"), 321, QStringLiteral("Scope buffer size %1 is not valid")).arg(samples);
    else
        sErrMsg = GetMsg(QStringLiteral("Scope_F"), 322, QStringLiteral("Out of memory for %1 scope samples")).arg(samples);
    throw std::runtime_error(sErrMsg.get().toStdString());
}

constexpr int kThreadStopMs = 3000;
constexpr int kCloseLockWaitMs = 200;
constexpr int kDebugRows = 81;
constexpr int kDebugCols = 131;
const QColor kTeal(0, 128, 128);

// The scope's row of tool buttons: each with its name beside its icon where the window has the
// room, the icons alone (their hints name them) where it is narrower, as beside the main window's
// message panel, so that every button stays whole and in reach. The widths of both are measured on
// a hidden button, so that the choice does not depend on the one shown.
class ToolRow final : public QWidget {
public:
    explicit ToolRow(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)), probe_(new QToolButton(this))
    {
        setObjectName(QStringLiteral("pnScopeTools"));
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->addStretch(1);
        probe_->hide();
    }
    void add(QToolButton* b)
    {
        layout_->insertWidget(int(buttons_.size()), b);
        buttons_.push_back(b);
    }
    QSize sizeHint() const override { return {widthWith(Qt::ToolButtonTextBesideIcon), QWidget::sizeHint().height()}; }
    QSize minimumSizeHint() const override
    {
        return {widthWith(Qt::ToolButtonIconOnly), QWidget::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        fit();
    }
    bool event(QEvent* e) override
    {
        // A button's text changed (the language did): the names may fit no longer, or again.
        if (e->type() == QEvent::LayoutRequest)
            fit();
        return QWidget::event(e);
    }

private:
    void fit()
    {
        const Qt::ToolButtonStyle style =
            width() >= widthWith(Qt::ToolButtonTextBesideIcon) ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
        for (QToolButton* b : buttons_)
            if (b->toolButtonStyle() != style)
                b->setToolButtonStyle(style);
    }
    int widthWith(Qt::ToolButtonStyle style) const
    {
        int w = 0;
        for (QToolButton* b : buttons_) {
            probe_->setToolButtonStyle(style);
            probe_->setText(b->text());
            probe_->setIcon(b->icon());
            probe_->setIconSize(b->iconSize());
            probe_->setMenu(b->menu());
            probe_->setPopupMode(b->popupMode());
            w += probe_->sizeHint().width() + layout_->spacing();
        }
        return w;
    }

    QHBoxLayout* layout_;
    QToolButton* probe_;
    std::vector<QToolButton*> buttons_;
};

} // namespace

TScope_F::TScope_F(CTorvel_COMM& comm, torvel::Clock& clock, QWidget* parent)
    : QWidget(parent), comm_(comm), clock_(clock)
{
    setObjectName(QStringLiteral("Scope_F"));
    auto* activation = new FormActivation(this, [this] { FormActivate(); });
    activation->setLanguageStep([this] { Relabel(); });
    setWindowTitle(QStringLiteral("Data Scope"));
    sScpCaption = windowTitle();
    askText = [this](const QString& caption, const QString& prompt, const QString& def) {
        bool ok = false;
        const QString t = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, def, &ok);
        return ok ? t : def;
    };
    buildControls();
    gViewHistory.SetMenu(pmBackNext, [this](const ScopeView& v) { PickHistoryView(v); });
    nS20M2 = ReadS20M2();
    nLangFilled = -1;
    clearPlot();
    const int blocks = ScopeBlocks();
    sizeRings(blocks * kSamplesPerBlock);
    gView = {0, blocks * kSamplesPerBlock - 1, 32767, -32768};
    for (ScopeChannel& c : ScopeCh)
        c.bAssignAddr = false, c.bChExtFilled = false;
    thread_ = std::make_unique<TScpThread>(comm_, DSP_CH1, DSP_CH2, LoadDriveCodes(ProgramFolder()), clock_);
    thread_->setTarget(this);
    nS20M2Sized = blocks;
    // The window is built anew for each buffer length: the button says which one from the start.
    tbSecBuff->setText(blocks == 1 ? QStringLiteral("20 s") : QStringLiteral("120 s"));
    calculateScales();
    drawTimeAxis(0, float(blocks * 20));
    move(10, 10);
    for (int c = 1; c < kDebugCols; ++c)
        strgdDebugSCP->setItem(0, c, new QTableWidgetItem(QString::number(c)));
    for (int r = 1; r < kDebugRows; ++r)
        strgdDebugSCP->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
    startDelay_ = new QTimer(this);
    startDelay_->setSingleShot(true);
    connect(startDelay_, &QTimer::timeout, this, [this] { FinishDeferredStart(); });
    // Sized at opening for the texts of the language shown, not only from its activation on.
    LoadCaptions(this);
}

TScope_F::~TScope_F() { endThread(); }

void TScope_F::endThread()
{
    // One thread per window: stopped and joined, bounded, when the window goes. A run going on ends
    // with it (the thread stops the drive's stream on its way out); its last report never reaches
    // the window then, so a stop the drive was not seen to take is owed to it from here.
    const bool running = state_ == RunState::Running || state_ == RunState::Stopping;
    if (thread_) {
        thread_->SetCmd(0);
        thread_->shutdown(kThreadStopMs);
        if (running && thread_->StopOwed() && thread_->RanWith().known())
            OweStreamStop(thread_->RanWith());
    }
}

void TScope_F::endRunWithoutWindow()
{
    const bool running = state_ == RunState::Running || state_ == RunState::Stopping;
    endThread();
    if (!running)
        return;
    // The run's end as the thread's last report would bring it, the picture aside: the port back
    // at the user's settings and the lock given back, so that what other windows owe the drive
    // can still go out.
    if (!comm_.IsOpen())
        comm_.OpenPort(nPort, nBaud, nProtocol);
    ScopeRunning = 0;
    release_mutex();
    state_ = RunState::Idle;
}

QString TScope_F::msg(int number, const char* def) const { return GetFormMsg(this, number, QString::fromLatin1(def)); }

void TScope_F::buildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    root->addWidget(buildToolBar());

    auto* row = new QHBoxLayout;
    cbxCh1 = new ChannelCombo(this);
    cbxCh2 = new ChannelCombo(this);
    for (int ch = 0; ch < 2; ++ch) {
        ChannelCombo* box = ch == 0 ? cbxCh1 : cbxCh2;
        box->setObjectName(ch == 0 ? QStringLiteral("cbxCh1") : QStringLiteral("cbxCh2"));
        box->setMaxVisibleItems(32);
        box->setMinimumWidth(230);
        QPalette p = box->palette();
        p.setColor(QPalette::Base, Qt::black);
        p.setColor(QPalette::Button, Qt::black);
        p.setColor(QPalette::Text, ch == 0 ? Qt::yellow : Qt::white);
        p.setColor(QPalette::ButtonText, ch == 0 ? Qt::yellow : Qt::white);
        box->setPalette(p);
        box->aboutToOpen = [this, ch] {
            OpenChannelList(ch, QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
        };
        connect(box, qOverload<int>(&QComboBox::activated), this, [this, ch](int r) { ChooseChannelRow(ch, r); });
        auto* label = new QLabel(QStringLiteral("CH %1").arg(ch + 1), this);
        row->addWidget(label);
        row->addWidget(box);
    }
    bbRun = new QPushButton(msg(300, "Run"), this);
    bbRun->setObjectName(QStringLiteral("bbRun"));
    connect(bbRun, &QPushButton::clicked, this, [this] { bbRunClick(); });
    stState = new QLabel(this);
    stState->setObjectName(QStringLiteral("stState"));
    stState->setFixedSize(18, 18);
    setStateLamp(kTeal);
    ckFFT = new QCheckBox(QStringLiteral("FFT"), this);
    ckFFT->setObjectName(QStringLiteral("ckFFT"));
    edTitle = new QLineEdit(this);
    edTitle->setObjectName(QStringLiteral("edTitle"));
    edTitle->setValidator(new ScpTitleValidator(edTitle));
    row->addWidget(bbRun);
    row->addWidget(stState);
    row->addWidget(ckFFT);
    row->addWidget(edTitle, 1);
    root->addLayout(row);

    auto* middle = new QHBoxLayout;
    imgScope = new ScopePlot(this);
    imgScope->onPress = [this](QPoint p) { imgScopeMouseDown(p); };
    imgScope->onMove = [this](QPoint p) { imgScopeMouseMove(p); };
    imgScope->onRelease = [this](QPoint p) { imgScopeMouseUp(p); };
    imgScope->onDoubleClick = [this](QPoint p) { imgScopeDblClick(p); };
    imgScope->setContextMenuPolicy(Qt::CustomContextMenu);
    middle->addWidget(imgScope, 0, Qt::AlignLeft | Qt::AlignTop);
    middle->addWidget(buildReadouts());
    plotRow_ = middle;
    root->addLayout(middle, 1);

    strgdDebugSCP = new QTableWidget(kDebugRows, kDebugCols, this);
    strgdDebugSCP->setObjectName(QStringLiteral("strgdDebugSCP"));
    strgdDebugSCP->horizontalHeader()->hide();
    strgdDebugSCP->verticalHeader()->hide();
    strgdDebugSCP->horizontalHeader()->setDefaultSectionSize(28);
    strgdDebugSCP->setMinimumHeight(150);
    strgdDebugSCP->hide();
    connect(strgdDebugSCP, &QTableWidget::cellDoubleClicked, this, [this] { strgdDebugSCPDblClick(); });
    reMsg = new QTextEdit(this);
    reMsg->setObjectName(QStringLiteral("reMsg"));
    reMsg->setMaximumHeight(60);
    reMsg->hide();
    root->addWidget(strgdDebugSCP);
    root->addWidget(reMsg);

    StatusBar_Scope = new QStatusBar(this);
    StatusBar_Scope->setObjectName(QStringLiteral("StatusBar_Scope"));
    statusPanel0 = new QLabel(this);
    statusPanel0->setMinimumWidth(330);
    statusPanel1 = new QLabel(this);
    statusPanel1->setMinimumWidth(50);
    StatusBar_Scope->addWidget(statusPanel0);
    StatusBar_Scope->addWidget(statusPanel1, 1);
    root->addWidget(StatusBar_Scope);

    popmuScope = new QMenu(this);
    popmuScope->setObjectName(QStringLiteral("popmuScope"));
    muToggleDataDisplay = popmuScope->addAction(QStringLiteral("Toggle Data Display"), this,
                                                [this] { strgdDebugSCP->setVisible(!strgdDebugSCP->isVisible()); });
    muToggleDataDisplay->setObjectName(QStringLiteral("muToggleDataDisplay"));
    muServoTuning = popmuScope->addAction(QStringLiteral("Servo Tuning ..."), this, [] {
        if (scopeWindowHooks().openTuning)
            scopeWindowHooks().openTuning();
    });
    muServoTuning->setObjectName(QStringLiteral("muServoTuning"));
    muParameterSetting = popmuScope->addAction(QStringLiteral("Parameter Setting ..."), this, [] {
        if (scopeWindowHooks().openParaList)
            scopeWindowHooks().openParaList();
    });
    muParameterSetting->setObjectName(QStringLiteral("muParameterSetting"));
    muScpShaking = popmuScope->addAction(QStringLiteral("Scope Shaking"), this, [this] { muScpShakingClick(); });
    muScpShaking->setObjectName(QStringLiteral("muScpShaking"));
    mpDataTxt = popmuScope->addAction(QStringLiteral("Save Data as Text ..."), this, [this] { actSaveDataTxtExecute(); });
    mpDataTxt->setObjectName(QStringLiteral("mpDataTxt"));
    pmSaveBMP = popmuScope->addAction(QStringLiteral("Save Picture as BMP ..."), this, [this] { actSaveBMPExecute(); });
    pmSaveBMP->setObjectName(QStringLiteral("pmSaveBMP"));
    connect(imgScope, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { popmuScope->popup(imgScope->mapToGlobal(at)); });

    addKey("ShowBoundV", QKeySequence(Qt::CTRL | Qt::Key_B), nullptr);
    addKey("DebugInfo", QKeySequence(Qt::CTRL | Qt::Key_D), nullptr);
    addKey("ZoomIn", QKeySequence(Qt::Key_F5), &TScope_F::ZoomInExecute);
    addKey("ZoomOut", QKeySequence(Qt::Key_F6), &TScope_F::ZoomOutExecute);
    addKey("actPrivious", QKeySequence(Qt::Key_F7), &TScope_F::actPriviousExecute);
    addKey("ShiftLeft", QKeySequence(Qt::SHIFT | Qt::Key_F5), &TScope_F::ShiftLeftExecute);
    addKey("ShiftRight", QKeySequence(Qt::SHIFT | Qt::Key_F6), &TScope_F::ShiftRightExecute);
    addKey("ShiftUp", QKeySequence(Qt::SHIFT | Qt::Key_F7), &TScope_F::ShiftUpExecute);
    addKey("ShiftDown", QKeySequence(Qt::SHIFT | Qt::Key_F8), &TScope_F::ShiftDownExecute);
}

void TScope_F::addKey(const char* name, const QKeySequence& key, void (TScope_F::*handler)())
{
    auto* a = new QAction(this);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (handler) {
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    } else if (qstrcmp(name, "ShowBoundV") == 0) {
        connect(a, &QAction::triggered, this, [this] { GroupBox3->setVisible(!GroupBox3->isVisible()); });
    } else {
        connect(a, &QAction::triggered, this, [this] {
            strgdDebugSCP->setVisible(!strgdDebugSCP->isVisible());
            reMsg->setVisible(!reMsg->isVisible());
            GroupBox3->setVisible(!GroupBox3->isVisible());
        });
    }
    addAction(a);
}

QWidget* TScope_F::buildToolBar()
{
    auto* bar = new ToolRow(this);
    auto button = [&](QToolButton*& b, const char* name, const char* text, QStyle::StandardPixmap icon, auto handler) {
        b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromLatin1(text));
        b->setIcon(style()->standardIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(b, &QToolButton::clicked, this, handler);
        bar->add(b);
    };
    button(tbOpen, "tbOpen", "Open", QStyle::SP_DialogOpenButton, [this] { tbOpenClick(); });
    button(tbSave, "tbSave", "Save", QStyle::SP_DialogSaveButton, [this] { tbSaveClick(); });
    button(tbPrinter, "tbPrinter", "Print", QStyle::SP_FileDialogDetailedView, [this] { tbPrinterClick(); });
    button(tbShowALL, "tbShowALL", "All", QStyle::SP_TitleBarMaxButton, [this] { tbShowALLClick(); });
    button(tbZoomIn, "tbZoomIn", "Zoom in", QStyle::SP_ArrowUp, [this] { ZoomInExecute(); });
    button(tbZoomOut, "tbZoomOut", "Zoom out", QStyle::SP_ArrowDown, [this] { ZoomOutExecute(); });
    button(tbPrivous, "tbPrivous", "Previous", QStyle::SP_ArrowBack, [this] { actPriviousExecute(); });
    pmBackNext = new QMenu(this);
    pmBackNext->setObjectName(QStringLiteral("pmBackNext"));
    tbPrivous->setMenu(pmBackNext);
    tbPrivous->setPopupMode(QToolButton::MenuButtonPopup);
    button(tbShiftLeft, "tbShiftLeft", "Left", QStyle::SP_MediaSeekBackward, [this] { ShiftLeftExecute(); });
    button(tbShiftRight, "tbShiftRight", "Right", QStyle::SP_MediaSeekForward, [this] { ShiftRightExecute(); });
    button(tbShiftUp, "tbShiftUp", "Up", QStyle::SP_TitleBarShadeButton, [this] { ShiftUpExecute(); });
    button(tbShiftDown, "tbShiftDown", "Down", QStyle::SP_TitleBarUnshadeButton, [this] { ShiftDownExecute(); });
    button(tbClear, "tbClear", "Clear", QStyle::SP_DialogResetButton, [this] { tbClearClick(); });
    button(tbSecBuff, "tbSecBuff", "20 s", QStyle::SP_BrowserReload, [this] { tbSecBuffClick(); });
    button(tbHelp, "tbHelp", "Help", QStyle::SP_DialogHelpButton, [] {
        if (scopeWindowHooks().showHelp)
            scopeWindowHooks().showHelp(0x201);
    });
    return bar;
}

QWidget* TScope_F::buildReadouts()
{
    // Everything here, the digital rows and the view box included, fits beside the plot's height,
    // so showing any of them never squeezes the others.
    auto* panel = new QWidget(this);
    auto* lay = new QVBoxLayout(panel);
    lay->setContentsMargins(4, 0, 0, 0);
    lay->setSpacing(2);
    // Each readout's name is a label of its own, named so that it takes its caption.
    auto readout = [&](QLabel*& l, const char* name, const char* captionName, const char* caption) {
        l = new QLabel(panel);
        l->setObjectName(QString::fromLatin1(name));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setMinimumWidth(120);
        auto* cap = new QLabel(QString::fromLatin1(caption), panel);
        cap->setObjectName(QString::fromLatin1(captionName));
        lay->addWidget(cap);
        lay->addWidget(l);
    };
    readout(stData1, "stData1", "lbData1", "CH 1");
    readout(stData2, "stData2", "lbData2", "CH 2");
    readout(stTime, "stTime", "lbTime", "Time (sec)");
    readout(StaticText1, "StaticText1", "lbReference", "Reference (sec)");
    readout(stInterval, "stInterval", "lbInterval", "Interval (sec)");
    readout(stR1, "stR1", "lbR1", "CH 1 relative");
    readout(stR2, "stR2", "lbR2", "CH 2 relative");
    // Bit k of the DO row sits under bit k of the DI row: fixed columns from the left.
    const int bitWidth = fontMetrics().horizontalAdvance(QLatin1Char('0')) + 4;
    const int dioWidth = fontMetrics().horizontalAdvance(QStringLiteral("DIO "));
    for (int ch = 0; ch < 2; ++ch) {
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        lbDIO[std::size_t(ch)] = new QLabel(QStringLiteral("DI"), panel);
        lbDIO[std::size_t(ch)]->setObjectName(QStringLiteral("lbDIO_%1").arg(ch + 1));
        lbDIO[std::size_t(ch)]->setFixedWidth(dioWidth);
        row->addWidget(lbDIO[std::size_t(ch)]);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(2);
        grid->setVerticalSpacing(0);
        for (int b = 0; b < 6; ++b) {
            QLabel*& t = stT[std::size_t(ch)][std::size_t(b)];
            QLabel*& v = stBit[std::size_t(ch)][std::size_t(b)];
            t = new QLabel(QString::number(b + 1), panel);
            t->setObjectName(QStringLiteral("stT%1%2").arg(ch + 1).arg(b + 1));
            v = new QLabel(QStringLiteral("0"), panel);
            v->setObjectName(QStringLiteral("st%1_%2").arg(ch + 1).arg(b + 1));
            for (QLabel* l : {t, v}) {
                l->setFixedWidth(bitWidth);
                l->setAlignment(Qt::AlignCenter);
            }
            grid->addWidget(t, 0, b);
            grid->addWidget(v, 1, b);
        }
        row->addLayout(grid);
        row->addStretch(1);
        lay->addLayout(row);
        showDigitalRow(ch);
    }
    GroupBox3 = new QGroupBox(QStringLiteral("View"), panel);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto* g = new QVBoxLayout(GroupBox3);
    g->setContentsMargins(4, 0, 4, 2);
    g->setSpacing(0);
    for (auto [l, name] : {std::pair{&Label3, "Label3"}, {&Label4, "Label4"}, {&Label5, "Label5"}, {&Label6, "Label6"}}) {
        *l = new QLabel(GroupBox3);
        (*l)->setObjectName(QString::fromLatin1(name));
        g->addWidget(*l);
    }
    auto* close = new QPushButton(QStringLiteral("Close"), GroupBox3);
    close->setObjectName(QStringLiteral("bbCloseView"));
    connect(close, &QPushButton::clicked, GroupBox3, &QWidget::hide);
    g->addWidget(close);
    GroupBox3->hide();
    lay->addWidget(GroupBox3);
    lay->addStretch(1);
    return panel;
}

bool TScope_F::event(QEvent* e)
{
    if (int(e->type()) == WM_SCOPE_DATA) {
        auto* m = static_cast<torvel::WorkerEvent*>(e);
        onScopeData(int(m->wParam), m->lParam, m->text);
        return true;
    }
    return QWidget::event(e);
}

void TScope_F::FormActivate()
{
    Relabel();
    const bool dbg = GodMode.Is_DbgScope();
    muToggleDataDisplay->setVisible(dbg);
    strgdDebugSCP->setVisible(dbg);
    reMsg->setVisible(dbg);
    if (nS20M2Sized != ScopeBlocks()) {
        sizeBuffers();
        DSP_CH1.Clear();
        DSP_CH2.Clear();
        clearPlot();
        nS20M2Sized = ScopeBlocks();
        gView = {0, nS20M2Sized * kSamplesPerBlock - 1, 32767, -32768};
        drawTimeAxis(0, float(nS20M2Sized * 20));
    }
    calculateScales();
    tbSecBuff->setText(ScopeBlocks() == 1 ? QStringLiteral("20 s") : QStringLiteral("120 s"));
    drawValueAxis(float(gView.min), float(gView.max));
    imgScope->update();
}

void TScope_F::Relabel()
{
    if (captionShowsFile_)
        setWindowTitle(sScpCaption);  // the language's caption replaces it, or it stays as it was
    LoadCaptions(this);
    sScpCaption = windowTitle();
    if (captionShowsFile_)
        setWindowTitle(sScpCaption + QStringLiteral(" : ") + sScpFileName);
    // The captions gave each tool button its caption as its hint: the hints are the window's own.
    const std::pair<QToolButton*, std::pair<int, const char*>> hints[] = {
        {tbOpen, {101, "Open a SCP file"}},    {tbSave, {102, "Save as a SCP file"}},
        {tbShowALL, {103, "Show All Screen"}}, {tbZoomIn, {104, "Zoom in"}},
        {tbZoomOut, {105, "Zoom out"}},        {tbPrivous, {106, "Privous Screen"}},
        {tbPrinter, {111, "Print Screen"}},    {tbShiftLeft, {107, "Shift Left"}},    {tbShiftRight, {108, "Shift Right"}},
        {tbShiftUp, {109, "Shift Up"}},        {tbShiftDown, {110, "Shift Down"}},
        {tbSecBuff, {112, "Scree second swithe(20<->120)"}}, {tbClear, {113, "Clear Sreen"}},
        {tbHelp, {114, "Help on the scope"}},
    };
    for (const auto& [button, text] : hints)
        button->setToolTip(msg(text.first, text.second));
    // The heading Run put before the note follows the language; what the user wrote after it stays.
    if (!runNote_.isEmpty()) {
        const QString note = msg(320, "Note :") + QLatin1Char(' ');
        if (edTitle->text().startsWith(runNote_))
            edTitle->setText(note + edTitle->text().mid(runNote_.size()));
        runNote_ = note;
    }
    showStreamFault();
    if (nLangFilled != nLangSW) {
        fillStandardLists();
        nLangFilled = nLangSW;
    }
    showRunCaption();
    showViewBounds();
    if (!imgScope->toolTip().isEmpty())
        showPointerHint();
    gViewHistory.BuildMenu();
    drawValueAxis(float(gView.min), float(gView.max));  // the axis names its values
    imgScope->update();
    if (legendShown_ && state_ == RunState::Idle) {
        drawLegend();
        imgScope->update();
    }
}

void TScope_F::sizeBuffers()
{
    sizeRings(ScopeBlocks() * kSamplesPerBlock);
}

void TScope_F::closeEvent(QCloseEvent* e)
{
    if (ScopeRunning == 1 || state_ == RunState::Running || state_ == RunState::Stopping) {
        if (!(bProgramEnding && Unattended())) {
            prompter().warn(this, msg(3, "Please Stop The Scope before Exit !"));
            e->ignore();
            return;
        }
        // The program ends with nobody to stop the run (a signal): it is stopped here, a stop the
        // drive did not take owed to it, and the port is back at the user's settings for what the
        // drives are owed.
        endRunWithoutWindow();
    }
    startDelay_->stop();  // a start still waiting out the pause holds nothing yet
    state_ = RunState::Idle;
    // A stop the drive lost leaves it streaming at the window's close: the close ends it, in a
    // hold of its own so that it never lands inside another user's exchanges. The window does not
    // wait long for a worker's exchange: a stop the drive did not take is owed to it anyway, and
    // one owed to a drive that another stands in for stays owed until it is back.
    if (bOnLine) {
        PortLockHold hold(kLockOwner, kCloseLockWaitMs);
        if (hold.held())
            comm_.EndStrayStream();
    }
    bScopeOpen = false;
    e->accept();
}

void TScope_F::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    applyAlignment();
}

void TScope_F::applyAlignment()
{
    // Mode 1 keeps the picture at its size on the left; the other mode stretches it over the
    // panel, which shows once the window is larger than the picture.
    const bool fill = nScopeShakingMode != 1;
    if (imgScope->stretched() == fill)
        return;
    imgScope->setStretched(fill);
    plotRow_->setAlignment(imgScope, fill ? Qt::Alignment() : (Qt::AlignLeft | Qt::AlignTop));
    plotRow_->setStretchFactor(imgScope, fill ? 1 : 0);
    plotRow_->invalidate();
}

void TScope_F::muScpShakingClick()
{
    nScopeShakingMode = nScopeShakingMode == 1 ? 2 : 1;
    WriteShakingMode(nScopeShakingMode);
    applyAlignment();
}

void TScope_F::tbSecBuffClick()
{
    if (ScopeRunning == 1 || state_ != RunState::Idle)
        return;
    EnableReOpenScope();
    if (auto* sub = parentWidget())
        sub->close();
    else
        close();
}

void TScope_F::strgdDebugSCPDblClick()
{
    if (state_ != RunState::Idle)
        return;
    for (int r = 1; r < kDebugRows; ++r)
        for (int c = 1; c < kDebugCols; ++c)
            delete strgdDebugSCP->takeItem(r, c);
    nDbgRow = 0;
}

void TScope_F::tbClearClick()
{
    if (state_ != RunState::Idle || ScopeRunning == 1 || DSP_CH1.Count() == 0)
        return;
    const int blocks = ScopeBlocks();
    gView = {0, blocks * kSamplesPerBlock - 1, 32767, -32768};
    DrawDSPData();
    clearPlot();
    DSP_CH1.Clear();
    DSP_CH2.Clear();
    // The redraw kept the view within the samples it had; the empty buffer's view is all of it.
    gView = {0, blocks * kSamplesPerBlock - 1, 32767, -32768};
    resetReadouts();
    calculateScales();
    drawTimeAxis(0, float(blocks * 20));
    drawValueAxis(float(gView.min), float(gView.max));
}

void TScope_F::setStateLamp(const QColor& c)
{
    stState->setAutoFillBackground(true);
    QPalette p = stState->palette();
    p.setColor(QPalette::Window, c);
    stState->setPalette(p);
}
