#include "main_form.h"

#include <memory>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QStatusTipEvent>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "about_form.h"
#include "app_background_thread.h"
#include "debug_pages.h"
#include "desktop_link.h"
#include "diag_log.h"
#include "drive_jobs.h"
#include "drive_releases.h"
#include "flasher_launcher.h"
#include "god_mode.h"
#include "help_pages.h"
#include "ini_settings.h"
#include "language_switch.h"
#include "link_globals.h"
#include "main_god_form.h"
#include "main_window_services.h"
#include "close_asked_in_box.h"
#include "program_end.h"
#include "prompter.h"
#include "setting_form.h"
#include "shown_text.h"
#include "start_up.h"
#include "text_services.h"
#include "toolkit_language.h"
#include "torvel_comm.h"

TMain_F* Main_F = nullptr;
torvel::WorkerThread* ParaThd = nullptr;
torvel::WorkerThread* MonThd = nullptr;

namespace {

constexpr char kSupportPageTraditional[] = "https://www.marvek.example/tw/support";
constexpr char kSupportPageOther[] = "https://www.marvek.example/en/support";

QString lastSystemError()
{
    const int err = errno;
    return QString::number(err) + ":" + QString::fromLocal8Bit(std::strerror(err));
}

// Lays the children out side by side (vertical tiles) or one above the other.
void tile(QMdiArea* area, bool sideBySide)
{
    const auto windows = area->subWindowList();
    if (windows.isEmpty())
        return;
    const QSize size = area->viewport()->size();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = windows[i];
        w->showNormal();
        if (sideBySide)
            w->setGeometry(i * size.width() / n, 0, size.width() / n, size.height());
        else
            w->setGeometry(0, i * size.height() / n, size.width(), size.height() / n);
    }
}

// Keeps a child window inside the area's visible part: no larger than the area (down to the least
// size its controls need) and moved in from the right and bottom edges, so that nothing of it lies
// where the user cannot reach it. A maximised or minimised window is the area's to place.
void keepInside(QMdiArea* area, QMdiSubWindow* w)
{
    if (w->isMaximized() || w->isMinimized() || w->isHidden())
        return;
    const QSize room = area->viewport()->size();
    const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
    QRect g = w->geometry();
    g.setWidth(std::max(std::min(g.width(), room.width()), least.width()));
    g.setHeight(std::max(std::min(g.height(), room.height()), least.height()));
    g.moveLeft(std::max(0, std::min(g.left(), room.width() - g.width())));
    g.moveTop(std::max(0, std::min(g.top(), room.height() - g.height())));
    if (g != w->geometry())
        w->setGeometry(g);
}

// The area narrows when the message panel shows beside it or the main window is made smaller: the
// windows in it move and shrink to stay within it.
class KeepChildrenInside final : public QObject {
public:
    explicit KeepChildrenInside(QMdiArea* area) : QObject(area), area_(area) { area->viewport()->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize)
            for (QMdiSubWindow* w : area_->subWindowList())
                keepInside(area_, w);
        return false;
    }

private:
    QMdiArea* area_;
};

} // namespace

std::atomic<bool>& OpenFlag(ChildKind kind)
{
    switch (kind) {
    case ChildKind::Scope: return bScopeOpen;
    case ChildKind::Gain: return bGainOpen;
    case ChildKind::DIO: return bDIOOpen;
    case ChildKind::Mon: return bMonOpen;
    case ChildKind::Analog: return bAnalogOpen;
    case ChildKind::SysInf: return bSysInfOpen;
    case ChildKind::Alarm: return bAlarmOpen;
    case ChildKind::Para: return bParaOpen;
    case ChildKind::Wizard: return bWizardOpen;
    case ChildKind::CfgTool: return bCfgToolOpen;
    case ChildKind::Tools: return bToolsOpen;
    }
    throw std::logic_error("unknown child window");
}

THeaderStrip::THeaderStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HeaderControlPrj"));
    section0 = new QLabel(this);
    section1 = new QToolButton(this);
    section1->setText(QStringLiteral("<"));
    section1->setFixedWidth(28);
    section2 = new QToolButton(this);
    section2->setText(QStringLiteral("x"));
    section2->setFixedWidth(22);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(section0, 1);
    l->addWidget(section1);
    l->addWidget(section2);
}

TMain_F::TMain_F()
{
    Main_F = this;
    try {
        construct();
    } catch (const std::exception& e) {
        prompter().error(nullptr, "@0-0-0:\nMain Form init fail!(1)\n" + QString::fromLocal8Bit(e.what()) +
                                      "\nGetLastError()=" + lastSystemError());
        initialized_ = false;
    } catch (...) {
        prompter().error(nullptr, "@0-0-0\nMain Form init fail!(2)\nGetLastError()=" + lastSystemError());
        initialized_ = false;
    }
}

