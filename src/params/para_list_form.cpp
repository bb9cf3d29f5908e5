/*
 * Runs the parameter list window: a tab widget with one grid page per parameter group, plus an
 * optional compare page, with a toolbar, an icon legend and a status bar. A worker thread
 * (CParaThread) does the reading, writing, converting and comparing and posts WM_PARA_THREAD
 * events. event() passes these to OnParaThreadMsg, which unpacks group and index from lParam and
 * calls the matching ParaRead_, ParaWrite_, ParaCvt_ or ParaCmp_ handler. Those handlers copy
 * texts from the shared workspace records (pParaInfo, nGroupCap) into the grid models, and a
 * group's page must be built by its kParaGroupBegins message before its rows are filled. Closing
 * stops the worker and removes the pages, but the workspace stays.
 */
#include "para_list_form.h"

#include <algorithm>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "diag_log.h"
#include "form_activation.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "para_cfg_table.h"
#include "para_grid_text.h"
#include "para_kpd_dialogs.h"
#include "para_list_table.h"
#include "para_report.h"
#include "para_workspace.h"
#include "prompter.h"
#include "db_alias.h"
#include "text_services.h"
#include "torvel_comm.h"

// Set true by FormActivate and set false by the activation helper's deactivate step and by
// closeEvent.
std::atomic<bool> bParaListActive{false};

namespace {

// The window most recently constructed, returned by ParaListWindow; the destructor clears it only
// if it still points at that window.
TParaList_F* gWindow = nullptr;
// Callbacks installed through SetParaEditorHooks; each one is checked before it is called, because
// any of them may be empty.
ParaEditorHooks gHooks;

// Default pixel width of each grid column, indexed by column number; BuildGroupPage widens the key
// column further when the font needs it.
constexpr int kColumnWidths[kParaGridColumns] = {46, 16, 16, 16, 16, 60, 60, 12, 60, 3, 60, 60, 60, 200};

// Worker messages pack the group into bits 16–31 of lParam and the index or count into bits 0–15;
// for example, 0x0003000A gives group 3 and index 10.
int groupOf(qintptr lParam) { return int((lParam >> 16) & 0xFFFF); }
int indexOf(qintptr lParam) { return int(lParam & 0xFFFF); }

QString caption(int g, int n) { return GetParaCaption(g, n, QString()); }

} // namespace

void SetParaEditorHooks(ParaEditorHooks hooks) { gHooks = std::move(hooks); }
TParaList_F* ParaListWindow() { return gWindow; }

// The widgets are built before the worker is given this window as its target and before captions
// load, so every event and caption finds its widget. When the window is opened from the menu, a
// sample file also loads once.
TParaList_F::TParaList_F(CParaThread& worker, const QString& programFolder, ParaChoices choices)
    : worker_(worker), folder_(programFolder), choices_(std::move(choices)), icons_(Load_Para_Icons(programFolder))
{
    gWindow = this;
    setObjectName(QStringLiteral("ParaList_F"));
    auto* activation = new FormActivation(this, [this] { FormActivate(); }, [] { bParaListActive = false; });
    // Behind another window the editor does not run its activation, yet what it built in the old
    // language follows a switch at once, as its captions do.
    activation->setLanguageStep([this] { RelabelTexts(); });
    setWindowTitle(QStringLiteral("ParaList_F"));
    resize(sizeHint());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolBar();
    buildPopupMenu();
    layout->addWidget(ToolBarPara);
    pgctlPara = new QTabWidget(this);
    pgctlPara->setObjectName(QStringLiteral("pgctlPara"));
    layout->addWidget(pgctlPara, 1);
    layout->addWidget(buildLegend());
    StatusBar_Para = new QStatusBar(this);
    StatusBar_Para->setObjectName(QStringLiteral("StatusBar_Para"));
    for (std::size_t i = 0; i < statusPanels_.size(); ++i) {
        statusPanels_[i] = new QLabel(StatusBar_Para);
        statusPanels_[i]->setMinimumWidth(50);
        StatusBar_Para->addWidget(statusPanels_[i]);
    }
    layout->addWidget(StatusBar_Para);

    // Outside write mode, the caller's choices are replaced by the program folder's defaults.
    if (!choices_.writeMode)
        choices_ = Default_Para_Choices(folder_);
    worker_.SetTarget(this, this);
    // Records the language the grid texts were built in; RelabelTexts rebuilds them only when
    // nLangSW differs from it.
    nCaptionLang = nLangSW;
    bParaLoaded = false;
    useKeypadDialogs();
    // The window shows its own captions from the start, not only once it was first activated.
    LoadCaptions(this);
    ApplyToolHints();
    if (bParaFromMenu) {
        Load_Sample_Config(QDir(folder_).filePath(QStringLiteral("B1.012.PAR")));
        // Cleared so the sample loads only once per menu request.
        bParaFromMenu = false;
    }
}

// The hook-supplied keypad dialogs are used only when both are present. Otherwise the window
// creates and owns both, and its files dialog is bound to its own name dialog.
void TParaList_F::useKeypadDialogs()
{
    kpdName_ = gHooks.kpdName ? gHooks.kpdName() : nullptr;
    kpdFiles_ = gHooks.kpdFiles ? gHooks.kpdFiles() : nullptr;
    if (kpdName_ && kpdFiles_)
        return;
    ownKpdName_ = std::make_unique<TParaKpdInputFileName_F>();
    ownKpdFiles_ = std::make_unique<TParaKpdFiles_F>(worker_, gHooks.shortWatt, *ownKpdName_);
    kpdName_ = ownKpdName_.get();
    kpdFiles_ = ownKpdFiles_.get();
}

