// The shared debugger engine on Zirna: conditional breakpoints and hit
// counts, a write watchpoint on a stack push, step over a call and a trap,
// step out, run to an address, labels, and a trace compared with a file
// written by hand.
#include <gtest/gtest.h>

#include <string>

#include "common/debugger.h"
#include "testsupport/temp_dir.h"
#include "zirna/core/RunLoop.h"
#include "zirna/debug/DebugAccess.h"
#include "zirna/debug/Pdp11dis.h"
#include "zirna_machine_fixture.h"

namespace zirna {
namespace {

// Octal, as the program below is written.
//   020000 mov #101,r0
//   020004 jsr pc,20020
//   020010 trap 5
//   020012 inc r1
//   020014 br 20012
//   020020 mov r0,-(sp)     ; sub
//   020022 inc r0
//   020024 mov (sp)+,r2
//   020026 rts pc
//   020100 inc r3           ; the trap's handler
//   020102 rti
struct Program {
  test::TestMachine t;
  Numbers numbers = MakeNumbers(8);
  ZirnaAccess access{t.m, numbers};
  common::Debugger debugger{access};
  RunControl rc;

  Program() {
    Put(020000, {"mov #101,r0", "jsr pc,20020", "trap 5", "inc r1", "br 20012"});
    Put(020020, {"mov r0,-(sp)", "inc r0", "mov (sp)+,r2", "rts pc"});
    Put(020100, {"inc r3", "rti"});
    t.Vector(034, 020100, 0);
    StartRunControl(rc);
  }
  void Put(std::uint16_t at, std::initializer_list<const char*> lines) {
    for (const char* line : lines) {
      PdpAsm out;
      ASSERT_EQ(PdpAsmLine(out, numbers, line, at), 0) << line;
      for (int k = 0; k < out.PdpAsmCount; ++k) {
        t.Poke(at, {out.PdpAsmWords[static_cast<std::size_t>(k)]});
        at = static_cast<std::uint16_t>(at + 2);
      }
    }
  }
  // One tick of 200 steps (each costs 1 with the fast clock).
  TickEnd Run() {
    debugger.Arm(rc);
    rc.StopFlag = false;
    return RunTick(t.m, rc, 200);
  }
  std::uint16_t Pc() const { return t.m.Regs[kPC]; }
};

TEST(ZirnaDebugger, ConditionalBreakpointsAndHitCounts) {
  struct Case {
    const char* definition;
    std::uint32_t hitCount;
    bool stops;
    std::uint16_t r1;  // R1 at the stop
  };
  const Case cases[] = {
      {"20010:R0 == 102", 0, true, 0},            // after the call, which counted R0 up
      {"20010:R0 == 101", 0, false, 0},           // never true
      {"20022:R0 == 101 && (SP) != 0", 0, true, 0},
      {"20022:(SP) == 0", 0, false, 0},
      {"20012", 3, true, 2},                      // the third time round the loop
      {"20012:R1 >= 4 && Z == 0", 0, true, 4},
  };
  for (const Case& c : cases) {
    Program p;
    ASSERT_FALSE(p.debugger.AddBreakpoint(c.definition, c.hitCount)) << c.definition;
    const TickEnd end = p.Run();
    EXPECT_EQ(end, c.stops ? TickEnd::Debugger : TickEnd::Done) << c.definition;
    if (!c.stops) continue;
    EXPECT_EQ(p.debugger.LastStop().kind, common::StopKind::kBreakpoint) << c.definition;
    EXPECT_EQ(p.debugger.LastStop().index, 1) << c.definition;
    EXPECT_EQ(p.t.m.Regs[1], c.r1) << c.definition;
    EXPECT_TRUE(p.rc.StopFlag);
  }
}

TEST(ZirnaDebugger, WriteWatchpointOnAStackPush) {
  Program p;
  // JSR pushes the return address 020010 at 023376 (SP 023400 - 2).
  ASSERT_FALSE(p.debugger.AddWatchpoint("23376-23377:w"));
  EXPECT_EQ(p.Run(), TickEnd::Debugger);
  const common::StopInfo s = p.debugger.LastStop();
  EXPECT_EQ(s.kind, common::StopKind::kWatchpoint);
  EXPECT_EQ(s.at, 020004u);  // the JSR
  EXPECT_EQ(s.address, 023376u);
  EXPECT_EQ(s.value, 010u);  // the low byte of 020010
  EXPECT_EQ(p.Pc(), 020020);
  EXPECT_EQ(common::DescribeStop(s, p.access), "watchpoint 1: the instruction at 020004 wrote 08 to 023376");

  // A condition on the new value: the push of R0 (101) in the routine, not
  // the return address.
  Program q;
  ASSERT_FALSE(q.debugger.AddWatchpoint("23370-23377:w:VALUE == 101"));
  EXPECT_EQ(q.Run(), TickEnd::Debugger);
  EXPECT_EQ(q.debugger.LastStop().at, 020020u);
  EXPECT_EQ(q.debugger.LastStop().address, 023374u);
}

TEST(ZirnaDebugger, StepOverCallAndTrapStepOutRunTo) {
  Program p;
  CpuStep(p.t.m);  // mov #101,r0
  ASSERT_TRUE(p.debugger.StepOver());  // jsr
  EXPECT_EQ(p.Run(), TickEnd::Debugger);
  EXPECT_EQ(p.debugger.LastStop().kind, common::StopKind::kStepOver);
  EXPECT_EQ(p.Pc(), 020010);
  EXPECT_EQ(p.t.m.Regs[0], 0102);
  EXPECT_EQ(p.t.m.Regs[kSP], test::kStack);

  ASSERT_TRUE(p.debugger.StepOver());  // trap 5
  EXPECT_EQ(p.Run(), TickEnd::Debugger);
  EXPECT_EQ(p.Pc(), 020012);
  EXPECT_EQ(p.t.m.Regs[3], 1);
  EXPECT_FALSE(p.debugger.StepOver());  // inc r1 is no call

  Program q;
  q.debugger.RunTo(020022);  // inside the routine
  EXPECT_EQ(q.Run(), TickEnd::Debugger);
  EXPECT_EQ(q.debugger.LastStop().kind, common::StopKind::kRunTo);
  EXPECT_EQ(q.Pc(), 020022);
  q.debugger.StepOut();
  EXPECT_EQ(q.Run(), TickEnd::Debugger);
  EXPECT_EQ(q.debugger.LastStop().kind, common::StopKind::kStepOut);
  EXPECT_EQ(q.Pc(), 020010);
  EXPECT_EQ(q.t.m.Regs[2], 0101);
  q.debugger.Arm(q.rc);
  EXPECT_EQ(q.rc.checks, 0u);  // the one-shot runs are over
}

TEST(ZirnaDebugger, LabelsWhereAddressesAreTyped) {
  Program p;
  p.debugger.Symbols().Add({"sub", 020020, -1});
  p.debugger.Symbols().Add({"handler", 020100, -1});
  ASSERT_FALSE(p.debugger.AddBreakpoint("HANDLER:R1 == 0"));
  EXPECT_EQ(common::ParseAddress("sub", p.access, p.debugger.Symbols()), 020020u);
  EXPECT_EQ(p.debugger.BreakpointSpecText(0), "handler:R1 == 0");
  EXPECT_EQ(p.Run(), TickEnd::Debugger);
  EXPECT_EQ(p.Pc(), 020100);
  EXPECT_TRUE(p.debugger.AddBreakpoint("nowhere"));
}

TEST(ZirnaDebugger, TraceMatchesTheHandWrittenText) {
  testsupport::TempDir dir("zirna_trace");
  Program p;
  ASSERT_FALSE(p.debugger.StartTrace((dir / "trace.txt").string(), 9));
  EXPECT_EQ(p.Run(), TickEnd::Debugger);
  EXPECT_EQ(p.debugger.LastStop().kind, common::StopKind::kTraceEnd);
  EXPECT_EQ(testsupport::ReadText(dir / "trace.txt"),
            testsupport::ReadText(std::string(ZIRNA_TEST_DATA) + "/debugger_trace.txt"));
  // The trace is over: the next tick takes the fast step again.
  p.debugger.Arm(p.rc);
  EXPECT_EQ(p.rc.checks, 0u);
}

// The processor's data accesses as the machine reports them: reads (a word
// read is two bytes), a write of the value already there, conditions over
// the byte read; fetches, immediate operands and index words are never seen.
TEST(ZirnaDebugger, ReadAndSameValueWriteWatchpoints) {
  struct Case {
    const char* definition;
    bool samePush;  // 020010 already at 023376 before the JSR pushes it
    bool stops;
    std::uint16_t at, address;
    std::uint8_t value;
    bool write;
  };
  const Case cases[] = {
      {"23374:r", false, true, 020024, 023374, 0101, false},  // mov (sp)+,r2
      {"23374-23375:r:VALUE == 0", false, true, 020024, 023375, 0, false},
      {"23376:r", false, true, 020026, 023376, 010, false},   // rts pc
      {"23374:r:VALUE == 102", false, false, 0, 0, 0, false},
      {"23376:w", true, true, 020004, 023376, 010, true},     // the JSR writes what is there
      {"23376:rw", true, true, 020004, 023376, 010, true},
      {"20000-20103:r", false, false, 0, 0, 0, false},        // the code
  };
  for (const Case& c : cases) {
    Program p;
    if (c.samePush) p.t.Poke(023376, {020010});
    ASSERT_FALSE(p.debugger.AddWatchpoint(c.definition)) << c.definition;
    EXPECT_EQ(p.Run(), c.stops ? TickEnd::Debugger : TickEnd::Done) << c.definition;
    if (!c.stops) continue;
    const common::StopInfo s = p.debugger.LastStop();
    EXPECT_EQ(s.kind, common::StopKind::kWatchpoint) << c.definition;
    EXPECT_EQ(s.at, c.at) << c.definition;
    EXPECT_EQ(s.address, c.address) << c.definition;
    EXPECT_EQ(s.value, c.value) << c.definition;
    EXPECT_EQ(s.write, c.write) << c.definition;
  }
  Program p;
  ASSERT_FALSE(p.debugger.AddWatchpoint("23374:r"));
  p.Run();
  EXPECT_EQ(common::DescribeStop(p.debugger.LastStop(), p.access),
            "watchpoint 1: the instruction at 020024 read 41 from 023374");
}

// Watchpoints (with or without breakpoints) let the processor's own loop
// run until a step touches a watched byte; the hook then decides with the
// PC that step began at. The stops, where they come and what they show
// must be those of the hook looking after every step (forced here by a
// run-to address the program never reaches), whatever the tick's size puts
// at a chunk's first or last step: a trap's pushes, a call's push on the
// step that reaches a breakpoint, reads of the stack, conditions on VALUE.
// A step count armed beside them (the debugger window's) runs the steps one
// by one and must stop the same way.
TEST(ZirnaDebugger, WatchHitsStopWhereEveryStepIsLookedAt) {
  struct Case {
    const char* watch;
    const char* breakpoint;  // or null
  };
  const Case cases[] = {
      {"23372-23377:w", nullptr},         // the JSR's and the trap's pushes
      {"23376-23377:w", "20020"},         // the JSR pushes and reaches the breakpoint in one step
      {"23374:r", "20012"},
      {"23370-23377:rw:VALUE == 101", nullptr},
      {"23374-23375:w", "20100"},         // the trap pushes PC there and reaches the handler
  };
  struct Stop {
    common::StopInfo info;
    std::uint16_t pc;
    std::uint64_t steps;
    bool operator==(const Stop& o) const {
      return info.kind == o.info.kind && info.index == o.info.index && info.pc == o.info.pc && info.at == o.info.at &&
             info.address == o.info.address && info.value == o.info.value && info.write == o.info.write &&
             pc == o.pc && steps == o.steps;
    }
  };
  enum class Mode { kWatchHits, kEveryStep, kStepCount };
  const auto stops = [](const Case& c, int tick, Mode mode) {
    Program p;
    EXPECT_FALSE(p.debugger.AddWatchpoint(c.watch));
    if (c.breakpoint) {
      EXPECT_FALSE(p.debugger.AddBreakpoint(c.breakpoint));
    }
    std::vector<Stop> seen;
    std::uint64_t steps = 0;
    while (steps < 120 && seen.size() < 12) {
      if (mode == Mode::kEveryStep) p.debugger.RunTo(0177776);  // every stop ends it
      p.debugger.Arm(p.rc);
      if (mode == Mode::kStepCount) common::SetStepCount(p.rc, 100000);
      EXPECT_EQ((p.rc.checks & common::kCheckWatchHit) != 0, mode != Mode::kEveryStep);
      p.rc.StopFlag = false;
      if (RunTick(p.t.m, p.rc, tick, &steps) != TickEnd::Debugger) continue;
      seen.push_back({p.debugger.LastStop(), p.Pc(), steps});
    }
    return seen;
  };
  for (const Case& c : cases) {
    for (const int tick : {1, 2, 3, 7, 200}) {
      SCOPED_TRACE(std::string(c.watch) + " tick " + std::to_string(tick));
      const std::vector<Stop> sparse = stops(c, tick, Mode::kWatchHits);
      EXPECT_GE(sparse.size(), 2u);
      EXPECT_TRUE(sparse == stops(c, tick, Mode::kEveryStep));
      EXPECT_TRUE(sparse == stops(c, tick, Mode::kStepCount));
    }
  }
}

// While a watchpoint is enabled every access takes the rules; afterwards
// the machine is as if it never had one.
TEST(ZirnaDebugger, WatchingLeavesNoTraceInTheMachine) {
  Program plain;
  Program p;
  ASSERT_FALSE(p.debugger.AddWatchpoint("23374:rw"));
  p.debugger.Arm(p.rc);
  EXPECT_FALSE(p.t.m == plain.t.m);
  p.debugger.RemoveWatchpoint(0);
  p.debugger.Arm(p.rc);
  EXPECT_TRUE(p.t.m == plain.t.m);
  EXPECT_EQ(p.rc.checks, 0u);

  auto engine = std::make_unique<common::Debugger>(p.access);
  ASSERT_FALSE(engine->AddWatchpoint("23374:r"));
  engine->Arm(p.rc);
  EXPECT_FALSE(p.t.m == plain.t.m);
  engine.reset();
  EXPECT_TRUE(p.t.m == plain.t.m);
}

}  // namespace
}  // namespace zirna