void TMain_F::construct()
{
    setObjectName(QStringLiteral("Main_F"));
    setWindowTitle(QString::fromLatin1(kAppTitle));
    resize(820, 876);
    mdiArea = new QMdiArea;
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    mdiArea->setBackground(QBrush(QColor(0x3a, 0x5a, 0x80)));
    new KeepChildrenInside(mdiArea);
    buildLeftPanel();
    auto* central = new QWidget;
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelPrj);
    layout->addWidget(mdiArea, 1);
    setCentralWidget(central);
    buildMenus();
    buildToolBars();
    buildStatusBar();
    Timer_ReOpenScope = new QTimer(this);
    Timer_ReOpenScope->setObjectName(QStringLiteral("Timer_ReOpenScope"));
    Timer_ReOpenScope->setInterval(200);
    connect(Timer_ReOpenScope, &QTimer::timeout, this, &TMain_F::Timer_ReOpenScopeTimer);
    Timer_OpenWizard = new QTimer(this);
    Timer_OpenWizard->setObjectName(QStringLiteral("Timer_OpenWizard"));
    Timer_OpenWizard->setSingleShot(true);
    Timer_OpenWizard->setInterval(2000);
    connect(Timer_OpenWizard, &QTimer::timeout, this, &TMain_F::Timer_OpenWizardTimer);
    SetStatusTextHook(this, [this](int panel, const QString& text) {
        if (panel == 0 && hintShown_)
            textUnderHint_ = text;  // shown once the hint goes
        else if (panel >= 0 && panel < 4)
            statusPanels[panel]->setText(text);
        if (panel == 1)
            FormResize();  // a long window title widens its panel
    });
    SetMainWindowHooks(this, {[this](const QString& t) { AddMainMsg(t); }, [this] { ClearMainMsg(); },
                              [this] { Timer_ReOpenScope->start(); },
                              [this](bool check) {
                                  PanelPrj->show();
                                  if (check)
                                      actions["muProject"]->setChecked(true);
                              },
                              [this](int width, const QColor& colour) {
                                  PanelPrj->setFixedWidth(width);
                                  QPalette p = MemoMSG->palette();
                                  p.setColor(QPalette::Text, colour);
                                  MemoMSG->setPalette(p);
                              },
                              [this](const QString& text) { prompter().error(this, text); }});

    // Alt+F4 while a box is up (one that came after a click held the GUI thread) closes the
    // program once the box is answered.
    closeAskedInBox_ = std::make_unique<CloseAskedInBox>(
        *this, [this] { closeWhenAnswered(QThread::currentThread()->loopLevel() - 1); });
    // A signal that asks the program to end, or the display going away, ends it as a close would.
    if (!ProgramEnd::installed())
        new ProgramEnd([this](const QString& why, ProgramEnd::How how) { endUnattended(why, how); }, this);
    hide();
    if (!Init_INI_File()) {
        prompter().error(nullptr, QStringLiteral("Open INI File Fail!\n") + IniFileRefusal());
        return;
    }
    nLangSW = ReadLangSW();
    ApplyToolkitLanguage();
    LoadCaptions(this);
    // The message panel shows the messages while the debug pages are hidden; its header names them
    // from the start, not from the first message on.
    PageControlPrj->setCurrentWidget(PageControlPrj->TabSheetMsg);
    PageControlPrjChange();
    int port = 0, station = 0, baud = 0, protocol = 0;
    ReadCommSetting(port, station, baud, protocol);
    nPort = port;
    nSta = station;
    nBaud = baud;
    nProtocol = protocol;
    nS20M2 = ReadS20M2();
    nScopeShakingMode = ReadShakingMode();
    ApplyToolHints();
    createWorkers();
    createPortMutex();
    PanelPrj->hide();
    initialized_ = true;
}

TMain_F::~TMain_F()
{
    stopEverything();
    FormDestroy();
    SetStatusTextHook(nullptr, {});
    SetMainWindowHooks(nullptr, {});
    ClearLogMemo();
    BgThd = nullptr;
    ParaThd = nullptr;
    MonThd = nullptr;
    if (Main_F == this)
        Main_F = nullptr;
}

void TMain_F::FormDestroy()
{
    // Settings read at start-up go back; a start that failed before reading them writes nothing.
    if (initialized_)
        WriteCommSetting(nPort, nSta, nBaud, nProtocol);
    Free_INI_File();
    initialized_ = false;
}

QAction* TMain_F::addCommand(QMenu* menu, const char* name, const char* caption, void (TMain_F::*handler)())
{
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(QString::fromLatin1(name));
    if (handler)
        connect(a, &QAction::triggered, this, handler);
    if (menu)
        menu->addAction(a);
    actions[a->objectName()] = a;
    return a;
}

QAction* TMain_F::addToolCommand(QToolBar* bar, const char* name, const char* caption, void (TMain_F::*handler)())
{
    QAction* a = addCommand(nullptr, name, caption, handler);
    bar->addAction(a);
    return a;
}