// When closeEvent did not already run, the destructor stops the worker and waits up to 3000 ms.
// closing_ is set first so that event() drops late worker messages.
TParaList_F::~TParaList_F()
{
    if (!closing_) {
        closing_ = true;
        worker_.Stop();
        worker_.waitIdle(3000);
    }
    // A newer window may already have taken the global slot, so it is cleared only when it still
    // holds this window.
    if (gWindow == this)
        gWindow = nullptr;
}

namespace {

// The tool buttons: the text each shows (Caption.ini replaces it) and the hint it keeps under the
// pointer, a message of the window's own (none: the caption is the hint).
struct ToolButton {
    const char* name;
    const char* text;
    // A hintNo of 0 with a null hint means the button has no hint of its own.
    int hintNo;
    const char* hint;
    void (TParaList_F::*handler)();
};
// The array's order is the order of the toolbar buttons, and each entry's handler is bound to its
// action.
const ToolButton kToolButtons[] = {
    {"tbOpen", "Open", 300, "Open Para. File (*.par)", &TParaList_F::tbOpenClick},
    {"tbSave", "Save", 301, "Save Para. File (*.par)", &TParaList_F::tbSaveClick},
    {"tbReadPara", "Read", 302, "Read Parameters", &TParaList_F::tbReadParaClick},
    {"tbWritePara", "Write", 303, "Write Parameters", &TParaList_F::tbWriteParaClick},
    {"tbCmpaPara", "Compare", 304, "Compare Parameters", &TParaList_F::tbCmpaParaClick},
    {"tbCverPara", "Convert", 305, "Convert Parameters", &TParaList_F::tbCverParaClick},
    {"tbConfig", "Config", 306, "Open Configurations", &TParaList_F::tbConfigClick},
    {"tbParaPrint", "Print", 307, "Print Parameters", &TParaList_F::tbParaPrintClick},
    {"tbParaDif", "Print Changed", 0, nullptr, &TParaList_F::tbParaDifClick},
    {"tbHelp", "Help", 0, nullptr, &TParaList_F::tbHelpClick},
};

} // namespace

void TParaList_F::buildToolBar()
{
    ToolBarPara = new QToolBar(this);
    ToolBarPara->setObjectName(QStringLiteral("ToolBarPara"));
    // As designed, unless the font of the language needs more room for the buttons' texts.
    ToolBarPara->setMinimumHeight(25);
    for (const ToolButton& b : kToolButtons) {
        QAction* a = ToolBarPara->addAction(QString::fromLatin1(b.text));
        a->setObjectName(QString::fromLatin1(b.name));
        // The member-function pointer is captured by value, so each action calls its own entry's
        // handler on this window.
        connect(a, &QAction::triggered, this, [this, h = b.handler] { (this->*h)(); });
    }
}

void TParaList_F::ApplyToolHints()
{
    // The captions made each hint its button's text; the buttons that have a hint of their own
    // get it back in the current language.
    for (const ToolButton& b : kToolButtons) {
        if (!b.hint)
            continue;
        // Actions are found by the object names set in buildToolBar; a name that matches no action
        // is skipped.
        if (auto* a = ToolBarPara->findChild<QAction*>(QString::fromLatin1(b.name)))
            a->setToolTip(msg(b.hintNo, b.hint));
    }
}

void TParaList_F::buildPopupMenu()
{
    // One pop-up menu for every group grid, owned by the window, so that the captions reach it
    // whenever they are applied, also for the grids made later.
    muPrint = new QAction(QStringLiteral("Print ..."), this);
    muPrint->setObjectName(QStringLiteral("muPrint"));
    connect(muPrint, &QAction::triggered, this, &TParaList_F::tbParaPrintClick);
    OpenExecelFile1 = new QAction(QStringLiteral("Open Execel File"), this);
    OpenExecelFile1->setObjectName(QStringLiteral("OpenExecelFile1"));
    connect(OpenExecelFile1, &QAction::triggered, this, &TParaList_F::OpenExecelFile1Click);
}

// Builds four icon-and-text pairs from icons_[0] to icons_[3], so icons_ must hold at least four
// images.
QWidget* TParaList_F::buildLegend()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(24);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 4, 2);
    for (int k = 0; k < 4; ++k) {
        auto* image = new QLabel(panel);
        image->setObjectName(QStringLiteral("Image%1").arg(k + 1));
        image->setPixmap(QPixmap::fromImage(icons_[std::size_t(k)]));
        auto* text = new QLabel(QStringLiteral("_______"), panel);
        text->setObjectName(QStringLiteral("StaticText%1").arg(k + 1));
        text->setFrameShape(QFrame::Box);
        // A long translated text is cut at the window's edge rather than widening the window.
        text->setMinimumWidth(1);
        row->addWidget(image);
        row->addWidget(text);
    }
    row->addStretch(1);
    return panel;
}

