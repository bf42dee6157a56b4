// The FX-870P's LCD: 192 x 32 pixels driven by two identical controllers,
// each owning 96 columns. The processor talks to the pair through a control
// byte (`LcdControl`) and single-nibble transfers (`LcdAccess`), two per byte,
// low nibble first.
//
// Display RAM layout (per controller, one nibble per byte): nibble address
// a = row * 192 + n, row 0-3 is a text row of 8 pixel lines; nibbles 2c and
// 2c + 1 are column c. The even nibble holds the upper four pixel lines, the
// odd one the lower four; bit 3 is the topmost pixel; a set bit is dark.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

namespace kelvo {

inline constexpr int kLcdControllerNibbles = 768;
inline constexpr int kLcdScreenNibbles = 2 * kLcdControllerNibbles;
inline constexpr int kLcdGlyphCount = 256;
inline constexpr int kLcdGlyphNibbles = 16;
// Size of "charset.bin": 256 glyphs of 8 column bytes (bit 7 = top pixel).
inline constexpr int kCharsetFileBytes = kLcdGlyphCount * 8;

// One hardware cursor per controller.
struct LcdCursor {
  std::array<std::uint8_t, 16> pattern{};  // nibbles
  int patternStart = 0;                    // 0-15
  int halfOffset = 0;                      // 0 or 96
  int x = 0;                               // column offset, 0-127
  int rowOffset = 0;                       // 0, 192, 384 or 576

  friend bool operator==(const LcdCursor&, const LcdCursor&) = default;
};

constexpr std::array<std::uint8_t, kLcdGlyphCount * kLcdGlyphNibbles> LcdSolidGlyphs() {
  std::array<std::uint8_t, kLcdGlyphCount * kLcdGlyphNibbles> g{};
  for (auto& n : g) n = 0x0F;
  return g;
}

struct Lcd {
  // Bit 7 enable (0: every nibble resets the pair), bit 6 with bit 7 runs the
  // controllers' timer, bits 1-2 chip selects, bit 0 command (1) / data (0).
  std::uint8_t LcdControl = 0;
  std::array<std::array<std::uint8_t, kLcdControllerNibbles>, 2> ram{};
  std::array<std::uint8_t, 6> commandBuffer{};
  // Low bits: command nibbles stored since LcdBeginTransfer (0-6); bit 3:
  // character-code phase of the glyph commands.
  unsigned nibbleCounter = 0;
  std::uint32_t address = 0;  // nibble address pointer
  std::uint8_t latch = 0;     // glyph code being assembled
  bool DisplayOn = false;
  int GlyphWidth = 8;              // 5-8 columns per glyph write / cursor
  std::uint8_t CursorMode = 0;     // bit 0 shown, bits 1-3 combine operation
  int LcdTimerPeriod = 8192;       // processor cycles between timer toggles
  std::array<LcdCursor, 2> cursors{};
  // 256 glyphs x 16 nibbles, shared by both controllers. Nibbles 2i and 2i+1
  // are column i of the 8 x 8 cell in display-RAM column format. Glyphs
  // 0xFC-0xFF can be redefined by the processor. Until a character set is
  // loaded every glyph is a solid block (as for a missing file).
  std::array<std::uint8_t, kLcdGlyphCount * kLcdGlyphNibbles> glyphs = LcdSolidGlyphs();
  // Built by LcdRender, same layout as the display RAM (controller 0 first).
  std::array<std::uint8_t, kLcdScreenNibbles> screen{};

  friend bool operator==(const Lcd&, const Lcd&) = default;
};

// One 4-bit transfer (only the low four bits of nibble count). Returns the
// addressed display nibble for a data-phase read, 0x0F in every other case.
std::uint8_t LcdAccess(Lcd& lcd, std::uint8_t nibble);
// Starts a new command: the processor calls it before the first nibble of
// every LCD transfer instruction.
void LcdBeginTransfer(Lcd& lcd);
// Clears both display RAMs, the command state and both cursors; keeps the
// glyph table and LcdControl.
void LcdReset(Lcd& lcd);
// Builds lcd.screen from the display RAM and the cursors.
void LcdRender(Lcd& lcd);

// Fills the glyph table from the bytes of a "charset.bin" image; bytes
// beyond the given ones read as 0xFF (solid blocks).
void LcdSetCharset(Lcd& lcd, std::span<const std::uint8_t> fileBytes);
// Loads "charset.bin" (or any file of that layout). True when all 2048 bytes
// were read; otherwise the missing glyphs are solid blocks and the caller
// shows "Failed to load the file charset.bin".
bool LcdLoadCharset(Lcd& lcd, const std::filesystem::path& path);

}  // namespace kelvo
