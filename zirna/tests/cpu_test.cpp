#include "zirna/core/Cpu.h"

#include <gtest/gtest.h>

#include "zirna/core/Decoder.h"
#include "zirna/core/Exec.h"
#include "zirna/tests/zirna_machine_fixture.h"

namespace zirna {
namespace {

using test::kCode;
using test::kStack;
using test::TestMachine;

constexpr std::uint16_t kHandler = 0x3000;

TEST(Cpu, ResetVectorAndStepCosts) {
  TestMachine t;
  Machine& m = t.m;
  t.Poke(0x0000, {0x1001, 0x0000});
  t.Poke(0x1000, {0000240, 0012737, 0x0C00, 0x0104, 0000240, 0000240});  // NOP; MOV #0x0C00,@#0x0104; NOP...
  m.Regs = {1, 2, 3, 4, 5, 6, 0x2600, 0x5555};
  m.PSW = 0xFFFF;
  m.SavedPC = 0x1235;
  m.SavedPSW = 0x4321;
  m.Port102 = 0x7777;
  m.Waiting = m.StepFlag = m.HaltRequest = m.TraceInhibit = true;
  CpuReset(m);
  EXPECT_EQ(m.Regs[kPC], 0x1000);
  EXPECT_EQ(m.PSW, 0);
  EXPECT_EQ(m.Port104, 0x0500);
  EXPECT_EQ(m.SavedPC, 0x1234);
  EXPECT_EQ(m.SavedPSW, 0x4321);
  EXPECT_EQ(m.Port102, 0x7777);
  EXPECT_EQ(m.Regs[0], 1);
  EXPECT_EQ(m.Regs[kSP], 0x2600);
  EXPECT_FALSE(m.Waiting || m.StepFlag || m.HaltRequest || m.TraceInhibit);
  EXPECT_TRUE(m.SlowNextStep);

  EXPECT_EQ(t.Step(), 64);  // NOP, slowed after the reset
  EXPECT_EQ(t.Step(), 8);   // sets the fast clock
  EXPECT_EQ(t.Step(), 1);
  EXPECT_EQ(m.Regs[kPC], 0x100A);
  t.Poke(0x100A, {0000005});  // RESET
  EXPECT_EQ(t.Step(), 1);
  EXPECT_EQ(t.Step(), 8);  // the step after RESET costs 8 times as much
  EXPECT_EQ(t.Step(), 1);
}

// T set by an RTI traces the very next step boundary; RTT defers it by one
// instruction.
TEST(Cpu, TraceTrapAfterRtiButNotRtt) {
  for (bool rtt : {false, true}) {
    SCOPED_TRACE(rtt ? "RTT" : "RTI");
    TestMachine t;
    Machine& m = t.m;
    t.Vector(kVectorBreakpoint, kHandler, 0x0000);
    t.Poke(kStack, {0x2100, 0x0010});      // popped PC and PSW (T set)
    t.Poke(0x2100, {0005200, 0005200});     // INC R0; INC R0
    t.Run({static_cast<std::uint16_t>(rtt ? 0000006 : 0000002)});
    if (!rtt) {
      EXPECT_EQ(m.Regs[kPC], kHandler);
      EXPECT_EQ(t.Peek(kStack), 0x2100);      // PC pushed over the popped one
      EXPECT_EQ(t.Peek(kStack + 2), 0x0010);  // PSW with T
      EXPECT_EQ(m.Regs[0], 0);
      continue;
    }
    EXPECT_EQ(m.Regs[kPC], 0x2100);
    EXPECT_EQ(m.PSW, 0x0010);
    EXPECT_FALSE(m.TraceInhibit);
    t.Step();  // the first INC runs, then the trace trap
    EXPECT_EQ(m.Regs[0], 1);
    EXPECT_EQ(m.Regs[kPC], kHandler);
    EXPECT_EQ(t.Peek(kStack), 0x2102);
  }
}

TEST(Cpu, BreakpointWithTraceSetTrapsOnce) {
  TestMachine t;
  Machine& m = t.m;
  t.Vector(kVectorBreakpoint, kHandler, 0x0000);
  m.PSW = 0x0010;
  t.Run({0000003});  // BPT
  EXPECT_EQ(m.Regs[kPC], kHandler);
  EXPECT_EQ(m.Regs[kSP], kStack - 4);
  EXPECT_EQ(t.Peek(kStack - 4), kCode + 2);
  EXPECT_EQ(t.Peek(kStack - 2), 0x0010);
  EXPECT_EQ(m.PSW, 0);
}

TEST(Cpu, TrapVectors) {
  struct Case {
    std::uint16_t opcode;
    std::uint16_t vector;
  };
  const Case cases[] = {{0000003, 014}, {0000004, 020}, {0104000, 030}, {0104377, 030},
                        {0104400, 034}, {0104777, 034}, {0000100, 004}, {0000007, 010}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.opcode);
    TestMachine t;
    Machine& m = t.m;
    t.Vector(c.vector, kHandler + c.vector, 0x00E3);
    m.PSW = 0x0105;
    t.Run({c.opcode});
    EXPECT_EQ(m.Regs[kPC], kHandler + c.vector);
    EXPECT_EQ(m.PSW, 0x00E3);
    EXPECT_EQ(t.Peek(kStack - 2), 0x0105);
    EXPECT_EQ(t.Peek(kStack - 4), kCode + 2);
  }
}

// The trap sequence rounds the first push down to even and takes the second
// where SP points: with an odd SP the PC's high byte lands on the PSW's low
// byte, as the machine does it.
TEST(Cpu, TrapWithAnOddStackPointer) {
  TestMachine t;
  Machine& m = t.m;
  t.Vector(kVectorIot, kHandler, 0x0000);
  m.Regs[kSP] = 0x2701;
  m.PSW = 0x00A5;
  t.Poke(0x26FC, {0xFFFF, 0xFFFF, 0xFFFF});
  t.Run({0000004});  // IOT
  EXPECT_EQ(m.Regs[kSP], 0x26FD);
  EXPECT_EQ(m.Memory[0x26FF], 0x00);  // PSW high byte, at the even address
  EXPECT_EQ(m.Memory[0x26FD], 0x02);  // PC (0x2002) low byte
  EXPECT_EQ(m.Memory[0x26FE], 0x20);  // PC high byte over the PSW low byte
  EXPECT_EQ(m.Memory[0x26FC], 0xFF);
  EXPECT_EQ(m.Regs[kPC], kHandler);
}

TEST(Cpu, WaitUntilAHaltRequest) {
  TestMachine t;
  Machine& m = t.m;
  t.Vector(kHaltVector, kHandler, 0x0000);
  t.Code({0000001, 0005200});  // WAIT; INC R0
  t.Step();
  EXPECT_TRUE(m.Waiting);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.Step(), 1);
  EXPECT_EQ(m.Regs[kPC], kCode + 2);
  EXPECT_EQ(m.Regs[0], 0);
  m.HaltRequest = true;  // key 76 released
  t.Step();
  EXPECT_FALSE(m.Waiting);
  EXPECT_FALSE(m.HaltRequest);
  EXPECT_EQ(m.SavedPC, kCode + 2);
  EXPECT_EQ(m.Regs[kPC], kHandler);
  EXPECT_EQ(m.PSW, kHaltModeBit);
  EXPECT_EQ(m.Regs[0], 0);
}

