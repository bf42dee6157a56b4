// Save states on the core's machine, and through zirna-cli: a loaded state
// is the saved machine and runs on exactly as it does; N ticks, a save and M
// ticks in a new process give what N + M ticks in one run give (JSON state,
// "ram.bin", LCD picture) with keys held across the snapshot; files that
// are damaged, of another program, ROM image or RAM size leave the machine
// untouched (another ROM image unless accepted); no hostile file breaks the
// loader or the machine it loads.
#include "zirna/core/State.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include "zirna/core/Cpu.h"
#include "zirna/core/Images.h"
#include "zirna/core/RunLoop.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"

namespace zirna {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::RunTool;

// Resolved from the build's binary directory; Folder copies only the files that exist here, so a
// missing ROM or bitmap shows up as a load warning in Started rather than as a copy failure.
const fs::path kData = fs::path(POCKET_BIN_DIR) / ".." / "data" / "zirna";

class ZirnaState : public ::testing::Test {
 protected:
  // Every call needs a fresh name: copy_file with default options throws when the target file
  // already exists. The ini file is written only when text is given, so the plain folder runs with
  // the default settings.
  fs::path Folder(const std::string& name, const std::string& ini = "") {
    const fs::path dir = temp_ / name;
    fs::create_directories(dir);
    for (const char* file : {"rom.bin", "face.bmp", "digits.bmp"})
      if (fs::exists(kData / file)) fs::copy_file(kData / file, dir / file);
    if (!ini.empty()) testsupport::WriteText(dir / "zirna.ini", ini);
    return dir;
  }
  // The demo firmware, started as the program starts it.
  std::unique_ptr<Machine> Started(const fs::path& dir) {
    auto m = std::make_unique<Machine>();
    Settings settings;
    // Any loader warning fails the test here, so all machines the tests compare start from the
    // same complete folder contents.
    EXPECT_TRUE(LoadMachine(*m, settings, dir).warnings.empty());
    PowerOn(*m);
    return m;
  }
  // Ticks of the run loop at the default speed, counted as zirna-cli does.
  static void Ticks(Machine& m, RunCounters& c, int n) {
    // A new RunControl is made on each call; only the cycle budget is taken over from the counters
    // before the loop and handed back after it, so consecutive calls continue one budget instead
    // of each starting afresh.
    RunControl rc;
    StartRunControl(rc);
    rc.CycleBudget = c.cycleBudget;
    // RunTick charges the cost this step function returns against the budget; the step count and
    // total cost go into the counters, which SaveState stores and the tests compare.
    for (int i = 0; i < n; ++i) RunTick(m, rc, kDefaultCpuSpeed, [&] {
        const int cost = CpuStep(m);
        ++c.steps;
        c.cost += static_cast<std::uint64_t>(cost);
        return cost;
      });
    c.cycleBudget = rc.CycleBudget;
  }

