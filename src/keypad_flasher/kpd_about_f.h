#pragma once

#include <QDialog>

namespace torvel::keypad {

// The about box: program name, version and build, and the key that opens the engineering view.
class TKpd_About_F : public QDialog {
    Q_OBJECT
public:
    explicit TKpd_About_F(QWidget* parent = nullptr);
};

} // namespace torvel::keypad
