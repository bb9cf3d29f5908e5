#pragma once

#include <cstdint>
#include <string>

#include "clock.h"
#include "com_port.h"
#include "dsp_constants.h"
#include "flash_image_file.h"
#include "flash_log.h"
#include "send_block.h"

namespace torvel::dsp {

enum class FlashMode { Flash = 0, Verify = 1 };

// What the dialog hands a run.
struct FlashRequest {
    FlashMode mode = FlashMode::Flash;
    std::string device;          // the serial device of the chosen port
    std::string imagePath;
    std::uint32_t storedChecksum = 0;  // the checksum the user saw when choosing the image
    std::string logPath;         // empty: no log
};

struct FlashResult {
    int outcome = 0;       // index of the message the dialog shows
    unsigned code = 0;     // result code, 0 on success
    std::uint32_t checksum = 0;
};

// What a run tells the window that started it. Called on the run's thread; the window moves each
// call to its own thread.
class FlashReporter {
public:
    virtual ~FlashReporter() = default;
    virtual void flashRange(int max) = 0;
    virtual void flashPosition(int pos) = 0;
    virtual void verifyRange(int max) = 0;
    virtual void verifyPosition(int pos) = 0;
    virtual void showChecksum(std::uint32_t checksum) = 0;
    // The image changed since the user chose it; returns when the user has seen the message.
    virtual void imageChanged(std::uint32_t newChecksum) = 0;
};

// The outcome shown for a result code.
int outcomeOf(unsigned code, FlashMode mode);

// One flash or verify run through the DSP's serial boot loader. Every failure point ends the run
// with its own result code; the read-back alone retries a group up to five times.
class FlashWorker {
public:
    FlashWorker(const DspConstants& constants, FlashReporter& reporter, Clock& clock = steadyClock());
    FlashResult run(const FlashRequest& request);

private:
    unsigned runSteps(const FlashRequest& request, std::uint32_t& checksum);
    unsigned loadImage(const FlashRequest& request, std::uint32_t& checksum);
    unsigned wakeUp();
    unsigned startLoader();
    unsigned handshake();
    unsigned handshakePasses(ProgramId program, bool type16, unsigned firstCode);
    unsigned prepareType1();
    unsigned firstHalf();
    unsigned secondHalf();
    // Streams the image words [first, end) in data blocks; codes: failed block, separator, last
    // block, acknowledge pair. basePos is the FLASH bar's position at the half's first word.
    unsigned streamHalf(std::uint32_t first, std::uint32_t end, int basePos, const unsigned codes[4]);
    unsigned readBack(FlashMode mode, bool& differs);
    unsigned readGroup(std::uint32_t address, std::uint16_t words[32]);
    bool sendProgram(ProgramId id, std::uint32_t waitMs);
    bool sendData(const DspDownloadProgram& block, std::uint32_t waitMs);
    bool exchange(const std::uint8_t* out, std::size_t n, std::uint32_t timeoutMs);
    void log(const std::string& text) { log_.WriteLog(text); }

    const DspConstants& c_;
    FlashReporter& reporter_;
    CComPort port_;
    CFlashImageFile image_;
    FlashLog log_;
    LogFn logFn_;
};

} // namespace torvel::dsp
