/*
 * Default prompter: an information box titled with the application name for messages, and the
 * standard open-file dialog without a caption for choosing files.
 */
#include "prompter.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace torvel::keypad {

void Prompter::message(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, QCoreApplication::applicationName(), text);
}

QString Prompter::openFile(QWidget* parent, const QString& filter, const QString& current)
{
    return QFileDialog::getOpenFileName(parent, {}, current, filter);
}

} // namespace torvel::keypad
