#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

// The hidden options dialog (Ctrl+Alt+G): the engineering flags and the two engineering tools'
// menu items. Its boxes keep their states between showings; the three flag boxes are set from
// GodMode each time it is shown. The caller applies the boxes after it closes.
class TMainGod_F : public QDialog {
    Q_OBJECT
public:
    explicit TMainGod_F(QWidget* parent = nullptr);

    Q_INVOKABLE void FormActivate();

    QCheckBox* ckHidden = nullptr;
    QCheckBox* ckDbgScope = nullptr;
    QCheckBox* ckBurn = nullptr;
    QCheckBox* ckParTool = nullptr;
    QCheckBox* cbTorvelToolSet = nullptr;
    QPushButton* bbOK = nullptr;
    QPushButton* bbCancel = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
};

extern TMainGod_F* MainGod_F;
