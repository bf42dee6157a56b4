// The run slice and its cycle-driven sources, the debugger's stop rules and
// the one-second clock.
#include <gtest/gtest.h>

#include "kelvo/core/RunSlice.h"
#include "kelvo_test_rig.h"

namespace kelvo {
namespace {

using test::kCode;
using test::Rig;

TEST(RunSlice, LcdPulseRunsOnlyWithControlBitsSixAndSeven) {
  const std::pair<std::uint8_t, bool> cases[] = {{0xC0, true}, {0xC7, true}, {0x80, false}, {0x40, false}, {0x00, false}};
  for (auto [control, runs] : cases) {
    Machine m;
    MachineReset(m);
    m.cpu.IE = 0x08;
    m.lcd.LcdControl = control;
    int toggles = 0, interrupts = 0;
    for (int i = 0; i < 8; ++i) {
      const std::uint16_t before = m.cpu.InputLines;
      AdvanceSources(m, m.lcd.LcdTimerPeriod);
      toggles += ((before ^ m.cpu.InputLines) & 0x0200) != 0;
      interrupts += (m.cpu.IB & 0x01) != 0;
      m.cpu.IB = 0;
    }
    EXPECT_EQ(toggles, runs ? 8 : 0) << std::hex << int(control);
    EXPECT_EQ(interrupts, runs ? 4 : 0) << std::hex << int(control);  // on every fall: every second period
  }
}

TEST(RunSlice, LcdPulseFollowsThePeriodAndRestartsAfterALongStep) {
  Machine m;
  MachineReset(m);
  m.lcd.LcdControl = 0xC0;
  m.lcd.LcdTimerPeriod = 100;
  AdvanceSources(m, 1);  // the countdown starts at 0: the first step toggles
  EXPECT_EQ(m.run.PulseCountdown, 99);
  AdvanceSources(m, 99);
  EXPECT_EQ(m.cpu.InputLines & 0x0200, 0x0200);
  AdvanceSources(m, 1);
  EXPECT_EQ(m.cpu.InputLines & 0x0200, 0);
  AdvanceSources(m, 1000);  // more than a whole period: one toggle, a fresh period
  EXPECT_EQ(m.run.PulseCountdown, 100);
}

int PeriodicInterruptsInOneSecond(std::uint8_t ia) {
  Machine m;
  MachineReset(m);
  m.cpu.IE = 0x40;
  m.cpu.IA = ia;
  int count = 0;
  const int step = 91;
  for (int cycles = 0; cycles < 910000; cycles += step) {
    AdvanceSources(m, step);
    count += (m.cpu.IB & 0x08) != 0;
    m.cpu.IB = 0;
  }
  return count;
}

TEST(RunSlice, PeriodicSourceRates) {
  EXPECT_EQ(PeriodicInterruptsInOneSecond(0x40), 1);    // IA bit 6: once a second
  EXPECT_EQ(PeriodicInterruptsInOneSecond(0x00), 256);  // 256 times a second
  EXPECT_EQ(PeriodicInterruptsInOneSecond(0x80), 0);    // key interrupts instead
}

TEST(RunSlice, LevelLineRequestsInterruptFourAfterEveryStep) {
  Machine m;
  MachineReset(m);  // InputLines bit 10 = 1
  m.cpu.IE = 0x20;
  AdvanceSources(m, 1);
  EXPECT_EQ(m.cpu.IB & 0x04, 0);
  m.cpu.IE = 0x21;  // active level 1
  AdvanceSources(m, 1);
  EXPECT_EQ(m.cpu.IB & 0x04, 0x04);
  m.cpu.IB = 0;
  AdvanceSources(m, 1);
  EXPECT_EQ(m.cpu.IB & 0x04, 0x04);
}

TEST(RunSlice, CharDelayCountsDownWhileAboveZero) {
  Machine m;
  m.line.CharDelay = 10;
  AdvanceSources(m, 6);
  EXPECT_EQ(m.line.CharDelay, 4);
  AdvanceSources(m, 6);
  EXPECT_EQ(m.line.CharDelay, -2);
  AdvanceSources(m, 6);
  EXPECT_EQ(m.line.CharDelay, -2);
}

// A loop of nops (6 cycles each) in narrow memory.
Rig NopLoop(int cyclesPerTick) {
  Rig rig;
  for (int i = 0; i < 200; ++i) test::PokeBytes(rig.m, kCode + i, {0xF8});
  test::PokeBytes(rig.m, kCode + 200, {0x37, kCode & 0xFF, kCode >> 8});
  rig.m.run.CyclesPerTick = cyclesPerTick;
  return rig;
}

TEST(RunSlice, TheOvershootOfATickIsPaidByTheNext) {
  Rig rig = NopLoop(100);
  EXPECT_EQ(RunTick(rig.m), TickEnd::Done);
  EXPECT_EQ(rig.m.run.CycleBudget, 100 - 17 * 6);
  EXPECT_EQ(rig.cpu().PC, kCode + 17);
  RunTick(rig.m);
  EXPECT_EQ(rig.m.run.CycleBudget, -2 + 100 - 17 * 6);
  EXPECT_EQ(rig.cpu().PC, kCode + 34);
}

TEST(RunSlice, TraceCountOneRunsExactlyOneStep) {
  Rig rig = NopLoop(9100);
  common::SetStepCount(rig.m.run, 1);
  EXPECT_EQ(RunTick(rig.m), TickEnd::StepCount);
  EXPECT_EQ(rig.cpu().PC, kCode + 1);
  EXPECT_TRUE(rig.m.run.StopFlag);
  EXPECT_EQ(rig.m.run.CycleBudget, 0);
  EXPECT_EQ(RunTick(rig.m), TickEnd::Stopped);  // stopped: nothing runs
  EXPECT_EQ(rig.cpu().PC, kCode + 1);
}

TEST(RunSlice, BreakpointAtTheStartStopsOnlyWhenExecutionReturnsToIt) {
  // ad $1,&H01 twice, then jr back to the start.
  Rig rig({0x48, 0x01, 0x01, 0x48, 0x01, 0x01, 0xB7, 0x87});
  common::SetBreakpoint(rig.m.run, kCode);
  EXPECT_EQ(RunTick(rig.m), TickEnd::Breakpoint);
  EXPECT_EQ(rig.cpu().PC, kCode);
  EXPECT_EQ(rig.cpu().R[1], 2);
  EXPECT_TRUE(rig.m.run.StopFlag);
}

TEST(RunSlice, SkipTicksDelayTheRun) {
  Rig rig = NopLoop(100);
  rig.m.run.SkipTicks = 2;
  rig.m.run.CycleBudget = 50;
  RunTick(rig.m);
  EXPECT_EQ(rig.m.run.CycleBudget, 0);
  RunTick(rig.m);
  EXPECT_EQ(rig.cpu().PC, kCode);
  RunTick(rig.m);
  EXPECT_EQ(rig.cpu().PC, kCode + 17);
}

TEST(RunSlice, AWakeDropsTheRestOfTheTick) {
  Rig rig;
  Machine& m = rig.m;
  MachineReset(m);
  m.cpu.Halted = true;
  m.cpu.IE = 0x04;  // interrupt 1 wakes, though disabled
  m.lcd.LcdControl = 0xC0;
  m.lcd.LcdTimerPeriod = 60;  // toggles every 10 halted steps; wakes on the second toggle
  m.run.CyclesPerTick = 9100;
  m.run.PulseCountdown = 60;
  EXPECT_EQ(RunTick(m), TickEnd::Done);
  EXPECT_FALSE(m.cpu.Halted);
  EXPECT_EQ(m.run.CycleBudget, 0);
  EXPECT_EQ(m.cpu.PC, 0);  // woken, nothing executed yet
  EXPECT_EQ(m.cpu.F & kFlagWakeCause, kFlagWakeCause);
}

// A host clock that moves 2 ms at every look.
std::int64_t g_now = 0;
std::int64_t SlowHost() { return g_now += 2000000; }

// The desktop program's ticks are bounded by host time: a clock the host
// cannot keep up with returns after the tick's time with the rest of the
// cycles dropped, and the notice is due once; without the bound (the
// command-line tool) the whole grant runs.
TEST(RunSlice, HostTimeBoundsATickTheHostCannotRun) {
  Rig rig = NopLoop(10 * kMaxOscFreq);
  RunState& run = rig.m.run;
  run.hostTime.perTickNs = common::kTickHostTimeNs;
  run.hostTime.clock = SlowHost;
  EXPECT_EQ(RunTick(rig.m), TickEnd::Done);
  EXPECT_LT(run.cyclesRun, 10u * common::kHostTimeChunkUnits);
  EXPECT_EQ(run.CycleBudget, 0);
  EXPECT_TRUE(common::TakeSlowNotice(run));
  RunTick(rig.m);
  EXPECT_EQ(run.hostTime.ticksCut, 2u);
  EXPECT_FALSE(common::TakeSlowNotice(run));

  Rig unbounded = NopLoop(10 * kMaxOscFreq);
  unbounded.m.run.hostTime.clock = SlowHost;
  RunTick(unbounded.m);
  EXPECT_GE(unbounded.m.run.cyclesRun, 10u * kMaxOscFreq);
  EXPECT_EQ(unbounded.m.run.hostTime.ticksCut, 0u);
}

TEST(RunSlice, SecondsAndTheMinuteRollOver) {
  Machine m;
  m.cpu.IE = 0x10;
  m.cpu.TM = 0x3A;
  OnSecTimer(m);
  EXPECT_EQ(m.cpu.TM, 0x3B);
  EXPECT_EQ(m.cpu.IB, 0);
  OnSecTimer(m);
  EXPECT_EQ(m.cpu.TM, 0x40);  // minute 1, second 0
  EXPECT_EQ(m.cpu.IB, 0x02);
  m.cpu.IB = 0;
  m.cpu.TM = 0xFB;
  m.run.StopFlag = true;  // stopped: the clock counts, no interrupt
  OnSecTimer(m);
  EXPECT_EQ(m.cpu.TM, 0x00);
  EXPECT_EQ(m.cpu.IB, 0);
}

}  // namespace
}  // namespace kelvo
