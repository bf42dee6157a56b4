#include "kelvo/shell/LcdPicture.h"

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

// The window redraws only the rectangles DrawLcd painted since it last
// asked: one per text row of each controller.
std::vector<std::array<int, 4>> NonEmpty(const std::array<common::Rect, kLcdDirtyBands>& bands) {
  std::vector<std::array<int, 4>> out;
  for (const common::Rect& r : bands)
    if (!r.Empty()) out.push_back({r.x, r.y, r.Right(), r.Bottom()});
  return out;
}

TEST(LcdPicture, DirtyRectanglesCoverExactlyWhatWasPaintedRowByRow) {
  struct Case {
    std::vector<int> nibbles;  // screen indices changed to 0xF
    std::vector<std::array<int, 4>> expected;
  };
  const Case cases[] = {
      {{ScreenIndex(1, 2, 5, 0)}, {{202, 32, 204, 40}}},
      {{ScreenIndex(1, 2, 5, 1), ScreenIndex(1, 2, 9, 0)}, {{202, 32, 212, 48}}},
      {{ScreenIndex(0, 0, 0, 0), ScreenIndex(0, 3, 95, 1)}, {{0, 0, 2, 8}, {190, 56, 192, 64}}},
      {{ScreenIndex(0, 1, 10, 1), ScreenIndex(1, 1, 2, 0)}, {{20, 24, 22, 32}, {196, 16, 198, 24}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    auto p = std::make_unique<LcdPicture>();
    LcdPictureReset(*p, 0x80);
    Screen screen{};
    DrawLcd(*p, 0x80, screen);
    EXPECT_EQ(NonEmpty(LcdTakeDirty(*p)).size(), 8u);  // the first draw covers everything
    for (int i : c.nibbles) screen[i] = 0xF;
    DrawLcd(*p, 0x80, screen);
    EXPECT_EQ(NonEmpty(LcdTakeDirty(*p)), c.expected);
    EXPECT_TRUE(NonEmpty(LcdTakeDirty(*p)).empty());
  }
  // A change of the control byte repaints, and so dirties, every band.
  auto p = std::make_unique<LcdPicture>();
  DrawLcd(*p, 0x00, Screen{});
  EXPECT_TRUE(NonEmpty(LcdTakeDirty(*p)).empty());
  DrawLcd(*p, 0x80, Screen{});
  const auto bands = NonEmpty(LcdTakeDirty(*p));
  ASSERT_EQ(bands.size(), 8u);
  int area = 0;
  for (const auto& r : bands) area += (r[2] - r[0]) * (r[3] - r[1]);
  EXPECT_EQ(area, kLcdPictureWidth * kLcdPictureHeight);
}

}  // namespace
}  // namespace kelvo
