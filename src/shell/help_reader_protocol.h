#pragma once

#include <cstdint>

// What the help window and its reader process (torvel_help_reader) agree on.
namespace help_reader {
// Far above the largest help file of a language.
inline constexpr std::int64_t kLargestFile = 64 << 20;
// A damaged directory entry may claim any length; no help page or picture is near this.
inline constexpr std::uint64_t kLargestObject = 64ull << 20;
// How long one answer may take before the reader is taken for hung.
inline constexpr int kAnswerTimeoutMs = 3000;
inline constexpr char kProgramName[] = "torvel_help_reader";
} // namespace help_reader