void TMain_F::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto menu = [&](const char* name, const char* caption) {
        QMenu* m = bar->addMenu(QString::fromLatin1(caption));
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    QMenu* file = menu("muFile", "&File");
    file->menuAction()->setVisible(false);
    QMenu* edit = menu("muEdit", "&Edit");
    edit->menuAction()->setVisible(false);

    QMenu* setting = menu("muSetting", "&Setting");
    addCommand(setting, "muSettingF", "Setting Form", &TMain_F::muSettingFClick);
    QMenu* language = setting->addMenu(QStringLiteral("Language"));
    language->setObjectName(QStringLiteral("muLanguage"));
    addCommand(language, "muLagEng", "English", &TMain_F::muLagEngClick);
    addCommand(language, "muLagBig5", "Traditional Chinese", &TMain_F::muLagBig5Click);
    addCommand(language, "MuLagGB", "Simplified Chinese", &TMain_F::MuLagGBClick);
    addCommand(setting, "muComm", "Comm", nullptr)->setVisible(false);
    addCommand(setting, "muLagSet", "Language Set", nullptr)->setVisible(false);

    QMenu* tools = menu("muTools", "&Tools");
    addCommand(tools, "muScope", "Data Scope", &TMain_F::muScopeClick);
    addCommand(tools, "muGain", "Servo Tuning", &TMain_F::muGainClick);
    addCommand(tools, "muDIO", "DI/O Diagnostic / Jog ", &TMain_F::muDIOClick);
    addCommand(tools, "muMon", "Status Monitor", &TMain_F::muMonClick);
    tools->addSeparator();
    addCommand(tools, "muAnalog", "Analog input offset zeroing", &TMain_F::muAnalogClick);

    QMenu* system = menu("muSysInf", "System");
    addCommand(system, "muModelInf", "Model Information", &TMain_F::muModelInfClick);
    system->addSeparator();
    addCommand(system, "muAlarm", "Alarm Information", &TMain_F::muAlarmClick);

    QMenu* parameter = menu("muParameter", "&Parameter");
    addCommand(parameter, "muPara", "Parameter List", &TMain_F::muParaClick);
    addCommand(parameter, "muParaWizard", "Parameter Wizard", &TMain_F::muParaWizardClick);
    parameter->addSeparator();
    addCommand(parameter, "muParCfgTool", "Para. Config Tool", &TMain_F::muParCfgToolClick)->setVisible(false);
    addCommand(parameter, "muTorvelTool", "Torvel Tool", &TMain_F::muTorvelToolClick)->setVisible(false);

    muBurn = menu("muBurn", "Burn");
    addCommand(muBurn, "muBurnDriver", "Burn Torv-B Driver", &TMain_F::muBurnDriverClick);
    addCommand(muBurn, "muBurnKeyPad", "Burn KeyPad", &TMain_F::muBurnKeyPadClick);
    muBurn->menuAction()->setVisible(false);

    QMenu* window = menu("muWindow", "&Window");
    QAction* project = addCommand(window, "muProject", "Project", &TMain_F::muProjectClick);
    project->setCheckable(true);
    window->addSeparator();
    addCommand(window, "muCascade", "Cascade", nullptr);
    addCommand(window, "muHorizon", "Tile Horizontally", nullptr);
    addCommand(window, "muVertical", "Tile Vertically", nullptr);
    addCommand(window, "muMinAll", "Minimize All", nullptr);
    addCommand(window, "muArrangeAll", "Arrange All", nullptr)->setVisible(false);
    // The toolkit's cascade gives each window the size it asks for, however far past the area's
    // edge that reaches.
    connect(actions["muCascade"], &QAction::triggered, this, [this] {
        mdiArea->cascadeSubWindows();
        for (QMdiSubWindow* w : mdiArea->subWindowList())
            keepInside(mdiArea, w);
    });
    connect(actions["muHorizon"], &QAction::triggered, this, [this] { tile(mdiArea, false); });
    connect(actions["muVertical"], &QAction::triggered, this, [this] { tile(mdiArea, true); });
    connect(actions["muMinAll"], &QAction::triggered, this, [this] {
        for (QMdiSubWindow* w : mdiArea->subWindowList())
            w->showMinimized();
    });
    // The window list under the arrangement commands.
    auto* listSeparator = window->addSeparator();
    connect(window, &QMenu::aboutToShow, this, [this, window, listSeparator] {
        const auto old = window->actions();
        for (qsizetype i = old.indexOf(listSeparator) + 1; i < old.size(); ++i) {
            window->removeAction(old[i]);
            old[i]->deleteLater();
        }
        for (QMdiSubWindow* w : mdiArea->subWindowList()) {
            QAction* a = window->addAction(w->windowTitle());
            connect(a, &QAction::triggered, this, [this, w] { mdiArea->setActiveSubWindow(w); });
        }
    });

    QMenu* help = menu("muHelp", "&Help");
    addCommand(help, "muTopic", "Topic", &TMain_F::muTopicClick);
    addCommand(help, "muParaHelp", "Parameter ", &TMain_F::muParaHelpClick);
    help->addSeparator();
    addCommand(help, "muSupport", "Support", &TMain_F::muSupportClick);
    help->addSeparator();
    addCommand(help, "muAbout", "&About", &TMain_F::HelpAbout1Execute);

    QAction* open = addCommand(file, "FileOpen1", "&Open...", &TMain_F::FileOpen1Execute);
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction* god = addCommand(nullptr, "actGod", "God", &TMain_F::actGodExecute);
    god->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G));
    QAction* debug = addCommand(nullptr, "actDebugInf", "Debug Inf", &TMain_F::actDebugInfExecute);
    debug->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    // Shortcuts of hidden menus and of no menu work through the window itself.
    for (QAction* a : {open, god, debug})
        addAction(a);
}

