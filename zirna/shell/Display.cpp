/*
 * Draws the LCD's character dots, indicators and segment digits, and the watch, into Bitmap
 * buffers, redrawing only what changed. Shadow copies of the last drawn bytes and digits
 * (LcdShadow, DigitShadow, watch) are compared with new input and updated with each redraw, and
 * LcdDirty is set when the LCD picture changed. DisplayLoadPictures must run first, as it sets the
 * background colour and the indicator, watch and digit sheets; DisplayStart then clears and draws
 * once, after which RenderLcd and RenderWatch are called with new memory or time.
 */
#include "zirna/shell/Display.h"

#include <algorithm>

namespace zirna {
namespace {

// Character dots: each is a 2 x 3 pixel block; cell g's dot c of row k
// (1-7) sits at (22g + 3c, 32 + 4(k - 1)).
constexpr int kCellPitch = 22;
// Worked example: cell 2, dot 4, row 3 starts at (44 + 12, 32 + 8) = (56, 40).
constexpr int kDotPitchX = 3;
constexpr int kDotPitchY = 4;
constexpr int kDotWidth = 2;
constexpr int kDotHeight = 3;
constexpr int kCharTop = 32;
// The low five bits are the five dots of one row, so this value lights a whole row.
constexpr std::uint8_t kAllDots = 0x1F;

// Watch positions in WatchBitmap and cells in "digits.bmp".
constexpr std::array<int, 4> kLargeX{2, 19, 42, 59};
constexpr int kLargeW = 17, kLargeH = 25;
constexpr std::array<int, 2> kSmallX{51, 64};
constexpr int kSmallY = 30, kSmallW = 12, kSmallH = 19, kSmallSheetY = 25;
constexpr int kMarkX = 35, kMarkY = 19, kMarkW = 6, kMarkH = 7;
constexpr int kMarkOffSheetX = 127, kMarkOnSheetX = 133, kMarkSheetY = 26;
constexpr Rect kDayBand{3, 42, 46, 7};
constexpr int kDaySheetX = 133, kDaySheetY = 35, kDayMarkSize = 7;
// Offset of the day mark, by day of the week 1 (Sunday) to 7 (Saturday).
constexpr std::array<int, 7> kDayOffsets{39, 0, 7, 13, 20, 26, 33};

constexpr int Bit(unsigned value, int bit) { return static_cast<int>(value >> bit & 1); }

constexpr int Tens(int v) { return v / 10 % 10; }
constexpr int Units(int v) { return v % 10; }
// Suppresses a leading zero: 7 gives kBlankDigit and 7, 12 gives 1 and 2.
constexpr int TensOrBlank(int v) { return Tens(v) == 0 ? kBlankDigit : Tens(v); }

}  // namespace

// ---- pixel buffers ----------------------------------------------------------

void FillRect(Bitmap& b, int x, int y, int w, int h, std::uint32_t colour) {
  // Clips to the bitmap; when nothing is left in x the function returns, and when nothing is left
  // in y the loop does not run.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, b.width), y1 = std::min(y + h, b.height);
  if (x1 <= x0) return;
  for (int py = y0; py < y1; ++py) std::fill_n(&b.Pixel(x0, py), x1 - x0, colour);
}

void CopyRect(Bitmap& dst, int dx, int dy, const Bitmap& src, int sx, int sy, int w, int h) {
  // Clip against both bitmaps; a shift of the source corner moves the target too.
  const int left = std::max({0, -sx, -dx}), top = std::max({0, -sy, -dy});
  const int right = std::min({w, src.width - sx, dst.width - dx});
  const int bottom = std::min({h, src.height - sy, dst.height - dy});
  if (right <= left) return;
  for (int y = top; y < bottom; ++y)
    std::copy_n(&src.Pixel(sx + left, sy + y), right - left, &dst.Pixel(dx + left, dy + y));
}

// ---- segment digits ---------------------------------------------------------

std::array<Tile, 4> SegmentTiles(std::uint8_t s) {
  // Each quarter tile shows the segments that touch it, and its three bits pick one of eight
  // pre-drawn variants; for example s = 0x03 gives top = 1 + 2 = 3.
  const int top = Bit(s, 0) + 2 * Bit(s, 1) + 4 * Bit(s, 5);
  const int left = Bit(s, 4) + 2 * Bit(s, 5) + 4 * Bit(s, 6);
  const int right = Bit(s, 1) + 2 * Bit(s, 2) + 4 * Bit(s, 6);
  const int bottom = Bit(s, 2) + 2 * Bit(s, 3) + 4 * Bit(s, 4);
  return {{
      {kTopTiles[top], kTopStripY, 15, 7, 0, 0},
      {kMiddleTiles[left], kMiddleStripY, 7, 7, 0, 7},
      {kMiddleTiles[right] + 7, kMiddleStripY, 8, 7, 7, 7},
      {kBottomTiles[bottom], kBottomStripY, 15, 6, 0, 14},
  }};
}

// Gathers a digit's seven segment bits, scattered over the display bytes by kDigitSegmentBits,
// into one byte with segment n in bit n.
std::uint8_t SegmentByte(std::span<const std::uint8_t> display, int digit) {
  std::uint8_t s = 0;
  for (int segment = 0; segment < 7; ++segment) {
    const DisplayBit b = kDigitSegmentBits[digit][segment];
    s = static_cast<std::uint8_t>(s | Bit(display[b.byte], b.bit) << segment);
  }
  return s;
}

void DrawSegmentDigit(DisplayState& d, int x, std::uint8_t segments) {
  for (const Tile& t : SegmentTiles(segments)) CopyRect(d.LcdBitmap, x + t.dx, t.dy, d.DigitsBitmap, t.sx, t.sy, t.w, t.h);
  d.LcdDirty = true;
}

void DrawIndicator(DisplayState& d, int x, int y, int width, int height, bool on) {
  // IndicatorBitmap shares the LCD's coordinates, so a lit indicator is copied from the same
  // rectangle; an unlit one is painted over with the background.
  if (on) CopyRect(d.LcdBitmap, x, y, d.IndicatorBitmap, x, y, width, height);
  else FillRect(d.LcdBitmap, x, y, width, height, d.LcdBackColor);
  d.LcdDirty = true;
}

// ---- the LCD ----------------------------------------------------------------

void DisplayLoadPictures(DisplayState& d, const Bitmap* face, const Bitmap* digits) {
  // The face must reach the sampled pixel; otherwise the background is white.
  const bool haveFace = face != nullptr && face->width > kLcdBackX && face->height > kLcdBackY;
  d.LcdBackColor = haveFace ? face->Pixel(kLcdBackX, kLcdBackY) | kBlack : kWhite;
  // Prefilled with the background, so a missing or small face leaves these parts blank.
  d.IndicatorBitmap = Bitmap(kIndicatorBandOnFace.w, kIndicatorBandOnFace.h, d.LcdBackColor);
  d.WatchBitmap = Bitmap(kWatchOnFace.w, kWatchOnFace.h, d.LcdBackColor);
  if (face != nullptr) {
    CopyRect(d.IndicatorBitmap, 0, 0, *face, kIndicatorBandOnFace.x, kIndicatorBandOnFace.y, kIndicatorBandOnFace.w,
             kIndicatorBandOnFace.h);
    CopyRect(d.WatchBitmap, 0, 0, *face, kWatchOnFace.x, kWatchOnFace.y, kWatchOnFace.w, kWatchOnFace.h);
  }
  d.DigitsBitmap = Bitmap(kDigitsWidth, kDigitsHeight, d.LcdBackColor);
  if (digits != nullptr) CopyRect(d.DigitsBitmap, 0, 0, *digits, 0, 0, kDigitsWidth, kDigitsHeight);
  // Forgets what was drawn from the old sheets, so the watch shadow is not compared against
  // pictures that were replaced.
  d.watch = WatchShadow{};
}

void DisplayStart(DisplayState& d, std::span<const std::uint8_t> display) {
  std::fill(d.LcdBitmap.pixels.begin(), d.LcdBitmap.pixels.end(), d.LcdBackColor);
  d.LcdShadow.fill(0xFF);
  d.DigitShadow.fill(0xFF);
  // Drawn once now: a byte that the processor writes later is then compared
  // with what is really on the picture, also when it happens to be 0xFF.
  RenderLcd(d, display);
  d.LcdDirty = true;
}

void RenderLcd(DisplayState& d, std::span<const std::uint8_t> display) {
  const std::uint8_t cursor = display[kCursorByte];
  // The low nibble names the cursor's cell; -1 matches no cell, so in the other phase the real
  // characters show.
  const int cursorCell = d.CursorPhase ? (cursor & 0x0F) : -1;
  // With bit 4 set only row 7 is lit (underline); with it clear every row is lit (block).
  const std::uint8_t cursorRows = (cursor & 0x10) ? 0 : kAllDots;  // block or underline
  for (int g = 0; g < kCells; ++g) {
    for (int k = 1; k <= 7; ++k) {
      // Each cell owns 8 bytes, rows 1 to 7 at 8g + 1 to 8g + 7; cell 3's row 1 is byte 25.
      const std::size_t at = static_cast<std::size_t>(8 * g + k);
      std::uint8_t r = display[at];
      if (g == cursorCell) r = k == 7 ? kAllDots : cursorRows;
      // The shadow holds the row as drawn, cursor included, so a cursor phase change redraws
      // exactly the rows it alters.
      if (r == d.LcdShadow[at]) continue;
      d.LcdShadow[at] = r;
      d.LcdDirty = true;
      for (int c = 0; c < 5; ++c)
        FillRect(d.LcdBitmap, kCellPitch * g + kDotPitchX * c, kCharTop + kDotPitchY * (k - 1), kDotWidth, kDotHeight,
                 Bit(r, c) ? kBlack : d.LcdBackColor);
    }
  }
  // Indicator bytes are compared whole; a change redraws every indicator in that byte.
  for (const std::uint8_t at : kIndicatorBytes) {
    if (display[at] == d.LcdShadow[at]) continue;
    d.LcdShadow[at] = display[at];
    for (const Indicator& i : kIndicators)
      if (i.byte == at) DrawIndicator(d, i.rect.x, i.rect.y, i.rect.w, i.rect.h, Bit(display[at], i.bit) != 0);
  }
  for (int digit = 0; digit < kDigits; ++digit) {
    const std::uint8_t s = SegmentByte(display, digit);
    if (s == d.DigitShadow[digit]) continue;
    d.DigitShadow[digit] = s;
    DrawSegmentDigit(d, kDigitX[digit], s);
  }
}

// ---- the watch --------------------------------------------------------------

WatchFace WatchFaceFor(int watchMode, const WatchTime& t) {
  WatchFace f;
  if (watchMode == 2) {
    // Date mode example: day 5, month 3, year 2024 shows blank 5 blank 3 large and 2 4 small.
    f.large = {TensOrBlank(t.day), Units(t.day), TensOrBlank(t.month), Units(t.month)};
    f.small = {Tens(t.year % 100), Units(t.year % 100)};
  } else {
    f.large = {TensOrBlank(t.hour), Units(t.hour), Tens(t.minute), Units(t.minute)};
    // Mode 0 shows seconds in the small digits; other modes that get here show the month.
    f.small = watchMode == 0 ? std::array<int, 2>{Tens(t.second), Units(t.second)}
                             : std::array<int, 2>{TensOrBlank(t.month), Units(t.month)};
  }
  // The mark is always lit in mode 1, lit in mode 0 only after the first 500 ms of each second,
  // and otherwise off.
  f.mark = watchMode == 1 || (watchMode == 0 && t.millisecond > 500);
  // Clamping makes 0 act as Sunday and 9 as Saturday, so the index stays within the seven offsets.
  f.dayOffset = kDayOffsets[static_cast<std::size_t>(std::clamp(t.dayOfWeek, 1, 7) - 1)];
  return f;
}

bool RenderWatch(DisplayState& d, int watchMode, const WatchTime& t) {
  // A mode that is not shown draws nothing and reports no change.
  if (!WatchModeShown(watchMode)) return false;
  const WatchFace f = WatchFaceFor(watchMode, t);
  WatchShadow& last = d.watch;
  bool drew = false;
  for (std::size_t i = 0; i < f.large.size(); ++i) {
    if (f.large[i] == last.large[i]) continue;
    last.large[i] = f.large[i];
    CopyRect(d.WatchBitmap, kLargeX[i], 0, d.DigitsBitmap, kLargeW * f.large[i], 0, kLargeW, kLargeH);
    drew = true;
  }
  for (std::size_t i = 0; i < f.small.size(); ++i) {
    if (f.small[i] == last.small[i]) continue;
    last.small[i] = f.small[i];
    CopyRect(d.WatchBitmap, kSmallX[i], kSmallY, d.DigitsBitmap, kSmallW * f.small[i], kSmallSheetY, kSmallW, kSmallH);
    drew = true;
  }
  // The shadow keeps the mark as an int, so the bool is converted before comparing.
  if (static_cast<int>(f.mark) != last.mark) {
    last.mark = f.mark;
    CopyRect(d.WatchBitmap, kMarkX, kMarkY, d.DigitsBitmap, f.mark ? kMarkOnSheetX : kMarkOffSheetX, kMarkSheetY,
             kMarkW, kMarkH);
    drew = true;
  }
  if (f.dayOffset != last.day) {
    last.day = f.dayOffset;
    // The band is cleared first so the previous day's mark disappears; the same offset is used in
    // the sheet and the band, so the mark lands over its day.
    FillRect(d.WatchBitmap, kDayBand.x, kDayBand.y, kDayBand.w, kDayBand.h, d.LcdBackColor);
    CopyRect(d.WatchBitmap, kDayBand.x + f.dayOffset, kDayBand.y, d.DigitsBitmap, kDaySheetX + f.dayOffset, kDaySheetY,
             kDayMarkSize, kDayMarkSize);
    drew = true;
  }
  return drew;
}

}  // namespace zirna
