// The "dis" and "asm" subcommands of kelvo-cli.
#pragma once

#include <string>
#include <vector>

namespace kelvo::cli {

// kelvo-cli dis [--dir DIR] ADDRESS [COUNT]
int DisCommand(const std::vector<std::string>& args);
// kelvo-cli asm [--org ADDRESS] [--wide] LINE
int AsmCommand(const std::vector<std::string>& args);

// A number as typed on the command line: 0x1F or &H1F hexadecimal, else
// decimal. nullopt-like false when malformed or above max.
bool ParseCliNumber(const std::string& text, unsigned long max, unsigned long& value);

}  // namespace kelvo::cli
