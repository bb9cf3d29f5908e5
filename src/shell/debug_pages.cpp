/*
 * Builds six engineering pages and, while they are shown, mirrors shared program state into them.
 * A one-second timer, started only from the Inf page's check box, copies the window-open flags,
 * the worker states, the port-lock owner and the counters into check boxes and labels. Buttons
 * write test lines through Add2Inf, print the link settings, release the GUI thread's port hold,
 * and dump one workspace record copied by group and index. The page order matters, since kInfPage
 * names the third tab by its index.
 */
#include "debug_pages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "diag_log.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "para_workspace.h"
#include "port_lock.h"
#include "prompter.h"
#include "wrapping_tab_bar.h"

namespace {

// Check boxes of the Inf page: the object name and the caption differ, and each box goes straight
// into the given grid cell.
QCheckBox* box(const char* name, const char* caption, QGridLayout* grid, int row, int col)
{
    auto* b = new QCheckBox(QString::fromLatin1(caption));
    b->setObjectName(QString::fromLatin1(name));
    grid->addWidget(b, row, col);
    return b;
}

template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The toolkit's conversion failure text for a number field.
bool toInt(const QLineEdit* edit, int& value)
{
    bool ok = false;
    // The C locale reads plain digits whatever the user's locale, and trimmed() lets surrounding
    // spaces through; on failure value is 0 and the message quotes the text untrimmed.
    value = QLocale::c().toInt(edit->text().trimmed(), &ok);
    if (!ok)
        prompter().error(edit->window(), QStringLiteral("'%1' is not a valid integer value").arg(edit->text()));
    return ok;
}

} // namespace

TDebugPages::TDebugPages(WorkerStates workers, QWidget* parent) : QTabWidget(parent), workers_(std::move(workers))
{
    setObjectName(QStringLiteral("PageControlPrj"));
    // The panel is narrow: the page names wrap onto rows rather than scroll out of sight.
    setTabBar(new TWrappingTabBar);
    // The call order fixes the tab indices: Project 0, Setting 1, Inf 2 (kInfPage), Message 3,
    // then the two test pages at 4 and 5.
    buildProjectPage();
    buildSettingPage();
    buildInfPage();
    TabSheetMsg = named(new QWidget, "TabSheetMsg");
    new QVBoxLayout(TabSheetMsg);
    addTab(TabSheetMsg, QStringLiteral("Message"));
    buildTestPages();
    Timer1 = named(new QTimer(this), "Timer1");
    // One tick a second, but nothing here starts the timer; only CheckBox1 does.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TDebugPages::Timer1Timer);
}

void TDebugPages::buildProjectPage()
{
    TabSheet1 = named(new QWidget, "TabSheet1");
    TreeView1 = named(new QTreeWidget, "TreeView1");
    (new QVBoxLayout(TabSheet1))->addWidget(TreeView1);
    addTab(TabSheet1, QStringLiteral("Project"));
}

void TDebugPages::buildSettingPage()
{
    TabSheet2 = named(new QWidget, "TabSheet2");
    BitBtn2 = named(new QPushButton(QStringLiteral("Show Setting")), "BitBtn2");
    Button1 = named(new QPushButton(QStringLiteral("Button1")), "Button1");
    Memo2 = named(new QPlainTextEdit, "Memo2");
    auto* l = new QVBoxLayout(TabSheet2);
    l->addWidget(BitBtn2);
    l->addWidget(Button1);
    l->addWidget(Memo2);
    addTab(TabSheet2, QStringLiteral("Setting"));
    connect(BitBtn2, &QPushButton::clicked, this, &TDebugPages::BitBtn2Click);
    connect(Button1, &QPushButton::clicked, this, &TDebugPages::Button1Click);
}

