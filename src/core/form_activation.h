#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QMdiArea;
class QMdiSubWindow;
class QTimer;
class QWidget;

// Runs a window's activation and deactivation steps the way the MDI frame activates its children.
// Activation: each time its sub-window becomes the active one after another child was (or when it
// first opens). Deactivation: when another child of the same frame becomes the active one. The
// program losing the focus, to a message box the window shows or to another program, is neither:
// the frame has no active child meanwhile, and the same child is active again afterwards. A window
// outside an MDI area runs its activation when it is shown.
//
// Both steps run queued, after the frame has finished switching, so that the drive conversation
// and any box it shows do not run inside the switch; the child left behind runs its deactivation
// before the new one its activation. Nothing runs once the window is closed: its own close handler
// gives back what it holds.
//
// A window asked to close (Ctrl+W, its close button or system menu, code) while the user is inside a
// box, a dialog or a menu of the program's closes once that is over, never under it: the box runs
// its event loop on the stack of the window's own click, which would go on in a window freed under
// it. Its close handler runs then, so what it owes the drive stays owed until it does. At the
// program's end the main window closes its children itself, once it is no longer in a box.
class FormActivation final : public QObject {
public:
    FormActivation(QWidget* form, std::function<void()> activate, std::function<void()> deactivate = {});

    // The activation object of a window, or nullptr when it has none.
    static FormActivation* of(const QWidget* form);

    // Whether the window is the frame's current child, as far as its own steps know.
    bool isActive() const { return active_; }
    // Runs the activation step again at once (a language switch rebuilds the texts it sets); a
    // window without one runs its language step instead.
    void rerun();
    // The texts the window builds itself (grid headings, lists, hints, texts made of looked-up
    // parts), built again in the current language without a word to the drive. A language switch
    // runs it for every open window it does not activate again: one behind another, a minimised
    // one, and the one in use while a dialog has the focus; the active one runs its activation
    // again. Every window that builds texts of its own sets one.
    void setLanguageStep(std::function<void()> relabel) { relabel_ = std::move(relabel); }
    void relabel();
    // The user asked the window to close while in a box or menu: the close goes on once that is
    // over. A window whose box asked whether to go on with a change reads it as "no".
    bool closeWaiting() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void attach();
    void onAreaActivated(QMdiSubWindow* now);
    void runQueued(const std::function<void()>& step);
    // The window's close waits until the user is out of every box and menu, then is asked again.
    void closeWhenAnswered();
    // Another child of the same frame whose steps take it for the active one.
    FormActivation* activeSibling() const;
    bool shown() const;

    QWidget* form_;
    std::function<void()> activate_;
    std::function<void()> deactivate_;
    std::function<void()> relabel_;
    QPointer<QMdiSubWindow> sub_;
    QTimer* closeLater_ = nullptr;
    bool areaConnected_ = false;
    bool active_ = false;
};

// The frame's child in use when a box or dialog opens is the one in use once it is answered. When
// the program has the focus back, the frame gives it to the control that had it last, and its
// children follow the focus. A click that disabled its own control (a list of writes going out)
// leaves the frame none, and the focus would then go to the first control of the first child
// opened: that child would take over, its activation reading the drive unasked, and the keys meant
// for the window that asked (Ctrl+W) would reach it. Made before the box shows and ended once it is
// answered, on the GUI thread: the window manager may give the frame the focus back while the box's
// own loop still runs.
class ChildKeptInUse final {
public:
    // asking: the box's parent (any widget of the frame), or nullptr for the active window's frame.
    explicit ChildKeptInUse(QWidget* asking);
    ~ChildKeptInUse();
    ChildKeptInUse(const ChildKeptInUse&) = delete;
    ChildKeptInUse& operator=(const ChildKeptInUse&) = delete;

private:
    void keep() const;

    QPointer<QMdiSubWindow> inUse_;
};
