// zirna-asm SOURCE -o IMAGE: assembles a PDP-11 source file into a binary
// image for the Zirna machine ("rom.bin", "ram.bin").
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/cli.h"
#include "common/debugger.h"
#include "common/file_io.h"
#include "zirna/asm/FileAsm.h"
#include "zirna/debug/Numbers.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr std::size_t kMaxSourceBytes = 16u << 20;
// Only the first 100 errors are printed; PrintErrors reports the count of the rest.
constexpr std::size_t kMaxErrorsShown = 100;

constexpr char kHelp[] = R"help(Usage: zirna-asm SOURCE -o IMAGE [options]

Assembles a PDP-11 source file into a binary image for the Zirna machine:
"rom.bin" holds addresses 0x0000-0x1FFF, "ram.bin" the RAM from 0x2000.
Nothing is written when the source has an error; every error is shown as
FILE:LINE:COLUMN with the line and a caret.

Options:
  -o, --output IMAGE  the image file to write (required), and beside it
                      IMAGE with the extension ".sym": its labels (name
                      and address) for the debugger
  --base ADDRESS      first address of the image (default: the lowest
                      address the source fills); also the address before
                      the first org
  --size N            size of the image in bytes (default: up to the highest
                      address filled); bytes not filled are 0, and filling
                      a byte outside the image is an error
  --radix N           radix of plain numbers in the source, 8 to 16
                      (default 8)
  --list [FILE]       write a listing (addresses, words, source) and the
                      names to FILE; - or no FILE for standard output
  -h, --help          show this text

For a ROM:  zirna-asm demo.s -o rom.bin --base 0 --size 8192
For a RAM:  zirna-asm prog.s -o ram.bin --base 0x2000 --size 2048
ADDRESS and N on the command line are decimal, or hexadecimal after "0x".

Source lines:
  [label:] [statement] [; comment]

  Instructions are written as the debugger shows them, with names and
  expressions wherever numbers stand:
      mov #buffer,r1      immediate    mov @#177560,r0  absolute
      mov count,r0        relative     mov 4(r5),r0     indexed
      clr (r1)+  clr -(sp)  clr @(r2)+  jsr pc,print  rts pc
      br loop   sob r3,loop   clear cv   set n   emt 12   spl 0
  Registers: r0-r5, sp, pc (r6, r7).

  Directives:
      org ADDRESS         continue at ADDRESS (gaps are filled with 0)
      db ITEM,...         bytes: values -128..255 or "strings"
      dw ITEM,...         words, low byte first; "strings" are packed two
                          characters a word, padded with a 0 byte
      even                round the address up to an even one
      NAME equ VALUE      give a name a value (also NAME = VALUE); VALUE
                          may use labels defined later
  Instructions and dw must stand at even addresses.

Numbers:
  Plain numbers are read in the radix of --radix, octal by default, as
  PDP-11 programmers write them: 177776, 20000. Other forms, in any radix:
      100.    decimal (a trailing point)
      0x3F    hexadecimal
      'A'     a character code ('\n' '\t' '\r' '\0' '\\' '\'' also work)
  A number starts with a decimal digit (so with --radix 16 write 0FF, not
  FF, which is a name). Expressions join numbers, names and "." (the address
  of the current line) with + and -: table+2, end-start, -1, .+4.

Names (labels and equ) are letters, digits, "_", "." and "$", not starting
with a digit, and case-sensitive; mnemonics, directives and registers are
not. A label is "name:" at the start of a line and may stand alone.

Exit status: 0 written, 1 errors in the source or the image not written,
2 bad usage.
)help";

// Filled by ParseArgs. An empty base or size means the option was not given.
struct Request {
  std::string source;
  std::string output;
  std::optional<std::uint32_t> base;
  std::optional<std::uint32_t> size;
  int radix = zirna::kSourceRadix;
  std::optional<std::string> listFile;
};

