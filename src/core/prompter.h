#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

class QDialog;
class QWidget;

// Every modal question, message and file dialog of the windows goes through a Prompter. The
// program uses the one that shows real dialogs; tests install one that records what was asked and
// answers from a script, so no window is untestable because of a modal box.
class Prompter {
public:
    enum class Icon { None, Information, Warning, Critical, Question };
    // Buttons and answers use QMessageBox::StandardButton values.
    virtual ~Prompter() = default;

    virtual int message(QWidget* parent, const QString& title, const QString& text, Icon icon,
                        int buttons, int defaultButton) = 0;
    // Empty when the user cancelled.
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& folder,
                                 const QString& filter) = 0;
    // As saveFileName, for a window whose file type follows the filter the user chose (a name typed
    // without an extension): chosenFilter receives that entry of filter, empty when unknown.
    virtual QString saveFileNameAndFilter(QWidget* parent, const QString& title, const QString& folder,
                                          const QString& filter, QString* chosenFilter);
    // Runs a window's own modal dialog (an about box) to its end; returns its result code.
    virtual int showModal(QDialog& dialog);

    // Shorthands for the usual boxes.
    void inform(QWidget* parent, const QString& text, const QString& title = {});
    void warn(QWidget* parent, const QString& text, const QString& title = {});
    void error(QWidget* parent, const QString& text, const QString& title = {});
    bool askYesNo(QWidget* parent, const QString& text, const QString& title = {});
    bool askOkCancel(QWidget* parent, const QString& text, const QString& title = {});
};

// The Prompter the windows use: it hands each box to the real-dialog one, or to the one a test
// installed, with its text bounded (shown_text.h), so no box is asked to lay out a file's text whole.
Prompter& prompter();
// Boxes and file dialogs answered so far, each counted once it is over: each is a pause of the
// user's in which nothing goes over the line, so a cable moved meanwhile breaks no exchange. The
// link asks again who answers before its next write after one.
std::uint64_t UserPauses();
// Nobody is there to answer (the program ends by a signal or without its display): every box's
// text goes to the log and the box answers with its default button, a file dialog with nothing.
void SetUnattended(bool on);
bool Unattended();
// The program ends with nobody left to read the boxes up now (GUI thread): what each says goes to
// the log, once, as a box shown with nobody to answer it would have gone.
void LogBoxesUp();
// Installs p (not owned); nullptr restores the real-dialog one.
void setPrompter(Prompter* p);
// A real box or dialog of the program's is up (GUI thread): a window asked to close meanwhile
// waits until the user has answered it.
bool BoxShowing();
// The user is inside a box, a dialog or a menu of the program's (GUI thread): a box of the
// prompter's, any other modal dialog, a pop-up menu. Each runs an event loop of its own on the stack
// of the click that opened it.
bool InBoxOrMenu();

// Shows QMessageBox and QFileDialog.
class DialogPrompter final : public Prompter {
public:
    int message(QWidget* parent, const QString& title, const QString& text, Icon icon, int buttons,
                int defaultButton) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override;
    QString saveFileNameAndFilter(QWidget* parent, const QString& title, const QString& folder,
                                  const QString& filter, QString* chosenFilter) override;
};
