#include <iostream>

#include "zirna/cli/commands.h"

namespace zirna::cli {

Option SplitOption(std::string_view arg) {
  const std::size_t eq = arg.find('=');
  if (arg.substr(0, 2) != "--" || eq == std::string_view::npos) return {arg, std::nullopt};
  return {arg.substr(0, eq), arg.substr(eq + 1)};
}

int UsageError(std::string_view command, std::string_view message) {
  return common::cli::UsageError("zirna-cli " + std::string(command), message);
}

ImageLoad LoadFromDir(Machine& m, Settings& settings, const std::filesystem::path& dir) {
  ImageLoad load = LoadMachine(m, settings, dir);
  for (const std::string& w : load.warnings) std::cerr << w << "\n";
  return load;
}

}  // namespace zirna::cli