void TParaList_F::GridMouseMove(QWidget* viewport, int x)
{
    // The zones are the columns as they lie now: their widths follow the font and the grid may be
    // scrolled sideways, so no fixed pixel range would stay on them.
    struct Zone {
        int column;
        Qt::CursorShape cursor;
        int msgNo;
        const char* hint;
    };
    static const Zone zones[] = {{kColDesc, Qt::WhatsThisCursor, 72, "Get Help"},
                                 {kColValue, Qt::IBeamCursor, 73, "Edit Parameter"},
                                 {kColCode, Qt::SizeAllCursor, 74, "Re-read paramete"}};
    // The mouse events come from a grid's viewport, whose parent is the table view. Any other
    // parent gives column -1, which gets the arrow cursor and no hint.
    const auto* view = qobject_cast<const QTableView*>(viewport->parentWidget());
    const int column = view ? view->columnAt(x) : -1;
    for (const Zone& z : zones) {
        if (column == z.column) {
            viewport->setCursor(z.cursor);
            viewport->setToolTip(msg(z.msgNo, z.hint));
            return;
        }
    }
    viewport->setCursor(Qt::ArrowCursor);
    viewport->setToolTip(QString());
}

// Looks up this form's message number, falling back to the Latin-1 default text.
QString TParaList_F::msg(int number, const char* def) const
{
    return GetFormMsg(this, number, QString::fromLatin1(def));
}

void TParaList_F::showBox(const QString& text) { prompter().inform(this, text); }

// Stores the message number and default so that RelabelTexts can translate the panel again later;
// a panel index out of range is ignored.
void TParaList_F::setStatus(int panel, int number, const char* def)
{
    if (panel < 0 || panel >= int(statusPanels_.size()))
        return;
    statusTexts_[std::size_t(panel)] = {number, def};
    statusPanels_[std::size_t(panel)]->setText(msg(number, def));
}

QString TParaList_F::statusText(int panel) const
{
    return panel >= 0 && panel < int(statusPanels_.size()) ? statusPanels_[std::size_t(panel)]->text() : QString();
}

// Pages are indexed by tab position; an index out of range gives nullptr.
ParaGridModel* TParaList_F::pageModel(int k) const
{
    return k >= 0 && k < int(pages_.size()) ? pages_[std::size_t(k)].model : nullptr;
}

QTableView* TParaList_F::pageView(int k) const
{
    return k >= 0 && k < int(pages_.size()) ? pages_[std::size_t(k)].view : nullptr;
}

// A page counts only when its model is for group g. The compare page's model has group -1, so it
// is never returned here.
ParaGridModel* TParaList_F::groupModel(int g) const
{
    ParaGridModel* m = pageModel(g);
    return m && m->group() == g ? m : nullptr;
}

void TParaList_F::SetEditable(bool on) { bParaEditable = on; }

// Worker messages use a custom event type and are always consumed. A nonzero sequence means the
// worker is waiting, so during closing it is still acknowledged to keep the worker from blocking.
bool TParaList_F::event(QEvent* e)
{
    if (e->type() == QEvent::Type(WM_PARA_THREAD)) {
        auto* w = static_cast<torvel::WorkerEvent*>(e);
        // A closing window takes no more of the worker's messages; the worker is being stopped.
        if (!closing_)
            OnParaThreadMsg(int(w->wParam), w->lParam, w->sequence);
        else if (w->sequence)
            worker_.acknowledge(w->sequence);
        return true;
    }
    return QWidget::event(e);
}

// Returns true when no visible record is modified or when the user chooses Ok; Cancel keeps the
// window open.
bool TParaList_F::dropUnwrittenChanges()
{
    bool unwritten = false;
    // The || stops checking records once one unwritten change is found.
    forEachRecord([&](int, int, CParaInfo& r) { unwritten = unwritten || (r.Is_Visible() && r.Is_Modify()); });
    if (!unwritten)
        return true;
    // Asked as the configuration tool asks for an edit it cannot store; with nobody to answer (the
    // program ends by a signal or without its display) the box answers Cancel and the program's end
    // closes the window all the same.
    const int answer = prompter().message(this, QString(),
                                          msg(377, "Parameters marked \"*\" are changed and not written to the drive.") +
                                              "\n\n" + msg(378, "OK drops the changes; Cancel keeps them."),
                                          Prompter::Icon::Warning, QMessageBox::Ok | QMessageBox::Cancel,
                                          QMessageBox::Cancel);
    return answer == QMessageBox::Ok;
}

// When closing_ is already set the question is skipped. Setting closing_ before Stop also keeps
// the destructor from stopping the worker a second time.
void TParaList_F::closeEvent(QCloseEvent* e)
{
    // The changes live in the workspace only: the next editor replaces them with the sample's.
    if (!closing_ && !dropUnwrittenChanges()) {
        e->ignore();
        return;
    }
    closing_ = true;
    worker_.Stop();
    // Bounded: the worker ends its command at its next register operation or wait.
    worker_.waitIdle(3000);
    // The workspace outlives the window; only its pages go.
    removePages();
    bParaFromMenu = false;
    bParaOpen = false;
    bParaListActive = false;
    e->accept();
}

void TParaList_F::FormActivate()
{
    LoadCaptions(this);
    bParaListActive = true;
    RelabelTexts();
}

