/*
 * Shared helpers for the subcommands: splitting "--name=value" options, reporting usage errors
 * under the "zirna-cli" name, loading the machine from a folder, and checking that folder. The
 * helpers that find something to report print it to standard error themselves, so callers only act
 * on the value returned.
 */
#include <iostream>
#include <system_error>

#include "zirna/cli/commands.h"

namespace zirna::cli {

Option SplitOption(std::string_view arg) {
  const std::size_t eq = arg.find('=');
  // Only an argument starting with "--" that holds "=" is split, at the first "=": "--radix=8"
  // gives "--radix" and "8", while "-h", "--save" or "-x=1" keep no value.
  if (arg.substr(0, 2) != "--" || eq == std::string_view::npos) return {arg, std::nullopt};
  return {arg.substr(0, eq), arg.substr(eq + 1)};
}

int UsageError(std::string_view command, std::string_view message) {
  return common::cli::UsageError("zirna-cli " + std::string(command), message);
}

ImageLoad LoadFromDir(Machine& m, Settings& settings, const std::filesystem::path& dir) {
  ImageLoad load = LoadMachine(m, settings, dir);
  for (const std::string& w : load.warnings) std::cerr << w << "\n";
  for (const std::string& n : load.notices) std::cerr << n << "\n";
  return load;
}

std::optional<int> MissingDataFolder(std::string_view command, const std::filesystem::path& dir) {
  std::error_code ec;
  // The error_code overloads keep an unreadable path from throwing; any error counts as "not a
  // folder" here.
  if (std::filesystem::is_directory(dir, ec)) return std::nullopt;
  std::cerr << "zirna-cli " << command << ": the data folder " << dir.string()
            << (std::filesystem::exists(dir, ec) ? " is not a folder\n" : " does not exist\n");
  return kExitUsage;
}

}  // namespace zirna::cli
