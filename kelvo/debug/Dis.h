// The HD61700 disassembler. It walks instructions through the processor's
// own fetch (FetchInstruction / FetchByte), so it consumes exactly the bytes
// the processor would, narrow or wide region alike, and leaves PC on the
// next instruction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kelvo/core/Machine.h"

namespace kelvo {

// Entries 0-255 are indexed by the opcode; 256-343 are the 22 groups of
// four chosen by bits 5-6 of the second byte.
inline constexpr int kMnemonicTableSize = 344;

// Fetches the instruction at PC (bank from CodeBank, as the processor does)
// and returns its entry index; the second byte of a group opcode is looked
// at, not taken.
int DisDecode(Machine& m);
// The entry's mnemonic, lower case; "****" for an undefined code.
std::string_view DisMnemonic(int entry);
// The operand text; takes the operand bytes (and, in a 16-bit region, the
// final filler) so that PC ends on the next instruction.
std::string DisOperands(Machine& m, int entry);

// One disassembled instruction, for tools and the debugger.
struct DisLine {
  std::uint16_t pc = 0;    // address of the instruction in its bank
  std::uint16_t next = 0;  // address of the next instruction
  int length = 0;          // addresses the instruction occupies
  bool wide = false;       // it came from a 16-bit region
  int byteCount = 0;       // instruction bytes taken, fillers included
  std::uint8_t bytes[4] = {};
  std::string mnemonic;
  std::string operands;
};

// Disassembles the instruction at (bank, pc) and restores the processor
// and port state afterwards (reading the I/O block has side effects).
DisLine DisassembleAt(Machine& m, std::uint8_t bank, std::uint16_t pc);

}  // namespace kelvo
