/*
 * Tests the image layer under the drive: opening an image file, whole-sector reads and writes by
 * number, and the one-sector cache that GetSector and PutSector track in cachedSector. Real files
 * and in-memory images are both used; the in-memory images count reads and fail chosen writes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "pellumsrv/testsupport/TestDisk.h"
#include "pellumsrv/core/Fdd.h"

namespace pellum {
namespace {

using test::TempDir;

TEST(PellumFdd, ImageOf1000BytesHasThreeSectorsAndNeverChangesSize) {
  TempDir dir;
  std::vector<std::uint8_t> bytes(1000, 0xEE);
  // Sectors 0 to 2 carry bytes 1, 2 and 3; the last 232 bytes stay 0xEE as a partial sector.
  for (int i = 0; i < 768; ++i) bytes[i] = static_cast<std::uint8_t>(i / 256 + 1);
  test::WriteFile(dir / "disk.bin", bytes);
  Fdd fdd;
  fdd.imageName = (dir / "disk.bin").string();
  ASSERT_TRUE(FddOpenImage(fdd));
  // 1000 bytes hold three whole 256-byte sectors; the remainder does not count as one.
  EXPECT_EQ(fdd.sectorCount, 3);

  struct Case {
    int sector;
    bool ok;
  };
  // Sectors 3, -1 and 1 << 20 fail both ways, while sectors 0 and 2 are rewritten with 0x55.
  for (const Case c : {Case{0, true}, Case{2, true}, Case{3, false}, Case{-1, false}, Case{1 << 20, false}}) {
    SCOPED_TRACE(c.sector);
    EXPECT_EQ(FddReadSector(fdd, c.sector), c.ok);
    if (c.ok) {
      EXPECT_EQ(fdd.sectorBuffer[255], c.sector + 1);
    }
    fdd.sectorBuffer.fill(0x55);
    EXPECT_EQ(FddWriteSector(fdd, c.sector), c.ok);
  }
  FddCloseImage(fdd);
  EXPECT_EQ(fdd.sectorCount, -1);
  const auto after = test::ReadFile(dir / "disk.bin");
  ASSERT_EQ(after.size(), 1000u);
  EXPECT_TRUE(std::all_of(after.begin(), after.begin() + 256, [](auto b) { return b == 0x55; }));
  // The bytes past 768 keep 0xEE and the size stays 1000, so no write grew the file or touched its
  // tail.
  EXPECT_EQ(after[256], 2);  // sector 1 was not written
  EXPECT_TRUE(std::all_of(after.begin() + 768, after.end(), [](auto b) { return b == 0xEE; }));
}

TEST(PellumFdd, NoImageFileMeansNoDiskAndNothingIsCreated) {
  TempDir dir;
  Fdd fdd;
  // An empty name and a missing file both mean no disk and leave openError empty, unlike a file
  // that exists but cannot be opened.
  for (const std::string& name : {std::string(), (dir / "missing.bin").string()}) {
    fdd.imageName = name;
    EXPECT_FALSE(FddOpenImage(fdd));
    EXPECT_EQ(fdd.sectorCount, -1);
    EXPECT_TRUE(fdd.openError.empty());
    EXPECT_FALSE(FddReadSector(fdd, 0));
    EXPECT_FALSE(GetSector(fdd, 0));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.bin"));
}

TEST(PellumFdd, ImageThatCannotBeOpenedGivesAReason) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.bin");
  Fdd fdd;
  fdd.imageName = (dir / "folder.bin").string();
  EXPECT_FALSE(FddOpenImage(fdd));
  EXPECT_EQ(fdd.sectorCount, -1);
  EXPECT_FALSE(fdd.openError.empty());
}

TEST(PellumFdd, CacheServesTheSectorJustWrittenAndEmptiesOnFailure) {
  Drive d;
  test::MemoryImage image;
  image.bytes.assign(16 * kSectorBytes, 0);
  test::AttachMemoryImage(d, image);

  // The image holds sectors 0 to 15; this first GetSector reads sector 7 from the image.
  ASSERT_TRUE(GetSector(d.fdd, 7));
  d.fdd.sectorBuffer[0] = 0xA5;
  ASSERT_TRUE(PutSector(d.fdd, 7));
  d.fdd.sectorBuffer.fill(0);
  ASSERT_TRUE(GetSector(d.fdd, 7));
  EXPECT_EQ(image.reads, 1);  // the last read came from the cache...
  EXPECT_EQ(image.bytes[7 * kSectorBytes], 0xA5);  // ...and the write reached the image at once

  EXPECT_FALSE(GetSector(d.fdd, 16));  // beyond the image: fails, cache emptied
  EXPECT_EQ(d.fdd.cachedSector, -1);
  ASSERT_TRUE(GetSector(d.fdd, 7));
  // With the cache emptied, sector 7 is read from the image again, and the 0xA5 written earlier
  // comes back.
  EXPECT_EQ(image.reads, 2);
  EXPECT_EQ(d.fdd.sectorBuffer[0], 0xA5);

  // A failed write empties the cache too.
  image.failWrites = {3};
  EXPECT_FALSE(PutSector(d.fdd, 3));
  EXPECT_EQ(d.fdd.cachedSector, -1);
  EXPECT_FALSE(GetSector(d.fdd, -1));  // -1 also marks the empty cache but names no sector
}

}  // namespace
}  // namespace pellum