void TMain_F::buildToolBars()
{
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setMovable(false);
    struct Button {
        const char* name;
        const char* caption;
        void (TMain_F::*handler)();
        QStyle::StandardPixmap icon;
        bool separatorAfter;
    };
    const Button buttons[] = {
        {"tbSetting", "Setting", &TMain_F::muSettingFClick, QStyle::SP_ComputerIcon, true},
        {"tbScope", "Scope", &TMain_F::muScopeClick, QStyle::SP_MediaPlay, false},
        {"tbGain", "Tuning", &TMain_F::muGainClick, QStyle::SP_MediaSeekForward, false},
        {"tbDIO", "DI/O", &TMain_F::muDIOClick, QStyle::SP_DialogApplyButton, false},
        {"tbMon", "Monitor", &TMain_F::muMonClick, QStyle::SP_DesktopIcon, false},
        {"tbAnalog", "Analog", &TMain_F::muAnalogClick, QStyle::SP_MediaVolume, true},
        {"tbSysInf", "System", &TMain_F::muModelInfClick, QStyle::SP_MessageBoxInformation, false},
        {"tbAlarm", "Alarm", &TMain_F::muAlarmClick, QStyle::SP_MessageBoxWarning, true},
        {"tbPara", "Parameter", &TMain_F::muParaClick, QStyle::SP_FileDialogDetailedView, false},
        {"tbParaWizard", "Wizard", &TMain_F::muParaWizardClick, QStyle::SP_FileDialogContentsView, true},
        {"tbTopic", "Manual", &TMain_F::muTopicClick, QStyle::SP_DialogHelpButton, false},
        {"tbParaHelp", "Para. Help", &TMain_F::muParaHelpClick, QStyle::SP_FileDialogInfoView, false},
        {"tbAbout", "About", &TMain_F::HelpAbout1Execute, QStyle::SP_MessageBoxQuestion, false},
    };
    for (const Button& b : buttons) {
        QAction* a = addToolCommand(ToolBar1, b.name, b.caption, b.handler);
        a->setIcon(style()->standardIcon(b.icon));
        if (b.separatorAfter)
            ToolBar1->addSeparator();
    }
    addToolCommand(ToolBar1, "ToolButton8", "Debug", &TMain_F::actDebugInfExecute)->setVisible(false);

    ToolBar2 = addToolBar(QStringLiteral("ToolBar2"));
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setMovable(false);
    addToolCommand(ToolBar2, "tbCascade", "Cascade", nullptr);
    addToolCommand(ToolBar2, "tbHorizon", "Horizon", nullptr);
    addToolCommand(ToolBar2, "tbVertical", "Vertical", nullptr);
    connect(actions["tbCascade"], &QAction::triggered, actions["muCascade"], &QAction::trigger);
    connect(actions["tbHorizon"], &QAction::triggered, actions["muHorizon"], &QAction::trigger);
    connect(actions["tbVertical"], &QAction::triggered, actions["muVertical"], &QAction::trigger);
}

void TMain_F::buildLeftPanel()
{
    PanelPrj = new QWidget;
    PanelPrj->setObjectName(QStringLiteral("PanelPrj"));
    PanelPrj->setFixedWidth(297);
    HeaderControlPrj = new THeaderStrip;
    Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    MemoMSG = new QPlainTextEdit;
    MemoMSG->setObjectName(QStringLiteral("MemoMSG"));
    MemoMSG->setReadOnly(true);
    QFont bold(QStringLiteral("Tahoma"));
    bold.setPixelSize(12);
    bold.setBold(true);
    MemoMSG->setFont(bold);
    // Result lines are often wider than the narrow panel: wrapped, they are read without scrolling.
    MemoMSG->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    PageControlPrj = new TDebugPages({[this] { return bgThread && bgThread->isBusy(); },
                                      [this] { return monThread && monThread->isBusy(); },
                                      [this] { return paraThread && paraThread->isBusy(); }});
    PageControlPrj->hide();
    auto* panel1Layout = new QVBoxLayout(Panel1);
    panel1Layout->setContentsMargins(0, 0, 0, 0);
    panel1Layout->addWidget(MemoMSG);
    panel1Layout->addWidget(PageControlPrj);
    auto* l = new QVBoxLayout(PanelPrj);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(HeaderControlPrj);
    l->addWidget(Panel1, 1);
    connect(HeaderControlPrj->section1, &QToolButton::clicked, this, [this] { HeaderControlPrjSectionClick(1); });
    connect(HeaderControlPrj->section2, &QToolButton::clicked, this, [this] { HeaderControlPrjSectionClick(2); });
    connect(PageControlPrj, &QTabWidget::currentChanged, this, &TMain_F::PageControlPrjChange);
}

void TMain_F::buildStatusBar()
{
    StatusBarApp = statusBar();
    StatusBarApp->setObjectName(QStringLiteral("StatusBarApp"));
    const int stored[] = {250, 150, 200, 50};
    for (int i = 0; i < 4; ++i) {
        statusPanels[i] = new QLabel;
        statusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        statusPanels[i]->setFixedWidth(stored[i]);
        StatusBarApp->addWidget(statusPanels[i]);
    }
}

void TMain_F::createWorkers()
{
    // The owner of what the program owes the drives hears of every write and every P2-08 unlock
    // from the start.
    DriveReleases::instance();
    bgThread = std::make_unique<TAppBackgroundThread>(DriveComm);
    BgThd = bgThread.get();
    if (const auto& make = windowSeams().createWorker) {
        paraThread = make(WorkerKind::Para);
        monThread = make(WorkerKind::Monitor);
    }
    ParaThd = paraThread.get();
    MonThd = monThread.get();
}

void TMain_F::createPortMutex()
{
    if (!comPortMutex_.create(nPort))
        prompter().warn(nullptr, "Com" + QString::number(nPort + 1) + " : " +
                                     GetFormMsg(this, 53, QStringLiteral("Mutex of Com Port with the same name already Exist !")));
}