void TDebugPages::buildInfPage()
{
    tsInf = named(new QWidget, "tsInf");
    auto* panel = named(new QWidget, "Panel2");
    // Column 0 holds the window flags in rows 0 to 9; column 1 holds the worker boxes in rows 0 to
    // 3 and the four labels in rows 4 to 7; the buttons and edits take rows 10 to 12.
    auto* grid = new QGridLayout(panel);
    cbSetting = box("cbSetting", "SettingF", grid, 0, 0);
    cbScope = box("cbScope", "ScopeF", grid, 1, 0);
    cbGain = box("cbGain", "GainF", grid, 2, 0);
    cbDIO = box("cbDIO", "DIOF", grid, 3, 0);
    cbMon = box("cbMon", "MonF", grid, 4, 0);
    cbAnalog = box("cbAnalog", "AnalogF", grid, 5, 0);
    cbAlarm = box("cbAlarm", "AlarmF", grid, 6, 0);
    cbPara = box("cbPara", "ParaF", grid, 7, 0);
    cbParaWizard = box("cbParaWizard", "ParaWizardF", grid, 8, 0);
    cbSysInf = box("cbSysInf", "SysInf", grid, 9, 0);
    cbBgThd = box("cbBgThd", "BgThd", grid, 0, 1);
    cbMonThd = box("cbMonThd", "MonThd", grid, 1, 1);
    cbParaThd = box("cbParaThd", "ParaThd", grid, 2, 1);
    cbScpThd = box("cbScpThd", "ScpThd", grid, 3, 1);
    QFont struck = cbScpThd->font();
    struck.setStrikeOut(true);
    cbScpThd->setFont(struck);
    Label1 = named(new QLabel(QStringLiteral("ComUserName")), "Label1");
    Label2 = named(new QLabel(QStringLiteral("dwWaitComRslt")), "Label2");
    Label3 = named(new QLabel(QStringLiteral("0")), "Label3");
    Label4 = named(new QLabel(QStringLiteral("OFF-Line")), "Label4");
    grid->addWidget(Label1, 4, 1);
    grid->addWidget(Label2, 5, 1);
    grid->addWidget(Label3, 6, 1);
    grid->addWidget(Label4, 7, 1);
    BitBtn1 = named(new QPushButton(QStringLiteral("Clear")), "BitBtn1");
    CheckBox1 = named(new QCheckBox(QStringLiteral("Enable Timer")), "CheckBox1");
    Button3 = named(new QPushButton(QStringLiteral("Set 123")), "Button3");
    Button4 = named(new QPushButton(QStringLiteral("Test")), "Button4");
    Edit3 = named(new QLineEdit(QStringLiteral("Group")), "Edit3");
    Edit4 = named(new QLineEdit(QStringLiteral("Index")), "Edit4");
    grid->addWidget(BitBtn1, 10, 0);
    grid->addWidget(CheckBox1, 10, 1);
    grid->addWidget(Button3, 11, 0);
    grid->addWidget(Button4, 11, 1);
    grid->addWidget(Edit3, 12, 0);
    grid->addWidget(Edit4, 12, 1);
    Memo1 = named(new QPlainTextEdit, "Memo1");
    auto* l = new QVBoxLayout(tsInf);
    l->addWidget(panel);
    l->addWidget(Memo1);
    addTab(tsInf, QStringLiteral("Inf"));
    connect(BitBtn1, &QPushButton::clicked, this, &TDebugPages::BitBtn1Click);
    connect(CheckBox1, &QCheckBox::toggled, this, &TDebugPages::CheckBox1Click);
    connect(Button3, &QPushButton::clicked, this, &TDebugPages::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TDebugPages::Button4Click);
    // Key releases in Edit3 reach eventFilter(), which reports whether its text was modified.
    Edit3->installEventFilter(this);
}

