// The display and the watch drawn into pixel buffers. The pictures are
// synthetic: every pixel of the indicator band, the watch and the sprite
// sheet carries its own coordinates as its colour, so a test sees exactly
// which block went where.
#include "zirna/shell/Display.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

namespace zirna {
namespace {

constexpr std::uint32_t kBack = 0xFFB6C2A4;  // the face pixel at (68, 108)
constexpr std::uint32_t kFaceTag = 0xFF800000;
constexpr std::uint32_t kSheetTag = 0xFF400000;

std::uint32_t FaceColour(int x, int y) { return kFaceTag | static_cast<std::uint32_t>(x << 10 | y); }
std::uint32_t SheetColour(int x, int y) { return kSheetTag | static_cast<std::uint32_t>(x << 8 | y); }

Bitmap Face() {
  Bitmap b(kFaceWidth, kFaceHeight, 0xFF303135);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) b.Pixel(x, y) = FaceColour(x, y);
  b.Pixel(kLcdBackX, kLcdBackY) = kBack;
  return b;
}

Bitmap Sheet() {
  Bitmap b(kDigitsWidth, kDigitsHeight);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) b.Pixel(x, y) = SheetColour(x, y);
  return b;
}

// The pixels where two pictures differ, as a bounding rectangle; empty (w 0)
// when they are alike.
Rect Changed(const Bitmap& a, const Bitmap& b) {
  int x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  return x1 < 0 ? Rect{} : Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Whether the w x h block of a at (ax, ay) equals the block of b at (bx, by).
bool SameBlock(const Bitmap& a, int ax, int ay, const Bitmap& b, int bx, int by, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (a.Pixel(ax + x, ay + y) != b.Pixel(bx + x, by + y)) return false;
  return true;
}

struct Lcd {
  std::unique_ptr<DisplayState> owned = std::make_unique<DisplayState>();
  DisplayState& d = *owned;
  std::array<std::uint8_t, kDisplaySize> mem{};  // DisplayMemory, address 0x0080 + i

  Lcd() {
    const Bitmap face = Face(), sheet = Sheet();
    DisplayLoadPictures(d, &face, &sheet);
    DisplayStart(d, mem);
    d.LcdDirty = false;
  }
  void Write(std::uint16_t address, std::uint8_t value) { mem[address - kDisplayStart] = value; }
  void Render() { RenderLcd(d, mem); }

  // 1 when dot c of row k of cell g is black, 0 when it shows the
  // background; -1 when its 2 x 3 block is neither.
  int Dot(int g, int k, int c) const {
    const int x = 22 * g + 3 * c, y = 32 + 4 * (k - 1);
    const std::uint32_t first = d.LcdBitmap.Pixel(x, y);
    for (int py = y; py < y + 3; ++py)
      for (int px = x; px < x + 2; ++px)
        if (d.LcdBitmap.Pixel(px, py) != first) return -1;
    return first == kBlack ? 1 : first == kBack ? 0 : -1;
  }
  int LitDots(int g) const {
    int n = 0;
    for (int k = 1; k <= 7; ++k)
      for (int c = 0; c < 5; ++c) n += Dot(g, k, c) == 1;
    return n;
  }
};

TEST(Display, RowBytesLightTheirDots) {
  Lcd l;
  l.Write(0x0081, 0x11);  // cell 0, top row: first and fifth dot
  l.Write(0x0080 + 8 * 11 + 7, 0xF0);  // cell 11, bottom row: only bit 4 is shown
  l.Render();
  EXPECT_TRUE(l.d.LcdDirty);
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(l.Dot(0, 1, c), c == 0 || c == 4) << c;
    EXPECT_EQ(l.Dot(11, 7, c), c == 4) << c;
  }
  EXPECT_EQ(l.d.LcdBitmap.Pixel(0, 32), kBlack);
  EXPECT_EQ(l.d.LcdBitmap.Pixel(12, 32), kBlack);
  EXPECT_EQ(l.d.LcdBitmap.Pixel(2, 32), kBack);
  // Cell 11's last dot ends at x = 255, inside the 257-pixel picture.
  EXPECT_EQ(l.d.LcdBitmap.Pixel(255, 32 + 24), kBlack);
  EXPECT_EQ(l.d.LcdBitmap.Pixel(256, 32 + 24), kBack);
  EXPECT_EQ(l.LitDots(0) + l.LitDots(11), 3);
}

