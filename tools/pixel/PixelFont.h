// Hand-drawn bitmap fonts for the skin and font generators. Every glyph is
// typed in as a little picture ("#" ink, "." paper) in PixelFont.cpp, so the
// output is the same on every machine and owes nothing to system fonts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace art {

struct PixelFont {
  int width = 0;
  int height = 0;
  // Rows from top to bottom; bit 0 of a row is the leftmost dot.
  std::map<char32_t, std::vector<std::uint8_t>> glyphs;

  const std::vector<std::uint8_t>* Find(char32_t code) const;
  bool Dot(char32_t code, int x, int y) const;
};

// Parses a glyph sheet: blocks that start with a header line
//   @ 0x41            glyphs of consecutive codes from 0x41, or
//   @ 0x2190 0x21E4   one code per glyph,
// followed by `height` picture lines, each holding one row of every glyph of
// the block ("#" ink, "." paper, `width` characters) separated by blanks.
// Empty lines are skipped. On a malformed sheet the error text is set and
// the glyphs read so far are returned.
PixelFont ParseGlyphSheet(int width, int height, std::string_view sheet, std::string* error);

// 5 x 7: printable ASCII, the Cyrillic capitals, arrows and a few symbols.
const PixelFont& Font5x7();
// 3 x 5: capital Latin letters and digits, for tiny legends.
const PixelFont& Font3x5();

}  // namespace art
