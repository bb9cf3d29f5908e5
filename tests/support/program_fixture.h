#pragma once

#include <QMdiSubWindow>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "main_form.h"
#include "scripted_prompter.h"
#include "sim_drive.h"
#include "window_seams.h"

// Runs the event loop (timers, posted events, deferred deletions) until done() or ms of real time.
bool SpinUntil(const std::function<bool()>& done, int ms = 10000);
// Runs the event loop for ms of real time.
void SpinFor(int ms);

// The simulated drive as the program meets it: a program folder of its own with the delivered data
// files (tables, texts, pictures, drive codes), the drive on a pseudo-terminal holding the demo
// parameter image, Com1 mapped to it in TorvB_SW.ini, and boxes answered from a script.
struct DriveFixture : ::testing::Test {
    QTemporaryDir folder;
    ScriptedPrompter prompts;
    torvel::sim::SimDrive drive;

    void SetUp() override;
    void TearDown() override;

    // The link opened at the program's first settings and the drive's id read, as the settings
    // dialog's On-Line and OK leave it; false when the drive did not answer.
    bool connect();
    // Whether a box with exactly this text was shown, and all texts shown, for failure messages.
    bool boxShown(const QString& text) const;
    std::string shownTexts() const;
    QString path(const QString& name) const { return folder.filePath(name); }
};

// The whole main window over the simulated drive: the program's real seams make every window, the
// main window is shown and on-line, and windows open from its menu into its MDI area.
struct ProgramFixture : DriveFixture {
    std::unique_ptr<TMain_F> main;

    void SetUp() override;
    void TearDown() override;

    // Triggers a menu command (its action name, e.g. "muScope") and returns the window it opened,
    // once its first activation has run.
    QWidget* openFromMenu(const char* action, ChildKind kind);
    template <class T> T* open(const char* action, ChildKind kind)
    {
        auto* w = dynamic_cast<T*>(openFromMenu(action, kind));
        EXPECT_NE(w, nullptr) << action;
        return w;
    }
    // Picks an open window among the others, as a click on it or its Window menu entry does.
    void pick(QWidget* form);
    static QMdiSubWindow* subOf(QWidget* form) { return qobject_cast<QMdiSubWindow*>(form->parentWidget()); }
    // Closes the window through its sub-window's close, as its title bar's close button does.
    void closeWindow(QWidget* form);
};
