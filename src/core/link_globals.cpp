#include "link_globals.h"

GuardedText sErrMsg;
GuardedText sCommErrCode;
std::atomic<int> nPort{0};
std::atomic<int> nBaud{0};
std::atomic<int> nProtocol{0};
std::atomic<int> nSta{1};
std::atomic<int> nLinkEpoch{0};
std::atomic<bool> bOnLine{false};
std::atomic<int> ScopeRunning{0};
std::atomic<bool> AutoTuning{false};
std::atomic<int> nLangSW{0};
std::atomic<std::uint32_t> nDeviceId{0};
std::atomic<bool> bStopAutoDetect{false};