int Usage(std::string_view message) { return common::cli::UsageError("zirna-asm", message); }

// Decimal, or hexadecimal after "0x"; nullopt when not such a number or
// above max.
std::optional<std::uint32_t> ParseOptionNumber(std::string_view text, std::uint32_t max) {
  // Parsing always starts from radix 10 with an upper bound of max. The callers use 0xFFFF for
  // --base, 0x10000 for --size and 99 for --radix.
  return zirna::ParseWholeNumber(text, 10, max);
}

// Returns the exit status when the arguments end the program.
std::optional<int> ParseArgs(int argc, char** argv, Request& r) {
  using common::cli::OptionDef;
  // --list takes an optional value; -h and -o also answer to their long forms.
  common::cli::ArgReader reader({argv + 1, argv + argc}, {{"-h", OptionDef::kFlag, "--help"},
                                                          {"-o", OptionDef::kValue, "--output"},
                                                          {"--base", OptionDef::kValue},
                                                          {"--size", OptionDef::kValue},
                                                          {"--radix", OptionDef::kValue},
                                                          {"--list", OptionDef::kOptionalValue}});
  while (!reader.Done()) {
    const common::cli::Arg a = reader.Next();
    if (a.kind == common::cli::Arg::kError) return Usage(a.text);
    if (a.kind == common::cli::Arg::kPlain) {
      // A second plain argument is an error and names both files.
      if (!r.source.empty()) return Usage("more than one source file ('" + r.source + "', '" + a.text + "')");
      r.source = a.text;
      continue;
    }
    // Help ends parsing at once with status 0, whatever arguments follow.
    if (a.name == "-h") {
      std::cout << kHelp;
      return kExitOk;
    }
    if (a.name == "--list") {
      // --list without a value means standard output, spelled "-".
      r.listFile = a.value.value_or("-");
      continue;
    }
    // The options left here are -o, --base, --size and --radix, each declared with a value.
    const std::string& value = *a.value;
    const std::string bad = "bad value '" + value + "' for " + std::string(a.name);
    if (a.name == "-o") {
      if (value.empty()) return Usage(bad);
      r.output = value;
    } else if (a.name == "--base") {
      // The assignment leaves base empty on a bad value, and that empty result triggers the usage
      // error.
      if (!(r.base = ParseOptionNumber(value, 0xFFFF))) return Usage(bad);
    } else if (a.name == "--size") {
      // The size may cover the whole address space, 0x10000 bytes.
      if (!(r.size = ParseOptionNumber(value, zirna::kAddressSpace))) return Usage(bad);
    } else {
      // Parsing up to 99 lets values such as 20 reach the radix-specific message rather than the
      // generic one.
      const auto radix = ParseOptionNumber(value, 99);
      if (!radix || *radix < 8 || *radix > 16) return Usage(bad + " (the radix is 8 to 16)");
      r.radix = static_cast<int>(*radix);
    }
  }
  // These checks run after the loop, so options and the source may come in any order.
  if (r.source.empty()) return Usage("no source file given");
  if (r.output.empty()) return Usage("no image file given (-o IMAGE)");
  // Checked only when both are given. With base at most 0xFFFF and size at most 0x10000 the sum
  // cannot overflow; base 0x2000 with size 0xE001 gives 0x10001 and is rejected.
  if (r.base && r.size && *r.base + *r.size > zirna::kAddressSpace)
    return Usage("the image would run past the end of the address space (base + size > 0x10000)");
  return std::nullopt;
}

