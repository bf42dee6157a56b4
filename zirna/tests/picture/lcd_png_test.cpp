// The display's pictures through Qt Gui: zirna-cli run --lcd, run as a user
// runs it on a small ROM of our own, and the skins read from hostile files.
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "zirna/picture/Picture.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"

namespace zirna {
namespace {

namespace fs = std::filesystem;
using testsupport::RunTool;
using testsupport::TempDir;

const fs::path kBuildData = ZIRNA_DATA_DIR;

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reset to 0x1000, where the program writes three display bytes and loops:
// the top row of cell 0 (dots 1 and 5), the indicator of 0x00D0 bit 1, and
// the top segment of the digit at x = 219 (0x00D8 bit 3).
void WriteRom(const fs::path& dir) {
  std::vector<std::uint16_t> words(0x1000, 0);
  const auto put = [&](std::uint16_t address, std::initializer_list<std::uint16_t> list) {
    for (std::uint16_t w : list) words[(address += 2) / 2 - 1] = w;
  };
  put(0x0000, {0x1000, 0x0000});
  put(0x1000, {0112737, 0x0011, 0x0081,   // MOVB #0x11,@#0x0081
               0112737, 0x0002, 0x00D0,   // MOVB #0x02,@#0x00D0
               0112737, 0x0008, 0x00D8,   // MOVB #0x08,@#0x00D8
               0000777});                 // BR .
  std::vector<std::uint8_t> bytes;
  for (std::uint16_t w : words) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)});
  WriteBytes(dir / "rom.bin", bytes);
}

bool SameBlock(const QImage& a, QPoint at, const QImage& b, QRect from) {
  for (int y = 0; y < from.height(); ++y)
    for (int x = 0; x < from.width(); ++x)
      if (a.pixel(at.x() + x, at.y() + y) != b.pixel(from.x() + x, from.y() + y)) return false;
  return true;
}

TEST(ZirnaCliLcd, DrawsTheDisplayWithTheSkins) {
  TempDir dir("zirna_cli_lcd");
  WriteRom(dir.path());
  for (const char* name : {"face.bmp", "digits.bmp"}) fs::copy_file(kBuildData / name, dir.path() / name);
  const fs::path png = dir.path() / "lcd.png";
  const auto r = RunTool("zirna-cli", {"run", "--dir", dir.path().string(), "--steps", "20", "--lcd", png.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  const QImage lcd(QString::fromStdString(png.string()));
  ASSERT_EQ(lcd.size(), QSize(257, 60));
  const QImage face(QString::fromStdString((kBuildData / "face.bmp").string()));
  const QImage digits(QString::fromStdString((kBuildData / "digits.bmp").string()));
  const QRgb back = face.pixel(68, 108);
  EXPECT_EQ(lcd.pixel(0, 32), qRgb(0, 0, 0));
  EXPECT_EQ(lcd.pixel(12, 34), qRgb(0, 0, 0));
  EXPECT_EQ(lcd.pixel(2, 32), back);
  EXPECT_EQ(lcd.pixel(0, 36), back);
  EXPECT_TRUE(SameBlock(lcd, {209, 3}, face, {70 + 209, 110 + 3, 9, 20}));   // indicator lit, from the face
  EXPECT_EQ(lcd.pixel(3 + 7, 5), back);                                      // another indicator dark
  EXPECT_TRUE(SameBlock(lcd, {219, 0}, digits, {75, 44, 15, 7}));            // top tile, index 1
  EXPECT_TRUE(SameBlock(lcd, {219, 14}, digits, {105, 58, 15, 6}));          // bottom tile, none lit
}

TEST(ZirnaCliLcd, MissingSkinsAndUnwritablePicture) {
  TempDir dir("zirna_cli_lcd_bare");
  WriteRom(dir.path());
  const fs::path png = dir.path() / "lcd.png";
  auto r = RunTool("zirna-cli", {"run", "--dir", dir.path().string(), "--steps", "20", "--lcd", png.string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("Failed to load the file digits.bmp\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Failed to load the file face.bmp\n"), std::string::npos) << r.err;
  const QImage lcd(QString::fromStdString(png.string()));
  EXPECT_EQ(lcd.pixel(0, 32), qRgb(0, 0, 0));
  EXPECT_EQ(lcd.pixel(2, 32), qRgb(255, 255, 255));

  r = RunTool("zirna-cli", {"run", "--dir", dir.path().string(), "--lcd", (dir.path() / "none" / "lcd.png").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write the LCD picture"), std::string::npos) << r.err;
  EXPECT_EQ(RunTool("zirna-cli", {"run", "--lcd"}).status, 2);

  // A full disk (every write to /dev/full fails with "no space left") is
  // reported, not an empty picture and success.
  if (!fs::is_character_file("/dev/full")) return;
  r = RunTool("zirna-cli", {"run", "--dir", dir.path().string(), "--lcd", "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write the LCD picture to '/dev/full': no space left on the disk"), std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// Skins that are not pictures, or claim a size no one could hold, are
// missing skins: a warning each, blank drawing, no crash.
TEST(Skins, HostileFilesReadAsMissing) {
  TempDir dir("zirna_skins");
  std::vector<std::uint8_t> huge = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                                    40, 0, 0, 0, 0x60, 0xEA, 0, 0, 0x60, 0xEA, 0, 0,   // 60000 x 60000
                                    1, 0, 24, 0, 0, 0, 0, 0};
  huge.resize(200, 0);
  WriteBytes(dir.path() / "face.bmp", huge);
  WriteBytes(dir.path() / "digits.bmp", {'B', 'M', 1, 2, 3});
  auto display = std::make_unique<DisplayState>();
  const picture::Skins skins = picture::LoadSkins(*display, dir.path());
  EXPECT_TRUE(skins.face.isNull());
  EXPECT_EQ(skins.warnings,
            (std::vector<std::string>{"Failed to load the file digits.bmp", "Failed to load the file face.bmp"}));
  EXPECT_EQ(display->LcdBackColor, kWhite);
  EXPECT_EQ(display->DigitsBitmap.Pixel(10, 10), kWhite);

  fs::create_directory(dir.path() / "folder.bmp");
  EXPECT_TRUE(picture::LoadPicture(dir.path() / "folder.bmp").isNull());
}

TEST(Skins, ImagesAndBitmapsConvertBothWays) {
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(qRgba(10, 20, 30, 0));  // transparency does not matter: the panel is opaque
  image.setPixel(2, 1, qRgb(200, 100, 50));
  const Bitmap b = picture::FromImage(image);
  ASSERT_EQ(b.width, 3);
  ASSERT_EQ(b.height, 2);
  EXPECT_EQ(b.Pixel(0, 0), 0xFF0A141Eu);
  EXPECT_EQ(b.Pixel(2, 1), 0xFFC86432u);
  const QImage back = picture::ToImage(b);
  EXPECT_EQ(back.pixel(2, 1), qRgb(200, 100, 50));
  EXPECT_TRUE(picture::FromImage(QImage()).pixels.empty());
}

}  // namespace
}  // namespace zirna
