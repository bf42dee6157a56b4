/*
 * Parses numbers and command-line arguments for the tools, and prints usage errors and the
 * version. ArgReader walks its own copy of the argument list, one call to Next at a time, while
 * the caller loops until Done. Each option is matched against the definitions by name or alias,
 * and its value is taken from the same word or from the following argument. AnswerVersion scans
 * argv by itself, so it can answer --version before any other parsing.
 */
#include "common/cli.h"

#include <iostream>

#include "common/version.h"

namespace common::cli {

std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max, bool ampH) {
  unsigned base = 10;
  // Hex needs a prefix and at least one digit after it: '0x', or '&H' when ampH is set. A bare
  // '0x' stays decimal and then fails on the x.
  if (text.size() > 2 && ((text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ||
                          (ampH && text[0] == '&' && (text[1] == 'h' || text[1] == 'H')))) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    // 99 marks a character that is no digit, and it fails any base.
    unsigned digit = 99;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    // This check keeps value*base+digit within max without overflowing. With max 255, '256' fails
    // at the 6 because 25 > (255-6)/10 = 24, while '255' passes because 25 is not above 25.
    // Checking digit > max first keeps max-digit from wrapping.
    if (digit >= base || digit > max || value > (max - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

ArgReader::ArgReader(std::vector<std::string> args, std::initializer_list<OptionDef> defs, bool optionsAnywhere)
    : args_(std::move(args)), defs_(defs), optionsAnywhere_(optionsAnywhere) {}

const OptionDef* ArgReader::Find(std::string_view name) const {
  for (const OptionDef& s : defs_)
    if (s.name == name || (!s.alias.empty() && s.alias == name)) return &s;
  return nullptr;
}

// Call only while Done is false, because the argument is read without a bounds check.
Arg ArgReader::Next() {
  const std::string& a = args_[next_++];
  if (!optionsEnded_ && a == "--") {
    optionsEnded_ = true;
    // '--' only switches to plain arguments and is never returned itself. With nothing after it,
    // the command line is an error.
    return Done() ? Arg{Arg::kError, {}, std::nullopt, "nothing after --"} : Next();
  }
  if (optionsEnded_ || a.size() < 2 || a[0] != '-') {
    // Without optionsAnywhere, the first plain argument ends option parsing, so any later '-x'
    // word is plain too. A lone '-' counts as plain.
    if (!optionsAnywhere_) optionsEnded_ = true;
    return {Arg::kPlain, {}, std::nullopt, a};
  }
  std::string_view name = a;
  std::optional<std::string> value;
  // Only a long '--name=value' is split. A short option containing '=' is looked up whole and so
  // is unknown.
  if (const std::size_t eq = name.find('='); name.substr(0, 2) == "--" && eq != std::string_view::npos) {
    value = std::string(name.substr(eq + 1));
    name = name.substr(0, eq);
  }
  const OptionDef* def = Find(name);
  if (def == nullptr) return {Arg::kError, {}, std::nullopt, "unknown option " + std::string(name)};
  switch (def->kind) {
    case OptionDef::kFlag:
      if (value) return {Arg::kError, {}, std::nullopt, std::string(name) + " takes no value"};
      break;
    case OptionDef::kValue:
      // A required value is taken from the next argument even when that argument starts with '-'.
      if (!value && !Done()) value = args_[next_++];
      if (!value) return {Arg::kError, {}, std::nullopt, std::string(name) + " needs a value"};
      break;
    case OptionDef::kOptionalValue: {
      // The next argument is the value unless it is another option.
      const bool nextIsValue = !Done() && (args_[next_].size() < 2 || args_[next_][0] != '-');
      if (!value && nextIsValue) value = args_[next_++];
      break;
    }
  }
  // The definition's own name is returned even when the alias was typed, so callers compare
  // against one spelling.
  return {Arg::kOption, def->name, std::move(value), {}};
}

int UsageError(std::string_view tool, std::string_view message, std::string_view usage) {
  std::cerr << tool << ": " << message << "\n";
  // With no usage text, a pointer to --help is printed instead. Either way, the usage exit code is
  // returned for main to pass on.
  if (usage.empty()) std::cerr << "Try '" << tool << " --help'.\n";
  else std::cerr << usage;
  return kExitUsage;
}

bool AnswerVersion(std::string_view tool, int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Arguments after '--' are plain, so a --version there is not answered.
    if (a == "--") return false;
    if (a == "--version") {
      std::cout << tool << " " << ProjectVersion() << "\n" << std::flush;
      return true;
    }
  }
  return false;
}

}  // namespace common::cli
