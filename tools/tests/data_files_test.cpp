// The generated files have exactly the sizes and formats the programs load.
#include <QImage>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/kelvo-skin/KelvoSkin.h"
#include "tools/pixel/Bmp.h"
#include "tools/tests/ArtTest.h"
#include "tools/zirna-skin/ZirnaSkin.h"

using art_test::TempDir;

namespace {

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t U32(const std::vector<std::uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
std::uint32_t U16(const std::vector<std::uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

// Checks the headers of a 24-bit uncompressed bottom-up bitmap.
void ExpectBmp24(const std::vector<std::uint8_t>& b, int w, int h) {
  const std::uint32_t stride = (w * 3 + 3) & ~3u;
  ASSERT_EQ(b.size(), 54 + stride * h);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(U32(b, 2), b.size());
  EXPECT_EQ(U32(b, 10), 54u);
  EXPECT_EQ(U32(b, 14), 40u);
  EXPECT_EQ(U32(b, 18), std::uint32_t(w));
  EXPECT_EQ(U32(b, 22), std::uint32_t(h));  // positive: bottom-up
  EXPECT_EQ(U16(b, 26), 1u);
  EXPECT_EQ(U16(b, 28), 24u);
  EXPECT_EQ(U32(b, 30), 0u);
}

}  // namespace

TEST(DataFiles, EveryFileHasTheSizeAndFormatTheProgramLoads) {
  TempDir dir("art_data_files");
  std::string error;
  ASSERT_TRUE(art::kelvo::WriteKelvoData(dir.path() / "kelvo", &error)) << error;
  ASSERT_TRUE(art::zirna::WriteZirnaData(dir.path() / "zirna", &error)) << error;
  struct Case {
    const char* file;
    int w, h;
  };
  const Case cases[] = {{"kelvo/face.bmp", 709, 280},
                        {"kelvo/keys.bmp", 202, 54},
                        {"zirna/face.bmp", 745, 700},
                        {"zirna/digits.bmp", 187, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto bytes = ReadAll(dir.path() / c.file);
    ExpectBmp24(bytes, c.w, c.h);
    QImage loaded(QString::fromStdString((dir.path() / c.file).string()));
    ASSERT_FALSE(loaded.isNull());
    EXPECT_EQ(loaded.size(), QSize(c.w, c.h));
  }
  EXPECT_EQ(ReadAll(dir.path() / "kelvo/charset.bin").size(), 2048u);
}

// The generators draw exactly these files: a change of a table or of the
// drawing code that moves a single pixel shows here. After a deliberate
// change of the artwork, look at the previews and put the new values in.
TEST(DataFiles, GeneratedFilesAreExactlyTheKnownOnes) {
  TempDir dir("art_known_files");
  std::string error;
  ASSERT_TRUE(art::kelvo::WriteKelvoData(dir.path() / "kelvo", &error)) << error;
  ASSERT_TRUE(art::zirna::WriteZirnaData(dir.path() / "zirna", &error)) << error;
  struct Case {
    const char* file;
    std::uint64_t fingerprint;
  };
  const Case cases[] = {{"kelvo/face.bmp", 0x99E28B6247A0C89Fu},  {"kelvo/keys.bmp", 0xF85F1F4BD221F948u},
                        {"kelvo/charset.bin", 0x9724022265B8A63Au}, {"zirna/face.bmp", 0x20A9BD0E3231AF17u},
                        {"zirna/digits.bmp", 0x83574EDA02438C9Au}};
  for (const Case& c : cases)
    EXPECT_EQ(testsupport::Fingerprint(testsupport::ReadBytes(dir.path() / c.file)), c.fingerprint) << c.file;
}

TEST(DataFiles, BitmapRowsArePaddedAndStoredBottomUp) {
  // Widths 1 to 4 need 1, 2, 3 and 0 padding bytes per row.
  for (int w = 1; w <= 4; ++w) {
    SCOPED_TRACE(w);
    QImage img(w, 2, QImage::Format_RGB32);
    for (int x = 0; x < w; ++x) {
      img.setPixel(x, 0, qRgb(10 * x, 20, 30));  // top row
      img.setPixel(x, 1, qRgb(200, 100 + x, 50));
    }
    auto bytes = art::EncodeBmp24(img);
    ExpectBmp24(bytes, w, 2);
    // The first stored row is the bottom one, blue first.
    EXPECT_EQ(bytes[54], 50);
    EXPECT_EQ(bytes[55], 100);
    EXPECT_EQ(bytes[56], 200);
    QImage back = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "BMP");
    ASSERT_FALSE(back.isNull());
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(back.pixel(x, y) & 0xFFFFFF, img.pixel(x, y) & 0xFFFFFF);
  }
}
