// The keypad block list and the block name dialog.
#include "para_kpd_dialogs.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "link_globals.h"
#include "para_info.h"
#include "para_thread.h"
#include "prompter.h"
#include "text_services.h"
#include "window_title_fit.h"

namespace {

// Indexed by the block header's drive word. The names fill column 1 and the letters start the
// file-name text; a word above 3 shows "XXXXX" or "X" instead.
const char* const kDriveLineNames[] = {"Torv-A", "Torv-B", "Torv-C", "KeyPad"};
const char* const kDriveLineLetters[] = {"A", "B", "C", "KeyPad"};
// Indexed by the header's J-type word, 0 to 4. Larger words show "X".
const char* const kInertiaLetters[] = {"X", "L", "M", "G", "MH"};
// FormActivate reapplies these widths after changing the column count, and fitGrid sums them into
// the table's fixed width.
constexpr int kColumnWidths[] = {44, 76, 50, 52, 135};

} // namespace

// For example, JType 1, WattCode 5 and name "A3" give "BL05 - A3". Any JType other than 1 or 2
// gives a blank before the 0.
QString Get_KpdFileText(const ModelInfo& model)
{
    const char* j = model.JType == 1 ? "L0" : model.JType == 2 ? "M0" : " 0";
    return QStringLiteral("B") + QLatin1String(j) + QString::asprintf("%hd", std::int16_t(model.WattCode)) + " - " +
           QChar::fromLatin1(model.KpName[0]) + QChar::fromLatin1(model.KpName[1]);
}

