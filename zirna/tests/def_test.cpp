#include "zirna/core/Def.h"

#include <gtest/gtest.h>

#include "zirna/tests/zirna_machine_fixture.h"

namespace zirna {
namespace {

using test::TestMachine;

std::uint16_t WordRead(Machine& m, std::uint16_t a) { return ReadWordAt(m, a); }
std::uint8_t ByteRead(Machine& m, std::uint16_t a) {
  m.EffAddr = a;
  return *MemReadPtr(m);
}
void ByteWrite(Machine& m, std::uint16_t a, std::uint8_t v) {
  m.EffAddr = a;
  *MemWritePtr(m) = v;
}

// Every address of the map: what a word read sees after a word write of
// 0xA55A, with the ROM image and the RAM filled with a pattern first.
TEST(Def, AddressMapReadsAndWrites) {
  TestMachine t;
  Machine& m = t.m;
  for (std::uint32_t a = 0; a < kMemorySize; ++a) m.Memory[a] = static_cast<std::uint8_t>(a * 7 + 3);
  const auto pattern = [](std::uint16_t a) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(a * 7 + 3) | static_cast<std::uint8_t>((a + 1) * 7 + 3) << 8);
  };
  struct Case {
    std::uint16_t address;
    std::uint16_t readBefore;  // 0xFFFF: the image pattern
    std::uint16_t readAfter;   // 0xFFFF: the image pattern
  };
  const Case cases[] = {
      {0x0000, 0xFFFF, 0xFFFF},  // ROM: writes dropped
      {0x0090, 0xFFFF, 0xFFFF},  // display: reads the ROM underneath
      {0x0100, 0x0000, 0x0000},  // keyboard, no key held
      {0x0102, 0x0000, 0x0000},  // Port102 reads 0
      {0x0104, 0x0C00, 0xA55A},  // Port104 (running, fast clock)
      {0x0106, 0x0000, 0x0000},  // unmapped I/O
      {0x0108, 0xFFFF, 0xFFFF},  // ROM again
      {0x1FFE, 0xFFFF, 0xFFFF},
      {0x2000, 0xFFFF, 0xA55A},  // RAM
      {0x27FE, 0xFFFF, 0xA55A},  // last RAM word
      {0x2800, 0x0000, 0x0000},  // above RamEnd
      {0xDFFE, 0x0000, 0x0000},
      {0xFFFE, 0x0000, 0x0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const std::uint16_t before = c.readBefore == 0xFFFF ? pattern(c.address) : c.readBefore;
    EXPECT_EQ(WordRead(m, c.address), before);
    WriteWordAt(m, c.address, 0xA55A);
    const std::uint16_t after = c.readAfter == 0xFFFF ? pattern(c.address) : c.readAfter;
    EXPECT_EQ(WordRead(m, c.address), after);
  }
  // The write at 0x0090 landed in the display; the one at 0x0102 in Port102.
  EXPECT_EQ(m.DisplayMemory[0x10], 0x5A);
  EXPECT_EQ(m.DisplayMemory[0x11], 0xA5);
  EXPECT_EQ(m.Port102, 0xA55A);
  // Nothing reached the image above RamEnd.
  EXPECT_EQ(m.Memory[0x2800], static_cast<std::uint8_t>(0x2800 * 7 + 3));
}

TEST(Def, ByteAccessFollowsTheExactAddress) {
  TestMachine t;
  Machine& m = t.m;
  m.Port104 = 0x1234;
  EXPECT_EQ(ByteRead(m, 0x0104), 0x34);
  EXPECT_EQ(ByteRead(m, 0x0105), 0x00);
  ByteWrite(m, 0x0104, 0xAB);
  ByteWrite(m, 0x0105, 0xCD);  // discarded
  EXPECT_EQ(m.Port104, 0x12AB);
  ByteWrite(m, 0x0103, 0x77);  // discarded
  EXPECT_EQ(m.Port102, 0);
  ByteWrite(m, 0x00FF, 0x42);
  EXPECT_EQ(m.DisplayMemory[0x7F], 0x42);
  ByteWrite(m, 0x2001, 0x99);
  EXPECT_EQ(m.Memory[0x2001], 0x99);
  EXPECT_EQ(m.Memory[0x2000], 0x00);
}

TEST(Def, KeyboardWordIsBuiltAtEveryRead) {
  TestMachine t;
  Machine& m = t.m;
  EXPECT_EQ(WordRead(m, 0x0100), 0);
  m.MouseKey = 1;
  m.PcKey = 5;
  EXPECT_EQ(WordRead(m, 0x0100), 0x000E);
  m.MouseKey = 36;
  m.PcKey = 27;
  EXPECT_EQ(WordRead(m, 0x0100), 0x1504);
  EXPECT_EQ(ByteRead(m, 0x0101), 0);  // only 0x0100 itself is the keyboard
  m.MouseKey = 0;
  m.PcKey = 0;
  EXPECT_EQ(WordRead(m, 0x0100), 0);
}

TEST(Def, RomAndRamAddressPredicates) {
  Machine m;
  SetRamEnd(m, 0x2BBF);
  EXPECT_TRUE(IsRomAddress(0x0000));
  EXPECT_TRUE(IsRomAddress(0x1FFF));
  EXPECT_FALSE(IsRomAddress(0x2000));
  EXPECT_FALSE(IsRamAddress(m, 0x1FFF));
  EXPECT_TRUE(IsRamAddress(m, 0x2000));
  EXPECT_TRUE(IsRamAddress(m, 0x2BBF));
  EXPECT_FALSE(IsRamAddress(m, 0x2BC0));
  EXPECT_FALSE(IsRamAddress(m, 0xFFFF));
}

// A word access at the last byte of a storage area reaches that area's guard
// byte: the high byte written there comes back to a word read at the same
// address and nothing else sees it or is overrun by it.
TEST(Def, WordAtTheLastByteOfAnAreaStaysInsideIt) {
  TestMachine t;
  Machine& m = t.m;
  SetRamEnd(m, kMaxRamEnd);
  WriteWordAt(m, 0xDFFF, 0xBEEF);
  EXPECT_EQ(ByteRead(m, 0xDFFF), 0xEF);
  EXPECT_EQ(WordRead(m, 0xDFFF), 0xBEEF);
  EXPECT_EQ(ByteRead(m, 0xE000), 0);  // not an address of anything
  EXPECT_EQ(WordRead(m, 0xE000), 0);

  m.DisplayMemory[kDisplaySize] = 0;
  WriteWordAt(m, 0x00FF, 0x1234);
  EXPECT_EQ(m.DisplayMemory[0x7F], 0x34);
  EXPECT_EQ(m.DisplayMemory[kDisplaySize], 0x12);  // the guard byte, drawn by nobody
  EXPECT_EQ(WordRead(m, 0x00FF), static_cast<std::uint16_t>(m.Memory[0xFF] | m.Memory[0x100] << 8));

  // In a smaller RAM the byte past RamEnd plays the same part.
  SetRamEnd(m, 0x27FF);
  WriteWordAt(m, 0x27FF, 0x5678);
  EXPECT_EQ(WordRead(m, 0x27FF), 0x5678);
  EXPECT_EQ(ByteRead(m, 0x2800), 0);
}

}  // namespace
}  // namespace zirna
