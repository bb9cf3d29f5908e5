#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <functional>
#include <thread>

#include "demo_drive.h"
#include "drive_codes.h"
#include "link_globals.h"
#include "port_lock.h"
#include "port_map.h"
#include "scripted_prompter.h"
#include "sim_drive.h"
#include "torvel_comm.h"

// DriveComm on-line to a simulated drive of the series holding version 1012 of the demo image.
struct MonDriveFixture : ::testing::Test {
    static QString bin() { return QStringLiteral(TORVEL_BIN_DIR); }

    torvel::sim::SimDrive drive;
    ScriptedPrompter prompts;

    void SetUp() override
    {
        const auto codes = LoadDriveCodes(bin());
        ASSERT_TRUE(codes.has_value());
        drive.setDriveCodes(*codes);
        ASSERT_TRUE(drive.loadParameters((bin() + "/" + demo::kImageFile).toStdString(), 1012));
        ASSERT_TRUE(drive.start());
        SetComDevice(1, QString::fromStdString(drive.devicePath()));
        drive.setLink(1, 1, 0);
        nSta = 1;
        nBaud = 1;
        nProtocol = 0;
        nPort = 0;
        DriveComm.ClosePort();
        ASSERT_TRUE(DriveComm.OpenPort(0, 1, 0)) << sErrMsg.get().toStdString();
        bOnLine = true;
        ScopeRunning = 0;
    }

    void TearDown() override
    {
        ScopeRunning = 0;
        for (int i = nComLockCount; i > 0; --i)
            release_mutex();
        DriveComm.ClosePort();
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

    // What the program sent, as text (the drive speaks ASCII here).
    std::string sent()
    {
        drive.waitIdle(1000);
        const auto got = drive.received();
        return std::string(got.begin(), got.end());
    }
};