  testsupport::TempDir temp_{"zirna_state"};
};

// The state is saved three ticks after PcKey was set, so the key is still held in the saved
// machine.
TEST_F(ZirnaState, LoadedStateIsTheMachineAndRunsOnTheSame) {
  const fs::path dir = Folder("m");
  auto saved = Started(dir);
  RunCounters savedRun;
  Ticks(*saved, savedRun, 120);
  saved->PcKey = 30;
  Ticks(*saved, savedRun, 3);
  const std::vector<std::uint8_t> file = SaveState(*saved, savedRun);

  auto loaded = Started(dir);
  RunCounters loadedRun;
  // Seven ticks of its own make the target differ from the saved machine, so the load has to
  // overwrite real state, not confirm an identical one.
  Ticks(*loaded, loadedRun, 7);
  const StateLoad load = LoadState(*loaded, loadedRun, file, false);
  ASSERT_TRUE(load.loaded) << load.message;
  EXPECT_TRUE(*saved == *loaded);
  EXPECT_EQ(savedRun, loadedRun);
  // Both machines get the same 80 further ticks, releasing the key after 30, so equality
  // afterwards shows that the loaded machine keeps matching, not only at the moment of loading.
  for (auto [m, run] : {std::pair{saved.get(), &savedRun}, std::pair{loaded.get(), &loadedRun}}) {
    Ticks(*m, *run, 30);
    m->PcKey = 0;
    Ticks(*m, *run, 50);
  }
  EXPECT_TRUE(*saved == *loaded);
  EXPECT_EQ(savedRun, loadedRun);
}

TEST_F(ZirnaState, RefusedFilesLeaveTheMachineAsItWas) {
  const fs::path dir = Folder("m");
  auto m = Started(dir);
  RunCounters run;
  Ticks(*m, run, 20);
  const std::vector<std::uint8_t> good = SaveState(*m, run);
  Ticks(*m, run, 5);
  const Machine before = *m;
  const RunCounters runBefore = run;

  std::vector<std::uint8_t> flipped = good;
  // One bit flipped without recomputing the stored checksum, so the damage must be caught before
  // any section is read.
  flipped[100] ^= 0x04;
  const std::vector<common::StateSection> none;
  struct Case {
    std::vector<std::uint8_t> file;
    std::string message;
  };
  const fs::path big = Folder("big", "[Settings]\nRamSize=0x4000\n");
  auto bigMachine = Started(big);
  // A file of another program, a truncated file, a flipped bit, an empty file of this program, and
  // a state of a machine with 0x4000 = 16384 bytes of RAM loaded into one with 2048; each is
  // refused even though other ROM images are allowed.
  const std::vector<Case> cases{
      {common::BuildStateFile("Kelvo", none), "This state was saved by Kelvo"},
      {std::vector<std::uint8_t>(good.begin(), good.begin() + 200), "The state file is damaged"},
      {flipped, "The state file is damaged"},
      {common::BuildStateFile(kStateProgram, none), "The state file is damaged"},
      {SaveState(*bigMachine, {}), "This state was saved with 16384 bytes of RAM; the settings give 2048"},
  };
  for (const Case& c : cases) {
    const StateLoad load = LoadState(*m, run, c.file, true);
    EXPECT_FALSE(load.loaded);
    EXPECT_EQ(load.message, c.message);
    EXPECT_TRUE(*m == before);
    EXPECT_EQ(run, runBefore);
  }

  // The copy differs from the saved machine only in one ROM byte, so only the ROM check can refuse
  // it.
  Machine other = before;
  other.Memory[0x40] ^= 0x01;  // another ROM image
  const Machine otherBefore = other;
  const StateLoad refused = LoadState(other, run, good, false);
  EXPECT_FALSE(refused.loaded);
  EXPECT_EQ(refused.message, "This state was saved with other ROM images");
  EXPECT_TRUE(other == otherBefore);
  const StateLoad accepted = LoadState(other, run, good, true);
  EXPECT_TRUE(accepted.loaded);
  EXPECT_TRUE(accepted.otherRoms);
  // Even when accepted, the file's ROM does not replace the byte changed in the machine's own
  // image.
  EXPECT_EQ(other.Memory[0x40], otherBefore.Memory[0x40]);  // the image stays the machine's
}

TEST_F(ZirnaState, HostileFilesNeverBreakTheLoaderOrTheMachine) {
  const fs::path dir = Folder("m");
  auto m = Started(dir);
  RunCounters run;
  Ticks(*m, run, 30);
  const std::vector<std::uint8_t> good = SaveState(*m, run);
  std::mt19937 rng(11);
  int loaded = 0, refused = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> bad = good;
    const int changes = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < changes; ++k) {
      // Mostly the header, the table and the small units before the RAM.
      const std::size_t at = (rng() % 4 == 0) ? 12 + rng() % (bad.size() - 12) : 12 + rng() % 200;
      bad[at] = static_cast<std::uint8_t>(rng());
    }
    // The checksum over everything from byte 12 on is recomputed and stored little-endian in bytes
    // 8 to 11, so damaged files pass the checksum and reach the parsing of their contents.
    const std::uint32_t crc = common::Crc32(std::span(bad).subspan(12));
    for (int i = 0; i < 4; ++i) bad[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
    Machine target = *m;
    RunCounters targetRun;
    const StateLoad load = LoadState(target, targetRun, bad, true);
    // A damaged file that is accepted must still leave a machine that can run.
    if (load.loaded) {
      ++loaded;
      Ticks(target, targetRun, 2);
    } else {
      ++refused;
      EXPECT_FALSE(load.message.empty());
    }
  }
  // Both counts must be positive, so the damage neither always leads to a refusal nor always goes
  // unnoticed.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> junk(rng() % 4096);
    for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
    // In half the rounds the junk starts with the first eight bytes of a real state, so the junk
    // rounds include files whose first eight bytes are those of a real state.
    if (round % 2 == 0 && junk.size() >= 8) std::copy_n(good.begin(), 8, junk.begin());
    EXPECT_FALSE(LoadState(*m, run, junk, true).loaded);
    // Any prefix of a good file, from empty up to one byte short, must be reported as damaged.
    EXPECT_EQ(LoadState(*m, run, std::span(good).first(rng() % good.size()), true).message,
              "The state file is damaged");
  }
}