bool TMain_F::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    if (e->type() == QEvent::StatusTip) {
        // A hint takes the first panel while it shows, as the status bar's automatic hints do;
        // the status bar's own message would hide every panel, the link state among them.
        showHint(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

void TMain_F::showHint(const QString& tip)
{
    if (!tip.isEmpty()) {
        if (!hintShown_)
            textUnderHint_ = statusPanels[0]->text();
        hintShown_ = true;
        statusPanels[0]->setText(tip);
    } else if (hintShown_) {
        hintShown_ = false;
        statusPanels[0]->setText(textUnderHint_);
    }
}

void TMain_F::FormActivate()
{
    HeaderControlPrjLayout();
    ApplyToolHints();
}

void TMain_F::ApplyToolHints()
{
    struct Hint {
        const char* button;
        int id;
        const char* text;
    };
    static const Hint hints[] = {
        {"tbSetting", 102, "Main Form or Tool Bar"}, {"tbScope", 103, "Scope"},
        {"tbGain", 104, "Servo Tuning "},            {"tbDIO", 105, "DIO Diagnostic / Jog"},
        {"tbMon", 106, "Status Monitor"},             {"tbAnalog", 113, "Analog Zero"},
        {"tbSysInf", 114, "System Information"},      {"tbAlarm", 107, "Alarm"},
        {"tbPara", 108, "Parameter"},                 {"tbParaWizard", 109, "Setup Wizard"},
        {"tbTopic", 110, "User Manual"},              {"tbParaHelp", 111, "Parameter Manual"},
        {"tbAbout", 112, "About Torv-B SW"},          {"tbCascade", 120, "Cascade"},
        {"tbHorizon", 121, "Tile Horizontally"},      {"tbVertical", 122, "Tile Vertically"},
    };
    for (const Hint& h : hints) {
        const QString text = GetFormMsg(this, h.id, QString::fromLatin1(h.text));
        QAction* a = actions.at(QString::fromLatin1(h.button));
        a->setToolTip(text);
        a->setStatusTip(text);
    }
}

void TMain_F::Relabel()
{
    if (isVisible())
        ApplyToolHints();
    ShowLinkState();
    PageControlPrjChange();
}

void TMain_F::ApplyLanguage()
{
    WriteLangSW(nLangSW);
    ApplyLanguageToForms();
    ApplyToolHints();
}

void TMain_F::setLanguage(int lang)
{
    nLangSW = lang;
    ApplyLanguage();
}

void TMain_F::muLagEngClick() { setLanguage(0); }
void TMain_F::muLagBig5Click() { setLanguage(1); }
void TMain_F::MuLagGBClick() { setLanguage(2); }

void TMain_F::muSettingFClick()
{
    if (Setting_F)
        Setting_F->exec();
}

QWidget* TMain_F::child(ChildKind kind) const
{
    auto it = children_.find(kind);
    return it != children_.end() && it->second ? it->second->widget() : nullptr;
}

QWidget* TMain_F::openChild(ChildKind kind)
{
    std::atomic<bool>& flag = OpenFlag(kind);
    if (flag) {
        auto it = children_.find(kind);
        if (it != children_.end() && it->second) {
            it->second->show();
            it->second->raise();
            mdiArea->setActiveSubWindow(it->second);
            return it->second->widget();
        }
        return nullptr;
    }
    const auto& make = windowSeams().createChild;
    QWidget* w = nullptr;
    try {
        w = make ? make(kind) : nullptr;
    } catch (const std::exception& e) {
        prompter().error(this, QString::fromLocal8Bit(e.what()));
        return nullptr;
    }
    if (!w)
        return nullptr;
    QMdiSubWindow* sub = mdiArea->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The status bar names the window in use; a closed window's caption does not stay there.
    auto caption = std::make_shared<QString>(w->windowTitle());
    connect(w, &QWidget::windowTitleChanged, sub, [caption](const QString& t) { *caption = t; });
    connect(sub, &QObject::destroyed, this, [panel = QPointer<QLabel>(statusPanels[1]), caption] {
        if (panel && panel->text() == *caption)
            SetStatusText(1, QString());
    });
    children_[kind] = sub;
    flag = true;
    sub->show();
    keepInside(mdiArea, sub);
    return w;
}

void TMain_F::muScopeClick() { openChild(ChildKind::Scope); }
void TMain_F::muGainClick() { openChild(ChildKind::Gain); }
void TMain_F::muDIOClick() { openChild(ChildKind::DIO); }
void TMain_F::muMonClick() { openChild(ChildKind::Mon); }
void TMain_F::muAnalogClick() { openChild(ChildKind::Analog); }
void TMain_F::muModelInfClick() { openChild(ChildKind::SysInf); }
void TMain_F::muAlarmClick() { openChild(ChildKind::Alarm); }
void TMain_F::muParCfgToolClick() { openChild(ChildKind::CfgTool); }
void TMain_F::muTorvelToolClick() { openChild(ChildKind::Tools); }

void TMain_F::muParaClick()
{
    if (!bParaOpen)
        bParaFromMenu = true;
    openChild(ChildKind::Para);
}

void TMain_F::muParaWizardClick()
{
    if (bParaOpen) {
        openChild(ChildKind::Wizard);
        return;
    }
    bParaFromMenu = false;
    openChild(ChildKind::Para);
    // The editor gets its time to start before the wizard opens, without holding up the GUI.
    Timer_OpenWizard->start();
}

void TMain_F::Timer_OpenWizardTimer() { openChild(ChildKind::Wizard); }

void TMain_F::FileOpen1Execute()
{
    const QString filter = QStringLiteral("%1 (*.*);;%2 (*.par);;%3 (*.scp)")
                               .arg(GetFormMsg(this, 133, QStringLiteral("All files")),
                                    GetFormMsg(this, 134, QStringLiteral("Parameter File")),
                                    GetFormMsg(this, 135, QStringLiteral("Scope Data File")));
    const QString name = prompter().openFileName(this, QString(), QString(), filter);
    if (name.isEmpty())
        return;
    const QString ext = QFileInfo(name).suffix();
    if (ext.compare(QStringLiteral("par"), Qt::CaseInsensitive) == 0) {
        QWidget* editor = openChild(ChildKind::Para);
        if (editor && windowSeams().openParaFile)
            windowSeams().openParaFile(editor, name);
    } else if (ext.compare(QStringLiteral("scp"), Qt::CaseInsensitive) == 0) {
        QWidget* scope = openChild(ChildKind::Scope);
        if (scope && windowSeams().loadScopeFile)
            windowSeams().loadScopeFile(scope, name);
    }
}

void TMain_F::muProjectClick()
{
    // The check mark follows the panel only through the header's close button.
    QAction* project = actions["muProject"];
    const QSignalBlocker block(project);
    project->setChecked(!project->isChecked());
    PanelPrj->setVisible(!PanelPrj->isVisible());
}

void TMain_F::HelpAbout1Execute()
{
    if (TorvelB_B_About_F)
        TorvelB_B_About_F->exec();
}

void TMain_F::muTopicClick() { ShowHelpFilePage(QString::fromLatin1(kHelpTopicPage)); }
void TMain_F::muParaHelpClick() { ShowHelpFilePage(QString::fromLatin1(kHelpParaContentsPage)); }
void TMain_F::muBurnDriverClick() { LaunchFlasher(Flasher::Dsp, this); }
void TMain_F::muBurnKeyPadClick() { LaunchFlasher(Flasher::Keypad, this); }

void TMain_F::muSupportClick()
{
    const QString page = QString::fromLatin1(nLangSW == 1 ? kSupportPageTraditional : kSupportPageOther);
    OpenLinkOnDesktop(this, QUrl(page),
                      GetFormMsg(this, 130, QStringLiteral("The support page could not be opened because no web "
                                                           "browser was found. Please open this address in a "
                                                           "browser:"))
                          + "\n" + page);
}

void TMain_F::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    FormResize();
}

void TMain_F::FormResize()
{
    if (!StatusBarApp)
        return;
    const int w = StatusBarApp->width();
    statusPanels[0]->setFixedWidth(std::max(250, int(std::lround(0.2 * w))));
    // Panel 1 names the active window: it grows past its 150 pixels rather than cut the name, and
    // the free panel 2 gives up the room.
    QLabel* title = statusPanels[1];
    const int margins = title->contentsMargins().left() + title->contentsMargins().right() + 8;
    const int titleWidth = std::max(150, title->fontMetrics().horizontalAdvance(title->text()) + margins);
    title->setFixedWidth(titleWidth);
    statusPanels[2]->setFixedWidth(std::max(0, w - 330 - titleWidth));
    statusPanels[3]->setFixedWidth(80);
}

void TMain_F::AddMainMsg(const QString& text)
{
    PageControlPrj->setCurrentWidget(PageControlPrj->TabSheetMsg);
    torvel::appendShownLines(MemoMSG, text);
}

void TMain_F::ClearMainMsg() { MemoMSG->clear(); }

void TMain_F::actDebugInfExecute()
{
    auto* panelLayout = static_cast<QVBoxLayout*>(Panel1->layout());
    if (PageControlPrj->isHidden()) {
        PanelPrj->show();
        PageControlPrj->show();
        panelLayout->removeWidget(MemoMSG);
        MemoMSG->setParent(PageControlPrj->TabSheetMsg);
        PageControlPrj->TabSheetMsg->layout()->addWidget(MemoMSG);
        PageControlPrj->setCurrentIndex(TDebugPages::kInfPage);
    } else {
        PageControlPrj->hide();
        PageControlPrj->TabSheetMsg->layout()->removeWidget(MemoMSG);
        MemoMSG->setParent(Panel1);
        panelLayout->insertWidget(0, MemoMSG);
    }
    routeLog();
}

void TMain_F::routeLog()
{
    // The memo goes with the program: what its end logs is kept in the file.
    if (PageControlPrj->isHidden() || ended_) {
        ClearLogMemo();
        return;
    }
    QPlainTextEdit* memo = PageControlPrj->Memo1;
    // The log writer has bounded each line already.
    SetLogMemo(PageControlPrj, [memo](const QString& line) { memo->appendPlainText(line); });
}

void TMain_F::actGodExecute()
{
    if (!MainGod_F)
        return;
    if (MainGod_F->exec() == 1) {
        GodMode.Set_Hidden(MainGod_F->ckHidden->isChecked());
        GodMode.Set_DbgScope(MainGod_F->ckDbgScope->isChecked());
        GodMode.Set_Burn(MainGod_F->ckBurn->isChecked());
    }
    muBurn->menuAction()->setVisible(GodMode.Is_Burn());
    actions["muParCfgTool"]->setVisible(MainGod_F->ckParTool->isChecked());
    if (MainGod_F->ckParTool->isChecked())
        muParCfgToolClick();
    actions["muTorvelTool"]->setVisible(MainGod_F->cbTorvelToolSet->isChecked());
    if (MainGod_F->cbTorvelToolSet->isChecked())
        muTorvelToolClick();
}

void TMain_F::Timer_ReOpenScopeTimer()
{
    if (bScopeOpen)
        return;
    WriteS20M2(nS20M2 == 1 ? 6 : 1);
    muScopeClick();
    Timer_ReOpenScope->stop();
}

void TMain_F::HeaderControlPrjLayout()
{
    // Section 0 takes what the two fixed sections leave: the strip's layout stretches it.
    HeaderControlPrj->layout()->invalidate();
}

void TMain_F::PageControlPrjChange()
{
    HeaderControlPrj->section0->setText(PageControlPrj->tabText(PageControlPrj->currentIndex()));
}

void TMain_F::HeaderControlPrjSectionClick(int section)
{
    if (section == 1) {
        const bool collapse = HeaderControlPrj->section1Image != 20;
        HeaderControlPrj->section1Image = collapse ? 20 : 19;
        HeaderControlPrj->section1->setText(collapse ? QStringLiteral(">") : QStringLiteral("<"));
        PanelPrj->setFixedWidth(collapse ? 30 : 300);
    } else if (section == 2) {
        PanelPrj->hide();
        actions["muProject"]->setChecked(false);
    }
    HeaderControlPrjLayout();
}

void TMain_F::closeEvent(QCloseEvent* e)
{
    if (ended_) {
        e->accept();
        return;
    }
    if (BoxShowing()) {
        // A box of a click's is up and the window under it goes on once it is answered: the close
        // waits for that, and for the click to end.
        closeWhenAnswered(QThread::currentThread()->loopLevel() - 1);
        e->ignore();
        return;
    }
    if (ScopeRunning == 1) {
        prompter().warn(this, GetGlobalMsg(1, QStringLiteral("Scope is Running!")));
        e->ignore();
        return;
    }
    // A window that keeps itself open (an edit it cannot store, a run still going) keeps the whole
    // program as it was: its workers, the link and the settings are left alone and nothing ends.
    bProgramEnding = true;
    // From the first window's close on, what the end logs (a list cut short, a worker that did not
    // stop) outlives the debug pages' memo only in the file.
    ClearLogMemo();
    if (!askChildrenToClose()) {
        bProgramEnding = false;
        routeLog();
        e->ignore();
        return;
    }
    ended_ = true;
    endEverything();
    bProgramEnding = false;
    e->accept();
    QApplication::quit();
}

void TMain_F::closeWhenAnswered(int loopLevel)
{
    if (closeLater_)
        return;
    closeLater_ = new QTimer(this);
    closeLater_->setInterval(kUnwindStepMs * 5);
    connect(closeLater_, &QTimer::timeout, this, [this, loopLevel] {
        if (BoxShowing() || QThread::currentThread()->loopLevel() > loopLevel)
            return;
        closeLater_->deleteLater();
        closeLater_ = nullptr;
        close();
    });
    closeLater_->start();
}

void TMain_F::endEverything()
{
    try {
        if (monThread && monThread->isBusy()) {
            monThread->requestStop();
            if (!monThread->waitIdle(kWorkerStopMs))
                Add2Inf(QStringLiteral("Monitor thread did not stop at close"));
        }
        if (bMonOpen)
            closeChild(ChildKind::Mon);
        stopEverything();
        settleReleases();
    } catch (const std::exception& ex) {
        prompter().error(this, "Main form close error!" + QString::fromLocal8Bit(ex.what()));
    }
}

void TMain_F::endUnattended(const QString& why, ProgramEnd::How how)
{
    // Nobody answers from here on: a box (the log's own failure's too) goes to the log.
    SetUnattended(true);
    // How the program ended, what stays owed and what the boxes up now say are kept in the file,
    // whatever the debug pages show: their memo goes with the program.
    ClearLogMemo();
    if (how == ProgramEnd::How::Unwind && ended_) {
        // The user's close is under way and waits in a box of its own: it goes on as if nobody
        // answered, and ends the program as it would have.
        Add2Inf(why);
        LogBoxesUp();
        leaveDialogs(false);
        return;
    }
    if (how != ProgramEnd::How::Unwind && endedWithoutDisplay_)
        return;
    ended_ = true;
    Add2Inf(why);
    // Closed unseen on the way out, or left on a display that is gone.
    LogBoxesUp();
    // A list on the line stops now: the windows closed before the one that writes it may each wait
    // a moment for the port, and the list would go on meanwhile.
    if (const auto& stop = windowSeams().stopDriveList)
        for (const auto& [kind, sub] : children_)
            if (sub && sub->widget())
                stop(sub->widget());
    // A run of the scope ends with its window; nothing waits for a user.
    bProgramEnding = true;
    if (how == ProgramEnd::How::Unwind) {
        leaveDialogs(false);
        finishWhenUnwound(QDeadlineTimer(kUnwindMs));
        return;
    }
    endWithoutDisplay();
    if (how == ProgramEnd::How::Now) {
        // The start's own loop (its splash, a box, the settings dialog) would never see the end.
        std::exit(0);
    }
}

void TMain_F::endWithoutDisplay()
{
    // The windows stay as they are: a window closed, hidden or freed talks to the display, and
    // with the display gone the toolkit ends the process at its first call. What they owe the
    // drives is the owner of debts' business, and their workers are the main window's.
    endedWithoutDisplay_ = true;
    if (initialized_)
        WriteCommSetting(nPort, nSta, nBaud, nProtocol);
    try {
        if (const auto& end = windowSeams().endDriveWork)
            for (const auto& [kind, sub] : children_)
                if (sub && sub->widget())
                    end(sub->widget());
        stopWorkers();
        settleReleases();
    } catch (const std::exception& ex) {
        Add2Inf("Main form close error!" + QString::fromLocal8Bit(ex.what()));
    }
    bProgramEnding = false;
}

void TMain_F::leaveDialogs(bool atOnce)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || !dialog->isVisible() || dialog->windowModality() == Qt::NonModal)
            continue;
        if (atOnce) {
            // A box lives on the stack of the window that raised it, which is never returned to:
            // it must not be freed with that window as its child.
            dialog->setParent(nullptr, dialog->windowFlags());
        } else if (auto* box = qobject_cast<QMessageBox*>(dialog); box && box->escapeButton()) {
            // Answered as the user's Escape would: a question gets its No, nothing is done.
            box->escapeButton()->click();
        } else {
            dialog->reject();
        }
    }
}

