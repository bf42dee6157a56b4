#include "kelvo/debug/Dis.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "kelvo/debug/Asem.h"
#include "kelvo/core/Def.h"

namespace kelvo {
namespace {

// 0x1000 of bank 0 is an 8-bit region; word addresses 0x0000-0x0BFF of bank
// 0 are the 16-bit region.
constexpr std::uint16_t kNarrowOrigin = 0x1000;
constexpr std::uint16_t kWideOrigin = 0x0400;

// Stores instruction bytes the way the debugger patches memory: through the
// read cell, so read-only images change too. In the 16-bit region each
// address holds two bytes, the first in the low half.
void Poke(Machine& m, std::uint16_t address, const std::vector<std::uint8_t>& bytes, bool wide) {
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    if (wide) MemReadPtr(m, address + k / 2)[k % 2] = bytes[k];
    else *MemReadPtr(m, static_cast<std::uint16_t>(address + k)) = bytes[k];
  }
}

DisLine DisBytes(Machine& m, const std::vector<std::uint8_t>& bytes, bool wide) {
  const std::uint16_t origin = wide ? kWideOrigin : kNarrowOrigin;
  std::vector<std::uint8_t> padded = bytes;
  padded.resize(4, 0xFF);
  Poke(m, origin, padded, wide);
  return DisassembleAt(m, 0, origin);
}

std::string Text(const DisLine& d) { return d.operands.empty() ? d.mnemonic : d.mnemonic + " " + d.operands; }

struct DisCase {
  std::vector<std::uint8_t> bytes;
  const char* mnemonic;
  const char* operands;
  int length;
};

TEST(Dis, NarrowRegionTexts) {
  const std::vector<DisCase> cases = {
      {{0x02, 0x05}, "ld", "$5,$sx", 2},
      {{0x02, 0x65, 0x07}, "ld", "$5,$7", 3},
      {{0x02, 0x85, 0x03}, "ld", "$5,$sx,jr &H1005", 3},
      {{0x02, 0x85, 0x83}, "ld", "$5,$sx,jr &H0FFF", 3},
      {{0x30, 0x34, 0x12}, "jp", "z,&H1234", 3},
      {{0x37, 0x34, 0x12}, "jp", "&H1234", 3},
      {{0xB0, 0x05}, "jr", "z,&H1006", 2},
      {{0xB7, 0x85}, "jr", "&H0FFC", 2},
      {{0xB7, 0x80}, "jr", "&H1001", 2},
      {{0x12, 0x05}, "stl", "$5", 2},
      {{0x12, 0x25}, "****", "", 1},
      {{0x19}, "****", "", 1},
      {{0x28, 0x05}, "ld", "$5,(ix+$sx)", 2},
      {{0x29, 0x85}, "ld", "$5,(iz-$sx)", 2},
      {{0x28, 0xE5, 0x1F}, "ld", "$5,(ix-$31)", 3},
      {{0xE0, 0x05, 0x62}, "stm", "$5,(ix+$sx),4", 3},
      {{0xE0, 0x65, 0x47}, "stm", "$5,(ix+$7),3", 3},
      {{0x38, 0x05}, "adc", "(ix+$sx),$5", 2},
      {{0x40, 0x05, 0xFF}, "adc", "$5,&HFF", 3},
      {{0x60, 0x85, 0x10}, "st", "$5,(ix-&H10)", 3},
      {{0x78, 0x05, 0x10}, "adc", "(ix+&H10),$5", 3},
      {{0x52, 0x12}, "stl", "&H12", 2},
      {{0x54, 0x00, 0x12}, "ppo", "&H12", 3},
      {{0x56, 0x05, 0x12}, "pst", "pe,&H12", 3},
      {{0x57, 0x65, 0x12}, "pst", "tm,&H12", 3},
      {{0x16, 0x25}, "pst", "pd,$5", 2},
      {{0x96, 0x05}, "pre", "ix,$5", 2},
      {{0xD6, 0x25, 0x34, 0x12}, "pre", "iy,&H1234", 4},
      {{0x50, 0x25, 0x12}, "st", "&H12,($sy)", 3},
      {{0xD0, 0x25, 0x34, 0x12}, "stw", "&H1234,($sy)", 4},
      {{0xC0, 0x05, 0x46}, "adbcm", "$5,$sx,3", 3},
      {{0xC0, 0x65, 0x46}, "adbcm", "$5,$6,3", 3},
      {{0xCA, 0x05, 0x46}, "adbm", "$5,&H06,3", 3},
      {{0x51, 0x05, 0x12}, "ld", "$5,&H12", 3},
      {{0xD1, 0x05, 0x34, 0x12}, "ldw", "$5,&H1234", 4},
      {{0xD2, 0x05, 0x46}, "stlm", "$5,3", 3},
      {{0x15, 0x25}, "psr", "sy,$5", 2},
      {{0xD5, 0x25, 0x46}, "psrm", "sy,$5,3", 3},
      {{0x55, 0x45}, "psr", "sz,5", 2},
      {{0xDE, 0x05}, "jp", "$5", 2},
      {{0xDF, 0x05}, "jp", "($5)", 2},
      {{0xF0}, "rtn", "z", 1},
      {{0xF7}, "rtn", "", 1},
      // More kinds and name tables.
      {{0x1F, 0x45}, "gst", "??,$5", 2},
      {{0x9F, 0x25}, "gre", "ky,$5", 2},
      {{0x9E, 0x65}, "gre", "us,$5", 2},
      {{0x1D, 0x65}, "gsr", "??,$5", 2},
      {{0x50, 0x65, 0x12}, "st", "&H12,($?" "?)", 3},
      {{0x74, 0x00, 0x20}, "cal", "nz,&H2000", 3},
      {{0x3E, 0xE5, 0x07}, "sb", "(ix-$7),$5", 3},
      {{0x41, 0x83, 0x10, 0x05}, "sbc", "$3,&H10,jr &H1008", 4},
      {{0xC8, 0xE5, 0x47, 0x81}, "adbm", "$5,$7,3,jr &H1002", 4},
      {{0x1B, 0x45}, "inv", "$5", 2},
      {{0x1B, 0x25}, "****", "", 1},
      {{0x18, 0x7F}, "biu", "$31", 2},
      {{0xDA, 0x65, 0xE0}, "byum", "$5,8", 3},
      {{0x54, 0x40, 0x12}, "pfl", "&H12", 3},
      {{0xCB, 0x1F, 0xFF}, "sbbm", "$31,&H1F,8", 3},
      {{0x03, 0x00}, "ldc", "$0,$sx", 2},
      {{0xA6, 0x03}, "phsw", "$3", 2},
      {{0xF8}, "nop", "", 1},
  };
  Machine m;
  for (const auto& c : cases) {
    const DisLine d = DisBytes(m, c.bytes, false);
    EXPECT_EQ(d.mnemonic, c.mnemonic) << Text(d);
    EXPECT_EQ(d.operands, c.operands) << Text(d);
    EXPECT_EQ(d.length, c.length) << Text(d);
    EXPECT_EQ(d.next, kNarrowOrigin + c.length);
  }
}

TEST(Dis, WideRegionFillersAndTargets) {
  const std::vector<DisCase> cases = {
      // The absolute jump: (opcode, low), (filler, high).
      {{0x37, 0x34, 0x99, 0x12}, "jp", "&H1234", 2},
      // The relative jump counts from its own word.
      {{0xB7, 0x85}, "jr", "&H03FB", 1},
      {{0xB3, 0x02}, "jr", "uz,&H0402", 1},
      // One byte plus a filler; three bytes plus a filler.
      {{0xF8, 0x00}, "nop", "", 1},
      {{0x40, 0x05, 0xFF, 0x00}, "adc", "$5,&HFF", 2},
      // Two and four bytes need no filler.
      {{0x02, 0x05}, "ld", "$5,$sx", 1},
      {{0xD1, 0x05, 0x34, 0x12}, "ldw", "$5,&H1234", 2},
      // The displacement of a jump suffix sits in the high half of a word.
      {{0x02, 0x85, 0x00, 0x03}, "ld", "$5,$sx,jr &H0404", 2},
      {{0x02, 0xE5, 0x07, 0x83}, "ld", "$5,$7,jr &H03FE", 2},
      {{0x12, 0x25}, "****", "", 1},
  };
  Machine m;
  for (const auto& c : cases) {
    const DisLine d = DisBytes(m, c.bytes, true);
    EXPECT_TRUE(d.wide);
    EXPECT_EQ(d.mnemonic, c.mnemonic) << Text(d);
    EXPECT_EQ(d.operands, c.operands) << Text(d);
    EXPECT_EQ(d.length, c.length) << Text(d);
    EXPECT_EQ(d.byteCount, 2 * c.length) << Text(d);
  }
}

TEST(Dis, LeavesTheProcessorAsItWas) {
  Machine m;
  m.cpu.PC = 0x4321;
  m.cpu.UA = 0x55;
  m.cpu.CodeBank = 2;
  m.cpu.StepCycles = 17;
  const DisLine d = DisBytes(m, {0xD1, 0x05, 0x34, 0x12}, false);
  EXPECT_EQ(d.mnemonic, "ldw");
  EXPECT_EQ(m.cpu.PC, 0x4321);
  EXPECT_EQ(m.cpu.CodeBank, 2);
  EXPECT_EQ(m.cpu.StepCycles, 17);
}

// Lines the line assembler cannot take back by design.
bool Reassemblable(const DisLine& d) {
  static const std::regex countOfOne(",1(,jr |$)");
  const std::string& mn = d.mnemonic;
  if (mn == "****" || mn == "ldc" || mn == "ldcw" || mn == "ldcm") return false;
  if (d.operands.find("??") != std::string::npos) return false;
  if (mn == "pst" && d.operands.starts_with("tm")) return false;
  if (mn == "pre" && d.operands.starts_with("ky")) return false;
  if (mn != "psr" && std::regex_search(d.operands, countOfOne)) return false;
  return true;
}

// Every line the disassembler prints assembles to bytes that take the same
// room and disassemble to the same text; assembling that text again gives
// the same bytes. Covers all first bytes with second bytes exercising every
// selector, sign and jump bit, in both kinds of region.
TEST(Dis, PrintedLinesAssembleBack) {
  const std::uint8_t seconds[] = {0x05, 0x25, 0x45, 0x65, 0x85, 0xA5, 0xC5, 0xE5, 0x1F, 0x00};
  const std::uint8_t thirds[] = {0x47, 0x83, 0x06, 0xE0};
  Machine m;
  int checked = 0, sameBytes = 0;
  for (bool wide : {false, true}) {
    const std::uint16_t origin = wide ? kWideOrigin : kNarrowOrigin;
    for (int op = 0; op < 256; ++op) {
      for (std::uint8_t second : seconds) {
        for (std::uint8_t third : thirds) {
          const std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(op), second, third, 0x05};
          const DisLine d = DisBytes(m, bytes, wide);
          if (!Reassemblable(d)) continue;
          const AsmResult a = AsmLine(Text(d), origin, wide);
          ASSERT_EQ(a.errorPos, 0) << Text(d) << (wide ? " wide" : "");
          ASSERT_GT(a.count, 0) << Text(d);
          const std::vector<std::uint8_t> again(a.bytes.begin(), a.bytes.begin() + a.count);
          const DisLine d2 = DisBytes(m, again, wide);
          ASSERT_EQ(Text(d2), Text(d)) << (wide ? "wide" : "narrow");
          ASSERT_EQ(d2.length, d.length) << Text(d);
          const AsmResult a2 = AsmLine(Text(d2), origin, wide);
          ASSERT_EQ(std::vector<std::uint8_t>(a2.bytes.begin(), a2.bytes.begin() + a2.count), again) << Text(d);
          // Same first byte, except the group form of ld with an immediate,
          // which comes back as the 0x42 form.
          if (op != 0x51) {
            ASSERT_EQ(again[0], op) << Text(d);
          }
          ++checked;
          bool same = a.count <= d.byteCount;
          for (int k = 0; same && k < a.count; ++k) same = (again[k] == d.bytes[k]) || (wide && k == 2);
          sameBytes += same;
        }
      }
    }
  }
  EXPECT_GT(checked, 10000);
  // Most inputs have no bits the instruction ignores; they come back
  // byte for byte.
  EXPECT_GT(sameBytes, checked / 2);
}