// The first list is taken by value and returned with the second appended, so nested calls build an
// argument list without changing their inputs.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(ZirnaState, CliSplitRunEqualsStraightRun) {
  std::mt19937 rng(1617);
  for (int round = 0; round < 3; ++round) {
    // N and M each lie between 20 and 169 ticks.
    const unsigned n = 20 + rng() % 150, m = 20 + rng() % 150;
    // The firmware runs about 1000 steps a tick: a key held across the
    // snapshot, one before it and one after.
    const std::vector<std::string> keys{"--key", "30@" + std::to_string(n * 1000 - 700) + "+2000", "--key",
                                        "12@5000+900", "--key", "40@" + std::to_string((n + m / 2) * 1000) + "+500"};
    SCOPED_TRACE("N " + std::to_string(n) + ", M " + std::to_string(m));
    const fs::path straight = Folder("straight" + std::to_string(round));
    const fs::path split = Folder("split" + std::to_string(round));
    const std::string state = (split / "snap.state").string();
    // Only the runs that end at tick N + M write the JSON state, the LCD picture and the RAM file,
    // so the first half of the split run leaves nothing to compare.
    auto outputs = [](const fs::path& d) {
      return std::vector<std::string>{"--state", (d / "state.json").string(), "--lcd", (d / "lcd.png").string(),
                                      "--save"};
    };
    const auto one = RunTool("zirna-cli", Concat(Concat({"run", "--dir", straight.string(), "--ticks",
                                                         std::to_string(n + m)},
                                                        outputs(straight)),
                                                 keys));
    ASSERT_EQ(one.status, 0) << one.err;
    const auto first = RunTool("zirna-cli", Concat({"run", "--dir", split.string(), "--ticks", std::to_string(n),
                                                    "--save-state", state},
                                                   keys));
    ASSERT_EQ(first.status, 0) << first.err;
    const auto second = RunTool("zirna-cli", Concat(Concat({"run", "--dir", split.string(), "--load-state", state,
                                                            "--ticks", std::to_string(m)},
                                                           outputs(split)),
                                                    keys));
    ASSERT_EQ(second.status, 0) << second.err;
    for (const char* file : {"state.json", "lcd.png", "ram.bin"}) {
      // Checked as non-empty first, so two missing or empty outputs cannot pass as equal.
      EXPECT_FALSE(ReadBytes(straight / file).empty()) << file;
      EXPECT_TRUE(ReadBytes(straight / file) == ReadBytes(split / file)) << file;
    }
  }
}

TEST_F(ZirnaState, CliMessages) {
  const fs::path dir = Folder("m");
  const fs::path good = dir / "good.state";
  ASSERT_EQ(RunTool("zirna-cli", {"run", "--dir", dir.string(), "--ticks", "5", "--save-state", good.string()}).status,
            0);
  testsupport::WriteBytes(dir / "kelvo.state", common::BuildStateFile("Kelvo", {}));
  const auto wrong = RunTool("zirna-cli", {"run", "--dir", dir.string(), "--load-state", (dir / "kelvo.state").string()});
  // A refused state file ends the tool with exit status 1 and the loader's message on stderr.
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("This state was saved by Kelvo"), std::string::npos) << wrong.err;

  std::vector<std::uint8_t> rom = ReadBytes(dir / "rom.bin");
  // A changed ROM byte in the folder makes the saved state one of other ROM images; the tool loads
  // it anyway, exits with 0 and warns.
  rom[0x300] ^= 0x01;
  testsupport::WriteBytes(dir / "rom.bin", rom);
  const auto other = RunTool("zirna-cli", {"run", "--dir", dir.string(), "--load-state", good.string()});
  EXPECT_EQ(other.status, 0);
  EXPECT_NE(other.err.find("This state was saved with other ROM images; it is loaded all the same"),
            std::string::npos)
      << other.err;
}

}  // namespace
}  // namespace zirna
