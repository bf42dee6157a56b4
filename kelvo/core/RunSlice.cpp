#include "kelvo/core/RunSlice.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "kelvo/core/Cpu.h"
#include "kelvo/core/Lcd.h"
#include "kelvo/core/Port.h"
#include "kelvo/core/Watch.h"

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

// What instructions can change of what the sources depend on, besides
// LcdControl: IA, IE and the input lines, which the processor's state holds
// side by side, so that one word read says whether any of them changed.
constexpr std::size_t kInputsAt = offsetof(Cpu, IA);
constexpr bool kInputsSideBySide = offsetof(Cpu, IE) == kInputsAt + 1 && offsetof(Cpu, TM) == kInputsAt + 2 &&
                                   offsetof(Cpu, F) == kInputsAt + 3 && offsetof(Cpu, InputLines) == kInputsAt + 4 &&
                                   offsetof(Cpu, PrevInputLines) == kInputsAt + 6;
// The bytes of IA, IE and InputLines in that word.
constexpr std::uint64_t kInputsMask =
    std::bit_cast<std::uint64_t>(std::array<std::uint8_t, 8>{0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0});

KELVO_HOT std::uint64_t SourceInputs(const Cpu& cpu) {
  if constexpr (kInputsSideBySide) {
    std::uint64_t word;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(&cpu) + kInputsAt, sizeof word);
    return word & kInputsMask;
  } else {
    return cpu.IA | (cpu.IE << 8) | (std::uint64_t{cpu.InputLines} << 16);
  }
}

// Pays a run of steps from the budget and counts it in the totals.
KELVO_HOT void Pay(RunState& run, std::int64_t cycles, std::uint32_t steps) {
  run.CycleBudget = static_cast<std::int32_t>(run.CycleBudget - cycles);
  run.stepsRun += steps;
  run.cyclesRun += static_cast<std::uint64_t>(cycles);
}

// The steps of a tick while no after-step check is armed, until the budget
// is down to floor (or a wake dropped it). Advance after a step does nothing
// but count the countdowns down (and CharDelay while above 0) as long as
//   - no countdown goes below 0 (the LCD pulse counting only while
//     LcdControl bits 6 and 7 are set, the periodic source at the rate of IA
//     bit 6) and CharDelay, when above 0, stays above 0,
//   - the receive line is where it was after the previous step and the
//     level line is off the level IE bit 0 asks for.
// The first lasts for a number of cycles known beforehand; only an
// instruction can end the second (or change what the first counts), by
// writing IE, IA, LcdControl or the input lines. So the steps run in
// stretches: a stretch steps until its cycles reach the nearest of those
// bounds (or the budget's floor), or until a step changed one of those
// four; the sources then count the stretch's cycles at once and act at its
// last step, the step at which Advance after every step would have seen
// them act. When a step changed one of the four, the steps before it count
// their cycles and the last one gets the whole Advance. When a source is
// due at once (a countdown below 0, a pending edge, the level request) the
// stretch is a single step with the whole Advance.
//
// The serial bit clock, the fastest source, ends most stretches. A stretch
// that ends on it alone (most often a bit time in which the port only
// counts down, done in place) leaves everything else as it was but the
// budget, the totals and the countdowns of the pulse and the periodic
// source, which nothing looks at before the next source acts: so the next
// stretch goes on from the same bounds, and the budget, the totals and
// those two countdowns take the cycles and steps of all the stretches in
// one go when the sequence of stretches ends: at another source, at the
// floor, at a change of the four, or when the bit clock moved the receive
// line or the serial partner set CharDelay. While CharDelay is above 0
// every stretch ends the sequence.
//
// While the debugger is armed with breakpoints or watchpoints alone
// (kStops), a step that leaves the PC at an address marked in the break map
// (kAtMark) or that noted an access of watched memory (kAtAccess) also ends
// the stretch, like a change of the four, and the chunk: true is returned,
// and the caller asks the debugger about that step before anything else
// runs. A step that noted accesses is marked for the run control
// (NoteWatchHit).
enum : unsigned { kAtMark = 1, kAtAccess = 2 };