void TDebugPages::buildTestPages()
{
    TabSheet3 = named(new QWidget, "TabSheet3");
    Button2 = named(new QPushButton(QStringLiteral("Button2")), "Button2");
    Edit2 = named(new QLineEdit, "Edit2");
    Memo3 = named(new QPlainTextEdit, "Memo3");
    sg = named(new QTableWidget(2, 12), "sg");
    sg->setDragEnabled(true);
    auto* l = new QVBoxLayout(TabSheet3);
    l->addWidget(Button2);
    l->addWidget(Edit2);
    l->addWidget(Memo3);
    l->addWidget(sg);
    addTab(TabSheet3, QStringLiteral("TabSheet3"));
    connect(Button2, &QPushButton::clicked, this, &TDebugPages::Button2Click);
    // Pressing any cell of sg appends one A to Memo3.
    connect(sg, &QTableWidget::itemPressed, this, [this] { sgStartDrag(); });

    TabSheet4 = named(new QWidget, "TabSheet4");
    sgS = named(new QTableWidget(2, 1300), "sgS");
    // sgS has 1300 columns at 25 pixels each; the two click handlers fill and read them.
    for (int c = 0; c < sgS->columnCount(); ++c)
        sgS->setColumnWidth(c, 25);
    (new QVBoxLayout(TabSheet4))->addWidget(sgS);
    addTab(TabSheet4, QStringLiteral("TabSheet4"));
    connect(sgS, &QTableWidget::cellClicked, this, &TDebugPages::sgSClick);
    connect(sgS, &QTableWidget::cellDoubleClicked, this, [this] { sgSDblClick(); });
}

// Called by the timer and by setVisible(true), so the pages show current state even while the
// timer is off.
void TDebugPages::Timer1Timer()
{
    cbSetting->setChecked(false);  // the settings dialog has no open flag
    // Each box mirrors one atomic open flag, read once per call.
    const std::pair<QCheckBox*, const std::atomic<bool>*> flags[] = {
        {cbScope, &bScopeOpen}, {cbGain, &bGainOpen},     {cbDIO, &bDIOOpen},
        {cbMon, &bMonOpen},     {cbAnalog, &bAnalogOpen}, {cbAlarm, &bAlarmOpen},
        {cbPara, &bParaOpen},   {cbParaWizard, &bWizardOpen}, {cbSysInf, &bSysInfOpen},
    };
    for (const auto& [box, flag] : flags)
        box->setChecked(*flag);
    // An empty std::function counts as not running instead of throwing bad_function_call.
    auto running = [](const std::function<bool()>& f) { return f && f(); };
    cbBgThd->setChecked(running(workers_.background));
    cbMonThd->setChecked(running(workers_.monitor));
    cbParaThd->setChecked(running(workers_.parameter));
    // Every scope window has its own acquisition thread; the box shows whether one streams.
    cbScpThd->setChecked(ScopeRunning == 1);
    Label1->setText(ComOwnerName());
    // Both counters are atomics loaded once; until the first call Label3 shows 0 and Label4 shows
    // OFF-Line.
    Label2->setText(QString::number(nComWaitResult.load()));
    Label3->setText(QString::number(nComLockCount.load()));
    Label4->setText(bOnLine ? QStringLiteral("ON-Line") : QStringLiteral("OFF-Line"));
}

void TDebugPages::CheckBox1Click()
{
    // Turning the box on starts the timer without an immediate refresh; the first tick comes a
    // second later.
    if (CheckBox1->isChecked())
        Timer1->start();
    else
        Timer1->stop();
}

void TDebugPages::BitBtn1Click() { Memo1->clear(); }

void TDebugPages::BitBtn2Click()
{
    // A fixed list of label and value pairs; each press appends all eight lines to Memo2 without
    // clearing it first.
    const std::pair<const char*, int> lines[] = {
        {"sta=", nSta},          {"nPort=", nPort},         {"baud=", nBaud},
        {"protocol=", nProtocol}, {"nLangSW=", nLangSW},    {"WAIT_ABANDONED=", 128},
        {"WAIT_OBJECT_0=", 0},   {"WAIT_TIMEOUT=", 258},
    };
    for (const auto& [text, value] : lines)
        Memo2->appendPlainText(QString::fromLatin1(text) + QString::number(value));
}

void TDebugPages::Button1Click()
{
    Add2Inf(QStringLiteral("Button1 test line"));
    // Brings up the Inf page by its fixed index kInfPage.
    setCurrentIndex(kInfPage);
}

void TDebugPages::Button2Click() { Add2Inf(QStringLiteral("Button2 test line")); }

void TDebugPages::Button3Click()
{
    // Frees a hold the GUI thread still has; a thread holding nothing changes nothing.
    release_mutex();
    // The 123 shows on Label2 at the next refresh.
    nComWaitResult = 123;
}

