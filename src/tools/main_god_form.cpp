/*
 * Builds the hidden options dialog: five check boxes and OK/Cancel buttons in one column, with the
 * three engineering flags drawn bold in navy. Each time the dialog is shown, it reloads its
 * captions, lets the layout resize to fit them, and then sets the three flag boxes from GodMode.
 * The two tool boxes are never set here, so they keep their state between showings. OK ends the
 * dialog with result 1, and Cancel rejects it with 0.
 */
#include "main_god_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "god_mode.h"
#include "text_services.h"

// The global instance starts null, and this file never assigns it.
TMainGod_F* MainGod_F = nullptr;

namespace {

// Gives each box an object name equal to its member's name, so it can be found by name.
QCheckBox* box(const char* name, const char* caption)
{
    auto* b = new QCheckBox(QString::fromLatin1(caption));
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

TMainGod_F::TMainGod_F(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MainGod_F"));
    setWindowTitle(QStringLiteral("God Mode Setting"));
    ckHidden = box("ckHidden", "Enable Hidden Parameters");
    ckDbgScope = box("ckDbgScope", "Enable Debug Scope Buffer");
    ckBurn = box("ckBurn", "Enable Burn Functions");
    ckParTool = box("ckParTool", "Config. Tool");
    cbTorvelToolSet = box("cbTorvelToolSet", "Torvel Tool");
    bbOK = new QPushButton(QStringLiteral("OK"));
    bbOK->setObjectName(QStringLiteral("bbOK"));
    bbOK->setDefault(true);
    bbCancel = new QPushButton(QStringLiteral("Cancel"));
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    // The engineering flags stand out from the two tool boxes: bold navy.
    for (QCheckBox* flag : {ckHidden, ckDbgScope, ckBurn}) {
        QFont font = flag->font();
        font.setBold(true);
        flag->setFont(font);
        QPalette palette = flag->palette();
        palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
        flag->setPalette(palette);
    }
    auto* layout = new QVBoxLayout(this);
    for (QCheckBox* b : {ckHidden, ckDbgScope, ckBurn, ckParTool, cbTorvelToolSet})
        layout->addWidget(b);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOK);
    buttons->addWidget(bbCancel);
    layout->addLayout(buttons);
    // exec() then returns 1 on OK, the same value as QDialog::Accepted; Cancel or closing the
    // window returns 0.
    connect(bbOK, &QPushButton::clicked, this, [this] { done(1); });
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TMainGod_F::FormActivate()
{
    ckHidden->setChecked(GodMode.Is_Hidden());
    ckDbgScope->setChecked(GodMode.Is_DbgScope());
    ckBurn->setChecked(GodMode.Is_Burn());
}

void TMainGod_F::showEvent(QShowEvent* e)
{
    // Shown modally at each Ctrl+Alt+G, in the language chosen meanwhile.
    LoadCaptions(this);
    // The window grows at once where the captions of this language need it.
    layout()->activate();
    // Runs after the captions are loaded and before the base handler, so the flags show the
    // current GodMode states.
    FormActivate();
    QDialog::showEvent(e);
}
