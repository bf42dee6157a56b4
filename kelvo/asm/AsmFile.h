// The file assembler behind kelvo-asm: a whole HD61700 source file into a
// ROM or RAM image, every instruction line going through the line
// assembler.
//
// Source lines: an optional label ("name:"), then an instruction in the
// line assembler's syntax or a directive, then an optional comment after
// ";". Directives: "org ADDRESS" (a linear address, 0-&H3FFFF), "db"
// (bytes and quoted strings), "dw" (16-bit words, low byte first) and
// "NAME equ VALUE". Numbers are decimal or "&H" hexadecimal; a symbol
// (label or equ name, case-insensitive) can stand wherever a number is, and
// directive values may add and subtract them ("table+2"). A label's value
// is the 16-bit address within its bank (a word address in the 16-bit
// region), which is what jumps and pointers use.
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

struct AsmFileResult {
  std::vector<AsmDiagnostic> errors;  // empty on success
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
