#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "com_port_mutex.h"
#include "diag_log.h"
#include "ini_settings.h"
#include "link_globals.h"
#include "manual_clock.h"
#include "port_lock.h"
#include "port_map.h"
#include "scripted_prompter.h"
#include "sim_drive.h"
#include "text_services.h"
#include "torvel_comm.h"

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// A program folder of its own (with the drive's code file), the link globals at their start
// values, boxes answered from a script, and the status bar's panels recorded.
struct ShellFixture : ::testing::Test {
    QTemporaryDir dir;
    ScriptedPrompter prompts;
    QObject statusOwner;
    std::map<int, QString> status;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path());
        ComPortMutex::setFolder(dir.path());
        ASSERT_TRUE(QFile::copy(QStringLiteral(DRIVE_CODES_INI), dir.filePath("DriveCodes.ini")));
        nPort = 0;
        nSta = 1;
        nBaud = 1;
        nProtocol = 0;
        nLangSW = 0;
        nDeviceId = 0;
        bOnLine = false;
        ScopeRunning = 0;
        bStopAutoDetect = false;
        sErrMsg.clear();
        SetStatusTextHook(&statusOwner, [this](int panel, const QString& text) { status[panel] = text; });
    }
    void TearDown() override
    {
        SetStatusTextHook(nullptr, {});
        ClearLogMemo();
        Free_INI_File();
        ClearComDevices();
        ComPortMutex::setFolder({});
        SetProgramFolder({});
        bOnLine = false;
        nLangSW = 0;
    }
    QByteArray file(const QString& name) const
    {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::vector<std::string> shownTexts() const
    {
        std::vector<std::string> t;
        for (const auto& s : prompts.shown)
            t.push_back(s.text.toStdString());
        return t;
    }
};

// Runs the event loop (deferred deletions included) until done() or ms of real time have passed.
inline bool spinUntil(const std::function<bool()>& done, int ms = 5000)
{
    for (int i = 0; i < ms && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Another thread in the middle of its command on the port (the parameter worker, say): it takes
// the port lock at start() and keeps it until letGo() is true, then runs lastUse() and gives the
// lock back.
struct PortLockHolder {
    std::function<bool()> letGo;
    std::function<void()> lastUse;
    std::atomic<bool> quit{false};
    std::thread thread;

    // False when the lock could not be taken.
    bool start()
    {
        std::atomic<int> taken{0};
        thread = std::thread([this, &taken] {
            const bool ok = take_port_lock(0x414, 5000);
            taken = ok ? 1 : -1;
            if (!ok)
                return;
            while (!quit && !letGo())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (lastUse)
                lastUse();
            release_mutex();
        });
        while (taken == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return taken == 1;
    }
    void finish()
    {
        quit = true;
        if (thread.joinable())
            thread.join();
    }
    ~PortLockHolder() { finish(); }
};

// One register protocol request as the drive received it (ASCII or RTU).
struct Request {
    int station, function, address, value;
};

// Splits what the drive received into requests: ASCII frames between ':' and CR LF, and RTU
// frames of the functions the shell sends (each an 8-byte frame).
std::vector<Request> parseRequests(const std::vector<std::uint8_t>& bytes);

// The fixture's drive on Com1 with a link of its own, on a clock the test moves.
struct DriveFixture : ShellFixture {
    torvel::sim::ManualClock clock;
    torvel::sim::SimDrive drive{clock};

    void SetUp() override
    {
        ShellFixture::SetUp();
        clock.attach(&drive);
        ASSERT_TRUE(drive.start());
        SetComDevice(1, QString::fromStdString(drive.devicePath()));
    }
};
