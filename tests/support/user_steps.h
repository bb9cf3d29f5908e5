#pragma once

// Acting on a window as the user does: its tool buttons clicked, and the pop-up menus and modal
// dialogs it opens answered one after the other from inside their own event loops.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

// Clicks a window's tool button as the user does.
inline void clickTool(QWidget* form, const char* action)
{
    auto* a = form->findChild<QAction*>(QString::fromLatin1(action));
    ASSERT_NE(a, nullptr) << action;
    QWidget* button = nullptr;
    for (auto* bar : form->findChildren<QToolBar*>())
        if (QWidget* w = bar->widgetForAction(a))
            button = w;
    ASSERT_NE(button, nullptr) << action;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Picks an item of a combo box's list with the keyboard: F4 opens the list (a list that refills
// itself then does so), the arrow keys go to the item, Enter takes it.
inline void pickFromList(QComboBox* combo, const QString& text)
{
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_F4);
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(list->isVisible());
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i <= combo->count() && list->currentIndex().data().toString() != text; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentIndex().data().toString(), text);
    QTest::keyClick(list, Qt::Key_Return);
    QApplication::processEvents();
}

// Runs each step in turn on the window the program puts in front of the user: a pop-up menu or a
// modal dialog; a step that returns false waits for its next turn.
class UserSteps final : public QObject {
public:
    using Step = std::function<bool(QWidget*)>;
    explicit UserSteps(std::deque<Step> steps) : steps_(std::move(steps))
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* front = QApplication::activePopupWidget();
            if (!front)
                front = QApplication::activeModalWidget();
            if (front && !steps_.empty() && steps_.front()(front)) {
                steps_.pop_front();
                ++taken_;
                waited_ = 0;
            } else if (!steps_.empty() && ++waited_ > 300) {
                // The step's window never came: the test fails rather than hangs in a dialog.
                ADD_FAILURE() << "step " << taken_ << " found no window to act on";
                steps_.clear();
                if (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    dialog->reject();
            }
        });
        timer_.start(30);
    }
    bool done() const { return steps_.empty(); }

private:
    std::deque<Step> steps_;
    QTimer timer_;
    int taken_ = 0;
    int waited_ = 0;
};

