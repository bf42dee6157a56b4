#include "kelvo/core/Lcd.h"

#include <algorithm>

#include "common/file_io.h"

namespace kelvo {
namespace {

// Processor cycles between two toggles of the controllers' timer, chosen by
// the parameter of command 13.
constexpr std::array<int, 16> kTimerPeriods = {8192, 4,    8,    16,   32,   64,   128,  256,
                                               512,  1024, 2048, 2048, 4096, 4096, 4096, 4096};

// Lays a value over a target nibble; the result keeps only four bits.
std::uint8_t LcdCombine(std::uint8_t target, std::uint8_t value, int operation) {
  unsigned r = target;
  switch (operation & 7) {
    case 0: r = value & ~target; break;
    case 1: r = target ^ value; break;
    case 2: r = 0; break;
    case 3: r = target & ~value; break;
    case 4: r = value; break;
    case 5: r = target | value; break;
    case 6: r = 0; break;
    case 7: break;
  }
  return static_cast<std::uint8_t>(r & 0x0F);
}

// The parts of the command buffer every data command uses.
int Controller(const Lcd& lcd) { return lcd.commandBuffer[1] & 1; }
int Operation(const Lcd& lcd) { return lcd.commandBuffer[1] >> 1; }
LcdCursor& Cursor(Lcd& lcd) { return lcd.cursors[Controller(lcd)]; }
std::uint8_t* Glyph(Lcd& lcd, int code) { return &lcd.glyphs[code * kLcdGlyphNibbles]; }

// ---- Command phase: effect of the nibble v that brought the counter to n.

using CommandEffect = void (*)(Lcd&, unsigned n, std::uint8_t v);

void CmdNone(Lcd&, unsigned, std::uint8_t) {}

// Commands 1-3: the nibble address of the following data transfers. The
// column field folds 96-127 onto 64-95; bit 3 of its second nibble selects
// the upper 96 nibbles of the row.
void CmdAddress(Lcd& lcd, unsigned n, std::uint8_t v) {
  if (n == 3) {
    lcd.address = v;
  } else if (n == 4) {
    lcd.address += (v & 7u) * 16;
    if (lcd.address >= 96) lcd.address -= 32;
    if (v & 8) lcd.address += 96;
  } else if (n == 5) {
    lcd.address += (v & 3u) * 192;
  }
}

void CmdDisplay(Lcd& lcd, unsigned n, std::uint8_t v) {
  if (n == 2) lcd.DisplayOn = (v & 1) != 0;
}

void CmdCursorPattern(Lcd& lcd, unsigned n, std::uint8_t v) {
  lcd.address = 0;
  if (n == 3) Cursor(lcd).patternStart = v;
}

void CmdGlyphWidth(Lcd& lcd, unsigned n, std::uint8_t v) {
  if (n == 2) lcd.GlyphWidth = 8 - (v & 3);
}

void CmdCursorMode(Lcd& lcd, unsigned n, std::uint8_t v) {
  if (n == 2) lcd.CursorMode = v;
}

void CmdDefineGlyph(Lcd& lcd, unsigned, std::uint8_t) { lcd.address = 0; }

void CmdTimer(Lcd& lcd, unsigned n, std::uint8_t v) {
  if (n == 2) lcd.LcdTimerPeriod = kTimerPeriods[v];
}

void CmdCursorPosition(Lcd& lcd, unsigned n, std::uint8_t v) {
  LcdCursor& c = Cursor(lcd);
  if (n == 3) {
    c.x = v;
  } else if (n == 4) {
    c.x += (v & 7) * 16;
    c.halfOffset = (v & 8) ? 96 : 0;
  } else if (n == 5) {
    c.rowOffset = (v & 3) * 192;
  }
}

constexpr std::array<CommandEffect, 16> kCommandPhase = {
    CmdNone,          CmdAddress,       CmdAddress,    CmdAddress,     CmdDisplay, CmdNone,
    CmdCursorPattern, CmdCursorPattern, CmdGlyphWidth, CmdCursorMode,  CmdNone,    CmdDefineGlyph,
    CmdNone,          CmdTimer,         CmdCursorPosition, CmdNone};

// ---- Data phase: effect of one data nibble v; returns the nibble read.

using DataEffect = std::uint8_t (*)(Lcd&, std::uint8_t v);

std::uint8_t DataNone(Lcd&, std::uint8_t) { return 0x0F; }

std::uint8_t DataRead(Lcd& lcd, std::uint8_t) {
  lcd.address %= kLcdControllerNibbles;
  std::uint8_t result = 0x0F;
  if (Operation(lcd) == 7) result = lcd.ram[Controller(lcd)][lcd.address];
  lcd.address += 1;
  return result;
}

// The processor's low nibble (sent first) lands in the odd nibble of the
// pair: a byte written through command 2 has its nibbles exchanged.
std::uint8_t DataWrite(Lcd& lcd, std::uint8_t v) {
  lcd.address %= kLcdControllerNibbles;
  std::uint8_t& cell = lcd.ram[Controller(lcd)][lcd.address ^ 1];
  cell = LcdCombine(cell, v, Operation(lcd));
  lcd.address += 1;
  return 0x0F;
}

// Glyph codes arrive high nibble first. Returns true on the nibble that
// completed a code; toggles the code phase either way.
bool TakeGlyphCodeNibble(Lcd& lcd, std::uint8_t v) {
  const bool second = (lcd.nibbleCounter & 8) != 0;
  lcd.latch = second ? static_cast<std::uint8_t>(lcd.latch * 16 + v) : v;
  lcd.nibbleCounter ^= 8;
  return second;
}

// Draws a glyph at the address; wraps only at the end of the controller.
std::uint8_t DataGlyph(Lcd& lcd, std::uint8_t v) {
  if (!TakeGlyphCodeNibble(lcd, v)) return 0x0F;
  const std::uint8_t* glyph = Glyph(lcd, lcd.latch);
  auto& ram = lcd.ram[Controller(lcd)];
  for (int j = 0; j < 2 * lcd.GlyphWidth; ++j) {
    lcd.address %= kLcdControllerNibbles;
    ram[lcd.address] = LcdCombine(ram[lcd.address], glyph[j], Operation(lcd));
    lcd.address += 1;
  }
  return 0x0F;
}

std::uint8_t DataCursorPattern(Lcd& lcd, std::uint8_t v) {
  lcd.address &= 15;
  Cursor(lcd).pattern[lcd.address ^ 1] = v;
  lcd.address += 1;
  return 0x0F;
}

std::uint8_t DataCursorFromGlyph(Lcd& lcd, std::uint8_t v) {
  if (TakeGlyphCodeNibble(lcd, v)) {
    const std::uint8_t* glyph = Glyph(lcd, lcd.latch);
    std::copy(glyph, glyph + kLcdGlyphNibbles, Cursor(lcd).pattern.begin());
  }
  return 0x0F;
}

std::uint8_t DataDefineGlyph(Lcd& lcd, std::uint8_t v) {
  Glyph(lcd, 0xFC + (lcd.commandBuffer[2] & 3))[(lcd.address & 15) ^ 1] = v;
  lcd.address += 1;
  return 0x0F;
}

constexpr std::array<DataEffect, 16> kDataPhase = {
    DataNone, DataRead,          DataWrite,           DataGlyph, DataNone,        DataNone, DataCursorPattern,
    DataCursorFromGlyph, DataNone, DataNone,          DataNone,  DataDefineGlyph, DataNone, DataNone,
    DataNone, DataNone};

}  // namespace

std::uint8_t LcdAccess(Lcd& lcd, std::uint8_t nibble) {
  const std::uint8_t v = nibble & 0x0F;
  if ((lcd.LcdControl & 0x80) == 0) {
    LcdReset(lcd);
    return 0x0F;
  }
  if ((lcd.LcdControl & 0x06) == 0) return 0x0F;
  if (lcd.LcdControl & 0x01) {
    if (lcd.nibbleCounter < 6) lcd.commandBuffer[lcd.nibbleCounter++] = v;
    kCommandPhase[lcd.commandBuffer[0]](lcd, lcd.nibbleCounter, v);
    return 0x0F;
  }
  return kDataPhase[lcd.commandBuffer[0]](lcd, v);
}

void LcdBeginTransfer(Lcd& lcd) { lcd.nibbleCounter = 0; }

void LcdReset(Lcd& lcd) {
  for (auto& half : lcd.ram) half.fill(0);
  lcd.commandBuffer.fill(0);
  lcd.nibbleCounter = 0;
  lcd.address = 0;
  lcd.latch = 0;
  lcd.LcdTimerPeriod = kTimerPeriods[0];
  lcd.GlyphWidth = 8;
  lcd.DisplayOn = false;
  lcd.cursors = {};
  lcd.CursorMode = 0;
}

void LcdRender(Lcd& lcd) {
  if (!lcd.DisplayOn) {
    lcd.screen.fill(0);
    return;
  }
  std::copy(lcd.ram[0].begin(), lcd.ram[0].end(), lcd.screen.begin());
  std::copy(lcd.ram[1].begin(), lcd.ram[1].end(), lcd.screen.begin() + kLcdControllerNibbles);
  if ((lcd.CursorMode & 1) == 0) return;
  // The cursor is laid over the copy only, clipped at the controller's last
  // column.
  for (int k = 0; k < 2; ++k) {
    const LcdCursor& c = lcd.cursors[k];
    const int base = k * kLcdControllerNibbles + c.rowOffset + c.halfOffset + c.x;
    for (int j = 0; j < 2 * lcd.GlyphWidth && c.x + j <= 95; ++j) {
      std::uint8_t& cell = lcd.screen[base + j];
      cell = LcdCombine(cell, c.pattern[(c.patternStart - c.x + j) & 15], lcd.CursorMode >> 1);
    }
  }
}

void LcdSetCharset(Lcd& lcd, std::span<const std::uint8_t> fileBytes) {
  for (int k = 0; k < kCharsetFileBytes; ++k) {
    const std::uint8_t b = k < static_cast<int>(fileBytes.size()) ? fileBytes[k] : 0xFF;
    lcd.glyphs[2 * k] = b >> 4;
    lcd.glyphs[2 * k + 1] = b & 0x0F;
  }
}

bool LcdLoadCharset(Lcd& lcd, const std::filesystem::path& path) {
  const common::FileLoad f = common::LoadFile(path, kCharsetFileBytes);
  LcdSetCharset(lcd, f.bytes);
  return f.ok() && f.bytes.size() == static_cast<std::size_t>(kCharsetFileBytes);
}

}  // namespace kelvo
