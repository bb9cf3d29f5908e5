#pragma once

#include <QDialog>

class QFrame;
class QPushButton;

// A plain OK/Cancel dialog; derived dialogs place their controls inside the frame.
class TOKBottomDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOKBottomDlg(QWidget* parent = nullptr);

    QFrame* Bevel1 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};
