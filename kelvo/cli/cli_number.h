// Numbers as typed on the command lines of the Kelvo tools: 0x1F or &H1F
// hexadecimal, otherwise decimal.
#pragma once

#include <string>

namespace kelvo::cli {

// False when text is malformed or its value is above max.
inline bool ParseCliNumber(const std::string& text, unsigned long max, unsigned long& value) {
  unsigned radix = 10;
  std::size_t k = 0;
  if (text.size() > 2 && (text[0] == '0' || text[0] == '&') &&
      (text[1] == (text[0] == '0' ? 'x' : 'h') || text[1] == (text[0] == '0' ? 'X' : 'H'))) {
    radix = 16;
    k = 2;
  }
  if (k >= text.size()) return false;
  unsigned long v = 0;
  for (; k < text.size(); ++k) {
    const char c = text[k];
    unsigned d = 99;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d >= radix) return false;
    v = v * radix + d;
    if (v > max) return false;
  }
  value = v;
  return true;
}

}  // namespace kelvo::cli
