#include "whole_value_delegate.h"

#include <QLineEdit>
#include <QLocale>
#include <limits>

namespace {

bool isWholeNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isReal(const QVariant& v) { return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float; }

} // namespace

QString WholeValueDelegate::editText(const QVariant& value)
{
    if (value.isNull())
        return QString();
    // The shortest text that reads back as the same double.
    if (isReal(value))
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    return value.toString();
}

QVariant WholeValueDelegate::typedValue(const QString& text, const QVariant& held)
{
    if (text == editText(held))
        return held;
    // A number typed over a number stays a number, the column's type aside; anything else is the
    // text typed, which SQLite stores as the column's type asks.
    if (!held.isNull() && (isWholeNumber(held) || isReal(held))) {
        const QLocale c = QLocale::c();
        bool ok = false;
        if (isWholeNumber(held)) {
            const qlonglong n = c.toLongLong(text, &ok);
            if (ok)
                return n;
        }
        const double d = c.toDouble(text, &ok);
        if (ok)
            return d;
    }
    return text;
}

QString WholeValueDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    if (isReal(value) && !value.isNull())
        return editText(value);
    return ShownTextDelegate::displayText(value, locale);
}

QWidget* WholeValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // A line edit keeps 32767 characters of a text by default and drops the rest.
    editor->setMaxLength(std::numeric_limits<int>::max());
    return editor;
}

void WholeValueDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(editText(index.data(Qt::EditRole)));
}

void WholeValueDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        model->setData(index, typedValue(line->text(), index.data(Qt::EditRole)), Qt::EditRole);
}
