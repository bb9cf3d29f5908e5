#pragma once

#include <QDialog>

// The warning shown before a download when the drive is not in manual tuning mode: Yes switches it
// (done with QMessageBox::Yes), No keeps it (QMessageBox::No).
class TGainMsg_F final : public QDialog {
    Q_OBJECT
public:
    explicit TGainMsg_F(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* e) override;
};

// Shows dialog (the one made at start-up; a fresh TGainMsg_F when null) through the prompter;
// true when the user answered Yes.
bool AskManualTuningMode(QWidget* parent, QDialog* dialog);
