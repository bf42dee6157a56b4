// The run slice's stretches (RunTick while no check is armed: the sources
// are looked at only at the steps where one of them can act) against the
// tick that advances every source after every step (RunTickStepwise): two
// copies of one machine with random images, random registers and every
// source running (the LCD pulse, the periodic source at both rates, the
// serial port at its fastest bit clocks, the receive line with its edge
// interrupt, the level line, CharDelay) run tick after tick with the same
// events between the ticks; the whole state must be the same after every
// tick, and every tick must end the same way.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kelvo/core/Cpu.h"
#include "kelvo/core/Def.h"
#include "kelvo/core/Keyboard.h"
#include "kelvo/core/Lcd.h"
#include "kelvo/core/Port.h"
#include "kelvo/core/RunSlice.h"
#include "kelvo/core/Watch.h"

namespace kelvo {
namespace {

#if defined(POCKET_SANITIZE) || !defined(NDEBUG)
constexpr int kTicksPerSeed = 400;
#else
constexpr int kTicksPerSeed = 3000;
#endif

// A serial partner with its own generator that, like a file transfer, waits
// for CharDelay after each byte it gives.
struct DelayedLine : SerialEndpoint {
  std::mt19937 rng;
  SerialLine& line;
  DelayedLine(unsigned seed, SerialLine& l) : rng(seed), line(l) {}
  int CommGetByte() override {
    if (line.CharDelay > 0 || rng() % 3 == 0) return -1;
    if (rng() % 2) line.CharDelay = static_cast<int>(rng() % 3000);
    return static_cast<int>(rng() & 0xFF);
  }
  void CommPutByte(std::uint8_t) override { rng.discard(1); }
};

// The parts that differ, by name ("" when the states agree).
std::string Differences(const Machine& a, const Machine& b) {
  std::ostringstream out;
#define KELVO_COMPARE(part) \
  if (!(a.part == b.part)) out << " " #part;
  KELVO_COMPARE(cpu)
  // The memory, with the watch notes' cells as offsets into each machine's
  // own storage.
  KELVO_COMPARE(mem.storage)
  KELVO_COMPARE(mem.pages)
  KELVO_COMPARE(mem.LastReadWidth)
  KELVO_COMPARE(mem.fetchMap)
  KELVO_COMPARE(mem.unwatchedPages)
  KELVO_COMPARE(mem.watchLogCount)
  for (std::size_t i = 0; i < a.mem.watchLogCount && i < b.mem.watchLogCount; ++i) {
    const auto& x = a.mem.watchLog[i];
    const auto& y = b.mem.watchLog[i];
    if (x.linear != y.linear || x.value != y.value || x.write != y.write ||
        x.cell - a.mem.storage.data() != y.cell - b.mem.storage.data())
      out << " mem.watchLog[" << i << "]";
  }
  KELVO_COMPARE(port)
  KELVO_COMPARE(lcd)
  KELVO_COMPARE(keys)
  KELVO_COMPARE(line.CharDelay)
  KELVO_COMPARE(run.PulseCountdown)
  KELVO_COMPARE(run.TickCountdown)
  KELVO_COMPARE(run.BitCountdown)
  KELVO_COMPARE(run.stepsRun)
  KELVO_COMPARE(run.cyclesRun)
  KELVO_COMPARE(run.CycleBudget)
  KELVO_COMPARE(run)
#undef KELVO_COMPARE
  return out.str();
}

// Every source on, at random rates and phases.
void StartSources(Machine& m, std::mt19937& rng) {
  Cpu& c = m.cpu;
  c.IE = static_cast<std::uint8_t>(rng() | 0xC8);  // interrupts 1, 8 and 16 enabled, the rest at random
  if (rng() % 2) c.IE &= 0xFE;                     // mostly no level request
  c.IA = static_cast<std::uint8_t>(rng() & 0x40);
  m.lcd.LcdControl = static_cast<std::uint8_t>(rng() | 0xC0);
  constexpr int kPeriods[] = {4, 8, 16, 64, 256, 1024, 8192};
  m.lcd.LcdTimerPeriod = kPeriods[rng() % std::size(kPeriods)];
  m.port.IoWrite[0] = static_cast<std::uint8_t>(rng() & (rng() % 8 ? 0x7C : 0x7D));  // mode, mostly not held
  m.port.IoWrite[1] = rng() % 8 ? 0x03 : static_cast<std::uint8_t>(rng());         // mostly both sides on
  m.port.IoWrite[2] = 0x01;                                     // a received byte pulls line 11 low
  m.port.BitTime = kBaudBitTimes[rng() % 3];
  m.port.FrameBits = 9 + static_cast<int>(rng() % 4);
  // A byte on its way out, one coming in.
  m.port.TxCountdown = static_cast<int>(rng() % 13);
  if (m.port.TxCountdown > 0) m.port.IoRead[0] |= 0x01;
  m.port.RxCountdown = static_cast<int>(rng() % 13);
  m.run.CyclesPerTick = rng() % 8 == 0 ? 1 + static_cast<int>(rng() % 40) : 500 + static_cast<int>(rng() % 9000);
}

void Scramble(Machine& m, std::mt19937& rng) {
  Cpu& c = m.cpu;
  for (auto& r : c.R) r = static_cast<std::uint8_t>(rng());
  c.PC = static_cast<std::uint16_t>(rng());
  c.SS = static_cast<std::uint16_t>(rng());
  c.US = static_cast<std::uint16_t>(rng());
  c.IX = c.IY = static_cast<std::uint16_t>(rng());
  c.IZ = static_cast<std::uint16_t>(rng());
  c.SX = static_cast<std::uint8_t>(rng());
  c.SY = static_cast<std::uint8_t>(rng());
  c.SZ = static_cast<std::uint8_t>(rng());
  c.UA = c.CodeBank = static_cast<std::uint8_t>(rng());
  c.PE = static_cast<std::uint8_t>(rng());
  c.PD = static_cast<std::uint8_t>(rng());
  c.F = static_cast<std::uint8_t>(rng());
  c.SlowShift = rng() % 4 == 0 ? 4 : 0;
  c.Halted = rng() % 8 == 0;
}

// A host clock for bounded ticks: each look is 1 ms later.
std::int64_t g_hostNs = 0;
std::int64_t StepClock() { return g_hostNs += 1000000; }

// The same change on both machines between two ticks.
void Event(std::mt19937& rng, Machine& a, Machine& b) {
  const unsigned roll = rng() % 64;
  const unsigned value = rng();
  auto both = [&](auto change) {
    change(a);
    change(b);
  };
  // The random images switch the machine off often: wake it soon.
  if (a.cpu.Halted && roll % 4 == 0) both([](Machine& m) { Wake(m, true); });
  switch (roll) {
    case 0: {
      std::mt19937 copy = rng;
      Scramble(a, rng);
      Scramble(b, copy);
      break;
    }
    case 1: {
      std::mt19937 copy = rng;
      StartSources(a, rng);
      StartSources(b, copy);
      break;
    }
    case 2: both([](Machine& m) { OnSecTimer(m); }); break;
    case 3: both([](Machine& m) { KeyInterruptCheck(m); }); break;
    case 4: both([value](Machine& m) { m.cpu.IB = static_cast<std::uint8_t>(value); }); break;
    case 5: both([](Machine& m) { Wake(m, true); }); break;
    case 6: both([](Machine& m) { m.cpu.Halted = true; }); break;
    // The input lines and the countdowns as a state file may leave them.
    case 7: both([value](Machine& m) { m.cpu.InputLines ^= static_cast<std::uint16_t>(value & 0x0E00); }); break;
    case 8: both([value](Machine& m) { m.cpu.IE = static_cast<std::uint8_t>(value); }); break;
    case 9: both([value](Machine& m) { m.cpu.IA = static_cast<std::uint8_t>(value); }); break;
    case 10: both([value](Machine& m) { m.lcd.LcdControl = static_cast<std::uint8_t>(value); }); break;
    case 11: both([value](Machine& m) { m.line.CharDelay = static_cast<int>(value % 2000) - 100; }); break;
    case 12:
      both([value](Machine& m) {
        m.run.PulseCountdown = static_cast<int>(value % 64) - 8;
        m.run.TickCountdown = static_cast<int>((value >> 6) % 5000) - 300;
        m.run.BitCountdown = static_cast<int>((value >> 19) % 200) - 8;
      });
      break;
    case 13:
      both([value](Machine& m) {
        m.run.hostTime.perTickNs = value % 2 ? 4000000 : 0;
        m.run.hostTime.chunkUnits = 1 + value % 700;
        m.run.hostTime.clock = StepClock;
      });
      break;
    case 14: both([](Machine& m) { m.run.SkipTicks = 1; }); break;
    case 15: both([value](Machine& m) { m.run.CycleBudget = static_cast<int>(value % 400) - 200; }); break;
    default: break;
  }
}

// What the debugger is armed with in a run of both machines.
enum class Armed { kNothing, kBreaks, kWatch, kBreaksAndWatch };

// Takes the noted accesses of the watched pages and forgets them.
struct QuietObserver : common::AccessObserver {
  void Access(std::uint32_t, const std::uint8_t*, unsigned, bool) override {}
};

// The debugger with breakpoints or watchpoints alone: it is asked after
// every step that ends at a marked address or noted accesses of the watched
// pages (the stepwise tick asks after every step), notes which step of
// which machine that was, and stops the machine at some of them (decided by
// the PC and the step count).
struct DebugLog : common::StepHook {
  struct Entry {
    std::uint32_t pc = 0;
    std::uint64_t steps = 0;
    std::uint32_t before = 0;  // the PC before a step that noted accesses (as the run control says)
    std::size_t notes = 0;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  Machine* m = nullptr;
  const std::uint64_t* map = nullptr;
  std::vector<Entry>* log = nullptr;
  void BeforeStep() override {}
  bool AfterStep(std::uint32_t pc) override { return AfterStepFrom(0, pc); }
  bool AfterStepFrom(std::uint32_t before, std::uint32_t pc) override {
    const std::size_t notes = m->mem.watchLogCount;
    const bool marked = map && common::InBreakMap(map, pc);
    if (notes == 0 && !marked) return false;
    log->push_back({pc, m->run.stepsRun, notes ? before : 0u, notes});
    FlushWatchLog(*m);
    return (pc * 2654435761u + m->run.stepsRun) % 32 == 0;
  }
};

// Runs both machines of each seed tick after tick, both armed alike: the
// same break map (many marked addresses), the same watched pages (a few
// random ranges); a stopped machine resumes before the next tick.
void RunBoth(Armed armed) {
  const bool breaks = armed == Armed::kBreaks || armed == Armed::kBreaksAndWatch;
  const bool watch = armed == Armed::kWatch || armed == Armed::kBreaksAndWatch;
  std::array<std::uint64_t, common::kBreakMapWords> map{};
  DebugLog hook;
  QuietObserver observer;
  std::size_t asked = 0;
  int stops = 0;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed * 104729);
    auto fast = std::make_unique<Machine>();
    for (int i = 0; i < static_cast<int>(kMemoryRegions.size()); ++i) {
      std::uint8_t* image = RegionImage(*fast, i);
      const std::uint32_t size = RegionSize(kMemoryRegions[i]);
      for (std::uint32_t k = 0; k < size; ++k) image[k] = static_cast<std::uint8_t>(rng());
      // Now and then an instruction that changes what the sources do:
      // pst ia / pst ie / ppo with an immediate.
      constexpr std::uint8_t kWrites[][2] = {{0x57, 0x00}, {0x57, 0x20}, {0x54, 0x00}};
      for (std::uint32_t n = 0; n < size / 128; ++n) {
        const std::uint32_t at = rng() % (size - 2);
        const auto& w = kWrites[rng() % std::size(kWrites)];
        image[at] = w[0];
        image[at + 1] = w[1];
      }
    }
    MachineReset(*fast);
    Scramble(*fast, rng);
    StartSources(*fast, rng);
    if (breaks)
      for (auto& word : map) word = rng() & rng() & rng();  // about one address in eight
    hook.map = breaks ? map.data() : nullptr;
    if (watch) {
      std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
      for (int i = 0; i < 8; ++i) {
        const std::uint32_t first = rng() % kLinearMask;
        ranges.emplace_back(first, first + 2047);
      }
      WatchPages(*fast, &observer, ranges);
    }
    if (watch) common::SetStepHookOnWatchHits(fast->run, &hook, hook.map);
    else if (breaks) common::SetStepHook(fast->run, &hook, false, hook.map);
    auto stepwise = std::make_unique<Machine>(*fast);
    DelayedLine fastLine(seed, fast->line), stepwiseLine(seed, stepwise->line);
    fast->line.endpoint = &fastLine;
    stepwise->line.endpoint = &stepwiseLine;
    std::vector<DebugLog::Entry> fastLog, stepwiseLog;
    std::uint64_t steps = 0;
    for (int tick = 0; tick < kTicksPerSeed; ++tick) {
      Event(rng, *fast, *stepwise);
      if (fast->run.StopFlag) {
        common::ResumeFromDebugger(fast->run);
        common::ResumeFromDebugger(stepwise->run);
      }
      g_hostNs = 0;
      hook.m = fast.get();
      hook.log = &fastLog;
      const TickEnd fastEnd = RunTick(*fast);
      g_hostNs = 0;
      hook.m = stepwise.get();
      hook.log = &stepwiseLog;
      const TickEnd stepwiseEnd = RunTickStepwise(*stepwise);
      ASSERT_EQ(fastEnd, stepwiseEnd) << "seed " << seed << " tick " << tick;
      ASSERT_EQ(Differences(*fast, *stepwise), "") << "seed " << seed << " tick " << tick;
      ASSERT_EQ(fastLog, stepwiseLog) << "seed " << seed << " tick " << tick;
      stops += fastEnd == TickEnd::Debugger;
      asked += fastLog.size();
      fastLog.clear();
      stepwiseLog.clear();
      steps = fast->run.stepsRun;
    }
    EXPECT_GT(steps, static_cast<std::uint64_t>(kTicksPerSeed) * 20) << "seed " << seed;
  }
  // The debugger was asked often, and stopped the machines now and then.
  if (armed != Armed::kNothing) {
    EXPECT_GT(asked, static_cast<std::size_t>(kTicksPerSeed / 4));
    EXPECT_GT(stops, 0);
  }
}

TEST(RunSliceDifferential, StretchesMatchTheStepwiseTickOnRandomImages) { RunBoth(Armed::kNothing); }

// The stretches that also end at the marked addresses of the break map, at
// the steps that touched watched pages, or at both.
TEST(RunSliceDifferential, StretchesWithBreakpointsMatchTheStepwiseTick) { RunBoth(Armed::kBreaks); }
TEST(RunSliceDifferential, StretchesWithWatchpointsMatchTheStepwiseTick) { RunBoth(Armed::kWatch); }
TEST(RunSliceDifferential, StretchesWithBothMatchTheStepwiseTick) { RunBoth(Armed::kBreaksAndWatch); }

}  // namespace
}  // namespace kelvo
