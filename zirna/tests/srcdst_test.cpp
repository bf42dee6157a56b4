#include "zirna/core/Srcdst.h"

#include <gtest/gtest.h>

#include "zirna/tests/zirna_machine_fixture.h"

namespace zirna {
namespace {

using test::kCode;
using test::TestMachine;

enum Kind { General, Stack, Counter };

struct Row {
  int mode;
  Kind kind;
  bool byte;
  std::uint16_t effAddr;
  std::uint16_t regAfter;  // the register of the operand (R0-R5, SP or PC)
  std::uint16_t pcAfter;   // PC, when the register is not PC itself
};

// The register of every row starts at 0x2101 (odd) for R0-R5 and SP, and PC
// at 0x2000 where the index word 0x0010 lies. Memory:
//   0x1FFE: 0x1235   0x20FE: 0x2445   0x2100: 0x2523   0x2102: 0x0033
//   0x2110: 0x2667   0x2012: 0x2789
// so the word at the odd address 0x2101 is 0x3325 and at 0x20FF 0x2324.
const Row kRows[] = {
    // R0-R5: word addresses rounded down to even, steps from AccessMask.
    {0, General, false, 0x0000, 0x2101, kCode},
    {1, General, false, 0x2100, 0x2101, kCode},
    {1, General, true, 0x2101, 0x2101, kCode},
    {2, General, false, 0x2100, 0x2103, kCode},
    {2, General, true, 0x2101, 0x2102, kCode},
    {3, General, false, 0x2522, 0x2103, kCode},
    {3, General, true, 0x2523, 0x2103, kCode},
    {4, General, false, 0x20FE, 0x20FF, kCode},
    {4, General, true, 0x2100, 0x2100, kCode},
    {5, General, false, 0x2444, 0x20FF, kCode},
    {5, General, true, 0x2445, 0x20FF, kCode},
    {6, General, false, 0x2110, 0x2101, kCode + 2},
    {6, General, true, 0x2111, 0x2101, kCode + 2},
    {7, General, false, 0x2666, 0x2101, kCode + 2},
    {7, General, true, 0x2667, 0x2101, kCode + 2},
    // SP: steps of 2 also for bytes, unmasked in modes 1, 2 and 4.
    {1, Stack, false, 0x2101, 0x2101, kCode},
    {1, Stack, true, 0x2101, 0x2101, kCode},
    {2, Stack, false, 0x2101, 0x2103, kCode},
    {2, Stack, true, 0x2101, 0x2103, kCode},
    {3, Stack, false, 0x3324, 0x2103, kCode},
    {3, Stack, true, 0x3325, 0x2103, kCode},
    {4, Stack, false, 0x20FF, 0x20FF, kCode},
    {4, Stack, true, 0x20FF, 0x20FF, kCode},
    {5, Stack, false, 0x2324, 0x20FF, kCode},
    {5, Stack, true, 0x2324, 0x20FF, kCode},
    {6, Stack, false, 0x2110, 0x2101, kCode + 2},
    {6, Stack, true, 0x2111, 0x2101, kCode + 2},
    {7, Stack, false, 0x2666, 0x2101, kCode + 2},
    {7, Stack, true, 0x2667, 0x2101, kCode + 2},
    // PC: immediate, absolute, relative and relative deferred operands.
    {1, Counter, false, 0x2000, 0x2000, 0},
    {2, Counter, false, 0x2000, 0x2002, 0},
    {2, Counter, true, 0x2000, 0x2002, 0},
    {3, Counter, false, 0x0010, 0x2002, 0},
    {4, Counter, false, 0x1FFE, 0x1FFE, 0},
    {5, Counter, false, 0x1234, 0x1FFE, 0},
    {5, Counter, true, 0x1235, 0x1FFE, 0},
    {6, Counter, false, 0x2012, 0x2002, 0},
    {7, Counter, false, 0x2788, 0x2002, 0},
    {7, Counter, true, 0x2789, 0x2002, 0},
};

void Prepare(TestMachine& t) {
  t.Poke(0x1FFE, {0x1235});
  t.Poke(0x2000, {0x0010});
  t.Poke(0x2012, {0x2789});
  t.Poke(0x20FE, {0x2445});
  t.Poke(0x2100, {0x2523, 0x0033});
  t.Poke(0x2110, {0x2667});
}

TEST(Srcdst, EveryModeWithEveryRegister) {
  for (const Row& row : kRows) {
    const int firstReg = row.kind == General ? 0 : row.kind == Stack ? kSP : kPC;
    const int lastReg = row.kind == General ? 5 : firstReg;
    for (int reg = firstReg; reg <= lastReg; ++reg) {
      SCOPED_TRACE(testing::Message() << "mode " << row.mode << " R" << reg << (row.byte ? " byte" : " word"));
      TestMachine t;
      Prepare(t);
      Machine& m = t.m;
      for (int r = 0; r < kPC; ++r) m.Regs[r] = 0x2101;
      m.Regs[kPC] = kCode;
      m.AccessMask = row.byte ? kByteMask : kWordMask;
      AddressOf(m, static_cast<unsigned>(row.mode * 8 + reg));
      EXPECT_EQ(m.EffAddr, row.effAddr);
      EXPECT_EQ(m.Regs[reg], row.regAfter);
      if (reg != kPC) {
        EXPECT_EQ(m.Regs[kPC], row.pcAfter);
      }
      for (int r = 0; r < kPC; ++r) {
        if (r != reg) {
          EXPECT_EQ(m.Regs[r], 0x2101) << "R" << r << " changed";
        }
      }
    }
  }
}

TEST(Srcdst, RegisterOperandIsTheRegisterItself) {
  TestMachine t;
  Machine& m = t.m;
  m.Regs[3] = 0x1234;
  m.EffAddr = 0x5555;
  std::uint8_t* p = ReadOperandPtr(m, 3);
  EXPECT_EQ(ReadWord(p), 0x1234);
  EXPECT_EQ(p[0], 0x34);  // a byte operation sees the low byte
  EXPECT_EQ(m.EffAddr, 0x5555);
  WriteWord(WriteOperandPtr(m, 3), 0xBEEF);
  EXPECT_EQ(m.Regs[3], 0xBEEF);
}

// The source is evaluated and read before the destination's address is
// formed: MOV (R0)+,(R0) copies a word to the next one.
TEST(Srcdst, SourceSideEffectsReachTheDestination) {
  TestMachine t;
  t.m.Regs[0] = 0x2100;
  t.Poke(0x2100, {0x1111, 0x2222});
  t.Run({012010});  // MOV (R0)+,(R0)
  EXPECT_EQ(t.Peek(0x2100), 0x1111);
  EXPECT_EQ(t.Peek(0x2102), 0x1111);
  EXPECT_EQ(t.m.Regs[0], 0x2102);
}

TEST(Srcdst, OperandsThroughInstructions) {
  struct Case {
    const char* name;
    std::uint16_t code[2];
    std::uint16_t r2, sp;
    std::uint16_t r0After, r2After, spAfter, pcAfter;
  };
  // Data: bytes 0x2100.. = 11 22 33 44; word 0x2014 = 0x7777; ROM 0x1234 = 0xABCD.
  const Case cases[] = {
      {"MOVB (R2)+,R0 odd", {0112200}, 0x2101, 0x2700, 0x0022, 0x2102, 0x2700, 0x2002},
      {"MOV (R2)+,R0 odd", {0012200}, 0x2101, 0x2700, 0x2211, 0x2103, 0x2700, 0x2002},
      {"MOVB -(SP),R0", {0114600}, 0, 0x2102, 0x0011, 0, 0x2100, 0x2002},
      {"MOV #imm,R0", {0012700, 0x1234}, 0, 0x2700, 0x1234, 0, 0x2700, 0x2004},
      {"MOV @#addr,R0", {0013700, 0x1234}, 0, 0x2700, 0xABCD, 0, 0x2700, 0x2004},
      {"MOV rel,R0", {0016700, 0x0010}, 0, 0x2700, 0x7777, 0, 0x2700, 0x2004},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine t;
    t.Poke(0x2100, {0x2211, 0x4433});
    t.Poke(0x2014, {0x7777});
    t.Poke(0x1234, {0xABCD});
    t.m.Regs[2] = c.r2;
    t.m.Regs[kSP] = c.sp;
    t.Run({c.code[0], c.code[1]});
    EXPECT_EQ(t.m.Regs[0], c.r0After);
    EXPECT_EQ(t.m.Regs[2], c.r2After);
    EXPECT_EQ(t.m.Regs[kSP], c.spAfter);
    EXPECT_EQ(t.m.Regs[kPC], c.pcAfter);
  }
}

// Register arithmetic wraps: autodecrement of R0 = 0 addresses 0xFFFE, which
// reads 0 and swallows writes.
TEST(Srcdst, AddressesWrapAroundTheTop) {
  TestMachine t;
  Machine& m = t.m;
  m.Regs[1] = 0x5555;
  t.Run({014001});  // MOV -(R0),R1
  EXPECT_EQ(m.Regs[0], 0xFFFE);
  EXPECT_EQ(m.Regs[1], 0);
  EXPECT_TRUE(m.PSW & kFlagZ);
  m.Regs[0] = 0;
  m.Regs[1] = 0x5555;
  t.Run({010140});  // MOV R1,-(R0)
  EXPECT_EQ(m.Regs[0], 0xFFFE);
  EXPECT_EQ(ReadWordAt(m, 0xFFFE), 0);
}

// A read-modify-write operand is evaluated once; it reads where reads go and
// writes where writes go (here the ROM under the display registers and the
// display memory).
TEST(Srcdst, ReadModifyWriteEvaluatesTheOperandOnce) {
  TestMachine t;
  Machine& m = t.m;
  m.Regs[0] = 0x2100;
  t.Poke(0x2100, {0x0041});
  t.Run({005220});  // INC (R0)+
  EXPECT_EQ(t.Peek(0x2100), 0x0042);
  EXPECT_EQ(m.Regs[0], 0x2102);

  t.Poke(0x0090, {0x1233});
  t.Run({005237, 0x0090});  // INC @#0x0090
  EXPECT_EQ(t.Peek(0x0090), 0x1233);  // the ROM image is untouched
  EXPECT_EQ(m.DisplayMemory[0x10], 0x34);
  EXPECT_EQ(m.DisplayMemory[0x11], 0x12);
}

}  // namespace
}  // namespace zirna
