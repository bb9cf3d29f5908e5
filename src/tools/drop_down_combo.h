#pragma once

#include <QComboBox>
#include <functional>

// A combo box that refills its list just before the list opens, as the table combos do.
class DropDownCombo : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownCombo(QWidget* parent = nullptr);

    std::function<void()> onDropDown;

    void showPopup() override;
};
