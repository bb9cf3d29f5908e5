#pragma once

#include <QString>
#include <atomic>
#include <cstdint>

#include "guarded_text.h"

// Connection state and failure texts shared by every window and worker thread. Written from more
// than one thread, so each is atomic or guarded.
extern GuardedText sErrMsg;       // text of the last error
extern GuardedText sCommErrCode;  // code of the last link failure: "." and four digits
extern std::atomic<int> nPort;      // port index from 0 (Com1 is 0)
extern std::atomic<int> nBaud;      // baud code 0-7
extern std::atomic<int> nProtocol;  // protocol code 0-8
extern std::atomic<int> nSta;       // station 1..254
extern std::atomic<bool> bOnLine;
extern std::atomic<int> ScopeRunning;
extern std::atomic<bool> AutoTuning;  // an auto-tuning run is in the drive: the scope refuses Run
extern std::atomic<int> nLangSW;    // 0 English, 1 traditional Chinese, 2 simplified Chinese
extern std::atomic<std::uint32_t> nDeviceId;
extern std::atomic<bool> bStopAutoDetect;
