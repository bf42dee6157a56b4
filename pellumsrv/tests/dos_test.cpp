/*
 * Exercises the file system layer on formatted test drives. The allocation table is indexed by
 * sector number, a cluster covers four sectors, and clusters 0 to 3 are reserved. The directory
 * has slots 0 to 191, and numbered handles are used to create, position, read and write files.
 * Each test builds its own FormattedDrive, so no state carries over between tests. Checks cover
 * the result codes left in d.dos.result and the raw table and image bytes, including after the
 * table or directory has been damaged on purpose.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "pellumsrv/testsupport/TestDisk.h"
#include "pellumsrv/core/Dos.h"

namespace pellum {
namespace {

using test::FormattedDrive;
using test::N;

// Builds one sector of the byte v, so any single byte read back shows which write produced it.
std::array<std::uint8_t, 256> Filled(std::uint8_t v) {
  std::array<std::uint8_t, 256> s;
  s.fill(v);
  return s;
}

// Writes sectors 0 .. count-1 of handle h.
void WriteSectors(Drive& d, int h, int count) {
  for (int i = 0; i < count; ++i) {
    // Sector i carries byte i, which later checks use to tell the sectors apart.
    DosSetPosition(d, h, i);
    ASSERT_EQ(DosWriteSector(d, h, Filled(static_cast<std::uint8_t>(i))), 256) << "sector " << i;
  }
}

TEST(PellumDos, FreshFormatHas508FreeClustersAndFirstFileGetsCluster4) {
  FormattedDrive f;
  Drive& d = f.drive;
  EXPECT_EQ(DosFreeClusters(d), 508);
  // Entries 0, 4, 8 and 12 belong to the first sectors of clusters 0 to 3, which are marked 0xFFFF
  // so they are never handed out.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(GetFat(d, 4 * c), 0xFFFF) << c;
  std::array<std::uint8_t, 16> e{};
  // ReadDirEntry answers 1 for an empty slot, 2 for a used one and 0 past the last slot.
  EXPECT_EQ(ReadDirEntry(d, e, 0), 1);
  EXPECT_EQ(ReadDirEntry(d, e, 191), 1);
  EXPECT_EQ(ReadDirEntry(d, e, 192), 0);

  ASSERT_EQ(DosCreate(d, 0, N("FIRST"), 0x42), 0);
  EXPECT_EQ(d.dos.handles[0].firstSector, 16);
  // A cluster that ends its chain stores 0xC000 plus its own number, so cluster 4 at table index
  // 16 reads 0xC004 with one sector in use.
  EXPECT_EQ(GetFat(d, 16), 0xC000 + 4);
  EXPECT_EQ(DosFileSectors(d, 0), 1);
  EXPECT_EQ(DosFreeClusters(d), 507);
  ASSERT_EQ(ReadDirEntry(d, e, 0), 2);
  EXPECT_EQ(e[0], 0x42);
  // Bytes 13 and 14 hold the first cluster; for cluster 4 they read 0 and 4.
  EXPECT_EQ(e[13], 0);
  EXPECT_EQ(e[14], 4);
}

TEST(PellumDos, SequentialWritesGrowTheLastSectorIndexThenLinkANewCluster) {
  FormattedDrive f;
  Drive& d = f.drive;
  ASSERT_EQ(DosCreate(d, 3, N("GROW"), 0), 0);
  struct Step {
    int sector;
    std::int32_t cluster4;
    std::int32_t cluster5;
  };
  // Worked trace: each write at the end of cluster 4 raises the end entry by 0x1000, from 0xC004
  // for one sector to 0xF004 for four. The fifth write needs a new cluster, so index 16 becomes
  // the link 0x8005 and cluster 5 becomes the new end, 0xC005.
  const Step steps[] = {{0, 0xC004, 0}, {1, 0xD004, 0}, {2, 0xE004, 0}, {3, 0xF004, 0}, {4, 0x8005, 0xC005}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.sector);
    DosSetPosition(d, 3, s.sector);
    ASSERT_EQ(DosWriteSector(d, 3, Filled(static_cast<std::uint8_t>(0x10 + s.sector))), 256);
    EXPECT_EQ(GetFat(d, 16), s.cluster4);
    EXPECT_EQ(GetFat(d, 20), s.cluster5);
    EXPECT_EQ(DosFileSectors(d, 3), s.sector + 1);
    EXPECT_TRUE(DosAtLastSector(d, 3));
  }
  // Reading walks the same chain; past the end fails with result 7.
  std::array<std::uint8_t, 256> got{};
  // The reads run out of order and each still lands on its own sector, including sector 4 in the
  // second cluster.
  for (int i : {4, 0, 3}) {
    DosSetPosition(d, 3, i);
    ASSERT_EQ(DosReadSector(d, 3, got), 256);
    EXPECT_EQ(got[100], 0x10 + i);
  }
  DosSetPosition(d, 3, 5);
  // Cluster 5 has only one sector in use, so sector 5 lies past the end and the read returns 0
  // bytes.
  EXPECT_EQ(DosReadSector(d, 3, got), 0);
  EXPECT_EQ(d.dos.result, kDosPositionFailed);
  const auto image = test::ReadFile(f.image);
  // Cluster 5 starts at sector 20, byte 5120, and holds 0x10 + 4 from the fifth write.
  EXPECT_EQ(image[20 * 256], 0x14);  // file sector 4 is the first sector of cluster 5
}

TEST(PellumDos, DeleteFreesTheChainKeepingLowBytesAndZeroesTheEntry) {
  FormattedDrive f;
  Drive& d = f.drive;
  ASSERT_EQ(DosCreate(d, 0, N("GONE"), 7), 0);
  WriteSectors(d, 0, 5);
  ASSERT_EQ(DosCreate(d, 1, N("KEEP"), 7), 1);
  DosDelete(d, N("GONE"));
  EXPECT_EQ(d.dos.result, kDosDone);
  // Freeing drops the high bits and keeps the low byte, so both 0x8005 at index 16 and 0xC005 at
  // index 20 become 5.
  EXPECT_EQ(GetFat(d, 16), 5);
  EXPECT_EQ(GetFat(d, 20), 5);
  // GONE's five sectors took clusters 4 and 5 first, so KEEP owns cluster 6.
  EXPECT_EQ(GetFat(d, 24), 0xC006);  // the other file's cluster is kept
  std::array<std::uint8_t, 16> e{};
  e.fill(0x77);
  EXPECT_EQ(ReadDirEntry(d, e, 0), 1);
  // The buffer is prefilled with 0x77 so an untouched buffer cannot pass as a zeroed entry.
  EXPECT_TRUE(std::all_of(e.begin(), e.end(), [](auto b) { return b == 0; }));
  EXPECT_EQ(HandleStatus(d, 0), kDosHandleNotOpen);  // its handle was closed
  EXPECT_EQ(HandleStatus(d, 1), kDosDone);
  DosDelete(d, N("GONE"));
  EXPECT_EQ(d.dos.result, kDosNotFound);
  // The freed clusters are found again, first one first.
  ASSERT_EQ(DosCreate(d, 2, N("AGAIN"), 0), 0);
  // An entry holding only a leftover low byte counts as free, and allocation takes the lowest free
  // cluster, 4.
  EXPECT_EQ(d.dos.handles[2].firstSector, 16);
}

TEST(PellumDos, RenameResults) {
  struct Case {
    bool oldExists;
    bool newExists;
    std::uint8_t result;
  };
  // A rename succeeds only with OLD present and NEW absent. If both exist, OLD stays and the
  // result is kDosNewNameExists; if OLD is missing, nothing changes.
  for (const Case c : {Case{false, false, kDosNotFound}, Case{false, true, kDosNotFound},
                       Case{true, true, kDosNewNameExists}, Case{true, false, kDosDone}}) {
    SCOPED_TRACE(testing::Message() << c.oldExists << c.newExists);
    FormattedDrive f(64);
    Drive& d = f.drive;
    if (c.oldExists) {
      ASSERT_GE(DosCreate(d, 0, N("OLD"), 0), 0);
    }
    if (c.newExists) {
      ASSERT_GE(DosCreate(d, 1, N("NEW"), 0), 0);
    }
    DosRename(d, N("OLD"), N("NEW"));
    EXPECT_EQ(d.dos.result, c.result);
    EXPECT_EQ(DosFindFile(d, N("OLD")) >= 0, c.oldExists && c.newExists);
    EXPECT_EQ(DosFindFile(d, N("NEW")) >= 0, c.oldExists || c.newExists);
  }
}

TEST(PellumDos, CreateFailsWithResult5WhenDirectoryOrDiskIsFull) {
  {
    FormattedDrive f;
    Drive& d = f.drive;
    for (int i = 0; i < kDirEntries; ++i) {
      ASSERT_EQ(DosCreate(d, 0, N("F" + std::to_string(i)), 0), i);
    }
    // Every slot is used, so this create fails without taking a cluster, as the free count of 508
    // - kDirEntries shows.
    EXPECT_EQ(DosCreate(d, 0, N("ONE MORE"), 0), -1);
    EXPECT_EQ(d.dos.result, kDosFull);
    EXPECT_EQ(DosFreeClusters(d), 508 - kDirEntries);
  }
  {
    // 24 sectors make six clusters; with 0 to 3 reserved, only clusters 4 and 5 remain.
    FormattedDrive f(24);  // room for two clusters
    Drive& d = f.drive;
    ASSERT_EQ(DosCreate(d, 0, N("A"), 0), 0);
    ASSERT_EQ(DosCreate(d, 1, N("B"), 0), 1);
    EXPECT_EQ(DosCreate(d, 2, N("C"), 0), -1);
    EXPECT_EQ(d.dos.result, kDosFull);
    std::array<std::uint8_t, 16> e{};
    // Slot 2 still reads as empty, so a failed create leaves no half-made entry.
    EXPECT_EQ(ReadDirEntry(d, e, 2), 1);  // no entry written for it
  }
}

TEST(PellumDos, ExtendingOnAFullDiskFailsWithoutTouchingTheTable) {
  FormattedDrive f(24);  // clusters 4 and 5 only
  Drive& d = f.drive;
  ASSERT_EQ(DosCreate(d, 0, N("A"), 0), 0);
  WriteSectors(d, 0, 4);  // cluster 4 full
  ASSERT_EQ(DosCreate(d, 1, N("B"), 0), 1);  // takes cluster 5
  const auto before = test::ReadFile(f.image);

  DosSetPosition(d, 0, 4);
  // Sector 4 needs a second cluster, but cluster 5 belongs to B. The write fails, and the byte
  // comparison shows nothing reached the image, not even a table entry.
  EXPECT_EQ(DosWriteSector(d, 0, Filled(9)), 0);
  EXPECT_EQ(d.dos.result, kDosPositionFailed);
  EXPECT_EQ(test::ReadFile(f.image), before);
  // The reserved marker is intact, and cluster 4 still ends its chain with four sectors in use.
  EXPECT_EQ(GetFat(d, 0), 0xFFFF);
  EXPECT_EQ(GetFat(d, 16), 0xF004);
  EXPECT_EQ(DosFileSectors(d, 0), 4);
}

TEST(PellumDos, FormatReportsAFailedWriteAndLeavesTheCacheEmpty) {
  // The format's write is failed first at sector 9, then at sector 0, so the failure is seen at
  // two points of the format.
  for (int failing : {9, 0}) {
    SCOPED_TRACE(failing);
    Drive d;
    test::MemoryImage image;
    // The image starts as 0x33 bytes, so the zeros checked later show the format rewrote them.
    image.bytes.assign(64 * kSectorBytes, 0x33);
    test::AttachMemoryImage(d, image);
    image.failWrites = {failing};
    EXPECT_FALSE(DosFormat(d));
    // After a failed format the cache is empty (-1), so no half-written sector can be served from
    // it.
    EXPECT_EQ(d.fdd.cachedSector, -1);
    // Through the protocol the format command answers "no disk".
    EXPECT_EQ(BiosExchange(d, 0x90), status::kNoDisk);
    image.failWrites.clear();
    // Once the image accepts writes, the same command succeeds and leaves sector 0 in the cache.
    EXPECT_EQ(BiosExchange(d, 0x90), status::kOk);
    EXPECT_EQ(d.fdd.cachedSector, 0);
    EXPECT_EQ(image.bytes[0], 0xFF);
    EXPECT_EQ(image.bytes[8], 0x00);
    EXPECT_EQ(image.bytes[63 * 256], 0x00);
  }
}

TEST(PellumDos, HandleOperationsCheckTheHandle) {
  FormattedDrive f(64);
  Drive& d = f.drive;
  EXPECT_EQ(DosOpen(d, 0, N("MISSING")), -1);
  EXPECT_EQ(d.dos.result, kDosNotFound);
  EXPECT_EQ(HandleStatus(d, 0), kDosHandleNotOpen);
  ASSERT_EQ(DosCreate(d, 0, N("FILE"), 0), 0);
  // A handle already in use answers kDosHandleOpen, and 16 is past the handles; the same file can
  // still open on another handle, as handle 5 shows.
  EXPECT_EQ(DosOpen(d, 0, N("FILE")), -1);
  EXPECT_EQ(d.dos.result, kDosHandleOpen);
  EXPECT_EQ(DosOpen(d, 16, N("FILE")), -1);
  EXPECT_EQ(d.dos.result, kDosBadHandle);
  ASSERT_EQ(DosOpen(d, 5, N("FILE")), 0);

  struct Close {
    int handle;
    std::uint8_t result;
    bool handle0Open;
    bool handle5Open;
  };
  // These cases run in order on one drive. Handle 20 is bad and 3 was never opened; closing 0
  // leaves 5 open; closing 200 reports done and closes handle 5 as well.
  for (const Close c : {Close{20, kDosBadHandle, true, true}, Close{3, kDosHandleNotOpen, true, true},
                        Close{0, kDosDone, false, true}, Close{200, kDosDone, false, false}}) {
    SCOPED_TRACE(c.handle);
    DosCloseHandle(d, c.handle);
    EXPECT_EQ(d.dos.result, c.result);
    EXPECT_EQ(HandleStatus(d, 0) == kDosDone, c.handle0Open);
    EXPECT_EQ(HandleStatus(d, 5) == kDosDone, c.handle5Open);
  }
  std::array<std::uint8_t, 256> s{};
  EXPECT_EQ(DosReadSector(d, 5, s), 0);
  EXPECT_EQ(d.dos.result, kDosHandleNotOpen);
  // A closed handle reports no sectors, not the sectors of the file it had.
  EXPECT_EQ(DosFileSectors(d, 5), 0);
}

TEST(PellumDos, LoopingChainInADamagedTableEndsEveryWalk) {
  FormattedDrive f(64);
  Drive& d = f.drive;
  ASSERT_EQ(DosCreate(d, 0, N("LOOP"), 0), 0);
  // A self-link makes cluster 4 its own successor, so every walk below must stop on its own
  // instead of looping.
  ASSERT_TRUE(SetFat(d, 16, 0x8004));  // cluster 4 "continues" at cluster 4
  EXPECT_GT(DosFileSectors(d, 0), 4);
  DosSetPosition(d, 0, 60000);
  std::array<std::uint8_t, 256> s{};
  EXPECT_EQ(DosReadSector(d, 0, s), 0);
  EXPECT_EQ(DosWriteSector(d, 0, s), 0);
  DosDelete(d, N("LOOP"));
  EXPECT_EQ(d.dos.result, kDosDone);
  // The delete still frees cluster 4, leaving every cluster below DosLimit(d) / 4 free except the
  // four reserved.
  EXPECT_EQ(DosFreeClusters(d), DosLimit(d) / 4 - 4);
}

// A damaged directory entry or table that leads a file into the table or
// the directory: transfers there fail like a walk past the end of the file,
// and the system sectors stay as they are.
TEST(PellumDos, FileSectorsNeverLieInTheTableOrDirectory) {
  struct Case {
    const char* what;
    int firstCluster;       // written into the entry
    std::int32_t link;      // written as cluster 4's entry, 0 for none
    int position;
  };
  // Each case aims a file sector at a system cluster. Position 0 lands in cluster 1 and position 1
  // in cluster 0. Position 4, the first sector after cluster 4, lands in cluster 2, and position 6
  // lands in the third sector of cluster 3.
  for (const Case c : {Case{"entry names cluster 1", 1, 0, 0}, Case{"entry names cluster 0", 0, 0, 1},
                       Case{"chain links to cluster 2", 4, 0x8002, 4}, Case{"chain links to cluster 3", 4, 0x8003, 6}}) {
    SCOPED_TRACE(c.what);
    FormattedDrive f(64);
    Drive& d = f.drive;
    ASSERT_EQ(DosCreate(d, 0, N("BENT"), 0), 0);
    WriteSectors(d, 0, 4);
    std::array<std::uint8_t, 16> e{};
    ASSERT_EQ(ReadDirEntry(d, e, 0), 2);
    // The first cluster is forced through bytes 13 and 14, with byte 13 zeroed.
    e[13] = 0;
    e[14] = static_cast<std::uint8_t>(c.firstCluster);
    ASSERT_TRUE(WriteDirEntry(d, e, 0));
    if (c.link) {
      ASSERT_TRUE(SetFat(d, 16, c.link));
    }
    // The snapshot is taken after the damage, so only the transfers below are judged.
    const auto before = test::ReadFile(f.image);
    ASSERT_EQ(DosOpen(d, 1, N("BENT")), 0);
    DosSetPosition(d, 1, c.position);
    EXPECT_EQ(DosWriteSector(d, 1, Filled(0xEE)), 0);
    EXPECT_EQ(d.dos.result, kDosPositionFailed);
    std::array<std::uint8_t, 256> got{};
    EXPECT_EQ(DosReadSector(d, 1, got), 0);
    EXPECT_EQ(d.dos.result, kDosPositionFailed);
    EXPECT_EQ(test::ReadFile(f.image), before);
  }
}

}  // namespace
}  // namespace pellum
