// kelvo-cli run --save-state / --load-state, end to end, on the demo
// firmware: N ticks, a save, then M ticks in a new process from the state
// leave exactly what N + M ticks in one run leave (JSON state, saved RAM and
// register files, LCD picture, every byte the machine sent), with keys held
// across the snapshot and a serial file flowing into the machine (and its
// echo and XON/XOFF flowing out) while it is taken. And the tool's messages
// for states it cannot or should not load.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/state_file.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::RunTool;

const fs::path kData = fs::path(POCKET_BIN_DIR) / ".." / "data" / "kelvo";

class KelvoCliState : public ::testing::Test {
 protected:
  // A machine folder with the demo firmware and its font.
  fs::path Folder(const std::string& name) {
    const fs::path dir = temp_ / name;
    fs::create_directories(dir);
    for (const char* file : {"rom0.bin", "rom1.bin", "charset.bin"}) fs::copy_file(kData / file, dir / file);
    return dir;
  }

  // What a run left behind.
  struct Result {
    std::vector<std::uint8_t> json, png, ram, registers;
  };
  Result Collect(const fs::path& dir) {
    return {ReadBytes(dir / "state.json"), ReadBytes(dir / "lcd.png"), ReadBytes(dir / "ram0.bin"),
            ReadBytes(dir / "register.bin")};
  }

  testsupport::TempDir temp_{"kelvo_cli_state"};
};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(KelvoCliState, SplitRunEqualsStraightRun) {
  // Text for the serial port: long enough to fill the firmware's receive
  // queue (XOFF, then XON) and to be in flight at every snapshot.
  std::string text;
  for (int i = 0; text.size() < 1200; ++i) text += "line " + std::to_string(i) + " of the serial file\r\n";
  const fs::path in = temp_ / "in.txt";
  testsupport::WriteText(in, text);

  std::mt19937 rng(1616);
  for (int round = 0; round < 3; ++round) {
    const unsigned n = 30 + rng() % 250, m = 30 + rng() % 250;
    // One key pressed before the snapshot and let go after it, one pressed
    // and let go on either side, one after.
    const std::vector<std::string> common{
        "--key", "40@" + std::to_string(n - 5) + "+20", "--key", "12@3+4", "--key",
        "20@" + std::to_string(n + m / 2) + "+3", "--serial-in", in.string(), "--char-delay",
        std::to_string(round % 2)};
    SCOPED_TRACE("N " + std::to_string(n) + ", M " + std::to_string(m));
    const fs::path straight = Folder("straight" + std::to_string(round));
    const fs::path split = Folder("split" + std::to_string(round));
    const fs::path state = split / "snap.state";

    auto one = RunTool("kelvo-cli", Concat({"run", "--dir", straight.string(), "--ticks", std::to_string(n + m),
                                            "--state", (straight / "state.json").string(), "--lcd",
                                            (straight / "lcd.png").string(), "--save", "--serial-out",
                                            (straight / "out").string()},
                                           common));
    ASSERT_EQ(one.status, 0) << one.err;
    auto first = RunTool("kelvo-cli", Concat({"run", "--dir", split.string(), "--ticks", std::to_string(n),
                                              "--save-state", state.string(), "--serial-out",
                                              (split / "out1").string()},
                                             common));
    ASSERT_EQ(first.status, 0) << first.err;
    auto second = RunTool("kelvo-cli", Concat({"run", "--dir", split.string(), "--load-state", state.string(),
                                               "--ticks", std::to_string(m), "--state",
                                               (split / "state.json").string(), "--lcd",
                                               (split / "lcd.png").string(), "--save", "--serial-out",
                                               (split / "out2").string()},
                                              common));
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "");

    const Result a = Collect(straight), b = Collect(split);
    EXPECT_FALSE(a.json.empty());
    EXPECT_EQ(std::string(a.json.begin(), a.json.end()), std::string(b.json.begin(), b.json.end()));
    EXPECT_TRUE(a.png == b.png);
    EXPECT_TRUE(a.ram == b.ram);
    EXPECT_TRUE(a.registers == b.registers);
    std::vector<std::uint8_t> out = ReadBytes(split / "out1"), out2 = ReadBytes(split / "out2");
    out.insert(out.end(), out2.begin(), out2.end());
    EXPECT_FALSE(out2.empty());
    EXPECT_TRUE(ReadBytes(straight / "out") == out);
  }
}

TEST_F(KelvoCliState, StatesThatCannotOrShouldNotBeLoaded) {
  const fs::path dir = Folder("m");
  const fs::path good = dir / "good.state";
  ASSERT_EQ(RunTool("kelvo-cli", {"run", "--dir", dir.string(), "--ticks", "20", "--save-state", good.string()}).status,
            0);
  const std::vector<std::uint8_t> bytes = ReadBytes(good);
  testsupport::WriteBytes(dir / "zirna.state", common::BuildStateFile("Zirna", {}));
  testsupport::WriteBytes(dir / "cut.state", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 3));

  struct Case {
    const char* file;
    const char* message;
  };
  for (const Case c : {Case{"zirna.state", "This state was saved by Zirna"},
                       Case{"cut.state", "The state file is damaged"},
                       Case{"none.state", "Failed to load the file none.state\nnone.state: missing"}}) {
    const auto r = RunTool("kelvo-cli", {"run", "--dir", dir.string(), "--load-state", (dir / c.file).string(),
                                         "--ticks", "1", "--save-state", (dir / "after.state").string()});
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "after.state"));
  }

  // Other ROM images: loaded, with the notice.
  std::vector<std::uint8_t> rom1 = ReadBytes(dir / "rom1.bin");
  rom1[0x2000] ^= 0x01;
  testsupport::WriteBytes(dir / "rom1.bin", rom1);
  const auto other = RunTool("kelvo-cli", {"run", "--dir", dir.string(), "--load-state", good.string()});
  EXPECT_EQ(other.status, 0);
  EXPECT_NE(other.err.find("This state was saved with other ROM images; it is loaded all the same"),
            std::string::npos)
      << other.err;
}

}  // namespace
