#pragma once

#include <QString>

class QWidget;

// The two firmware flasher programs that the hidden Burn menu starts.
enum class Flasher { Dsp, Keypad };

struct FlasherProgram {
    QString windowClass;  // with the caption, names the running copy's local server
    QString caption;
    QString programFile;  // in the program folder
    int failMessageId;    // Message.ini, section Main_F
    QString failDefault;
};

FlasherProgram flasherProgram(Flasher which);

// Raises a running copy of the flasher, or else starts it from folder (the program folder when
// empty) with no arguments and without waiting for it. A start that fails shows the flasher's
// failure message and returns false.
bool LaunchFlasher(Flasher which, QWidget* parent, const QString& folder = {});
