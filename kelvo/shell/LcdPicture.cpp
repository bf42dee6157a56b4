/*
 * Keeps an RGB picture of the LCD in step with the machine's screen buffer. DrawLcd repaints the
 * whole picture when the control byte changes. Otherwise it paints only the nibbles that differ
 * from its cache, and widens the dirty rectangle of each band it touches. LcdTakeDirty hands those
 * rectangles to the window and clears them. LcdPictureReset stores the inverted control value, so
 * the next DrawLcd takes the full-repaint path.
 */
#include "kelvo/shell/LcdPicture.h"

#include <algorithm>

namespace kelvo {
namespace {

void AddDirty(common::Rect& d, const common::Rect& r) { d = common::Union(d, r); }

// Band b is text row b % 4 of controller b / 4.
void DirtyEverything(LcdPicture& picture) {
  for (int b = 0; b < kLcdDirtyBands; ++b) {
    // Band 5 is controller 1, row 1: x = 192, y = 16, a 192 × 16 rectangle.
    const int x = (b / 4) * kLcdPictureWidth / 2;
    const int y = (b % 4) * 16;
    picture.dirty[b] = {x, y, kLcdPictureWidth / 2, 16};
  }
}

void FillSquare(LcdPicture& picture, int x, int y, std::uint32_t colour) {
  // Each LCD pixel is a 2 × 2 square, so x and y are even and the pixels at x + 1 and in the row
  // below belong to the same square.
  std::uint32_t* row = &picture.pixels[static_cast<std::size_t>(y) * kLcdPictureWidth + x];
  row[0] = row[1] = colour;
  row[kLcdPictureWidth] = row[kLcdPictureWidth + 1] = colour;
}

// The nibble at screen index i: controller k, text row r, column c and half
// h (0 = upper four pixel lines). Bit b is the pixel 3 - b lines down.
void PaintNibble(LcdPicture& picture, int i, std::uint8_t nibble) {
  // A text row holds 192 nibbles (96 columns, two halves each). For i = 193: r = 1, c = 0, h = 1,
  // so x = 0 and top = 2·(8 + 4) = 24.
  const int k = i / kLcdControllerNibbles;
  const int r = (i % kLcdControllerNibbles) / 192;
  const int c = (i % 192) / 2;
  const int h = i & 1;
  const int x = 2 * (96 * k + c);
  const int top = 2 * (8 * r + 4 * h);
  AddDirty(picture.dirty[4 * k + r], {x, top, 2, 8});
  for (int b = 3; b >= 0; --b) {
    const int y = 2 * (8 * r + 4 * h + 3 - b);
    FillSquare(picture, x, y, (nibble >> b) & 1 ? kLcdBlack : kLcdWhite);
  }
}

}  // namespace

void LcdPictureReset(LcdPicture& picture, std::uint8_t lcdControl) {
  std::fill(picture.pixels.begin(), picture.pixels.end(), kLcdSilver);
  picture.lastControl = static_cast<std::uint8_t>(~lcdControl);
  picture.changed = true;
  DirtyEverything(picture);
}

void DrawLcd(LcdPicture& picture, std::uint8_t lcdControl, std::span<const std::uint8_t, kLcdScreenNibbles> screen) {
  if (lcdControl != picture.lastControl) {
    picture.changed = true;
    picture.lastControl = lcdControl;
    const bool powered = (lcdControl & 0x80) != 0;
    // An all-zero cache matches the all-white picture, so after power-up only nibbles with set
    // bits get painted.
    if (powered) picture.cache.fill(0);
    std::fill(picture.pixels.begin(), picture.pixels.end(), powered ? kLcdWhite : kLcdSilver);
    DirtyEverything(picture);
  }
  // While the display is off, the picture stays silver and the cache is left untouched.
  if ((picture.lastControl & 0x80) == 0) return;
  for (int i = 0; i < kLcdScreenNibbles; ++i) {
    const std::uint8_t nibble = screen[i] & 0x0F;
    if (nibble == picture.cache[i]) continue;
    picture.changed = true;
    picture.cache[i] = nibble;
    PaintNibble(picture, i, nibble);
  }
}

std::array<common::Rect, kLcdDirtyBands> LcdTakeDirty(LcdPicture& picture) {
  const auto bands = picture.dirty;
  picture.dirty = {};
  return bands;
}

}  // namespace kelvo