// Shown: the display timer is off until asked for, yet the pages show the state of now rather
// than the designed placeholders. Put away: the panel shows the message memo again, and the
// message page becomes current so that the panel's header names what it shows.
void TDebugPages::setVisible(bool visible)
{
    // Read before the base call changes it, so hiding pages that were already hidden leaves the
    // current page alone.
    const bool wasHidden = isHidden();
    QTabWidget::setVisible(visible);
    if (visible)
        Timer1Timer();
    else if (!wasHidden)
        setCurrentWidget(TabSheetMsg);
}

bool TDebugPages::eventFilter(QObject* watched, QEvent* e)
{
    // A key release arrives after the edit has applied the key, so isModified() already reflects
    // it; the event still goes on to the base filter.
    if (watched == Edit3 && e->type() == QEvent::KeyRelease)
        Edit3KeyUp();
    return QTabWidget::eventFilter(watched, e);
}

void TDebugPages::Edit3KeyUp()
{
    Add2Inf(Edit3->isModified() ? QStringLiteral("  iG is modified") : QStringLiteral("iG is NOT modified"));
}

void TDebugPages::sgStartDrag() { Memo3->appendPlainText(QStringLiteral("A")); }

void TDebugPages::sgSClick(int, int)
{
    // Row 0 gets the column and the column minus one, so column 3 shows 3[2]; the second loop then
    // writes row numbers into column 0, so cell (0,0) ends as 0, not 0[-1].
    for (int c = 0; c < sgS->columnCount(); ++c)
        sgS->setItem(0, c, new QTableWidgetItem(QStringLiteral("%1[%2]").arg(c).arg(c - 1)));
    for (int r = 0; r < sgS->rowCount(); ++r)
        sgS->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
}

void TDebugPages::sgSDblClick()
{
    // Column 0 is skipped, and an empty cell prints as []. After a click, row 0 starts
    // 0=>1[1[0]],2[2[1]], while row 1, which sgSClick leaves empty there, shows 1=>1[],2[] and so
    // on.
    for (int r = 0; r < sgS->rowCount(); ++r) {
        QString line = QString::number(r) + "=>";
        for (int c = 1; c < sgS->columnCount(); ++c) {
            const QTableWidgetItem* item = sgS->item(r, c);
            line += QString::number(c) + "[" + (item ? item->text() : QString()) + "],";
        }
        Add2Inf(line);
    }
}

void TDebugPages::Button4Click()
{
    int group = 0, index = 0;
    // Short-circuit: a bad group is reported once and the index is not parsed.
    if (!toInt(Edit3, group) || !toInt(Edit4, index))
        return;
    dumpRecord(group, index);
}

void TDebugPages::dumpRecord(int iG, int iD)
{
    // Passes whether the parameter worker reports running; a record that is not loaded gives no
    // copy.
    const std::optional<CParaInfo> copy = Para_Record_Copy(iG, iD, workers_.parameter && workers_.parameter());
    if (!copy) {
        Add2Inf(QStringLiteral("pParaInfo[%1][%2] is not loaded").arg(iG).arg(iD));
        return;
    }
    const CParaInfo& p = *copy;
    // The cast shows the value as signed 16-bit, so 65535 prints as -1.
    const QString org = QString::number(std::int16_t(p.Get_orgVal()));
    Add2Inf(QStringLiteral("pParaInfo[%1][%2]=P%3-%4").arg(iG).arg(iD).arg(p.Para_Gp).arg(p.Para_No));
    Add2Inf("pParaInfo[iG][iD].Get_orgVal()=" + org);
    Add2Inf("pParaInfo[iG][iD].Get_orgVal()=" + org);
    Add2Inf("pParaInfo[iG][iD].Get_Val()   =" + QString::number(p.Get_Val()));
    Add2Inf("pParaInfo[iG][iD].Get_DefS()  =" + QString::number(std::int16_t(p.Get_DefS())));
    Add2Inf("pParaInfo[iG][iD].Get_DefV()  =" + QString::number(p.Get_DefV()));
    Add2Inf(QStringLiteral("pParaInfo[iG][iD].Is_Modify() =") + (p.Is_Modify() ? "1" : "0"));
    Add2Inf(QStringLiteral("=0"));
    Add2Inf(QStringLiteral("=0"));
}
