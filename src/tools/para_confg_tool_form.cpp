/*
 * Builds the parameter configuration window. It has a top row that picks the main and the second
 * alias and table, and a tab control with pages for free SQL editing, fast row creation and
 * copies, the attribute finder, table viewing and compare, a log, alarm text import and INI
 * preview. The constructor first checks that the database holder can give a valid connection for
 * the first alias, and builds nothing when it cannot. Each page is then built through small
 * helpers that give every widget an object name, so captions can be loaded by name. Handlers are
 * connected after all pages exist, and then sizing, captions and the window's own texts follow in
 * that order. The destructor detaches the grids before deleting the table models the form owns.
 */
#include "para_confg_tool_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "db_navigator.h"
#include "drop_down_combo.h"
#include "form_activation.h"
#include "main_window_services.h"
#include "prompter.h"
#include "scrolled_page.h"
#include "shown_text.h"
#include "text_services.h"
#include "whole_value_delegate.h"

namespace {

// The alias names every alias combo lists, in this order. Index 0 is the one the constructor
// checks and the one each combo built with selectFirst shows.
const QStringList kAliases = {QStringLiteral("TorvelA"), QStringLiteral("TorvelB_DATA")};
// Starting texts of the DB Edit SQL line and of the attribute entry line on the fast page; here
// they are only placed into the edits.
const char kInitialSql[] = "update Para_Cfg set attr_709=0x where VERSION=100 and PARA_GP=0 and PARA_NO=0";
const char kInitialEntry[] = "update Para_Cfg set attr_709='0x' where PARA_GP=0 and PARA_NO=0 and VERSION=100";

// Each helper makes a widget owned by the given parent and gives it a Latin-1 object name, the
// name captions are looked up by. Display text is read as UTF-8, so the non-ASCII defaults keep
// their characters.
QLineEdit* lineEdit(const char* name, const char* text, QWidget* parent)
{
    auto* e = new QLineEdit(QString::fromUtf8(text), parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QLabel* label(const char* name, const char* text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QGroupBox* groupBox(const char* name, const char* title, QWidget* parent)
{
    auto* g = new QGroupBox(QString::fromUtf8(title), parent);
    g->setObjectName(QString::fromLatin1(name));
    return g;
}

// A page of the page control: the captions find it by its name.
QWidget* page(const char* name, QWidget* parent)
{
    auto* p = new QWidget(parent);
    p->setObjectName(QString::fromLatin1(name));
    return p;
}

QPushButton* button(const char* name, const char* text, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QCheckBox* checkBox(const char* name, const char* text, bool checked, QWidget* parent)
{
    auto* c = new QCheckBox(QString::fromUtf8(text), parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(checked);
    return c;
}

// A table combo starts editable and empty, showing the table prompt as edit text. RelabelTexts
// replaces that prompt only while it is still shown.
DropDownCombo* tableCombo(const char* name, QWidget* parent)
{
    auto* c = new DropDownCombo(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);
    c->setEditText(TParaConfgTool_F::selectTableText());
    c->setMinimumWidth(150);
    return c;
}

// Used with both DropDownCombo and plain QComboBox. With selectFirst the first alias is chosen.
// Otherwise no item is selected (index -1) and the edit shows the alias prompt, which is the state
// RelabelTexts checks for cbDB4.
template <class Combo>
Combo* aliasCombo(Combo* c, const char* name, bool selectFirst)
{
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);
    c->addItems(kAliases);
    if (selectFirst)
        c->setCurrentIndex(0);
    else {
        c->setCurrentIndex(-1);
        c->setEditText(TParaConfgTool_F::aliasText());
    }
    c->setMinimumWidth(130);
    return c;
}

// A result grid starts with two rows and no columns, hidden headers, 30-pixel columns, 20-pixel
// rows, whole-row selection and no editing. Callers set the column count; sg2 gets 5.
QTableWidget* resultGrid(const char* name, QWidget* parent)
{
    auto* g = new QTableWidget(2, 0, parent);
    g->setObjectName(QString::fromLatin1(name));
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->horizontalHeader()->setDefaultSectionSize(TParaConfgTool_F::kResultColumnWidth);
    g->verticalHeader()->setDefaultSectionSize(20);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    torvel::showItemsCut(g);
    return g;
}

QTableView* tableGrid(const char* name, QWidget* parent)
{
    auto* v = new QTableView(parent);
    v->setObjectName(QString::fromLatin1(name));
    v->verticalHeader()->setDefaultSectionSize(20);
    // The delegate is parented to the view, so it is destroyed with it.
    v->setItemDelegate(new WholeValueDelegate(v));
    return v;
}

} // namespace

TParaConfgTool_F::TParaConfgTool_F(const QString& programFolder, QWidget* parent)
    : QWidget(parent), folder_(programFolder), db_(std::make_unique<torvel::CfgToolDb>(programFolder))
{
    // Checked before any widget of the form is made: when the first alias gives no valid
    // connection, the constructor throws with the holder's last error text.
    if (!db_->database(kAliases[0]).isValid())
        throw std::runtime_error(db_->lastError().toStdString());
    setObjectName(QStringLiteral("ParaConfgTool_F"));
    // Nothing runs on activation; texts the window sets itself follow a switch of the language.
    (new FormActivation(this, {}))->setLanguageStep([this] { RelabelTexts(); });
    setWindowTitle(QStringLiteral("ParaConfgTool_F"));
    // Its pages are wider than the frame's area beside the message panel: they scroll there.
    QVBoxLayout* layout = ScrolledPage(this, QStringLiteral("sbConfgTool"), QStringLiteral("pnConfgTool"));
    // The order of addTab fixes each page's index: 0 DB Edit, 1 fast creation, 2 finder, 3 View
    // Table, 4 to 6 blank, 7 log, 8 alarm import, 9 INI preview.
    layout->addWidget(buildTop());
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl1"));
    PageControl->addTab(buildDbEditPage(), QStringLiteral("DB Edit"));
    PageControl->addTab(buildFastPage(), QStringLiteral("參數TB快速新增與修改"));
    PageControl->addTab(buildFinderPage(), QStringLiteral("查閱屬性708/709"));
    PageControl->addTab(buildViewPage(), QStringLiteral("View Table"));
    for (const char* blank : {"------", "------", "-------"})
        PageControl->addTab(new QWidget(PageControl), QString::fromLatin1(blank));
    // The log page holds Memo2 edge to edge. It is read-only, so it shows only what the code
    // writes into it.
    auto* log = page("TabSheet8", PageControl);
    (new QVBoxLayout(log))->setContentsMargins(0, 0, 0, 0);
    Memo2 = new QPlainTextEdit(log);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    log->layout()->addWidget(Memo2);
    PageControl->addTab(log, QStringLiteral("Memo2"));
    PageControl->addTab(buildAlarmPage(), QStringLiteral("Alarm Ini 製作"));
    PageControl->addTab(buildPreviewPage(), QStringLiteral("Para_Cfg轉INI"));
    // Index 1 opens the window on the fast creation page.
    PageControl->setCurrentIndex(1);
    layout->addWidget(PageControl, 1);
    // Called once every page is built, so each member widget pointer is already set when handlers
    // are connected.
    connectHandlers();
    // "Col. Width:" shows the width of the attribute grid's columns from the start.
    edSG2WidthChange();
    // FormResize is called directly so that sg2's width limit matches this width at once: 889 -
    // 287 = 602 pixels.
    resize(889, 711);
    FormResize();
    // Captions load first. RelabelTexts then records the prompts shown now, so a later language
    // switch can recognise the combos that still show them.
    LoadCaptions(this);
    RelabelTexts();
}

QString TParaConfgTool_F::msg(int number, const char* def) const
{
    // Looks the message number up under the fixed form name ParaConfgTool_F and falls back to def
    // when there is none.
    return GetFormMsg(QStringLiteral("ParaConfgTool_F"), number, QString::fromUtf8(def));
}

QString TParaConfgTool_F::selectTableText()
{
    // Static, so the helpers in the unnamed namespace can call it while the form is still being
    // built.
    return GetFormMsg(QStringLiteral("ParaConfgTool_F"), 1, QStringLiteral("Select Table"));
}

QString TParaConfgTool_F::aliasText() { return GetFormMsg(QStringLiteral("ParaConfgTool_F"), 2, QStringLiteral("Alias")); }

void TParaConfgTool_F::RelabelTexts()
{
    // A table combo that still asks for its table asks in the current language; one that names a
    // table keeps it.
    const QString select = selectTableText();
    // Example: if the prompt was last shown as "Select Table" and cbTB3 still shows exactly that,
    // cbTB3 gets the new language's prompt. A combo showing a table name does not match and keeps
    // it.
    for (DropDownCombo* c : {cbTBM, cbTB2, cbTB3, cbTB4})
        if (c->currentText() == shownSelect_)
            c->setEditText(select);
    shownSelect_ = select;
    const QString alias = aliasText();
    // cbDB4 is the only alias combo built without a selection. The index check keeps a chosen
    // alias whose text equals the old prompt from being overwritten.
    if (cbDB4->currentIndex() < 0 && cbDB4->currentText() == shownAlias_)
        cbDB4->setEditText(alias);
    shownAlias_ = alias;
    // Each navigator bar relabels its own texts.
    for (DbNavigator* bar : {DBNavigator1, DBNavigator2, DBNavigator3})
        bar->Relabel();
}

// The table models hold the connections open: they go before the connections do.
TParaConfgTool_F::~TParaConfgTool_F()
{
    // The views let go of their models first so that no grid points at a deleted model. The three
    // models are owned by the form and are deleted here, before the member db_ and its connections
    // are destroyed.
    for (QTableView* grid : {DBGrid1, DBGrid2, DBGrid3})
        grid->setModel(nullptr);
    delete table1_;
    delete table3_;
    delete table4_;
}

void TParaConfgTool_F::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    FormResize();
}

// The attribute grid keeps to its left the room of the second alias combo as designed (its left
// edge and width within its group box) and a margin; it never grows past that.
void TParaConfgTool_F::FormResize()
{
    // Example: at 889 pixels wide, sg2 may be at most 889 - (257 + 30) = 602. Below 287 pixels the
    // limit is clamped to 0 instead of going negative.
    constexpr int kCbDB2Right = 257;
    constexpr int kMargin = 30;
    sg2->setMaximumWidth(std::max(0, width() - (kCbDB2Right + kMargin)));
}

void TParaConfgTool_F::closeEvent(QCloseEvent* e)
{
    // At an end nobody answers the window goes whatever it is told; the transaction is still asked
    // about after a refused edit, so the log says what became of it.
    const bool posted = postGridEdits();
    // Case by case: when the edit is posted, only ending the open transactions decides. When the
    // user keeps the edit and someone attends, the close is refused and transactions are not asked
    // about. When the edit is kept but Unattended() holds, transactions are still ended and
    // decide.
    if (!(posted || Unattended()) || !endOpenTransactions()) {
        e->ignore();
        return;
    }
    // The open flag is cleared only when the close is accepted.
    bCfgToolOpen = false;
    e->accept();
}

QWidget* TParaConfgTool_F::buildTop()
{
    auto* top = new QWidget(this);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    auto* main = groupBox("gbMainDB", "Main DB/ TB", top);
    auto* mainRow = new QHBoxLayout(main);
    // The main row uses a DropDownCombo and the second row a plain QComboBox; both open on the
    // first alias.
    mainRow->addWidget(cbDBM = aliasCombo(new DropDownCombo(main), "cbDBM", true));
    mainRow->addWidget(cbTBM = tableCombo("cbTBM", main));
    auto* second = groupBox("gb2ndDB", "2nd DB/TB", top);
    auto* secondRow = new QHBoxLayout(second);
    secondRow->addWidget(cbDB2 = aliasCombo(new QComboBox(second), "cbDB2", true));
    secondRow->addWidget(cbTB2 = tableCombo("cbTB2", second));
    row->addWidget(main);
    row->addWidget(second);
    row->addStretch(1);
    return top;
}

QWidget* TParaConfgTool_F::buildDbEditPage()
{
    // ::page names the helper, because inside its own initializer the local variable called page
    // already hides it.
    auto* page = ::page("TabSheet1", this);
    auto* layout = new QVBoxLayout(page);
    auto* bar = new QHBoxLayout;
    DBGrid1 = tableGrid("DBGrid1", page);
    DBNavigator1 = new DbNavigator(DBGrid1, true, page);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    bar->addWidget(DBNavigator1);
    bar->addWidget(cbFixedFieldWidth = checkBox("cbFixedFieldWidth", "Fixed Field Width", false, page));
    // The fixed width edit starts at 60 and is kept narrow; its checkbox starts unchecked.
    bar->addWidget(edFixFieldWIdth = lineEdit("edFixFieldWIdth", "60", page));
    edFixFieldWIdth->setMaximumWidth(50);
    bar->addWidget(cbEditing = checkBox("cbEditing", "Editing", false, page));
    bar->addStretch(1);
    layout->addLayout(bar);
    auto* sqlRow = new QHBoxLayout;
    // The SQL line takes all spare width in its row, and the grid below takes all spare height.
    sqlRow->addWidget(edSQL = lineEdit("edSQL", kInitialSql, page), 1);
    sqlRow->addWidget(Button2 = button("Button2", "Execute SQL", page));
    layout->addLayout(sqlRow);
    layout->addWidget(DBGrid1, 1);
    return page;
}

QWidget* TParaConfgTool_F::buildFastPage()
{
    auto* page = ::page("TabSheet2", this);
    auto* layout = new QVBoxLayout(page);
    // Shared inputs: version, group and number edits with defaults 1022, 0 and 0, plus the create
    // button. The hint row spans all seven columns.
    auto* shared = groupBox("GroupBox1", "共用輸入", page);
    auto* sg = new QGridLayout(shared);
    sg->addWidget(label("Label1", "Drive Version", shared), 0, 0);
    sg->addWidget(edVER = lineEdit("edVER", "1022", shared), 0, 1);
    sg->addWidget(label("Label2", "群組", shared), 0, 2);
    sg->addWidget(edGP = lineEdit("edGP", "0", shared), 0, 3);
    sg->addWidget(label("Label3", "參數NO", shared), 0, 4);
    sg->addWidget(edNO = lineEdit("edNO", "0", shared), 0, 5);
    sg->addWidget(Button1 = button("Button1", "create", shared), 0, 6);
    sg->addWidget(label("Label4", "輸入群組與參數個數, 一次產生該群組的全部參數", shared), 1, 0, 1, 7);
    layout->addWidget(shared);

    auto* entry = groupBox("GroupBox3", "DB source :  Main DB/TB", page);
    auto* eg = new QGridLayout(entry);
    eg->addWidget(label("Label5", "根據上面輸入的VER快速在下列EDIT產生Attr708/709之HEX SQL", entry), 0, 0, 1, 4);
    eg->addWidget(cbFastInputP708_9 = checkBox("cbFastInputP708_9", "快速輸入708/709", false, entry), 1, 0);
    eg->addWidget(cbAttr708 = checkBox("cbAttr708", "ATTR_708", true, entry), 1, 1);
    eg->addWidget(cbAttr709 = checkBox("cbAttr709", "ATTR_709", false, entry), 1, 2);
    eg->addWidget(Edit7 = lineEdit("Edit7", kInitialEntry, entry), 2, 0, 1, 3);
    eg->addWidget(Button7 = button("Button7", "Execute SQL", entry), 2, 3);
    layout->addWidget(entry);

    // Copies a version within the main table; the defaults are 1009 to 1022.
    auto* copy = groupBox("GroupBox4", "DB source :  Main DB/TB", page);
    auto* cg = new QHBoxLayout(copy);
    cg->addWidget(label("Label6", "From", copy));
    cg->addWidget(Edit4 = lineEdit("Edit4", "1009", copy));
    cg->addWidget(label("Label7", "to New", copy));
    cg->addWidget(Edit5 = lineEdit("Edit5", "1022", copy));
    cg->addWidget(Button3 = button("Button3", "Copy", copy));
    cg->addStretch(1);
    layout->addWidget(copy);

    // Copies a main-table version into the second alias and table; the defaults are again 1009 to
    // 1022.
    auto* copy2 = groupBox(
        "GroupBox5", "DB source : ( Main DB/TB) and (2nd DB/TB)  => Copy all the parameter of Main DB to 2nd DB", page);
    auto* c2 = new QHBoxLayout(copy2);
    c2->addWidget(label("Label8", "Main DB Version", copy2));
    c2->addWidget(Edit8 = lineEdit("Edit8", "1009", copy2));
    c2->addWidget(label("Label9", "to 2nd DB/TB as Version:", copy2));
    c2->addWidget(Edit9 = lineEdit("Edit9", "1022", copy2));
    c2->addWidget(Button14 = button("Button14", "Copy", copy2));
    c2->addStretch(1);
    layout->addWidget(copy2);
    layout->addStretch(1);
    return page;
}

QWidget* TParaConfgTool_F::buildFinderPage()
{
    auto* page = ::page("TabSheet3", this);
    auto* layout = new QHBoxLayout(page);
    auto* left = new QWidget(page);
    auto* ll = new QGridLayout(left);
    ll->addWidget(label("Label10", "Version", left), 0, 0);
    ll->addWidget(Edit6 = lineEdit("Edit6", "1022", left), 0, 1);
    ll->addWidget(CheckBox8 = checkBox("CheckBox8", "inverse", false, left), 0, 2);
    ll->addWidget(label("Label11", "Col. Width:", left), 1, 0);
    ll->addWidget(edSG2Width = lineEdit("edSG2Width", "60", left), 1, 1);
    ll->addWidget(Button6 = button("Button6", "Find", left), 2, 0);
    ll->addWidget(Button8 = button("Button8", "顯示統計", left), 2, 1);
    ll->addWidget(Label15 = label("Label15", "Total no", left), 3, 0, 1, 3);
    ll->addWidget(Label16 = label("Label16", "Resultl No:", left), 4, 0, 1, 3);
    ll->addWidget(label("Label12", "DB source :  Main DB/TB", left), 5, 0, 1, 3);
    auto* radios = new QWidget(left);
    auto* rl = new QVBoxLayout(radios);
    rl->setSpacing(0);
    // Button ids count up from 0 in the order torvel::attrBits() gives, and each object name
    // carries the same number. For example, the third bit gets id 2 and the name rbAttrBit2.
    RadioGroup1 = new QButtonGroup(this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    int i = 0;
    for (const auto& bit : torvel::attrBits()) {
        auto* r = new QRadioButton(QString::fromLatin1(bit.text), radios);
        r->setObjectName(QStringLiteral("rbAttrBit%1").arg(i));
        RadioGroup1->addButton(r, i++);
        rl->addWidget(r);
    }
    // The bit list scrolls inside its cell, and row 6 takes the spare height of the left column.
    auto* scroll = new QScrollArea(left);
    scroll->setWidget(radios);
    scroll->setWidgetResizable(true);
    ll->addWidget(scroll, 6, 0, 1, 3);
    ll->setRowStretch(6, 1);
    layout->addWidget(left);
    // sg2 gets five columns and all spare width beside the left column.
    sg2 = resultGrid("sg2", page);
    sg2->setColumnCount(5);
    layout->addWidget(sg2, 1);
    return page;
}

QWidget* TParaConfgTool_F::buildViewPage()
{
    auto* page = ::page("TabSheet4", this);
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    top->addWidget(cbDB3 = aliasCombo(new QComboBox(page), "cbDB3", true));
    top->addWidget(cbTB3 = tableCombo("cbTB3", page));
    DBGrid2 = tableGrid("DBGrid2", page);
    DBNavigator2 = new DbNavigator(DBGrid2, false, page);
    top->addWidget(DBNavigator2);
    top->addWidget(CheckBox5 = checkBox("CheckBox5", "Show Part II", false, page));
    gbPart2 = groupBox("gbPart2", "Part II", page);
    auto* p2 = new QHBoxLayout(gbPart2);
    p2->addWidget(cbDB4 = aliasCombo(new QComboBox(gbPart2), "cbDB4", false));
    p2->addWidget(cbTB4 = tableCombo("cbTB4", gbPart2));
    DBGrid3 = tableGrid("DBGrid3", page);
    // DBNavigator3 sits in the Part II box but drives DBGrid3, which lives in the splitter below.
    DBNavigator3 = new DbNavigator(DBGrid3, false, gbPart2);
    p2->addWidget(DBNavigator3);
    top->addWidget(gbPart2);
    top->addWidget(CheckBox7 = checkBox("CheckBox7", "Enable Compare", false, page));
    top->addStretch(1);
    layout->addLayout(top);

    // Splitter panes from left to right: DBGrid2, the compare panel, DBGrid3.
    auto* split = new QSplitter(Qt::Horizontal, page);
    split->addWidget(DBGrid2);
    pnCompare = new QWidget(split);
    auto* cl = new QGridLayout(pnCompare);
    cl->addWidget(label("Label13", "比對版本", pnCompare), 0, 0);
    cl->addWidget(Edit2 = lineEdit("Edit2", "1009", pnCompare), 0, 1);
    cl->addWidget(Edit3 = lineEdit("Edit3", "", pnCompare), 0, 2);
    cl->addWidget(Button5 = button("Button5", "Start", pnCompare), 0, 3);
    cl->addWidget(Memo1 = new QPlainTextEdit(pnCompare), 1, 0, 1, 4);
    Memo1->setMaximumHeight(90);
    sgc = resultGrid("sgc", pnCompare);
    cl->addWidget(sgc, 2, 0, 1, 4);
    split->addWidget(pnCompare);
    // pnPart2 is the very same widget as DBGrid3, so hiding or showing through either name affects
    // both.
    pnPart2 = DBGrid3;
    split->addWidget(DBGrid3);
    // The compare panel and the Part II grid start hidden, leaving DBGrid2 as the only visible
    // pane.
    pnCompare->hide();
    DBGrid3->hide();
    // Both viewing grids select whole rows and accept no edits.
    for (QTableView* g : {DBGrid2, DBGrid3}) {
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    layout->addWidget(split, 1);
    return page;
}

QWidget* TParaConfgTool_F::buildPreviewPage()
{
    auto* page = ::page("TabSheet11", this);
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    row->addWidget(CheckBox10 = checkBox("CheckBox10", "指定版本", true, page));
    // ComboBox1 starts empty and editable, with at least 100 pixels of width.
    ComboBox1 = new DropDownCombo(page);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setMinimumWidth(100);
    row->addWidget(ComboBox1);
    row->addWidget(Button13 = button("Button13", "轉成INI DB(未完成)", page));
    row->addStretch(1);
    layout->addLayout(row);
    // Memo3 takes the page's spare height.
    layout->addWidget(Memo3 = new QPlainTextEdit(page), 1);
    Memo3->setObjectName(QStringLiteral("Memo3"));
    return page;
}

QWidget* TParaConfgTool_F::buildAlarmPage()
{
    // Built without the page helper but named the same way, so its caption is found by name too.
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet10"));
    auto* layout = new QVBoxLayout(page);
    auto* formats = groupBox("GroupBox6", "", page);
    auto* fl = new QVBoxLayout(formats);
    // Ids 0 and 1 follow the order of texts. Button 0 is checked at once, so one format is
    // selected from the start.
    RadioGroup2 = new QButtonGroup(this);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    const char* texts[] = {"Format1: 所有名稱和內容位於最上面表格", "Format2:所有名稱和表格位於各Alarm的表格中"};
    for (int i = 0; i < 2; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(texts[i]), formats);
        r->setObjectName(QStringLiteral("rbFormat%1").arg(i + 1));
        RadioGroup2->addButton(r, i);
        fl->addWidget(r);
    }
    RadioGroup2->button(0)->setChecked(true);
    // The single-language import takes its format from the choice above; these stay as shown.
    fl->addWidget(CheckBox1 = checkBox("CheckBox1", texts[0], false, formats));
    fl->addWidget(CheckBox2 = checkBox("CheckBox2", texts[1], false, formats));
    // These two repeat the format texts but are disabled, so the user cannot change them.
    CheckBox1->setEnabled(false);
    CheckBox2->setEnabled(false);
    layout->addWidget(formats);

    auto* single = groupBox("GroupBox8", "一次載入單一語言", page);
    auto* sl = new QGridLayout(single);
    sl->addWidget(Button9 = button("Button9", "指定檔案載入", single), 0, 0);
    sl->addWidget(edAlarmFile = lineEdit("edAlarmFile", "", single), 0, 1, 1, 3);
    sl->addWidget(label("Label14", "語言編號(:English, 1:繁中, 2:簡中)", single), 1, 0);
    sl->addWidget(edAlarmLag = lineEdit("edAlarmLag", "0", single), 1, 1);
    edAlarmLag->setMaximumWidth(50);
    sl->addWidget(Button10 = button("Button10", "開始載入", single), 1, 3);
    // The form receives this edit's events through its eventFilter.
    edAlarmFile->installEventFilter(this);
    layout->addWidget(single);

    auto* multi = groupBox("GroupBox7", "一次載入多國語言", page);
    auto* ml = new QGridLayout(multi);
    ml->addWidget(Button11 = button("Button11", "產生多語數:", multi), 0, 0);
    ml->addWidget(Edit12 = lineEdit("Edit12", "3", multi), 0, 1);
    Edit12->setMaximumWidth(50);
    // GroupBox2 starts with an empty grid layout and at least 300 pixels of width.
    GroupBox2 = new QGroupBox(multi);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    new QGridLayout(GroupBox2);
    GroupBox2->setMinimumWidth(300);
    ml->addWidget(GroupBox2, 1, 0, 1, 3);
    ml->addWidget(Button12 = button("Button12", "開始載入", multi), 2, 0);
    // Button12 is drawn in red bold text.
    Button12->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    // Column 2 takes the spare width, so the buttons and the count edit keep their sizes.
    ml->setColumnStretch(2, 1);
    layout->addWidget(multi);
    layout->addStretch(1);
    return page;
}
