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
#include "zirna/debug/Numbers.h"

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
  std::optional<std::string> org;             // --org, read in the radix by the caller
  std::vector<std::string> positional;        // everything after the options
};

// Reads --help, --dir DIR, --radix N (decimal, 8-16) and, when takesOrg,
// --org ADDRESS; the first other argument ends the options. Returns the exit
// status when the command ends here (help shown or bad usage).
inline std::optional<int> ParseDebugArgs(const Args& args, std::string_view command, std::string_view help,
                                         bool takesOrg, DebugArgs& out) {
  std::optional<std::string> radixText;
  using common::cli::OptionDef;
  common::cli::ArgReader reader({args.begin(), args.end()},
                                {{"-h", OptionDef::kFlag, "--help"}, {"--dir", OptionDef::kValue},
                                 {"--radix", OptionDef::kValue}, {"--org", OptionDef::kValue}},
                                false);
  while (!reader.Done()) {
    const common::cli::Arg a = reader.Next();
    if (a.kind == common::cli::Arg::kError) return UsageError(command, a.text);
    if (a.kind == common::cli::Arg::kPlain) {
      out.positional.push_back(a.text);
      continue;
    }
    if (a.name == "-h") {
      std::cout << help;
      return kExitOk;
    }
    if (a.name == "--org" && !takesOrg) return UsageError(command, "unknown option --org");
    if (a.value->empty()) return UsageError(command, std::string(a.name) + " needs a value");
    if (a.name == "--dir") out.dir = std::filesystem::path(*a.value);
    else if (a.name == "--radix") radixText = *a.value;
    else out.org = *a.value;
  }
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
