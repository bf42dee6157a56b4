// The subcommands of kelvo-cli. Each takes the arguments after its name and
// returns the process exit status (0 ok, 1 failure, 2 bad usage).
#pragma once

#include <string>
#include <vector>

#include "common/cli.h"

namespace kelvo::cli {

using common::cli::ParseCliNumber;

// kelvo-cli run: loads the machine's files, runs it headless, reports.
int RunCommand(const std::vector<std::string>& args);

}  // namespace kelvo::cli