// Tool hints and status panels are translated every time. Grid headers and descriptions are
// rebuilt only after a language switch, and while the worker is busy a single timer retries every
// kRelabelRetryMs; relabelPending_ keeps timers from piling up.
void TParaList_F::RelabelTexts()
{
    ApplyToolHints();
    for (std::size_t k = 0; k < statusTexts_.size(); ++k)
        if (statusTexts_[k].def)
            statusPanels_[k]->setText(msg(statusTexts_[k].number, statusTexts_[k].def));
    if (nCaptionLang == nLangSW)
        return;
    // A running command writes the records and the group counts: the texts are renewed once it
    // is idle (commands start only from this thread, so none starts meanwhile). The rows it adds
    // meanwhile already take the new language.
    if (worker_.isBusy()) {
        if (!relabelPending_) {
            relabelPending_ = true;
            QTimer::singleShot(kRelabelRetryMs, this, [this] {
                relabelPending_ = false;
                if (!closing_)
                    RelabelTexts();
            });
        }
        return;
    }
    for (const Page& p : pages_) {
        const int g = p.model->group();
        // Group pages also get the version header; the compare page (group -1) gets only the
        // common headings.
        fillHeaders(*p.model, g >= 0);
        if (g >= 0) {
            // The loop is bounded by both the group's capacity and the vector size, so a short
            // record vector is never overrun.
            for (int i = 0; i < nGroupCap[g] && std::size_t(i) < pParaInfo[g].size(); ++i)
                if (pParaInfo[g][std::size_t(i)].Is_Visible())
                    p.model->setText(i, kColDesc, caption(pParaInfo[g][std::size_t(i)].Para_Gp, pParaInfo[g][std::size_t(i)].Para_No));
        }
    }
    if (cmpModel_) {
        // The compare page always ends with an empty row (see ParaCmp_Item), so the loop stops
        // before it. For a key such as "P3 - 10", characters 1 up to the dash give 3 and the text
        // after the dash gives 10.
        for (int r = 0; r + 1 < cmpModel_->rowCount(); ++r) {
            const QString key = cmpModel_->text(r, kColKey);
            const int dash = key.indexOf('-');
            if (dash < 0)
                continue;
            const int g = key.mid(1, dash - 1).trimmed().toInt();
            const int n = key.mid(dash + 1).trimmed().toInt();
            cmpModel_->setText(r, kColDesc, caption(g, n));
        }
        // The compare page is always the last tab.
        pgctlPara->setTabText(pageCount() - 1, msg(63, "Compare Result"));
    }
    nCaptionLang = nLangSW;
}

void TParaList_F::tbHelpClick()
{
    if (gHooks.showHelp)
        gHooks.showHelp(0x401);
}

void TParaList_F::fillHeaders(ParaGridModel& m, bool isGroup)
{
    if (isGroup)
        m.setHeader(kColKey, QString::asprintf("V%6.3f", nParaVer * 0.001));
    const std::array<QString, 7> h = Para_Grid_Headings();
    const int cols[7] = {kColCode, kColValue, kColUnit, kColMin, kColMax, kColDef, kColDesc};
    for (int k = 0; k < 7; ++k)
        m.setHeader(cols[k], h[std::size_t(k)]);
    m.setHeader(kColMark, QStringLiteral("*"));
}

// k is both the tab index and, for group pages, the group number. The model is parented to the
// view, so deleting the view frees it. Only group pages get selection, help, mouse filtering and
// the shared pop-up actions; the compare page becomes cmpModel_.
void TParaList_F::BuildGroupPage(int k, int rows, bool isGroup)
{
    auto* view = new QTableView;
    view->setObjectName(isGroup ? QStringLiteral("ParaGrid%1").arg(k) : QStringLiteral("CmpGrid"));
    auto* model = new ParaGridModel(isGroup ? k : -1, rows, view);
    view->setModel(model);
    view->setItemDelegate(new ParaGridDelegate(icons_, view));
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(16);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    for (int c = 0; c < kParaGridColumns; ++c)
        view->setColumnWidth(c, kColumnWidths[c]);
    // The widths were set for a small system font; the parameter code must never be cut off.
    const int codeWidth = view->fontMetrics().horizontalAdvance(QStringLiteral("P14 - 00")) + 8;
    view->setColumnWidth(kColKey, std::max(kColumnWidths[kColKey], codeWidth));
    fillHeaders(*model, isGroup);
    const QString title = isGroup ? QStringLiteral("  P %1 - XX  ").arg(k) : msg(63, "Compare Result");
    if (isGroup) {
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, k](const QModelIndex& cur) {
                    // Rows reach GridSelectCell 1-based; grid row 0 is reported as 1.
                    if (cur.isValid())
                        GridSelectCell(k, cur.column(), cur.row() + 1);
                });
        connect(view, &QAbstractItemView::doubleClicked, this, [k](const QModelIndex& i) {
            // Help opens only for the description column and for a row inside the group's
            // capacity; for group 2 and Para_No 5 the page is "p2-05.htm".
            if (i.column() == kColDesc && i.row() < nGroupCap[k] && gHooks.showParaHelp)
                gHooks.showParaHelp(QString::asprintf("p%d-%02d.htm", k, pParaInfo[k][std::size_t(i.row())].Para_No));
        });
        // The view and its viewport send their events through this window's event filter.
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        view->viewport()->setMouseTracking(true);
        view->setContextMenuPolicy(Qt::ActionsContextMenu);
        view->addAction(muPrint);
        view->addAction(OpenExecelFile1);
    } else {
        cmpModel_ = model;
    }
    pgctlPara->insertTab(k, view, title);
    if (k >= int(pages_.size()))
        pages_.resize(std::size_t(k) + 1);
    pages_[std::size_t(k)] = {view, model};
}

