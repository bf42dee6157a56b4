#include "kelvo/core/RunSlice.h"

#include <algorithm>

#include "kelvo/core/Cpu.h"
#include "kelvo/core/Lcd.h"
#include "kelvo/core/Port.h"

namespace kelvo {
namespace {

constexpr std::uint16_t kLcdPulseLine = 0x0200;
constexpr std::uint16_t kLevelLine = 0x0400;
constexpr std::uint16_t kSerialLine = 0x0800;

// Counts a countdown down by c cycles; when it goes below 0 it is reloaded
// (once; a step longer than a whole period restarts the period) and true is
// returned.
bool CountDown(std::int64_t& countdown, std::int64_t c, std::int64_t period) {
  countdown -= c;
  if (countdown >= 0) return false;
  countdown += period;
  if (countdown < 0) countdown = period;
  return true;
}

// The sources that count cycles, after c cycles: the LCD timer pulse
// (counting while pulse, i.e. LcdControl bits 6 and 7 are set: it toggles
// every LcdTimerPeriod cycles, each fall requests interrupt 1), the periodic
// source of interrupt 8 (c << rateShift: one emulated second with IA bit 6
// set, 1/256 second with it clear; it counts whatever IA bit 7 says), the
// serial bit clock and CharDelay. The c cycles are those of one or more
// steps, the last of them last cycles long, at whose earlier steps no source
// acted; the endpoint the bit clock asks for a byte sees CharDelay as after
// the earlier steps, before the last one counts.
KELVO_HOT void CountSources(Machine& m, std::int64_t c, std::int64_t last, bool pulse, int rateShift) {
  Cpu& cpu = m.cpu;
  RunState& run = m.run;
  if (pulse && CountDown(run.PulseCountdown, c, m.lcd.LcdTimerPeriod)) {
    cpu.InputLines ^= kLcdPulseLine;
    if (!(cpu.InputLines & kLcdPulseLine)) RaiseInterrupt(m, 1);
  }

  run.TickCountdown -= c << rateShift;
  if (run.TickCountdown < 0) {
    run.TickCountdown += static_cast<std::int64_t>(run.CyclesPerTick) * run.TicksPerSecond;
    if (!(cpu.IA & 0x80)) RaiseInterrupt(m, 8);
  }

  if (m.line.CharDelay > 0) m.line.CharDelay -= static_cast<int>(c - last);  // stays above 0
  if (CountDown(run.BitCountdown, c, m.port.BitTime)) SerialBitTick(m);
  if (m.line.CharDelay > 0) m.line.CharDelay -= static_cast<int>(last);
}

KELVO_HOT bool PulseRuns(const Machine& m) { return (m.lcd.LcdControl & 0xC0) == 0xC0; }
// The periodic source counts c * 256 with IA bit 6 clear.
KELVO_HOT int RateShift(std::uint8_t ia) { return (~ia & 0x40) >> 3; }

// The body of AdvanceSources, after every step of the stepwise tick.
KELVO_HOT void Advance(Machine& m, int c) {
  Cpu& cpu = m.cpu;

  // Interrupt 16: with IE bit 1 clear on a falling receive line, with it set
  // on a rising one. The line rarely changes, so that is tested first.
  const unsigned lines = cpu.InputLines;
  if (((cpu.PrevInputLines ^ lines) & kSerialLine) && ((lines & kSerialLine) != 0) == ((cpu.IE & 0x02) != 0))
    RaiseInterrupt(m, 16);
  cpu.PrevInputLines = cpu.InputLines;

  // Interrupt 4: a level request, repeated while the line (bit 10) is at the
  // level IE bit 0 selects.
  static_assert(kLevelLine == 1u << 10);
  if (!(((cpu.InputLines >> 10) ^ cpu.IE) & 1)) RaiseInterrupt(m, 4);

  CountSources(m, c, c, PulseRuns(m), RateShift(cpu.IA));
}

// A run of steps between two looks at the sources, while no after-step
// check is armed. Advance after a step does nothing but count the countdowns
// down (and CharDelay while above 0) as long as
//   - no countdown goes below 0 (the LCD pulse counting only while
//     LcdControl bits 6 and 7 are set, the periodic source at the rate of IA
//     bit 6) and CharDelay, when above 0, stays above 0,
//   - the receive line is where it was after the previous step and the
//     level line is off the level IE bit 0 asks for.
// The first lasts for a number of cycles known before the run; only an
// instruction can end the second (or change what the first counts), by
// writing IE, IA, LcdControl or the input lines. So the run steps until its
// cycles reach the nearest of those bounds (or the budget's limit), or until
// a step changed one of those four; the sources then count the run's cycles
// at once and act at its last step, the step at which the stepwise tick
// would have seen them act. When a step changed one of the four, the steps
// before it count their cycles and the last one gets the whole Advance.
// When a source is due at once (a countdown below 0, a pending edge, the
// level request) the run is a single step with the whole Advance.
struct Stretch {
  std::uint32_t steps = 0;  // steps in the run
  int lastCycles = 0;       // cycles of its last step
  bool whole = false;       // the last step gets the whole Advance
  bool pulse = false;       // PulseRuns and RateShift during the run
  int rateShift = 0;
};

KELVO_HOT std::int64_t RunStretch(Machine& m, std::int32_t limit, Stretch& s) {
  Cpu& cpu = m.cpu;
  RunState& run = m.run;
  const std::uint16_t lines = cpu.InputLines;
  const std::uint8_t ie = cpu.IE, ia = cpu.IA, control = m.lcd.LcdControl;
  const bool pulse = PulseRuns(m);
  const int rateShift = RateShift(ia);
  // The cycles that may pass before a source acts: it acts at the step whose
  // cycles reach room.
  std::int64_t room = std::min<std::int64_t>(limit, run.BitCountdown + 1);
  room = std::min(room, (run.TickCountdown >> rateShift) + 1);
  room = std::min(room, pulse ? run.PulseCountdown + 1 : room);
  const int delay = m.line.CharDelay;
  room = std::min<std::int64_t>(room, delay > 0 ? delay : room);
  const unsigned dueNow = ((cpu.PrevInputLines ^ lines) & kSerialLine) | (~((lines >> 10) ^ ie) & 1);
  if (room <= 0 || dueNow) [[unlikely]] {
    s.lastCycles = CpuStep(m);
    s.steps = 1;
    s.whole = true;
    return s.lastCycles;
  }
  std::int64_t left = room;
  std::uint32_t steps = 0;
  int c;
  bool changed;
  do {
    c = CpuStep(m);
    left -= c;
    ++steps;
    changed = cpu.IE != ie || cpu.IA != ia || cpu.InputLines != lines || m.lcd.LcdControl != control;
  } while (left > 0 && !changed);
  const std::int64_t spent = room - left;
  s.steps = steps;
  s.lastCycles = c;
  s.whole = changed;
  s.pulse = pulse;
  s.rateShift = rateShift;
  // The steps before the last: no source acted, every countdown counted.
  if (changed) [[unlikely]]
    CountSources(m, spent - c, 0, pulse, rateShift);
  return spent;
}

// After a run whose cycles the budget has paid.
KELVO_HOT void EndStretch(Machine& m, std::int64_t cycles, const Stretch& s) {
  RunState& run = m.run;
  run.stepsRun += s.steps;
  run.cyclesRun += static_cast<std::uint64_t>(cycles);
  if (s.whole) [[unlikely]] {
    Advance(m, s.lastCycles);
    return;
  }
  // Without a change of the input lines or IE neither interrupt 16 nor 4 is
  // due (the receive line is where it was after the step before the run).
  m.cpu.PrevInputLines = m.cpu.InputLines;
  CountSources(m, cycles, s.lastCycles, s.pulse, s.rateShift);
}

// The tick with Advance after every step: the path while an after-step
// check is armed, and the reference the tests hold the runs against.
TickEnd StepwiseTick(Machine& m) {
  RunState& run = m.run;
  const auto after = [&m, &run](int c) {
    ++run.stepsRun;
    run.cyclesRun += static_cast<std::uint64_t>(c);
    Advance(m, c);
  };
  const auto pc = [&m] { return m.cpu.PC; };
  // While the debugger records a trace, every step goes through the plain
  // reference step with the hook's look before it.
  if (run.checks & common::kCheckPlainStep) [[unlikely]]
    return common::RunSteps(
        run, run.CyclesPerTick, [&m, &run] { run.hook->BeforeStep(); return CpuStepPlain(m); }, after, pc);
  return common::RunSteps(run, run.CyclesPerTick, [&m] { return CpuStep(m); }, after, pc);
}

}  // namespace

void AdvanceSources(Machine& m, int c) { Advance(m, c); }

TickEnd RunTick(Machine& m) {
  RunState& run = m.run;
  ++run.ticksRun;
  if (common::SkipTick(run)) {
    run.CycleBudget = 0;
    return TickEnd::Skipped;
  }
  if (run.checks != 0) [[unlikely]]
    return StepwiseTick(m);
  Stretch s;
  return common::RunStretches(
      run, run.CyclesPerTick, [&m, &s](std::int32_t limit) { return RunStretch(m, limit, s); },
      [&m, &s](std::int64_t cycles) { EndStretch(m, cycles, s); });
}

TickEnd RunTickStepwise(Machine& m) {
  RunState& run = m.run;
  ++run.ticksRun;
  if (common::SkipTick(run)) {
    run.CycleBudget = 0;
    return TickEnd::Skipped;
  }
  return StepwiseTick(m);
}

void OnSecTimer(Machine& m) {
  Cpu& c = m.cpu;
  ++c.TM;
  if ((c.TM & 0x3F) == 0x3C) {
    c.TM += 4;  // seconds 60 -> 0, minutes (bits 6-7) count on modulo 4
    if (!m.run.StopFlag) RaiseInterrupt(m, 2);
  }
}

}  // namespace kelvo
