// The shared run control: the after-step checks, the grant, and the bound of
// a tick by host time, on the steps of a toy machine.
#include "common/run_control.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using namespace common;

namespace {

// A machine whose every step costs `cost` units and advances the PC by 1.
struct ToyMachine {
  std::uint32_t pc = 0;
  int cost = 1;
  std::uint64_t steps = 0;
};

TickEnd Tick(ToyMachine& m, RunControl& rc, std::int64_t units) {
  if (SkipTick(rc)) return TickEnd::Skipped;
  return RunSteps(
      rc, units,
      [&m] {
        ++m.pc;
        return m.cost;
      },
      [&m](int) { ++m.steps; }, [&m] { return m.pc; });
}

// A host clock that moves 1 ms every time it is read.
std::int64_t g_fakeNow = 0;
std::int64_t FakeClock() { return g_fakeNow += 1000000; }

TEST(RunControl, NothingArmedNothingChecked) {
  RunControl rc;
  StartRunControl(rc);
  EXPECT_EQ(rc.checks, 0u);
  ToyMachine m;
  EXPECT_EQ(Tick(m, rc, 1000), TickEnd::Done);
  EXPECT_EQ(m.steps, 1000u);
  EXPECT_EQ(rc.CycleBudget, 0);
}

TEST(RunControl, StepCountStopsFirstThenTheBreakpoint) {
  RunControl rc;
  StartRunControl(rc);
  SetStepCount(rc, 5);
  SetBreakpoint(rc, 3);
  ToyMachine m;
  // The breakpoint at PC 3 comes first: the step count keeps counting.
  EXPECT_EQ(Tick(m, rc, 1000), TickEnd::Breakpoint);
  EXPECT_EQ(m.pc, 3u);
  EXPECT_EQ(rc.TraceCount, 2);
  EXPECT_TRUE(rc.StopFlag);
  EXPECT_EQ(rc.CycleBudget, 0);
  EXPECT_EQ(Tick(m, rc, 1000), TickEnd::Stopped);
  // The step count runs out at the same step as a breakpoint would match:
  // the step count is the reason, and it is off afterwards.
  rc.StopFlag = false;
  SetBreakpoint(rc, 5);
  EXPECT_EQ(Tick(m, rc, 1000), TickEnd::StepCount);
  EXPECT_EQ(m.pc, 5u);
  EXPECT_EQ(rc.TraceCount, 0);
  EXPECT_EQ(rc.checks, kCheckBreakpoint);
  // Values beyond any PC never match; negative values switch it off.
  rc.StopFlag = false;
  SetBreakpoint(rc, -5);
  EXPECT_EQ(rc.checks, 0u);
  EXPECT_EQ(Tick(m, rc, 100), TickEnd::Done);
}

TEST(RunControl, GrantKeepsTheDebtWithinThirtyTwoBits) {
  RunControl rc;
  rc.CycleBudget = -4;
  Grant(rc, 20);
  EXPECT_EQ(rc.CycleBudget, 16);
  rc.CycleBudget = std::numeric_limits<std::int32_t>::min() + 5;
  Grant(rc, std::numeric_limits<int>::min());
  EXPECT_EQ(rc.CycleBudget, std::numeric_limits<std::int32_t>::min());
  Grant(rc, std::int64_t{1} << 40);
  EXPECT_EQ(rc.CycleBudget, std::numeric_limits<std::int32_t>::max());
}

TEST(RunControl, SkipTicksComeFirst) {
  RunControl rc;
  StartRunControl(rc);
  ResumeFromDebugger(rc);
  ToyMachine m;
  for (int i = 0; i < kResumeSkipTicks; ++i) EXPECT_EQ(Tick(m, rc, 10), TickEnd::Skipped);
  EXPECT_EQ(m.steps, 0u);
  EXPECT_EQ(Tick(m, rc, 10), TickEnd::Done);
  EXPECT_EQ(m.steps, 10u);
}

// A grant the host cannot run in a tick's time: the tick returns once its
// host time is used, the rest is dropped (no debt carried), and the notice
// is due once however many ticks are cut.
TEST(RunControl, HostTimeBoundCutsTheTickAndSaysSoOnce) {
  RunControl rc;
  StartRunControl(rc);
  rc.hostTime.perTickNs = kTickHostTimeNs;
  rc.hostTime.clock = FakeClock;
  ToyMachine m;
  EXPECT_FALSE(TakeSlowNotice(rc));
  EXPECT_EQ(Tick(m, rc, std::numeric_limits<std::int32_t>::max()), TickEnd::Done);
  // Ten chunks, each one look at the clock that moves 1 ms.
  EXPECT_EQ(m.steps, 10u * static_cast<std::uint64_t>(kHostTimeChunkUnits));
  EXPECT_EQ(rc.CycleBudget, 0);
  EXPECT_EQ(rc.hostTime.ticksCut, 1u);
  EXPECT_TRUE(TakeSlowNotice(rc));
  EXPECT_FALSE(TakeSlowNotice(rc));
  EXPECT_EQ(Tick(m, rc, std::numeric_limits<std::int32_t>::max()), TickEnd::Done);
  EXPECT_EQ(rc.hostTime.ticksCut, 2u);
  EXPECT_FALSE(TakeSlowNotice(rc));
  // A grant within one chunk never looks at the clock.
  const std::int64_t before = g_fakeNow;
  EXPECT_EQ(Tick(m, rc, kHostTimeChunkUnits), TickEnd::Done);
  EXPECT_EQ(g_fakeNow, before + 1000000);  // the tick's start only
  EXPECT_EQ(rc.hostTime.ticksCut, 2u);
}

// Without the bound (the command-line tools) every unit runs, however long.
TEST(RunControl, UnboundedTicksRunTheirWholeGrant) {
  RunControl rc;
  StartRunControl(rc);
  rc.hostTime.clock = FakeClock;
  ToyMachine m;
  const std::int64_t before = g_fakeNow;
  EXPECT_EQ(Tick(m, rc, 20 * kHostTimeChunkUnits), TickEnd::Done);
  EXPECT_EQ(m.steps, 20u * static_cast<std::uint64_t>(kHostTimeChunkUnits));
  EXPECT_EQ(g_fakeNow, before);
  EXPECT_FALSE(TakeSlowNotice(rc));
}

}  // namespace

