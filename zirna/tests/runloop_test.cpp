#include "zirna/core/RunLoop.h"

#include <gtest/gtest.h>

#include <limits>

#include "zirna/core/Images.h"
#include "zirna/tests/zirna_machine_fixture.h"

namespace zirna {
namespace {

using test::TestMachine;

// A machine just reset, running a loop of NOPs in the ROM with the slow clock.
struct Loop {
  TestMachine t;
  RunControl rc;
  int steps = 0;
  Loop() {
    t.Poke(0x0000, {0x1000, 0x0000});
    for (std::uint16_t a = 0x1000; a < 0x1FFE; a += 2) t.Poke(a, {0000240});
    t.Poke(0x1FFE, {0000777});  // BR . (never reached in these tests)
    CpuReset(t.m);
    StartRunControl(rc);
  }
  // The program's tick: the processor's own loop while no check is armed.
  TickEnd Tick(int speed = kDefaultCpuSpeed) {
    std::uint64_t n = 0;
    const TickEnd end = RunTick(t.m, rc, speed, &n);
    steps += static_cast<int>(n);
    return end;
  }
  // The tick with a step function: every step on its own (the command-line
  // tool's form, and the program's while a check is armed).
  TickEnd TickByStep(int speed = kDefaultCpuSpeed) {
    return RunTick(t.m, rc, speed, [this] {
      ++steps;
      return CpuStep(t.m);
    });
  }
};

TEST(RunLoop, FirstTicksAfterReset) {
  Loop l;
  EXPECT_EQ(l.Tick(), TickEnd::Done);
  EXPECT_EQ(l.steps, 118);  // one step of 64, then 117 of 8
  EXPECT_EQ(l.rc.CycleBudget, 0);
  l.steps = 0;
  l.Tick();
  EXPECT_EQ(l.steps, 125);
  // With the fast clock a tick runs CpuSpeed steps.
  l.t.m.Port104 |= kPortFastClock;
  l.steps = 0;
  l.Tick();
  EXPECT_EQ(l.steps, 1000);
}

TEST(RunLoop, DebtIsPaidFromTheNextGrant) {
  Loop l;
  l.Tick(60);  // the first step costs 64: a debt of 4
  EXPECT_EQ(l.steps, 1);
  EXPECT_EQ(l.rc.CycleBudget, -4);
  l.Tick(20);  // 16 units left: two steps of 8
  EXPECT_EQ(l.steps, 3);
  EXPECT_EQ(l.rc.CycleBudget, 0);
}

TEST(RunLoop, TraceCountStopsInTheMiddleOfATick) {
  Loop l;
  common::SetStepCount(l.rc, 5);
  EXPECT_EQ(l.Tick(), TickEnd::StepCount);
  EXPECT_EQ(l.steps, 5);
  EXPECT_TRUE(l.rc.StopFlag);
  EXPECT_EQ(l.rc.CycleBudget, 0);
  // Stopped: nothing runs and nothing accumulates.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(l.Tick(), TickEnd::Stopped);
  EXPECT_EQ(l.steps, 5);
  EXPECT_EQ(l.rc.CycleBudget, 0);
}

TEST(RunLoop, BreakAddressLetsTheFirstInstructionRun) {
  Loop l;
  common::SetBreakpoint(l.rc, 0x1000);  // the PC of the next instruction
  l.t.Poke(0x1010, {0000167, 0xFFEC});  // JMP 0x1000 (relative: 0x1014 - 20)
  EXPECT_EQ(l.Tick(), TickEnd::Breakpoint);
  EXPECT_EQ(l.steps, 9);  // eight NOPs and the JMP back
  EXPECT_EQ(l.t.m.Regs[kPC], 0x1000);
}

TEST(RunLoop, SkippedTicksAfterTheDebugger) {
  Loop l;
  l.Tick();
  common::ResumeFromDebugger(l.rc);
  l.steps = 0;
  for (int i = 0; i < 30; ++i) EXPECT_EQ(l.Tick(), TickEnd::Skipped);
  EXPECT_EQ(l.steps, 0);
  EXPECT_EQ(l.Tick(), TickEnd::Done);
  EXPECT_EQ(l.steps, 125);
}

TEST(RunLoop, NoSpeedNoSteps) {
  for (int speed : {0, -1, std::numeric_limits<int>::min()}) {
    Loop l;
    for (int i = 0; i < 100; ++i) l.Tick(speed);
    EXPECT_EQ(l.steps, 0) << speed;
    // The debt stays pinned at the bottom rather than wrapping into a grant.
    l.rc.CycleBudget = std::numeric_limits<std::int32_t>::min() + 5;
    l.Tick(speed);
    EXPECT_EQ(l.steps, 0) << speed;
    EXPECT_LE(l.rc.CycleBudget, 0);
  }
}

// A host clock that moves 2 ms at every look.
std::int64_t g_now = 0;
std::int64_t SlowHost() { return g_now += 2000000; }

// The desktop program's ticks are bounded by host time: the highest speed on
// a host that cannot keep up returns after the tick's time with the rest
// dropped, and the notice is due once. The same ticks unbounded (the
// command-line tool) run their whole grant.
TEST(RunLoop, HostTimeBoundsATickTheHostCannotRun) {
  Loop l;
  l.t.m.Port104 |= kPortFastClock;
  l.rc.hostTime.perTickNs = common::kTickHostTimeNs;
  l.rc.hostTime.clock = SlowHost;
  EXPECT_EQ(l.Tick(std::numeric_limits<int>::max()), TickEnd::Done);
  EXPECT_LT(l.steps, 10 * common::kHostTimeChunkUnits);
  EXPECT_GT(l.steps, 0);
  EXPECT_EQ(l.rc.CycleBudget, 0);
  EXPECT_TRUE(common::TakeSlowNotice(l.rc));
  l.Tick(std::numeric_limits<int>::max());
  EXPECT_EQ(l.rc.hostTime.ticksCut, 2u);
  EXPECT_FALSE(common::TakeSlowNotice(l.rc));
  // At the default speed the clock is read once a tick and nothing is cut.
  l.steps = 0;
  l.Tick();
  EXPECT_EQ(l.steps, kDefaultCpuSpeed);
  EXPECT_EQ(l.rc.hostTime.ticksCut, 2u);

  Loop unbounded;
  unbounded.t.m.Port104 |= kPortFastClock;
  unbounded.rc.hostTime.clock = SlowHost;
  unbounded.Tick(kMaxCpuSpeed);
  EXPECT_GE(unbounded.steps, kMaxCpuSpeed - 8);  // the first step after reset costs 8
  EXPECT_EQ(unbounded.rc.hostTime.ticksCut, 0u);
}

// Host clocks of their own for two loops: 3 ms at every look.
std::int64_t g_fastNow = 0, g_stepNow = 0;
std::int64_t FastHost() { return g_fastNow += 3000000; }
std::int64_t StepHost() { return g_stepNow += 3000000; }

// The fast tick (CpuRun over the whole grant) and the tick by single steps
// leave the same machine, run control and step count, tick after tick:
// debts, the slowed step after a reset, both clocks, a halt request,
// waiting, the skip ticks, ticks cut by the host's time.
TEST(RunLoop, FastTickMatchesTheTickByStep) {
  Loop fast, byStep;
  fast.rc.hostTime.clock = FastHost;
  byStep.rc.hostTime.clock = StepHost;
  for (Loop* l : {&fast, &byStep}) {
    l->t.Poke(0x1100, {0005200, 0060001, 0000001});  // INC R0, ADD R0,R1, WAIT
    l->t.Poke(0x0078, {0x1000, 0x0000});             // halt mode: back to the NOPs
  }
  const int speeds[] = {60, 20, 1000, 7, 0, -3, 333, 4096, 1};
  for (int tick = 0; tick < 400; ++tick) {
    for (Loop* l : {&fast, &byStep}) {
      if (tick % 37 == 5) l->t.m.Port104 ^= kPortFastClock;
      if (tick % 53 == 11) l->t.m.HaltRequest = true;
      if (tick % 97 == 40) CpuReset(l->t.m);
      if (tick % 101 == 70) common::ResumeFromDebugger(l->rc);
      if (tick == 200) {
        l->rc.hostTime.perTickNs = common::kTickHostTimeNs;
        l->rc.hostTime.chunkUnits = 50;
      }
    }
    const int speed = speeds[tick % std::size(speeds)];
    ASSERT_EQ(fast.Tick(speed), byStep.TickByStep(speed)) << "tick " << tick;
    ASSERT_TRUE(fast.t.m == byStep.t.m) << "tick " << tick;
    ASSERT_EQ(fast.steps, byStep.steps) << "tick " << tick;
    ASSERT_EQ(fast.rc.CycleBudget, byStep.rc.CycleBudget) << "tick " << tick;
    ASSERT_EQ(fast.rc.SkipTicks, byStep.rc.SkipTicks) << "tick " << tick;
    ASSERT_EQ(fast.rc.hostTime.ticksCut, byStep.rc.hostTime.ticksCut) << "tick " << tick;
  }
  EXPECT_GT(fast.rc.hostTime.ticksCut, 0u);
  EXPECT_GT(fast.steps, 10000);
}

TEST(RunLoop, RunTickRunsTheProcessor) {
  Loop l;
  EXPECT_EQ(RunTick(l.t.m, l.rc, kDefaultCpuSpeed), TickEnd::Done);
  EXPECT_EQ(l.t.m.Regs[kPC], 0x1000 + 2 * 118);
}

}  // namespace
}  // namespace zirna
