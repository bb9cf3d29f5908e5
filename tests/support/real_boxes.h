#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <vector>

#include "prompter.h"
#include "scripted_prompter.h"

// Shows every box as the program does, in a real message box, and answers file dialogs from the
// script: the box's own layout of its text is what took the window minutes. Each box is read and
// closed once it is up, as the user does; texts holds what the boxes showed.
class RealBoxes final : public Prompter {
public:
    explicit RealBoxes(ScriptedPrompter& script) : script_(script)
    {
        setPrompter(this);
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
                texts.push_back(box->text());
                box->done(QMessageBox::Ok);
            }
        });
        poll_.start(20);
    }
    ~RealBoxes() override { setPrompter(&script_); }
    int message(QWidget* parent, const QString& title, const QString& text, Icon icon, int buttons,
                int defaultButton) override
    {
        return real_.message(parent, title, text, icon, buttons, defaultButton);
    }
    QString openFileName(QWidget* p, const QString& t, const QString& f, const QString& x) override
    {
        return script_.openFileName(p, t, f, x);
    }
    QString saveFileName(QWidget* p, const QString& t, const QString& f, const QString& x) override
    {
        return script_.saveFileName(p, t, f, x);
    }
    std::vector<QString> texts;

private:
    ScriptedPrompter& script_;
    DialogPrompter real_;
    QTimer poll_;
};
