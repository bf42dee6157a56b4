// The memory map: bank rules, the region table, the I/O block, the special
// cells, and the page table against a plain search of the region table.
#include <gtest/gtest.h>

#include "kelvo/core/Def.h"
#include "kelvo_test_rig.h"

namespace kelvo {
namespace {

using test::Peek;
using test::Poke;

// The cells as the region table defines them, searched the slow way.
const std::uint8_t* ReferenceReadCell(Machine& m, std::uint32_t linear) {
  if ((linear & 0xFFFF0) == 0x30000) return &m.port.IoRead[linear & 7];
  const int i = RegionIndexOf(linear);
  if (i < 0) return &UnmappedByte(m);
  const MemoryRegion& r = kMemoryRegions[i];
  return RegionImage(m, i) + ((linear - r.first) << r.widthShift);
}

const std::uint8_t* ReferenceWriteCell(Machine& m, std::uint32_t linear) {
  if ((linear & 0xFFFF0) == 0x30000) return &m.port.IoWrite[linear & 7];
  if ((linear & 0x38000) == 0x38000) return &StrobeLatch(m);
  const int i = RegionIndexOf(linear);
  if (i < 0 || !kMemoryRegions[i].writable) return &DiscardByte(m);
  const MemoryRegion& r = kMemoryRegions[i];
  return RegionImage(m, i) + ((linear - r.first) << r.widthShift);
}

TEST(DefMemory, EveryAddressReachesTheCellTheRegionTableNames) {
  Machine m;
  for (std::uint32_t a = 0; a < 0x40000; ++a) {
    ASSERT_EQ(MemReadPtr(m, a), ReferenceReadCell(m, a)) << std::hex << a;
    const int i = RegionIndexOf(a);
    const bool io = (a & 0xFFFF0) == 0x30000;
    ASSERT_EQ(m.mem.LastReadWidth, (i >= 0 && !io) ? kMemoryRegions[i].widthShift : 0u) << std::hex << a;
    ASSERT_EQ(MemWritePtr(m, a), ReferenceWriteCell(m, a)) << std::hex << a;
  }
}

TEST(DefMemory, RegionIndexOfFollowsTheTable) {
  const std::pair<std::uint32_t, int> cases[] = {
      {0x00000, 0}, {0x00BFF, 0}, {0x00C00, 1}, {0x0FFFF, 1}, {0x10000, -1}, {0x15FFF, -1},
      {0x16000, 2}, {0x1FFFF, 2}, {0x20000, 3}, {0x2FFFF, 3}, {0x30000, -1}, {0x3FFFF, -1},
  };
  for (auto [linear, region] : cases) EXPECT_EQ(RegionIndexOf(linear), region) << std::hex << linear;
}

TEST(DefMemory, MakeAddressKeepsTheCommonAreaInBankZero) {
  struct Case {
    std::uint8_t ib, bank;
    std::uint16_t offset;
    std::uint32_t linear;
  };
  const Case cases[] = {
      {0x80, 3, 0x7FFF, 0x07FFF},  // IB bits 6-7 = 2: boundary 0x8000
      {0x80, 3, 0x8000, 0x38000},
      {0x00, 1, 0x0000, 0x10000},  // no common area
      {0x40, 1, 0x3FFF, 0x03FFF},
      {0x40, 1, 0x4000, 0x14000},
      {0xC0, 2, 0xBFFF, 0x0BFFF},
      {0xC0, 2, 0xC000, 0x2C000},
      {0x1F, 0xFE, 0x1234, 0x21234},  // only bank bits 0-1 count; IB bits 0-5 do not
  };
  for (const Case& c : cases) {
    Machine m;
    m.cpu.IB = c.ib;
    EXPECT_EQ(MakeAddress(m, c.bank, c.offset), c.linear) << std::hex << int(c.ib) << " " << c.offset;
  }
}

TEST(DefMemory, WritesLandOnlyWhereTheMapAllows) {
  Machine m;
  struct Case {
    std::uint32_t linear;
    std::uint8_t readBack;
  };
  const Case cases[] = {
      {0x00005, 0xFF},  // ROM: discarded
      {0x01000, 0xFF},  // ROM
      {0x10000, 0xFF},  // unmapped
      {0x16000, 0x5A},  // RAM
      {0x1FFFF, 0x5A},
      {0x20000, 0xFF},  // ROM (bank 2)
      {0x30010, 0xFF},  // gap after the I/O block
      {0x3FFFF, 0xFF},  // strobe latch: write-only
  };
  for (const Case& c : cases) {
    *MemWritePtr(m, c.linear) = 0x5A;
    EXPECT_EQ(*MemReadPtr(m, c.linear), c.readBack) << std::hex << c.linear;
  }
  EXPECT_EQ(StrobeLatch(m), 0x5A);
  EXPECT_EQ(UnmappedByte(m), 0xFF);
}

TEST(DefMemory, IoBlockIsMirroredAndReadsSeparateRegisters) {
  Machine m;
  *MemWritePtr(m, 0x30009) = 0x03;  // register 1 through the mirror
  EXPECT_EQ(m.port.IoWrite[1], 0x03);
  EXPECT_EQ(*MemReadPtr(m, 0x30001), 0x38);  // the read register is another byte
  EXPECT_EQ(*MemReadPtr(m, 0x3000C), 0x03);
  EXPECT_EQ(m.mem.LastReadWidth, 0);
}

TEST(DefMemory, ReadingTheReceivedByteClearsTheStatusAndReleasesTheLine) {
  Machine m;
  m.port.IoRead[0] = 0xE3;
  m.port.IoRead[1] = 0x3F;
  m.cpu.InputLines = 0x0400;
  EXPECT_EQ(*MemReadPtr(m, 0x30000), 0xE3);  // status: no side effect
  EXPECT_EQ(m.cpu.InputLines, 0x0400);
  EXPECT_EQ(*MemReadPtr(m, 0x3000A), 0x1A);  // register 2 (mirror)
  EXPECT_EQ(m.port.IoRead[0], 0xC1);
  EXPECT_EQ(m.port.IoRead[1], 0x38);
  EXPECT_EQ(m.cpu.InputLines, 0x0C00);
}

TEST(DefMemory, ByteReadsOfTheWideRegionSeeTheLowByteOfTheWord) {
  Machine m;
  std::uint8_t* image = RegionImage(m, 0);
  for (int i = 0; i < 0x1800; ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_EQ(Peek(m, 0x00005), static_cast<std::uint8_t>(0x0A * 7));  // file byte 0x000A
  EXPECT_EQ(MemReadPtr(m, 0x00005)[1], static_cast<std::uint8_t>(0x0B * 7));
  EXPECT_EQ(m.mem.LastReadWidth, 1);
  Poke(m, 0x00BFF, 0x42);
  EXPECT_EQ(image[0x17FE], 0x42);
}

}  // namespace
}  // namespace kelvo
