#pragma once

#include <QString>
#include <deque>
#include <vector>

#include "prompter.h"

// Records every box and file dialog the windows open, and answers from queues. An empty queue
// answers a box with its default button and a file dialog with "cancelled".
class ScriptedPrompter final : public Prompter {
public:
    struct Shown {
        QString title;
        QString text;
        Icon icon;
    };
    ScriptedPrompter() { setPrompter(this); }
    ~ScriptedPrompter() override { setPrompter(nullptr); }

    std::vector<Shown> shown;
    std::deque<int> answers;
    std::deque<QString> fileNames;

    QString lastText() const { return shown.empty() ? QString() : shown.back().text; }

    int message(QWidget*, const QString& title, const QString& text, Icon icon, int,
                int defaultButton) override
    {
        shown.push_back({title, text, icon});
        if (answers.empty())
            return defaultButton;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        return nextFile();
    }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        return nextFile();
    }

private:
    QString nextFile()
    {
        if (fileNames.empty())
            return {};
        QString f = fileNames.front();
        fileNames.pop_front();
        return f;
    }
};
