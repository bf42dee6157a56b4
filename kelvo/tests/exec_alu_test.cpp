// The computing instructions: flag rules, BCD, the 8-bit, 16-bit, multi-byte
// and memory forms, negation and the shifts.
#include <gtest/gtest.h>

#include <vector>

#include "kelvo/core/Exec.h"
#include "kelvo_test_rig.h"

namespace kelvo {
namespace {

using test::kData;
using test::Rig;

constexpr std::uint8_t NZ = kFlagNZ, C = kFlagC, NLZ = kFlagNLZ, NUZ = kFlagNUZ;
// Flag bits 0-3 that no computing instruction may touch.
constexpr std::uint8_t kLowFlags = 0x0B;

TEST(ExecAlu, BcdRules) {
  struct Case {
    std::uint32_t x, y, result;
    bool carry;
  };
  const Case add[] = {
      {0x45, 0x38, 0x83, false}, {0x99, 0x01, 0x00, true}, {0x09, 0x01, 0x10, false},
      {0x50, 0x50, 0x00, true},  {0x99, 0x9A, 0x99, true}, {0x00, 0x00, 0x00, false},
  };
  for (const Case& c : add) {
    const std::uint32_t r = BcdAdd(c.x, c.y);
    EXPECT_EQ(r & 0xFF, c.result) << std::hex << c.x << "+" << c.y;
    EXPECT_EQ(r > 0xFF, c.carry) << std::hex << c.x << "+" << c.y;
  }
  const Case sub[] = {
      {0x00, 0x01, 0x99, true}, {0x83, 0x38, 0x45, false}, {0x10, 0x01, 0x09, false},
      {0x00, 0x00, 0x00, false}, {0x25, 0x50, 0x75, true},
  };
  for (const Case& c : sub) {
    const std::uint32_t r = BcdSub(c.x, c.y);
    EXPECT_EQ(r & 0xFF, c.result) << std::hex << c.x << "-" << c.y;
    EXPECT_EQ(r > 0xFF, c.carry) << std::hex << c.x << "-" << c.y;
  }
}

// The looked-up rules against the digit rules step by step, for every byte x
// and every y up to 0x100 (a byte plus an incoming carry).
TEST(ExecAlu, BcdTablesFollowTheDigitRulesForEveryOperand) {
  const auto add = [](std::uint32_t x, std::uint32_t y) {
    std::uint32_t c = (x & 0x0F) + (y & 0x0F);
    if (c > 9) c = ((c + 6) & 0x0F) | 0x10;
    c = c + (x & 0xF0) + (y & 0xF0);
    if (c > 0x9F) c = ((c + 0x60) & 0xFF) | 0x100;
    return c;
  };
  const auto sub = [](std::uint32_t x, std::uint32_t y) {
    std::uint32_t c = (x & 0x0F) - (y & 0x0F);
    if (c > 9) c = (c - 6) | 0xFFFFFFF0u;
    c = c + (x & 0xF0) - (y & 0xF0);
    if (c > 0x9F) c = (c - 0x60) | 0xFFFFFF00u;
    return c;
  };
  for (std::uint32_t x = 0; x < 0x100; ++x) {
    for (std::uint32_t y = 0; y <= 0x100; ++y) {
      ASSERT_EQ(BcdAdd(x, y), add(x, y)) << std::hex << x << "+" << y;
      ASSERT_EQ(BcdSub(x, y), sub(x, y)) << std::hex << x << "-" << y;
    }
  }
}

// The 8-bit immediate forms 40-4F on $5 (x), immediate y, carry in.
TEST(ExecAlu, EightBitFormsSetFlagsByTheByteRule) {
  struct Case {
    std::uint8_t op, x, y;
    bool carryIn;
    std::uint8_t result, flags;
  };
  const Case cases[] = {
      {0x48, 0x7F, 0x01, false, 0x80, NZ | NUZ},              // ad
      {0x48, 0xFF, 0x01, false, 0x00, C},                     // ad: carry out, zero
      {0x48, 0x01, 0x01, true, 0x02, NZ | NLZ},               // carry in is not added
      {0x40, 0xF0, 0x20, false, 0xF0, NZ | NUZ | C},          // adc: flags of 0x10, no store
      {0x49, 0x05, 0x03, false, 0x02, NZ | NLZ},              // sb
      {0x49, 0x03, 0x05, false, 0xFE, NZ | NLZ | NUZ | C},    // sb: borrow
      {0x41, 0x03, 0x03, false, 0x03, 0},                     // sbc: equal, no store
      {0x4A, 0x45, 0x38, false, 0x83, NZ | NLZ | NUZ},        // adb
      {0x4A, 0x99, 0x01, false, 0x00, C},                     // adb: 0x99 + 1
      {0x4B, 0x00, 0x01, false, 0x99, NZ | NLZ | NUZ | C},    // sbb
      {0x4C, 0xFF, 0x0F, true, 0x0F, NZ | NLZ},               // an: C always 0
      {0x4D, 0xFF, 0x0F, false, 0xF0, NZ | NUZ | C},          // na
      {0x4E, 0x00, 0x00, false, 0x00, C},                     // or: C always 1
      {0x4F, 0x5A, 0x5A, true, 0x00, 0},                      // xr
      {0x44, 0x0F, 0xF0, false, 0x0F, 0},                     // anc: result 0, no store
      {0x45, 0x0F, 0xF0, false, 0x0F, NZ | NLZ | NUZ | C},    // nac
      {0x46, 0x00, 0x10, false, 0x00, NZ | NUZ | C},          // orc
      {0x47, 0x01, 0x10, false, 0x01, NZ | NLZ | NUZ},        // xrc
      {0x42, 0x00, 0x9C, true, 0x9C, C},                      // ld: flags untouched
  };
  for (const Case& c : cases) {
    Rig rig({c.op, 0x05, c.y});
    rig.cpu().R[5] = c.x;
    rig.cpu().F = static_cast<std::uint8_t>(kLowFlags | (c.carryIn ? C : 0));
    rig.Step();
    EXPECT_EQ(rig.cpu().R[5], c.result) << "op " << std::hex << int(c.op) << " x " << int(c.x);
    EXPECT_EQ(rig.cpu().F, kLowFlags | c.flags) << "op " << std::hex << int(c.op) << " x " << int(c.x);
  }
}

TEST(ExecAlu, RegisterFormTakesTheSecondRegister) {
  Rig rig({0x0E, 0x45});  // or $5,$sz
  rig.cpu().SZ = 9;
  rig.cpu().R[5] = 0x01;
  rig.cpu().R[9] = 0x80;
  rig.Step();
  EXPECT_EQ(rig.cpu().R[5], 0x81);
  EXPECT_EQ(rig.cpu().F, NZ | NLZ | NUZ | C);
}

// 16-bit forms on P[r] = $r,$r+1 and P[s], s = $7 explicitly.
TEST(ExecAlu, SixteenBitForms) {
  struct Case {
    std::uint8_t op, r;
    std::uint16_t x, y, result;
    std::uint8_t flags;
  };
  const Case cases[] = {
      {0x88, 4, 0x8000, 0x8000, 0x0000, C},                   // adw: word rule, high nibbles
      {0x88, 4, 0x00F1, 0x0001, 0x00F2, NZ},                  // low nibbles do not count
      {0x88, 4, 0x0100, 0x0E00, 0x0F00, NZ | NLZ},
      {0x89, 4, 0x0000, 0x0001, 0xFFFF, NZ | NLZ | NUZ | C},  // sbw borrow
      {0x80, 4, 0x1000, 0x1000, 0x1000, NZ | NUZ},            // adcw: no store
      {0x8A, 4, 0x9999, 0x0001, 0x0000, NZ | C},              // adbw: carries out of both bytes set NZ
      {0x8A, 4, 0x0199, 0x0001, 0x0200, NZ | NLZ},            // last-byte rule on the high byte
      {0x8B, 4, 0x0000, 0x0001, 0x9999, NZ | NLZ | NUZ | C},  // sbbw
      {0x8C, 4, 0x0FF0, 0x00FF, 0x00F0, NZ},                  // anw: NZ from both bytes, NLZ/NUZ from high
      {0x8E, 4, 0x0000, 0x0000, 0x0000, C},                   // orw
      {0x8D, 31, 0x00FF, 0xFFFF, 0xFF00, NZ | NLZ | NUZ | C}, // naw on pair 31 = $31 (low), $0 (high)
      {0x82, 4, 0x1234, 0xBEEF, 0xBEEF, 0x0},                 // ldw: no flags
  };
  for (const Case& c : cases) {
    Rig rig({c.op, static_cast<std::uint8_t>(0x60 | c.r), 7});
    Cpu& cpu = rig.cpu();
    cpu.R[c.r] = static_cast<std::uint8_t>(c.x);
    cpu.R[(c.r + 1) % 32] = static_cast<std::uint8_t>(c.x >> 8);
    cpu.R[7] = static_cast<std::uint8_t>(c.y);
    cpu.R[8] = static_cast<std::uint8_t>(c.y >> 8);
    cpu.F = kLowFlags;
    rig.Step();
    const std::uint16_t stored = static_cast<std::uint16_t>(cpu.R[c.r] | cpu.R[(c.r + 1) % 32] << 8);
    const bool store = c.op == 0x82 || c.op >= 0x88;
    EXPECT_EQ(stored, store ? c.result : c.x) << "op " << std::hex << int(c.op) << " x " << c.x;
    EXPECT_EQ(cpu.F, kLowFlags | c.flags) << "op " << std::hex << int(c.op) << " x " << c.x;
  }
}

// Multi-byte forms: bytes from R[d] upwards, R[d] least significant.
TEST(ExecAlu, MultiByteForms) {
  struct Case {
    std::uint8_t op, a, count;
    std::vector<std::uint8_t> d, s, result;
    std::uint8_t flags;
  };
  const Case cases[] = {
      // adbm over 2 bytes, count field 0 and 1 alike.
      {0xC8, 0x64, 0x08, {0x99, 0x00}, {0x01, 0x00}, {0x00, 0x01}, NZ | NLZ},
      {0xC8, 0x64, 0x28, {0x99, 0x00}, {0x01, 0x00}, {0x00, 0x01}, NZ | NLZ},
      {0xC8, 0x64, 0x48, {0x99, 0x99, 0x99}, {0x01, 0x00, 0x00}, {0x00, 0x00, 0x00}, C},
      {0xC0, 0x64, 0x48, {0x99, 0x99, 0x99}, {0x01, 0x00, 0x00}, {0x99, 0x99, 0x99}, C},   // adbcm: no store
      {0xC9, 0x64, 0x28, {0x00, 0x10}, {0x01, 0x00}, {0x99, 0x09}, NZ | NLZ},              // sbbm
      {0xCA, 0x04, 0x25, {0x95, 0x98}, {}, {0x00, 0x99}, NZ | NLZ | NUZ},                  // adbm $4,&H05: only the carry goes on
      {0xCB, 0x04, 0x21, {0x00, 0x00}, {}, {0x99, 0x99}, NZ | NLZ | NUZ | C},              // sbbm imm 1
      {0xCC, 0x64, 0x48, {0xFF, 0x0F, 0xF0}, {0x00, 0x0F, 0x0F}, {0x00, 0x0F, 0x00}, NZ},  // anm: NZ from any byte
      {0xC6, 0x64, 0x28, {0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00}, C},                     // orcm
      {0xC2, 0x64, 0x48, {0x00, 0x00, 0x00}, {0xA1, 0xB2, 0xC3}, {0xA1, 0xB2, 0xC3}, 0},  // ldm
  };
  for (const Case& c : cases) {
    Rig rig({c.op, c.a, static_cast<std::uint8_t>(c.count)});
    Cpu& cpu = rig.cpu();
    const unsigned d = c.a & 31, s = c.count & 31;
    for (std::size_t i = 0; i < c.d.size(); ++i) cpu.R[(d + i) % 32] = c.d[i];
    for (std::size_t i = 0; i < c.s.size(); ++i) cpu.R[(s + i) % 32] = c.s[i];
    cpu.F = kLowFlags;
    rig.Step();
    for (std::size_t i = 0; i < c.result.size(); ++i)
      EXPECT_EQ(cpu.R[(d + i) % 32], c.result[i]) << "op " << std::hex << int(c.op) << " byte " << i;
    EXPECT_EQ(cpu.F, kLowFlags | c.flags) << "op " << std::hex << int(c.op);
  }
}

TEST(ExecAlu, MultiByteSpansTheRegisterFileWrap) {
  Rig rig({0xC8, 0x7E, 0x41});  // adbm $30,$1, 3 bytes: $30, $31, $0 + $1, $2, $3
  Cpu& cpu = rig.cpu();
  cpu.R[30] = 0x50;
  cpu.R[31] = 0x99;
  cpu.R[0] = 0x01;
  cpu.R[1] = 0x50;
  cpu.R[2] = 0x00;
  cpu.R[3] = 0x00;
  EXPECT_EQ(rig.Step(), 3 * 3 + 5 * 3 - 2);
  EXPECT_EQ(cpu.R[30], 0x00);
  EXPECT_EQ(cpu.R[31], 0x00);
  EXPECT_EQ(cpu.R[0], 0x02);
}

// Memory forms at IX/IZ + offset (data in bank 1).
TEST(ExecAlu, MemoryForms) {
  struct Case {
    std::uint8_t op, a, off, mem, reg, stored, flags;
  };
  const Case cases[] = {
      {0x78, 0x05, 0x10, 0xF0, 0x20, 0xF0, NZ | NUZ | C},          // adc (ix+&H10): no store
      {0x7C, 0x05, 0x10, 0xF0, 0x20, 0x10, NZ | NUZ | C},          // ad
      {0x7E, 0x85, 0x10, 0x01, 0x02, 0xFF, NZ | NLZ | NUZ | C},    // sb (ix-&H10): mem - reg
      {0x7A, 0x05, 0x10, 0x05, 0x05, 0x05, 0},                     // sbc
      {0x7D, 0x05, 0x10, 0x01, 0x01, 0x02, NZ | NLZ},              // ad (iz+&H10)
  };
  for (const Case& c : cases) {
    Rig rig({c.op, c.a, c.off});
    Cpu& cpu = rig.cpu();
    cpu.IX = kData;
    cpu.IZ = kData + 0x100;
    const std::uint16_t base = (c.op & 1) ? cpu.IZ : cpu.IX;
    const std::uint16_t at = static_cast<std::uint16_t>((c.a & 0x80) ? base - c.off : base + c.off);
    rig.SetData(at, {c.mem});
    cpu.R[5] = c.reg;
    cpu.F = kLowFlags;
    rig.Step();
    EXPECT_EQ(rig.Data(at), c.stored) << "op " << std::hex << int(c.op);
    EXPECT_EQ(cpu.F, kLowFlags | c.flags) << "op " << std::hex << int(c.op);
    EXPECT_EQ(base, (c.op & 1) ? cpu.IZ : cpu.IX);  // the index register is not changed
  }
}

TEST(ExecAlu, WordMemoryFormsCountCarryBitsInNz) {
  // adw (ix+$7),$4 with 0x8000 + 0x8000: the memory form sets NZ.
  Rig rig({0xBC, 0x64, 7});
  Cpu& cpu = rig.cpu();
  cpu.IX = kData;
  cpu.R[7] = 0x20;
  cpu.R[4] = 0x00;
  cpu.R[5] = 0x80;
  rig.SetData(kData + 0x20, {0x00, 0x80});
  EXPECT_EQ(rig.Step(), 3 * 3 + 15);
  EXPECT_EQ(rig.Data(kData + 0x20), 0x00);
  EXPECT_EQ(rig.Data(kData + 0x21), 0x00);
  EXPECT_EQ(cpu.F, NZ | C);

  // sbw (iz-$7),$4: memory minus register with the borrow carried.
  Rig sub({0xBF, 0xE4, 7});
  sub.cpu().IZ = kData + 0x40;
  sub.cpu().R[7] = 0x10;
  sub.cpu().R[4] = 0x01;
  sub.cpu().R[5] = 0x00;
  sub.SetData(kData + 0x30, {0x00, 0x01});
  sub.Step();
  EXPECT_EQ(sub.Data(kData + 0x30), 0xFF);
  EXPECT_EQ(sub.Data(kData + 0x31), 0x00);
  EXPECT_EQ(sub.cpu().F, NZ);  // f = 0; NZ from the borrow bits of e
}

TEST(ExecAlu, NegationAndComplement) {
  struct Case {
    std::uint8_t op, a;
    std::uint16_t value, result;
    std::uint8_t flags;
  };
  const Case cases[] = {
      {0x1B, 0x05, 0x00, 0x00, 0},                         // cmp 0
      {0x1B, 0x05, 0x01, 0xFF, NZ | NLZ | NUZ | C},        // cmp 1
      {0x1B, 0x45, 0x00, 0xFF, NZ | NLZ | NUZ | C},        // inv 0
      {0x1B, 0x45, 0xFF, 0x00, C},                         // inv: C always
      {0x9B, 0x05, 0x0100, 0xFF00, NZ | NLZ | NUZ | C},    // cmpw
      {0x9B, 0x05, 0x0000, 0x0000, 0},
      {0x9B, 0x45, 0xFFF0, 0x000F, NZ | C},                // invw: word rule, high nibbles
  };
  for (const Case& c : cases) {
    Rig rig({c.op, c.a});
    Cpu& cpu = rig.cpu();
    cpu.R[5] = static_cast<std::uint8_t>(c.value);
    cpu.R[6] = static_cast<std::uint8_t>(c.value >> 8);
    rig.Step();
    const std::uint16_t got = c.op == 0x9B ? static_cast<std::uint16_t>(cpu.R[5] | cpu.R[6] << 8) : cpu.R[5];
    EXPECT_EQ(got, c.result) << std::hex << int(c.op) << " " << c.value;
    EXPECT_EQ(cpu.F, c.flags) << std::hex << int(c.op) << " " << c.value;
  }
}

TEST(ExecAlu, MultiByteNegationAndComplement) {
  Rig cmpm({0xDB, 0x05, 0x40});  // cmpm $5, 3 bytes: 0x010000 -> 0xFF0000
  cmpm.cpu().R[5] = 0x00;
  cmpm.cpu().R[6] = 0x00;
  cmpm.cpu().R[7] = 0x01;
  cmpm.Step();
  EXPECT_EQ(cmpm.cpu().R[5], 0x00);
  EXPECT_EQ(cmpm.cpu().R[6], 0x00);
  EXPECT_EQ(cmpm.cpu().R[7], 0xFF);
  EXPECT_EQ(cmpm.cpu().F, NZ | NLZ | NUZ | C);

  Rig cmp2({0xDB, 0x05, 0x20});  // 0x0102 -> 0xFEFE
  cmp2.cpu().R[5] = 0x02;
  cmp2.cpu().R[6] = 0x01;
  cmp2.Step();
  EXPECT_EQ(cmp2.cpu().R[5], 0xFE);
  EXPECT_EQ(cmp2.cpu().R[6], 0xFE);

  Rig zero({0xDB, 0x05, 0x20});  // cmpm of 0: C clear
  zero.Step();
  EXPECT_EQ(zero.cpu().F, 0);

  Rig invm({0xDB, 0x45, 0x20});
  invm.cpu().R[5] = 0xFF;
  invm.cpu().R[6] = 0xFF;
  invm.Step();
  EXPECT_EQ(invm.cpu().R[5], 0x00);
  EXPECT_EQ(invm.cpu().F, C);
}

// 18 and 1A on one register; value 0x81, carry in as given.
TEST(ExecAlu, ByteShifts) {
  struct Case {
    std::uint8_t op, a, value;
    bool carryIn;
    std::uint8_t result, flags;
  };
  const Case cases[] = {
      {0x18, 0x05, 0x81, true, 0xC0, NZ | NUZ | C},   // rod
      {0x18, 0x05, 0x80, false, 0x40, NZ | NUZ},
      {0x18, 0x25, 0x81, true, 0x03, NZ | NLZ | C},   // rou
      {0x18, 0x45, 0x01, true, 0x00, C},              // bid
      {0x18, 0x65, 0x80, true, 0x00, C},              // biu
      {0x1A, 0x05, 0xAB, true, 0x0A, NZ | NLZ},       // did: C cleared
      {0x1A, 0x25, 0xAB, true, 0xB0, NZ | NUZ},       // diu
      {0x1A, 0x45, 0xAB, true, 0x00, 0},              // byd
      {0x1A, 0x65, 0xAB, true, 0x00, 0},              // byu
  };
  for (const Case& c : cases) {
    Rig rig({c.op, c.a});
    rig.cpu().R[5] = c.value;
    rig.cpu().F = static_cast<std::uint8_t>(kLowFlags | (c.carryIn ? C : 0));
    rig.Step();
    EXPECT_EQ(rig.cpu().R[5], c.result) << std::hex << int(c.op) << " " << int(c.a);
    EXPECT_EQ(rig.cpu().F, kLowFlags | c.flags) << std::hex << int(c.op) << " " << int(c.a);
  }
}

// 98 and 9A with register field r: the downward forms act on P[r - 1].
TEST(ExecAlu, WordShifts) {
  struct Case {
    std::uint8_t op, a;
    std::uint8_t lo, hi;  // R[r - 1] and R[r] for the downward forms, R[r], R[r + 1] otherwise
    bool carryIn;
    std::uint8_t rlo, rhi, flags;
  };
  const Case cases[] = {
      {0x98, 0x06, 0x01, 0x80, true, 0x00, 0xC0, NZ | C},          // rodw: word rule on low nibbles
      {0x98, 0x25, 0x01, 0x80, true, 0x03, 0x00, NZ | C},          // rouw: high nibbles
      {0x98, 0x46, 0x10, 0x00, false, 0x08, 0x00, NZ | NLZ},       // bidw
      {0x98, 0x65, 0x00, 0x08, false, 0x00, 0x10, NZ | NUZ},       // biuw
      {0x9A, 0x06, 0x34, 0x12, true, 0x23, 0x01, NZ | NLZ | NUZ},  // didw
      {0x9A, 0x25, 0x34, 0x12, true, 0x40, 0x23, NZ | NLZ | NUZ},  // diuw
  };
  for (const Case& c : cases) {
    Rig rig({c.op, c.a});
    Cpu& cpu = rig.cpu();
    const bool down = ((c.a >> 5) & 1) == 0;
    const unsigned p = down ? (c.a & 31) - 1 : (c.a & 31);
    cpu.R[p] = c.lo;
    cpu.R[p + 1] = c.hi;
    cpu.F = c.carryIn ? C : 0;
    rig.Step();
    EXPECT_EQ(cpu.R[p], c.rlo) << std::hex << int(c.op) << " " << int(c.a);
    EXPECT_EQ(cpu.R[p + 1], c.rhi) << std::hex << int(c.op) << " " << int(c.a);
    EXPECT_EQ(cpu.F, c.flags) << std::hex << int(c.op) << " " << int(c.a);
  }
}

TEST(ExecAlu, RodwOnRegisterZeroShiftsPairThirtyOne) {
  Rig rig({0x98, 0x00});
  rig.cpu().R[31] = 0x02;
  rig.cpu().R[0] = 0x01;
  rig.Step();
  EXPECT_EQ(rig.cpu().R[31], 0x81);
  EXPECT_EQ(rig.cpu().R[0], 0x00);
}

TEST(ExecAlu, ByteMovesOfAPair) {
  Rig down({0x9A, 0x45});  // bydw: R4 = R5, R5 = 0
  down.cpu().R[4] = 0x11;
  down.cpu().R[5] = 0x0A;
  down.Step();
  EXPECT_EQ(down.cpu().R[4], 0x0A);
  EXPECT_EQ(down.cpu().R[5], 0x00);
  EXPECT_EQ(down.cpu().F, NZ | NLZ);
  Rig up({0x9A, 0x65});  // byuw: R6 = R5, R5 = 0
  up.cpu().R[5] = 0xA0;
  up.Step();
  EXPECT_EQ(up.cpu().R[6], 0xA0);
  EXPECT_EQ(up.cpu().R[5], 0x00);
  EXPECT_EQ(up.cpu().F, NZ | NUZ);
}

// DA: a = register and kind, count byte 0x40 = 3 bytes.
TEST(ExecAlu, MultiByteDigitAndByteShifts) {
  struct Case {
    std::uint8_t a;
    std::uint8_t r3, r4, r5, r6, r7;  // registers 3-7 before
    std::uint8_t e3, e4, e5, e6, e7;  // after
    std::uint8_t flags;
  };
  const Case cases[] = {
      // didm $5: R5 (top) .. R3, one digit right: 0x12 34 56 -> 0x01 23 45
      {0x05, 0x56, 0x34, 0x12, 0xEE, 0xEE, 0x45, 0x23, 0x01, 0xEE, 0xEE, NZ | NLZ | NUZ},
      // dium $5: R5 (bottom) .. R7, one digit left: 0x12 34 56 -> 0x23 45 60
      {0x25, 0xEE, 0xEE, 0x56, 0x34, 0x12, 0xEE, 0xEE, 0x60, 0x45, 0x23, NZ | NLZ | NUZ},
      // bydm $5: R5 = 0, R4 = old R5, R3 = old R4
      {0x45, 0x56, 0x34, 0x12, 0xEE, 0xEE, 0x34, 0x12, 0x00, 0xEE, 0xEE, NZ | NLZ | NUZ},
      // byum $5: R5 = 0, R6 = old R5, R7 = old R6
      {0x65, 0xEE, 0xEE, 0x56, 0x34, 0x12, 0xEE, 0xEE, 0x00, 0x56, 0x34, NZ | NLZ | NUZ},
      // didm of zeros: nothing non-zero written
      {0x05, 0x00, 0x00, 0x00, 0xEE, 0xEE, 0x00, 0x00, 0x00, 0xEE, 0xEE, 0},
  };
  for (const Case& c : cases) {
    Rig rig({0xDA, c.a, 0x40});
    Cpu& cpu = rig.cpu();
    cpu.R[3] = c.r3, cpu.R[4] = c.r4, cpu.R[5] = c.r5, cpu.R[6] = c.r6, cpu.R[7] = c.r7;
    cpu.F = C;
    EXPECT_EQ(rig.Step(), 3 * 3 + 13);
    const std::uint8_t after[] = {cpu.R[3], cpu.R[4], cpu.R[5], cpu.R[6], cpu.R[7]};
    const std::uint8_t expect[] = {c.e3, c.e4, c.e5, c.e6, c.e7};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(after[i], expect[i]) << "a " << std::hex << int(c.a) << " R" << i + 3;
    EXPECT_EQ(cpu.F, c.flags) << "a " << std::hex << int(c.a);
  }
}

}  // namespace
}  // namespace kelvo
