/*
 * Handles the events of the parameter configuration tool form: opening tables of aliased databases
 * in grids, running SQL typed by the user, creating and updating Para_Cfg rows, searching
 * attributes, counting groups, copying versions, comparing two tables and previewing lines. Every
 * database call goes through db_, and each failure goes to showError, which writes it to the Memo2
 * log and also shows it in a prompt. DBGrid1, with table1_ and table1Name_, is the only editable
 * grid. Before any statement that writes, its pending edit is stored through postGridEdits, and
 * before another main table is opened, any transaction still open is ended through
 * endOpenTransactions. connectHandlers wires every widget to these handlers.
 */
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlTableModel>
#include <QTableView>
#include <QTableWidget>
#include <QTextCursor>

#include "db_navigator.h"
#include "diag_log.h"
#include "drop_down_combo.h"
#include "para_confg_tool_form.h"
#include "prompter.h"
#include "shown_text.h"
#include "whole_table_model.h"

namespace {

// Grows the grid as needed, so callers can write past its size: writing row 5 of a 3-row grid
// leaves it with 6 rows.
void setCell(QTableWidget* grid, int row, int column, const QString& text)
{
    if (row >= grid->rowCount())
        grid->setRowCount(row + 1);
    if (column >= grid->columnCount())
        grid->setColumnCount(column + 1);
    grid->setItem(row, column, new QTableWidgetItem(text));
}

// Header row 0 with the field names from column 1; the rows land from row 2, as the grid expects.
void fillRows(QTableWidget* grid, const torvel::TableRows& rows)
{
    // clear() empties the cells but keeps the size. Column 0 stays blank and one spare column is
    // added: 3 fields give 5 columns, with the header in columns 1 to 3. Row 1 stays blank, so the
    // first data row is row 2.
    grid->clear();
    grid->setColumnCount(int(rows.fields.size()) + 2);
    grid->setRowCount(2);
    for (int c = 0; c < rows.fields.size(); ++c)
        setCell(grid, 0, c + 1, rows.fields[c]);
    for (const auto& row : rows.rows) {
        // Each result row is appended at the current end of the grid.
        const int r = grid->rowCount();
        grid->setRowCount(r + 1);
        for (std::size_t c = 0; c < row.size(); ++c)
            setCell(grid, r, int(c) + 1, row[c].toString());
    }
}

// Every column at least minWidth wide, and wide enough to show its longest text whole.
void sizeColumns(QTableWidget* grid, int minWidth)
{
    // Columns are fitted to their text first and then only widened to minWidth, never narrowed.
    grid->resizeColumnsToContents();
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->columnWidth(c) < minWidth)
            grid->setColumnWidth(c, minWidth);
}

// The position of the digits in the attribute entry line: after the first "0x", up to "' where".
std::optional<std::pair<qsizetype, qsizetype>> entryDigits(const QString& line)
{
    // The match ignores case, so "0X" also counts. For "set attr_708='0x1F' where …" the pair
    // spans "1F". The search for "' where" starts at the "0x", so any earlier "' where" is
    // skipped.
    const qsizetype start = line.indexOf(QStringLiteral("0x"), 0, Qt::CaseInsensitive);
    if (start < 0)
        return std::nullopt;
    const qsizetype end = line.indexOf(QStringLiteral("' where"), start, Qt::CaseInsensitive);
    if (end < 0)
        return std::nullopt;
    return std::make_pair(start + 2, end);
}

} // namespace