// A step of the stretches; from takes the PC before it while accesses are
// watched.
template <unsigned kStops>
KELVO_HOT int StretchStep(Machine& m, std::uint16_t& from) {
  if constexpr ((kStops & kAtAccess) != 0) from = m.cpu.PC;
  return CpuStep(m);
}

// Whether the debugger is to be asked after the step that began at from.
template <unsigned kStops>
KELVO_HOT bool AskDebugger(Machine& m, const std::uint64_t* breakMap, std::uint16_t from) {
  if constexpr (kStops == 0) {
    return false;
  } else {
    const bool noted = (kStops & kAtAccess) && m.mem.watchLogCount != 0;
    if (noted) NoteWatchHit(m, from);
    return noted || ((kStops & kAtMark) && common::InBreakMap(breakMap, m.cpu.PC));
  }
}

template <unsigned kStops>
KELVO_HOT bool RunChunk(Machine& m, std::int32_t floor) {
  Cpu& cpu = m.cpu;
  RunState& run = m.run;
  const std::uint64_t* const breakMap = run.breakMap;
  std::uint16_t from = 0;
  do {
    const std::uint16_t lines = cpu.InputLines;
    const std::uint8_t control = m.lcd.LcdControl;
    const bool pulse = PulseRuns(m);
    const int rateShift = RateShift(cpu.IA);
    // The cycles that may pass before a source other than the bit clock
    // acts (or the floor is reached): it acts at the step whose cycles reach
    // far.
    std::int64_t far = run.CycleBudget - floor;
    far = std::min(far, (run.TickCountdown >> rateShift) + 1);
    far = std::min(far, pulse ? run.PulseCountdown + 1 : far);
    const int delay = m.line.CharDelay;
    far = std::min<std::int64_t>(far, delay > 0 ? delay : far);
    const unsigned dueNow = ((cpu.PrevInputLines ^ lines) & kSerialLine) | (~((lines >> 10) ^ cpu.IE) & 1);
    if (far <= 0 || run.BitCountdown < 0 || dueNow) [[unlikely]] {
      const int c = StretchStep<kStops>(m, from);
      Pay(run, c, 1);
      Advance(m, c);
      if (AskDebugger<kStops>(m, breakMap, from)) return true;
      continue;
    }
    const std::uint64_t inputs = SourceInputs(cpu);
    // Cycles and steps of the sequence's stretches so far: counted by the
    // bit clock, not yet paid from the budget nor counted by the pulse and
    // the periodic source (nothing looks at those before the sequence ends).
    std::int64_t elapsed = 0;
    std::uint32_t steps = 0;
    for (;;) {
      // At most the budget's limit: 32 bits hold it.
      const auto room = static_cast<std::int32_t>(std::min(far - elapsed, run.BitCountdown + 1));
      const auto changedInputs = [&] { return SourceInputs(cpu) != inputs || m.lcd.LcdControl != control; };
      std::int32_t left = room;
      int c;
      bool changed;
      const auto ask = [&] { return AskDebugger<kStops>(m, breakMap, from); };
      if constexpr ((kStops & kAtAccess) == 0) {
        // The processor's run of steps; the debugger's test is then a look
        // at the PC.
        const CpuRunResult r =
            CpuRun(m, room, [&](const Machine&, std::uint32_t) { return changedInputs() || ask(); });
        left = r.left;
        c = r.last;
        steps += r.steps;
        changed = changedInputs() || ask();
      } else {
        do {
          c = StretchStep<kStops>(m, from);
          left -= c;
          ++steps;
          changed = changedInputs() || ask();
        } while (left > 0 && !changed);
      }
      const std::int64_t spent = std::int64_t{room} - left;
      // The earlier stretches of the sequence, in which neither the pulse
      // nor the periodic source acted.
      const std::int64_t before = elapsed;
      elapsed += spent;
      if (changed) [[unlikely]] {
        Pay(run, elapsed, steps);
        if (pulse) run.PulseCountdown -= before;
        run.TickCountdown -= before << rateShift;
        // The steps before the last: no source acted, every countdown counted.
        CountSources(m, spent - c, 0, pulse, rateShift);
        Advance(m, c);
        if (AskDebugger<kStops>(m, breakMap, from)) return true;
        break;
      }
      // Neither interrupt 16 nor 4 is due: the receive line and IE are as
      // they were before the stretch.
      cpu.PrevInputLines = lines;
      if (elapsed >= far || delay > 0) {
        Pay(run, elapsed, steps);
        if (pulse) run.PulseCountdown -= before;
        run.TickCountdown -= before << rateShift;
        CountSources(m, spent, c, pulse, rateShift);
        break;
      }
      // The bit clock alone acts at the stretch's last step.
      CountDown(run.BitCountdown, spent, m.port.BitTime);
      if (SerialBitTickQuiet(m.port)) continue;
      SerialBitTick(m);
      // A serial partner that gave a byte may have set CharDelay: the last
      // step counts it too.
      if (m.line.CharDelay > 0) [[unlikely]]
        m.line.CharDelay -= c;
      if (cpu.InputLines != lines || m.line.CharDelay > 0) [[unlikely]] {
        Pay(run, elapsed, steps);
        if (pulse) run.PulseCountdown -= elapsed;
        run.TickCountdown -= elapsed << rateShift;
        break;
      }
    }
  } while (run.CycleBudget > floor);
  return false;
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
        run, run.CyclesPerTick,
        [&m, &run] {
          run.hook->BeforeStep();
          return StepKeepingPc(m, CpuStepPlain);
        },
        after, pc);
  return common::RunSteps(run, run.CyclesPerTick, [&m] { return StepKeepingPc(m, CpuStep); }, after, pc);
}