void TMain_F::finishWhenUnwound(QDeadlineTimer deadline)
{
    // A window whose box was answered goes on from there: the windows are closed only once every
    // one of them has left what it was doing, back in the main loop.
    if (QThread::currentThread()->loopLevel() > 1) {
        if (!deadline.hasExpired()) {
            leaveDialogs(false);
            QTimer::singleShot(kUnwindStepMs, this, [this, deadline] { finishWhenUnwound(deadline); });
            return;
        }
        // A loop that does not end: the windows are closed under it, which it must never see again.
        Add2Inf(QStringLiteral("A window did not leave what it was doing in time at the end"));
        leaveDialogs(true);
        finishUnattended();
        std::exit(0);
    }
    finishUnattended();
}

void TMain_F::finishUnattended()
{
    endEverything();
    // The settings go back now: a lost display ends the process without the usual way out.
    if (initialized_)
        WriteCommSetting(nPort, nSta, nBaud, nProtocol);
    bProgramEnding = false;
    QApplication::quit();
}

void TMain_F::settleReleases()
{
    // What the windows owe the drives and the drives did not take yet gets one last try, a change
    // a window still used (a tuning run going on) as well; the user learns once which drive may
    // still hold which change, and why.
    DriveReleases& releases = DriveReleases::instance();
    releases.dueAll();
    if (releases.empty())
        return;
    if (releases.owedHere())
        releases.deliverNow();
    if (releases.empty())
        return;
    const QString pending = releases.pendingText();
    const QString why = !releases.owedToHere()
        ? GetMsg(QStringLiteral("DriveReleases"), 6,
                 QStringLiteral("These changes were not given back to the drive they were made in before the program "
                                "ended and stay in it:"))
        : bOnLine && DriveComm.IsOpen()
        ? GetMsg(QStringLiteral("DriveReleases"), 1,
                 QStringLiteral("The drive did not answer before the program ended: these changes were not given back "
                                "and stay in the drive:"))
        : GetMsg(QStringLiteral("DriveReleases"), 2,
                 QStringLiteral("The program is off-line: these changes were not given back before the program ended "
                                "and stay in the drive:"));
    releases.clear();
    // Only what a drive may still hold is told; what was given back only to be sure is not.
    if (pending.isEmpty())
        return;
    const QString text = why + "\n" + pending;
    if (Unattended()) {
        Add2Inf(text);
        return;
    }
    prompter().warn(this, text);
}

