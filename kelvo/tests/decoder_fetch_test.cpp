// Fetch and dispatch: instruction lengths and costs of every opcode in narrow
// and wide memory, pad bytes, relative targets, jump expansion, the code
// bank latch.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kelvo/core/Decoder.h"
#include "kelvo_test_rig.h"

namespace kelvo {
namespace {

using test::kCode;
using test::PokeBytes;
using test::PokeWide;
using test::Rig;

// Length in bytes and handler cycles of every opcode that does not transfer
// control, with operand byte 0x05 (register 5, selector SX, no jump
// expansion), count and immediate bytes 0x00 (count 2) and IX = IY (blocks
// handle one byte). "--" marks jumps, calls, returns and halt, tested below.
// Row = high digit, 16 entries "LC" as length digit + cycles.
const char* const kOpcodeCosts[16] = {
    // x0    x1    x2    x3    x4    x5    x6    x7    x8    x9    xA    xB    xC    xD    xE    xF
    "2:3  2:3  2:3  1:3  2:3  2:3  2:3  2:3  2:3  2:3  2:3  2:3  2:3  2:3  2:3  2:3 ",  // 0x
    "2:8  2:8  2:11 2:11 2:3  2:3  2:3  2:3  2:3  1:3  2:3  2:3  2:3  2:3  2:3  2:3 ",  // 1x
    "2:8  2:8  2:8  2:8  2:6  2:6  2:9  2:9  2:8  2:8  2:8  2:8  2:6  2:6  2:11 2:11",  // 2x
    "--   --   --   --   --   --   --   --   2:9  2:9  2:9  2:9  2:9  2:9  2:9  2:9 ",  // 3x
    "3:3  3:3  3:3  1:3  3:3  3:3  3:3  3:3  3:3  3:3  3:3  3:3  3:3  3:3  3:3  3:3 ",  // 4x
    "3:8  3:8  2:12 1:3  3:3  2:3  3:3  3:3  2:9  2:9  1:3  1:3  2:9  2:9  1:3  1:3 ",  // 5x
    "3:8  3:8  3:8  3:8  3:6  3:6  1:3  1:3  3:8  3:8  3:8  3:8  3:6  3:6  1:3  1:3 ",  // 6x
    "--   --   --   --   --   --   --   --   3:9  3:9  3:9  3:9  3:9  3:9  3:9  3:9 ",  // 7x
    "2:8  2:8  2:8  1:3  2:8  2:8  2:8  2:8  2:8  2:8  2:8  2:8  2:8  2:8  2:8  2:8 ",  // 8x
    "2:11 2:11 2:19 2:19 1:3  1:3  2:8  2:8  2:11 1:3  2:11 2:8  2:8  1:3  2:8  2:8 ",  // 9x
    "2:11 2:11 2:11 2:11 2:9  2:9  2:12 2:12 2:11 2:11 2:11 2:11 2:9  2:9  2:14 2:14",  // Ax
    "--   --   --   --   --   --   --   --   2:15 2:15 2:15 2:15 2:15 2:15 2:15 2:15",  // Bx
    "3:8  3:8  3:8  1:3  3:8  3:8  3:8  3:8  3:8  3:8  3:8  3:8  3:8  3:8  3:8  3:8 ",  // Cx
    "4:11 4:11 3:19 3:19 1:3  1:3  4:8  4:8  1:9  1:9  3:8  3:8  2:9  2:9  --   --  ",  // Dx
    "3:11 3:11 3:11 3:11 3:9  3:9  3:9  3:9  3:11 3:11 3:11 3:11 3:9  3:9  3:11 3:11",  // Ex
    "--   --   --   --   --   --   --   --   1:3  1:3  1:3  1:3  1:3  --   --   --  ",  // Fx
};

struct Cost {
  int length = 0;  // 0: not in the table
  int cycles = 0;
};

Cost CostOf(int op) {
  std::string row = kOpcodeCosts[op >> 4];
  const std::string cell = row.substr(static_cast<std::size_t>(op & 15) * 5, 4);
  Cost c;
  if (cell[0] == '-') return c;
  std::sscanf(cell.c_str(), "%d:%d", &c.length, &c.cycles);
  return c;
}

// Makes every opcode's run harmless and predictable.
void Prepare(Rig& rig) {
  rig.cpu().IX = rig.cpu().IY = test::kData;
  rig.cpu().SX = rig.cpu().SY = rig.cpu().SZ = 6;
}

TEST(DecoderFetch, EveryOpcodeHasItsLengthAndCostInNarrowMemory) {
  for (int op = 0; op < 256; ++op) {
    const Cost cost = CostOf(op);
    if (cost.length == 0) continue;
    Rig rig({static_cast<std::uint8_t>(op), 0x05, 0x00, 0x00});
    Prepare(rig);
    const int cycles = rig.Step();
    const int expected = (3 * cost.length + cost.cycles) << (op == 0xFB ? 4 : 0);  // slw takes effect at once
    EXPECT_EQ(cycles, expected) << "opcode " << std::hex << op;
    EXPECT_EQ(rig.cpu().PC, kCode + cost.length) << "opcode " << std::hex << op;
  }
}

TEST(DecoderFetch, EveryOpcodeTakesWholeWordsInWideMemory) {
  for (int op = 0; op < 256; ++op) {
    const Cost cost = CostOf(op);
    if (cost.length == 0) continue;
    Rig rig;
    Prepare(rig);
    const std::uint16_t at = 0x0100;
    PokeWide(rig.m, at, {static_cast<std::uint8_t>(op), 0x05, 0x00, 0x00});
    rig.cpu().PC = at;
    const int words = (cost.length + 1) / 2;
    const int cycles = rig.Step();
    EXPECT_TRUE(rig.cpu().WideFetch);
    EXPECT_EQ(cycles, (4 * words + cost.cycles) << (op == 0xFB ? 4 : 0)) << "opcode " << std::hex << op;
    EXPECT_EQ(rig.cpu().PC, at + words) << "opcode " << std::hex << op;
  }
}

TEST(DecoderFetch, ExplicitSecondRegisterTakesOneMoreByte) {
  Rig rig({0x08, 0x65, 0x07});  // ad $5,$7
  rig.cpu().R[5] = 0x10;
  rig.cpu().R[7] = 0x22;
  EXPECT_EQ(rig.Step(), 3 * 3 + 3);
  EXPECT_EQ(rig.cpu().R[5], 0x32);
  EXPECT_EQ(rig.cpu().PC, kCode + 3);
}

TEST(DecoderFetch, SelectorsNameRegistersThroughSxSySz) {
  for (std::uint8_t sel = 0; sel < 3; ++sel) {
    Rig rig({0x02, static_cast<std::uint8_t>(0x05 | sel << 5)});  // ld $5,$sx/$sy/$sz
    rig.cpu().SX = 0x21;  // only bits 0-4 count
    rig.cpu().SY = 2;
    rig.cpu().SZ = 3;
    rig.cpu().R[1] = 0xA1;
    rig.cpu().R[2] = 0xA2;
    rig.cpu().R[3] = 0xA3;
    rig.Step();
    EXPECT_EQ(rig.cpu().R[5], 0xA1 + sel);
  }
}

// Relative targets are sign and magnitude, counted from the displacement
// byte in narrow memory.
TEST(DecoderFetch, RelativeTargetsUseSignAndMagnitude) {
  const std::pair<std::uint8_t, std::uint16_t> cases[] = {
      {0x05, kCode + 1 + 5}, {0x85, kCode + 1 - 5}, {0x80, kCode + 1}, {0x7F, kCode + 1 + 0x7F}, {0xFF, kCode + 1 - 0x7F},
  };
  for (auto [d, target] : cases) {
    Rig rig({0xB7, d});  // jr e
    EXPECT_EQ(rig.Step(), 2 * 3 + 3);
    EXPECT_EQ(rig.cpu().PC, target) << std::hex << int(d);
  }
  Rig wrap({0xB7, 0x85});
  wrap.cpu().PC = 0x0000;
  PokeWide(wrap.m, 0x0000, {0xB7, 0x85});
  wrap.Step();
  EXPECT_EQ(wrap.cpu().PC, 0xFFFB);  // 0 - 5, modulo 0x10000
}

TEST(DecoderFetch, JumpExpansionFollowsTheInstruction) {
  Rig rig({0x42, 0x85, 0x33, 0x03});  // ld $5,&H33,jr +3
  EXPECT_EQ(rig.Step(), 4 * 3 + 3);
  EXPECT_EQ(rig.cpu().R[5], 0x33);
  EXPECT_EQ(rig.cpu().PC, kCode + 3 + 3);
  Rig back({0x02, 0x85, 0x83});  // ld $5,$sx,jr -3
  back.Step();
  EXPECT_EQ(back.cpu().PC, kCode + 2 - 3);
}

TEST(DecoderFetch, WideMemoryPadsAndJumps) {
  Rig rig;
  Cpu& c = rig.cpu();
  // nop: opcode and pad, 4 + 3 cycles, one word.
  PokeWide(rig.m, 0x0040, {0xF8, 0x00});
  c.PC = 0x0040;
  EXPECT_EQ(rig.Step(), 7);
  EXPECT_EQ(c.PC, 0x0041);
  // jp &H1234: (opcode, low) (pad, high), 8 fetch cycles + 3.
  PokeWide(rig.m, 0x0041, {0x37, 0x34, 0x00, 0x12});
  EXPECT_EQ(rig.Step(), 11);
  EXPECT_EQ(c.PC, 0x1234);
  // jr: one word; the target is counted from the same word.
  PokeWide(rig.m, 0x0050, {0xB7, 0x83});
  c.PC = 0x0050;
  EXPECT_EQ(rig.Step(), 7);
  EXPECT_EQ(c.PC, 0x0050 - 3);
  // A jump expansion after a two-byte instruction takes a pad first.
  PokeWide(rig.m, 0x0060, {0x42, 0x85, 0x77, 0x02});  // ld $5,&H77,jr +2
  c.PC = 0x0060;
  EXPECT_EQ(rig.Step(), 8 + 3);
  EXPECT_EQ(c.R[5], 0x77);
  EXPECT_EQ(c.PC, 0x0061 + 2);
  PokeWide(rig.m, 0x0070, {0x02, 0x85, 0x00, 0x04});  // ld $5,$sx, pad, jr +4
  c.PC = 0x0070;
  EXPECT_EQ(rig.Step(), 8 + 3);
  EXPECT_EQ(c.PC, 0x0071 + 4);
  // A jump not taken still consumes its pad and both bytes.
  PokeWide(rig.m, 0x0080, {0x30, 0x34, 0x00, 0x12});  // jp z,&H1234 with NZ set
  c.PC = 0x0080;
  c.F = kFlagNZ;
  EXPECT_EQ(rig.Step(), 11);
  EXPECT_EQ(c.PC, 0x0082);
}

TEST(DecoderFetch, ANewCodeBankTakesEffectOnTheSecondFetch) {
  Rig rig;
  Machine& m = rig.m;
  // pst ua,&H02 at 0x1000 of bank 0, then a nop: the nop still comes from
  // bank 0; the instruction after it from bank 2.
  PokeBytes(m, 0x01000, {0x56, 0x60, 0x02, 0xF8, 0x51, 0x01, 0x11});
  PokeBytes(m, 0x21004, {0x51, 0x01, 0x22});
  rig.cpu().UA = 0;
  rig.cpu().CodeBank = 0;
  rig.Step();
  EXPECT_EQ(rig.cpu().UA, 0x02);
  rig.Step();  // nop, fetched from bank 0
  EXPECT_EQ(rig.cpu().CodeBank, 0x02);
  rig.Step();  // ld $1,&H22 from bank 2
  EXPECT_EQ(rig.cpu().R[1], 0x22);
}

TEST(DecoderFetch, FetchCrossesTheCommonAreaBoundaryByteByByte) {
  Rig rig;
  Machine& m = rig.m;
  m.cpu.IB = 0x40;  // common area below 0x4000
  m.cpu.UA = m.cpu.CodeBank = 0x02;
  PokeBytes(m, 0x03FFE, {0x42, 0x05});   // ld $5,&H.. in the common area (bank 0)
  PokeBytes(m, 0x24000, {0x99});         // the immediate, from bank 2
  PokeBytes(m, 0x04000, {0x11});         // not this one (bank 0)
  m.cpu.PC = 0x3FFE;
  rig.Step();
  EXPECT_EQ(m.cpu.R[5], 0x99);
  EXPECT_EQ(m.cpu.PC, 0x4001);
}

// The fetch copies four bytes at once where it can; everywhere it must give
// what the byte-by-byte fetch gives (page and region borders, the common
// area boundary, the 16-bit wrap, wide and narrow regions).
TEST(DecoderFetch, TheQuickFetchAgreesWithTheByteByByteFetchEverywhere) {
  Machine m;
  for (int i = 0; i < 4; ++i) {
    std::uint8_t* image = RegionImage(m, i);
    for (std::uint32_t k = 0; k < RegionSize(kMemoryRegions[i]); ++k) image[k] = static_cast<std::uint8_t>(k * 7 + i);
  }
  const std::pair<std::uint8_t, std::uint8_t> settings[] = {{0x00, 0}, {0x40, 2}, {0xC0, 1}, {0x80, 3}, {0x00, 3}};
  for (auto [ib, bank] : settings) {
    m.cpu.IB = ib;
    for (std::uint32_t pc = 0; pc < 0x10000; ++pc) {
      m.cpu.PC = static_cast<std::uint16_t>(pc);
      m.cpu.CodeBank = m.cpu.UA = bank;
      FetchInstruction(m);
      const auto quick = m.cpu.FetchBuffer;
      const bool quickWide = m.cpu.WideFetch;
      m.cpu.PC = static_cast<std::uint16_t>(pc);
      FetchSlow(m, bank);
      ASSERT_EQ(quick, m.cpu.FetchBuffer) << std::hex << "pc " << pc << " ib " << int(ib);
      ASSERT_EQ(quickWide, m.cpu.WideFetch) << std::hex << "pc " << pc << " ib " << int(ib);
    }
  }
}

TEST(DecoderFetch, SubDispatchLooksAtOperandBitsFiveAndSix) {
  // 18: rod rou bid biu on 0x81 with C set.
  const std::pair<std::uint8_t, std::uint8_t> shifts[] = {{0x05, 0xC0}, {0x25, 0x03}, {0x45, 0x40}, {0x65, 0x02}};
  for (auto [a, result] : shifts) {
    Rig rig({0x18, a});
    rig.cpu().R[5] = 0x81;
    rig.cpu().F = kFlagC;
    rig.Step();
    EXPECT_EQ(rig.cpu().R[5], result) << std::hex << int(a);
    EXPECT_EQ(rig.cpu().PC, kCode + 2);  // selector 3 takes no register byte here
  }
  // 1B, 1C test only bit 6: selectors 1 and 3 run as the bit-6 variant.
  const std::pair<std::uint8_t, std::uint8_t> negations[] = {{0x05, 0xFF}, {0x25, 0xFF}, {0x45, 0xFE}, {0x65, 0xFE}};
  for (auto [a, result] : negations) {
    Rig rig({0x1B, a});
    rig.cpu().R[5] = 0x01;
    rig.Step();
    EXPECT_EQ(rig.cpu().R[5], result) << std::hex << int(a);
  }
}

}  // namespace
}  // namespace kelvo
