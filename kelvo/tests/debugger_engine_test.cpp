// The shared debugger engine on Kelvo: conditional breakpoints and hit
// counts, a write watchpoint on a stack push, step over a call, step out,
// run to an address, labels, and a trace compared with a file written by
// hand.
#include <gtest/gtest.h>

#include <string>

#include "common/debugger.h"
#include "kelvo/core/RunSlice.h"
#include "kelvo/debug/Asem.h"
#include "kelvo/debug/DebugAccess.h"
#include "kelvo_test_rig.h"
#include "testsupport/temp_dir.h"

namespace kelvo {
namespace {

//   1000 ld $5,&h41
//   1003 cal &h1010
//   1006 nop
//   1007 jr &h1006
//   1010 phs $5        ; the routine
//   1012 pps $6
//   1014 rtn
// The stack (SS = F000) lies in bank 1: linear 1F000.
struct Program {
  test::Rig rig;
  Machine& m = rig.m;
  KelvoAccess access{m};
  common::Debugger debugger{access};

  Program() {
    Put(0x1000, {"ld $5,&h41", "cal &h1010", "nop", "jr &h1006"});
    Put(0x1010, {"phs $5", "pps $6", "rtn"});
    common::StartRunControl(m.run);
  }
  void Put(std::uint16_t at, std::initializer_list<const char*> lines) {
    for (const char* line : lines) {
      const AsmResult r = AsmLine(line, at, false);
      ASSERT_EQ(r.errorPos, 0) << line;
      for (int k = 0; k < r.count; ++k) test::Poke(m, at++, r.bytes[static_cast<std::size_t>(k)]);
    }
  }
  TickEnd Run() {
    debugger.Arm(m.run);
    m.run.StopFlag = false;
    return RunTick(m);
  }
};

TEST(KelvoDebugger, ConditionalBreakpointsAndHitCounts) {
  struct Case {
    const char* definition;
    std::uint32_t hitCount;
    std::uint16_t ix;
    bool stops;
    std::uint16_t pc;
  };
  const Case cases[] = {
      {"1006:$5 == &H41 && IX > 8000", 0, 0x9000, true, 0x1006},
      {"1006:$5 == &H41 && IX > 8000", 0, 0x7000, false, 0},
      {"1014:$6 == 41 && (1EFFD) == 41", 0, 0, true, 0x1014},  // hexadecimal, the pushed byte
      {"1014:$6 == 42", 0, 0, false, 0},
      {"1006", 3, 0, true, 0x1006},  // the third time round the loop
      {"1012:SS == EFFD && NZ == 0", 0, 0, true, 0x1012},
  };
  for (const Case& c : cases) {
    Program p;
    p.m.cpu.IX = c.ix;
    ASSERT_FALSE(p.debugger.AddBreakpoint(c.definition, c.hitCount)) << c.definition;
    const TickEnd end = p.Run();
    EXPECT_EQ(end, c.stops ? TickEnd::Debugger : TickEnd::Done) << c.definition;
    if (!c.stops) continue;
    EXPECT_EQ(p.debugger.LastStop().kind, common::StopKind::kBreakpoint) << c.definition;
    EXPECT_EQ(p.m.cpu.PC, c.pc) << c.definition;
    EXPECT_EQ(p.debugger.Breakpoints()[0].hits, std::max<std::uint32_t>(c.hitCount, 1)) << c.definition;
  }
}

TEST(KelvoDebugger, WriteWatchpointOnAStackPush) {
  Program p;
  // phs $5 pushes 41 at EFFD of bank 1; the call before it wrote EFFE-EFFF.
  ASSERT_FALSE(p.debugger.AddWatchpoint("1EFFD:w"));
  EXPECT_EQ(p.Run(), TickEnd::Debugger);
  const common::StopInfo s = p.debugger.LastStop();
  EXPECT_EQ(s.kind, common::StopKind::kWatchpoint);
  EXPECT_EQ(s.at, 0x1010u);
  EXPECT_EQ(s.address, 0x1EFFDu);
  EXPECT_EQ(s.value, 0x41u);
  EXPECT_EQ(p.m.cpu.PC, 0x1012);
  EXPECT_EQ(common::DescribeStop(s, p.access), "watchpoint 1: the instruction at 1010 wrote 41 to 1EFFD");
}

TEST(KelvoDebugger, StepOverCallStepOutRunTo) {
  Program p;
  CpuStep(p.m);  // ld
  ASSERT_TRUE(p.debugger.StepOver());  // cal
  EXPECT_EQ(p.Run(), TickEnd::Debugger);
  EXPECT_EQ(p.debugger.LastStop().kind, common::StopKind::kStepOver);
  EXPECT_EQ(p.m.cpu.PC, 0x1006);
  EXPECT_EQ(p.m.cpu.R[6], 0x41);
  EXPECT_EQ(p.m.cpu.SS, 0xF000);
  EXPECT_FALSE(p.debugger.StepOver());  // nop

  Program q;
  q.debugger.RunTo(0x1012);
  EXPECT_EQ(q.Run(), TickEnd::Debugger);
  EXPECT_EQ(q.debugger.LastStop().kind, common::StopKind::kRunTo);
  q.debugger.StepOut();
  EXPECT_EQ(q.Run(), TickEnd::Debugger);
  EXPECT_EQ(q.debugger.LastStop().kind, common::StopKind::kStepOut);
  EXPECT_EQ(q.m.cpu.PC, 0x1006);
}

TEST(KelvoDebugger, LabelsWhereAddressesAreTyped) {
  Program p;
  p.debugger.Symbols().Add({"routine", 0x1010, 0});
  ASSERT_FALSE(p.debugger.AddBreakpoint("Routine"));
  EXPECT_EQ(p.Run(), TickEnd::Debugger);
  EXPECT_EQ(p.m.cpu.PC, 0x1010);
}

TEST(KelvoDebugger, TraceMatchesTheHandWrittenText) {
  testsupport::TempDir dir("kelvo_trace");
  Program p;
  ASSERT_FALSE(p.debugger.StartTrace((dir / "trace.txt").string(), 5));
  EXPECT_EQ(p.Run(), TickEnd::Debugger);
  EXPECT_EQ(p.debugger.LastStop().kind, common::StopKind::kTraceEnd);
  EXPECT_EQ(testsupport::ReadText(dir / "trace.txt"),
            testsupport::ReadText(std::string(KELVO_TEST_DATA) + "/debugger_trace.txt"));
}

// The processor's data accesses as the machine reports them: reads, a write
// of the value already there, conditions over the byte read; fetches are
// never seen.
TEST(KelvoDebugger, ReadAndSameValueWriteWatchpoints) {
  struct Case {
    const char* definition;
    std::uint8_t before;  // at 1EFFD before the run
    bool stops;
    std::uint16_t at;
    bool write;
  };
  const Case cases[] = {
      {"1EFFD:r", 0xFF, true, 0x1012, false},              // pps $6 takes the pushed byte
      {"1EFFD:r:VALUE == 41", 0xFF, true, 0x1012, false},
      {"1EFFD:r:VALUE == 42", 0xFF, false, 0, false},
      {"1EFFD", 0x41, true, 0x1010, true},                 // phs $5 writes the 41 already there
      {"1EFFD:rw", 0x41, true, 0x1010, true},
      {"1000-1020:r", 0xFF, false, 0, false},              // the code: only fetched
  };
  for (const Case& c : cases) {
    Program p;
    test::Poke(p.m, 0x1EFFD, c.before);
    ASSERT_FALSE(p.debugger.AddWatchpoint(c.definition)) << c.definition;
    EXPECT_EQ(p.Run(), c.stops ? TickEnd::Debugger : TickEnd::Done) << c.definition;
    if (!c.stops) continue;
    const common::StopInfo s = p.debugger.LastStop();
    EXPECT_EQ(s.kind, common::StopKind::kWatchpoint) << c.definition;
    EXPECT_EQ(s.at, c.at) << c.definition;
    EXPECT_EQ(s.address, 0x1EFFDu) << c.definition;
    EXPECT_EQ(s.value, 0x41u) << c.definition;
    EXPECT_EQ(s.write, c.write) << c.definition;
    EXPECT_EQ(p.m.cpu.PC, c.at + 2) << c.definition;
  }
  Program p;
  ASSERT_FALSE(p.debugger.AddWatchpoint("1EFFD:r"));
  p.Run();
  EXPECT_EQ(common::DescribeStop(p.debugger.LastStop(), p.access),
            "watchpoint 1: the instruction at 1012 read 41 from 1EFFD");
  EXPECT_EQ(p.debugger.WatchpointSpecText(0), "1EFFD-1EFFD:r");  // the window's text
}

// Watched pages take the slow path while a watchpoint is enabled and are
// given back exactly when none is (or the engine goes).
TEST(KelvoDebugger, WatchingLeavesNoTraceInTheMachine) {
  Program plain;
  Program p;
  ASSERT_FALSE(p.debugger.AddWatchpoint("1EFFD:rw"));
  ASSERT_FALSE(p.debugger.AddWatchpoint("30000-30010"));  // the I/O page
  ASSERT_FALSE(p.debugger.AddWatchpoint("16000-16800:r"));  // three pages of RAM
  p.debugger.Arm(p.m.run);
  EXPECT_FALSE(p.m.mem == plain.m.mem);
  p.debugger.SetWatchpointEnabled(0, false);
  p.debugger.RemoveWatchpoint(2);
  p.debugger.RemoveWatchpoint(1);
  p.debugger.Arm(p.m.run);
  EXPECT_TRUE(p.m.mem == plain.m.mem);
  EXPECT_EQ(p.m.run.checks, 0u);

  auto engine = std::make_unique<common::Debugger>(p.access);
  ASSERT_FALSE(engine->AddWatchpoint("1EFFD:rw"));
  engine->Arm(p.m.run);
  EXPECT_FALSE(p.m.mem == plain.m.mem);
  engine.reset();
  EXPECT_TRUE(p.m.mem == plain.m.mem);
}

}  // namespace
}  // namespace kelvo