TEST(Dis, ExampleLinesAssembleToTheirOwnBytes) {
  const std::vector<std::vector<std::uint8_t>> samples = {
      {0x02, 0x65, 0x07}, {0x02, 0x85, 0x83}, {0x30, 0x34, 0x12}, {0xB7, 0x85}, {0x28, 0xE5, 0x1F},
      {0xE0, 0x65, 0x47}, {0x78, 0x05, 0x10}, {0x54, 0x00, 0x12}, {0x57, 0x20, 0x12}, {0xD6, 0x20, 0x34, 0x12},
      {0xD0, 0x20, 0x34, 0x12}, {0xC0, 0x65, 0x46}, {0xCA, 0x05, 0x46}, {0xD5, 0x25, 0x40}, {0x55, 0x45},
      {0xDF, 0x05}, {0xF0}, {0x41, 0x83, 0x10, 0x05}, {0xDA, 0x65, 0xE0}};
  Machine m;
  for (const auto& bytes : samples) {
    const DisLine d = DisBytes(m, bytes, false);
    const AsmResult a = AsmLine(Text(d), kNarrowOrigin, false);
    ASSERT_EQ(a.errorPos, 0) << Text(d);
    EXPECT_EQ(std::vector<std::uint8_t>(a.bytes.begin(), a.bytes.begin() + a.count), bytes) << Text(d);
  }
}

