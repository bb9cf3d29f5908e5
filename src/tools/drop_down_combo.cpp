/*
 * Runs the onDropDown callback, when one is set, before the list opens.
 */
#include "drop_down_combo.h"

DropDownCombo::DropDownCombo(QWidget* parent) : QComboBox(parent) {}

void DropDownCombo::showPopup()
{
    if (onDropDown)
        onDropDown();
    QComboBox::showPopup();
}
