#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "link_globals.h"
#include "manual_clock.h"
#include "port_map.h"
#include "sim_drive.h"
#include "torvel_comm.h"

// A link on Com1 talking to a simulated drive on a pseudo-terminal, on a clock the test moves.
struct LinkFixture : ::testing::Test {
    torvel::sim::ManualClock clock;
    torvel::sim::SimDrive drive{clock};
    CTorvel_COMM comm{clock};

    void SetUp() override
    {
        clock.attach(&drive);
        ASSERT_TRUE(drive.start());
        SetComDevice(1, QString::fromStdString(drive.devicePath()));
    }

    // Drive and link at the same settings, port open.
    void connect(int baudCode, int protocolCode, int station = 1)
    {
        drive.setLink(station, baudCode, protocolCode);
        ASSERT_TRUE(comm.OpenPort(0, baudCode, protocolCode)) << sErrMsg.get().toStdString();
    }

    // What the drive received since the last call, once at least `least` bytes are there (the
    // pseudo-terminal hands bytes over a moment after they were written).
    std::vector<std::uint8_t> sent(std::size_t least = 0)
    {
        for (int i = 0; i < 1000 && drive.received().size() < least; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        drive.waitIdle(1000);
        auto got = drive.received();
        drive.clearReceived();
        return got;
    }

    static std::string err() { return sErrMsg.get().toStdString(); }
    static std::string code() { return sCommErrCode.get().toStdString(); }
};

inline std::vector<std::uint8_t> ascii(const std::string& s) { return {s.begin(), s.end()}; }
