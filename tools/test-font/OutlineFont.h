// A TrueType font drawn from one of our pixel fonts: every run of dots in a
// glyph row becomes a rectangle. The GUI tests run the desktop programs
// under a font configuration whose only font, and so whose "monospace" and
// "sans-serif", is such a font with tall lines and wide cells, to show that
// the programs draw with the fonts they carry.
#pragma once

#include <string>

#include "tools/pixel/PixelFont.h"

namespace art {

// In font units. The glyphs stand on the baseline, one dot a square.
struct OutlineMetrics {
  int unitsPerEm = 1000;
  int advance = 700;    // every glyph: a fixed-pitch font
  int ascender = 1150;  // above the baseline
  int descender = 350;  // below the baseline (positive)
  int dot = 100;
  int leftBearing = 100;
};

// The bytes of a TrueType file with the printable ASCII characters (0x20 to
// 0x7E) of the pixel font, named `family` (style "Regular").
std::string OutlineFontFile(const PixelFont& font, const std::string& family, const OutlineMetrics& metrics);

}  // namespace art
