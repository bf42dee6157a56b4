// What the command-line tools share (Qt-free): numbers as typed on a command
// line, and one way of reading options and reporting bad usage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// A non-negative whole number: decimal, or hexadecimal after "0x" ("0X")
// and, with ampH, after "&H" ("&h", Kelvo's notation). nullopt when text is
// no such number or its value is above max.
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max, bool ampH = false);

// The same with "&H" allowed, in the form the Kelvo tools use; false when
// text is malformed or above max.
inline bool ParseCliNumber(const std::string& text, unsigned long max, unsigned long& value) {
  const std::optional<std::uint64_t> v = ParseNumber(text, max, true);
  if (!v) return false;
  value = static_cast<unsigned long>(*v);
  return true;
}

}  // namespace common::cli