bool TMain_F::askChildrenToClose()
{
    // The windows that may keep themselves open are asked first, so that one that stays leaves
    // the others as they were. The status monitor is not asked here: it closes once its thread
    // has stopped, and it never refuses.
    std::vector<QMdiSubWindow*> order;
    for (ChildKind kind : {ChildKind::CfgTool, ChildKind::Scope})
        if (auto it = children_.find(kind); it != children_.end() && it->second)
            order.push_back(it->second);
    const QMdiSubWindow* monitor = children_.count(ChildKind::Mon) ? children_.at(ChildKind::Mon).data() : nullptr;
    for (QMdiSubWindow* sub : mdiArea->subWindowList())
        if (sub != monitor && std::find(order.begin(), order.end(), sub) == order.end())
            order.push_back(sub);
    for (QMdiSubWindow* sub : order) {
        if (!sub->close())
            return false;
        delete sub;
    }
    return true;
}

void TMain_F::closeSubWindow(QMdiSubWindow* sub)
{
    // Gone at once rather than at the next turn of the event loop: the port may close next.
    if (sub->close())
        delete sub;
}

void TMain_F::destroySubWindow(QMdiSubWindow* sub)
{
    // At the end a window runs its close handler but cannot stay: the workers and the port it may
    // use go next.
    sub->close();
    delete sub;
}

