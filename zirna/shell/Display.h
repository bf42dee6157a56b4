// The machine's liquid-crystal display and the front panel's watch, drawn
// into plain pixel buffers (no toolkit here: the desktop program and the
// command-line tool wrap the buffers in images of their own).
//
// The display has a line of twelve 5 x 7 dot characters with a blinking
// cursor, twenty indicator symbols and four seven-segment digits. The
// processor writes them through the display registers at 0x0080-0x00FF
// (DisplayMemory, byte i at address 0x0080 + i); group g = 0..11 is the
// eight bytes from 0x0080 + 8g:
//   bytes 1-7   the rows of character cell g, top to bottom; bit 0 the
//               leftmost dot, bit 4 the rightmost
//   byte 0      indicator bits (groups 0-5, 10, 11) and segment bits of the
//               digits (groups 6-11), see kIndicators and kDigitSegmentBits
//   0x00E0      the cursor: bits 0-3 its cell (12-15 none), bit 4 set for an
//               underline, clear for a block
//
// The watch shows the PC's clock and has nothing to do with the processor.
//
// Both renderers draw only what changed since they last drew: RenderLcd
// keeps the bytes it drew last (LcdShadow, DigitShadow), RenderWatch what
// it drew at every position.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/rect.h"
#include "zirna/core/Def.h"

namespace zirna {

// ---- pixel buffers ----------------------------------------------------------

// Colours are 0xFFRRGGBB, always opaque: the layout of a 32-bit RGB image.
inline constexpr std::uint32_t kBlack = 0xFF000000;
inline constexpr std::uint32_t kWhite = 0xFFFFFFFF;

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // row-major

