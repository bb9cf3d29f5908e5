#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <functional>
#include <thread>

#include "drive_codes.h"
#include "drive_jobs.h"
#include "drive_fixture.h"
#include "drive_releases.h"
#include "link_globals.h"
#include "port_lock.h"
#include "torvel_comm.h"

// DriveComm on-line to the simulated drive holding the demo image, its monitor items standing
// still so a test can check the values shown.
struct MonDriveFixture : DriveFixture {
    static QString bin() { return QStringLiteral(TORVEL_BIN_DIR); }

    MonDriveFixture() { liveMonitor = false; }

    void SetUp() override
    {
        DriveFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(connect()) << sErrMsg.get().toStdString();
    }
    void TearDown() override
    {
        // What a window left owed to this test's drive does not reach the next test's.
        DriveReleases::instance().clear();
        DriveFixture::TearDown();
    }

    // Handles posted events until the condition holds; false when it still does not after a few
    // thousand rounds.
    static bool pumpUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 5000; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // Handles posted events until what the window's activation read arrives is shown.
    static bool activationShown(const QObject* window)
    {
        return pumpUntil([window] { return !ActivationRead::outFor(window); });
    }

    // What the program sent, as text (the drive speaks ASCII here).
    std::string sent()
    {
        drive.waitIdle(1000);
        const auto got = drive.received();
        return std::string(got.begin(), got.end());
    }
};