void TMain_F::closeChild(ChildKind kind)
{
    auto it = children_.find(kind);
    if (it != children_.end() && it->second)
        closeSubWindow(it->second);
}

void TMain_F::stopEverything()
{
    // Each child's own close handler runs now, and the child is gone before the workers stop.
    if (mdiArea)
        for (QMdiSubWindow* sub : mdiArea->subWindowList())
            destroySubWindow(sub);
    stopWorkers();
}

void TMain_F::stopWorkers()
{
    bStopAutoDetect = true;
    std::vector<torvel::WorkerThread*> workers;
    for (torvel::WorkerThread* w : {static_cast<torvel::WorkerThread*>(bgThread.get()), monThread.get(), paraThread.get()})
        if (w)
            workers.push_back(w);
    // The windows' own drive workers too: a round still waiting on a silent drive would otherwise
    // reach for the texts and settings after they are gone.
    for (torvel::WorkerThread* w : DriveWorkers::running())
        workers.push_back(w);
    bool stopped = true;
    for (torvel::WorkerThread* w : workers)
        stopped = w->shutdown(kWorkerStopMs) && stopped;
    if (!stopped) {
        // A worker stuck in a link operation is released by closing the port under it; its
        // destructor then joins it before the link goes away.
        Add2Inf(QStringLiteral("A worker did not stop in time at exit; closing the port"));
        DriveComm.ClosePort();
        for (torvel::WorkerThread* w : workers)
            w->shutdown(kWorkerStopMs);
    }
    DriveWorkers::joined();
}
