#pragma once

#include <QString>

class QWidget;

namespace torvel::keypad {

// Every modal question of the flasher goes through here, so that tests can answer: the default
// shows the usual boxes and dialogs, a test's prompter records the texts and answers from a script.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void message(QWidget* parent, const QString& text);
    // The file dialog: returns the chosen file, or an empty text when the user cancelled.
    virtual QString openFile(QWidget* parent, const QString& filter, const QString& current);
};

} // namespace torvel::keypad
