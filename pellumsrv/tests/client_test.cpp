// The drive client's file operations against the drive in process (through
// BiosExchange), as they would run against a server.
#include <gtest/gtest.h>

#include <random>

#include "pellumsrv/client/DriveClient.h"
#include "pellumsrv/testsupport/TestDisk.h"

namespace pellum {
namespace {

using test::FormattedDrive;
using test::N;
using V = std::vector<std::uint8_t>;

V Random(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  V v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

std::vector<std::string> Names(const HostLink& link) {
  std::vector<ClientEntry> entries;
  EXPECT_FALSE(ClientList(link, entries, false));
  std::vector<std::string> names;
  for (const ClientEntry& e : entries) names.emplace_back(e.name.begin(), e.name.end());
  return names;
}

TEST(PellumClient, FilesGoInComeOutAndGoAway) {
  for (const bool viaTemporaryName : {false, true}) {
    SCOPED_TRACE(viaTemporaryName ? "via a scratch name" : "in place");
    FormattedDrive f;
    const V big = Random(70'000, 1);  // more than one write block
    bool replaced = true;
    ASSERT_FALSE(ClientPut(f.link, N("BIG     DAT"), 0x24, big, viaTemporaryName, &replaced));
    EXPECT_FALSE(replaced);
    ASSERT_FALSE(ClientPut(f.link, N("EMPTY"), 0, {}, viaTemporaryName, &replaced));
    const V small = Random(300, 2);
    ASSERT_FALSE(ClientPut(f.link, N("BIG     DAT"), 0x25, small, viaTemporaryName, &replaced));
    EXPECT_TRUE(replaced);

    std::vector<ClientEntry> entries;
    ASSERT_FALSE(ClientList(f.link, entries, true));
    ASSERT_EQ(entries.size(), 2u);
    const ClientEntry& bigEntry = entries[viaTemporaryName ? 1 : 0];
    EXPECT_EQ(bigEntry.name, N("BIG     DAT"));
    EXPECT_EQ(bigEntry.type, 0x25);
    EXPECT_EQ(bigEntry.sectors, 2);  // 300 bytes and the end mark

    V data;
    ASSERT_FALSE(ClientGet(f.link, N("BIG     DAT"), data));
    EXPECT_EQ(data, small);
    ASSERT_FALSE(ClientGet(f.link, N("EMPTY"), data));
    EXPECT_EQ(data, V{});
    int free = 0;
    ASSERT_FALSE(ClientFreeClusters(f.link, free));
    EXPECT_EQ(free, 506);

    EXPECT_FALSE(ClientRemove(f.link, N("BIG     DAT")));
    const ClientError gone = ClientRemove(f.link, N("BIG     DAT"));
    EXPECT_EQ(gone.kind, ClientError::kNotFound);
    EXPECT_EQ(ClientGet(f.link, N("BIG     DAT"), data).kind, ClientError::kNotFound);
    EXPECT_EQ(Names(f.link), std::vector<std::string>{"EMPTY      "});
    ASSERT_FALSE(ClientFormat(f.link));
    EXPECT_EQ(Names(f.link), std::vector<std::string>{});
  }
}

// The computer's open files are left alone: the client takes a handle the
// drive reports closed and closes only that one.
TEST(PellumClient, HandlesTheComputerHoldsAreLeftAlone) {
  FormattedDrive f;
  ASSERT_EQ(HostOpen(f.link, 0x30, 15, N("MINE")).status, status::kOk);
  ASSERT_EQ(HostOpen(f.link, 0x30, 14, N("ALSO MINE")).status, status::kOk);
  const DosHandle before15 = f.drive.dos.handles[15];
  bool replaced = false;
  ASSERT_FALSE(ClientPut(f.link, N("TOOL"), 0, V(600, 't'), true, &replaced));
  V data;
  ASSERT_FALSE(ClientGet(f.link, N("TOOL"), data));
  EXPECT_EQ(data, V(600, 't'));
  EXPECT_EQ(f.drive.dos.handles[15].dirIndex, before15.dirIndex);
  EXPECT_EQ(f.drive.dos.handles[15].firstSector, before15.firstSector);
  EXPECT_GE(f.drive.dos.handles[14].dirIndex, 0);
  EXPECT_LT(f.drive.dos.handles[13].dirIndex, 0);  // used and closed again
  // The computer's file is still there and writable through its handle.
  EXPECT_EQ(HostWriteFile(f.link, 15, V(10, 'm')).status, status::kOk);
}

// On a nearly full disk, replacing through a scratch name fails before the
// old file is touched; nothing half-written is left.
TEST(PellumClient, AFailedReplaceKeepsTheOldFile) {
  FormattedDrive f(28);  // three data clusters
  const V old = Random(500, 3);
  bool replaced = false;
  ASSERT_FALSE(ClientPut(f.link, N("KEEP"), 0, old, true, &replaced));
  const ClientError e = ClientPut(f.link, N("KEEP"), 0, Random(3000, 4), true, &replaced);
  ASSERT_EQ(e.kind, ClientError::kDrive);
  EXPECT_EQ(e.status, status::kNoDisk);
  EXPECT_EQ(e.text, "the disk is full (drive status 0x04)");
  V data;
  ASSERT_FALSE(ClientGet(f.link, N("KEEP"), data));
  EXPECT_EQ(data, old);
  EXPECT_EQ(Names(f.link), std::vector<std::string>{"KEEP       "});
}

TEST(PellumClient, NoDiskAndABrokenLinkAreSaidApart) {
  Drive empty;
  const HostLink none = DriveLink(empty);
  V data;
  const ClientError noDisk = ClientGet(none, N("ANY"), data);
  EXPECT_EQ(noDisk.kind, ClientError::kDrive);
  EXPECT_EQ(noDisk.text, "the drive has no disk (drive status 0x04)");
  EXPECT_EQ(ClientFormat(none).text, "the drive has no disk (drive status 0x04)");

  // A link that stops answering after a number of bytes, at points all
  // through a put and a get: always a link failure, never a wrong answer.
  struct Dying {
    Drive& drive;
    long left;
    long used = 0;
    HostLink Link() {
      return HostLink{[this](std::span<const std::uint8_t> bytes) {
        V replies;
        for (std::uint8_t b : bytes) {
          if (left-- <= 0) break;
          ++used;
          replies.push_back(BiosExchange(drive, b));
        }
        return replies;
      }};
    }
  };
  const auto run = [](long budget, bool put) {
    FormattedDrive f;
    EXPECT_FALSE(ClientPut(f.link, N("FILE"), 0, V(1000, 'f'), false, nullptr));
    Dying d{f.drive, budget};
    V out;
    const ClientError e = put ? ClientPut(d.Link(), N("OTHER"), 0, V(1000, 'o'), true, nullptr)
                              : ClientGet(d.Link(), N("FILE"), out);
    return std::pair{e.kind, d.used};
  };
  for (const bool put : {false, true}) {
    const long needed = run(1'000'000, put).second;
    ASSERT_EQ(run(needed, put).first, ClientError::kNone);
    for (const long budget : {0L, 1L, 7L, needed / 3, needed / 2, needed - 1}) {
      SCOPED_TRACE((put ? "put, budget " : "get, budget ") + std::to_string(budget));
      EXPECT_EQ(run(budget, put).first, ClientError::kLink);
    }
  }
}

}  // namespace
}  // namespace pellum