// ---------------------------------------------------------------------------
// Speed and pause of the run timer.

namespace {

struct SpeedRig {
  RunControl rc;
  SpeedControl speed;
  int ticks = 0;
  int seconds = 0;
  int Event() {
    return RunTimerEvent(
        rc, speed,
        [this] {
          ++ticks;
          if (SkipTick(rc)) return TickEnd::Skipped;
          return TickEnd::Done;
        },
        [this] { ++seconds; });
  }
};

}  // namespace

TEST(RunSpeed, EachSpeedRunsItsTicksPerEventAndTheKeyCyclesThem) {
  RunSpeed s = RunSpeed::Real;
  const int expected[] = {1, 2, 4, 8};
  for (const int n : expected) {
    SpeedRig rig;
    rig.speed.speed = s;
    EXPECT_EQ(rig.Event(), n) << SpeedName(s);
    s = NextSpeed(s);
  }
  EXPECT_EQ(s, RunSpeed::Fastest);
  EXPECT_EQ(NextSpeed(s), RunSpeed::Real);
}

TEST(RunSpeed, PauseRunsNothingAndTheSecondsFollowTheTicksRun) {
  SpeedRig rig;
  rig.speed.paused = true;
  for (int i = 0; i < 500; ++i) EXPECT_EQ(rig.Event(), 0);
  EXPECT_EQ(rig.ticks, 0);
  EXPECT_EQ(rig.seconds, 0);
  rig.speed.paused = false;
  rig.speed.speed = RunSpeed::Quadruple;
  rig.rc.SkipTicks = 4;  // skipped ticks are no machine time
  for (int i = 0; i < 51; ++i) rig.Event();
  EXPECT_EQ(rig.ticks, 204);
  EXPECT_EQ(rig.seconds, 2);
  // At real time the program's own 1 s timer is the clock.
  rig.speed.speed = RunSpeed::Real;
  for (int i = 0; i < 300; ++i) rig.Event();
  EXPECT_EQ(rig.seconds, 2);
}

TEST(RunSpeed, FastestStopsWhenTheEventsHostTimeIsUsed) {
  SpeedRig rig;
  rig.speed.speed = RunSpeed::Fastest;
  g_fakeNow = 0;
  rig.rc.hostTime.clock = FakeClock;  // 1 ms a look: the first look starts the event
  EXPECT_EQ(rig.Event(), 10);
  // A debugger stop ends the event at once.
  rig.rc.StopFlag = true;
  rig.ticks = 0;
  EXPECT_EQ(rig.Event(), 1);
  EXPECT_EQ(rig.ticks, 1);
}
