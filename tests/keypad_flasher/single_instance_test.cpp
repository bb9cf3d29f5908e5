#include "single_instance.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>

using torvel::SingleInstance;
using torvel::instanceServerName;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime_.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    }

    // knock() blocks for the answer, so it runs beside the event loop that serves the server.
    static bool knockWhileServing(const QString& name)
    {
        auto answer = std::async(std::launch::async, [name] { return SingleInstance::knock(name); });
        while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return answer.get();
    }

    QTemporaryDir runtime_;
};

TEST_F(SingleInstanceTest, NameIsStableSanitisedAndKeepsPairsApart)
{
    const QString a = instanceServerName("TMainF", "Keypad Flash / V1.0");
    EXPECT_EQ(a, instanceServerName("TMainF", "Keypad Flash / V1.0"));
    for (QChar c : a)
        EXPECT_TRUE(c.isLetterOrNumber() || c == u'_' || c == u'-') << a.toStdString();
    EXPECT_NE(a, instanceServerName("TMainF", "Keypad Flash _ V1.0"));
    EXPECT_NE(a, instanceServerName("TMainFK", "eypad Flash / V1.0"));
}

TEST_F(SingleInstanceTest, SecondCopyIsRefusedAndItsKnockRaisesTheFirst)
{
    const QString name = instanceServerName("TMainF", "test copy");
    SingleInstance first(name);
    ASSERT_TRUE(first.claim());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    SingleInstance second(name);
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(knockWhileServing(name));
    EXPECT_EQ(raised.count(), 1);
}

TEST_F(SingleInstanceTest, KnockWithoutARunningCopyFailsAndTheNameIsFreeAfterExit)
{
    const QString name = instanceServerName("TMainF", "gone");
    EXPECT_FALSE(SingleInstance::knock(name, 200));
    {
        SingleInstance first(name);
        ASSERT_TRUE(first.claim());
    }
    SingleInstance next(name);
    EXPECT_TRUE(next.claim());
    EXPECT_TRUE(knockWhileServing(name));
}

} // namespace
