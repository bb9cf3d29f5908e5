/*
 * Builds a modal warning dialog with an icon, four text lines and Yes/No buttons. The buttons end
 * it with QMessageBox::Yes or QMessageBox::No as its result code, and AskManualTuningMode compares
 * the shown dialog's result against Yes.
 */
#include "gain_msg_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "prompter.h"
#include "text_services.h"

namespace {

// The label is parented, so it is deleted with the dialog. Its caption is read as Latin-1.
QLabel* text(QWidget* parent, const char* name, const char* caption)
{
    auto* l = new QLabel(QString::fromLatin1(caption), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

TGainMsg_F::TGainMsg_F(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GainMsg_F"));
    setWindowTitle(QStringLiteral("Auto Controller Computation  Warning Message "));
    setModal(true);
    auto* top = new QHBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgWarning"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    top->addWidget(picture, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->addWidget(text(this, "lbWarning", "Warning : "));
    col->addWidget(text(this, "lbNotManual", "Not in Manual Tuning Mode !"));
    col->addWidget(text(this, "lbServoOff", "( Turn Servo OFF before change Mode)"));
    col->addWidget(text(this, "lbReady", "Ready to Change to Manual Tuning Mode ?"));
    auto* buttons = new QHBoxLayout;
    auto* yes = new QPushButton(QStringLiteral("Yes"), this);
    yes->setObjectName(QStringLiteral("bbYes"));
    auto* no = new QPushButton(QStringLiteral("No"), this);
    no->setObjectName(QStringLiteral("bbNo"));
    buttons->addStretch();
    buttons->addWidget(yes);
    buttons->addWidget(no);
    col->addLayout(buttons);
    top->addLayout(col);
    // The buttons return QMessageBox codes instead of Accepted/Rejected. Closing with Escape gives
    // Rejected (0), which is not Yes, so it counts as No.
    connect(yes, &QPushButton::clicked, this, [this] { done(QMessageBox::Yes); });
    connect(no, &QPushButton::clicked, this, [this] { done(QMessageBox::No); });
    // layout() is top, because it was installed on this. The dialog keeps its layout's size hint
    // and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TGainMsg_F::showEvent(QShowEvent* e)
{
    // This runs on every show, before the base handling, so a dialog shown more than once has its
    // captions loaded again each time.
    LoadCaptions(this);
    QDialog::showEvent(e);
}

bool AskManualTuningMode(QWidget* parent, QDialog* dialog)
{
    // A supplied dialog is reused. Otherwise a stack dialog lives only for this call.
    if (dialog)
        return prompter().showModal(*dialog) == QMessageBox::Yes;
    TGainMsg_F d(parent);
    return prompter().showModal(d) == QMessageBox::Yes;
}