TEST(Display, OnlyChangesAreDrawn) {
  Lcd l;
  l.Write(0x0082, 0x1F);
  l.Render();
  l.d.LcdDirty = false;
  l.d.LcdBitmap.Pixel(0, 36) = 0xFF00FF00;  // a stray pixel: proof of what is repainted
  l.Render();
  EXPECT_FALSE(l.d.LcdDirty);
  EXPECT_EQ(l.d.LcdBitmap.Pixel(0, 36), 0xFF00FF00u);
  l.Write(0x0082, 0x1E);
  l.Render();
  EXPECT_TRUE(l.d.LcdDirty);
  EXPECT_EQ(l.Dot(0, 2, 0), 0);
}

// Every byte is drawn at start, so a later 0xFF (the shadows' "never drawn"
// value) still shows.
TEST(Display, ByteEqualToTheStartShadowStillShows) {
  Lcd l;
  l.Write(0x0083, 0xFF);
  l.Write(0x0080, 0xFF);  // both indicators of byte 0
  l.Render();
  for (int c = 0; c < 5; ++c) EXPECT_EQ(l.Dot(0, 3, c), 1);
  EXPECT_TRUE(SameBlock(l.d.LcdBitmap, 3, 0, l.d.IndicatorBitmap, 3, 0, 15, 11));
}

TEST(Display, Cursor) {
  struct Case {
    std::uint8_t cursor;
    bool phase;
    int cell3Dots;  // cell 3 holds a character of 10 dots
    int cell0Dots;  // cell 0 is blank
  };
  const Case cases[] = {
      {0x13, true, 5, 0},    // underline on cell 3: only the bottom row, the character hidden
      {0x03, true, 35, 0},   // block on cell 3
      {0x03, false, 10, 0},  // the other phase shows the character
      {0x0C, true, 10, 0},   // cells 12-15: no cursor
      {0x00, true, 10, 35},  // the cursor byte not written yet: block on cell 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor);
    Lcd l;
    for (int k = 1; k <= 5; ++k) l.Write(static_cast<std::uint16_t>(0x0080 + 8 * 3 + k), 0x11);
    l.Write(0x00E0, c.cursor);
    l.d.CursorPhase = c.phase;
    l.Render();
    EXPECT_EQ(l.LitDots(3), c.cell3Dots);
    EXPECT_EQ(l.LitDots(0), c.cell0Dots);
    if (c.cursor == 0x13 && c.phase) {
      EXPECT_EQ(l.Dot(3, 7, 2), 1);
    }
    // The next phase brings the character back.
    OnCursorTimer(l.d);
    OnCursorTimer(l.d);
    OnCursorTimer(l.d);
    l.Render();
    EXPECT_EQ(l.LitDots(3), c.phase ? 10 : (c.cursor == 0x13 ? 5 : 35));
  }
}

TEST(Display, IndicatorOrSegmentAt0x00D0) {
  {
    Lcd l;
    const Bitmap before = l.d.LcdBitmap;
    l.Write(0x00D0, 0x02);
    l.Render();
    EXPECT_EQ(Changed(before, l.d.LcdBitmap), (Rect{209, 3, 9, 20}));
    EXPECT_TRUE(SameBlock(l.d.LcdBitmap, 209, 3, l.d.IndicatorBitmap, 209, 3, 9, 20));
    EXPECT_TRUE(SameBlock(l.d.IndicatorBitmap, 209, 3, Face(), 70 + 209, 110 + 3, 9, 20));
    l.Write(0x00D0, 0x00);
    l.Render();
    EXPECT_EQ(l.d.LcdBitmap.Pixel(212, 10), kBack);
  }
  {
    Lcd l;
    const Bitmap before = l.d.LcdBitmap;
    l.Write(0x00D0, 0x01);
    l.Render();
    EXPECT_EQ(SegmentByte(l.mem, 2), 0x01);
    // Only the top tile of the digit at x = 191 changes: index 1, x 75.
    const Rect changed = Changed(before, l.d.LcdBitmap);
    EXPECT_GE(changed.x, 191);
    EXPECT_LE(changed.x + changed.w, 191 + 15);
    EXPECT_LE(changed.y + changed.h, 7);
    EXPECT_TRUE(SameBlock(l.d.LcdBitmap, 191, 0, l.d.DigitsBitmap, 75, 44, 15, 7));
  }
}

