// The file assembler behind zirna-asm: a whole source file in, a memory
// image out. The shared driver (common/asm_driver.h) reads comments,
// labels, expressions where numbers stand, and the directives org, db, dw,
// even and equ; every instruction line goes through the debugger's line
// assembler (Pdp11dis).
//
// Source syntax, line by line:
//
//   [label:]... [statement] [; comment]
//
//   statement:  an instruction as the disassembler prints it, e.g.
//               "mov #buffer,r1", "br loop", "jsr pc,@table(r2)"
//               org EXPR          set the address (gaps are filled with 0)
//               db ITEM,...       bytes: expressions -128..255 or "strings"
//               dw ITEM,...       words (little-endian): expressions, or
//                                 "strings" packed two characters a word
//               even              round the address up to an even one
//               NAME equ EXPR     (or NAME = EXPR) give a name a value
//
//   Numbers start with a decimal digit and are read in the source radix
//   (8 unless set otherwise): 177776 is octal. "10." with a trailing point
//   is decimal, "0x1F" hexadecimal, 'A' a character code. In radix 16 a
//   number must still start with a digit ("0FF"), or it is a name.
//   Expressions are numbers, names and "." (the address of the current
//   statement) joined by "+" and "-", e.g. "table+2", "end-start", "-1".
//   Names are letters, digits, "_", "." and "$", not starting with a digit;
//   they are case-sensitive; r0-r7, sp and pc are registers, not names.
//
// Two passes: the first fixes every label's address (instruction sizes do
// not depend on values); the second assembles with all labels known and
// checks branch distances and ranges. The first pass's errors stop the
// assembly before the second.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/asm_driver.h"

namespace zirna {

inline constexpr int kSourceRadix = 8;
inline constexpr std::uint32_t kAddressSpace = 0x10000;

struct FileAsmOptions {
  int radix = kSourceRadix;  // 8 to 16
  std::uint16_t origin = 0;  // the address before the first org
};

// An error at a place of the source (line and column 1-based; column 0
// when the whole line is meant, line 0 when no line is).
using AsmDiagnostic = common::asmdriver::Diagnostic;

struct AsmSymbol {
  std::int32_t value = 0;
  int line = 0;         // where it is defined
  bool label = false;   // "name:", else equ
  bool known = false;   // its value is known (an equ may wait for later labels)
};

// What one source line produced, for the listing.
struct AsmListingLine {
  int line = 0;
  std::optional<std::uint16_t> address;  // where its bytes (or label) went
  std::vector<std::uint8_t> bytes;
  bool words = false;                    // show the bytes as words
  std::optional<std::int32_t> value;     // the value an equ gave
};

struct AsmProgram {
  common::asmdriver::Program driver;  // what the shared driver made of the source
  int radix = kSourceRadix;
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kAddressSpace, 0);
  std::vector<int> owner = std::vector<int>(kAddressSpace, 0);  // source line that wrote each byte, 0 = none
  std::vector<int> statementColumn;                            // per line (index line-1)
  std::map<std::string, AsmSymbol> symbols;
  std::vector<AsmListingLine> listing;
  std::vector<AsmDiagnostic> errors;
  std::optional<std::uint32_t> lowest;   // lowest and highest address written
  std::optional<std::uint32_t> highest;
};

AsmProgram AssembleFile(std::string_view source, const FileAsmOptions& options);

// The bytes of [base, base + size) with unwritten bytes 0. Without base the
// image starts at the lowest address written; without size it ends at the
// highest. A byte written outside the image is an error (added to
// program.errors, naming the line that wrote it); nullopt then.
std::optional<std::vector<std::uint8_t>> LayOutImage(AsmProgram& program, std::optional<std::uint32_t> base,
                                                     std::optional<std::uint32_t> size);

// The listing: per source line its number, address, bytes or words in the
// radix and the source text; then the symbol table.
std::string FormatListing(const AsmProgram& program, std::string_view source, int radix);

// "file:line:column: error: message", the source line and a caret under
// the column; lines are the source's lines (SourceLines).
using common::asmdriver::FormatDiagnostic;

// Splits the source into lines (without "\n" or a final "\r").
using common::asmdriver::SourceLines;

}  // namespace zirna