TEST(Cpu, HaltEntersHaltModeThroughItsVector) {
  TestMachine t;
  Machine& m = t.m;
  t.Vector(kHaltVector, 0x1001, 0x00E0);
  m.PSW = 0x000F;
  t.Run({0000000});  // HALT
  EXPECT_EQ(m.Regs[kPC], 0x1000);
  EXPECT_EQ(m.PSW, 0x01E0);
  EXPECT_EQ(m.SavedPC, kCode + 2);
  EXPECT_EQ(m.SavedPSW, 0x000F);
  EXPECT_EQ(m.Regs[kSP], kStack);  // no stack used

  // A halt request takes the same way, with PC at the instruction not run.
  TestMachine u;
  u.Vector(kHaltVector, 0x1000, 0x0000);
  u.Code({0005200});
  u.m.HaltRequest = true;
  u.Step();
  EXPECT_EQ(u.m.SavedPC, kCode);
  EXPECT_EQ(u.m.Regs[kPC], 0x1000);
  EXPECT_EQ(u.m.Regs[0], 0);
}

TEST(Cpu, GoAndStepLeaveHaltMode) {
  for (bool step : {false, true}) {
    SCOPED_TRACE(step ? "step" : "go");
    TestMachine t;
    Machine& m = t.m;
    t.Vector(kHaltVector, 0x1000, 0x0000);
    t.Poke(0x1000, {static_cast<std::uint16_t>(step ? 0000014 : 0000010)});
    t.Code({0000000, 0005200, 0005200});  // HALT; INC R0; INC R0
    m.PSW = 0x0003;
    t.Step();  // HALT
    t.Step();  // "go" / "step"
    EXPECT_EQ(m.Regs[kPC], kCode + 2);
    EXPECT_EQ(m.PSW, 0x0003);
    EXPECT_EQ(m.StepFlag, step);
    // A halt request in between: discarded after "step", taken after "go".
    m.HaltRequest = true;
    t.Step();
    EXPECT_FALSE(m.HaltRequest);
    EXPECT_FALSE(m.StepFlag);
    if (step) {
      EXPECT_EQ(m.Regs[0], 1);
      EXPECT_EQ(m.Regs[kPC], kCode + 4);
    } else {
      EXPECT_EQ(m.Regs[0], 0);
      EXPECT_EQ(m.Regs[kPC], 0x1000);
      EXPECT_EQ(m.SavedPC, kCode + 2);
    }
  }
}

