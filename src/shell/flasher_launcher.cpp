/*
 * Maps each flasher to its window class, caption, program file and failure message, then starts
 * it. A running copy reached through its local server is used instead of a new start; otherwise
 * the program starts detached, and a failed start shows the message.
 */
#include "flasher_launcher.h"

#include <QDir>
#include <QMessageBox>
#include <QProcess>

#include "ini_settings.h"
#include "prompter.h"
#include "single_instance.h"
#include "text_services.h"

FlasherProgram flasherProgram(Flasher which)
{
    switch (which) {
    case Flasher::Dsp:
        return {QStringLiteral("#32770"),
                QStringLiteral("Marvek Torv DSP Firmware Update Tool   v3.00(Customer Version)"),
                QStringLiteral("Zephin"), 2, QStringLiteral("Open DSP Flash APP Err!")};
    case Flasher::Keypad:
        return {QStringLiteral("TMainF"), QStringLiteral("Torvel-B Vexil Flasher 2.02- (20070312)"),
                QStringLiteral("Quorrel"), 3, QStringLiteral("Open KeyPad Flash APP Err!")};
    }
    // Reached only for a value outside the enum; every field comes back empty or 0.
    return {};
}

bool LaunchFlasher(Flasher which, QWidget* parent, const QString& folder)
{
    const FlasherProgram program = flasherProgram(which);
    if (torvel::SingleInstance::knock(torvel::instanceServerName(program.windowClass, program.caption)))
        return true;
    // A fixed path and no arguments: nothing of the user's reaches a shell or the command line.
    const QString path = QDir(folder.isEmpty() ? ProgramFolder() : folder).filePath(program.programFile);
    if (QProcess::startDetached(path, {}))
        return true;
    // No title, no icon and a lone Ok button; the text comes from the message file, with
    // failDefault as the fallback.
    prompter().message(parent, QString(), GetMsg(QStringLiteral("Main_F"), program.failMessageId, program.failDefault),
                       Prompter::Icon::None, QMessageBox::Ok, QMessageBox::Ok);
    return false;
}
