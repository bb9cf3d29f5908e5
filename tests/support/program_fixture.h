#pragma once

#include <QMdiSubWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "drive_fixture.h"
#include "main_form.h"
#include "main_god_form.h"
#include "window_seams.h"

class TParaList_F;

class TParaConfgTool_F;

// The whole main window over the simulated drive: the program's real seams make every window, the
// main window is shown and on-line, and windows open from its menu into its MDI area.
struct ProgramFixture : DriveFixture {
    std::unique_ptr<TMain_F> main;
    // The hidden options window, made as start-up makes it.
    std::unique_ptr<TMainGod_F> god;

    void SetUp() override;
    void TearDown() override;
    // Runs once the program folder is ready and before the main window starts: a fixture puts
    // files of its own there.
    virtual void beforeStart() {}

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
    // The configuration tool as the engineer opens it: Ctrl+Alt+G on the main window, "Config.
    // Tool" ticked and OK in the options window.
    TParaConfgTool_F* openConfigTool();
    // Closes the main window from its event loop, as its title bar's close does, and runs that loop
    // until the program ends it; kGaveUp when it did not end within timeoutMs.
    int runUntilClosed(int timeoutMs = 20000);
    // Sends the process the signal (none for 0: the test's own step ends it) from its event loop
    // and runs that loop until the program ends it: the milliseconds from the signal to the end, or
    // -1 when it did not end. `justBefore` runs right before the signal is sent, in the same turn
    // of the loop: what the drive got up to the signal is counted there, not before the loop
    // turns (a loaded machine lets the line go on meanwhile).
    int endBySignal(int signal, int timeoutMs = 30000, const std::function<void()>& justBefore = {});
    // The editor's worker has ended its command and the editor has taken every report of it.
    static bool editorIdle(TParaList_F* editor);
    // The device System Information shows, opened from the menu and closed again.
    QString deviceShown();
    static constexpr int kGaveUp = 3;
};
