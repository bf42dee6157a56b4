#include "kelvo/core/LcdPicture.h"

#include <gtest/gtest.h>

#include <memory>

namespace kelvo {
namespace {

using Screen = std::array<std::uint8_t, kLcdScreenNibbles>;

int ScreenIndex(int controller, int row, int column, int half) {
  return controller * kLcdControllerNibbles + row * 192 + column * 2 + half;
}

int CountPixels(const LcdPicture& p, std::uint32_t colour) {
  int n = 0;
  for (auto px : p.pixels) n += px == colour;
  return n;
}

TEST(LcdPicture, NibblePaintsFourSquaresTopBitFirst) {
  auto p = std::make_unique<LcdPicture>();
  LcdPictureReset(*p, 0x80);
  Screen screen{};
  screen[ScreenIndex(1, 2, 5, 0)] = 0x9;
  DrawLcd(*p, 0x80, screen);
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) {
      EXPECT_EQ(LcdPixel(*p, 202 + dx, 32 + dy), kLcdBlack);
      EXPECT_EQ(LcdPixel(*p, 202 + dx, 34 + dy), kLcdWhite);
      EXPECT_EQ(LcdPixel(*p, 202 + dx, 36 + dy), kLcdWhite);
      EXPECT_EQ(LcdPixel(*p, 202 + dx, 38 + dy), kLcdBlack);
    }
  EXPECT_EQ(CountPixels(*p, kLcdBlack), 8);
  EXPECT_EQ(CountPixels(*p, kLcdWhite), kLcdPictureWidth * kLcdPictureHeight - 8);

  // The odd half is the lower four pixel lines of the same column; the
  // corners of the picture belong to the first and last nibbles.
  screen = {};
  screen[ScreenIndex(0, 0, 0, 0)] = 0x8;
  screen[ScreenIndex(0, 1, 3, 1)] = 0x1;
  screen[kLcdScreenNibbles - 1] = 0x1;
  DrawLcd(*p, 0x80, screen);
  EXPECT_EQ(LcdPixel(*p, 0, 0), kLcdBlack);
  EXPECT_EQ(LcdPixel(*p, 6, 2 * (8 + 4 + 3)), kLcdBlack);
  EXPECT_EQ(LcdPixel(*p, 383, 63), kLcdBlack);
  EXPECT_EQ(LcdPixel(*p, 202, 32), kLcdWhite);
  EXPECT_EQ(CountPixels(*p, kLcdBlack), 12);
}

TEST(LcdPicture, OnlyChangedNibblesArePaintedAndFlagged) {
  auto p = std::make_unique<LcdPicture>();
  LcdPictureReset(*p, 0x80);
  EXPECT_TRUE(p->changed);
  Screen screen{};
  screen[100] = 0xF;
  DrawLcd(*p, 0x80, screen);
  p->changed = false;

  DrawLcd(*p, 0x80, screen);
  EXPECT_FALSE(p->changed);

  // Scribble on the picture where the screen did not change: an
  // incremental draw leaves it alone, proving that unchanged nibbles are
  // skipped.
  p->pixels[0] = 0x12345678;
  screen[101] = 0x3;
  DrawLcd(*p, 0x80, screen);
  EXPECT_TRUE(p->changed);
  EXPECT_EQ(p->pixels[0], 0x12345678u);
  EXPECT_EQ(p->cache[101], 0x3);
  EXPECT_EQ(CountPixels(*p, kLcdBlack), 4 * 4 + 2 * 4);
}

TEST(LcdPicture, PowerBitSwitchesBetweenSilverAndAFullRepaint) {
  auto p = std::make_unique<LcdPicture>();
  EXPECT_EQ(CountPixels(*p, kLcdSilver), kLcdPictureWidth * kLcdPictureHeight);
  LcdPictureReset(*p, 0x80);
  Screen screen{};
  screen[7] = 0x5;
  DrawLcd(*p, 0x80, screen);
  p->changed = false;

  DrawLcd(*p, 0x00, screen);  // unpowered: plain silver, the screen is ignored
  EXPECT_TRUE(p->changed);
  EXPECT_EQ(CountPixels(*p, kLcdSilver), kLcdPictureWidth * kLcdPictureHeight);
  p->changed = false;
  screen[8] = 0xF;
  DrawLcd(*p, 0x00, screen);
  EXPECT_FALSE(p->changed);
  EXPECT_EQ(CountPixels(*p, kLcdSilver), kLcdPictureWidth * kLcdPictureHeight);

  DrawLcd(*p, 0xC1, screen);  // any control change repaints from white
  EXPECT_TRUE(p->changed);
  EXPECT_EQ(CountPixels(*p, kLcdSilver), 0);
  EXPECT_EQ(CountPixels(*p, kLcdBlack), 2 * 4 + 4 * 4);
}

}  // namespace
}  // namespace kelvo
