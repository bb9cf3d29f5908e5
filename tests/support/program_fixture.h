#pragma once

#include <QMdiSubWindow>
#include <gtest/gtest.h>
#include <memory>

#include "drive_fixture.h"
#include "main_form.h"
#include "window_seams.h"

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
