// kelvo-asm and kelvo-cli follow the tools' one convention: an unknown
// option is "unknown option X" with exit status 2 and the usage on standard
// error; help goes to standard output; a listing goes to a file or, with
// "--list" alone or "--list -", to standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"

namespace {

using testsupport::RunTool;

TEST(KelvoTools, UnknownOptionsHelpAndHints) {
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    int status;
    const char* err;  // a part of standard error
    const char* out;  // a part of standard output
  };
  const Case cases[] = {
      {"kelvo-asm", {"--bogus"}, 2, "kelvo-asm: unknown option --bogus\nusage: kelvo-asm", ""},
      {"kelvo-asm", {"--help"}, 0, "", "usage: kelvo-asm"},
      {"kelvo-cli", {"run", "--bogus"}, 2, "kelvo-cli run: unknown option --bogus", ""},
      {"kelvo-cli", {"run", "--steps"}, 2, "--steps needs a value", ""},
      {"kelvo-cli", {"asm", "--radix", "7", "nop"}, 2, "kelvo-cli asm: unknown option --radix", ""},
      {"kelvo-cli", {"asm", "ld $1,0x83"}, 1, "write &H83, not 0x83", ""},
      {"kelvo-cli", {"dis", "--bogus"}, 2, "kelvo-cli dis: unknown option --bogus", ""},
      {"kelvo-cli", {"dis", "--help"}, 0, "", "usage: kelvo-cli dis"},
  };
  for (const Case& c : cases) {
    const testsupport::ToolResult r = RunTool(c.tool, c.args);
    SCOPED_TRACE(std::string(c.tool) + " " + (c.args.empty() ? "" : c.args[0]));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    if (c.status == 2) {
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
  }
  // The run command's help speaks of seconds, not of the program's variables.
  const testsupport::ToolResult help = RunTool("kelvo-cli", {"run", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.find("TicksPerSecond"), std::string::npos) << help.out;
}

TEST(KelvoTools, ListingToAFileOrStandardOutput) {
  testsupport::TempDir dir("kelvo_asm_list");
  testsupport::WriteText(dir / "p.s", "  org &h16000\nhere: jr here\n");
  const std::string source = (dir / "p.s").string(), image = (dir / "ram0.bin").string();
  const testsupport::ToolResult toFile = RunTool("kelvo-asm", {source, "-o", image, "--list", (dir / "p.lst").string()});
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  const std::string listing = testsupport::ReadText(dir / "p.lst");
  EXPECT_NE(listing.find("16000  B7 81"), std::string::npos) << listing;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{source, "-o", image, "--list"}, {source, "--list", "-", "-o", image},
        {"--list", "--output", image, source}}) {
    const testsupport::ToolResult r = RunTool("kelvo-asm", args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, listing);
  }
}

}  // namespace
