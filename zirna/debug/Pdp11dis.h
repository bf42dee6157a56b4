// PDP-11 disassembler and line assembler of Zirna's debugging tools.
//
// Both halves share PdpTable. The disassembler reads instruction words
// through the processor's own address register and read path (EffAddr and
// MemReadPtr), so it sees exactly what the processor would fetch, I/O words
// included. The line assembler turns one line in the notation that the
// disassembler prints back into one to three words; numbers are written in
// the debug radix without prefix. The file assembler (zirna-asm) uses the
// same line assembler with a number reader of its own (labels, expressions).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "zirna/core/Def.h"
#include "zirna/debug/Numbers.h"

namespace zirna {

// Operand kinds of PdpTable.
enum PdpKind : std::uint8_t {
  kKindUndefined = 0,   // no operands, undefined code ("illop")
  kKindNone = 1,        // no operands
  kKindRegister = 2,    // register in bits 0-2
  kKindDouble = 3,      // source (bits 6-11), destination (bits 0-5); byte form with bit 15
  kKindDoubleWord = 4,  // source, destination; word only
  kKindSingle = 5,      // destination; byte form with bit 15
  kKindSingleWord = 6,  // destination; word only
  kKindRegDest = 7,     // register (bits 6-8), destination
  kKindSourceReg = 8,   // source in bits 0-5, register (bits 6-8)
  kKindBranch = 9,      // signed word offset in bits 0-7
  kKindSob = 10,        // register (bits 6-8), backward word offset in bits 0-5
  kKindDigit = 11,      // one digit, bits 0-2
  kKindNumber6 = 12,    // number, bits 0-5
  kKindNumber8 = 13,    // number, bits 0-7
  kKindFlags = 14,      // condition-flag letters, bits 0-3
  kKindData = 15,       // a whole data word (assembler only)
};

struct PdpEntry {
  std::uint16_t mask;
  std::uint16_t match;
  std::string_view name;  // at most 5 lower-case characters
  std::uint8_t kind;      // PdpKind
};

inline constexpr std::size_t kPdpTableSize = 90;
// Searched in order: the first entry with (word AND mask) = match describes
// a word. The next to last entry matches every word; the last one is found
// by name only.
extern const std::array<PdpEntry, kPdpTableSize> PdpTable;

// Register names as the disassembler prints them.
inline constexpr std::array<std::string_view, 8> kRegisterNames = {"r0", "r1", "r2", "r3", "r4", "r5", "sp", "pc"};

// At most three words per instruction: the instruction and two extra words.
inline constexpr int kPdpMaxWords = 3;

// ---------------------------------------------------------------------------
// Disassembling half. One line: EffAddr = address; word = PdpFetchWord;
// index = PdpLookup(word); PdpMnemonic; PdpOperands; the next line starts at
// EffAddr.

// The word that the read path gives for EffAddr; then EffAddr += 2.
std::uint16_t PdpFetchWord(Machine& m);
// Index of the first PdpTable entry that describes the word.
int PdpLookup(std::uint16_t word);
// The entry's name, followed by suffix when its kind has a byte form.
std::string PdpMnemonic(int index, char suffix);
// The suffix the caller passes to PdpMnemonic: 'b' for bit 15 set, else ' '.
inline char PdpSuffix(std::uint16_t word) { return (word & 0x8000) != 0 ? 'b' : ' '; }
// The operand text; reads the instruction's extra words with PdpFetchWord.
std::string PdpOperands(const Numbers& numbers, Machine& m, int index, std::uint16_t word);

// One disassembled instruction, for tools that list code.
struct PdpLine {
  std::uint16_t address = 0;
  std::array<std::uint16_t, kPdpMaxWords> words{};
  int count = 0;         // words the instruction occupies
  std::string mnemonic;  // without a trailing blank
  std::string operands;
  // "mnemonic operands", as the line assembler reads it back.
  std::string Text() const { return operands.empty() ? mnemonic : mnemonic + " " + operands; }
};
// Disassembles the instruction at address; afterwards EffAddr is the
// address of the next one.
PdpLine PdpDisassemble(const Numbers& numbers, Machine& m, std::uint16_t address);

// ---------------------------------------------------------------------------
// Assembling half.

// Why a line was rejected; the position says where.
enum class PdpAsmError : std::uint8_t {
  None,
  Mnemonic,      // no instruction of that name
  Undefined,     // "illop" names no instruction
  Blank,         // a blank must follow the mnemonic
  Register,      // a register name was expected
  Comma,         // "," was expected between operands
  Operand,       // not an operand
  Number,        // a number was expected
  CloseParen,    // ")" was expected
  Range,         // number out of range for the instruction
  BranchRange,   // branch target out of reach
  Flags,         // only the letters c, v, z, n in this order
  Trailing,      // text after the end of the instruction
  Reader,        // the number reader rejected the text (file assembler)
};

// A short English description of the error, for tools.
std::string_view PdpAsmErrorText(PdpAsmError error);

// What a number reader found at a position of the line.
struct PdpNumberScan {
  std::size_t end = 0;      // index after the number; = the start when there is none
  std::uint32_t value = 0;  // used modulo 65536 (a negative value as its two's complement)
  bool failed = false;      // the reader found a faulty number; end is where
};
using PdpNumberReader = std::function<PdpNumberScan(std::string_view text, std::size_t pos)>;

// How the assembler reads a line. The default is the debugger's notation:
// plain digits in the radix, names matched as prefixes, blanks are spaces.
struct PdpAsmSyntax {
  int radix = kDefaultRadix;
  // Source-file notation: register names and mnemonics must end where a
  // name ends (so "spin" is no register), tabs count as blanks and the
  // condition-flag letters may also be upper case.
  bool fileSyntax = false;
  // When false, numbers out of range are taken modulo their field (the first
  // pass of the file assembler, which does not know forward labels yet).
  bool checkRanges = true;
  // Reads numbers instead of plain digits in radix when set.
  PdpNumberReader readNumber;
};

// The result of one line: the instruction word, then the extra words of the
// source and of the destination operand.
struct PdpAsm {
  std::array<std::uint16_t, kPdpMaxWords> PdpAsmWords{};
  int PdpAsmCount = 0;
  PdpAsmError error = PdpAsmError::None;
};

// The longest line the debugger's assembler reads; the rest is cut off.
inline constexpr std::size_t kPdpAsmLineLength = 64;

// Assembles one debugger line (its first 64 characters) for the origin, the
// address where the words will be stored. Returns 0 when the line is
// accepted, else the 1-based position of the character where it stopped
// being understood. A blank line is accepted with a count of 0.
int PdpAsmLine(PdpAsm& out, const Numbers& numbers, std::string_view line, std::uint16_t origin);
// The same for any syntax and any length of text.
int PdpAsmText(PdpAsm& out, const PdpAsmSyntax& syntax, std::string_view text, std::uint16_t origin);

}  // namespace zirna
