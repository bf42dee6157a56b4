#include "zirna/core/Exec.h"

#include <gtest/gtest.h>

#include "zirna/core/Decoder.h"
#include "zirna/tests/zirna_machine_fixture.h"

namespace zirna {
namespace {

using test::TestMachine;

constexpr std::uint16_t N = kFlagN, Z = kFlagZ, V = kFlagV, C = kFlagC;

// One instruction on registers: R0 is the source, R1 the destination.
struct RegCase {
  std::uint16_t opcode;
  std::uint16_t r0, r1, pswIn;
  std::uint16_t r1Out, pswOut;
};

void RunRegCases(const RegCase* begin, const RegCase* end) {
  for (const RegCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(testing::Message() << "opcode 0" << std::oct << c->opcode << std::hex << " r0 0x" << c->r0
                                    << " r1 0x" << c->r1 << " psw 0x" << c->pswIn << " (row "
                                    << std::dec << (c - begin) << ")");
    TestMachine t;
    Machine& m = t.m;
    m.Regs[0] = c->r0;
    m.Regs[1] = c->r1;
    m.PSW = c->pswIn;
    m.Opcode = c->opcode;
    EXPECT_EQ(ExecuteOpcode(m), 0);
    EXPECT_EQ(m.Regs[1], c->r1Out);
    EXPECT_EQ(m.PSW, c->pswOut);
    EXPECT_EQ(m.Regs[0], c->r0);
  }
}

#define RUN_TABLE(table) RunRegCases(std::begin(table), std::end(table))

TEST(Exec, DoubleOperandWordFlags) {
  const RegCase table[] = {
      // MOV: N Z, V cleared, C kept.
      {0010001, 0x8000, 0x1111, V | C, 0x8000, N | C},
      {0010001, 0x0000, 0x1111, N, 0x0000, Z},
      // CMP src - dst, nothing stored.
      {0020001, 0x0000, 0x0001, 0, 0x0001, N | C},
      {0020001, 0x0001, 0x0001, N | V | C, 0x0001, Z},
      {0020001, 0x8000, 0x0001, 0, 0x0001, V},
      {0020001, 0x7FFF, 0xFFFF, 0, 0xFFFF, N | V | C},
      {0020001, 0xFFFF, 0x0001, 0, 0x0001, N},
      // BIT: AND, nothing stored, C kept.
      {0030001, 0x00F0, 0x0F00, C, 0x0F00, Z | C},
      {0030001, 0x8000, 0x8001, V, 0x8001, N},
      // BIC, BIS.
      {0040001, 0x00FF, 0x80F0, C | V, 0x8000, N | C},
      {0040001, 0xFFFF, 0x1234, 0, 0x0000, Z},
      {0050001, 0x0000, 0x0000, V, 0x0000, Z},
      {0050001, 0x8000, 0x0001, 0, 0x8001, N},
      // ADD dst = src + dst.
      {0060001, 0x7FFF, 0x0001, 0, 0x8000, N | V},
      {0060001, 0xFFFF, 0x0001, 0, 0x0000, Z | C},
      {0060001, 0x8000, 0x8000, 0, 0x0000, Z | V | C},
      {0060001, 0x0001, 0x0001, N | Z | V | C, 0x0002, 0},
      {0060001, 0xFFFF, 0xFFFF, 0, 0xFFFE, N | C},
      // SUB dst = dst - src.
      {0160001, 0x0001, 0x0000, 0, 0xFFFF, N | C},
      {0160001, 0x0001, 0x8000, 0, 0x7FFF, V},
      {0160001, 0x0005, 0x0005, N | C, 0x0000, Z},
      {0160001, 0xFFFF, 0x7FFF, 0, 0x8000, N | V | C},
      // XOR R0,R1: C kept.
      {0074001, 0xFFFF, 0x7FFF, C | V, 0x8000, N | C},
      {0074001, 0x1234, 0x1234, 0, 0x0000, Z},
  };
  RUN_TABLE(table);
}

TEST(Exec, DoubleOperandByteFlags) {
  const RegCase table[] = {
      // MOVB into a register sign-extends.
      {0110001, 0x0080, 0x1111, C, 0xFF80, N | C},
      {0110001, 0x127F, 0x1111, V, 0x007F, 0},
      {0110001, 0x1200, 0x1111, 0, 0x0000, Z},
      // CMPB looks at the low bytes only.
      {0120001, 0x0080, 0x0001, 0, 0x0001, V},
      {0120001, 0x0000, 0x0001, 0, 0x0001, N | C},
      {0120001, 0x1200, 0x3400, 0, 0x3400, Z},
      {0120001, 0x007F, 0x00FF, 0, 0x00FF, N | V | C},
      // BITB, BICB, BISB change the low byte only.
      {0130001, 0x0100, 0x0100, 0, 0x0100, Z},
      {0130001, 0x0080, 0x00FF, C, 0x00FF, N | C},
      {0140001, 0x0001, 0x1281, 0, 0x1280, N},
      {0140001, 0x00FF, 0x12FF, 0, 0x1200, Z},
      {0150001, 0x0001, 0x1234, 0, 0x1235, 0},
      {0150001, 0xFF80, 0x1200, 0, 0x1280, N},
  };
  RUN_TABLE(table);
}

TEST(Exec, SingleOperandWordFlags) {
  const RegCase table[] = {
      {0005001, 0, 0x1234, N | V | C, 0x0000, Z},               // CLR
      {0005101, 0, 0x0000, 0, 0xFFFF, N | C},                   // COM
      {0005101, 0, 0xFFFF, 0, 0x0000, Z | C},
      {0005201, 0, 0x7FFF, C, 0x8000, N | V | C},               // INC keeps C
      {0005201, 0, 0xFFFF, 0, 0x0000, Z},
      {0005301, 0, 0x8000, 0, 0x7FFF, V},                       // DEC
      {0005301, 0, 0x0001, C, 0x0000, Z | C},
      {0005301, 0, 0x0000, 0, 0xFFFF, N},
      {0005401, 0, 0x8000, 0, 0x8000, N | V | C},               // NEG
      {0005401, 0, 0x0000, C, 0x0000, Z},
      {0005401, 0, 0x0001, 0, 0xFFFF, N | C},
      {0005501, 0, 0x7FFF, C, 0x8000, N | V},                   // ADC
      {0005501, 0, 0xFFFF, C, 0x0000, Z | C},
      {0005501, 0, 0x1234, N | Z | V, 0x1234, 0},
      {0005501, 0, 0x0000, 0, 0x0000, Z},
      {0005501, 0, 0xFFFF, 0, 0xFFFF, N},                       // no carry in: no carry out
      {0005601, 0, 0x8000, C, 0x7FFF, V},                       // SBC
      {0005601, 0, 0x0000, C, 0xFFFF, N | C},
      {0005601, 0, 0x0001, C, 0x0000, Z},
      {0005601, 0, 0x8000, Z | V, 0x8000, N},
      {0005601, 0, 0x0000, 0, 0x0000, Z},                       // no borrow in: no borrow out
      {0005701, 0, 0x8000, V | C, 0x8000, N},                   // TST
      {0005701, 0, 0x0000, N, 0x0000, Z},
      {0006001, 0, 0x0001, C, 0x8000, N | C},                   // ROR: V = N ^ C
      {0006001, 0, 0x0002, 0, 0x0001, 0},
      {0006001, 0, 0x0001, 0, 0x0000, Z | V | C},
      {0006101, 0, 0x8000, 0, 0x0000, Z | V | C},               // ROL
      {0006101, 0, 0x4000, C, 0x8001, N | V},
      {0006201, 0, 0x8001, 0, 0xC000, N | C},                   // ASR keeps the sign
      {0006201, 0, 0x0001, 0, 0x0000, Z | V | C},
      {0006201, 0, 0x8000, 0, 0xC000, N | V},
      {0006301, 0, 0x4000, 0, 0x8000, N | V},                   // ASL
      {0006301, 0, 0x8000, 0, 0x0000, Z | V | C},
      {0006301, 0, 0xC000, 0, 0x8000, N | C},
      {0000301, 0, 0x12FF, N | Z | V | C, 0xFF12, 0},           // SWAB: from the new low byte
      {0000301, 0, 0x8000, 0, 0x0080, N},
      {0000301, 0, 0x0012, 0, 0x1200, Z},
      {0006701, 0, 0x1234, N | V | C, 0xFFFF, N | C},           // SXT
      {0006701, 0, 0x1234, V, 0x0000, Z},
  };
  RUN_TABLE(table);
}

TEST(Exec, SingleOperandByteFlags) {
  const RegCase table[] = {
      {0105001, 0, 0x1234, N | V | C, 0x1200, Z},               // CLRB keeps the high byte
      {0105101, 0, 0x1200, 0, 0x12FF, N | C},                   // COMB
      {0105201, 0, 0x127F, 0, 0x1280, N | V},                   // INCB
      {0105201, 0, 0x12FF, C, 0x1200, Z | C},
      {0105301, 0, 0x1280, 0, 0x127F, V},                       // DECB
      {0105401, 0, 0x1280, 0, 0x1280, N | V | C},               // NEGB
      {0105401, 0, 0x1200, C, 0x1200, Z},
      {0105501, 0, 0x12FF, C, 0x1200, Z | C},                   // ADCB
      {0105501, 0, 0x127F, C, 0x1280, N | V},
      {0105601, 0, 0x1200, C, 0x12FF, N | C},                   // SBCB
      {0105601, 0, 0x1280, C, 0x127F, V},
      {0105701, 0, 0xFF00, N | V | C, 0xFF00, Z},               // TSTB
      {0105701, 0, 0x0080, 0, 0x0080, N},
      {0106001, 0, 0x1201, C, 0x1280, N | C},                   // RORB
      {0106101, 0, 0x1280, 0, 0x1200, Z | V | C},               // ROLB
      {0106201, 0, 0x1281, 0, 0x12C0, N | C},                   // ASRB
      {0106301, 0, 0x1240, 0, 0x1280, N | V},                   // ASLB
  };
  RUN_TABLE(table);
}

// MTPS cannot change T or the high byte; MFPS sign-extends into a register.
TEST(Exec, ProcessorStatusMoves) {
  const RegCase table[] = {
      {0106401, 0, 0x00FF, 0x0000, 0x00FF, 0x00EF},  // MTPS R1: every low bit but T
      {0106401, 0, 0x00FF, 0x0010, 0x00FF, 0x00FF},  // T kept set
      {0106401, 0, 0x0000, 0xFE1F, 0x0000, 0xFE10},  // high byte and T kept
      {0106401, 0, 0xFF00, 0x010F, 0xFF00, 0x0100},  // only the low byte of the source counts
      {0106701, 0, 0x1234, 0x01EA, 0xFFEA, 0x01E8},  // MFPS R1: N from the byte, V cleared, C kept
      {0106701, 0, 0x1234, 0x0001, 0x0001, 0x0001},
      {0106701, 0, 0x1234, 0x0100, 0x0000, 0x0104},
  };
  RUN_TABLE(table);
  // MFPS to memory writes one byte.
  TestMachine t;
  t.Poke(0x2100, {0x5555});
  t.m.PSW = 0x00E9;
  t.m.Regs[2] = 0x2101;
  t.Run({0106712});  // MFPS (R2)
  EXPECT_EQ(t.Peek(0x2100), 0xE955);
}

struct EisCase {
  std::uint16_t opcode;
  std::uint16_t in[3];  // R0, R1, R2
  std::uint16_t out[3];
  std::uint16_t psw;
};

TEST(Exec, ExtendedArithmetic) {
  const EisCase table[] = {
      // MUL R2,R0 / MUL R2,R1 (odd: the low word remains).
      {0070002, {0x0100, 0x5555, 0x0100}, {0x0001, 0x0000, 0x0100}, C},
      {0070102, {0x7777, 0x0100, 0x0100}, {0x7777, 0x0000, 0x0100}, C},
      {0070002, {0xFFFF, 0x5555, 0x0001}, {0xFFFF, 0xFFFF, 0x0001}, N},
      {0070002, {0x0000, 0x5555, 0x1234}, {0x0000, 0x0000, 0x1234}, Z},
      {0070002, {0x8000, 0x5555, 0x8000}, {0x4000, 0x0000, 0x8000}, C},
      {0070002, {0x7FFF, 0x5555, 0x0001}, {0x0000, 0x7FFF, 0x0001}, 0},
      {0070002, {0x8000, 0x5555, 0x0001}, {0xFFFF, 0x8000, 0x0001}, N},
      // DIV R2,R0: R0:R1 / R2, quotient to R0, remainder to R1.
      {0071002, {0x0000, 0x0007, 0x0002}, {0x0003, 0x0001, 0x0002}, 0},
      {0071002, {0xFFFF, 0xFFF9, 0x0002}, {0xFFFD, 0xFFFF, 0x0002}, N},
      {0071002, {0x0000, 0x0007, 0xFFFE}, {0xFFFD, 0x0001, 0xFFFE}, N},
      {0071002, {0x1234, 0x5678, 0x0000}, {0x1234, 0x5678, 0x0000}, V | C},
      {0071002, {0x0001, 0x0000, 0x0001}, {0x0000, 0x0000, 0x0001}, V},
      {0071002, {0x8000, 0x0000, 0xFFFF}, {0x0000, 0x0000, 0xFFFF}, V},
      {0071002, {0x0000, 0x0003, 0x0005}, {0x0000, 0x0003, 0x0005}, Z},
      {0071002, {0xFFFF, 0x8000, 0x0001}, {0x8000, 0x0000, 0x0001}, N},
      {0071102, {0x7777, 0x0001, 0x0100}, {0x7777, 0x0100, 0x0100}, 0},  // odd: R1:R1, the quotient remains
      // ASH R2,R0.
      {0072002, {0x8001, 0, 0x003F}, {0xC000, 0, 0x003F}, N | C},
      {0072002, {0x0001, 0, 0x0010}, {0x0000, 0, 0x0010}, Z | V | C},
      {0072002, {0x0002, 0, 0x0010}, {0x0000, 0, 0x0010}, Z | V},
      {0072002, {0x0000, 0, 0x0011}, {0x0000, 0, 0x0011}, Z},
      {0072002, {0x0001, 0, 0x0011}, {0x0000, 0, 0x0011}, Z | V},  // C only for exactly 16
      {0072002, {0x4000, 0, 0x0001}, {0x8000, 0, 0x0001}, N | V},
      {0072002, {0x1234, 0, 0x0000}, {0x1234, 0, 0x0000}, 0},
      {0072002, {0x1234, 0, 0xFFC0}, {0x1234, 0, 0xFFC0}, 0},  // only the low six bits count
      {0072002, {0x8000, 0, 0x0020}, {0xFFFF, 0, 0x0020}, N | C},
      {0072002, {0x7FFF, 0, 0x0020}, {0x0000, 0, 0x0020}, Z},
      {0072002, {0x0003, 0, 0x003E}, {0x0000, 0, 0x003E}, Z | C},
      {0072002, {0xFFFF, 0, 0x000F}, {0x8000, 0, 0x000F}, N | C},
      {0072002, {0x0001, 0, 0x000F}, {0x8000, 0, 0x000F}, N | V},
      {0072102, {0, 0x0001, 0x0001}, {0, 0x0002, 0x0001}, 0},  // ASH R2,R1
      // ASHC R2,R0 on R0:R1.
      {0073002, {0x7FFF, 0xFFFF, 0x0020}, {0x0000, 0x0000, 0x0020}, Z},
      {0073002, {0x8000, 0x0000, 0x0020}, {0xFFFF, 0xFFFF, 0x0020}, N | C},
      {0073002, {0x0000, 0x8000, 0x0001}, {0x0001, 0x0000, 0x0001}, 0},
      {0073002, {0x4000, 0x0000, 0x0001}, {0x8000, 0x0000, 0x0001}, N | V},
      {0073002, {0x0000, 0x0001, 0x003F}, {0x0000, 0x0000, 0x003F}, Z | C},
      {0073002, {0x8000, 0x0001, 0x003F}, {0xC000, 0x0000, 0x003F}, N | C},
      {0073002, {0x0000, 0x0001, 0x001F}, {0x8000, 0x0000, 0x001F}, N | V},
      {0073002, {0x1234, 0x5678, 0x0000}, {0x1234, 0x5678, 0x0000}, 0},
      {0073102, {0, 0x8001, 0x0008}, {0, 0x0100, 0x0008}, V},  // odd: R1:R1, the low word remains
  };
  for (const EisCase& c : table) {
    SCOPED_TRACE(testing::Message() << "opcode 0" << std::oct << c.opcode << std::hex << " in 0x" << c.in[0]
                                    << " 0x" << c.in[1] << " 0x" << c.in[2]);
    TestMachine t;
    Machine& m = t.m;
    for (int i = 0; i < 3; ++i) m.Regs[i] = c.in[i];
    m.PSW = N | Z | V | C;
    m.Opcode = c.opcode;
    EXPECT_EQ(ExecuteOpcode(m), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.Regs[i], c.out[i]) << "R" << i;
    EXPECT_EQ(m.PSW, c.psw);
  }
}

TEST(Exec, BranchConditions) {
  struct Case {
    const char* name;
    std::uint16_t opcode;
    std::uint16_t takenWhen[4];  // PSW values under which the branch is taken
    std::uint16_t notTakenWhen[4];
  };
  constexpr std::uint16_t kNone = 0xFFFF;  // unused slot
  const Case cases[] = {
      {"BR", 0000400, {0, N | Z | V | C, kNone, kNone}, {kNone, kNone, kNone, kNone}},
      {"BNE", 0001000, {0, N | V | C, kNone, kNone}, {Z, Z | C, kNone, kNone}},
      {"BEQ", 0001400, {Z, Z | N, kNone, kNone}, {0, N | V | C, kNone, kNone}},
      {"BGE", 0002000, {0, N | V, Z, kNone}, {N, V, N | Z, kNone}},
      {"BLT", 0002400, {N, V, N | C, kNone}, {0, N | V, Z, kNone}},
      {"BGT", 0003000, {0, N | V, C, kNone}, {Z, N, V, Z | N | V}},
      {"BLE", 0003400, {Z, N, V, Z | N | V}, {0, N | V, C, kNone}},
      {"BPL", 0100000, {0, Z | V | C, kNone, kNone}, {N, kNone, kNone, kNone}},
      {"BMI", 0100400, {N, kNone, kNone, kNone}, {0, Z | V | C, kNone, kNone}},
      {"BHI", 0101000, {0, N | V, kNone, kNone}, {C, Z, Z | C, kNone}},
      {"BLOS", 0101400, {C, Z, Z | C, kNone}, {0, N | V, kNone, kNone}},
      {"BVC", 0102000, {0, N | Z | C, kNone, kNone}, {V, kNone, kNone, kNone}},
      {"BVS", 0102400, {V, kNone, kNone, kNone}, {0, N | Z | C, kNone, kNone}},
      {"BCC", 0103000, {0, N | Z | V, kNone, kNone}, {C, kNone, kNone, kNone}},
      {"BCS", 0103400, {C, kNone, kNone, kNone}, {0, N | Z | V, kNone, kNone}},
  };
  const auto pcAfter = [](std::uint16_t opcode, std::uint16_t offset, std::uint16_t psw) {
    TestMachine t;
    t.m.PSW = psw;
    t.m.Regs[kPC] = 0x2100;  // as after the fetch
    t.m.Opcode = static_cast<std::uint16_t>(opcode | offset);
    ExecuteOpcode(t.m);
    EXPECT_EQ(t.m.PSW, psw);
    return t.m.Regs[kPC];
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::uint16_t psw : c.takenWhen) {
      if (psw == kNone) continue;
      EXPECT_EQ(pcAfter(c.opcode, 0x03, psw), 0x2106) << "psw " << psw;
      EXPECT_EQ(pcAfter(c.opcode, 0xFE, psw), 0x20FC) << "psw " << psw;  // backwards
    }
    for (std::uint16_t psw : c.notTakenWhen) {
      if (psw != kNone) {
        EXPECT_EQ(pcAfter(c.opcode, 0x03, psw), 0x2100) << "psw " << psw;
      }
    }
  }
}

TEST(Exec, SobLoopsUntilZero) {
  TestMachine t;
  Machine& m = t.m;
  // 0x2000: INC R0; SOB R1,0x2000
  t.Code({0005200, 0077102});
  m.Regs[1] = 3;
  m.PSW = N | C;
  for (int i = 0; i < 6; ++i) t.Step();
  EXPECT_EQ(m.Regs[0], 3);
  EXPECT_EQ(m.Regs[1], 0);
  EXPECT_EQ(m.Regs[kPC], 0x2004);  // R1 = 1 -> 0 falls through
  EXPECT_EQ(m.PSW, C);             // SOB leaves the flags alone (INC set N Z V)
}

TEST(Exec, SubroutinesAndMark) {
  TestMachine t;
  Machine& m = t.m;
  // 0x2000: JSR R5,@#0x2100 ; 0x2004: args...
  t.Code({0004537, 0x2100});
  m.Regs[5] = 0xAAAA;
  t.Step();
  EXPECT_EQ(m.Regs[kPC], 0x2100);
  EXPECT_EQ(m.Regs[5], 0x2004);
  EXPECT_EQ(m.Regs[kSP], 0x26FE);
  EXPECT_EQ(t.Peek(0x26FE), 0xAAAA);
  t.Poke(0x2100, {0000205});  // RTS R5
  t.Step();
  EXPECT_EQ(m.Regs[kPC], 0x2004);
  EXPECT_EQ(m.Regs[5], 0xAAAA);
  EXPECT_EQ(m.Regs[kSP], 0x2700);

  // MARK as the PDP-11 uses it: the caller pushed R5, two arguments and a
  // MARK 2, the callee's RTS R5 jumped to that MARK on the stack.
  TestMachine u;
  Machine& n = u.m;
  u.Poke(0x2200, {0006402, 0x2222, 0x1111, 0x1234});  // MARK 2, arguments, old R5
  n.Regs[5] = 0x3001;    // the return address
  n.Regs[kSP] = 0x2100;  // anywhere: MARK sets SP itself
  n.Regs[kPC] = 0x2202;  // as after fetching the MARK
  n.Opcode = 0006402;
  EXPECT_EQ(ExecuteOpcode(n), 0);
  EXPECT_EQ(n.Regs[kSP], 0x2208);  // past the arguments and the popped R5
  EXPECT_EQ(n.Regs[kPC], 0x3000);
  EXPECT_EQ(n.Regs[5], 0x1234);
}

TEST(Exec, JumpsToRegistersTrap) {
  for (std::uint16_t opcode : {0000100, 0000107, 0004700, 0004501}) {
    TestMachine t;
    t.m.Opcode = opcode;
    EXPECT_EQ(ExecuteOpcode(t.m), kVectorJumpToRegister) << std::oct << opcode;
    EXPECT_EQ(t.m.Regs[kSP], test::kStack);
  }
  TestMachine t;
  t.m.Regs[3] = 0x2101;
  t.Run({0000113});  // JMP (R3)
  EXPECT_EQ(t.m.Regs[kPC], 0x2100);
}

TEST(Exec, ConditionCodeOperators) {
  const RegCase table[] = {
      {0000240, 0, 0, N | Z | V | C, 0, N | Z | V | C},  // NOP
      {0000257, 0, 0, 0x01FF, 0, 0x01F0},                // CCC
      {0000241, 0, 0, N | C, 0, N},                      // CLC
      {0000262, 0, 0, 0, 0, V},                          // SEV
      {0000277, 0, 0, 0x0100, 0, 0x010F},                // SCC
  };
  RUN_TABLE(table);
}

}  // namespace
}  // namespace zirna