TEST(Display, SegmentTilesOfAZero) {
  const std::array<Tile, 4> tiles = SegmentTiles(0x3F);
  EXPECT_EQ(tiles[0], (Tile{0, 44, 15, 7, 0, 0}));     // top, index 7
  EXPECT_EQ(tiles[1], (Tile{120, 51, 7, 7, 0, 7}));    // middle left, index 3
  EXPECT_EQ(tiles[2], (Tile{127, 51, 8, 7, 7, 7}));    // middle right, index 3 plus 7
  EXPECT_EQ(tiles[3], (Tile{0, 58, 15, 6, 0, 14}));    // bottom, index 7
  const std::array<Tile, 4> none = SegmentTiles(0);
  EXPECT_EQ(none[0].sx, 105);
  EXPECT_EQ(none[1].sx, 165);
  EXPECT_EQ(none[2].sx, 172);
  EXPECT_EQ(none[3].sx, 105);

  Lcd l;
  DrawSegmentDigit(l.d, 153, 0x3F);
  EXPECT_TRUE(l.d.LcdDirty);
  for (const Tile& t : tiles) EXPECT_TRUE(SameBlock(l.d.LcdBitmap, 153 + t.dx, t.dy, l.d.DigitsBitmap, t.sx, t.sy, t.w, t.h));
}

// The 20 indicator bits and the 28 segment bits are 48 different display
// bits, and each segment bit lights its own segment of its own digit.
TEST(Display, EveryDisplayBitHasOneMeaning) {
  std::set<std::pair<int, int>> bits;
  for (const Indicator& i : kIndicators) EXPECT_TRUE(bits.insert({i.byte, i.bit}).second);
  for (int digit = 0; digit < kDigits; ++digit) {
    for (int segment = 0; segment < 7; ++segment) {
      const DisplayBit b = kDigitSegmentBits[digit][segment];
      EXPECT_TRUE(bits.insert({b.byte, b.bit}).second) << digit << " " << segment;
      std::array<std::uint8_t, kDisplaySize> mem{};
      mem[b.byte] = static_cast<std::uint8_t>(1 << b.bit);
      for (int other = 0; other < kDigits; ++other)
        EXPECT_EQ(SegmentByte(mem, other), other == digit ? 1 << segment : 0);
    }
  }
  EXPECT_EQ(bits.size(), 48u);
}

TEST(Display, PicturesMissingOrOfOtherSizes) {
  DisplayState d;
  DisplayLoadPictures(d, nullptr, nullptr);
  EXPECT_EQ(d.LcdBackColor, kWhite);
  EXPECT_EQ(d.IndicatorBitmap.Pixel(5, 5), kWhite);
  const Bitmap tiny(10, 10, 0xFF112233);
  DisplayLoadPictures(d, &tiny, &tiny);  // too small for (68, 108): white
  EXPECT_EQ(d.LcdBackColor, kWhite);
  EXPECT_EQ(d.DigitsBitmap.Pixel(3, 3), 0xFF112233u);
  EXPECT_EQ(d.DigitsBitmap.Pixel(100, 50), kWhite);
  std::array<std::uint8_t, kDisplaySize> mem{};
  mem.fill(0xFF);
  DisplayStart(d, mem);
  EXPECT_TRUE(RenderWatch(d, 0, WatchTime{}));
}

TEST(Watch, WhatItShows) {
  struct Case {
    int mode;
    WatchTime t;
    WatchFace face;
  };
  const Case cases[] = {
      // 5 March 2024, a Tuesday.
      {2, {2024, 3, 5, 14, 30, 0, 0, 3}, {{10, 5, 10, 3}, {2, 4}, false, 7}},
      {2, {2000, 12, 31, 0, 0, 0, 0, 1}, {{3, 1, 1, 2}, {0, 0}, false, 39}},
      {0, {2024, 3, 10, 9, 5, 7, 600, 1}, {{10, 9, 0, 5}, {0, 7}, true, 39}},
      {0, {2024, 3, 9, 23, 59, 59, 500, 7}, {{2, 3, 5, 9}, {5, 9}, false, 33}},
      {0, {2024, 3, 4, 0, 0, 0, 501, 2}, {{10, 0, 0, 0}, {0, 0}, true, 0}},
      {1, {2024, 11, 7, 12, 0, 0, 0, 5}, {{1, 2, 0, 0}, {1, 1}, true, 20}},
      {1, {2024, 3, 8, 8, 41, 0, 999, 6}, {{10, 8, 4, 1}, {10, 3}, true, 26}},
  };
  for (const Case& c : cases) EXPECT_EQ(WatchFaceFor(c.mode, c.t), c.face) << c.mode << " " << c.t.hour;
}

