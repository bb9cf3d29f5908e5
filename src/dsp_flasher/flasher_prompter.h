#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace torvel::dsp {

// Every modal exchange of the dialog goes through here, so tests can answer in place of a user.
class Prompter {
public:
    enum class Icon { None, Warning };
    virtual ~Prompter() = default;
    // An empty title leaves the caption to the system.
    virtual void message(QWidget* owner, const QString& title, const QString& text, Icon icon) = 0;
    // The file the user chose, or an empty text when the user cancelled.
    virtual QString openFileName(QWidget* owner, const QString& filter) = 0;
    virtual void showModal(QDialog& dialog) = 0;
};

// The real boxes.
class WidgetPrompter final : public Prompter {
public:
    void message(QWidget* owner, const QString& title, const QString& text, Icon icon) override;
    QString openFileName(QWidget* owner, const QString& filter) override;
    void showModal(QDialog& dialog) override;
};

} // namespace torvel::dsp
