// zirna-cli: one executable, one function per subcommand (run_command.cpp,
// dis_command.cpp, ...), dispatched by name from main.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cli.h"
#include "zirna/core/Def.h"
#include "zirna/core/Images.h"

namespace zirna::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The arguments after the subcommand's name.
using Args = std::vector<std::string_view>;

int RunCommand(const Args& args);
int DisCommand(const Args& args);
int AsmCommand(const Args& args);

// ---- helpers shared by the subcommands (cli_common.cpp) ----

// A non-negative integer: decimal, or hexadecimal after "0x"/"0X". nullopt
// when text is not such a number or exceeds max.
using common::cli::ParseNumber;

// Splits "--name=value" into name and value; other arguments pass unchanged
// with no value.
struct Option {
  std::string_view name;
  std::optional<std::string_view> value;
};
Option SplitOption(std::string_view arg);

// Prints "zirna-cli COMMAND: message" and a pointer to the help on standard
// error; returns kExitUsage.
int UsageError(std::string_view command, std::string_view message);

// Loads the machine from dir as the program's start does: "zirna.ini",
// "rom.bin", "ram.bin"; warnings, then notices, go to standard error.
ImageLoad LoadFromDir(Machine& m, Settings& settings, const std::filesystem::path& dir);

// A data folder that is not there is an error, not a blank machine: prints
// it and returns kExitUsage; nothing when dir is a folder.
std::optional<int> MissingDataFolder(std::string_view command, const std::filesystem::path& dir);

}  // namespace zirna::cli