// The tick while breakpoints or watchpoints alone are armed: the
// stretches, ended also at the steps kStops says, where the debugger
// decides before the chunk goes on to its floor.
template <unsigned kStops>
TickEnd DebugTick(Machine& m) {
  RunState& run = m.run;
  TickEnd end = TickEnd::Done;
  return common::RunChunksWith(
      run, run.CyclesPerTick,
      [&m, &run, &end](std::int32_t floor) {
        while (RunChunk<kStops>(m, floor)) {
          end = common::CheckStep(run, m.cpu.PC);
          if (end != TickEnd::Done || run.CycleBudget <= floor) return;
        }
      },
      [&end] { return end; });
}

// Counts the tick; true when it is one of the debugger's skip ticks, which
// drop any debt.
bool SkippedTick(RunState& run) {
  ++run.ticksRun;
  if (!common::SkipTick(run)) return false;
  run.CycleBudget = 0;
  return true;
}

}  // namespace

void AdvanceSources(Machine& m, int c) { Advance(m, c); }

TickEnd RunTick(Machine& m) {
  RunState& run = m.run;
  if (SkippedTick(run)) return TickEnd::Skipped;
  using common::kCheckBreakMap, common::kCheckWatchHit;
  switch (run.checks) {
    case 0: [[likely]]
      return common::RunChunksPaying(run, run.CyclesPerTick, [&m](std::int32_t floor) { RunChunk<0>(m, floor); });
    case kCheckBreakMap: return DebugTick<kAtMark>(m);
    case kCheckWatchHit: return DebugTick<kAtAccess>(m);
    case kCheckBreakMap | kCheckWatchHit: return DebugTick<kAtMark | kAtAccess>(m);
    default: return StepwiseTick(m);
  }
}

TickEnd RunTickStepwise(Machine& m) {
  if (SkippedTick(m.run)) return TickEnd::Skipped;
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
