// Random bytes in every memory region and random machine state, executed for
// millions of steps with every timer source running: every opcode, bank and
// address must stay inside the machine's storage (the sanitizer build runs
// this too) and every step must cost something.
#include <gtest/gtest.h>

#include <random>

#include "kelvo/core/Cpu.h"
#include "kelvo/core/Def.h"
#include "kelvo/core/Keyboard.h"
#include "kelvo/core/Lcd.h"
#include "kelvo/core/RunSlice.h"

namespace kelvo {
namespace {

struct RandomLine : SerialEndpoint {
  std::mt19937& rng;
  explicit RandomLine(std::mt19937& r) : rng(r) {}
  int CommGetByte() override { return rng() % 4 == 0 ? static_cast<int>(rng() & 0xFF) : -1; }
  void CommPutByte(std::uint8_t) override {}
};

void Scramble(Machine& m, std::mt19937& rng) {
  Cpu& c = m.cpu;
  for (auto& r : c.R) r = static_cast<std::uint8_t>(rng());
  c.PC = static_cast<std::uint16_t>(rng());
  c.SS = static_cast<std::uint16_t>(rng());
  c.US = static_cast<std::uint16_t>(rng());
  c.IX = static_cast<std::uint16_t>(rng());
  c.IZ = static_cast<std::uint16_t>(rng());
  c.SX = static_cast<std::uint8_t>(rng());  // including the meaningless high bits
  c.SY = static_cast<std::uint8_t>(rng());
  c.SZ = static_cast<std::uint8_t>(rng());
  c.UA = c.CodeBank = static_cast<std::uint8_t>(rng());
  c.IB = static_cast<std::uint8_t>(rng() & 0xE0);
  c.IE = static_cast<std::uint8_t>(rng());
  c.IA = static_cast<std::uint8_t>(rng());
  c.PE = static_cast<std::uint8_t>(rng());
  c.PD = static_cast<std::uint8_t>(rng());
  c.F = static_cast<std::uint8_t>(rng());
  c.Halted = false;
  m.keys.PcKey = static_cast<int>(rng() % 84);
  m.keys.MouseKey = static_cast<int>(rng() % 84);
}

#if defined(POCKET_SANITIZE) || !defined(NDEBUG)
constexpr int kStepsPerSeed = 750000;
#else
constexpr int kStepsPerSeed = 1500000;
#endif

TEST(CpuRandom, RandomImagesRunInsideTheMachine) {
  long long steps = 0;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    std::mt19937 rng(seed);
    Machine m;
    for (int i = 0; i < static_cast<int>(kMemoryRegions.size()); ++i) {
      std::uint8_t* image = RegionImage(m, i);
      for (std::uint32_t k = 0; k < RegionSize(kMemoryRegions[i]); ++k) image[k] = static_cast<std::uint8_t>(rng());
    }
    RandomLine line(rng);
    m.line.endpoint = &line;
    MachineReset(m);
    Scramble(m, rng);
    for (int step = 0; step < kStepsPerSeed; ++step, ++steps) {
      const unsigned roll = rng() % 4096;
      if (roll == 0) Scramble(m, rng);
      if (roll == 1) OnSecTimer(m);
      if (roll == 2) KeyInterruptCheck(m);
      if (roll == 3) LcdRender(m.lcd);
      if (roll == 4) m.cpu.IB = static_cast<std::uint8_t>(rng());  // requests in and out of service
      // Keep block moves and searches short: with a random IY nearly every
      // one of them would run through all 65536 addresses (that case has its
      // own test). Now and then a longer one, either way.
      m.cpu.IY = roll < 8 ? static_cast<std::uint16_t>(m.cpu.IX + (rng() % 512) - 256) : m.cpu.IX;
      const int c = CpuStep(m);
      ASSERT_GT(c, 0) << "seed " << seed << " step " << step;
      AdvanceSources(m, c);
    }
  }
  EXPECT_GE(steps, 1000000);
}

}  // namespace
}  // namespace kelvo
