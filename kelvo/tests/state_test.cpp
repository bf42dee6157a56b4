// Save states on the core's machine: a state loaded into a fresh machine
// started from the same files is the saved machine, unit by unit, and runs
// on exactly as the saved one does; a file that is damaged, of another
// program or of other ROM images leaves the machine untouched (the last one
// unless accepted); and no file, however hostile, breaks the loader or the
// machine it loads.
#include "kelvo/core/State.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include "kelvo/core/Def.h"
#include "kelvo/core/Keyboard.h"
#include "kelvo/core/Machine.h"
#include "kelvo/core/RunSlice.h"
#include "testsupport/temp_dir.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(POCKET_BIN_DIR) / ".." / "data" / "kelvo";

// The demo firmware, started as the program starts it.
std::unique_ptr<Machine> Started() {
  auto m = std::make_unique<Machine>();
  EXPECT_TRUE(MachineLoadFiles(*m, kData).empty());
  MachineStart(*m);
  return m;
}

void Ticks(Machine& m, int n) {
  for (int i = 0; i < n; ++i) {
    RunTick(m);
    if (m.run.ticksRun % static_cast<std::uint64_t>(m.run.TicksPerSecond) == 0) OnSecTimer(m);
  }
}

// Every unit a state holds, compared field by field.
void ExpectSameMachine(const Machine& a, const Machine& b) {
  EXPECT_TRUE(a.cpu == b.cpu);
  EXPECT_TRUE(a.mem == b.mem);
  EXPECT_TRUE(a.port == b.port);
  EXPECT_TRUE(a.lcd == b.lcd);
  EXPECT_TRUE(a.keys == b.keys);
  EXPECT_EQ(a.line.CharDelay, b.line.CharDelay);
  EXPECT_TRUE(a.run == b.run);
}

TEST(KelvoState, LoadedStateIsTheMachineAndRunsOnTheSame) {
  auto saved = Started();
  Ticks(*saved, 150);
  PressKey(*saved, common::KeySource::Script, 40);
  Ticks(*saved, 7);
  LcdRender(saved->lcd);
  const std::vector<std::uint8_t> file = SaveState(*saved);

  auto loaded = Started();
  Ticks(*loaded, 3);  // a machine elsewhere: the state replaces all of it
  const StateLoad load = LoadState(*loaded, file, false);
  ASSERT_TRUE(load.loaded) << load.message;
  EXPECT_FALSE(load.otherRoms);
  ExpectSameMachine(*saved, *loaded);

  for (Machine* m : {saved.get(), loaded.get()}) {
    Ticks(*m, 20);
    ReleaseKey(*m, common::KeySource::Script, 40);
    Ticks(*m, 130);
    LcdRender(m->lcd);
  }
  ExpectSameMachine(*saved, *loaded);
  EXPECT_EQ(SaveState(*saved), SaveState(*loaded));
}