TEST(Cpu, HaltRequestInHaltModeIsDiscarded) {
  TestMachine t;
  Machine& m = t.m;
  m.PSW = kHaltModeBit;
  m.SavedPC = 0x4444;
  t.Code({0005200});
  m.HaltRequest = true;
  t.Step();
  EXPECT_FALSE(m.HaltRequest);
  EXPECT_EQ(m.Regs[0], 1);
  EXPECT_EQ(m.SavedPC, 0x4444);
  EXPECT_EQ(m.PSW, kHaltModeBit);
}

TEST(Cpu, ReturnsToTheTopAreaEnterHaltMode) {
  struct Case {
    std::uint16_t opcode, poppedPc, poppedPsw, pc, psw;
  };
  const Case cases[] = {
      {0000002, 0xE000, 0x0000, 0xE000, 0x0100},
      {0000002, 0xFFFF, 0x0003, 0xFFFE, 0x0103},
      {0000002, 0xDFFE, 0x0000, 0xDFFE, 0x0000},
      {0000002, 0x2101, 0x0100, 0x2100, 0x0100},  // a popped halt-mode bit counts too
      {0000006, 0xE002, 0x0000, 0xE002, 0x0100},
  };
  for (const Case& c : cases) {
    TestMachine t;
    t.Poke(kStack, {c.poppedPc, c.poppedPsw});
    t.Run({c.opcode});
    EXPECT_EQ(t.m.Regs[kPC], c.pc);
    EXPECT_EQ(t.m.PSW, c.psw);
    EXPECT_EQ(t.m.Regs[kSP], kStack + 4);
  }
}

TEST(Cpu, TrapsInHaltModeLoadTheWholePsw) {
  TestMachine t;
  Machine& m = t.m;
  t.Vector(kVectorEmt, kHandler, 0x0000);
  m.PSW = 0x0104;
  t.Run({0104000});  // EMT
  EXPECT_EQ(t.Peek(kStack - 2), 0x0104);
  EXPECT_EQ(m.PSW, 0);  // out of halt mode
  // FADD traps with the halt-mode bit already set in the saved PSW.
  TestMachine u;
  u.Vector(kVectorReserved, kHandler, 0x0000);
  u.m.PSW = 0x0001;
  u.Run({0075003});
  EXPECT_EQ(u.Peek(kStack - 2), 0x0101);
  EXPECT_EQ(u.m.Regs[kPC], kHandler);
  EXPECT_EQ(u.m.PSW, 0);
}

TEST(Cpu, HaltModeInstructions) {
  struct Case {
    const char* name;
    std::uint16_t opcode;
    std::uint16_t r0, r1, savedPc, savedPsw;  // after
    std::uint16_t psw;                        // after
  };
  // Before: R0 0x1111, R1 0x2101, SavedPC 0x3333, SavedPSW 0x0004, PSW 0x0109;
  // the word at 0x2100 is 0x5678, at 0x20FE 0x0000.
  const Case cases[] = {
      {"rsel", 0000020, 0x0000, 0x2101, 0x3333, 0x0004, 0x0109},
      {"rsel", 0000030, 0x0000, 0x2101, 0x3333, 0x0004, 0x0109},
      {"mfus", 0000021, 0x5678, 0x2103, 0x3333, 0x0004, 0x0104},
      {"rcpc", 0000022, 0x3333, 0x2101, 0x3333, 0x0004, 0x0109},
      {"rcpc", 0000023, 0x3333, 0x2101, 0x3333, 0x0004, 0x0109},
      {"rcps", 0000024, 0x0004, 0x2101, 0x3333, 0x0004, 0x0109},
      {"rcps", 0000027, 0x0004, 0x2101, 0x3333, 0x0004, 0x0109},
      {"mtus", 0000031, 0x1111, 0x20FF, 0x3333, 0x0004, 0x0104},
      {"wcpc", 0000032, 0x1111, 0x2101, 0x1111, 0x0004, 0x0109},
      {"wcps", 0000034, 0x1111, 0x2101, 0x3333, 0x1111, 0x0109},
      {"wcps", 0000037, 0x1111, 0x2101, 0x3333, 0x1111, 0x0109},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " 0" << std::oct << c.opcode);
    TestMachine t;
    Machine& m = t.m;
    m.Regs[0] = 0x1111;
    m.Regs[1] = 0x2101;
    m.SavedPC = 0x3333;
    m.SavedPSW = 0x0004;
    m.PSW = 0x0109;
    t.Poke(0x2100, {0x5678});
    m.Opcode = c.opcode;
    EXPECT_EQ(ExecuteOpcode(m), 0);
    EXPECT_EQ(m.Regs[0], c.r0);
    EXPECT_EQ(m.Regs[1], c.r1);
    EXPECT_EQ(m.SavedPC, c.savedPc);
    EXPECT_EQ(m.SavedPSW, c.savedPsw);
    EXPECT_EQ(m.PSW, c.psw);
    if (c.opcode == 0000031) {
      EXPECT_EQ(t.Peek(0x20FE), 0x1111);
    }
  }
  // Outside halt mode every one of them traps through 010 and changes nothing.
  for (std::uint16_t opcode = 0000010; opcode <= 0000037; ++opcode) {
    TestMachine t;
    Machine& m = t.m;
    m.Regs[0] = 0x1111;
    m.Regs[1] = 0x2101;
    m.SavedPC = 0x3333;
    m.PSW = 0x0009;
    m.Opcode = opcode;
    EXPECT_EQ(ExecuteOpcode(m), kVectorReserved) << std::oct << opcode;
    EXPECT_EQ(m.Regs[0], 0x1111);
    EXPECT_EQ(m.Regs[1], 0x2101);
    EXPECT_EQ(m.Regs[kPC], kCode);
    EXPECT_EQ(m.SavedPC, 0x3333);
    EXPECT_EQ(m.PSW, 0x0009);
    EXPECT_FALSE(m.StepFlag);
  }
}

