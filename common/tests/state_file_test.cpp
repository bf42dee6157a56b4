/*
 * Checks the saved-state container end to end: StateWriter packs typed fields into tagged,
 * versioned sections, BuildStateFile seals them under a program name with a CRC-32, and
 * ParseStateFile and StateReader take them apart again. ReadStateFile and WriteStateFile move the
 * bytes to disk and give readable reasons on failure. The damage tests rely on the layout the code
 * under test produces: the checksum sits little-endian in bytes 8 to 11 and covers everything from
 * byte 12, the format version is byte 32, and the section table starts at byte 36.
 */
#include "common/state_file.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/temp_dir.h"

namespace common {
namespace {

std::vector<StateSection> TwoSections() {
  StateWriter a;
  a.U8(7);
  a.U16(0x1234);
  a.I32(-5);
  a.U64(0x0102030405060708ull);
  StateWriter b;
  b.Bytes(std::vector<std::uint8_t>{1, 2, 3});
  // Two sections let one file cover lookups by tag, a section version other than the default (3 on
  // TWO) and a run of mixed-width fields in ONE.
  return {a.Finish(StateTag("ONE ")), b.Finish(StateTag("TWO "), 3)};
}

TEST(StateFile, Crc32OfTheCheckString) {
  const std::string check = "123456789";
  // 0xCBF43926 is the well-known CRC-32 check value of the ASCII digits 1 to 9, so this one value
  // pins the polynomial, the bit order and the final xor together.
  EXPECT_EQ(Crc32(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())), 0xCBF43926u);
}

TEST(StateFile, SectionsComeBackWithTheirFieldsInOrder) {
  const std::vector<std::uint8_t> file = BuildStateFile("Kelvo", TwoSections());
  const StateFileParse p = ParseStateFile(file, "Kelvo");
  ASSERT_TRUE(p.ok()) << p.error;
  ASSERT_EQ(p.sections.size(), 2u);
  const StateSection* one = p.Find(StateTag("ONE "));
  ASSERT_NE(one, nullptr);
  StateReader r(one->bytes);
  EXPECT_EQ(r.U8(), 7);
  EXPECT_EQ(r.U16(), 0x1234);
  // I32 takes an allowed range; -5 lies within -10..10, so the read succeeds.
  EXPECT_EQ(r.I32(-10, 10), -5);
  EXPECT_EQ(r.U64(), 0x0102030405060708ull);
  // Done confirms the reads consumed the section's bytes exactly, with nothing left over.
  EXPECT_TRUE(r.Done());
  EXPECT_EQ(p.Find(StateTag("TWO "))->version, 3);
  EXPECT_EQ(p.Find(StateTag("TWO "))->bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(p.Find(StateTag("XXXX")), nullptr);
}

TEST(StateFile, EverySingleBitFlipAndEveryTruncationIsDamage) {
  const std::vector<std::uint8_t> file = BuildStateFile("Kelvo", TwoSections());
  // Each bit, including those of the stored checksum itself, is flipped once on a fresh copy, so
  // no flip is masked by an earlier one.
  for (std::size_t bit = 0; bit < file.size() * 8; ++bit) {
    std::vector<std::uint8_t> bad = file;
    bad[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    EXPECT_EQ(ParseStateFile(bad, "Kelvo").error, kStateDamaged) << "bit " << bit;
  }
  // Each proper prefix down to the empty file must be refused; with the appended zero byte below,
  // this means only the exact length is accepted.
  for (std::size_t size = 0; size < file.size(); ++size)
    EXPECT_EQ(ParseStateFile(std::span(file).first(size), "Kelvo").error, kStateDamaged) << size;
  std::vector<std::uint8_t> longer = file;
  longer.push_back(0);
  EXPECT_EQ(ParseStateFile(longer, "Kelvo").error, kStateDamaged);
}

// A file whose checksum is right but whose header or table is not.
std::vector<std::uint8_t> Resealed(std::vector<std::uint8_t> file) {
  // Recomputes the CRC over byte 12 to the end and stores it little-endian in bytes 8 to 11, so a
  // deliberate edit passes the checksum and reaches the later checks.
  const std::uint32_t crc = Crc32(std::span(file).subspan(12));
  for (int i = 0; i < 4; ++i) file[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
  return file;
}

TEST(StateFile, ProgramVersionAndTableAreChecked) {
  // A file built under another program name is refused with that name in the reason, not reported
  // as damage.
  EXPECT_EQ(ParseStateFile(BuildStateFile("Zirna", TwoSections()), "Kelvo").error, "This state was saved by Zirna");

  std::vector<std::uint8_t> newer = BuildStateFile("Kelvo", TwoSections());
  // Byte 32 holds the format version; resealing ensures that only the version check can fail.
  newer[32] = kStateFormatVersion + 1;
  EXPECT_EQ(ParseStateFile(Resealed(newer), "Kelvo").error, "This state was saved by a newer version of Kelvo");

  struct Case {
    std::size_t at;
    std::uint8_t value;
  };
  // Name with a control character; a section too long; a duplicate tag; a
  // tag that is no text; a section version 0.
  for (const Case c : {Case{17, 0x07}, Case{36 + 8, 0xFF}, Case{36 + 12, 'O'}, Case{36, 0x01}, Case{36 + 4, 0}}) {
    std::vector<std::uint8_t> bad = BuildStateFile("Kelvo", TwoSections());
    bad[c.at] = c.value;
    // The duplicate-tag case rewrites the whole second tag to ONE, so the table names one tag
    // twice.
    if (c.at == 36 + 12) {
      bad[36 + 13] = 'N';
      bad[36 + 14] = 'E';
      bad[36 + 15] = ' ';
    }
    EXPECT_EQ(ParseStateFile(Resealed(bad), "Kelvo").error, kStateDamaged) << c.at;
  }
}

TEST(StateFile, ReaderRefusesShortSectionsAndValuesOutOfRange) {
  const std::vector<std::uint8_t> bytes{5, 0x10, 0x00};
  StateReader inRange(bytes);
  EXPECT_EQ(inRange.U8(0, 5), 5);
  EXPECT_EQ(inRange.U16(0, 0x10), 0x10);
  EXPECT_TRUE(inRange.Done());

  StateReader high(bytes);
  high.U8(0, 4);
  EXPECT_FALSE(high.ok());

  StateReader past(bytes);
  past.U32();
  EXPECT_FALSE(past.ok());

  StateReader leftover(bytes);
  leftover.U8();
  EXPECT_TRUE(leftover.ok());
  EXPECT_FALSE(leftover.Done());

  std::array<std::uint8_t, 3> nibbles{};
  StateReader nib(bytes);
  nib.Bytes(nibbles, 0x0F);
  EXPECT_FALSE(nib.ok());
}

TEST(StateFile, RomPrintsRoundTrip) {
  const std::vector<std::uint8_t> image{1, 2, 3, 4};
  const std::vector<StateImagePrint> prints{ImagePrint(image), ImagePrint({})};
  const auto back = ReadRomSection(RomSection(prints));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, prints);
  StateSection cut = RomSection(prints);
  cut.bytes.pop_back();
  EXPECT_FALSE(ReadRomSection(cut));
}

TEST(StateFile, FilesAreSavedAndReadWithReasons) {
  testsupport::TempDir dir("state-file");
  const std::vector<std::uint8_t> file = BuildStateFile("Kelvo", TwoSections());
  EXPECT_FALSE(WriteStateFile(dir.path() / "a.state", file));
  const StateFileRead read = ReadStateFile(dir.path() / "a.state");
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.bytes, file);
  EXPECT_EQ(ReadStateFile(dir.path() / "none.state").error,
            "Failed to load the file none.state\nnone.state: missing");
  const auto failed = WriteStateFile(dir.path() / "no-folder" / "b.state", file);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->rfind("Failed to save the file b.state\nb.state: ", 0), 0u) << *failed;
}

}  // namespace
}  // namespace common
