#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Runs a window's activation step the way the MDI frame activates its children: each time its
// sub-window is activated among the others, not when the program gets the focus back from a
// message box (a box shown by the step itself would otherwise call it again and again). A window
// outside an MDI area runs the step when it is shown.
class FormActivation final : public QObject {
public:
    FormActivation(QWidget* form, std::function<void()> step);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void attach();

    QWidget* form_;
    std::function<void()> step_;
    bool inMdi_ = false;
};
