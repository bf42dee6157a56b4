#include "kelvo/core/LcdPicture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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

// The window redraws only the rectangle DrawLcd painted since it last asked.
TEST(LcdPicture, DirtyRectangleCoversExactlyWhatWasPainted) {
  struct Case {
    std::vector<int> nibbles;  // screen indices changed to 0xF
    LcdRect expected;
  };
  const Case cases[] = {
      {{ScreenIndex(1, 2, 5, 0)}, {202, 32, 204, 40}},
      {{ScreenIndex(1, 2, 5, 1)}, {202, 40, 204, 48}},
      {{ScreenIndex(0, 0, 0, 0), ScreenIndex(0, 3, 95, 1)}, {0, 0, 192, 64}},
      {{ScreenIndex(0, 1, 10, 1), ScreenIndex(1, 1, 2, 0)}, {20, 16, 198, 32}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    auto p = std::make_unique<LcdPicture>();
    LcdPictureReset(*p, 0x80);
    Screen screen{};
    DrawLcd(*p, 0x80, screen);
    const LcdRect whole = LcdTakeDirty(*p);
    EXPECT_EQ(whole.right, kLcdPictureWidth);
    EXPECT_EQ(whole.bottom, kLcdPictureHeight);
    for (int i : c.nibbles) screen[i] = 0xF;
    DrawLcd(*p, 0x80, screen);
    const LcdRect d = LcdTakeDirty(*p);
    EXPECT_EQ(d.left, c.expected.left);
    EXPECT_EQ(d.top, c.expected.top);
    EXPECT_EQ(d.right, c.expected.right);
    EXPECT_EQ(d.bottom, c.expected.bottom);
    EXPECT_EQ(d.Empty(), c.nibbles.empty());
    EXPECT_TRUE(LcdTakeDirty(*p).Empty());
  }
  // A change of the control byte repaints, and so dirties, everything.
  auto p = std::make_unique<LcdPicture>();
  DrawLcd(*p, 0x00, Screen{});
  LcdTakeDirty(*p);
  DrawLcd(*p, 0x80, Screen{});
  const LcdRect d = LcdTakeDirty(*p);
  EXPECT_EQ(d.left, 0);
  EXPECT_EQ(d.top, 0);
  EXPECT_EQ(d.right, kLcdPictureWidth);
  EXPECT_EQ(d.bottom, kLcdPictureHeight);
}

}  // namespace
}  // namespace kelvo
