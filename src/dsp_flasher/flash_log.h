#pragma once

#include <cstdio>
#include <string>

namespace torvel::dsp {

// The run log "zephin.log" in $XDG_STATE_HOME/zephin/ (~/.local/state/zephin/ by default).
std::string zephinLogPath();

// The log file of one run: opened for appending at its start and closed at its end. Without the
// file (no right to write, no folder) the run goes on and nothing is written.
class FlashLog {
public:
    FlashLog() = default;
    ~FlashLog() { close(); }
    FlashLog(const FlashLog&) = delete;
    FlashLog& operator=(const FlashLog&) = delete;

    // Creates the folder when it is missing.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    // One entry: a line break, the local time "Y/M/D h:m:s", " => ", then the text unchanged.
    bool WriteLog(const std::string& text);

private:
    std::FILE* file_ = nullptr;
};

} // namespace torvel::dsp