// The face may show the mark either way: the first call draws it.
TEST(Watch, FirstCallDrawsTheMark) {
  for (const int mode : {0, 1, 2}) {
    Lcd l;
    l.d.WatchBitmap.Pixel(36, 20) = 0xFF00FF00;
    EXPECT_TRUE(RenderWatch(l.d, mode, {2024, 3, 5, 14, 30, 7, 900, 3}));
    EXPECT_TRUE(SameBlock(l.d.WatchBitmap, 35, 19, l.d.DigitsBitmap, mode == 2 ? 127 : 133, 26, 6, 7)) << mode;
  }
}

TEST(Watch, DrawsOnlyWhatChanged) {
  Lcd l;
  DisplayState& d = l.d;
  const Bitmap start = d.WatchBitmap;
  const WatchTime march5{2024, 3, 5, 14, 30, 0, 0, 3};
  EXPECT_FALSE(RenderWatch(d, 3, march5));  // mode 3: the watch stands still
  EXPECT_FALSE(RenderWatch(d, -1, march5));
  EXPECT_EQ(Changed(start, d.WatchBitmap).w, 0);

  EXPECT_TRUE(RenderWatch(d, 2, march5));
  const int largeX[4] = {2, 19, 42, 59};
  const int large[4] = {10, 5, 10, 3};
  // (The mark, drawn after them, covers the last column of the second digit.)
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameBlock(d.WatchBitmap, largeX[i], 0, d.DigitsBitmap, 17 * large[i], 0, 16, 25));
  EXPECT_TRUE(SameBlock(d.WatchBitmap, 51, 30, d.DigitsBitmap, 12 * 2, 25, 12, 19));
  EXPECT_TRUE(SameBlock(d.WatchBitmap, 64, 30, d.DigitsBitmap, 12 * 4, 25, 12, 19));
  EXPECT_TRUE(SameBlock(d.WatchBitmap, 35, 19, d.DigitsBitmap, 127, 26, 6, 7));  // mark off
  // Tuesday's mark at x = 10, 7 pixels right of Monday's; the rest of the band blank.
  EXPECT_TRUE(SameBlock(d.WatchBitmap, 10, 42, d.DigitsBitmap, 140, 35, 7, 7));
  EXPECT_EQ(d.WatchBitmap.Pixel(3, 42), kBack);
  EXPECT_EQ(d.WatchBitmap.Pixel(48, 48), kBack);
  EXPECT_EQ(d.WatchBitmap.Pixel(49, 48), start.Pixel(49, 48));  // outside the band: the face

  EXPECT_FALSE(RenderWatch(d, 2, march5));
  // Mode 0: a second later only the seconds' units are drawn again, and
  // half a second on only the mark.
  EXPECT_TRUE(RenderWatch(d, 0, {2024, 3, 5, 14, 30, 7, 900, 3}));
  EXPECT_TRUE(SameBlock(d.WatchBitmap, 35, 19, d.DigitsBitmap, 133, 26, 6, 7));  // mark on
  Bitmap before = d.WatchBitmap;
  EXPECT_TRUE(RenderWatch(d, 0, {2024, 3, 5, 14, 30, 8, 950, 3}));
  EXPECT_EQ(Changed(before, d.WatchBitmap), (Rect{64, 30, 12, 19}));
  EXPECT_TRUE(SameBlock(d.WatchBitmap, 64, 30, d.DigitsBitmap, 12 * 8, 25, 12, 19));
  before = d.WatchBitmap;
  EXPECT_TRUE(RenderWatch(d, 0, {2024, 3, 5, 14, 30, 8, 100, 3}));
  EXPECT_EQ(Changed(before, d.WatchBitmap), (Rect{35, 19, 6, 7}));
}

}  // namespace
}  // namespace zirna