TEST(KelvoState, RefusedFilesLeaveTheMachineAsItWas) {
  auto m = Started();
  Ticks(*m, 40);
  const std::vector<std::uint8_t> good = SaveState(*m);
  Ticks(*m, 5);
  const std::vector<std::uint8_t> before = SaveState(*m);

  const std::vector<common::StateSection> none;
  struct Case {
    std::vector<std::uint8_t> file;
    std::string message;
  };
  std::vector<std::uint8_t> flipped = good;
  flipped[good.size() / 2] ^= 0x10;
  const std::vector<Case> cases{
      {common::BuildStateFile("Zirna", none), "This state was saved by Zirna"},
      {std::vector<std::uint8_t>(good.begin(), good.end() - 1), "The state file is damaged"},
      {flipped, "The state file is damaged"},
      {common::BuildStateFile(kStateProgram, none), "The state file is damaged"},  // no units
      {{}, "The state file is damaged"},
  };
  for (const Case& c : cases) {
    const StateLoad load = LoadState(*m, c.file, true);
    EXPECT_FALSE(load.loaded);
    EXPECT_EQ(load.message, c.message);
    EXPECT_EQ(SaveState(*m), before);
  }

  // Other ROM images: refused unless accepted, then loaded with the notice.
  auto other = Started();
  RegionImage(*other, 1)[0x100] ^= 0xFF;
  const std::vector<std::uint8_t> otherBefore = SaveState(*other);
  const StateLoad refused = LoadState(*other, good, false);
  EXPECT_FALSE(refused.loaded);
  EXPECT_TRUE(refused.otherRoms);
  EXPECT_EQ(refused.message, "This state was saved with other ROM images");
  EXPECT_EQ(SaveState(*other), otherBefore);
  const StateLoad accepted = LoadState(*other, good, true);
  EXPECT_TRUE(accepted.loaded);
  EXPECT_TRUE(accepted.otherRoms);
  // Everything but the images is the state's; the images stay the machine's.
  auto same = Started();
  ASSERT_TRUE(LoadState(*same, good, false).loaded);
  EXPECT_TRUE(same->cpu == other->cpu);
  EXPECT_TRUE(same->lcd == other->lcd);
  EXPECT_NE(RegionImage(*same, 1)[0x100], RegionImage(*other, 1)[0x100]);
}

// Resealed files: random bytes of a good state changed and the checksum made
// right again, so that every value check of the loader is tried. The loader
// refuses or loads; a loaded machine must run (the sanitizer build checks
// every access). Cut and random files must be refused.
TEST(KelvoState, HostileFilesNeverBreakTheLoaderOrTheMachine) {
  auto m = Started();
  Ticks(*m, 60);
  const std::vector<std::uint8_t> good = SaveState(*m);
  std::mt19937 rng(16);
  int loaded = 0, refused = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> bad = good;
    const int changes = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < changes; ++k) {
      // Mostly the small units after the RAM, where the values with ranges
      // are.
      const std::size_t at = (rng() % 4 == 0) ? 12 + rng() % (bad.size() - 12)
                                               : bad.size() - 1 - rng() % std::min<std::size_t>(3000, bad.size() - 12);
      bad[at] = static_cast<std::uint8_t>(rng());
    }
    const std::uint32_t crc = common::Crc32(std::span(bad).subspan(12));
    for (int i = 0; i < 4; ++i) bad[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
    auto target = Started();
    const StateLoad load = LoadState(*target, bad, true);
    if (load.loaded) {
      ++loaded;
      Ticks(*target, 3);
      LcdRender(target->lcd);
    } else {
      ++refused;
      EXPECT_FALSE(load.message.empty());
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0);

  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> junk(rng() % 4096);
    for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
    if (round % 2 == 0 && junk.size() >= 8) std::copy_n(good.begin(), 8, junk.begin());  // the magic, then junk
    EXPECT_FALSE(LoadState(*m, junk, true).loaded);
    const std::size_t cut = rng() % good.size();
    EXPECT_EQ(LoadState(*m, std::span(good).first(cut), true).message, "The state file is damaged");
  }
}

TEST(KelvoState, FilesThroughTheSafeSave) {
  testsupport::TempDir dir("kelvo_state");
  auto m = Started();
  Ticks(*m, 10);
  LcdRender(m->lcd);
  ASSERT_FALSE(SaveStateFile(*m, dir / "a.state"));
  auto other = Started();
  const StateLoad load = LoadStateFile(*other, dir / "a.state", false);
  ASSERT_TRUE(load.loaded) << load.message;
  ExpectSameMachine(*m, *other);
  EXPECT_EQ(LoadStateFile(*other, dir / "b.state", false).message,
            "Failed to load the file b.state\nb.state: missing");
  const auto failed = SaveStateFile(*m, dir / "none" / "c.state");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->rfind("Failed to save the file c.state\n", 0), 0u);
}

}  // namespace
}  // namespace kelvo
