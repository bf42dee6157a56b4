#include <iostream>
#include <system_error>

#include "zirna/cli/commands.h"

namespace zirna::cli {

std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max) {
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    unsigned digit = 99;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    if (digit >= base || digit > max || value > (max - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

Option SplitOption(std::string_view arg) {
  const std::size_t eq = arg.find('=');
  if (arg.substr(0, 2) != "--" || eq == std::string_view::npos) return {arg, std::nullopt};
  return {arg.substr(0, eq), arg.substr(eq + 1)};
}

int UsageError(std::string_view command, std::string_view message) {
  std::cerr << "zirna-cli " << command << ": " << message << "\n"
            << "Try 'zirna-cli " << command << " --help'.\n";
  return kExitUsage;
}

ImageLoad LoadFromDir(Machine& m, Settings& settings, const std::filesystem::path& dir) {
  ImageLoad load = LoadMachine(m, settings, dir);
  for (const std::string& w : load.warnings) std::cerr << w << "\n";
  for (const std::string& n : load.notices) std::cerr << n << "\n";
  return load;
}

std::optional<int> MissingDataFolder(std::string_view command, const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return std::nullopt;
  std::cerr << "zirna-cli " << command << ": the data folder " << dir.string()
            << (std::filesystem::exists(dir, ec) ? " is not a folder\n" : " does not exist\n");
  return kExitUsage;
}

}  // namespace zirna::cli
