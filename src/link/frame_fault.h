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
