// The step's own path (CpuStep and CpuRun: the main table switched on in
// place, operands by mode, PC in a host register) against the plain
// reference path (CpuStepPlain: the written step order, every operand
// through ModeHandlers and the address map) on random programs: two copies
// of one machine run side by side with the same events, and the whole state
// must stay the same, step after step.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "zirna/core/Cpu.h"
#include "zirna/core/Def.h"
#include "zirna/core/Images.h"

namespace zirna {
namespace {

#if defined(POCKET_SANITIZE)
constexpr int kMachines = 6;
constexpr int kStepsPerMachine = 150'000;
#else
constexpr int kMachines = 12;
constexpr int kStepsPerMachine = 400'000;
#endif

// The fields that differ, by name ("" when the states agree). Memory is
// compared when withMemory is set.
std::string Differences(const Machine& a, const Machine& b, bool withMemory) {
  std::ostringstream out;
#define ZIRNA_COMPARE(field) \
  if (!(a.field == b.field)) out << " " #field;
  ZIRNA_COMPARE(Regs)
  ZIRNA_COMPARE(Waiting)
  ZIRNA_COMPARE(StepFlag)
  ZIRNA_COMPARE(SlowNextStep)
  ZIRNA_COMPARE(HaltRequest)
  ZIRNA_COMPARE(Port104)
  ZIRNA_COMPARE(RamEnd)
  ZIRNA_COMPARE(PSW)
  ZIRNA_COMPARE(SavedPC)
  ZIRNA_COMPARE(SavedPSW)
  ZIRNA_COMPARE(Opcode)
  ZIRNA_COMPARE(EffAddr)
  ZIRNA_COMPARE(AccessMask)
  ZIRNA_COMPARE(TraceInhibit)
  ZIRNA_COMPARE(MouseKey)
  ZIRNA_COMPARE(PcKey)
  ZIRNA_COMPARE(KeyPortValue)
  ZIRNA_COMPARE(Port102)
  ZIRNA_COMPARE(ZeroWord)
  ZIRNA_COMPARE(WriteSink)
  if (withMemory) {
    ZIRNA_COMPARE(Memory)
    ZIRNA_COMPARE(DisplayMemory)
  }
#undef ZIRNA_COMPARE
  // A field added to Machine must be added above.
  if (withMemory && out.str().empty() && !(a == b)) out << " (a field not listed here)";
  return out.str();
}

// Random images: every word random, but the PSW words of the vector pairs
// mostly without T and halt mode (so that traps do not leave the usual step
// for good), and half the words with register operands only (so that the
// register paths get their share).
std::unique_ptr<Machine> RandomMachine(std::mt19937& rng, int index) {
  auto m = std::make_unique<Machine>();
  for (std::uint32_t a = 0; a < kMemorySize; a += 2) {
    std::uint16_t w = static_cast<std::uint16_t>(rng());
    if (rng() % 2) w &= 0171707;  // modes 0
    m->Memory[a] = static_cast<std::uint8_t>(w);
    m->Memory[a + 1] = static_cast<std::uint8_t>(w >> 8);
  }
  for (std::uint16_t v = 0; v < 0x80; v += 4) {
    std::uint16_t psw = static_cast<std::uint16_t>(rng());
    if (rng() % 8) psw &= static_cast<std::uint16_t>(~(kFlagT | kHaltModeBit));
    m->Memory[v + 2] = static_cast<std::uint8_t>(psw);
    m->Memory[v + 3] = static_cast<std::uint8_t>(psw >> 8);
  }
  for (auto& b : m->DisplayMemory) b = static_cast<std::uint8_t>(rng());
  const std::uint16_t size = index == 0   ? kMinRamSize
                             : index == 1 ? kMaxRamSize
                                          : AdjustRamSize(static_cast<std::uint16_t>(rng()));
  SetRamEnd(*m, RamEndFor(size));
  PowerOn(*m);
  for (auto& r : m->Regs) r = static_cast<std::uint16_t>(rng());
  m->Regs[kPC] &= kWordMask;
  m->PSW = static_cast<std::uint16_t>(rng() & ~(kFlagT | kHaltModeBit));
  if (index % 2) m->Port104 |= kPortFastClock;
  return m;
}

// The same event on both machines.
void Event(std::mt19937& rng, Machine& a, Machine& b) {
  const unsigned roll = rng() % 4096;
  auto both = [&](auto change) {
    change(a);
    change(b);
  };
  switch (roll) {
    case 0: both([](Machine& m) { m.HaltRequest = true; }); break;
    case 1: {
      const auto key = static_cast<std::uint8_t>(rng() % kKeyCount);
      both([key](Machine& m) { m.PcKey = key; });
      break;
    }
    case 2: both([](Machine& m) { m.PcKey = 0; m.MouseKey = 0; }); break;
    case 3: both([](Machine& m) { m.PSW ^= kFlagT; }); break;
    case 4: both([](Machine& m) { m.TraceInhibit = true; }); break;
    case 5: both([](Machine& m) { m.Port104 ^= kPortFastClock; }); break;
    case 6: both([](Machine& m) { m.Port104 |= kPortRun; }); break;
    case 7:
      if (rng() % 16 == 0) both([](Machine& m) { CpuReset(m); });
      break;
    default: break;
  }
}

TEST(CpuDifferential, StepMatchesThePlainPathOnRandomPrograms) {
  std::mt19937 rng(19750421);
  std::uint64_t steps = 0;
  for (int machine = 0; machine < kMachines; ++machine) {
    auto fast = RandomMachine(rng, machine);
    auto plain = std::make_unique<Machine>(*fast);
    ASSERT_TRUE(*fast == *plain);
    int step = 0;
    while (step < kStepsPerMachine) {
      Event(rng, *fast, *plain);
      // Mostly single steps, now and then a run of several through CpuRun.
      const int budget = rng() % 32 == 0 ? 2 + static_cast<int>(rng() % 200) : 1;
      std::uint64_t fastSteps = 0;
      const int fastCost = budget == 1 ? CpuStep(*fast) : CpuRun(*fast, budget, fastSteps);
      int plainCost = 0;
      int plainSteps = 0;
      while (plainCost < budget) {
        plainCost += CpuStepPlain(*plain);
        ++plainSteps;
      }
      step += plainSteps;
      steps += static_cast<std::uint64_t>(plainSteps);
      const bool full = step % 1024 < plainSteps || step >= kStepsPerMachine;
      const std::string diff = Differences(*fast, *plain, full);
      ASSERT_EQ(fastCost, plainCost) << "machine " << machine << " step " << step;
      if (budget > 1) {
        ASSERT_EQ(fastSteps, static_cast<std::uint64_t>(plainSteps)) << "machine " << machine << " step " << step;
      }
      ASSERT_EQ(diff, "") << "machine " << machine << " step " << step << " opcode 0" << std::oct
                          << plain->Opcode;
    }
  }
  EXPECT_GE(steps, static_cast<std::uint64_t>(kMachines) * kStepsPerMachine);
}

}  // namespace
}  // namespace zirna
