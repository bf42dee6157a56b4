// Random ROM and RAM images run for millions of steps, with keys, halt
// requests and every RAM size thrown in: no access may leave the machine's
// storage (the sanitizer build checks) and the step's invariants hold.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "zirna/core/Cpu.h"
#include "zirna/core/Def.h"
#include "zirna/core/Images.h"

namespace zirna {
namespace {

#if defined(POCKET_SANITIZE)
constexpr int kMachines = 12;
constexpr int kStepsPerMachine = 250'000;
#else
constexpr int kMachines = 24;
constexpr int kStepsPerMachine = 500'000;
#endif

TEST(CpuRandom, RandomImagesRunWithinTheMachine) {
  std::mt19937 rng(20240611);
  const auto random = [&rng](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
  std::uint64_t executed = 0;
  for (int machine = 0; machine < kMachines; ++machine) {
    auto m = std::make_unique<Machine>();
    for (std::uint32_t a = 0; a < kMemorySize; ++a) m->Memory[a] = static_cast<std::uint8_t>(rng());
    for (auto& b : m->DisplayMemory) b = static_cast<std::uint8_t>(rng());
    const std::uint8_t memoryGuard = m->Memory[kMemorySize];
    // The smallest, the largest and random RAM sizes.
    const std::uint16_t size = machine == 0 ? kMinRamSize
                               : machine == 1 ? kMaxRamSize
                                              : AdjustRamSize(static_cast<std::uint16_t>(rng()));
    SetRamEnd(*m, RamEndFor(size));
    PowerOn(*m);
    if (machine % 2) m->Port104 |= kPortFastClock;
    m->Regs[kSP] = static_cast<std::uint16_t>(rng());
    for (int i = 0; i < kStepsPerMachine; ++i) {
      if (random(5000) == 0) m->HaltRequest = true;
      if (random(20000) == 0) m->PcKey = static_cast<std::uint8_t>(random(kKeyCount));
      if (random(20000) == 0) m->MouseKey = static_cast<std::uint8_t>(random(78));
      if (random(100000) == 0) CpuReset(*m);
      const bool stopped = !(m->Port104 & kPortRun) && m->MouseKey == 0 && m->PcKey == 0;
      const int cost = CpuStep(*m);
      ASSERT_TRUE(cost == 1 || cost == 8 || cost == 64) << cost;
      ASSERT_EQ(m->Regs[kPC] & 1, 0) << "step " << i;
      if (!stopped && !m->Waiting) ++executed;
    }
    // Only a word access at 0xDFFF can reach the guard byte, and only when
    // the RAM reaches that far.
    if (m->RamEnd != kMaxRamEnd) {
      EXPECT_EQ(m->Memory[kMemorySize], memoryGuard);
    }
  }
  // The random programs must actually run, not sit stopped or waiting.
  EXPECT_GT(executed, static_cast<std::uint64_t>(kMachines) * kStepsPerMachine / 4);
}

}  // namespace
}  // namespace zirna
