// What the command-line tools share (Qt-free): numbers as typed on a command
// line, and one way of reading options and reporting bad usage.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// A non-negative whole number: decimal, or hexadecimal after "0x" ("0X")
// and, with ampH, after "&H" ("&h", Kelvo's notation). nullopt when text is
// no such number or its value is above max.
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max, bool ampH = false);

// The same with "&H" allowed, in the form the Kelvo tools use; false when
// text is malformed or above max.
inline bool ParseCliNumber(const std::string& text, unsigned long max, unsigned long& value) {
  const std::optional<std::uint64_t> v = ParseNumber(text, max, true);
  if (!v) return false;
  value = static_cast<unsigned long>(*v);
  return true;
}

// ---- options -------------------------------------------------------------
//
// One convention for every tool: "--name value" or "--name=value"; "--"
// ends the options; an option the tool does not know is "unknown option X"
// (exit status 2); a value missing is "X needs a value"; usage and errors go
// to standard error, the help asked for to standard output.

struct OptionDef {
  enum Kind { kFlag, kValue, kOptionalValue };
  std::string_view name;        // "--dir", "-o"
  Kind kind = kFlag;
  std::string_view alias = {};  // another spelling ("--output")
};

// One argument as read: an option (by its definition's name, with its value), a
// plain argument, or what is wrong.
struct Arg {
  enum Kind { kOption, kPlain, kError } kind = kPlain;
  std::string_view name;             // the definition's name
  std::optional<std::string> value;  // the option's value, if any
  std::string text;                  // the plain argument, or the error message
};

class ArgReader {
 public:
  // With optionsAnywhere false the first plain argument ends the options
  // (for commands whose last argument is free text, such as a line of
  // assembly).
  ArgReader(std::vector<std::string> args, std::initializer_list<OptionDef> defs, bool optionsAnywhere = true);

  bool Done() const { return next_ >= args_.size(); }
  Arg Next();

 private:
  const OptionDef* Find(std::string_view name) const;

  std::vector<std::string> args_;
  std::vector<OptionDef> defs_;
  bool optionsAnywhere_;
  bool optionsEnded_ = false;
  std::size_t next_ = 0;
};

// "TOOL: MESSAGE" on standard error, then usage there when given, else a
// line pointing at the help; returns kExitUsage.
int UsageError(std::string_view tool, std::string_view message, std::string_view usage = {});

// Every executable answers "--version" the same way, before anything else
// (a desktop program before it looks for a display): when one of the
// arguments before a "--" is "--version", prints "TOOL VERSION" on standard
// output and returns true, and the caller ends with kExitOk.
bool AnswerVersion(std::string_view tool, int argc, const char* const* argv);

}  // namespace common::cli
