// Transfers: indexed and pointer loads and stores, stacks, jumps, calls and
// returns, block moves and searches, register-class moves, LCD transfers.
#include <gtest/gtest.h>

#include <vector>

#include "kelvo/core/Lcd.h"
#include "kelvo_test_rig.h"

namespace kelvo {
namespace {

using test::kCode;
using test::kData;
using test::PokeWide;
using test::Rig;

// Offset -2 through register 6 (named by SX) or as an immediate.
TEST(ExecTransfer, IndexedByteAccessAndTheIndexAfterwards) {
  struct Case {
    std::vector<std::uint8_t> code;
    std::uint16_t address, indexAfter;
  };
  const std::uint16_t x = kData;
  const Case cases[] = {
      {{0x20, 0x85}, x - 2, x},              // st $5,(ix-$sx)
      {{0x22, 0x85}, x - 2, x - 1},          // sti
      {{0x24, 0x85}, x - 2, x - 2},          // std
      {{0x60, 0x85, 0x02}, x - 2, x},        // st $5,(ix-&H02)
      {{0x62, 0x05, 0x02}, x + 2, x + 3},    // sti $5,(ix+&H02)
      {{0x65, 0x05, 0x02}, x + 2, x + 2},    // std (iz+)
      {{0x28, 0x85}, x - 2, x},              // ld
      {{0x2A, 0x85}, x - 2, x - 1},          // ldi
      {{0x2D, 0x85}, x - 2, x - 2},          // ldd (iz-)
      {{0x6B, 0x05, 0x02}, x + 2, x + 3},    // ldi (iz+&H02)
  };
  for (const Case& c : cases) {
    Rig rig;
    test::PokeBytes(rig.m, kCode, c.code);
    Cpu& cpu = rig.cpu();
    cpu.IX = cpu.IZ = x;
    cpu.SX = 6;
    cpu.R[6] = 2;
    const bool load = c.code[0] & 0x08;
    cpu.R[5] = 0x5A;
    if (load) rig.SetData(c.address, {0xA5});
    rig.Step();
    if (load) {
      EXPECT_EQ(cpu.R[5], 0xA5) << std::hex << int(c.code[0]);
    } else {
      EXPECT_EQ(rig.Data(c.address), 0x5A) << std::hex << int(c.code[0]);
    }
    const std::uint16_t index = (c.code[0] & 1) ? cpu.IZ : cpu.IX;
    EXPECT_EQ(index, c.indexAfter) << std::hex << int(c.code[0]);
  }
}

// Word forms (always a register offset, here $8 = 0x10 explicitly).
TEST(ExecTransfer, IndexedWordAccess) {
  const std::uint16_t x = kData;
  Rig stw({0xA0, 0x65, 8});
  stw.cpu().IX = x;
  stw.cpu().R[8] = 0x10;
  stw.cpu().R[5] = 0x11;
  stw.cpu().R[6] = 0x22;
  EXPECT_EQ(stw.Step(), 3 * 3 + 11);
  EXPECT_EQ(stw.Data(x + 0x10), 0x11);
  EXPECT_EQ(stw.Data(x + 0x11), 0x22);
  EXPECT_EQ(stw.cpu().IX, x);

  Rig stiw({0xA3, 0x65, 8});  // stiw (iz+$8)
  stiw.cpu().IZ = x;
  stiw.cpu().R[8] = 0x10;
  stiw.Step();
  EXPECT_EQ(stiw.cpu().IZ, x + 0x12);

  Rig stdw({0xA4, 0xE5, 8});  // stdw $5,(ix-$8): R5 at X, R4 at X - 1
  stdw.cpu().IX = x;
  stdw.cpu().R[8] = 0x10;
  stdw.cpu().R[4] = 0x44;
  stdw.cpu().R[5] = 0x55;
  EXPECT_EQ(stdw.Step(), 3 * 3 + 9);
  EXPECT_EQ(stdw.Data(x - 0x10), 0x55);
  EXPECT_EQ(stdw.Data(x - 0x11), 0x44);
  EXPECT_EQ(stdw.cpu().IX, x - 0x11);

  Rig lddw({0xAC, 0x65, 8});  // lddw $5,(ix+$8)
  lddw.cpu().IX = x;
  lddw.cpu().R[8] = 0x10;
  lddw.SetData(x + 0x0F, {0x0F, 0x10});
  lddw.Step();
  EXPECT_EQ(lddw.cpu().R[5], 0x10);
  EXPECT_EQ(lddw.cpu().R[4], 0x0F);
  EXPECT_EQ(lddw.cpu().IX, x + 0x0F);
}

// Multi-byte forms: offset register from the count byte's bits 0-4.
TEST(ExecTransfer, IndexedMultiByteAccess) {
  const std::uint16_t x = kData;
  struct Case {
    std::uint8_t op;
    std::uint16_t first;  // lowest address written
    std::uint16_t indexAfter;
    int cycles;
  };
  const Case cases[] = {
      {0xE0, x + 8, x, 3 * 3 + 3 * 3 + 5},          // stm: R5, R6, R7 upwards, index restored
      {0xE2, x + 8, x + 8 + 3, 3 * 3 + 3 * 3 + 5},  // stim
      {0xE4, x + 8 - 2, x + 8 - 2, 3 * 3 + 3 * 3 + 3},  // stdm: R5 at X, R4, R3 below; index on the last
  };
  for (const Case& c : cases) {
    Rig rig({c.op, 0x65, 0x48});  // $5, offset $8, 3 bytes
    Cpu& cpu = rig.cpu();
    cpu.IX = x;
    cpu.R[8] = 8;
    for (int i = 3; i <= 7; ++i) cpu.R[i] = static_cast<std::uint8_t>(0x30 + i);
    EXPECT_EQ(rig.Step(), c.cycles) << std::hex << int(c.op);
    const bool down = c.op == 0xE4;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(rig.Data(c.first + i), 0x30 + (down ? 3 + i : 5 + i)) << std::hex << int(c.op) << " " << i;
    EXPECT_EQ(cpu.IX, c.indexAfter) << std::hex << int(c.op);
  }
  Rig ldm({0xE8, 0x65, 0x48});
  ldm.cpu().IX = x;
  ldm.cpu().R[8] = 8;
  ldm.SetData(x + 8, {0xA1, 0xA2, 0xA3});
  ldm.Step();
  EXPECT_EQ(ldm.cpu().R[5], 0xA1);
  EXPECT_EQ(ldm.cpu().R[7], 0xA3);
}

TEST(ExecTransfer, PointerLoadsAndStores) {
  Rig st({0x10, 0x45, 0x11, 0x47, 0x90, 0x65, 0x02});  // st $5,($sz); ld $7,($sz); stw $5,($2)
  Cpu& c = st.cpu();
  c.SZ = 2;
  c.R[2] = 0x00;
  c.R[3] = 0x80;  // pair 2 = 0x8000 (bank 1: RAM)
  c.R[5] = 0x99;
  c.R[6] = 0x66;
  st.Step();
  EXPECT_EQ(st.Data(0x8000), 0x99);
  st.SetData(0x8000, {0x42});
  st.Step();
  EXPECT_EQ(c.R[7], 0x42);
  EXPECT_EQ(st.Step(), 3 * 3 + 11);
  EXPECT_EQ(st.Data(0x8001), 0x66);

  Rig imm({0x50, 0x20, 0x77, 0xD0, 0x20, 0x34, 0x12, 0x51, 0x09, 0xAB, 0xD1, 0x1F, 0xCD, 0xEF});
  imm.cpu().SY = 2;
  imm.cpu().R[2] = 0x00;
  imm.cpu().R[3] = 0x90;
  imm.Step();  // st &H77,($sy)
  EXPECT_EQ(imm.Data(0x9000), 0x77);
  imm.Step();  // stw &H1234,($sy)
  EXPECT_EQ(imm.Data(0x9000), 0x34);
  EXPECT_EQ(imm.Data(0x9001), 0x12);
  imm.Step();  // ld $9,&HAB
  EXPECT_EQ(imm.cpu().R[9], 0xAB);
  imm.Step();  // ldw $31,&HEFCD: wraps into $0
  EXPECT_EQ(imm.cpu().R[31], 0xCD);
  EXPECT_EQ(imm.cpu().R[0], 0xEF);
}

TEST(ExecTransfer, StacksPushDownAndPopUp) {
  // phs $5; phuw $7; phsm $4,3; ppsm $10,3; ppu $20; pps $21
  Rig rig({0x26, 0x05, 0xA7, 0x07, 0xE6, 0x04, 0x40, 0xEE, 0x0A, 0x40, 0x2F, 0x14, 0x2E, 0x15});
  Cpu& c = rig.cpu();
  const std::uint16_t ss = c.SS, us = c.US;
  for (int i = 0; i < 8; ++i) c.R[i] = static_cast<std::uint8_t>(0xA0 + i);
  rig.Step();
  EXPECT_EQ(c.SS, ss - 1);
  EXPECT_EQ(rig.Data(ss - 1), 0xA5);
  rig.Step();  // phuw: R7 first, then R6 at the lower address
  EXPECT_EQ(c.US, us - 2);
  EXPECT_EQ(rig.Data(us - 1), 0xA7);
  EXPECT_EQ(rig.Data(us - 2), 0xA6);
  rig.Step();  // phsm: R4, R3, R2 pushed in that order
  EXPECT_EQ(c.SS, ss - 4);
  EXPECT_EQ(rig.Data(ss - 2), 0xA4);
  EXPECT_EQ(rig.Data(ss - 4), 0xA2);
  rig.Step();  // ppsm $10,3: R10 = A2, R11 = A3, R12 = A4
  EXPECT_EQ(c.R[10], 0xA2);
  EXPECT_EQ(c.R[12], 0xA4);
  EXPECT_EQ(c.SS, ss - 1);
  rig.Step();
  EXPECT_EQ(c.R[20], 0xA6);
  rig.Step();
  EXPECT_EQ(c.R[21], 0xA5);
  EXPECT_EQ(c.SS, ss);
}

TEST(ExecTransfer, CallSavesItsLastByteAndReturnAddsOne) {
  Rig rig;
  Cpu& c = rig.cpu();
  test::PokeBytes(rig.m, 0x1234, {0x77, 0x00, 0x20});  // cal &H2000
  test::PokeBytes(rig.m, 0x2000, {0xF7});              // rtn
  c.PC = 0x1234;
  const std::uint16_t ss = c.SS;
  EXPECT_EQ(rig.Step(), 9 + 3 + 6);
  EXPECT_EQ(c.PC, 0x2000);
  EXPECT_EQ(rig.Data(ss - 1), 0x12);  // high byte first
  EXPECT_EQ(rig.Data(ss - 2), 0x36);  // 0x36 at the lower address
  EXPECT_EQ(rig.Step(), 3 + 3 + 8);
  EXPECT_EQ(c.PC, 0x1237);
  EXPECT_EQ(c.SS, ss);
}

TEST(ExecTransfer, CallInWideMemorySavesTheSecondWord) {
  Rig rig;
  Cpu& c = rig.cpu();
  PokeWide(rig.m, 0x0100, {0x77, 0x00, 0x00, 0x20});  // cal &H2000 (opcode, low)(pad, high)
  test::PokeBytes(rig.m, 0x2000, {0xF7});
  c.PC = 0x0100;
  EXPECT_EQ(rig.Step(), 8 + 3 + 6);
  rig.Step();
  EXPECT_EQ(c.PC, 0x0102);
}

// trp saves the address of its own last byte and rtn adds 1. In wide memory
// the trp is one word (opcode, pad): it saves that word, so rtn resumes at
// the next word instead of running the trp again.
TEST(ExecTransfer, TrapSavesItsOwnAddressAndReturnsAfterIt) {
  struct Case {
    std::uint16_t at;
    bool wide;
    int cycles;
  };
  for (const Case& t : {Case{0x2000, false, 3 + 9}, Case{0x0100, true, 4 + 9}}) {
    Rig rig;
    Cpu& c = rig.cpu();
    if (t.wide) PokeWide(rig.m, t.at, {0xFF, 0x00});
    else test::PokeBytes(rig.m, t.at, {0xFF});
    PokeWide(rig.m, 0x0022, {0xF7, 0x00});  // rtn at the trap vector
    c.PC = t.at;
    const std::uint16_t ss = c.SS;
    EXPECT_EQ(rig.Step(), t.cycles) << std::hex << t.at;
    EXPECT_EQ(c.PC, 0x0022);
    EXPECT_EQ(rig.Data(ss - 1), t.at >> 8) << std::hex << t.at;  // high byte first
    EXPECT_EQ(rig.Data(ss - 2), t.at & 0xFF) << std::hex << t.at;
    rig.Step();
    EXPECT_EQ(c.PC, t.at + 1) << std::hex << t.at;
  }
}

TEST(ExecTransfer, ConditionCodes) {
  // cc: z nc lz uz nz c nlz always; taken with F = 0 and with F = all four.
  const bool takenWithNone[8] = {true, true, true, true, false, false, false, true};
  const bool takenWithAll[8] = {false, false, false, false, true, true, true, true};
  for (int cc = 0; cc < 8; ++cc) {
    for (std::uint8_t f : {std::uint8_t{0x00}, std::uint8_t{0xF0}}) {
      const bool taken = f ? takenWithAll[cc] : takenWithNone[cc];
      Rig jp({static_cast<std::uint8_t>(0x30 + cc), 0x00, 0x30});
      jp.cpu().F = f;
      EXPECT_EQ(jp.Step(), 12);
      EXPECT_EQ(jp.cpu().PC, taken ? 0x3000 : kCode + 3) << "jp cc " << cc << " F " << int(f);
      Rig jr({static_cast<std::uint8_t>(0xB0 + cc), 0x10});
      jr.cpu().F = f;
      EXPECT_EQ(jr.Step(), 9);
      EXPECT_EQ(jr.cpu().PC, taken ? kCode + 1 + 0x10 : kCode + 2) << "jr cc " << cc;
      Rig cal({static_cast<std::uint8_t>(0x70 + cc), 0x00, 0x30});
      cal.cpu().F = f;
      EXPECT_EQ(cal.Step(), taken ? 18 : 12) << "cal cc " << cc;
      Rig rtn({static_cast<std::uint8_t>(0xF0 + cc)});
      rtn.cpu().F = f;
      rtn.SetData(rtn.cpu().SS, {0xFF, 0x2F});
      EXPECT_EQ(rtn.Step(), taken ? 14 : 6) << "rtn cc " << cc;
      EXPECT_EQ(rtn.cpu().PC, taken ? 0x3000 : kCode + 1) << "rtn cc " << cc;
    }
  }
}

TEST(ExecTransfer, JumpsThroughRegisters) {
  Rig pair({0xDE, 0x1F});  // jp $31: pair 31 = $31 low, $0 high
  pair.cpu().R[31] = 0x34;
  pair.cpu().R[0] = 0x12;
  EXPECT_EQ(pair.Step(), 6 + 5);
  EXPECT_EQ(pair.cpu().PC, 0x1234);

  Rig mem({0xDF, 0x04});  // jp ($4)
  mem.cpu().R[4] = 0x00;
  mem.cpu().R[5] = 0x80;
  mem.SetData(0x8000, {0x78, 0x56});
  mem.Step();
  EXPECT_EQ(mem.cpu().PC, 0x5678);
}

TEST(ExecTransfer, BlockMovesStopOnTheLastByteHandled) {
  const std::uint16_t src = kData, dst = kData + 0x100;
  Rig up({0xD8});
  Cpu& c = up.cpu();
  c.IX = src, c.IY = src + 3, c.IZ = dst;
  up.SetData(src, {1, 2, 3, 4, 5});
  EXPECT_EQ(up.Step(), 3 + 4 * 6 + 3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(up.Data(dst + i), i + 1);
  EXPECT_EQ(up.Data(dst + 4), 0xFF);
  EXPECT_EQ(c.IX, src + 3);
  EXPECT_EQ(c.IZ, dst + 3);

  Rig down({0xD9});
  down.cpu().IX = src + 2, down.cpu().IY = src, down.cpu().IZ = dst + 2;
  down.SetData(src, {7, 8, 9});
  EXPECT_EQ(down.Step(), 3 + 3 * 6 + 3);
  EXPECT_EQ(down.Data(dst), 7);
  EXPECT_EQ(down.cpu().IX, src);

  // bups with the key equal to the first byte moves exactly one byte.
  Rig once({0x58, 0x41});
  once.cpu().IX = src, once.cpu().IY = src + 9, once.cpu().IZ = dst;
  once.SetData(src, {0x41, 0x42});
  EXPECT_EQ(once.Step(), 6 + 6 + 3);
  EXPECT_EQ(once.Data(dst), 0x41);
  EXPECT_EQ(once.Data(dst + 1), 0xFF);
  EXPECT_EQ(once.cpu().IX, src);
  EXPECT_EQ(once.cpu().F, 0);  // b - k = 0, b not below k
}

TEST(ExecTransfer, BlockSearches) {
  const std::uint16_t at = kData;
  // sup &H33 finds the third byte.
  Rig found({0x5C, 0x33});
  found.cpu().IX = at, found.cpu().IY = at + 9;
  found.SetData(at, {0x10, 0x20, 0x33, 0x40});
  EXPECT_EQ(found.Step(), 6 + 3 * 6 + 3);
  EXPECT_EQ(found.cpu().IX, at + 2);
  EXPECT_EQ(found.cpu().F, 0);

  // sdn $9 that never finds the key stops with IX = IY; flags from the byte
  // at IY: 0x10 - 0x33 = 0xDD, borrow.
  Rig missing({0xDD, 0x09});
  missing.cpu().R[9] = 0x33;
  missing.cpu().IX = at + 3, missing.cpu().IY = at;
  missing.SetData(at, {0x10, 0x20, 0x30, 0x40});
  EXPECT_EQ(missing.Step(), 6 + 4 * 6 + 3);
  EXPECT_EQ(missing.cpu().IX, at);
  EXPECT_EQ(missing.cpu().F, kFlagNZ | kFlagC | kFlagNLZ | kFlagNUZ);
}

TEST(ExecTransfer, BlockMoveFromBeyondTheEndWrapsAroundOnce) {
  Rig rig({0xD8});
  Cpu& c = rig.cpu();
  c.IX = 0x0001, c.IY = 0x0000, c.IZ = 0x0000;  // IX already past IY: all 65536 bytes
  EXPECT_EQ(rig.Step(), 3 + 65536 * 6 + 3);
  EXPECT_EQ(c.IX, 0x0000);
  EXPECT_EQ(c.IZ, 0xFFFF);
}

// pst and gst by index: opcode bit 0 * 4 + operand bits 5-6.
TEST(ExecTransfer, EightBitRegisterMoves) {
  struct Case {
    std::uint8_t op, a;  // pst with immediate 0xFF
    std::uint8_t Cpu::*reg;
    std::uint8_t before, after;
    std::uint8_t probe;  // a value gst reads back (IB without requests, which would interrupt)
  };
  const Case cases[] = {
      {0x56, 0x00, &Cpu::PE, 0x00, 0xFF, 0xC3},
      {0x56, 0x20, &Cpu::PD, 0x00, 0xFF, 0xC3},
      {0x56, 0x40, &Cpu::IB, 0x00, 0xE0, 0xA0},  // only bits 5-7 written
      {0x56, 0x60, &Cpu::UA, 0x54, 0xFF, 0xC3},
      {0x57, 0x00, &Cpu::IA, 0x00, 0xFF, 0xC3},
      {0x57, 0x20, &Cpu::IE, 0x00, 0xFF, 0xC3},
      {0x57, 0x40, &Cpu::TM, 0x12, 0x12, 0xC3},  // TM is not writable
      {0x57, 0x60, &Cpu::TM, 0x12, 0x12, 0xC3},
  };
  for (const Case& c : cases) {
    Rig rig({c.op, c.a, 0xFF});
    rig.cpu().*c.reg = c.before;
    rig.Step();
    EXPECT_EQ(rig.cpu().*c.reg, c.after) << std::hex << int(c.op) << " " << int(c.a);
    Rig get({static_cast<std::uint8_t>(c.op == 0x56 ? 0x1E : 0x1F), static_cast<std::uint8_t>(c.a | 9)});
    get.cpu().*c.reg = c.probe;
    get.Step();
    EXPECT_EQ(get.cpu().R[9], c.probe) << std::hex << int(c.op) << " " << int(c.a);
  }
}

TEST(ExecTransfer, PstIbKeepsTheRequestBits) {
  Rig rig({0x56, 0x40, 0x00});  // pst ib,&H00
  rig.cpu().IB = 0xF5;
  rig.cpu().InService = 0x1F;  // nothing can be entered
  rig.Step();
  EXPECT_EQ(rig.cpu().IB, 0x15);
}

TEST(ExecTransfer, DisablingAnInterruptDropsItsRequestAndService) {
  Rig rig({0x17, 0x25});  // pst ie,$5
  rig.cpu().R[5] = 0x20;  // only interrupt 4 enabled
  rig.cpu().IB = 0xFF;
  rig.cpu().InService = 0x1F;
  rig.Step();
  EXPECT_EQ(rig.cpu().IE, 0x20);
  EXPECT_EQ(rig.cpu().IB, 0xE4);
  EXPECT_EQ(rig.cpu().InService, 0x04);
}

TEST(ExecTransfer, SixteenBitRegisterMoves) {
  std::uint16_t Cpu::*const regs[] = {&Cpu::IX, &Cpu::IY, &Cpu::IZ, &Cpu::US, &Cpu::SS};
  for (int index = 0; index < 5; ++index) {
    const std::uint8_t op = index < 4 ? 0xD6 : 0xD7;
    const std::uint8_t sel = static_cast<std::uint8_t>((index & 3) << 5);
    Rig pre({op, sel, 0x34, 0x12, static_cast<std::uint8_t>(op == 0xD6 ? 0x9E : 0x9F),
             static_cast<std::uint8_t>(sel | 20)});
    pre.Step();
    EXPECT_EQ(pre.cpu().*regs[index], 0x1234) << index;
    pre.Step();  // gre back into pair 20
    EXPECT_EQ(pre.cpu().R[20], 0x34) << index;
    EXPECT_EQ(pre.cpu().R[21], 0x12) << index;
  }
}

TEST(ExecTransfer, KyIsBuiltFromTheKeyMatrixAndTheInputLines) {
  // pre ky,&HFFFF (no effect), then gre ky into pair 4.
  Rig rig({0xD7, 0x20, 0xFF, 0xFF, 0x9F, 0x24});
  Cpu& c = rig.cpu();
  c.IA = 0x05;              // strobe 5
  c.InputLines = 0x0C00;
  rig.m.keys.PcKey = 59;    // strobe 5, bit 0
  rig.m.keys.MouseKey = 60; // strobe 5, bit 15
  rig.Step();
  rig.Step();
  EXPECT_EQ(c.R[4], 0x01);
  EXPECT_EQ(c.R[5], 0x8C);
  rig.m.keys.PcKey = 14;  // strobe 7: not seen at strobe 5
  c.PC = kCode + 4;
  rig.Step();
  EXPECT_EQ(c.R[4], 0x00);
}

TEST(ExecTransfer, SpecificIndexRegisterMoves) {
  // psr sy,$5 (R5 = 0xE7 -> 7); psr sz,&H1E (55, selector 3); gsr $9,sy
  Rig rig({0x15, 0x25, 0x55, 0x7E, 0x1D, 0x29});
  rig.cpu().R[5] = 0xE7;
  rig.Step();
  EXPECT_EQ(rig.cpu().SY, 7);
  rig.Step();
  EXPECT_EQ(rig.cpu().SZ, 0x1E);
  rig.Step();
  EXPECT_EQ(rig.cpu().R[9], 7);
}

TEST(ExecTransfer, PortAndFlagMoves) {
  // pfl &HA5 (54, bit 6 set); gfl $1; ppo $2; gpo $3; gpow $6 (9C)
  Rig rig({0x54, 0x40, 0xA5, 0x1C, 0x41, 0x14, 0x02, 0x1C, 0x03, 0x9C, 0x06});
  Cpu& c = rig.cpu();
  c.F = 0x0B;
  rig.Step();
  EXPECT_EQ(c.F, 0xAB);  // bits 4-7 from the operand, 0-3 kept
  rig.Step();
  EXPECT_EQ(c.R[1], 0xAB);
  c.R[2] = 0x83;
  rig.Step();
  EXPECT_EQ(rig.m.lcd.LcdControl, 0x83);
  c.PE = 0xF0;
  c.PD = 0x5A;
  rig.Step();
  EXPECT_EQ(c.R[3], 0x50 | 0x0F);  // driven pins from PD, the others from PortInput (0xDF)
  rig.Step();
  EXPECT_EQ(c.R[6], 0x5F);
  EXPECT_EQ(c.R[7], 0x5F);
}

TEST(ExecTransfer, ClearTimer) {
  Rig rig({0xF9});
  rig.cpu().TM = 0x7B;
  EXPECT_EQ(rig.Step(), 6);
  EXPECT_EQ(rig.cpu().TM, 0);
}

// The LCD: command 2 (write) on controller 0, operation 4 (replace), address
// 5 + 3 * 16 + 1 * 192; then data bytes go to the swapped nibbles.
TEST(ExecTransfer, LcdTransfersSendLowNibbleFirstAndBeginANewCommand) {
  // ppo &H83; stlm $1,3 (nibbles 2, 8, 5, 3, 1, 0); ppo &H82; stl $4
  Rig rig({0x54, 0x00, 0x83, 0xD2, 0x01, 0x40, 0x54, 0x00, 0x82, 0x12, 0x04});
  Cpu& c = rig.cpu();
  c.R[1] = 0x82;  // nibbles 2, 8: command 2, controller 0, operation 4
  c.R[2] = 0x35;  // nibbles 5, 3: address 5 + 3 * 16
  c.R[3] = 0x01;  // nibbles 1, 0: row 1
  c.R[4] = 0xA5;
  rig.Step();
  EXPECT_EQ(rig.Step(), 3 * 3 + 8 * 3 + 3);
  rig.Step();
  EXPECT_EQ(rig.Step(), 2 * 3 + 11);
  const int address = 5 + 3 * 16 + 192;
  EXPECT_EQ(rig.m.lcd.ram[0][address ^ 1], 0x5);
  EXPECT_EQ(rig.m.lcd.ram[0][(address + 1) ^ 1], 0xA);
}

TEST(ExecTransfer, LcdReadOfAnIgnoredTransferGivesFF) {
  Rig rig({0x13, 0x05, 0x93, 0x06});  // ldl $5; ldlw $6 with the LCD disabled
  rig.Step();
  EXPECT_EQ(rig.cpu().R[5], 0xFF);
  EXPECT_EQ(rig.Step(), 2 * 3 + 19);
  EXPECT_EQ(rig.cpu().R[6], 0xFF);
  EXPECT_EQ(rig.cpu().R[7], 0xFF);
}

}  // namespace
}  // namespace kelvo
