/*
 * Converts between values and the debugger's digit strings. FormatNumber writes digits
 * right-aligned into a fixed 11-character field. FormatWord and FormatByte cut that field to the
 * width of 0xFFFF or 0xFF in the radix, which MakeNumbers works out once with DigitCount. Reading
 * goes through DigitValue, whose kNoDigit of 16 is at least every allowed radix, so each "< radix"
 * test also stops at non-digits.
 */
#include "zirna/debug/Numbers.h"

namespace zirna {

namespace {
constexpr std::string_view kDigits = "0123456789ABCDEFabcdef";

// The last `digits` characters of the number field, leading blanks removed.
std::string LastDigits(std::uint32_t value, int radix, char fill, int digits) {
  // For example, 0x1A in radix 16 with WordDigits 4 cuts to "  1A", which becomes "1A" once the
  // blanks are stripped; with fill '0' it stays "001A".
  std::string field = FormatNumber(value, radix, fill);
  std::string tail = field.substr(field.size() - static_cast<std::size_t>(digits));
  std::size_t first = tail.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : tail.substr(first);
}
}  // namespace

int CheckedRadix(int radix) { return radix < kMinRadix || radix > kMaxRadix ? kDefaultRadix : radix; }

Numbers MakeNumbers(int radix) {
  Numbers numbers;
  numbers.DebugRadix = CheckedRadix(radix);
  // In radix 8, 255 is 377 and 65535 is 177777, giving 3 and 6 digits. Radix 10 gives 3 and 5, and
  // radix 16 gives 2 and 4.
  numbers.ByteDigits = DigitCount(0xFF, numbers.DebugRadix);
  numbers.WordDigits = DigitCount(0xFFFF, numbers.DebugRadix);
  return numbers;
}

int DigitCount(std::uint32_t value, int radix) {
  int count = 1;
  // Counts one digit per division until the value drops below the radix, so 0 still has one digit.
  for (; value >= static_cast<std::uint32_t>(radix); value /= static_cast<std::uint32_t>(radix)) ++count;
  return count;
}

std::string FormatNumber(std::uint32_t value, int radix, char fill) {
  // Falling back to the default keeps the digit lookup within the first 16 characters of kDigits.
  if (radix < 2 || radix > 16) radix = kDefaultRadix;
  std::string field(kNumberField, fill);
  std::size_t pos = field.size();
  // A do-while, so the value 0 still writes "0". The pos check keeps the writes inside the field.
  do {
    field[--pos] = kDigits[value % static_cast<std::uint32_t>(radix)];
    value /= static_cast<std::uint32_t>(radix);
  } while (value != 0 && pos > 0);
  return field;
}

std::string FormatWord(const Numbers& numbers, std::uint32_t value, char fill) {
  return LastDigits(value & 0xFFFFu, numbers.DebugRadix, fill, numbers.WordDigits);
}

std::string FormatByte(const Numbers& numbers, std::uint32_t value, char fill) {
  return LastDigits(value & 0xFFu, numbers.DebugRadix, fill, numbers.ByteDigits);
}

int DigitValue(char c) {
  std::size_t at = kDigits.find(c);
  if (c == '\0' || at == std::string_view::npos) return kNoDigit;
  // Lower-case a-f sit 6 places after their upper-case forms in kDigits, so 'a' at position 16
  // becomes 10.
  return at < 16 ? static_cast<int>(at) : static_cast<int>(at) - 6;
}

std::uint32_t ParseNumber(std::string_view text, int radix) {
  std::size_t pos = text.find_first_not_of(' ');
  std::uint32_t value = 0;
  // A text of only blanks leaves pos at npos, which is past the end, so the loop never runs and
  // the result is 0.
  for (; pos < text.size() && DigitValue(text[pos]) < radix; ++pos)
    value = value * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(DigitValue(text[pos]));
  return value;
}

std::optional<std::uint32_t> ParseWholeNumber(std::string_view text, int radix, std::uint32_t max) {
  // Requiring size > 2 keeps a bare "0x" in the given radix, where 'x' is no digit and the text
  // fails.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const int digit = DigitValue(c);
    if (digit >= radix) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // The check after each digit keeps value at or below max (at most 2^32-1) before the next
    // multiply, so the 64-bit arithmetic cannot overflow.
    if (value > max) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace zirna
