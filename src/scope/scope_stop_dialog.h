#pragma once

#include <QDialog>

// The stop-condition dialog that start-up makes among the hidden dialogs. The scope has no stop
// trigger, so the dialog is kept for the program run and never shown.
class TScopeStop_F final : public QDialog {
public:
    explicit TScopeStop_F(QWidget* parent = nullptr) : QDialog(parent)
    {
        setObjectName(QStringLiteral("ScopeStop_F"));
        setWindowTitle(QStringLiteral("Scope Stop Mode"));
    }
};
