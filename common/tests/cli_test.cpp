/*
 * Tests the shared command-line helpers: number parsing with its prefixes and limit, the option
 * reader's rules for flags, values and the end of options, and the --version answer.
 */
#include "common/cli.h"
#include "common/version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace common::cli;

TEST(CliNumber, DecimalHexadecimalAndLimits) {
  struct Case {
    const char* text;
    std::uint64_t max;
    bool ampH;
    std::optional<std::uint64_t> value;
  };
  // The limit is inclusive, and &H works only with ampH. A prefix with no digits, a sign or
  // trailing characters fails, and one past UINT64_MAX overflows.
  const Case cases[] = {
      {"123", 1000, false, 123},   {"0x1F", 1000, false, 31}, {"0X1f", 1000, false, 31}, {"&H1F", 1000, true, 31},
      {"&h1f", 1000, true, 31},    {"&H1F", 1000, false, {}}, {"1001", 1000, false, {}}, {"0x", 1000, false, {}},
      {"", 1000, false, {}},       {"12x", 1000, false, {}},  {"-3", 1000, false, {}},
      {"18446744073709551615", UINT64_MAX, false, UINT64_MAX}, {"18446744073709551616", UINT64_MAX, false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNumber(c.text, c.max, c.ampH), c.value) << c.text;
}

// Reads every argument and writes what came out, one word each.
std::vector<std::string> Read(std::vector<std::string> args, bool optionsAnywhere = true) {
  // -h is a flag also written --help, --dir needs a value, and --list takes a value only when one
  // is given.
  ArgReader reader(std::move(args),
                   {{"-h", OptionDef::kFlag, "--help"}, {"--dir", OptionDef::kValue}, {"--list", OptionDef::kOptionalValue}},
                   optionsAnywhere);
  std::vector<std::string> out;
  while (!reader.Done()) {
    const Arg a = reader.Next();
    if (a.kind == Arg::kError) out.push_back("error: " + a.text);
    else if (a.kind == Arg::kPlain) out.push_back("plain " + a.text);
    else out.push_back(std::string(a.name) + (a.value ? "=" + *a.value : ""));
  }
  return out;
}

TEST(CliOptions, OneConventionForEveryTool) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Read({"--dir", "d", "x", "--dir=e"}), (V{"--dir=d", "plain x", "--dir=e"}));
  // The alias is reported under the first name, -h.
  EXPECT_EQ(Read({"--help", "-h"}), (V{"-h", "-h"}));
  EXPECT_EQ(Read({"--bogus", "x"}), (V{"error: unknown option --bogus", "plain x"}));
  EXPECT_EQ(Read({"--dir"}), (V{"error: --dir needs a value"}));
  EXPECT_EQ(Read({"--dir", "-"}), (V{"--dir=-"}));  // a value may look like an option
  EXPECT_EQ(Read({"--help=1"}), (V{"error: --help takes no value"}));
  // An optional value is taken unless another option follows.
  EXPECT_EQ(Read({"--list", "f", "--list", "--dir", "d", "--list"}), (V{"--list=f", "--list", "--dir=d", "--list"}));
  // "--" ends the options; without optionsAnywhere, so does the first plain word.
  EXPECT_EQ(Read({"--", "--dir", "-h"}), (V{"plain --dir", "plain -h"}));
  EXPECT_EQ(Read({"x", "--dir", "d"}, false), (V{"plain x", "plain --dir", "plain d"}));
}

TEST(CliVersion, AnswersVersionBeforeTheEndOfOptionsOnly) {
  struct Case {
    std::vector<const char*> argv;
    bool answered;
  };
  const Case cases[] = {
      {{"tool", "--version"}, true},
      {{"tool", "run", "--dir", "x", "--version"}, true},
      {{"tool", "--", "--version"}, false},
      {{"tool", "--versions"}, false},
      {{"tool"}, false},
  };
  // Standard output is captured around each call. Only an answered --version prints, as the tool
  // name and ProjectVersion on one line. It still counts after other options, but not after -- or
  // inside a longer word.
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    const bool answered = AnswerVersion("tool", static_cast<int>(c.argv.size()), c.argv.data());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(answered, c.answered) << c.argv.back();
    EXPECT_EQ(out, c.answered ? "tool " + std::string(common::ProjectVersion()) + "\n" : "");
  }
}
