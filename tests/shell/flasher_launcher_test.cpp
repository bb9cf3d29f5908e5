#include "flasher_launcher.h"

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <signal.h>
#include <thread>

#include "scripted_prompter.h"

namespace {

class FlasherLauncherTest : public ::testing::TestWithParam<Flasher> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime_.isValid());
        ASSERT_TRUE(folder_.isValid());
        // The single-instance names live in the runtime folder: a private one keeps parallel
        // tests and a real flasher on this machine apart.
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
        program_ = flasherProgram(GetParam());
    }

    void TearDown() override
    {
        for (qint64 pid : startedPids())
            ::kill(pid_t(pid), SIGTERM);
    }

    void installStandIn()
    {
        // QFile::copy refuses to overwrite, so this must run once per fresh folder.
        ASSERT_TRUE(QFile::copy(FLASHER_STANDIN, folder_.filePath(program_.programFile)));
    }

    QList<QByteArray> logLines() const
    {
        QFile log(folder_.filePath(program_.programFile + ".log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = log.readAll().split('\n');
        // The log ends with a newline, so splitting leaves an empty last part: "started 42
        // 0\nraised\n" splits into three parts and two are kept.
        lines.removeAll(QByteArray());
        return lines;
    }

    QList<qint64> startedPids() const
    {
        QList<qint64> pids;
        for (const QByteArray& line : logLines()) {
            if (line.startsWith("started "))
                pids << line.split(' ').value(1).toLongLong();
        }
        return pids;
    }

    // The stand-in is a separate process: wait (sleeping) until its log has the expected lines.
    bool waitForLines(int count) const
    {
        // Polls up to 1000 times, 10 ms apart, which gives about ten seconds.
        for (int i = 0; i < 1000 && logLines().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return logLines().size() >= count;
    }

    QTemporaryDir runtime_;
    QTemporaryDir folder_;
    FlasherProgram program_;
    ScriptedPrompter prompts_;
};

TEST_P(FlasherLauncherTest, StartsTheProgramOnceAndThenRaisesTheRunningCopy)
{
    installStandIn();
    ASSERT_TRUE(LaunchFlasher(GetParam(), nullptr, folder_.path()));
    ASSERT_TRUE(waitForLines(1));
    ASSERT_EQ(startedPids().size(), 1);
    // Started with no arguments.
    EXPECT_TRUE(logLines().at(0).endsWith(" 0"));

    ASSERT_TRUE(LaunchFlasher(GetParam(), nullptr, folder_.path()));
    ASSERT_TRUE(waitForLines(2));
    EXPECT_EQ(logLines().at(1), "raised");
    // The second launch raised the first copy instead of starting another one.
    EXPECT_EQ(startedPids().size(), 1);
    EXPECT_TRUE(prompts_.shown.empty());
}

TEST_P(FlasherLauncherTest, MissingProgramShowsItsMessage)
{
    EXPECT_FALSE(LaunchFlasher(GetParam(), nullptr, folder_.path()));
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_EQ(prompts_.lastText(), program_.failDefault);
    EXPECT_EQ(prompts_.lastText(), GetParam() == Flasher::Dsp ? "Open DSP Flash APP Err!" : "Open KeyPad Flash APP Err!");
}

INSTANTIATE_TEST_SUITE_P(BothFlashers, FlasherLauncherTest, ::testing::Values(Flasher::Dsp, Flasher::Keypad),
                         [](const auto& info) { return info.param == Flasher::Dsp ? "Zephin" : "Quorrel"; });

} // namespace
