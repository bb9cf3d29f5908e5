/*
 * Finds where the run log lives and keeps one append-mode log file open for a run. Each entry gets
 * a local timestamp and is flushed at once, so it reaches the file before the run goes on.
 */
#include "flash_log.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace torvel::dsp {

std::string zephinLogPath()
{
    // The XDG rule: a relative or empty XDG_STATE_HOME is ignored.
    std::filesystem::path base;
    // Only an absolute XDG_STATE_HOME counts. Otherwise HOME gives ~/.local/state, and with
    // neither an empty path comes back, which open() refuses.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        base = state;
    else if (const char* home = std::getenv("HOME"); home && home[0])
        base = std::filesystem::path(home) / ".local" / "state";
    else
        return {};
    return (base / "zephin" / "zephin.log").string();
}

bool FlashLog::open(const std::string& path)
{
    // Closing first means a second open never keeps the previous handle.
    close();
    if (path.empty())
        return false;
    std::error_code ec;
    // Errors land in ec and are dropped; a folder that can't be made shows up as fopen failing.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    file_ = std::fopen(path.c_str(), "a");
    return file_ != nullptr;
}

void FlashLog::close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

bool FlashLog::WriteLog(const std::string& text)
{
    if (!file_)
        return false;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Fields are not zero-padded, so month 3, hour 9 and minute 7 print as 3, 9 and 7.
    std::fprintf(file_, "\n%d/%d/%d %d:%d:%d => %s", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, text.c_str());
    std::fflush(file_);
    return true;
}

} // namespace torvel::dsp