void TParaList_F::Delete_All_Para_Tab()
{
    removePages();
    // The records go with their pages: nothing may be read from a set that is being replaced.
    Clear_Para_Workspace();
}

// The value editor is hidden before its page can go. Tabs are removed from the last one down so
// the remaining indices stay valid, and deleting each view also frees its model.
void TParaList_F::removePages()
{
    if (ValueEdit)
        ValueEdit->hide();
    for (int k = int(pages_.size()) - 1; k >= 0; --k) {
        pgctlPara->removeTab(k);
        delete pages_[std::size_t(k)].view;
    }
    pages_.clear();
    cmpModel_ = nullptr;
    bCmpPageShown = false;
}

void TParaList_F::activateGroupPage(int g)
{
    if (g >= 0 && g < pageCount())
        pgctlPara->setCurrentIndex(g);
}

// Each group page is cut to its group's capacity; the compare page, with group -1, is left as it
// is.
void TParaList_F::dropUnusedRows()
{
    for (const Page& p : pages_) {
        const int g = p.model ? p.model->group() : -1;
        if (g >= 0 && g < kMaxParaGroups)
            p.model->truncate(nGroupCap[g]);
    }
}

void TParaList_F::Show_Group_Page() { activateGroupPage(nShowGroupNo); }

bool TParaList_F::Ask_Yes_No(const QString& title, const QString& text)
{
    return prompter().askYesNo(this, text, title);
}

// A sequence of zero means the worker is not waiting for this message.
void TParaList_F::ack(quint64 sequence)
{
    if (sequence)
        worker_.acknowledge(sequence);
}

// Acker's destructor acknowledges after the switch has returned or after an exception has been
// caught or is passing through, so an awaited message is always acknowledged. Unknown codes are
// only acknowledged. Only std::exception is shown in a box, prefixed "@4-1-0".
void TParaList_F::OnParaThreadMsg(int code, qintptr lParam, quint64 sequence)
{
    const int g = groupOf(lParam);
    const int i = indexOf(lParam);
    // The handlers of awaited codes acknowledge on every path, so no failure leaves the worker
    // waiting.
    struct Acker {
        TParaList_F* self;
        quint64 seq;
        ~Acker() { self->ack(seq); }
    } acker{this, sequence};
    try {
        switch (code) {
        case kParaFailed: ParaRead_Fail(lParam); break;
        case kParaValuesLoaded: ParaRead_OK(); break;
        case kParaGroupBegins: ParaRead_New_Group(lParam); break;
        case kParaConfigured: ParaRead_Get_Conf(g, i); break;
        case kParaValueSet:
        case kParaCvtOld: ParaRead_Get_Val(g, i); break;
        case kParaConfigRead: ParaRead_Drv_Config_OK(); break;
        case kParaLayoutLoaded: ParaRead_DB_Config_OK(); break;
        case kParaWritten: ParaWrite_One_OK(g, i); break;
        case kParaAllWritten: ParaWrite_OK(); break;
        case kParaLinkWritten: ParaWrite_Comm_Changed(lParam); break;
        case kParaCvtDefault: ParaCvt_Use_Default(g, i); break;
        case kParaCvtAsk: ParaCvt_Ask_User(g, i); break;
        case kParaCmpBegins: ParaCmp_Start(); break;
        case kParaCmpItem: ParaCmp_Item(g, i); break;
        case kParaCmpDone: ParaCmp_End(); break;
        case kParaDriveReset: ParaReset_OK(); break;
        default: break;
        }
    } catch (const std::exception& e) {
        prompter().error(this, QStringLiteral("@4-1-0\n") + QString::fromLocal8Bit(e.what()));
    }
}

namespace {

// Record i of group g, or nullptr when the workspace has none there.
CParaInfo* recordAt(int g, int i)
{
    // Both the group's capacity and the record vector's size are checked, so a partly allocated
    // group yields nullptr rather than an invalid element.
    if (g < 0 || g >= kMaxParaGroups || i < 0 || i >= nGroupCap[g] || std::size_t(i) >= pParaInfo[g].size())
        return nullptr;
    return &pParaInfo[g][std::size_t(i)];
}

} // namespace

// Clearing keepStoredConfig_ means the next configuration read is stored again. The link's last
// error is always shown, and a database failure message is added for kParaFailedNoText.
void TParaList_F::ParaRead_Fail(qintptr kind)
{
    bLoadFail = true;
    keepStoredConfig_ = false;
    setWindowTitle(msg(81, "Torvel-B Parameters List"));
    showBox(sErrMsg.get());
    bSingleRead = false;
    if (kind == kParaFailedNoText)
        showBox(msg(311, "Open Config. From Database Fail!"));
    SetEditable(true);
}

