// kelvo-cli asm: assembles one line with the line assembler.
#include <cstdio>
#include <iostream>

#include "kelvo/cli/dis_asm_commands.h"
#include "kelvo/core/Asem.h"

namespace kelvo::cli {
namespace {

constexpr const char* kAsmUsage =
    "usage: kelvo-cli asm [--org ADDRESS] [--wide] LINE\n"
    "Assembles one line of HD61700 assembly and prints its bytes in\n"
    "hexadecimal. ADDRESS (default 0; 0x or &H for hexadecimal) is where the\n"
    "bytes will be stored, in the region's units; --wide: the target region is\n"
    "16 bits wide (bank 0, 0x0000-0x0BFF). A rejected line prints the position\n"
    "where it stopped being understood, with a caret, and exits with status 1.\n";

int AsmUsage(const std::string& message) {
  std::cerr << "kelvo-cli asm: " << message << "\n" << kAsmUsage;
  return 2;
}

}  // namespace

int AsmCommand(const std::vector<std::string>& args) {
  unsigned long origin = 0;
  bool wide = false;
  std::string line;
  bool haveLine = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!haveLine && (a == "--help" || a == "-h")) {
      std::cout << kAsmUsage;
      return 0;
    }
    if (!haveLine && a == "--org") {
      if (i + 1 >= args.size() || !ParseCliNumber(args[i + 1], 0xFFFF, origin))
        return AsmUsage("--org needs an address from 0 to 0xFFFF");
      ++i;
    } else if (!haveLine && a == "--wide") {
      wide = true;
    } else if (!haveLine && a == "--") {
      haveLine = true;  // the rest is the line, even if it starts with '-'
    } else {
      // The words of an unquoted line are joined with single spaces.
      if (!line.empty()) line += ' ';
      line += a;
      haveLine = true;
    }
  }
  if (!haveLine) return AsmUsage("no line to assemble");

  const AsmResult r = AsmLine(line, static_cast<std::uint16_t>(origin), wide);
  if (r.errorPos != 0) {
    std::cerr << "kelvo-cli asm: error at position " << r.errorPos << "\n"
              << line << "\n"
              << std::string(static_cast<std::size_t>(r.errorPos - 1), ' ') << "^\n";
    return 1;
  }
  for (int k = 0; k < r.count; ++k) {
    char b[4];
    std::snprintf(b, sizeof b, "%s%02X", k ? " " : "", r.bytes[k]);
    std::cout << b;
  }
  std::cout << "\n";
  return 0;
}

}  // namespace kelvo::cli
