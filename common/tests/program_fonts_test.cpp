// The fonts the desktop programs carry: registered from the program itself,
// they are the windows' and the debuggers' fonts whatever the machine calls
// its monospace and sans-serif fonts. The CTest variant *_other_fonts runs
// this under a font configuration that knows only the test font
// (POCKET_TEST_SYSTEM_FONT names it).
#include "common/fonts/ProgramFonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

namespace common::fonts {
namespace {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "pocket_fonts_tests";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() == nullptr) new QApplication(argc, argv);
}

// How many dark pixels the text leaves on a white picture.
int Ink(const QFont& font, const QString& text) {
  QImage image(64, 32, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(4, 24, text);
  }
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
  return dark;
}

TEST(ProgramFonts, TheWindowAndGridFontsAreTheOnesTheProgramCarries) {
  EnsureApplication();
  EXPECT_TRUE(RegisterProgramFonts());
  UseProgramFonts();
  const QFontInfo window(QApplication::font());
  EXPECT_EQ(window.family(), kWindowFamily);
  EXPECT_EQ(window.pixelSize(), kWindowPixelSize);

  const QFont fixed = FixedFont(13);
  const QFontInfo info(fixed);
  EXPECT_EQ(info.family(), kFixedFamily);
  EXPECT_TRUE(info.fixedPitch());
  EXPECT_EQ(info.pixelSize(), 13);
  // The cell the debugger windows are laid out for.
  const QFontMetrics fm(fixed);
  EXPECT_EQ(fm.horizontalAdvance(QLatin1Char('0')), 8);
  EXPECT_EQ(fm.height(), 15);
  EXPECT_GT(Ink(fixed, "0"), 10);
  EXPECT_EQ(QFontInfo(WindowFont(11)).family(), kWindowFamily);
}

TEST(ProgramFonts, UnderTheOtherConfigurationTheMachinesFontsAreTheTestFont) {
  const char* expected = std::getenv("POCKET_TEST_SYSTEM_FONT");
  if (expected == nullptr) GTEST_SKIP() << "runs under the other font configuration only";
  EnsureApplication();
  UseProgramFonts();
  EXPECT_EQ(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family(), expected);
  EXPECT_EQ(QFontInfo(QFont("sans-serif")).family(), expected);
  EXPECT_EQ(QFontInfo(QFont("monospace")).family(), expected);
  // The program's own fonts are untouched.
  EXPECT_EQ(QFontInfo(FixedFont(13)).family(), kFixedFamily);
  EXPECT_EQ(QFontInfo(QApplication::font()).family(), kWindowFamily);
}

// The test font's cells are larger than the debuggers' layout allows: were
// the programs to draw with the machine's monospace font there, panels
// would lose rows and columns.
TEST(ProgramFonts, TheTestFontHasTallLinesAndWideCells) {
  EnsureApplication();
  const int id = QFontDatabase::addApplicationFont(POCKET_TEST_FONT_FILE);
  ASSERT_GE(id, 0);
  ASSERT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{"Pocket Test Mono"});
  QFont font("Pocket Test Mono");
  font.setPixelSize(13);
  const QFontInfo info(font);
  EXPECT_EQ(info.family(), "Pocket Test Mono");
  EXPECT_TRUE(info.fixedPitch());
  const QFontMetrics fm(font);
  EXPECT_EQ(fm.horizontalAdvance(QLatin1Char('0')), 9);
  EXPECT_EQ(fm.horizontalAdvance(QLatin1Char('i')), 9);
  EXPECT_GE(fm.height(), 19);
  EXPECT_GT(Ink(font, "0"), 10);
  EXPECT_EQ(Ink(font, " "), 0);
}

}  // namespace
}  // namespace common::fonts
