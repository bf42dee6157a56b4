// The "dis" and "asm" subcommands of kelvo-cli.
#pragma once

#include <string>
#include <vector>

#include "common/cli.h"

namespace kelvo::cli {

using common::cli::ParseCliNumber;

// kelvo-cli dis [--dir DIR] ADDRESS [COUNT]
int DisCommand(const std::vector<std::string>& args);
// kelvo-cli asm [--org ADDRESS] [--wide] LINE
int AsmCommand(const std::vector<std::string>& args);

}  // namespace kelvo::cli
