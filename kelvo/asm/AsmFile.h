// The file assembler behind kelvo-asm: a whole HD61700 source file into a
// ROM or RAM image. The shared driver (common/asm_driver.h) reads the lines,
// labels, directives and expressions; every instruction line goes through
// the line assembler.
//
// Source lines: labels ("name:"), then an instruction in the line
// assembler's syntax or a directive, then an optional comment after ";".
// Directives: "org ADDRESS" (a linear address, 0-&H3FFFF), "db" (bytes and
// quoted strings), "dw" (16-bit words, low byte first), "even" and "NAME
// equ VALUE" (also "NAME: equ" and "NAME = VALUE"). Numbers are decimal or
// "&H" hexadecimal; a symbol (label or equ name, case-insensitive) can stand
// wherever a number is, and directive values may add and subtract them
// ("table+2"). A label's value is the 16-bit address within its bank (a
// word address in the 16-bit region), which is what jumps and pointers use.
// An equ may use labels anywhere but equs only above it, so a symbol
// defined through itself is an error.
//
// Placement follows the machine's memory map: bytes land in the image at
// the file offset their address has in its image file, so the 16-bit
// region (bank 0, 0x0000-0x0BFF) is laid out two bytes per address, as the
// processor fetches it. There an instruction takes whole words (an odd
// byte count gets a filler byte), and db/dw put each data byte in a word of
// its own (low half), as the processor's 8-bit data reads see it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

struct AsmDiagnostic {
  std::string file;
  int line = 0;
  int column = 0;
  std::string message;
};

struct AsmListingLine {
  int line = 0;
  std::uint32_t address = 0;   // linear address of the first byte
  std::vector<std::uint8_t> bytes;
  std::string source;
};

struct AsmImageOptions {
  std::optional<std::uint32_t> base;  // file offset of the image's first byte (default 0)
  std::optional<std::uint32_t> size;  // image size (default: up to the last byte assembled)
};

// A label or equ name, for a symbol file beside the image.
struct AsmSymbolEntry {
  std::string name;
  std::uint32_t value = 0;  // labels: the address within the bank
  bool label = false;
  std::uint32_t bank = 0;   // labels: the bank of the linear address
};

struct AsmFileResult {
  std::vector<AsmDiagnostic> errors;  // empty on success
  std::vector<AsmSymbolEntry> symbols;  // ordered by value
  std::vector<std::uint8_t> image;    // gaps are 0xFF
  std::uint32_t base = 0;
  std::vector<AsmListingLine> listing;
};

AsmFileResult AssembleSource(std::string_view source, std::string_view fileName, const AsmImageOptions& options);

// "FILE:LINE:COLUMN: error: MESSAGE"
std::string FormatDiagnostic(const AsmDiagnostic& d);
// One line per source line: linear address, bytes, source text.
std::string FormatListing(const AsmFileResult& r);

}  // namespace kelvo