// Random bytes anywhere (region borders, the end of the bank, the I/O
// block) never take more than four bytes or crash.
TEST(Dis, RandomBytesStayWithinFourBytes) {
  std::mt19937 rng(99);
  Machine m;
  const std::uint32_t spots[] = {0x00BFE, 0x00BFF, 0x00C00, 0x0FFFD, 0x0FFFF, 0x15FFE, 0x1FFFE,
                                 0x2FFFE, 0x30000, 0x3000E, 0x3FFFE};
  for (int n = 0; n < 20000; ++n) {
    const std::uint32_t linear = (n % 3 == 0) ? spots[rng() % std::size(spots)] : (rng() & 0x3FFFF);
    for (int k = 0; k < 4; ++k) *MemReadPtr(m, (linear + k) & 0x3FFFF) = static_cast<std::uint8_t>(rng());
    *MemReadPtr(m, 0x3FFFF) = 0xFF;  // the unmapped cell stays 0xFF
    const DisLine d = DisassembleAt(m, static_cast<std::uint8_t>(linear >> 16), linear & 0xFFFF);
    ASSERT_LE(d.byteCount, 4);
    ASSERT_GE(d.length, 1);
    ASSERT_LE(d.length, 4);
    ASSERT_FALSE(d.mnemonic.empty());
    ASSERT_LE(d.operands.size(), 32u);
  }
}

}  // namespace
}  // namespace kelvo
