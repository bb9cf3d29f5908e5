#pragma once

#include <QDialog>

namespace torvel::dsp {

// "About Zephin": the program icon, its version and OK.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(const QIcon& icon, QWidget* parent = nullptr);
};

} // namespace torvel::dsp
