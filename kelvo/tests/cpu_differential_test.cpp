// The processor's step (CpuStep: the fetch through the fetch map, the fetch
// state in host registers, the handlers of the fast table with their
// shortcuts) against the plain reference path (CpuStepPlain:
// ExecuteInstruction, the first-byte table, the fetch state in Cpu byte by
// byte, rules computed, memory byte by byte) on random images and random
// states: two copies of
// one machine run side by side with the same timer sources, serial bytes and
// events, and the whole state must stay the same, step after step. The
// processor's run of steps (CpuRun, with its steady loop) likewise, run after
// run.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "kelvo/core/Cpu.h"
#include "kelvo/core/Def.h"
#include "kelvo/core/Keyboard.h"
#include "kelvo/core/Lcd.h"
#include "kelvo/core/RunSlice.h"

namespace kelvo {
namespace {

#if defined(POCKET_SANITIZE) || !defined(NDEBUG)
constexpr int kStepsPerSeed = 250000;
#else
constexpr int kStepsPerSeed = 1000000;
#endif

// A serial partner with its own generator, so that both machines get the
// same bytes as long as they ask the same way.
struct RandomLine : SerialEndpoint {
  std::mt19937 rng;
  explicit RandomLine(unsigned seed) : rng(seed) {}
  int CommGetByte() override { return rng() % 4 == 0 ? static_cast<int>(rng() & 0xFF) : -1; }
  void CommPutByte(std::uint8_t) override {}
};

// The parts that differ, by name ("" when the states agree). The memory
// images and the LCD are compared when everything is set.
std::string Differences(const Machine& a, const Machine& b, bool everything) {
  std::ostringstream out;
#define KELVO_COMPARE(part) \
  if (!(a.part == b.part)) out << " " #part;
  KELVO_COMPARE(cpu.R)
  KELVO_COMPARE(cpu.PC)
  KELVO_COMPARE(cpu.F)
  KELVO_COMPARE(cpu.StepCycles)
  KELVO_COMPARE(cpu.FetchPos)
  KELVO_COMPARE(cpu.FetchBuffer)
  KELVO_COMPARE(cpu)
  KELVO_COMPARE(mem.LastReadWidth)
  KELVO_COMPARE(port)
  KELVO_COMPARE(keys)
  KELVO_COMPARE(line.CharDelay)
  KELVO_COMPARE(run)
  KELVO_COMPARE(lcd.LcdControl)
  KELVO_COMPARE(lcd.address)
  if (everything) {
    KELVO_COMPARE(mem)
    KELVO_COMPARE(lcd)
  }
#undef KELVO_COMPARE
  return out.str();
}

// A data pointer into the RAM of bank 1 (0x6000-0xFFFF), every other one
// within a few bytes of a 1 KB page border: word and multi-byte accesses
// there take one page at once or go byte by byte.
std::uint16_t RamPointer(std::mt19937& rng) {
  const unsigned p = 0x6000 + rng() % 0xA000;
  return static_cast<std::uint16_t>(rng() % 2 ? p : ((p & ~0x3FFu) + 0x3FC + rng() % 8));
}

// ramData: stacks, IX and IZ in the RAM of bank 1 (UA 0x54 plus a random code
// bank), where the programs' stores land.
void Scramble(Machine& m, std::mt19937& rng, bool ramData = false) {
  Cpu& c = m.cpu;
  for (auto& r : c.R) r = static_cast<std::uint8_t>(rng());
  c.PC = static_cast<std::uint16_t>(rng());
  c.SS = static_cast<std::uint16_t>(rng());
  c.US = static_cast<std::uint16_t>(rng());
  c.IX = static_cast<std::uint16_t>(rng());
  c.IZ = static_cast<std::uint16_t>(rng());
  c.SX = static_cast<std::uint8_t>(rng());
  c.SY = static_cast<std::uint8_t>(rng());
  c.SZ = static_cast<std::uint8_t>(rng());
  c.UA = c.CodeBank = static_cast<std::uint8_t>(rng());
  c.IB = static_cast<std::uint8_t>(rng() & 0xE0);
  c.IE = static_cast<std::uint8_t>(rng());
  c.IA = static_cast<std::uint8_t>(rng());
  c.PE = static_cast<std::uint8_t>(rng());
  c.PD = static_cast<std::uint8_t>(rng());
  c.F = static_cast<std::uint8_t>(rng());
  c.SlowShift = rng() % 4 == 0 ? 4 : 0;
  c.Halted = false;
  m.keys.PcKey = static_cast<int>(rng() % kKeyCodeCount);
  m.keys.MouseKey = static_cast<int>(rng() % kKeyCodeCount);
  if (ramData) {
    c.UA = c.CodeBank = static_cast<std::uint8_t>(0x54 | (rng() & 3));
    c.SS = RamPointer(rng);
    c.US = RamPointer(rng);
    c.IX = RamPointer(rng);
    c.IZ = RamPointer(rng);
    for (unsigned r = 0; r < 32; r += 4) SetPair(c, r, RamPointer(rng));  // pointer pairs
  }
}

// The same event on both machines.
void Event(std::mt19937& rng, Machine& a, Machine& b, bool ramData) {
  const unsigned roll = rng() % 4096;
  const unsigned value = rng();
  auto both = [&](auto change) {
    change(a);
    change(b);
  };
  switch (roll) {
    case 0: {
      std::mt19937 copy = rng;
      Scramble(a, rng, ramData);
      Scramble(b, copy, ramData);
      break;
    }
    case 1: both([](Machine& m) { OnSecTimer(m); }); break;
    case 2: both([](Machine& m) { KeyInterruptCheck(m); }); break;
    case 3: both([value](Machine& m) { m.cpu.IB = static_cast<std::uint8_t>(value); }); break;
    case 4: both([value](Machine& m) { m.cpu.UA = static_cast<std::uint8_t>(value); }); break;
    case 5: both([](Machine& m) { Wake(m, true); }); break;
    default: break;
  }
  // Keep block moves and searches short, as the random run test does.
  const std::uint16_t iy = roll < 8 ? static_cast<std::uint16_t>(a.cpu.IX + (value % 512) - 256) : a.cpu.IX;
  a.cpu.IY = b.cpu.IY = iy;
}

// The fast machine goes on by a run of steps (CpuRun: a random room, ended
// after at most 64 steps, now and then with more room than the steady loop
// takes at once), the plain one by as many plain steps. Returns the steps and
// the cycles they used.
std::pair<std::uint32_t, int> RunSideBySide(Machine& fast, Machine& plain, std::mt19937& rng) {
  const std::uint32_t most = 1 + rng() % 64;
  const std::int32_t room = rng() % 16 == 0 ? INT32_MAX : static_cast<std::int32_t>(1 + rng() % 2048);
  const CpuRunResult r = CpuRun(fast, room, [most](const Machine&, std::uint32_t steps) { return steps == most; });
  int cycles = 0, last = 0;
  for (std::uint32_t i = 0; i < r.steps; ++i) cycles += last = CpuStepPlain(plain);
  EXPECT_EQ(room - r.left, cycles);
  EXPECT_EQ(r.last, last);
  EXPECT_TRUE(r.steps == most || r.left <= 0);
  return {r.steps, cycles};
}

// seeds runs of kStepsPerSeed steps each: step by step (CpuStep), or in
// runs of steps (CpuRun).
void RunSideBySide(unsigned firstSeed, unsigned seeds, bool ramData, bool runs = false) {
  for (unsigned seed = firstSeed; seed < firstSeed + seeds; ++seed) {
    std::mt19937 rng(seed * 7919);
    auto fast = std::make_unique<Machine>();
    for (int i = 0; i < static_cast<int>(kMemoryRegions.size()); ++i) {
      std::uint8_t* image = RegionImage(*fast, i);
      for (std::uint32_t k = 0; k < RegionSize(kMemoryRegions[i]); ++k) image[k] = static_cast<std::uint8_t>(rng());
    }
    MachineReset(*fast);
    Scramble(*fast, rng, ramData);
    auto plain = std::make_unique<Machine>(*fast);
    RandomLine fastLine(seed), plainLine(seed);
    fast->line.endpoint = &fastLine;
    plain->line.endpoint = &plainLine;
    std::uint32_t steps = 1;
    for (int step = 0; step < kStepsPerSeed; step += static_cast<int>(steps)) {
      Event(rng, *fast, *plain, ramData);
      int cycles;
      if (runs) {
        std::tie(steps, cycles) = RunSideBySide(*fast, *plain, rng);
        ASSERT_FALSE(::testing::Test::HasFailure()) << "seed " << seed << " step " << step;
      } else {
        cycles = CpuStep(*fast);
        ASSERT_EQ(cycles, CpuStepPlain(*plain)) << "seed " << seed << " step " << step;
      }
      AdvanceSources(*fast, cycles);
      AdvanceSources(*plain, cycles);
      const bool everything = step % 4096 == 0 || step + static_cast<int>(steps) >= kStepsPerSeed;
      ASSERT_EQ(Differences(*fast, *plain, everything), "")
          << "seed " << seed << " step " << step << " opcode 0x" << std::hex << int(plain->cpu.FetchBuffer[0]);
    }
  }
}

TEST(CpuDifferential, StepMatchesThePlainPathOnRandomImages) { RunSideBySide(1, 4, false); }

// The step's shortcuts for word, multi-byte and stack accesses against the
// plain path's byte-by-byte accesses, with the data pointers in RAM and at
// page borders.
TEST(CpuDifferential, StepMatchesThePlainPathWithDataInRam) { RunSideBySide(5, 1, true); }

// The run of steps with its steady loop: the state, the steps and the cycles
// at the end of each run as after as many plain steps, with interrupt
// requests, bank changes and wakes between the runs.
TEST(CpuDifferential, RunMatchesThePlainPath) {
  RunSideBySide(11, 2, false, true);
  RunSideBySide(13, 1, true, true);
}

}  // namespace
}  // namespace kelvo