// Label1 shows the whole current text, Label2 the part kept before the name, and Edit1 the two
// name characters; muRenameClick fills all three.
TParaKpdInputFileName_F::TParaKpdInputFileName_F()
{
    setObjectName(QStringLiteral("ParaKpdInputFileName_F"));
    setWindowTitle(QStringLiteral("Input File Name"));
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Edit1 = new QLineEdit(this);
    // The length cap limits typing only. OKBtnClick still checks the trimmed length, because a
    // single character or blanks can be entered.
    Edit1->setMaxLength(2);
    auto* row = new QHBoxLayout;
    row->addWidget(Label2);
    row->addWidget(Edit1);
    layout->addWidget(Label1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    // OK goes through OKBtnClick, so an invalid name never closes the dialog; Cancel rejects
    // directly.
    connect(buttons, &QDialogButtonBox::accepted, this, &TParaKpdInputFileName_F::OKBtnClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TParaKpdInputFileName_F::showEvent(QShowEvent* e)
{
    // Captions are loaded on every showing, so the messages in force at that moment are used.
    LoadCaptions(this);
    QDialog::showEvent(e);
}

void TParaKpdInputFileName_F::OKBtnClick()
{
    const QString name = Edit1->text().trimmed();
    // The trimmed text must be exactly two characters: "7" or " 7" is refused.
    if (name.size() != 2) {
        prompter().warn(this, GetFormMsg(this, 1, QStringLiteral("File Name Must be two digits!")));
        return;
    }
    for (QChar c : name) {
        // Only ASCII digits and capital letters pass. For example, "a1" is refused and the dialog
        // stays open.
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) {
            prompter().warn(this, GetFormMsg(this, 2, QStringLiteral("Must be numbers or A~Z!")));
            return;
        }
    }
    accept();
}

// The lambda keeps only the dialog's address, so the referenced dialog must outlive this list.
TParaKpdFiles_F::TParaKpdFiles_F(CParaThread& worker, ShortWattLookup wattText, TParaKpdInputFileName_F& nameDialog)
    : TParaKpdFiles_F(worker, std::move(wattText), [&nameDialog] { return &nameDialog; })
{
}

TParaKpdFiles_F::TParaKpdFiles_F(CParaThread& worker, ShortWattLookup wattText, NameDialogLookup nameDialog)
    : worker_(worker), wattText_(std::move(wattText)), nameDialog_(std::move(nameDialog))
{
    setObjectName(QStringLiteral("ParaKpdFiles_F"));
    auto* layout = new QVBoxLayout(this);
    auto* gpbxFileList = new QGroupBox(QStringLiteral("KeyPad File List :  "), this);
    gpbxFileList->setObjectName(QStringLiteral("gpbxFileList"));
    auto* boxLayout = new QVBoxLayout(gpbxFileList);
    layout->addWidget(gpbxFileList);
    // Row 0 becomes the heading row; scan adds one row per block below it.
    strgdFileInfo = new QTableWidget(1, 5, gpbxFileList);
    strgdFileInfo->setObjectName(QStringLiteral("strgdFileInfo"));
    strgdFileInfo->verticalHeader()->hide();
    strgdFileInfo->horizontalHeader()->hide();
    strgdFileInfo->verticalHeader()->setDefaultSectionSize(18);
    // Single whole-row selection lets GetSelBlock take the block from the selected row.
    strgdFileInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    strgdFileInfo->setSelectionMode(QAbstractItemView::SingleSelection);
    strgdFileInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    strgdFileInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int c = 0; c < 5; ++c)
        strgdFileInfo->setColumnWidth(c, kColumnWidths[c]);
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    strgdFileInfo->setFont(font);
    QPalette navy = strgdFileInfo->palette();
    navy.setColor(QPalette::Text, QColor(0x00, 0x00, 0x80));
    strgdFileInfo->setPalette(navy);
    boxLayout->addWidget(strgdFileInfo, 0, Qt::AlignHCenter);
    // This sizes the table for five columns. FormActivate sizes it again for the device's column
    // count.
    fitGrid();
    auto* rename = new QAction(QStringLiteral("Rename"), strgdFileInfo);
    rename->setObjectName(QStringLiteral("muRename"));
    connect(rename, &QAction::triggered, this, &TParaKpdFiles_F::muRenameClick);
    strgdFileInfo->addAction(rename);
    // The last current cell is kept, so renameOffered and muRenameClick know which column was
    // chosen.
    connect(strgdFileInfo, &QTableWidget::currentCellChanged, this, [this](int r, int c) { selectCell(r, c); });
    // A double click accepts the dialog, as the read or write button does.
    connect(strgdFileInfo, &QTableWidget::cellDoubleClicked, this, [this] { accept(); });
    strgdFileInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu opens only right of the first four columns, which is over the file-name column, and
    // only when renameOffered allows it.
    connect(strgdFileInfo, &QWidget::customContextMenuRequested, this, [this, rename](const QPoint& p) {
        int left = 0;
        for (int c = 0; c < 4; ++c)
            left += strgdFileInfo->columnWidth(c);
        if (p.x() >= left && renameOffered())
            QMenu::exec({rename}, strgdFileInfo->viewport()->mapToGlobal(p));
    });
    auto* buttons = new QHBoxLayout;
    auto* scanButton = new QPushButton(QStringLiteral("Scan"), this);
    scanButton->setObjectName(QStringLiteral("bbScan"));
    bbReadWrite = new QPushButton(this);
    bbReadWrite->setObjectName(QStringLiteral("bbReadWrite"));
    // The button stays disabled until a scan runs. scan enables it and disables it again on
    // failure.
    bbReadWrite->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("bbCancel"));
    buttons->addWidget(scanButton);
    buttons->addWidget(bbReadWrite);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(scanButton, &QPushButton::clicked, this, &TParaKpdFiles_F::bbScanClick);
    connect(bbReadWrite, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Looks up a numbered message of this form, falling back to def.
QString TParaKpdFiles_F::msg(int number, const char* def) const
{
    return GetFormMsg(this, number, QString::fromLatin1(def));
}

// The mode colour is the window's palette, not a style sheet: a palette stays with this window,
// while a style sheet would reach the message boxes raised over it.
void TParaKpdFiles_F::setFormColour(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

void TParaKpdFiles_F::Set_Read_Mode()
{
    // Read and write mode differ only in window colour, title and button text. Messages 0 to 3
    // hold the texts.
    setFormColour(QColor(0x00, 0xFF, 0xFF));
    setWindowTitle(msg(0, "Select Keypad File to Read from"));
    bbReadWrite->setText(msg(1, "Read KeyPad"));
}

void TParaKpdFiles_F::Set_Write_Mode()
{
    setFormColour(QColor(0x80, 0x80, 0x00));
    setWindowTitle(msg(2, "Select Keypad File to Write to"));
    bbReadWrite->setText(msg(3, "Write KeyPad"));
}

void TParaKpdFiles_F::fitGrid()
{
    // Every column in view, with room kept for the scroll bar that a long list brings.
    int width = 2 * strgdFileInfo->frameWidth() + strgdFileInfo->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < strgdFileInfo->columnCount(); ++c)
        width += strgdFileInfo->columnWidth(c);
    strgdFileInfo->setFixedWidth(width);
}

// The block number is the row less one for the heading row. The current row is used when nothing
// is selected, so the heading row gives -1 and no row at all gives -2.
int TParaKpdFiles_F::GetSelBlock() const
{
    const auto rows = strgdFileInfo->selectionModel()->selectedRows();
    const int row = rows.isEmpty() ? strgdFileInfo->currentRow() : rows.first().row();
    return row - 1;
}

void TParaKpdFiles_F::selectCell(int row, int column)
{
    SelRow = row;
    SelCol = column;
}

// Renaming needs the file-name column chosen, the named-keypad device, a block row from 1 to
// kMaxBlocks, and a block that a detailed scan marked as used.
bool TParaKpdFiles_F::renameOffered() const
{
    const int row = GetSelBlock() + 1;
    return SelCol == 4 && DeviceId == CParaThread::kKeypadNamedId && row >= 1 && row <= kMaxBlocks &&
           KpdBlockUsed[std::size_t(row)];
}

void TParaKpdFiles_F::showEvent(QShowEvent* e)
{
    // FormActivate resets columns, headings and used flags before each showing. Its column count
    // decides whether the file-name column exists.
    FormActivate();
    // Placed once its size for this showing is known, so it is centred as it will be seen.
    layout()->activate();
    adjustSize();
    QDialog::showEvent(e);
    // The scan of the activation runs before the list is on the screen; a failure is shown once
    // it is, over the list.
    const QString failure = scan(false);
    // The error box is queued, so it opens after this show event has finished.
    if (!failure.isEmpty())
        QMetaObject::invokeMethod(this, [this, failure] { prompter().error(this, failure); }, Qt::QueuedConnection);
}

void TParaKpdFiles_F::bbScanClick()
{
    const QString failure = scan(true);
    if (!failure.isEmpty())
        prompter().error(this, failure);
}

void TParaKpdFiles_F::FormActivate()
{
    LoadCaptions(this);
    // The column count follows the device: 5 with the file-name column for the named keypad, 4 for
    // the other keypad. Any other id keeps the current count.
    if (DeviceId == CParaThread::kKeypadNamedId)
        strgdFileInfo->setColumnCount(5);
    else if (DeviceId == CParaThread::kKeypadId)
        strgdFileInfo->setColumnCount(4);
    for (int c = 0; c < strgdFileInfo->columnCount(); ++c)
        strgdFileInfo->setColumnWidth(c, kColumnWidths[c]);
    fitGrid();
    Fit_Window_Title(this);
    // Headings are messages 11 onward. With four columns the file-name heading is never set.
    const char* heads[] = {"Idx", "Drv Type", "J Type", "  Watt", "    File Name "};
    for (int c = 0; c < strgdFileInfo->columnCount(); ++c)
        strgdFileInfo->setItem(0, c, new QTableWidgetItem(msg(11 + c, heads[c])));
    // Every cell below the headings is cleared except column 0, whose block numbers scan rewrites.
    for (int r = 1; r < strgdFileInfo->rowCount(); ++r)
        for (int c = 1; c < strgdFileInfo->columnCount(); ++c)
            strgdFileInfo->setItem(r, c, new QTableWidgetItem(QString()));
    // Every block counts as unused until a detailed scan marks it, so rename is offered only after
    // Scan.
    KpdBlockUsed.fill(false);
}

QString TParaKpdFiles_F::scan(bool details)
{
    // The button is enabled up front and disabled only in the catch block, so any successful scan
    // leaves it usable.
    bbReadWrite->setEnabled(true);
    try {
        std::uint16_t n = 0;
        // The worker's own failure text sits in sErrMsg. Throwing it sends every failure down the
        // single catch path.
        if (!worker_.Get_Kpd_Block_Size(n))
            throw ParaThreadError(sErrMsg.get());
        // A count of 0 or more than kMaxBlocks (100) is refused. This keeps rows and KpdBlockUsed
        // indexes within the array's 101 slots.
        if (n < 1 || n > kMaxBlocks)
            throw ParaThreadError(msg(4, "Get Rom Block Size out of Range !"));
        // There is one row per block plus the heading row: n = 8 gives rows 1 to 8 for blocks 0 to
        // 7.
        strgdFileInfo->setRowCount(n + 1);
        for (int i = 0; i < n; ++i)
            strgdFileInfo->setItem(i + 1, 0, new QTableWidgetItem(QString::number(i)));
        // The scan on showing stops here with only the block numbers; Scan goes on to read each
        // header.
        if (!details)
            return {};
        for (int i = 0; i < n; ++i) {
            std::uint16_t info[5] = {};
            char name[3] = {};
            if (!worker_.Get_Kpd_File_Info(i, info, name, i == n - 1))
                throw ParaThreadError(msg(5, "Get KeyPad File Info #") + QString::number(i) + msg(6, " Error !") + "\n" +
                                      sErrMsg.get());
            // Only existing columns are written, so a four-column list skips the file-name texts.
            auto put = [&](int c, const QString& t) {
                if (c < strgdFileInfo->columnCount())
                    strgdFileInfo->setItem(i + 1, c, new QTableWidgetItem(t));
            };
            // A header whose first word is not 0x5A5A is shown as an empty block, with dashes, and
            // left unmarked.
            if (info[0] != 0x5A5A) {
                KpdBlockUsed[std::size_t(i + 1)] = false;
                put(4, msg(8, "   Empty"));
                for (int c = 1; c <= 3; ++c)
                    put(c, QStringLiteral("----"));
                continue;
            }
            KpdBlockUsed[std::size_t(i + 1)] = true;
            const int drv = info[1], j = info[2], watt = info[3];
            // Out-of-range type words show X marks instead of indexing past the tables. Watt codes
            // above 13 never reach the lookup, and with no lookup the watt text is empty.
            const QString inertia = QString::fromLatin1(j <= 4 ? kInertiaLetters[j] : "X");
            const QString shortWatt = watt <= 13 && wattText_ ? wattText_(j, watt) : QString();
            put(1, QString::fromLatin1(drv <= 3 ? kDriveLineNames[drv] : "XXXXX"));
            put(2, inertia);
            put(3, watt <= 13 ? shortWatt : QStringLiteral("XXXX"));
            // The file-name text joins the drive letter, inertia letter, watt text, " - " and the
            // two name bytes. For example, drive 1, J type 2 and name "07" give "BM", the watt
            // text, then " - 07".
            put(4, QString::fromLatin1(drv <= 3 ? kDriveLineLetters[drv] : "X") + inertia +
                       (watt <= 13 ? shortWatt : QStringLiteral("XXX")) + " - " + QString::fromLatin1(name, 2));
        }
    } catch (const ParaThreadError& e) {
        // The heading message precedes the worker's or range text. The same text is stored in
        // sErrMsg and returned to the caller to show.
        sErrMsg = msg(9, "Reading KeyPad Information Error !") + "\n\n" + e.text();
        bbReadWrite->setEnabled(false);
        return sErrMsg.get();
    }
    return {};
}

void TParaKpdFiles_F::muRenameClick()
{
    // Only the file-name column of the named keypad can be renamed.
    if (SelCol != 4 || DeviceId != CParaThread::kKeypadNamedId)
        return;
    const int row = GetSelBlock() + 1;
    QTableWidgetItem* item = strgdFileInfo->item(row, 4);
    const QString text = item ? item->text() : QString();
    TParaKpdInputFileName_F* nameDialog = nameDialog_ ? nameDialog_() : nullptr;
    if (!nameDialog)
        return;
    nameDialog->Label1->setText(text);
    // The shown text is split into a fixed part and the name: "AM5 - 07" gives "AM5 - " in Label2
    // and "07" in Edit1.
    nameDialog->Label2->setText(text.left(text.size() - 2));
    nameDialog->Edit1->setText(text.right(2));
    if (nameDialog->exec() != QDialog::Accepted)
        return;
    const QString name = nameDialog->Edit1->text().trimmed();
    // The list shows the new name before the keypad is asked, and keeps it even if the rename
    // fails.
    strgdFileInfo->setItem(row, 4, new QTableWidgetItem(nameDialog->Label2->text() + name));
    const int block = GetSelBlock();
    // The worker is set to the selected block before the rename call.
    worker_.SetKpdBlock(std::uint16_t(block));
    // Accepting the dialog only happens through OKBtnClick, which checked for two characters, so
    // at(0) and at(1) exist.
    if (!worker_.Rename_KeyPad_File(block, name.at(0).toLatin1(), name.at(1).toLatin1())) {
        // The headline ends in a line break, which a text file's value cannot keep at its end.
        QString head = msg(10, "Reaname Error! \n");
        if (!head.endsWith(QLatin1Char('\n')))
            head += QLatin1Char('\n');
        prompter().error(this, head + sErrMsg.get());
    }
}
