#pragma once

#include <optional>

// Why a reply was not accepted: the code left in sCommErrCode and the number of the message
// (section "CTorvel_COMM") that explains it.
struct FrameFault {
    const char* code;
    int message;
};
// No value: the reply passed every check.
using FrameResult = std::optional<FrameFault>;

inline constexpr FrameFault kFaultNoStx{".0008", 8};
inline constexpr FrameFault kFaultRefused{".0009", 9};
inline constexpr FrameFault kFaultCount{".0010", 10};
inline constexpr FrameFault kFaultLrc{".0011", 11};
inline constexpr FrameFault kFaultCrc{".0012", 12};
// A well-formed reply that does not answer the request: another station's, another function's, or a
// one-register write echoing another address or value. It is a frame of the wrong start.
inline constexpr FrameFault kFaultForeign = kFaultNoStx;

namespace frames {
// Station 255 reaches whatever drive is on the line, so its reply may carry any station.
inline constexpr unsigned kAnyStation = 255;
inline bool StationAnswers(unsigned asked, unsigned replied) { return asked == kAnyStation || asked == replied; }
} // namespace frames
