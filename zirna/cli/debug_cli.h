// What "zirna-cli dis" and "zirna-cli asm" share: their options and the
// numbers on their command line, which are read in the debugger's radix as
// the debugger window reads them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ini.h"
#include "zirna/cli/commands.h"
#include "zirna/core/Images.h"
#include "zirna/core/Numbers.h"

namespace zirna::cli {

// An address in the debug radix (every character a digit), or hexadecimal
// after "0x"; nullopt when it is no such number or above 0xFFFF.
inline std::optional<std::uint16_t> ParseDebugAddress(std::string_view text, int radix) {
  const std::optional<std::uint32_t> value = ParseWholeNumber(text, radix, 0xFFFF);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

struct DebugArgs {
  std::filesystem::path dir = ".";
  int radix = kDefaultRadix;                  // --radix, else "zirna.ini" in dir
  std::optional<std::string_view> org;        // --org, read in the radix by the caller
  std::vector<std::string_view> positional;   // everything after the options
};

// Reads --help, --dir DIR, --radix N (decimal, 8-16) and, when takesOrg,
// --org ADDRESS; the first other argument ends the options. Returns the exit
// status when the command ends here (help shown or bad usage).
inline std::optional<int> ParseDebugArgs(const Args& args, std::string_view command, std::string_view help,
                                         bool takesOrg, DebugArgs& out) {
  std::optional<std::string_view> radixText;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const Option opt = SplitOption(args[i]);
    if (opt.name == "--help" || opt.name == "-h") {
      std::cout << help;
      return kExitOk;
    }
    if (opt.name == "--") {
      ++i;
      break;
    }
    const bool known = opt.name == "--dir" || opt.name == "--radix" || (takesOrg && opt.name == "--org");
    if (!known) {
      if (opt.name.substr(0, 2) == "--") return UsageError(command, "unknown option '" + std::string(opt.name) + "'");
      break;
    }
    std::string_view value;
    if (opt.value) value = *opt.value;
    else if (i + 1 < args.size()) value = args[++i];
    else return UsageError(command, std::string(opt.name) + " needs a value");
    if (value.empty()) return UsageError(command, std::string(opt.name) + " needs a value");
    if (opt.name == "--dir") out.dir = std::filesystem::path(std::string(value));
    else if (opt.name == "--radix") radixText = value;
    else out.org = value;
  }
  out.positional.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  if (!radixText) {
    out.radix = ReadDebugRadix(common::IniLoad(out.dir / kIniFileName));
    return std::nullopt;
  }
  const std::optional<std::uint64_t> radix = ParseNumber(*radixText, 99);
  if (!radix || *radix < kMinRadix || *radix > kMaxRadix)
    return UsageError(command, "the radix must be a decimal number from 8 to 16, not '" + std::string(*radixText) + "'");
  out.radix = static_cast<int>(*radix);
  return std::nullopt;
}

}  // namespace zirna::cli
