#pragma once

#include <QString>
#include <deque>
#include <functional>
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
        const QWidget* parent = nullptr;  // the window the box was raised from
    };
    ScriptedPrompter() { setPrompter(this); }
    ~ScriptedPrompter() override { setPrompter(nullptr); }

    std::vector<Shown> shown;
    std::deque<int> answers;
    std::deque<QString> fileNames;
    // The filter entry chosen in each save dialog that asks for it, in turn (empty: none known).
    std::deque<QString> chosenFilters;
    // The filter offered by the last file dialog.
    QString lastFilter;

    // Runs while a box is up, as the event loop of a real modal box does.
    std::function<void(const Shown&)> whileShown;

    QString lastText() const { return shown.empty() ? QString() : shown.back().text; }

    int message(QWidget* parent, const QString& title, const QString& text, Icon icon, int,
                int defaultButton) override
    {
        shown.push_back({title, text, icon, parent});
        if (whileShown) {
            const Shown now = shown.back();  // the hook may show another box
            whileShown(now);
        }
        if (answers.empty())
            return defaultButton;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    QString openFileName(QWidget*, const QString& title, const QString&, const QString& filter) override
    {
        lastFilter = filter;
        fileDialogTitles.push_back(title);
        return nextFile();
    }
    QString saveFileName(QWidget*, const QString& title, const QString&, const QString& filter) override
    {
        lastFilter = filter;
        fileDialogTitles.push_back(title);
        return nextFile();
    }
    QString saveFileNameAndFilter(QWidget* parent, const QString& title, const QString& folder,
                                  const QString& filter, QString* chosenFilter) override
    {
        const QString chosen = chosenFilters.empty() ? QString() : chosenFilters.front();
        if (!chosenFilters.empty())
            chosenFilters.pop_front();
        if (chosenFilter)
            *chosenFilter = chosen;
        return saveFileName(parent, title, folder, filter);
    }
    // The title of every file dialog shown, in order.
    std::vector<QString> fileDialogTitles;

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
