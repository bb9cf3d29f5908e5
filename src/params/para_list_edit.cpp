// In-place editing of the editor's group grids: the floating value editor, its keys, the range
// check and the write or re-read of one parameter.
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTableView>
#include <algorithm>
#include <utility>

#include "link_globals.h"
#include "para_list_form.h"
#include "para_workspace.h"
#include "prompter.h"

namespace {

const QString kEditIdle = QStringLiteral("background-color: rgb(253, 179, 206);");
const QString kEditFocus = QStringLiteral("background-color: rgb(211, 238, 239);");

bool isArrowKey(int key) { return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right; }

} // namespace

std::optional<long long> Parse_Para_Entry(const QString& text, bool hex)
{
    QString t = text.trimmed();
    bool ok = false;
    long long v = 0;
    if (hex) {
        // "0x" may stand before the digits, also with the blank the shown texts put after it.
        if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            t = t.mid(2).trimmed();
        v = t.toLongLong(&ok, 16);
    } else {
        v = t.toLongLong(&ok, 10);
    }
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return v;
}

void TParaList_F::GridSelectCell(int group, int column, int row)
{
    nSelCol = column;
    nSelRow = row;
    if (!bParaEditable)
        return;
    if (ValueEdit) {
        // The selection moved while the editor holds the focus (a key the editor leaves to its grid):
        // leaving it stores the entry in the row it was typed in, before the editor moves. Hidden with
        // the focus, it would hand the focus on with a tab the grid takes to move on a column.
        if (ValueEdit->hasFocus())
            if (QTableView* view = pageView(nSelGroup))
                view->setFocus();
        ValueEdit->hide();
    }
    if (group < 0 || group >= kMaxParaGroups || row < 1 || row > nGroupCap[group])
        return;
    nSelGroup = group;
    nSelIndex = row - 1;
    if (column == kColValue)
        placeEditor(group, row);
    else if (column == kColCode && !keyMove_)
        startReRead(group, row - 1);
}

void TParaList_F::placeEditor(int g, int row)
{
    QTableView* view = pageView(g);
    if (!view)
        return;
    if (!ValueEdit || ValueEdit->parent() != view->viewport()) {
        delete ValueEdit;
        ValueEdit = new QLineEdit(view->viewport());
        ValueEdit->setObjectName(QStringLiteral("ValueEdit"));
        ValueEdit->installEventFilter(this);
    }
    ValueEdit->setStyleSheet(kEditIdle);
    // Entries are raw integers, so the editor starts from the raw value even where the cell shows
    // it scaled by its decimal position.
    ValueEdit->setText(pParaInfo[g][std::size_t(row - 1)].Get_ValStr());
    ValueEdit->setGeometry(view->visualRect(pageModel(g)->index(row - 1, kColValue)));
    ValueEdit->setReadOnly(pParaInfo[g][std::size_t(row - 1)].Is_ReadOnly());
    editModified_ = false;
    ValueEdit->show();
}

void TParaList_F::startReRead(int g, int i)
{
    if (!workerIdle(false))
        return;
    markRow(g, i, QStringLiteral("R"));
    worker_.SetPara(g, i);
    bSingleRead = true;
    startWorker(10);
}