void TParaConfgTool_F::connectHandlers()
{
    // The lists are refilled when they open. ComboBox1 is cast unchecked, so it must be a
    // DropDownCombo.
    cbTBM->onDropDown = [this] { cbTBMDropDown(); };
    cbTB2->onDropDown = [this] { cbTB2DropDown(); };
    cbTB3->onDropDown = [this] { cbTB3DropDown(); };
    cbTB4->onDropDown = [this] { cbTB4DropDown(); };
    static_cast<DropDownCombo*>(ComboBox1)->onDropDown = [this] { ComboBox1DropDown(); };
    // textActivated fires only on the user's choice, so the setEditText calls that restore the
    // text after a refill do not reopen a table.
    connect(cbTBM, &QComboBox::textActivated, this, [this] { cbTBMChange(); });
    connect(cbTB3, &QComboBox::textActivated, this, [this] { cbTB3Change(); });
    connect(cbTB4, &QComboBox::textActivated, this, [this] { cbTB4Change(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    // Enter in the SQL line does the same as Button2.
    connect(edSQL, &QLineEdit::returnPressed, this, [this] { Button2Click(); });
    connect(cbFixedFieldWidth, &QCheckBox::clicked, this, [this] { cbFixedFieldWidthClick(); });
    connect(cbEditing, &QCheckBox::clicked, this, [this] { cbEditingClick(); });
    connect(CheckBox5, &QCheckBox::clicked, this, [this] { CheckBox5Click(); });
    connect(CheckBox7, &QCheckBox::clicked, this, [this] { CheckBox7Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Edit7, &QLineEdit::returnPressed, this, [this] { Edit7Enter(); });
    connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
    connect(sg2, &QTableWidget::cellClicked, this, [this](int r, int c) { sg2SelectCell(r, c); });
    // Fires on every keystroke; text that is not a width of 0 or more leaves the columns alone.
    connect(edSG2Width, &QLineEdit::textChanged, this, [this] { edSG2WidthChange(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button14, &QPushButton::clicked, this, [this] { Button14Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(Button13, &QPushButton::clicked, this, [this] { Button13Click(); });
    connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
    connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
    connect(Button11, &QPushButton::clicked, this, [this] { Button11Click(); });
    connect(Button12, &QPushButton::clicked, this, [this] { Button12Click(); });
}

// The log lists statements and cells as the tables and documents hold them: each line is cut at
// the bound of shown lines, with the mark that says so.
void TParaConfgTool_F::AddLog(const QString& text)
{
    torvel::appendShownLines(Memo2, text);
}

// The text goes both to the log and to a modal prompt.
void TParaConfgTool_F::showError(const QString& text)
{
    AddLog(text);
    prompter().error(this, text);
}

// Stops at the first list without a table, so only one error is shown.
bool TParaConfgTool_F::tableChosen(std::initializer_list<const DropDownCombo*> combos)
{
    // A list that still asks for its table holds its prompt, which is no table's name.
    for (const DropDownCombo* c : combos)
        if (c->currentText().trimmed().isEmpty() || c->currentText() == shownSelect_) {
            showError(msg(80, "No table is chosen"));
            return false;
        }
    return true;
}

// The text is trimmed before parsing, so " 12 " reads as 12, but the error quotes the text as
// typed. Callers chain these calls, so only the first bad field is reported.
std::optional<int> TParaConfgTool_F::number(QLineEdit* edit, const QString& name)
{
    bool ok = false;
    const int n = edit->text().trimmed().toInt(&ok);
    if (!ok) {
        showError(msg(3, "'%1' is not a valid integer value (%2)").arg(edit->text(), name));
        return std::nullopt;
    }
    return n;
}

bool TParaConfgTool_F::fillTables(DropDownCombo* combo, const QString& alias)
{
    // The shown text is saved and put back, because clear() would wipe the alias or table the user
    // typed. On failure the list stays empty, the text stays, and false is returned.
    const auto names = db_->tableNames(alias);
    const QString text = combo->currentText();
    combo->clear();
    if (names)
        combo->addItems(*names);
    combo->setEditText(text);
    if (!names)
        showError(db_->lastError());
    return names.has_value();
}

void TParaConfgTool_F::cbTBMDropDown()
{
    // An alias typed but not in the list is added and selected; the comparison trims but keeps
    // case.
    const QString alias = cbDBM->currentText().trimmed();
    bool known = false;
    for (int i = 0; i < cbDBM->count(); ++i)
        known = known || cbDBM->itemText(i).trimmed() == alias;
    if (!known) {
        cbDBM->addItem(alias);
        cbDBM->setCurrentIndex(cbDBM->count() - 1);
    }
    // The grid follows the main database: when that cannot be opened, the grid no longer shows
    // the one before (its pending edit stored first, or kept when the user says so).
    if (!fillTables(cbTBM, alias) && postGridEdits())
        closeTable1();
}

// The paired alias combo names a database only through one of its items; with a typed alias the
// list stays as it is.
void TParaConfgTool_F::fillPairedTables(DropDownCombo* combo, QComboBox* aliasCombo)
{
    // MatchFixedString ignores case, so "db2" matches an item "DB2". The untrimmed text is what
    // goes to fillTables.
    if (aliasCombo->findText(aliasCombo->currentText().trimmed(), Qt::MatchFixedString) < 0) {
        AddLog(msg(11, "Unknown alias: %1").arg(aliasCombo->currentText().trimmed()));
        return;
    }
    fillTables(combo, aliasCombo->currentText());
}

void TParaConfgTool_F::cbTB2DropDown() { fillPairedTables(cbTB2, cbDB2); }
void TParaConfgTool_F::cbTB3DropDown() { fillPairedTables(cbTB3, cbDB3); }
void TParaConfgTool_F::cbTB4DropDown() { fillPairedTables(cbTB4, cbDB4); }

void TParaConfgTool_F::closeTable(QTableView* grid, QSqlTableModel*& model)
{
    // The view drops the model before it is deleted, so it never points at a freed model. For
    // DBGrid1 the reference has already cleared table1_, so cbEditingClick locks the grid.
    grid->setModel(nullptr);
    delete model;
    model = nullptr;
    if (grid == DBGrid1)
        cbEditingClick();
}

void TParaConfgTool_F::closeTable1()
{
    closeTable(DBGrid1, table1_);
    // With no name kept, the next choice in cbTBM always counts as another table.
    table1Name_.clear();
}

bool TParaConfgTool_F::postGridEdits()
{
    // False means a pending edit was neither stored nor kept, and the caller must stop.
    return !table1_ || DBNavigator1->postPending();
}

bool TParaConfgTool_F::endOpenTransactions()
{
    // Asks about each open transaction in turn. Cancel on one, or a failed end, stops the loop:
    // transactions already handled stay ended and later ones stay open.
    for (const QString& alias : db_->openTransactions()) {
        // Named by its file: the alias may have been typed in any case.
        const QString file = QDir::toNativeSeparators(db_->database(alias).databaseName());
        const int answer = prompter().message(
            this, QString(),
            msg(101, "A transaction begun in the SQL line is still open on %1: what it changed is not in the file "
                    "yet, and no other program can write to the database until it ends.")
                    .arg(file) +
                "\n\n" + msg(102, "Yes commits it; No rolls it back, dropping what it changed; Cancel keeps it open."),
            Prompter::Icon::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
        // Closing the box or pressing Escape gives neither Yes nor No, so it acts as Cancel.
        if (answer != QMessageBox::Yes && answer != QMessageBox::No)
            return false;
        const bool commit = answer == QMessageBox::Yes;
        if (!db_->endTransaction(alias, commit)) {
            showError((commit ? msg(103, "The transaction on %1 cannot be committed: %2")
                              : msg(104, "The transaction on %1 cannot be rolled back: %2"))
                          .arg(file, db_->lastError()));
            return false;
        }
        const QString done = (commit ? msg(105, "The transaction on %1 was committed.")
                                     : msg(106, "The transaction on %1 was rolled back; what it changed was dropped."))
                                 .arg(file);
        AddLog(done);
        // At an end nobody answers (a signal), the log keeps what became of it.
        if (Unattended())
            Add2Inf(done);
    }
    return true;
}

bool TParaConfgTool_F::openTable(QTableView* grid, QSqlTableModel*& model, const QString& alias,
                                 const QString& table, bool editable)
{
    // A table that fails to open leaves the grid empty, never showing the table before.
    closeTable(grid, model);
    // The table is looked up without regard to case and opened under the database's own spelling,
    // so "para_cfg " opens "Para_Cfg". If several names match, the last one wins.
    const auto names = db_->tableNames(alias);
    QString name;
    for (const QString& n : names.value_or(QStringList{}))
        if (n.compare(table.trimmed(), Qt::CaseInsensitive) == 0)
            name = n;
    if (name.isEmpty()) {
        showError(names ? msg(12, "Table %1 is not in %2").arg(table.trimmed(), alias.trimmed())
                        : db_->lastError());
        return false;
    }
    // The form is its parent, but closeTable deletes it explicitly.
    auto* opened = new WholeTableModel(this, db_->database(alias));
    connect(opened, &WholeTableModel::readFailed, this, [this](const QSqlError& error) {
        showError(torvel::sqlReason(error));
    });
    // Edits are stored when the current row changes, as the grid always did, but a row the table
    // refuses is reported and stays in the grid instead of being dropped without a word.
    opened->setEditStrategy(QSqlTableModel::OnManualSubmit);
    opened->setTable(name);
    // A failed read deletes the model, so model stays null and the grid, already emptied by
    // closeTable, stays empty.
    if (!opened->select()) {
        showError(torvel::sqlReason(opened->lastError()));
        delete opened;
        return false;
    }
    model = opened;
    grid->setModel(model);
    // DBGrid2 and DBGrid3 open read-only. The editable grid's triggers are set afterwards by
    // cbEditingClick.
    if (!editable) {
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        return true;
    }
    // The model is the connection's context, so this handler goes away with the model, and each
    // opening connects to the new selection model.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, model,
            [this, model](const QModelIndex&, const QModelIndex& previous) {
                // Only the row left is stored: a row just added is filled in before it is stored.
                if (!previous.isValid() || !model->isDirty(previous) || DBNavigator1->dropping())
                    return;
                // A row added and left before anything was typed into it is no edit.
                if (DBNavigator1->dropUntouchedRows() && !model->isDirty())
                    return;
                // The position is taken before submitAll, because storing reads the table again
                // and resets the current index.
                const QModelIndex at = DBGrid1->currentIndex();
                // With OnManualSubmit, every dirty row is stored at once. Rows the table refuses
                // stay dirty in the model and are reported.
                if (!model->submitAll()) {
                    showError(torvel::sqlReason(model->lastError()));
                    return;
                }
                // Storing reads the table again; the cursor stays on the row it went to.
                DBNavigator1->showRow(at.row(), at.column());
            });
    return true;
}

void TParaConfgTool_F::cbTBMChange()
{
    // The table shown chosen again is read again, within the transaction: no other table is shown.
    const bool another =
        table1Name_.isEmpty() || cbTBM->currentText().trimmed().compare(table1Name_.trimmed(), Qt::CaseInsensitive) != 0;
    // When an edit cannot be stored or a transaction stays open, the list shows the table still in
    // the grid again.
    if (!postGridEdits() || (another && !endOpenTransactions())) {
        cbTBM->setEditText(table1Name_);
        return;
    }
    // The name is taken only when the table opened.
    if (openTable(DBGrid1, table1_, cbDBM->currentText(), cbTBM->currentText(), true))
        table1Name_ = cbTBM->currentText();
    // Applies the edit triggers for the new model, or locks the grid when none opened.
    cbEditingClick();
}

// The compare grids read without storing edits or ending transactions, since they are never
// editable.
void TParaConfgTool_F::cbTB3Change() { openTable(DBGrid2, table3_, cbDB3->currentText(), cbTB3->currentText(), false); }
void TParaConfgTool_F::cbTB4Change() { openTable(DBGrid3, table4_, cbDB4->currentText(), cbTB4->currentText(), false); }

void TParaConfgTool_F::Button2Click()
{
    // Storing the pending edit first lets the statement see it.
    if (!postGridEdits())
        return;
    if (db_->execFree(cbDBM->currentText(), edSQL->text())) {
        AddLog(edSQL->text());
        // A successful statement is logged and the main table is read again to show its effect.
        if (table1_)
            table1_->select();
    } else {
        showError(db_->lastError());
    }
}

void TParaConfgTool_F::cbFixedFieldWidthClick()
{
    // Unchecking leaves the widths as they are. A bad width is reported only while the box is
    // checked.
    if (!cbFixedFieldWidth->isChecked())
        return;
    const auto width = number(edFixFieldWIdth, msg(6, "width"));
    if (!width || !DBGrid1->model())
        return;
    for (int c = 0; c < DBGrid1->model()->columnCount(); ++c)
        DBGrid1->setColumnWidth(c, *width);
}

void TParaConfgTool_F::cbEditingClick()
{
    // Editing is possible only when a main table is open and cbEditing is unchecked. For example,
    // a double click or a key starts editing.
    DBGrid1->setEditTriggers(cbEditing->isChecked() || !table1_ ? QAbstractItemView::NoEditTriggers
                                                    : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                          QAbstractItemView::AnyKeyPressed);
}

void TParaConfgTool_F::CheckBox5Click()
{
    const bool on = CheckBox5->isChecked();
    gbPart2->setEnabled(on);
    pnPart2->setVisible(on);
    CheckBox7->setEnabled(on);
}

void TParaConfgTool_F::CheckBox7Click()
{
    pnCompare->setVisible(CheckBox7->isChecked());
}

void TParaConfgTool_F::Button1Click()
{
    // The fields are read in order (version, group, count), and the first bad one ends the action
    // with a single error.
    const auto version = number(edVER, msg(7, "Drive Version"));
    const auto group = version ? number(edGP, msg(8, "群組")) : std::nullopt;
    const auto count = group ? number(edNO, msg(9, "參數NO")) : std::nullopt;
    if (!count)
        return;
    const int made = db_->createRows(cbDBM->currentText(), QStringLiteral("Para_Cfg"), *version, *group, *count);
    AddLog(msg(13, "Created %1 rows of version %2, group %3").arg(made).arg(*version).arg(*group));
    // The count made is logged first. If, for example, 7 of 10 rows were made, the database's
    // error follows.
    if (made < *count)
        showError(db_->lastError());
}

void TParaConfgTool_F::Edit7Enter()
{
    // Without fast input, Enter runs the line as typed, like Button7. With it, only the hex digits
    // of the typed line are used, and the where clause is rebuilt from edGP, edNO and edVER.
    if (!postGridEdits())
        return;
    if (!cbFastInputP708_9->isChecked()) {
        Button7Click();
        return;
    }
    const QString line = Edit7->text();
    const auto digits = entryDigits(line);
    const auto value = digits ? torvel::CfgToolDb::parseAttrHex(line.mid(digits->first, digits->second - digits->first))
                              : std::nullopt;
    if (!value) {
        // Quotes the trimmed digits when both markers were found, otherwise the whole line.
        showError(msg(14, "'%1' is not a valid hexadecimal value")
                      .arg(digits ? line.mid(digits->first, digits->second - digits->first).trimmed() : line));
        return;
    }
    const auto group = number(edGP, msg(8, "群組"));
    const auto no = group ? number(edNO, msg(9, "參數NO")) : std::nullopt;
    const auto version = no ? number(edVER, msg(7, "Drive Version")) : std::nullopt;
    if (!version)
        return;
    const bool attr708 = cbAttr708->isChecked();
    const QString column = attr708 ? QStringLiteral("attr_708") : QStringLiteral("attr_709");
    Edit7->setText(QStringLiteral("update Para_Cfg set %1=%2 where PARA_GP=%3 and PARA_NO=%4 and VERSION=%5")
                       .arg(column).arg(*value).arg(*group).arg(*no).arg(*version));
    if (!db_->setAttribute(cbDBM->currentText(), QStringLiteral("Para_Cfg"), attr708, *value, *group, *no, *version)) {
        showError(db_->lastError());
        return;
    }
    AddLog(Edit7->text());
    // After success, the line moves to the next parameter. With group 7, no 12 and version 3 it
    // becomes "update Para_Cfg set attr_708='0x' where PARA_GP=7 and PARA_NO=13 and VERSION=3",
    // ready for the next digits.
    edNO->setText(QString::number(*no + 1));
    const QString next = QStringLiteral("update Para_Cfg set %1='0x' where PARA_GP=%2 and PARA_NO=%3 and VERSION=%4")
                             .arg(column).arg(*group).arg(*no + 1).arg(*version);
    Edit7->setText(next);
    // Puts the cursor right after "0x", inside the quotes.
    Edit7->setCursorPosition(int(next.indexOf(QStringLiteral("0x")) + 2));
    // Reads the main table again so the grid shows the stored attribute.
    if (table1_)
        table1_->select();
}

void TParaConfgTool_F::Button7Click()
{
    // Stores the pending grid edit before the typed statement runs; the statement is logged only
    // when it succeeds.
    if (!postGridEdits())
        return;
    if (db_->execFree(cbDBM->currentText(), Edit7->text()))
        AddLog(Edit7->text());
    else
        showError(db_->lastError());
}

void TParaConfgTool_F::Button6Click()
{
    // checkedId is -1 when no radio button is checked; the ids must index attrBits().
    const int choice = RadioGroup1->checkedId();
    if (choice < 0 || choice >= int(torvel::attrBits().size())) {
        prompter().inform(this, msg(15, "Unknown item! "));
        return;
    }
    if (!tableChosen({cbTBM}))
        return;
    const auto version = number(Edit6, msg(5, "Version"));
    if (!version)
        return;
    int total = 0;
    // total receives the count shown as "Total para no", while the rows found fill sg2 from row 2.
    const auto found = db_->findAttr(cbDBM->currentText(), cbTBM->currentText(), *version, choice,
                                     CheckBox8->isChecked(), &total);
    if (!found) {
        showError(db_->lastError());
        return;
    }
    fillRows(sg2, *found);
    Label15->setText(msg(16, "Total para no=%1").arg(total));
    Label16->setText(msg(17, "Find Result no=%1").arg(found->rows.size()));
    sizeSg2Columns();
}

void TParaConfgTool_F::sg2SelectCell(int row, int column)
{
    // Integer cells get a hex hint: 26 shows "0x1A", and -1 shows "0xFFFFFFFF" through the
    // unsigned cast. Other text is shown as it is. The hint is set on the whole grid, not only the
    // clicked cell.
    const QTableWidgetItem* item = sg2->item(row, column);
    const QString text = item ? item->text() : QString();
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    const QString hint = ok ? "0x" + QString::number(quint32(n), 16).toUpper() : text;
    sg2->setToolTip(hint);
}

std::optional<int> TParaConfgTool_F::sg2Width() const
{
    bool ok = false;
    const int width = edSG2Width->text().trimmed().toInt(&ok);
    // Zero is accepted; negative or non-numeric text gives no width.
    return ok && width >= 0 ? std::optional<int>(width) : std::nullopt;
}

void TParaConfgTool_F::edSG2WidthChange()
{
    const auto width = sg2Width();
    if (!width)
        return;
    for (int c = 0; c < sg2->columnCount(); ++c)
        sg2->setColumnWidth(c, *width);
}

void TParaConfgTool_F::sizeSg2Columns()
{
    // A typed width is the minimum; otherwise kResultColumnWidth is. Columns whose text is wider
    // stay wider.
    sizeColumns(sg2, sg2Width().value_or(kResultColumnWidth));
}

void TParaConfgTool_F::Button8Click()
{
    if (!tableChosen({cbTB2}))
        return;
    const auto stats = db_->groupStats(cbDB2->currentText(), cbTB2->currentText());
    if (!stats) {
        showError(db_->lastError());
        return;
    }
    // Column 0 holds the versions and columns 1 to 9 the groups 0 to 8. Row 0 is the header and
    // versions start at row 1, which leaves one blank row at the end. Each counts entry must hold
    // at least 9 values.
    sg2->clear();
    sg2->setColumnCount(10);
    sg2->setRowCount(int(stats->versions.size()) + 2);
    for (int g = 0; g < 9; ++g)
        setCell(sg2, 0, g + 1, QString::number(g));
    for (std::size_t r = 0; r < stats->versions.size(); ++r) {
        setCell(sg2, int(r) + 1, 0, QString::number(stats->versions[r]));
        for (int g = 0; g < 9; ++g)
            setCell(sg2, int(r) + 1, g + 1, QString::number(stats->counts[r][std::size_t(g)]));
    }
    sizeSg2Columns();
}

void TParaConfgTool_F::copyVersion(QLineEdit* from, QLineEdit* to, const QString& dstAlias, const QString& dstTable)
{
    // The source is always the main alias and table. Only the destination varies, and progress
    // lines reach the log as they come.
    const auto source = number(from, msg(4, "version"));
    const auto target = source ? number(to, msg(4, "version")) : std::nullopt;
    if (!target)
        return;
    int copied = 0;
    bool atCommit = false;
    const bool ok = db_->copyVersion(cbDBM->currentText(), cbTBM->currentText(), *source, dstAlias, dstTable, *target,
                                     &copied, [this](const QString& line) { AddLog(line); }, &atCommit);
    const QString where = dstAlias.trimmed() + "/" + dstTable.trimmed();
    if (ok) {
        AddLog(msg(18, "Copied %1 rows of version %2 to version %3 in %4").arg(copied).arg(*source).arg(*target).arg(where));
        return;
    }
    const QString what =
        atCommit ? msg(100, "All %4 rows of version %1 were written to %3 as version %2, but the database refused to "
                           "commit them, so they were rolled back; nothing was copied.")
                 : msg(19, "Copy of version %1 to %2 in %3 failed after %4 rows; nothing was copied.");
    // The placeholders are filled as %1 source, %2 target, %3 place and %4 rows copied. The commit
    // failure text uses %4 first, so both texts read the same arguments.
    showError(what.arg(*source).arg(*target).arg(where).arg(copied) + "\n" + db_->lastError());
}

void TParaConfgTool_F::Button3Click()
{
    // Copies one version to another within the main table.
    if (tableChosen({cbTBM}))
        copyVersion(Edit4, Edit5, cbDBM->currentText(), cbTBM->currentText());
}

void TParaConfgTool_F::Button14Click()
{
    // Copies from the main table into the part II table, so both must be chosen.
    if (tableChosen({cbTBM, cbTB2}))
        copyVersion(Edit8, Edit9, cbDB2->currentText(), cbTB2->currentText());
}

void TParaConfgTool_F::Button5Click()
{
    if (!CheckBox5->isChecked()) {
        prompter().error(this, msg(20, "Please open part II "));
        return;
    }
    if (!tableChosen({cbTB3, cbTB4}))
        return;
    // The table names must match exactly, case and spaces included.
    if (cbTB3->currentText() != cbTB4->currentText()) {
        prompter().error(this, msg(21, "The two compared tabled are not the same! "));
        return;
    }
    const auto version = number(Edit2, msg(4, "version"));
    if (!version)
        return;
    const auto result = db_->compare(cbDB3->currentText(), cbDB4->currentText(), cbTB3->currentText(), *version,
                                      Edit3->text());
    if (!result) {
        showError(db_->lastError());
        return;
    }
    // Memo1 gets the two row counts as bare numbers first, then the keys found on one side only,
    // then the unpaired rows. The differing rows go to sgc.
    torvel::appendShownLines(Memo1, QString::number(result->countA));
    torvel::appendShownLines(Memo1, QString::number(result->countB));
    for (const auto& key : result->onlyInA)
        torvel::appendShownLines(Memo1, msg(22, "Only in part I: %1").arg(torvel::keyText(key)));
    for (const auto& key : result->onlyInB)
        torvel::appendShownLines(Memo1, msg(23, "Only in part II: %1").arg(torvel::keyText(key)));
    for (const auto& row : result->unpairedA)
        torvel::appendShownLines(Memo1, msg(24, "Unpaired in part I: %1 (%2)").arg(row.key, row.reason));
    for (const auto& row : result->unpairedB)
        torvel::appendShownLines(Memo1, msg(25, "Unpaired in part II: %1 (%2)").arg(row.key, row.reason));
    fillRows(sgc, result->differing);
    sizeColumns(sgc, kResultColumnWidth);
}

void TParaConfgTool_F::ComboBox1DropDown()
{
    // Lists the versions of Para_Cfg in the main alias, keeping the text already shown.
    const auto list = db_->versions(cbDBM->currentText(), QStringLiteral("Para_Cfg"));
    if (!list) {
        showError(db_->lastError());
        return;
    }
    const QString text = ComboBox1->currentText();
    ComboBox1->clear();
    for (int v : *list)
        ComboBox1->addItem(QString::number(v));
    ComboBox1->setEditText(text);
}

void TParaConfgTool_F::Button13Click()
{
    QString version;
    // A version is required, and passed on, only when CheckBox10 is checked.
    if (CheckBox10->isChecked()) {
        version = ComboBox1->currentText().trimmed();
        if (version.isEmpty()) {
            prompter().inform(this, msg(26, "Must select one version"));
            return;
        }
    }
    const auto lines = db_->previewLines(cbDBM->currentText(), version);
    if (!lines) {
        showError(db_->lastError());
        return;
    }
    // All lines go to Memo3 in one call; an empty result adds nothing.
    if (!lines->isEmpty())
        torvel::appendShownLines(Memo3, lines->join(u'\n'));
}