void TParaList_F::ParaRead_OK()
{
    dropUnusedRows();
    // A load ends on the first group, whichever group its last value belonged to.
    activateGroupPage(0);
    SetEditable(true);
    if (QTableView* v = pageView(pgctlPara->currentIndex()))
        v->viewport()->update();
    // A conversion keeps the work model; every other source takes on the newly read model.
    if (nParaSource != kSourceConversion)
        WorkModelInfo = NewModelInfo;
    switch (nParaSource) {
    case kSourceKeypad: showBox(msg(26, "Read from KeyPad OK !")); break;
    case kSourceParFile:
        bLoadDone = true;
        showBox(msg(25, "Read from Para File OK !"));
        break;
    case kSourceConversion:
        AddMainMsg(QString());
        AddMainMsg(msg(37, "Version Conversion OK !"));
        showBox(msg(37, "Version Conversion OK !"));
        break;
    case kSourceWordFile:
    case kSourceExcelFile:
    case kSourceTextFile: {
        bLoadDone = true;
        bool all = true;
        // Each group's found count must equal its capacity. For example, if group 2 has 12 slots
        // but only 11 were found, the lost-parameters warning is shown.
        for (int g = 0; g < nGroupNo; ++g)
            all = all && nGroupFound[std::size_t(g)] == nGroupCap[std::size_t(g)];
        showBox(all ? msg(25, "Read from Para File OK !")
                    : msg(86, "Some Parameters are lost in this file! Please check it and fill it out manually!"));
        break;
    }
    default:
        // bQuietLoad suppresses a single drive-read box and is then cleared.
        if (!bQuietLoad)
            showBox(msg(27, "Read from Driver OK !"));
        else
            bQuietLoad = false;
        bLoadDone = true;
        break;
    }
    bParaLoaded = true;
}

void TParaList_F::ParaRead_New_Group(qintptr lParam)
{
    // The group number travels with the count, so a page is made for the group the worker named
    // and a count out of bounds allocates nothing.
    const int g = groupOf(lParam);
    const int count = indexOf(lParam);
    // Only the next group in order is accepted: its number must equal the number of group pages,
    // not counting the compare page. With groups 0–2 built and the compare page shown, pageCount
    // is 4, so only g = 3 passes and a repeated announcement is ignored.
    if (g < 0 || g >= kMaxParaGroups || !Para_Count_Valid(count) || g != pageCount() - (bCmpPageShown ? 1 : 0))
        return;
    BuildGroupPage(g, count, true);
    Alloc_Para_Group(g, count);
    pgctlPara->setCurrentIndex(g);
}

void TParaList_F::ParaRead_Get_Conf(int g, int i)
{
    const CParaInfo* r = recordAt(g, i);
    ParaGridModel* m = groupModel(g);
    if (!r || !m || !r->Is_Visible())
        return;
    // Hidden records get no texts. The value and mark columns are left for ParaRead_Get_Val.
    const ParaRowTexts t = Para_Grid_Row(*r, caption);
    m->setText(i, kColKey, t[kFieldKey]);
    m->setText(i, kColCode, t[kFieldCode]);
    m->setText(i, kColUnit, t[kFieldUnit]);
    m->setText(i, kColMin, t[kFieldMin]);
    m->setText(i, kColMax, t[kFieldMax]);
    m->setText(i, kColDef, t[kFieldDef]);
    m->setText(i, kColDesc, t[kFieldDesc]);
}

void TParaList_F::ParaRead_Get_Val(int g, int i)
{
    CParaInfo* r = recordAt(g, i);
    ParaGridModel* m = groupModel(g);
    if (!r || !m)
        return;
    // The visible page changes only when the value's group differs from the previous one, not on
    // every value.
    if (r->Para_Gp != nLastValGroup)
        activateGroupPage(r->Para_Gp);
    const QString text = Para_Value_Text(*r);
    m->setText(i, kColValue, text);
    // A freshly read value is no longer modified, so its "*" mark is cleared too.
    r->Set_Modify(false);
    // If the open value editor is on this cell, it shows the new value.
    if (ValueEdit && g == nSelGroup && i == nSelIndex)
        ValueEdit->setText(r->Get_ValStr());
    m->setText(i, kColMark, QString());
    nLastValGroup = r->Para_Gp;
    bSingleRead = false;
}

void TParaList_F::ParaRead_Drv_Config_OK()
{
    dropUnusedRows();
    // Each announced group became the active page in turn; a layout without values ends on the
    // first group, as a full read does.
    if (pgctlPara->count() > 0)
        pgctlPara->setCurrentIndex(0);
    // keepStoredConfig_ lasts for one read: when set, the read layout is not stored to the
    // database, and the flag resets here.
    if (std::exchange(keepStoredConfig_, false)) {
        SetEditable(true);
        return;
    }
    // The workspace is stored into the table found through the Torvel_B alias in the program
    // folder.
    torvel::ParaCfgTable table(torvel::resolveDbAlias(folder_, QStringLiteral("Torvel_B")));
    if (!table.open() || !table.storeWorkspace()) {
        // The statement is SQLite's business, not the user's: it goes to the log, the reason to the box.
        Add2Inf("ParaRead_Drv_Config_OK():" + table.lastError() + "\n" + table.lastStatement());
        // The link's last failure, unless it is this same failure once more.
        const QString link = sErrMsg.get();
        showBox(table.lastError() + (link == table.lastError() ? QString() : "\n" + link) + "\nParaRead_Drv_Config_OK():");
        SetEditable(true);
        return;
    }
    if (bParaFromMenu)
        showBox(msg(23, "Read Configurations OK !"));
    SetEditable(true);
}

