// The manual-mode warning: its texts, its answers, and the question asked through the prompter.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "gain_msg_dialog.h"
#include "prompter.h"

namespace {

// Runs no dialog: records which one was asked and answers from `answer`.
struct ModalPrompter final : Prompter {
    // Returned by every showModal call; it is Yes unless a test changes it.
    int answer = QMessageBox::Yes;
    // Title of the last dialog passed to showModal, so a test can see which dialog was asked.
    QString asked;
    // Installed as the prompter for its lifetime and removed on destruction, so later tests never
    // reach a destroyed object.
    ModalPrompter() { setPrompter(this); }
    ~ModalPrompter() override { setPrompter(nullptr); }
    // Message boxes take their default button without being shown.
    int message(QWidget*, const QString&, const QString&, Icon, int, int d) override { return d; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    int showModal(QDialog& d) override
    {
        asked = d.windowTitle();
        return answer;
    }
};

TEST(GainMsgDialog, TextsAndButtons)
{
    TGainMsg_F d;
    EXPECT_EQ(d.objectName(), "GainMsg_F");
    EXPECT_EQ(d.windowTitle(), "Auto Controller Computation  Warning Message ");
    QStringList texts;
    for (auto* l : d.findChildren<QLabel*>())
        texts << l->text();
    for (const char* t : {"Warning : ", "Not in Manual Tuning Mode !", "( Turn Servo OFF before change Mode)",
                          "Ready to Change to Manual Tuning Mode ?"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(t))) << t;
    for (const auto& [button, result] : {std::pair{"bbYes", int(QMessageBox::Yes)}, std::pair{"bbNo", int(QMessageBox::No)}}) {
        auto* b = d.findChild<QPushButton*>(QLatin1String(button));
        ASSERT_NE(b, nullptr);
        // The click is posted before exec, so it lands inside the dialog's own event loop; exec
        // then returns that button's answer.
        QTimer::singleShot(0, b, &QPushButton::click);
        EXPECT_EQ(d.exec(), result) << button;
    }
}

// AskManualTuningMode gives true for Yes and false for No. Given no dialog, it builds its own,
// whose title matches that of a freshly made one.
TEST(GainMsgDialog, AskedThroughThePrompter)
{
    ModalPrompter p;
    TGainMsg_F d;
    EXPECT_TRUE(AskManualTuningMode(nullptr, &d));
    EXPECT_EQ(p.asked, d.windowTitle());
    p.answer = QMessageBox::No;
    EXPECT_FALSE(AskManualTuningMode(nullptr, &d));
    p.asked.clear();
    EXPECT_FALSE(AskManualTuningMode(nullptr, nullptr));  // a dialog of its own when none was made
    EXPECT_EQ(p.asked, d.windowTitle());
}

} // namespace
