#include "link_globals.h"

#include "text_codec.h"

GuardedText sErrMsg;
GuardedText sCommErrCode;
std::atomic<int> nPort{0};
std::atomic<int> nBaud{0};
std::atomic<int> nProtocol{0};
std::atomic<int> nSta{1};

namespace {
// Values of an older text file whose key names no language read in the chosen language's code page.
const bool interfaceLanguageHooked = (torvel::setInterfaceLanguageSource(&nLangSW), true);
} // namespace
std::atomic<bool> bOnLine{false};
std::atomic<int> ScopeRunning{0};
std::atomic<bool> AutoTuning{false};
std::atomic<int> nLangSW{0};
std::atomic<std::uint32_t> nDeviceId{0};
std::atomic<bool> bStopAutoDetect{false};
