#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "scripted_prompter.h"
#include "sim_drive.h"

// Runs the event loop (timers, posted events, deferred deletions) until done() or ms of real time.
bool SpinUntil(const std::function<bool()>& done, int ms = 10000);
// Runs the event loop for ms of real time.
void SpinFor(int ms);

// One request the program sent, as the drive read it off the line: the function, and the two words
// after it (for reads and writes the first register and the count or value), 0 where there are none.
struct SeenRequest {
    int function = 0;
    std::uint16_t address = 0;
    std::uint16_t value = 0;
    bool isWrite(std::uint16_t reg, std::uint16_t v) const { return function == 0x06 && address == reg && value == v; }
    bool isRead(std::uint16_t reg) const { return function == 0x03 && address == reg; }
};

// The Modbus ASCII requests in what a drive read off the line, in the order they came.
inline std::vector<SeenRequest> ParseAsciiRequests(const std::vector<std::uint8_t>& line)
{
    std::vector<SeenRequest> seen;
    const QByteArray text(reinterpret_cast<const char*>(line.data()), qsizetype(line.size()));
    for (const QByteArray& frame : text.split(':')) {
        const QByteArray body = frame.left(frame.indexOf('\r'));
        const QByteArray bytes = QByteArray::fromHex(body);
        if (bytes.size() < 3)
            continue;
        auto word = [&](int at) -> std::uint16_t {
            return at + 1 < bytes.size() ? std::uint16_t((std::uint8_t(bytes[at]) << 8) | std::uint8_t(bytes[at + 1])) : 0;
        };
        seen.push_back({std::uint8_t(bytes[1]), word(2), word(4)});
    }
    return seen;
}


// The simulated drive as the program meets it: a program folder of its own with the delivered data
// files (tables, texts, pictures, drive codes), the drive on a pseudo-terminal holding the demo
// parameter image, Com1 mapped to it in TorvB_SW.ini, and boxes answered from a script. The link
// globals start at station 1, 9600 baud, ASCII, off-line; the tear-down gives back the port lock,
// closes the port and forgets the folder.
struct DriveFixture : ::testing::Test {
    QTemporaryDir folder;
    ScriptedPrompter prompts;
    torvel::sim::SimDrive drive;

    void SetUp() override;
    void TearDown() override;

    // The link opened at the program's first settings and the drive's id read, as the settings
    // dialog's On-Line and OK leave it; false when the drive did not answer.
    bool connect();
    // Drive and program moved to other link settings, and the link opened again at them.
    bool connectAt(int station, int baud, int protocol);
    // Whether a box with exactly this text was shown, and all texts shown, for failure messages.
    bool boxShown(const QString& text) const;
    // The Modbus ASCII requests the drive has read since it started (or since drive.clearReceived()),
    // in the order they came.
    std::vector<SeenRequest> requests() const;
    std::string shownTexts() const;
    QString path(const QString& name) const { return folder.filePath(name); }

protected:
    // Monitor items drift at every read, as on a running motor; a derived fixture that checks exact
    // item values turns this off in its constructor.
    bool liveMonitor = true;
    // The delivered files (paths below the program folder) a fixture's program folder holds; empty
    // for all of them.
    QStringList dataFiles;
    // The parameters the drive holds when it starts: the demo image's sample version. A fixture
    // with a layout of its own loads that instead.
    virtual void loadDrive();
};
