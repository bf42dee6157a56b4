// The picture of the LCD as the main window shows it: 192 x 32 LCD pixels,
// each drawn as a 2 x 2 square, black on white while the display is powered
// (LcdControl bit 7) and plain silver while it is not. Drawing is
// incremental: only screen-buffer nibbles that changed since the last draw
// are painted. The desktop program and the command-line tool wrap the pixel
// buffer in an image of their toolkit.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/rect.h"
#include "kelvo/core/Lcd.h"

namespace kelvo {

inline constexpr int kLcdPictureWidth = 384;
inline constexpr int kLcdPictureHeight = 64;
// Colours as 0xAARRGGBB, always opaque (the layout of a 32-bit RGB image).
inline constexpr std::uint32_t kLcdWhite = 0xFFFFFFFF;
inline constexpr std::uint32_t kLcdBlack = 0xFF000000;
inline constexpr std::uint32_t kLcdSilver = 0xFFC0C0C0;

// Controllers x text rows.
inline constexpr int kLcdDirtyBands = 8;

struct LcdPicture {
  // Row-major, kLcdPictureWidth pixels per row.
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kLcdPictureWidth * kLcdPictureHeight, kLcdSilver);
  // LcdControl as last drawn and the screen buffer as last painted.
  std::uint8_t lastControl = 0;
  std::array<std::uint8_t, kLcdScreenNibbles> cache{};
  // The picture differs from what the window shows; the window clears it
  // after it has shown the picture.
  bool changed = false;
  // The pixels painted since the window last took them (LcdTakeDirty), so
  // that it redraws only those parts of the screen: one rectangle per text
  // row of each controller (a band of 192 x 16 picture pixels), so that a
  // clock on one row and a cursor on another stay two small rectangles.
  std::array<common::Rect, kLcdDirtyBands> dirty{};
};

// Prepares the picture when the window is shown: plain silver, and a last
// drawn control value that differs from the current one, so that the next
// DrawLcd repaints everything.
void LcdPictureReset(LcdPicture& picture, std::uint8_t lcdControl);

// Paints the screen buffer into the picture, only what changed.
void DrawLcd(LcdPicture& picture, std::uint8_t lcdControl, std::span<const std::uint8_t, kLcdScreenNibbles> screen);

// Returns the rectangles painted since the previous call (empty ones
// included) and empties them.
std::array<common::Rect, kLcdDirtyBands> LcdTakeDirty(LcdPicture& picture);

inline std::uint32_t LcdPixel(const LcdPicture& picture, int x, int y) {
  return picture.pixels[static_cast<std::size_t>(y) * kLcdPictureWidth + x];
}

}  // namespace kelvo
