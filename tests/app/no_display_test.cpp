// The three programs started where there is no display to show their windows on.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "display_check.h"

using torvel::displayAvailable;

// Each row is passed to displayAvailable as display, wayland, platform, argument. For example,
// "xcb;offscreen" is expected to count as a display because the offscreen entry follows xcb. A
// -platform argument, when given, decides the case over the platform variable.
TEST(DisplayCheck, WhichEnvironmentsCanShowWindows)
{
    // A null pointer stands for an unset variable or an absent argument; available is the expected
    // result.
    const struct {
        const char *display, *wayland, *platform, *argument;
        bool available;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, false},
        {"", "", "", nullptr, false},               // set but empty is not set
        {":0", nullptr, nullptr, nullptr, true},
        {nullptr, "wayland-0", nullptr, nullptr, true},
        {nullptr, nullptr, "offscreen", nullptr, true},
        {nullptr, nullptr, "minimal", nullptr, true},
        {nullptr, nullptr, "vnc:size=800x600", nullptr, true},
        {nullptr, nullptr, "xcb", nullptr, false},
        {nullptr, nullptr, "wayland;xcb", nullptr, false},
        {nullptr, nullptr, "wayland-egl", nullptr, false},
        {nullptr, nullptr, "xcb;offscreen", nullptr, true},  // Qt goes on to the next one
        {nullptr, nullptr, "xcb", "offscreen", true},        // -platform wins
        {nullptr, nullptr, "offscreen", "xcb", false},
        {":1", nullptr, "xcb", nullptr, true},
    };
    // The message prints every input, with "-" for null, so a failing row can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(displayAvailable(c.display, c.wayland, c.platform, c.argument), c.available)
            << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " "
            << (c.platform ? c.platform : "-") << " " << (c.argument ? c.argument : "-");
}

TEST(DisplayCheck, EachProgramSaysSoInOneLineAndEnds)
{
    // Only the three variables that could name a display are removed; the rest of the test's
    // environment is kept.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    for (const char* program : {"Torvel_B_SW", "Quorrel", "Zephin"}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TORVEL_BIN_DIR "/") + QString::fromLatin1(program), {});
        // A timeout stops the whole test here, so the programs after it go unchecked.
        ASSERT_TRUE(p.waitForFinished(30000)) << program;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << program;  // no signal, no core dump
        EXPECT_NE(p.exitCode(), 0) << program;
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        // Exactly one newline means a single line of error text.
        EXPECT_EQ(err.count(u'\n'), 1) << program << ": " << err.toStdString();
        // For example, "Quorrel: no display" followed by anything.
        EXPECT_TRUE(err.startsWith(QString::fromLatin1(program) + QStringLiteral(": no display"))) << err.toStdString();
        // All of the message goes to standard error.
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty()) << program;
    }
}
