/*
 * Runs AsmCommand and DisCommand in the same process and checks both the exit status and the exact
 * text each one prints. Capture sends std::cout and std::cerr into string streams for a single
 * call, then puts the old buffers back. The asm cases cover several origin notations, the wide
 * region and a line that is rejected with a caret. The dis cases write ROM images to a temporary
 * directory, list instructions from them, and expect status 2 for bad arguments.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "kelvo/cli/dis_asm_commands.h"

namespace kelvo::cli {
namespace {

struct Output {
  int status;
  std::string out, err;
};

template <class Command>
Output Capture(Command command, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  auto* oldOut = std::cout.rdbuf(out.rdbuf());
  auto* oldErr = std::cerr.rdbuf(err.rdbuf());
  // The old buffers are put back only when the command returns, so a command that throws would
  // leave both streams redirected.
  const int status = command(args);
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  return {status, out.str(), err.str()};
}

TEST(CliAsm, PrintsBytesOrTheErrorPosition) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  // --org accepts decimal, 0x or &H. A missing line, a missing --org value or an origin above
  // 0xFFFF gives status 2. The jump to &h1081 from 0x1000 is rejected with status 1, and nothing
  // is printed to standard output.
  const std::vector<Case> cases = {
      {{"--org", "0x1000", "jp", "nc,&h1234"}, 0, "31 34 12\n"},
      {{"--org", "&H400", "--wide", "jp &h1234"}, 0, "37 34 12 12\n"},
      {{"--org", "4096", "jr &h1005"}, 0, "B7 04\n"},
      {{"; nothing"}, 0, "\n"},
      {{"--org", "0x1000", "jr &h1081"}, 1, ""},
      {{}, 2, ""},
      {{"--org", "0x10000", "nop"}, 2, ""},
      {{"--org"}, 2, ""},
  };
  for (const Case& c : cases) {
    const Output o = Capture(AsmCommand, c.args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(o.out, c.out);
  }
  const Output o = Capture(AsmCommand, {"--org", "0x1000", "jr &h1081"});
  // Positions count from 1, so position 10 puts the caret after nine spaces under the line.
  EXPECT_NE(o.err.find("error at position 10\njr &h1081\n         ^\n"), std::string::npos) << o.err;
}

TEST(CliDis, ListsInstructionsOfTheLoadedImages) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "kelvo_cli_dis_test";
  fs::create_directories(dir);
  {
    // The byte at offset 0x10000 of rom1 is listed at address &H20000 (bank 2, address 0), and the
    // code at offset 0x1000 is listed at 0x1000.
    std::vector<char> rom1(0x20000, static_cast<char>(0xFF));
    const unsigned char code[] = {0x02, 0x65, 0x07, 0x37, 0x34, 0x12, 0xF7};
    std::copy(std::begin(code), std::end(code), rom1.begin() + 0x1000);
    rom1[0x10000] = static_cast<char>(0xF8);  // bank 2, address 0
    std::ofstream(dir / "rom1.bin", std::ios::binary).write(rom1.data(), static_cast<std::streamsize>(rom1.size()));
    // The 6144 bytes of rom0 are 0x0C00 two-byte addresses of the wide region. F8 00 takes up one
    // address, so the next instruction, FF FF, is listed at 00001.
    std::vector<char> rom0(6144, static_cast<char>(0xFF));
    rom0[0] = static_cast<char>(0xF8);
    rom0[1] = 0x00;
    std::ofstream(dir / "rom0.bin", std::ios::binary).write(rom0.data(), static_cast<std::streamsize>(rom0.size()));
  }
  // The arguments are a start address and the number of instructions to list.
  Output o = Capture(DisCommand, {"--dir", dir.string(), "0x1000", "3"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "01000: 02 65 07      ld    $5,$7\n"
            "01003: 37 34 12      jp    &H1234\n"
            "01006: F7            rtn\n");
  o = Capture(DisCommand, {"--dir", dir.string(), "0", "2"});
  EXPECT_EQ(o.out,
            "00000: F8 00         nop\n"
            "00001: FF FF         trp\n");
  o = Capture(DisCommand, {"--dir", dir.string(), "&H20000", "1"});
  EXPECT_EQ(o.out, "20000: F8            nop\n");

  // Each of these must give status 2: no address, address 0x40000, a count of 0, --dir without a
  // value, a directory that does not exist, and an unknown option.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {}, {"0x40000"}, {"1", "0"}, {"--dir"}, {"--dir", (dir / "none").string(), "0"}, {"--x", "0"}}) {
    EXPECT_EQ(Capture(DisCommand, bad).status, 2) << (bad.empty() ? "" : bad[0]);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kelvo::cli
