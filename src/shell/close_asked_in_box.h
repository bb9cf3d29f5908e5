#pragma once

#include <QAbstractNativeEventFilter>
#include <QtGlobal>
#include <functional>

class QWidget;

// The window manager's request to close the main window (Alt+F4, its title bar's close) while a
// box of the program's is up: the toolkit drops a close of a window the box blocks unseen, and a
// close asked while a click held the GUI thread arrives only once that click's box is up. Told
// here, on the GUI thread, the main window closes once the box is answered.
class CloseAskedInBox final : public QAbstractNativeEventFilter {
public:
    CloseAskedInBox(const QWidget& window, std::function<void()> asked);
    ~CloseAskedInBox() override;
    CloseAskedInBox(const CloseAskedInBox&) = delete;
    CloseAskedInBox& operator=(const CloseAskedInBox&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    const QWidget& window_;
    std::function<void()> asked_;
    quint32 protocols_ = 0;
    quint32 deleteWindow_ = 0;
};
