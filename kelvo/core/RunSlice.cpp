#include "kelvo/core/RunSlice.h"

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

// The body of AdvanceSources, inlined into the run slice's loop.
KELVO_HOT void Advance(Machine& m, int c) {
  Cpu& cpu = m.cpu;
  RunState& run = m.run;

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

  // LCD timer pulse: toggles every LcdTimerPeriod cycles while LcdControl
  // bits 6 and 7 are set; each fall requests interrupt 1.
  if ((m.lcd.LcdControl & 0xC0) == 0xC0 && CountDown(run.PulseCountdown, c, m.lcd.LcdTimerPeriod)) {
    cpu.InputLines ^= kLcdPulseLine;
    if (!(cpu.InputLines & kLcdPulseLine)) RaiseInterrupt(m, 1);
  }

  // Periodic source of interrupt 8: one emulated second with IA bit 6 set,
  // 1/256 second with it clear; it counts whatever IA bit 7 says.
  run.TickCountdown -= static_cast<std::int64_t>(c) * ((cpu.IA & 0x40) ? 1 : 256);
  if (run.TickCountdown < 0) {
    run.TickCountdown += static_cast<std::int64_t>(run.CyclesPerTick) * run.TicksPerSecond;
    if (!(cpu.IA & 0x80)) RaiseInterrupt(m, 8);
  }

  if (CountDown(run.BitCountdown, c, m.port.BitTime)) SerialBitTick(m);

  if (m.line.CharDelay > 0) m.line.CharDelay -= c;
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

void OnSecTimer(Machine& m) {
  Cpu& c = m.cpu;
  ++c.TM;
  if ((c.TM & 0x3F) == 0x3C) {
    c.TM += 4;  // seconds 60 -> 0, minutes (bits 6-7) count on modulo 4
    if (!m.run.StopFlag) RaiseInterrupt(m, 2);
  }
}

}  // namespace kelvo