void TParaList_F::ParaRead_DB_Config_OK()
{
    dropUnusedRows();
    try {
        // For a drive read, the drive's version must be readable and equal to nParaVer before any
        // values are requested.
        if (nParaSource == kSourceDrive) {
            std::int32_t v = 0;
            if (!worker_.Get_Drv_Version(v))
                throw ParaThreadError(sErrMsg.get());
            if (v != nParaVer)
                throw ParaThreadError(msg(312, "Driver Version not Compatible !") + "\n\n" + QString(47, ' ') +
                                      msg(313, "Read again !"));
        }
        // The next command starts only after the current one has ended; a worker that stays busy
        // for 3000 ms counts as a failure.
        if (!worker_.waitIdle(3000))
            throw ParaThreadError(msg(24, "Thread not Response !"));
        // The command follows the source index; for example, nParaSource 1 selects 2, and any
        // index outside 0–6 also gives 2.
        static const int commands[] = {13, 2, 11, 14, 16, 17, 18};
        const int s = nParaSource;
        worker_.SetCmd(s >= 0 && s <= 6 ? commands[s] : 2);
        worker_.Start();
    } catch (const ParaThreadError& e) {
        bLoadFail = true;
        showBox(e.text());
        SetEditable(true);
    }
}

// Clears the row's mark and its record's modified flag; a group without a page or a missing record
// is skipped.
void TParaList_F::ParaWrite_One_OK(int g, int i)
{
    if (ParaGridModel* m = groupModel(g))
        m->setText(i, kColMark, QString());
    if (CParaInfo* r = recordAt(g, i))
        r->Set_Modify(false);
}

void TParaList_F::ParaWrite_OK()
{
    SetEditable(true);
    if (QTableView* v = pageView(pgctlPara->currentIndex()))
        v->viewport()->update();
    showBox(msg(28, "Write Parameters to Device OK !"));
}

// If the user declines, the PC settings stay as they are. Setting 0 updates nSta, 1 updates nBaud
// and 2 updates nProtocol; any other number changes nothing but still reconnects.
void TParaList_F::ParaWrite_Comm_Changed(qintptr lParam)
{
    const QString q = msg(2, "Comm Parameter has been changed !") + "\n\n" + msg(3, "Change PC setting for matching Drv ?");
    if (!prompter().askYesNo(this, q, msg(314, "Torv-B S/W")))
        return;
    const int setting = Para_Msg_Number(lParam);
    const int value = Para_Msg_Value(lParam);
    if (setting == 0)
        nSta = value;
    else if (setting == 1)
        nBaud = value;
    else if (setting == 2)
        nProtocol = value;
    try {
        reconnect();
    } catch (const ParaThreadError& e) {
        prompter().error(this, msg(202, "Faile to reopen Com Port!") + "\n" + e.text());
    }
}

void TParaList_F::ParaReset_OK()
{
    // The drive has reset whatever happens next: the user learns that first, then whether the PC
    // found it again at the settings a reset leaves.
    showBox(msg(58, "All Parameters of Drive have been Reset !") + "\n\n" +
            msg(59, "Match PC's Comm setting to Drv automatically !"));
    // The PC settings are set to 1, 3 and 0 before reconnecting.
    nSta = 1;
    nBaud = 3;
    nProtocol = 0;
    try {
        reconnect();
    } catch (const ParaThreadError& e) {
        prompter().error(this, msg(203, "Reset Parameters Of Drive Failed!") + "\n" + e.text());
    }
}

