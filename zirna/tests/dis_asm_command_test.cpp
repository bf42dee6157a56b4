// zirna-cli dis and zirna-cli asm, run as a user would.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"

namespace zirna {
namespace {

using testsupport::RunTool;
using testsupport::TempDir;

// Binary mode writes the text byte for byte. The temporary stream closes at the end of the
// statement, so the file is complete before the tool runs.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A ROM with three instructions at 0x1000.
void WriteRom(const std::filesystem::path& dir) {
  // The image is 0x2000 zero bytes, with only the four words at 0x1000 set.
  std::string rom(0x2000, '\0');
  // These are octal instruction words; 012700 is 0x15C0, which the listing shows as "15C0" and, in
  // radix 10, as 05568.
  const std::uint16_t words[] = {012700, 000100, 005021, 000777};
  for (std::size_t i = 0; i < 4; ++i) {
    // Each word is stored low byte first, so 012700 becomes the bytes C0 15.
    rom[0x1000 + 2 * i] = static_cast<char>(words[i] & 0xFF);
    rom[0x1001 + 2 * i] = static_cast<char>(words[i] >> 8);
  }
  WriteFile(dir / "rom.bin", rom);
}

// Prepends "dis --dir <dir>", runs the tool, checks the exit status and splits stdout at each
// '\n'. Any text after the last newline is dropped.
std::vector<std::string> Dis(const TempDir& dir, std::vector<std::string> args, int expectedStatus = 0) {
  args.insert(args.begin(), {"dis", "--dir", dir.path().string()});
  const auto result = RunTool("zirna-cli", args);
  EXPECT_EQ(result.status, expectedStatus) << result.err;
  std::vector<std::string> lines;
  // end is only assigned inside the loop condition, before it is ever read.
  for (std::size_t start = 0, end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(result.out.substr(start, end - start));
  return lines;
}

TEST(ZirnaCliDis, ListsInstructionsAsTheDebuggerShowsThem) {
  TempDir dir("zirna_dis");
  WriteRom(dir.path());
  EXPECT_EQ(Dis(dir, {"1000", "3"}), (std::vector<std::string>{
                                         "1000: 15C0 0040       mov   #40,r0",
                                         "1004: 0A11            clr   (r1)+",
                                         "1006: 01FF            br    1006",
                                     }));
  EXPECT_EQ(Dis(dir, {"--radix", "8", "010000", "1"}),
            (std::vector<std::string>{"010000: 012700 000100         mov   #100,r0"}));
  // The I/O word at 0x0104 as the processor reads it after a reset.
  EXPECT_EQ(Dis(dir, {"0x104", "1"}), (std::vector<std::string>{"0104: 0500            blt   0106"}));
  // With no count the tool lists 16 instructions. 1001 is odd, so it is rounded down to 1000.
  EXPECT_EQ(Dis(dir, {"1001"}).size(), 16u);                         // default count, odd address rounded down
  EXPECT_EQ(Dis(dir, {"1001", "1"})[0].substr(0, 5), "1000:");
  // Starting at FFFC, only two lines fit before the 16-bit address space ends, although five were
  // asked for.
  EXPECT_EQ(Dis(dir, {"FFFC", "5"}).size(), 2u);                     // stops at the end of the address space
}

TEST(ZirnaCliDis, RadixFromTheSettingsFile) {
  TempDir dir("zirna_dis_ini");
  WriteRom(dir.path());
  WriteFile(dir.path() / "zirna.ini", "[Debugger]\nRadix=10\n");
  // With Radix=10, 4096 is the address 0x1000, and addresses and words print as five decimal
  // digits.
  EXPECT_EQ(Dis(dir, {"4096", "1"}), (std::vector<std::string>{"04096: 05568 00064        mov   #64,r0"}));
  // Radix=20 is not accepted, and the output falls back to four hex digits.
  WriteFile(dir.path() / "zirna.ini", "[Debugger]\nRadix=20\n");
  EXPECT_EQ(Dis(dir, {"1000", "1"})[0].substr(0, 5), "1000:");
}

TEST(ZirnaCliDis, BadUsage) {
  TempDir dir("zirna_dis_usage");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"12G4"}, {"10000"}, {"1000", "0"}, {"1000", "x"}, {"1000", "1", "2"}, {"--radix", "7", "0"},
           {"--radix"}, {"--frobnicate", "0"}}) {
    // Every usage error exits with status 2 and writes nothing to stdout.
    EXPECT_TRUE(Dis(dir, args, 2).empty());
  }
}

// out is the whole stdout. On status 1 it is the input echoed, a caret under the error column, and
// the message.
struct AsmCase {
  std::vector<std::string> args;
  int status;
  const char* out;
};

TEST(ZirnaCliAsm, WordsOrTheErrorPosition) {
  const AsmCase cases[] = {
      {{"--org", "2000", "--radix", "16", "mov 10,20"}, 0, "1DF7 E00C E01A\n"},
      {{"--org=2000", "--radix=16", "mov", "r0,r1"}, 0, "1001\n"},
      {{"--radix", "8", "--org", "20000", "mov #100,r0"}, 0, "012700 000100\n"},
      {{"--radix", "16", "   "}, 0, "\n"},
      {{"--org", "2000", "--radix", "16", "br 2102"}, 1, "br 2102\n       ^\nerror at position 8: branch target out of range\n"},
      {{"--radix", "16", "movr0,r1"}, 1, "movr0,r1\n   ^\nerror at position 4: a blank must follow the instruction name\n"},
      {{"--radix", "16", "mov\tr0,r1"}, 1, "mov\tr0,r1\n   ^\nerror at position 4: a blank must follow the instruction name\n"},
  };
  for (const AsmCase& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "asm");
    const auto result = RunTool("zirna-cli", args);
    // args.back() holds the source text, so it names the failing row.
    EXPECT_EQ(result.status, c.status) << c.args.back();
    EXPECT_EQ(result.out, c.out) << c.args.back();
  }
}

TEST(ZirnaCliAsm, RadixFromTheSettingsFileAndBadUsage) {
  TempDir dir("zirna_asm_cli");
  WriteFile(dir.path() / "zirna.ini", "[Debugger]\nRadix=8\n");
  // No --radix is given, so Radix=8 comes from zirna.ini; a branch to its own address assembles to
  // 000777.
  auto result = RunTool("zirna-cli", {"asm", "--dir", dir.path().string(), "--org", "20000", "br 20000"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "000777\n");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"asm"}, {"asm", "--radix", "5", "nop"}, {"asm", "--org", "ZZ", "nop"}, {"asm", "--org", "10000", "nop"},
           {"asm", "--bogus", "nop"}, {"asm", "--org"}}) {
    // Usage errors give status 2, which keeps them apart from assembly errors at status 1.
    EXPECT_EQ(RunTool("zirna-cli", args).status, 2) << args.back();
  }
}

}  // namespace
}  // namespace zirna