  Bitmap() = default;
  Bitmap(int w, int h, std::uint32_t fill = kWhite)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}
  const std::uint32_t& Pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint32_t& Pixel(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Fills the part of the rectangle that lies inside the bitmap.
void FillRect(Bitmap& b, int x, int y, int w, int h, std::uint32_t colour);
// Copies the w x h block of src at (sx, sy) to dst at (dx, dy); pixels that
// fall outside either bitmap are left out.
void CopyRect(Bitmap& dst, int dx, int dy, const Bitmap& src, int sx, int sy, int w, int h);

// ---- where things are -------------------------------------------------------

using common::Rect;

// Places on the main window (745 x 700, "face.bmp" at (0, 0)).
inline constexpr int kFaceWidth = 745;
inline constexpr int kFaceHeight = 700;
inline constexpr Rect kLcdOnFace{70, 110, 257, 60};
inline constexpr Rect kIndicatorBandOnFace{70, 110, 257, 23};  // every indicator lit
inline constexpr Rect kWatchOnFace{255, 237, 77, 51};
inline constexpr int kLcdBackX = 68;  // the face pixel giving the LCD background colour
inline constexpr int kLcdBackY = 108;
// "digits.bmp", the sprite sheet of watch digits, marks and segment tiles.
inline constexpr int kDigitsWidth = 187;
inline constexpr int kDigitsHeight = 64;

inline constexpr int kCells = 12;
inline constexpr std::uint32_t kShadowBytes = 96;  // DisplayMemory 0x00-0x5F
inline constexpr std::uint8_t kCursorByte = 0x60;  // address 0x00E0

// One indicator: its display byte (offset into DisplayMemory), bit, and
// rectangle in the LCD picture.
struct Indicator {
  std::uint8_t byte, bit;
  Rect rect;
};
inline constexpr std::array<Indicator, 20> kIndicators{{
    {0x00, 0, {2, 10, 12, 12}},   {0x00, 1, {3, 0, 15, 11}},    {0x08, 1, {19, 8, 8, 7}},
    {0x08, 2, {19, 15, 8, 7}},    {0x08, 3, {31, 11, 21, 11}},  {0x08, 4, {34, 0, 14, 11}},
    {0x10, 1, {55, 0, 15, 11}},   {0x10, 2, {55, 11, 15, 11}},  {0x10, 3, {72, 0, 15, 12}},
    {0x10, 4, {72, 11, 15, 11}},  {0x18, 3, {90, 0, 22, 11}},   {0x18, 4, {90, 11, 22, 12}},
    {0x20, 3, {114, 0, 9, 10}},   {0x20, 4, {114, 10, 9, 10}},  {0x28, 1, {125, 0, 10, 10}},
    {0x28, 2, {125, 10, 10, 10}}, {0x28, 3, {138, 0, 10, 10}},  {0x28, 4, {138, 10, 10, 10}},
    {0x50, 1, {209, 3, 9, 20}},   {0x58, 4, {241, 0, 15, 11}},
}};
// The indicator bytes in the order RenderLcd visits them.
inline constexpr std::array<std::uint8_t, 8> kIndicatorBytes{0x00, 0x08, 0x10, 0x18, 0x20, 0x28, 0x50, 0x58};

// Seven-segment digits. A segment byte has bit 0 the top segment, 1 upper
// right, 2 lower right, 3 bottom, 4 lower left, 5 upper left, 6 middle.
struct DisplayBit {
  std::uint8_t byte, bit;
};
inline constexpr int kDigits = 4;
inline constexpr std::array<int, kDigits> kDigitX{153, 172, 191, 219};
// kDigitSegmentBits[digit][segment]: the display bit lighting that segment.
inline constexpr std::array<std::array<DisplayBit, 7>, kDigits> kDigitSegmentBits{{
    {{{0x38, 1}, {0x38, 0}, {0x30, 4}, {0x30, 3}, {0x30, 2}, {0x30, 0}, {0x30, 1}}},
    {{{0x40, 3}, {0x40, 2}, {0x40, 1}, {0x40, 0}, {0x38, 4}, {0x38, 2}, {0x38, 3}}},
    {{{0x50, 0}, {0x48, 4}, {0x48, 3}, {0x48, 2}, {0x48, 1}, {0x40, 4}, {0x48, 0}}},
    {{{0x58, 3}, {0x58, 2}, {0x58, 1}, {0x58, 0}, {0x50, 4}, {0x50, 2}, {0x50, 3}}},
}};

// x offsets of the seven-segment tiles in the strips of "digits.bmp",
// indexed by the three segments a tile covers (index 0 none lit, 7 all).
inline constexpr std::array<int, 8> kTopTiles{105, 75, 45, 15, 90, 60, 30, 0};
inline constexpr std::array<int, 8> kMiddleTiles{165, 135, 150, 120, 75, 15, 60, 0};
inline constexpr std::array<int, 8> kBottomTiles{105, 90, 75, 60, 45, 30, 15, 0};
inline constexpr int kTopStripY = 44;
inline constexpr int kMiddleStripY = 51;
inline constexpr int kBottomStripY = 58;

// One tile of a digit: the block of "digits.bmp" at (sx, sy), w x h, drawn at
// (dx, dy) relative to the digit's corner.
struct Tile {
  int sx, sy, w, h, dx, dy;
  friend bool operator==(const Tile&, const Tile&) = default;
};
// The four tiles of a segment byte: top, middle left, middle right, bottom.
std::array<Tile, 4> SegmentTiles(std::uint8_t segments);

// The segment byte of digit 0-3 gathered from the display bits.
std::uint8_t SegmentByte(std::span<const std::uint8_t> display, int digit);

// ---- the drawing state ------------------------------------------------------

// What the watch drew last at each position; -1 is "nothing yet". The mark
// too is drawn at the first call, whatever "face.bmp" shows there.
struct WatchShadow {
  std::array<int, 4> large{-1, -1, -1, -1};
  std::array<int, 2> small{-1, -1};
  int mark = -1;
  int day = -1;
};

struct DisplayState {
  Bitmap LcdBitmap{kLcdOnFace.w, kLcdOnFace.h};
  Bitmap IndicatorBitmap{kIndicatorBandOnFace.w, kIndicatorBandOnFace.h};
  Bitmap WatchBitmap{kWatchOnFace.w, kWatchOnFace.h};
  Bitmap DigitsBitmap{kDigitsWidth, kDigitsHeight};
  std::array<std::uint8_t, kShadowBytes> LcdShadow{};  // DisplayMemory 0x00-0x5F as last drawn
  std::array<std::uint8_t, kDigits> DigitShadow{};    // segment bytes as last drawn
  bool LcdDirty = false;
  std::uint32_t LcdBackColor = kWhite;
  bool CursorPhase = false;
  WatchShadow watch;
};

// Takes the pictures the window is drawn from: the indicator band, the watch
// and the LCD background colour from face (null: missing; then the band and
// the watch are blank and the background white), and the sprite sheet
// (null: missing, blank). Pictures of other sizes are used as far as they go.
void DisplayLoadPictures(DisplayState& d, const Bitmap* face, const Bitmap* digits);

// Showing the window: the LCD picture blank, every shadow "never drawn",
// then a first RenderLcd of the display memory (which the caller has just
// cleared), so everything is drawn once before the processor writes.
void DisplayStart(DisplayState& d, std::span<const std::uint8_t> display);

// Brings LcdBitmap up to date with the display memory and CursorPhase; sets
// LcdDirty when it drew anything.
void RenderLcd(DisplayState& d, std::span<const std::uint8_t> display);
// Copies the rectangle of IndicatorBitmap to LcdBitmap (on) or fills it
// with LcdBackColor (off). Sets LcdDirty.
void DrawIndicator(DisplayState& d, int x, int y, int width, int height, bool on);
// Draws the digit's four tiles at x. Sets LcdDirty.
void DrawSegmentDigit(DisplayState& d, int x, std::uint8_t segments);
// The cursor timer: inverts CursorPhase.
inline void OnCursorTimer(DisplayState& d) { d.CursorPhase = !d.CursorPhase; }

// ---- the watch --------------------------------------------------------------

// The PC's local date and time.
struct WatchTime {
  int year = 2000, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int dayOfWeek = 7;  // 1 = Sunday ... 7 = Saturday
};

inline constexpr int kBlankDigit = 10;
// What the watch shows: digit cells 0-9 or kBlankDigit, the mark, and the
// day mark's offset (0 for Monday ... 39 for Sunday).
struct WatchFace {
  std::array<int, 4> large{};
  std::array<int, 2> small{};
  bool mark = false;
  int dayOffset = 0;
  friend bool operator==(const WatchFace&, const WatchFace&) = default;
};
// WatchMode 0: hh:mm and seconds, the mark blinking; 1: hh:mm and the month,
// the mark on; 2: day, month and year, the mark off.
WatchFace WatchFaceFor(int watchMode, const WatchTime& t);
inline constexpr bool WatchModeShown(int watchMode) { return watchMode >= 0 && watchMode <= 2; }

// Brings WatchBitmap up to date with the clock; true when it drew anything.
// A mode other than 0, 1 or 2 draws nothing.
bool RenderWatch(DisplayState& d, int watchMode, const WatchTime& t);

}  // namespace zirna
