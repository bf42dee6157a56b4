/*
 * Tests the byte-by-byte drive protocol by feeding bytes to BiosExchange and comparing the whole
 * reply sequence. A command is its byte, a little-endian block length and the block. Three more
 * bytes then collect a two-byte count and the status, where the count covers the status byte and
 * any data that follows. Other checks look at the image file, the handles and the FAT after each
 * exchange. The Host* helpers drive the same protocol, so tests can set up state quickly and then
 * check the raw bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "pellumsrv/testsupport/TestDisk.h"
#include "pellumsrv/core/Bios.h"

namespace pellum {
namespace {

using test::Bytes;
using test::FormattedDrive;
using test::N;
using V = std::vector<std::uint8_t>;

// One reply per byte, in order, as a client would see them over the server.
V Send(Drive& d, const V& bytes) {
  V replies;
  for (std::uint8_t b : bytes) replies.push_back(BiosExchange(d, b));
  return replies;
}

V Cat(std::initializer_list<V> parts) {
  V all;
  for (const V& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

V NameBytes(std::string_view text) {
  const DriveName n = N(text);
  return V(n.begin(), n.end());
}

// An open block: ignored byte, handle, type, name.
V OpenBlock(int handle, std::string_view name, int type = 0) {
  // For example, handle 2 named "BIG" gives a block of 3 header bytes plus the DriveName bytes.
  return Cat({V{0, static_cast<std::uint8_t>(handle), static_cast<std::uint8_t>(type)}, NameBytes(name)});
}

// Command byte, length low, length high, block.
V WithBlock(std::uint8_t command, const V& block) {
  // The length goes low byte first. A 302-byte block gives 0x2E, 0x01.
  return Cat({V{command, static_cast<std::uint8_t>(block.size() & 0xFF), static_cast<std::uint8_t>(block.size() >> 8)},
              block});
}

TEST(PellumBios, NoImageAnswersEveryByteWithNoDisk) {
  Drive d;
  BiosInit(d);
  ASSERT_FALSE(d.bios.diskPresent);
  // All 256 byte values answer kNoDisk, and step stays 0, so no byte ever starts a command.
  for (int b = 0; b < 256; ++b) ASSERT_EQ(BiosExchange(d, static_cast<std::uint8_t>(b)), status::kNoDisk) << b;
  EXPECT_EQ(d.bios.step, 0);
}

TEST(PellumBios, SearchOnEmptyAndOneFileDirectories) {
  FormattedDrive f(64);
  Drive& d = f.drive;
  // On the empty directory, search first replies 0 to the command byte, then count 1, then status
  // 0x01, so no entry follows.
  EXPECT_EQ(Bytes(d, {0x00, 0, 0, 0}), (V{0x00, 0x01, 0x00, 0x01}));

  ASSERT_EQ(HostOpen(f.link, 0x30, 2, N("ONE     BAS"), 0x5A).status, status::kOk);
  ASSERT_EQ(HostClose(f.link, 2).status, status::kOk);
  // The 20 zero bytes are command 0x00 (search first), the two count bytes, the status, and 16
  // more bytes for the entry. The count 0x11 = 17 is the status plus those 16 bytes.
  const V replies = Send(d, V(4 + 16, 0));
  const V entry = Cat({V{0x5A}, NameBytes("ONE     BAS"), V{0, 0, 4, 0}});
  EXPECT_EQ(replies, Cat({V{0x00, 0x11, 0x00, 0x10}, entry}));
  EXPECT_EQ(Bytes(d, {0x01, 0, 0, 0}), (V{0x00, 0x01, 0x00, 0x01}));  // search next: nothing more
  EXPECT_EQ(Bytes(d, {0x02, 0, 0, 0}), (V{0x00, 0x01, 0x00, 0x01}));  // nothing before entry 0
}

TEST(PellumBios, OpeningAMissingFileAnswers0x20AfterTheBlock) {
  FormattedDrive f(64);
  const V replies = Send(f.drive, Cat({WithBlock(0x32, OpenBlock(1, "NOPE")), V{0, 0, 0}}));
  // Seventeen zero replies cover the command, the two length bytes and the 14-byte block. Then
  // comes count 1 and status 0x20, and handle 1 stays not open.
  EXPECT_EQ(replies, Cat({V(17, 0x00), V{0x01, 0x00, 0x20}}));
  EXPECT_EQ(HandleStatus(f.drive, 1), kDosHandleNotOpen);
}

TEST(PellumBios, OpenOnAnOpenHandleIsRefusedAndLeavesTheFileAlone) {
  FormattedDrive f(64);
  ASSERT_EQ(HostOpen(f.link, 0x30, 4, N("KEEP")).status, status::kOk);
  const V data(100, 0x61);
  ASSERT_EQ(HostWrite(f.link, 4, data).status, status::kOk);
  const V before = test::ReadFile(f.image);
  // All three open commands are refused on handle 4 while it holds KEEP. The image is compared
  // byte for byte to show nothing was written.
  for (std::uint8_t cmd : {0x31, 0x32, 0x34}) {
    EXPECT_EQ(HostOpen(f.link, cmd, 4, N("OTHER")).status, status::kRejected) << int(cmd);
  }
  EXPECT_EQ(test::ReadFile(f.image), before);
  EXPECT_EQ(HostClose(f.link, 4).status, status::kOk);
  ASSERT_EQ(HostOpen(f.link, 0x32, 4, N("KEEP")).status, status::kData);
  EXPECT_EQ(HostReadFile(f.link, 4).data, data);
}

TEST(PellumBios, LastSectorLosesItsZeroPaddingAndEndMark) {
  FormattedDrive f(64);
  ASSERT_EQ(HostOpen(f.link, 0x30, 0, N("AB")).status, status::kOk);
  ASSERT_EQ(HostClose(f.link, 0).status, status::kOk);
  std::array<std::uint8_t, 256> sector{};
  sector[0] = 'A';
  sector[1] = 'B';
  sector[2] = 0x1A;
  // The sector holds 'A', 'B', the 0x1A end mark, then zeros.
  ASSERT_EQ(HostRawWrite(f.link, 1, 1, sector).status, status::kOk);  // sector 16: the file's only sector

  ASSERT_EQ(HostOpen(f.link, 0x32, 0, N("AB")).status, status::kData);
  const V read = Send(f.drive, Cat({WithBlock(0x20, V{0, 0}), V(2 + 3, 0)}));
  // The last five replies are count 3 (status plus two data bytes), status 0x01, then 'A' and 'B'.
  // The end mark and padding are not sent.
  EXPECT_EQ(V(read.end() - 5, read.end()), (V{0x03, 0x00, 0x01, 'A', 'B'}));
  EXPECT_EQ(HostClose(f.link, 0).status, status::kOk);

  const HostReply append = HostOpen(f.link, 0x34, 0, N("AB"));
  EXPECT_EQ(append.status, status::kData);
  // The two data bytes are the last two of the 19 counted.
  EXPECT_EQ(append.count, 19);
  EXPECT_EQ(V(append.data.end() - 2, append.data.end()), (V{'A', 'B'}));
  EXPECT_EQ(f.drive.dos.handles[0].position, 0);  // stays at the last sector
}

TEST(PellumBios, Writing300BytesWritesTheFirstSectorWhileTheBlockArrives) {
  FormattedDrive f(64);
  Drive& d = f.drive;
  ASSERT_EQ(HostOpen(f.link, 0x30, 6, N("LONG")).status, status::kOk);
  V data(300);
  std::iota(data.begin(), data.end(), 1);
  const V block = Cat({V{0, 6}, data});
  // The length of 302 (two header bytes plus 300 data bytes) is sent as 0x2E, 0x01. Only zeros
  // come back.
  const V head = Send(d, {0x10, static_cast<std::uint8_t>(block.size() & 0xFF), static_cast<std::uint8_t>(block.size() >> 8)});
  EXPECT_EQ(head, (V{0, 0, 0}));
  const V first = Send(d, V(block.begin(), block.begin() + 258));
  EXPECT_EQ(first, V(258, 0));
  auto image = test::ReadFile(f.image);
  // After 258 block bytes (handle header plus one full sector) the first sector is already in the
  // image file, before the block ends.
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 256, image.begin() + 16 * 256));
  const V rest = Send(d, Cat({V(block.begin() + 258, block.end()), V{0, 0, 0}}));
  // The other 44 block bytes answer 0. The closing three bytes answer count 1 and status 0x00.
  EXPECT_EQ(rest, Cat({V(44, 0), V{0x01, 0x00, 0x00}}));

  image = test::ReadFile(f.image);
  const auto s1 = image.begin() + 17 * 256;
  EXPECT_TRUE(std::equal(data.begin() + 256, data.end(), s1));
  // The end mark sits right after the 44 bytes, at offset 44, and zeros fill the rest of sector
  // 17.
  EXPECT_EQ(s1[44], 0x1A);
  EXPECT_TRUE(std::all_of(s1 + 45, s1 + 256, [](auto b) { return b == 0; }));
  EXPECT_EQ(d.dos.handles[6].position, 1);
  EXPECT_EQ(GetFat(d, 16), 0xD004);
}

TEST(PellumBios, WriteAtRecordAndReadRecordAddressSectorsFromOne) {
  FormattedDrive f(64);
  ASSERT_EQ(HostOpen(f.link, 0x30, 1, N("REC")).status, status::kOk);
  // Record 0 is written as record 1, so reads of 0 and 1 both see 0xB0.
  for (int record : {0, 2, 3}) {  // record 0 counts as 1
    const V sector(256, static_cast<std::uint8_t>(0xB0 + record));
    ASSERT_EQ(HostWrite(f.link, 1, sector, record).status, status::kOk) << record;
  }
  struct Read {
    int record;
    std::uint8_t first;
  };
  for (const Read r : {Read{1, 0xB0}, Read{0, 0xB0}, Read{3, 0xB3}, Read{2, 0xB2}}) {
    const HostReply reply = HostRead(f.link, 1, r.record);
    EXPECT_EQ(reply.status, status::kOk) << r.record;
    ASSERT_EQ(reply.data.size(), 256u) << r.record;
    EXPECT_EQ(reply.data[0], r.first) << r.record;
  }
  // Each block ended the file with its end mark, which record 3's block
  // pushed into a fourth sector.
  const HostReply end = HostRead(f.link, 1, 4);
  EXPECT_EQ(end.status, status::kLast);
  EXPECT_TRUE(end.data.empty());
  EXPECT_EQ(HostRead(f.link, 1, 5).status, status::kNoDisk);  // past the end
}

TEST(PellumBios, ZeroBlockLengthReturnsToTheCommandStep) {
  FormattedDrive f(64);
  for (std::uint8_t cmd : {0x20, 0x10, 0x30, 0x70}) {
    // A block length of 0 gets 0x20 as the reply to its high byte, and the drive returns to step
    // 0. So 0xD0 starts a free-space command right away.
    EXPECT_EQ(Bytes(f.drive, {cmd, 0x00, 0x00, 0xD0}), (V{0x00, 0x00, 0x20, 0x00})) << int(cmd);
    // The rest of that free-space command is 0x00, then 12 free clusters, little-endian.
    EXPECT_EQ(Bytes(f.drive, {0, 0, 0}), (V{0x00, 0x0C, 0x00}));  // the free space command ran
  }
}

TEST(PellumBios, SimpleCommands) {
  FormattedDrive f;
  Drive& d = f.drive;
  ASSERT_EQ(HostOpen(f.link, 0x31, 3, N("SIZE")).status, status::kData);  // not found: created
  ASSERT_EQ(HostWrite(f.link, 3, V(600, 7)).status, status::kOk);
  struct Case {
    const char* what;
    V bytes;
    V replies;
  };
  // Free space goes from 0x01FB = 507 before the format to 0x01FC = 508 after it, because the
  // format frees the 600-byte file's cluster.
  const Case cases[] = {
      {"free space", {0xD0, 0, 0, 0}, {0x00, 0x00, 0xFB, 0x01}},
      {"size, opened with 0x31", {0xC0, 3, 0, 0, 0}, {0x00, 0x00, 0x00, 0x02, 0x00}},
      {"size of a closed handle", {0xC0, 9, 0, 0, 0}, {0x00, 0x00, 0x80, 0x00, 0x00}},
      {"size of handle 200", {0xC0, 200, 0, 0, 0}, {0x00, 0x00, 0x80, 0x00, 0x00}},
      {"unknown command", {0x55, 0xFF}, {0x20, 0x20}},
      {"close 20", {0x40, 20}, {0x00, 0x20}},
      {"close a closed handle", {0x40, 9}, {0x00, 0x00}},
      {"close 200", {0x40, 200}, {0x00, 0x00}},
      {"delete missing", Cat({WithBlock(0x50, Cat({V{0, 0}, NameBytes("NONE")})), V{0, 0, 0}}),
       Cat({V(16, 0), V{0x01, 0x00, 0x00}})},
      {"rename missing", Cat({WithBlock(0x60, Cat({V{0, 0}, NameBytes("NONE"), V(6, 0), NameBytes("X")})), V{0, 0, 0}}),
       Cat({V(33, 0), V{0x01, 0x00, 0x00}})},
      {"rename onto itself", Cat({WithBlock(0x60, Cat({V{0, 0}, NameBytes("SIZE"), V(6, 0), NameBytes("SIZE")})), V{0, 0, 0}}),
       Cat({V(33, 0), V{0x01, 0x00, 0x18}})},
      {"rename", Cat({WithBlock(0x60, Cat({V{0, 0}, NameBytes("SIZE"), V(6, 0), NameBytes("NEW")})), V{0, 0, 0}}),
       Cat({V(33, 0), V{0x01, 0x00, 0x10}})},
      {"delete", Cat({WithBlock(0x50, Cat({V{0, 0}, NameBytes("NEW")})), V{0, 0, 0}}), Cat({V(16, 0), V{0x01, 0x00, 0x10}})},
      {"format", {0x90, 0x00, 0, 0, 0}, {0x00, 0x00, 0x01, 0x00, 0x01}},
      {"free space after format", {0xD0, 0, 0, 0}, {0x00, 0x00, 0xFC, 0x01}},
  };
  // Every case must end at step 0, because the cases run back to back on one drive.
  for (const Case& c : cases) {
    EXPECT_EQ(Send(d, c.bytes), c.replies) << c.what;
    EXPECT_EQ(d.bios.step, 0) << c.what;
  }
}

TEST(PellumBios, RawSectorsUseTrackAndSectorFromOne) {
  FormattedDrive f(64);
  std::array<std::uint8_t, 256> data;
  std::iota(data.begin(), data.end(), 0);
  EXPECT_EQ(HostRawWrite(f.link, 2, 5, data).status, status::kOk);
  const V image = test::ReadFile(f.image);
  // 9216 bytes is 36 sectors of 256 bytes into the image.
  EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin() + 9216));
  EXPECT_EQ(HostRawRead(f.link, 2, 5).data, V(data.begin(), data.end()));

  struct Bad {
    int track;
    int sector;
  };
  for (const Bad b : {Bad{0, 0}, Bad{4, 1}, Bad{255, 255}}) {
    SCOPED_TRACE(testing::Message() << b.track << "/" << b.sector);
    EXPECT_EQ(Bytes(f.drive, {0x80, b.track, b.sector, 0xD0}), (V{0x00, 0x00, 0x20, 0x00}));
    EXPECT_EQ(Bytes(f.drive, {0, 0, 0}), (V{0x00, 0x0C, 0x00}));
    EXPECT_EQ(HostRawWrite(f.link, b.track, b.sector, data).status, status::kIoError);
  }
  // None of the refused raw writes changed the image.
  EXPECT_EQ(test::ReadFile(f.image), image);
}

TEST(PellumBios, BlockBytesBeyondTheBufferAreAnsweredAndDropped) {
  FormattedDrive f(64);
  V block = OpenBlock(2, "BIG");
  block.resize(3000, 0xEE);
  const V replies = Send(f.drive, Cat({WithBlock(0x30, block), V{0, 0, 0}}));
  // The length 3000 is sent as 0xB8, 0x0B. Every block byte answers 0, the bytes past the buffer
  // are dropped, and the open still creates BIG from the start of the block.
  EXPECT_EQ(replies, Cat({V(3003, 0), V{0x01, 0x00, 0x00}}));
  EXPECT_GE(DosFindFile(f.drive, N("BIG")), 0);
}

TEST(PellumBios, ExchangeBufferKeepsOldBytesBehindAShortBlock) {
  FormattedDrive f(64);
  ASSERT_EQ(HostOpen(f.link, 0x30, 0, N("TWICE")).status, status::kOk);
  ASSERT_EQ(HostDelete(f.link, N("TWICE")).status, status::kData);
  // TWICE is created again directly, not through the exchange, so the exchange buffer still holds
  // the name from the delete block sent by HostDelete.
  ASSERT_EQ(DosCreate(f.drive, 0, N("TWICE"), 0), 0);
  // A two-byte delete block: the name is still in bytes 2-12 from before.
  EXPECT_EQ(Send(f.drive, {0x50, 2, 0, 0, 0, 0, 0, 0}), (V{0, 0, 0, 0, 0, 0x01, 0x00, 0x10}));
  EXPECT_LT(DosFindFile(f.drive, N("TWICE")), 0);
}

TEST(PellumBios, EjectMidCommandThenInsertRestartsTheProtocol) {
  FormattedDrive f(64);
  Drive& d = f.drive;
  const V open = WithBlock(0x30, OpenBlock(0, "LATE"));
  // Eight bytes are the three header bytes plus the first five block bytes.
  Send(d, V(open.begin(), open.begin() + 8));
  BiosDone(d);
  // The open runs on without a disk: the directory cannot be read.
  EXPECT_EQ(Send(d, Cat({V(open.begin() + 8, open.end()), V{0, 0, 0}})), Cat({V(9, 0), V{0x01, 0x00, 0x40}}));
  // With no disk, each byte outside a running command answers 0x04.
  EXPECT_EQ(Bytes(d, {0xD0, 0x00}), (V{0x04, 0x04}));
  BiosInit(d);
  EXPECT_TRUE(d.bios.diskPresent);
  Send(d, V{0x50, 20, 0});  // a half command when the disk is inserted again...
  BiosInit(d);
  EXPECT_EQ(Bytes(d, {0xD0, 0, 0, 0}), (V{0x00, 0x00, 0x0C, 0x00}));  // ...is forgotten
}

}  // namespace
}  // namespace pellum