bool TParaList_F::eventFilter(QObject* watched, QEvent* e)
{
    // The editor is asked by type first: while it is being destroyed it is no longer a QLineEdit.
    if (qobject_cast<QLineEdit*>(watched) && watched->objectName() == QLatin1String("ValueEdit")) {
        if (e->type() == QEvent::FocusIn)
            ValueEdit->setStyleSheet(kEditFocus);
        else if (e->type() == QEvent::FocusOut)
            EditExit();
        else if (e->type() == QEvent::KeyRelease)
            EditKeyUp(static_cast<QKeyEvent*>(e)->key());
        else if (e->type() == QEvent::KeyPress) {
            // The arrows and Escape are the editor's: the line edit would keep Left and Right for its
            // caret and leave Up and Down to the grid, which would move under the entry before the
            // key's release stored it.
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (isArrowKey(key)) {
                leaveByArrow(key);
                return true;
            }
            if (key == Qt::Key_Escape) {
                dropEntry();
                return true;
            }
        }
        return false;
    }
    if (e->type() == QEvent::MouseMove && dynamic_cast<QTableView*>(watched->parent()))
        GridMouseMove(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(e)->position().toPoint().x());
    // Typing a digit or minus on a grid with the editor shown starts the entry in the editor.
    if (e->type() == QEvent::KeyPress && ValueEdit && !ValueEdit->isHidden() && dynamic_cast<QTableView*>(watched)) {
        const QString t = static_cast<QKeyEvent*>(e)->text();
        if (t.size() == 1 && (t[0].isDigit() || t[0] == '-')) {
            ValueEdit->setFocus();
            ValueEdit->setText(t);
            ValueEdit->setCursorPosition(1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

const CParaInfo* TParaList_F::selectedRecord() const
{
    return nSelGroup >= 0 && nSelGroup < kMaxParaGroups && nSelIndex >= 0 && nSelIndex < nGroupCap[nSelGroup]
               && std::size_t(nSelIndex) < pParaInfo[nSelGroup].size()
               ? &pParaInfo[nSelGroup][std::size_t(nSelIndex)]
               : nullptr;
}

bool TParaList_F::takeEntry(bool write, const QString& text)
{
    const CParaInfo* r = selectedRecord();
    if (!r || r->Is_ReadOnly())
        return true;
    // A refused entry leaves the workspace as it was; the editor shows the value kept again.
    if (SetParaValue(nSelGroup, nSelIndex, write, text))
        return true;
    if (ValueEdit)
        ValueEdit->setText(r->Get_ValStr());
    return false;
}

void TParaList_F::EditExit()
{
    if (!ValueEdit)
        return;
    ValueEdit->setStyleSheet(kEditIdle);
    // Cleared before the check: its message box takes the focus and brings this exit back.
    if (std::exchange(editModified_, false))
        takeEntry(false, ValueEdit->text());
}

void TParaList_F::EditKeyUp(int key)
{
    // The arrows and Escape were dealt with when pressed; their release marks nothing.
    if (isArrowKey(key) || key == Qt::Key_Escape)
        return;
    editModified_ = true;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Cleared first, so the focus leaving for the message box or the grid takes nothing again.
        editModified_ = false;
        takeEntry(true, ValueEdit->text().trimmed());
        if (QTableView* view = pageView(nSelGroup))
            view->setFocus();
    }
}

void TParaList_F::leaveByArrow(int key)
{
    // As in a spreadsheet: the entry is stored in its own row, then the selection moves one cell.
    const int g = nSelGroup, row = nSelIndex;
    editModified_ = false;
    const bool stored = takeEntry(false, ValueEdit->text());
    QTableView* view = pageView(g);
    if (!view)
        return;
    view->setFocus();
    if (!stored || g < 0 || g >= kMaxParaGroups || nGroupCap[g] <= 0)
        return;
    int to = row, column = kColValue;
    switch (key) {
    case Qt::Key_Up: to = std::max(0, row - 1); break;
    case Qt::Key_Down: to = std::min(nGroupCap[g] - 1, row + 1); break;
    case Qt::Key_Left: column = kColValue - 1; break;
    default: column = kColValue + 1; break;
    }
    const QModelIndex at = view->model()->index(to, column);
    if (!at.isValid())
        return;
    // A cell reached by a key is only selected: the re-read belongs to a click on the code.
    const QScopedValueRollback moving(keyMove_, true);
    view->setCurrentIndex(at);
    view->scrollTo(at);
}

void TParaList_F::dropEntry()
{
    // The entry is dropped: the editor shows the value kept and goes, and nothing is stored.
    editModified_ = false;
    if (const CParaInfo* r = selectedRecord())
        ValueEdit->setText(r->Get_ValStr());
    if (QTableView* view = pageView(nSelGroup))
        view->setFocus();
    ValueEdit->hide();
}

bool TParaList_F::SetParaValue(int g, int i, bool write, const QString& text)
{
    if (g < 0 || g >= kMaxParaGroups || i < 0 || i >= nGroupCap[g])
        return false;
    CParaInfo& r = pParaInfo[g][std::size_t(i)];
    const std::optional<long long> v = Parse_Para_Entry(text, r.Is_Hex());
    if (!v) {
        prompter().error(this, msg(316, "'%1' is not a valid integer value").arg(text));
        return false;
    }
    if (r.Get_MinV() > *v) {
        prompter().error(this, msg(100, "Value Exceeds Min or Max Limit !") + "\n\n" + msg(16, "Min Value is ") + ": " + r.Get_MinStr());
        return false;
    }
    if (r.Get_MaxV() < *v) {
        prompter().error(this, msg(100, "Value Exceeds Min or Max Limit !") + "\n\n" + msg(17, "Max Value is ") + ": " + r.Get_MaxStr());
        return false;
    }
    r.Set_Val(std::uint16_t(*v & 0xFFFF));
    r.Set_Modify(true);
    // The row stays marked until the worker reports the value written.
    if (ParaGridModel* m = groupModel(g)) {
        m->setText(i, kColValue, r.Get_ValStr());
        m->setText(i, kColMark, QStringLiteral("*"));
    }
    if (!write)
        return true;
    if (!workerIdle(true))
        return false;
    worker_.SetPara(g, i);
    startWorker(8);
    return true;
}
