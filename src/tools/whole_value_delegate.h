#pragma once

#include "shown_text.h"

// The delegate of the configuration tool's table grids. Its editor is a line of text for every
// value: a number is edited with every digit it has (a spin box keeps two decimals of a REAL and
// an int's range), a text with all its characters. A value opened and closed unchanged goes back
// as the table held it; a text typed goes in as typed, a number typed over a number as that
// number. A REAL is shown with every digit it needs.
class WholeValueDelegate : public torvel::ShownTextDelegate {
public:
    using ShownTextDelegate::ShownTextDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // The text a value is edited as.
    static QString editText(const QVariant& value);
    // The value the text stands for in a cell that held `held`.
    static QVariant typedValue(const QString& text, const QVariant& held);
};
