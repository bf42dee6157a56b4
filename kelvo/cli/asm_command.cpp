// kelvo-cli asm: assembles one line with the line assembler.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>

#include "kelvo/cli/dis_asm_commands.h"
#include "kelvo/debug/Asem.h"

namespace kelvo::cli {
namespace {

constexpr const char* kAsmUsage =
    "usage: kelvo-cli asm [--org ADDRESS] [--wide] LINE\n"
    "Assembles one line of HD61700 assembly and prints its bytes in\n"
    "hexadecimal. ADDRESS (default 0; 0x or &H for hexadecimal) is where the\n"
    "bytes will be stored, in the region's units; --wide: the target region is\n"
    "16 bits wide (bank 0, 0x0000-0x0BFF). A rejected line prints the position\n"
    "where it stopped being understood, with a caret, and exits with status 1.\n";

// The result of UsageError becomes the exit status; the tests expect 2 from these paths.
int AsmUsage(const std::string& message) { return common::cli::UsageError("kelvo-cli asm", message, kAsmUsage); }

}  // namespace

// Reads the options and the words of the line, then assembles the line with AsmLine. It prints the
// bytes and returns 0, or returns 1 when the line is rejected.
int AsmCommand(const std::vector<std::string>& args) {
  unsigned long origin = 0;
  bool wide = false;
  std::string line;
  bool haveLine = false;
  // Options come first; "--" or the line's first word ends them.
  using common::cli::OptionDef;
  common::cli::ArgReader reader(args, {{"-h", OptionDef::kFlag, "--help"}, {"--org", OptionDef::kValue},
                                       {"--wide", OptionDef::kFlag}},
                                false);
  while (!reader.Done()) {
    const common::cli::Arg a = reader.Next();
    if (a.kind == common::cli::Arg::kError) return AsmUsage(a.text);
    if (a.kind == common::cli::Arg::kPlain) {
      // The words of an unquoted line are joined with single spaces.
      if (!line.empty()) line += ' ';
      line += a.text;
      haveLine = true;
    } else if (a.name == "-h") {
      std::cout << kAsmUsage;
      return 0;
    } else if (a.name == "--org") {
      // The upper bound of 0xFFFF makes "--org 0x10000" a usage error, while "&H400" and "4096"
      // are accepted.
      if (!ParseCliNumber(*a.value, 0xFFFF, origin)) return AsmUsage("--org needs an address from 0 to 0xFFFF");
    } else {
      wide = true;
    }
  }
  // haveLine is used rather than line.empty() because an empty word still counts as a line to
  // assemble.
  if (!haveLine) return AsmUsage("no line to assemble");

  const AsmResult r = AsmLine(line, static_cast<std::uint16_t>(origin), wide);
  // An errorPos of 0 means the line was accepted; a position counts from 1.
  if (r.errorPos != 0) {
    std::cerr << "kelvo-cli asm: error at position " << r.errorPos << "\n"
              << line << "\n"
              << std::string(static_cast<std::size_t>(r.errorPos - 1), ' ') << "^\n";
    // The C notation of hexadecimal numbers, which the tools' options take,
    // is no number in a line of assembly.
    const std::size_t hex = std::min(line.find("0x"), line.find("0X"));
    if (hex != std::string::npos) {
      std::size_t end = hex + 2;
      while (end < line.size() && std::isxdigit(static_cast<unsigned char>(line[end]))) ++end;
      const std::string digits = line.substr(hex + 2, end - hex - 2);
      std::cerr << "(numbers in a line are decimal or &H hexadecimal: write &H" << digits << ", not 0x" << digits
                << ")\n";
    }
    return 1;
  }
  // Each byte prints as two upper-case hex digits, preceded by a space except for the first, for
  // example "31 34 12". The buffer b holds the space, two digits and the terminator.
  for (int k = 0; k < r.count; ++k) {
    char b[4];
    std::snprintf(b, sizeof b, "%s%02X", k ? " " : "", r.bytes[k]);
    std::cout << b;
  }
  std::cout << "\n";
  return 0;
}

}  // namespace kelvo::cli
