// Each way Qt says that an object was used from a thread not its own fails the test that did it,
// with Qt's words, in the programs with an application object and in those without one. The
// warnings are Qt's own, made by doing what they warn of on a thread of the test's.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(ThreadFaults, EachWayQtSaysAnObjectCrossedThreadsFailsTheTest)
{
    QObject owner;  // this thread's
    int pair[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const struct {
        const char* what;
        std::function<void()> onAnotherThread;
        const char* said;
    } cases[] = {
        {"a child made there", [&] { QObject child(&owner); }, "Cannot create children for a parent that is in a different thread"},
        {"a parent set there", [&] { QObject other; other.setParent(&owner); }, "new parent is in a different thread"},
        {"a timer started there", [] { QTimer timer; timer.start(10); }, "Timers can only be used with threads started with QThread"},
        {"a socket notifier made there",
         [&] { QSocketNotifier notifier(pair[0], QSocketNotifier::Read); },
         "Can only be used with threads started with QThread"},
        {"posted events sent from there", [&] { QCoreApplication::sendPostedEvents(&owner); },
         "Cannot send posted events for objects in another thread"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter catching(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
            std::thread(c.onAnotherThread).join();
        }
        ASSERT_GE(failures.size(), 1) << "no test failed";
        const std::string told = failures.GetTestPartResult(0).message();
        EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
        EXPECT_NE(told.find(c.said), std::string::npos) << told;
    }
    ::close(pair[0]);
    ::close(pair[1]);
}

} // namespace