// Reopens the port with nPort, nBaud and nProtocol, then reads the device id at station nSta. Any
// failure closes the port, sets bOnLine false and throws ParaThreadError, which each caller
// catches.
void TParaList_F::reconnect()
{
    // The worker posts these codes as its last steps; the port is touched only once it let go.
    worker_.waitIdle(3000);
    auto fail = [](const QString& text) {
        if (DriveComm.IsOpen())
            DriveComm.ClosePort();
        bOnLine = false;
        throw ParaThreadError(text);
    };
    if (DriveComm.IsOpen()) {
        DriveComm.ClosePort();
        // A short pause between closing and reopening the same port.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!DriveComm.OpenPort(nPort, nBaud, nProtocol))
        fail(GetGlobalMsg(102, QStringLiteral("Can't connect Device!")));
    std::uint32_t id = 0;
    if (!DriveComm.ReadDeviceId(std::uint8_t(nSta.load()), id))
        fail(GetGlobalMsg(103, QStringLiteral("Connecting Device Failed!")));
    nDeviceId = id;
    bOnLine = true;
}

void TParaList_F::ParaCvt_Use_Default(int g, int i)
{
    CParaInfo* r = recordAt(g, i);
    if (!r)
        return;
    // TmpParaInfo keeps the record as it was before its value is replaced.
    TmpParaInfo = *r;
    if (r->Para_Gp != nLastDefGroup)
        activateGroupPage(r->Para_Gp);
    r->Set_Val(r->Get_DefS());
    if (ParaGridModel* m = groupModel(g))
        m->setText(i, kColValue, r->Get_ValStr());
    AddMainMsg(QString::asprintf("P%d - %02d : ", r->Para_Gp, r->Para_No) + sCvtReason.get());
    AddMainMsg(msg(38, "       Use Default Value !"));
    nLastDefGroup = r->Para_Gp;
}

// If the conversionValue callback is empty or returns false, the default is used. Otherwise the
// value comes from Get_orgVal of the TmpParaInfo copy.
void TParaList_F::ParaCvt_Ask_User(int g, int i)
{
    CParaInfo* r = recordAt(g, i);
    if (!r)
        return;
    TmpParaInfo = *r;
    if (r->Para_Gp != nLastAskGroup)
        activateGroupPage(r->Para_Gp);
    AddMainMsg(QString::asprintf("P%d - %02d : ", r->Para_Gp, r->Para_No) + sCvtReason.get());
    if (choices_.conversionValue && choices_.conversionValue(this)) {
        r->Set_Val(TmpParaInfo.Get_orgVal());
        AddMainMsg(msg(39, "       A New Value Entered !"));
    } else {
        r->Set_Val(TmpParaInfo.Get_DefS());
        AddMainMsg(msg(38, "       Use Default Value !"));
    }
    if (ParaGridModel* m = groupModel(g))
        m->setText(i, kColValue, r->Get_ValStr());
    nLastAskGroup = r->Para_Gp;
}

void TParaList_F::ParaCmp_Start()
{
    // Without a modelText hook the model is shown as "J<JType> W<WattCode>"; versions 5 and lower
    // use the older wording.
    auto model = [](const ModelInfo& m) {
        return gHooks.modelText ? gHooks.modelText(m, nParaVer <= 5) : QString::asprintf("J%u W%u", m.JType, m.WattCode);
    };
    const bool old = nParaVer <= 5;
    const QString mine = model(WorkModelInfo);
    // Models are equal only when both JType and WattCode match.
    if (WorkModelInfo.JType == NewModelInfo.JType && WorkModelInfo.WattCode == NewModelInfo.WattCode) {
        AddMainMsg(msg(54, old ? "Motor Model : " : "Current Model : ") + mine + msg(56, " is the Same as Driver's ! "));
    } else {
        AddMainMsg(msg(54, old ? "Motor Model : " : "Current Model : ") + mine);
        AddMainMsg(msg(55, old ? "Driver Model : " : "Drive Model   : ") + model(NewModelInfo));
        AddMainMsg(msg(57, "Model Compared Not Equal !"));
    }
    AddMainMsg(QStringLiteral(" "));
}

void TParaList_F::ParaCmp_Item(int g, int i)
{
    CParaInfo* r = recordAt(g, i);
    ParaGridModel* m = groupModel(g);
    if (!r || !m)
        return;
    if (r->Para_Gp != nLastCmpGroup)
        activateGroupPage(r->Para_Gp);
    // compareKind_ 0 compares the value with TmpParaInfo's default and marks a difference "#"; any
    // other kind compares with TmpParaInfo's value and marks it "$".
    const bool differs = compareKind_ == 0 ? r->Get_Val() != TmpParaInfo.Get_DefV() : r->Get_Val() != TmpParaInfo.Get_Val();
    if (differs) {
        const QString mark = compareKind_ == 0 ? QStringLiteral("#") : QStringLiteral("$");
        if (cmpModel_) {
            // Columns up to kColDef of the group row are copied into the compare page's last,
            // empty row, and a new empty row is then appended, so the page always ends with an
            // empty row.
            const int last = cmpModel_->rowCount() - 1;
            for (int c = 0; c <= kColDef; ++c)
                cmpModel_->setText(last, c, m->text(i, c));
            cmpModel_->setText(last, kColDesc, caption(r->Para_Gp, r->Para_No));
            cmpModel_->setText(last, kColMark, mark);
            cmpModel_->appendRow();
        }
        m->setText(i, kColMark, mark);
        const QString other = compareKind_ == 0 ? r->Get_DefStr() : TmpParaInfo.Get_ValStr();
        AddMainMsg(QString::asprintf("P%d - %02d = ", r->Para_Gp, r->Para_No) +
                   QString::asprintf("%8s", r->Get_ValStr().toUtf8().constData()) + " <==> " +
                   QString::asprintf("%8s", other.toUtf8().constData()));
        // One difference is enough for ParaCmp_End to skip the all-equal message.
        bCmpAllEqual = false;
    } else {
        m->setText(i, kColMark, QString());
    }
    nLastCmpGroup = r->Para_Gp;
}

void TParaList_F::ParaCmp_End()
{
    SetEditable(true);
    if (QTableView* v = pageView(pgctlPara->currentIndex()))
        v->viewport()->update();
    if (bCmpAllEqual)
        AddMainMsg(msg(53, "All Parameters are Equal !"));
    AddMainMsg(QString());
    AddMainMsg(msg(49, "Parameters Compare Finished !"));
    // The compare page is the last tab, so the result is shown there when the comparison ends.
    pgctlPara->setCurrentIndex(pageCount() - 1);
    showBox(msg(49, "Parameters Compare Finished !"));
}
