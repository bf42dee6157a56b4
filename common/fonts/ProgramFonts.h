// The fonts of the desktop programs. DejaVu Sans (the windows and dialogs)
// and DejaVu Sans Mono (the debuggers' text grids and other fixed-pitch
// text) are compiled into the programs, so every machine draws the same
// text with the same metrics, whatever fonts it has installed and whatever
// its font configuration calls "monospace" or "sans-serif".
#pragma once

#include <QFont>

namespace common::fonts {

inline constexpr char kWindowFamily[] = "DejaVu Sans";
inline constexpr char kFixedFamily[] = "DejaVu Sans Mono";

// The pixel size of the programs' window and dialog text.
inline constexpr int kWindowPixelSize = 12;

// Registers the compiled-in fonts with Qt's font database; later calls do
// nothing. Needs the application object. False when a font could not be
// registered (the programs then fall back on the system's fonts).
bool RegisterProgramFonts();

// Registers the fonts and makes DejaVu Sans at kWindowPixelSize the font of
// every window and dialog. Called once at program start, right after the
// application object is made (and so by the GUI tests).
void UseProgramFonts();

// The compiled-in fonts at a pixel size (registering them first). Should a
// family be missing, the fixed font still asks for a fixed-pitch one.
QFont WindowFont(int pixelSize);
QFont FixedFont(int pixelSize);

}  // namespace common::fonts
