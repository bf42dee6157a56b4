// The HD61700 line assembler: one line of assembly text, in the syntax the
// disassembler prints, into at most four instruction bytes. No symbols, no
// expressions: numbers are decimal or "&H" hexadecimal.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kelvo {

// Only this many characters of a line are read.
inline constexpr int kAsmLineLimit = 64;

struct AsmResult {
  // 0 when the line is accepted, otherwise the 1-based index of the
  // character at which it stopped being understood.
  int errorPos = 0;
  int count = 0;  // bytes produced, 0 to 4
  std::array<std::uint8_t, 4> bytes{};
};

// origin: the address the bytes will be stored at, in the region's units
// (bytes in an 8-bit region, words in a 16-bit one); wide: the target
// region is 16 bits wide (the bytes are then stored two per address, the
// first in the low half). An empty, blank or comment line is accepted with
// no bytes.
AsmResult AsmLine(std::string_view line, std::uint16_t origin, bool wide);

}  // namespace kelvo