// Writing Port104 without the run bit stops the processor: steps cost time
// and run nothing, a pending halt request waits, and a held key wakes it at
// the same PC.
TEST(Cpu, Port104StopsAndAHeldKeyWakes) {
  TestMachine t;
  Machine& m = t.m;
  t.Vector(kHaltVector, kHandler, 0x0000);
  t.Code({0012737, 0x0100, 0x0104, 0005200});  // MOV #0x0100,@#0x0104; INC R0
  EXPECT_EQ(t.Step(), 1);
  EXPECT_EQ(m.Port104, 0x0100);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t.Step(), 8);
  m.HaltRequest = true;
  EXPECT_EQ(t.Step(), 8);
  EXPECT_TRUE(m.HaltRequest);  // still pending
  m.HaltRequest = false;
  EXPECT_EQ(m.Regs[kPC], kCode + 6);
  EXPECT_EQ(m.Regs[0], 0);
  m.PcKey = 12;
  t.Step();
  EXPECT_EQ(m.Port104, 0x0500);
  EXPECT_EQ(m.Regs[0], 1);
  m.PcKey = 0;
  m.MouseKey = 3;  // the mouse key wakes it as well
  m.Port104 = 0;
  t.Step();
  EXPECT_EQ(m.Regs[0], 1);  // the step sets the bit and runs (here a zero word: HALT)
  EXPECT_EQ(m.Regs[kPC], kHandler);
}

// Which opcodes trap through 010 in user mode, over the whole opcode space.
TEST(Cpu, ReservedOpcodesOverTheWholeSpace) {
  const auto inRange = [](unsigned op, unsigned lo, unsigned hi) { return op >= lo && op <= hi; };
  const auto expected = [&](unsigned op) -> std::uint16_t {
    const unsigned dd = op & 077;
    if (op == 0000007 || inRange(op, 0000010, 0000077) || inRange(op, 0000210, 0000237) ||
        inRange(op, 0006500, 0006677) || inRange(op, 0007000, 0007777) || inRange(op, 0075000, 0076777) ||
        inRange(op, 0106500, 0106677) || inRange(op, 0107000, 0107777) || op >= 0170000)
      return kVectorReserved;
    if ((inRange(op, 0000100, 0000177) || inRange(op, 0004000, 0004777)) && dd < 8) return kVectorJumpToRegister;
    if (op == 0000003) return kVectorBreakpoint;
    if (op == 0000004) return kVectorIot;
    if (inRange(op, 0104000, 0104377)) return kVectorEmt;
    if (inRange(op, 0104400, 0104777)) return kVectorTrap;
    return 0;
  };
  TestMachine t;
  Machine& m = t.m;
  unsigned wrong = 0;
  for (unsigned op = 0; op <= 0xFFFF; ++op) {
    m.Regs = {0x2100, 0x2200, 0x2300, 0x0001, 0x2400, 0x2500, 0x2600, 0x2000};
    m.PSW = 0;
    m.Opcode = static_cast<std::uint16_t>(op);
    const std::uint16_t vector = ExecuteOpcode(m);
    if (vector != expected(op) && ++wrong < 20) ADD_FAILURE() << "opcode 0" << std::oct << op << " gave " << vector;
  }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace zirna
