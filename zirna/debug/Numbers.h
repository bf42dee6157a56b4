// Numbers as Zirna's debugging tools write and read them: one configurable
// radix from 8 to 16 for everything, without prefixes, digits taken from
// "0123456789ABCDEF" (written upper case, read in either case).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zirna/core/Images.h"

namespace zirna {

// Width of the field FormatNumber fills: 2^32 − 1 needs 11 octal digits.
inline constexpr std::size_t kNumberField = 11;
// What DigitValue gives for a character that is no digit.
inline constexpr int kNoDigit = 16;

// The radix of the debugger and the widths of a byte and a word in it.
struct Numbers {
  int DebugRadix = kDefaultRadix;
  int ByteDigits = 2;  // digits of 255
  int WordDigits = 4;  // digits of 65535
};

// A radix outside 8..16 becomes 16.
int CheckedRadix(int radix);
// Numbers for the radix (checked as above) with its byte and word widths.
Numbers MakeNumbers(int radix);

// How many digits value has in radix (at least 1).
int DigitCount(std::uint32_t value, int radix);

// The digits of value in radix (2..16), upper case, right-aligned in a
// field of kNumberField characters filled with fill.
std::string FormatNumber(std::uint32_t value, int radix, char fill);
// The low 16 bits of value in the debug radix, WordDigits wide: with fill
// '0' zero-padded, with fill ' ' without leading zeros.
std::string FormatWord(const Numbers& numbers, std::uint32_t value, char fill);
// The same for the low 8 bits with ByteDigits.
std::string FormatByte(const Numbers& numbers, std::uint32_t value, char fill);

// 0-9 for "0"-"9", 10-15 for "A"-"F" and "a"-"f", kNoDigit for anything else.
int DigitValue(char c);
// Skips leading blanks, then accumulates digits below radix up to the first
// other character. An empty or non-numeric text gives 0. The value wraps
// modulo 2^32; callers keep their texts short.
std::uint32_t ParseNumber(std::string_view text, int radix);
// The whole text as one number for command lines: digits of radix, or of
// 16 after "0x"; nullopt when any character is no such digit, the text is
// empty, or the value is above max.
std::optional<std::uint32_t> ParseWholeNumber(std::string_view text, int radix, std::uint32_t max);

}  // namespace zirna
