/*
 * Implements the prompter with real Qt widgets: a modal box with one OK button and either a
 * warning icon or none, the system's open-file dialog, and a plain modal run of the given dialog.
 */
#include "flasher_prompter.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace torvel::dsp {

void WidgetPrompter::message(QWidget* owner, const QString& title, const QString& text, Icon icon)
{
    QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, title, text,
                    QMessageBox::Ok, owner);
    box.exec();
}

QString WidgetPrompter::openFileName(QWidget* owner, const QString& filter)
{
    // Empty caption and directory leave both to Qt's defaults.
    return QFileDialog::getOpenFileName(owner, QString(), QString(), filter);
}

void WidgetPrompter::showModal(QDialog& dialog) { dialog.exec(); }

} // namespace torvel::dsp