// Prints at most kMaxErrorsShown diagnostics with their source lines, then a count, and states
// that the image was not written.
void PrintErrors(const zirna::AsmProgram& program, const Request& r, std::string_view source) {
  const std::size_t shown = std::min(program.errors.size(), kMaxErrorsShown);
  const std::vector<std::string_view> lines = zirna::SourceLines(source);
  for (std::size_t i = 0; i < shown; ++i) std::cerr << zirna::FormatDiagnostic(program.errors[i], r.source, lines);
  if (program.errors.size() > shown) std::cerr << "... and " << program.errors.size() - shown << " more errors\n";
  std::cerr << "zirna-asm: " << program.errors.size() << (program.errors.size() == 1 ? " error" : " errors")
            << "; '" << r.output << "' was not written\n";
}

}  // namespace

int main(int argc, char** argv) {
  // The version request is handled before any other argument is parsed.
  if (common::cli::AnswerVersion("zirna-asm", argc, argv)) return 0;
  Request r;
  // A value means parsing has already decided the exit status (help or a usage error).
  if (const auto done = ParseArgs(argc, argv, r)) return *done;

  const auto bytes = common::ReadFileBytes(r.source, kMaxSourceBytes + 1);
  if (!bytes) {
    std::cerr << "zirna-asm: cannot read '" << r.source << "'\n";
    return kExitFailure;
  }
  if (bytes->size() > kMaxSourceBytes) {
    std::cerr << "zirna-asm: '" << r.source << "' is too large for a source file\n";
    return kExitFailure;
  }
  const std::string source(bytes->begin(), bytes->end());

  zirna::FileAsmOptions options;
  options.radix = r.radix;
  // The base, or 0 without one, is also the address before the first org.
  options.origin = static_cast<std::uint16_t>(r.base.value_or(0));
  zirna::AsmProgram program = zirna::AssembleFile(source, options);
  std::optional<std::vector<std::uint8_t>> image;
  // The image is laid out only after an error-free assembly. Otherwise image stays empty and the
  // assembly errors are printed; layout errors also land in program.errors.
  if (program.errors.empty()) image = zirna::LayOutImage(program, r.base, r.size);
  if (!image) {
    PrintErrors(program, r, source);
    return kExitFailure;
  }
  // The listing is written before the image, and failing to write it only prints a warning without
  // changing the exit status.
  if (r.listFile) {
    const std::string listing = zirna::FormatListing(program, source, r.radix);
    // The stream's state after the write decides success, for both standard output and the
    // temporary file stream.
    const bool written = *r.listFile == "-" ? static_cast<bool>(std::cout << listing)
                                            : static_cast<bool>(std::ofstream(*r.listFile, std::ios::binary) << listing);
    if (!written) std::cerr << "zirna-asm: cannot write '" << *r.listFile << "'\n";
  }
  if (const common::SaveResult saved = common::SaveFile(r.output, *image); !saved.ok()) {
    std::cerr << "zirna-asm: cannot write '" << r.output << "': " << saved.reason << "\n";
    return kExitFailure;
  }
  // The labels beside the image, for the debugger.
  std::vector<common::SymbolEntry> labels;
  // Only labels go into the symbol file, not equ names, with their values masked to 16 bits.
  for (const auto& [key, symbol] : program.driver.symbols)
    if (symbol.label) labels.push_back({symbol.name, static_cast<std::uint32_t>(symbol.value) & 0xFFFF, -1});
  // Sorted by address, and by name for equal addresses, so the file's order does not depend on the
  // symbol map.
  std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) {
    return a.address != b.address ? a.address < b.address : a.name < b.name;
  });
  const std::string symFile = common::SymbolFilePath(r.output);
  const std::string symText =
      common::FormatSymbolFile(labels, std::filesystem::path(r.output).filename().string(), *image);
  // The symbol text is written as raw bytes next to the image; a failure there still gives exit
  // status 1 even though the image was already written.
  if (const common::SaveResult saved = common::SaveFile(
          symFile, std::span(reinterpret_cast<const std::uint8_t*>(symText.data()), symText.size()));
      !saved.ok()) {
    std::cerr << "zirna-asm: cannot write '" << symFile << "': " << saved.reason << "\n";
    return kExitFailure;
  }
  return kExitOk;
}
