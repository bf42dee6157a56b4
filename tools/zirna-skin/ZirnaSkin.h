// Zirna's front panel ("face.bmp"), its sprite sheet of watch digits, marks
// and seven-segment tiles ("digits.bmp"), and the 5 x 7 character font of
// the demo firmware, all drawn here from scratch.
#pragma once

#include <QImage>

#include <array>
#include <filesystem>
#include <string>

#include "tools/pixel/Raster.h"
#include "zirna/shell/Display.h"
#include "zirna/shell/FrontPanel.h"

namespace art::zirna {

// The face's places, the key grids, the indicators and the seven-segment
// tiles are the machine's own (zirna/shell/Display.h, FrontPanel.h): the
// pictures are drawn where the program hit-tests, copies and paints.
using ::zirna::kFaceWidth;
using ::zirna::kFaceHeight;
using ::zirna::kDigitsWidth;
using ::zirna::kDigitsHeight;
// The LCD picture the program draws, its top band of indicators (copied
// from the face with every indicator lit), and the watch.
inline constexpr Rect kLcdRect = ::zirna::kLcdOnFace;
inline constexpr Rect kIndicatorBand = ::zirna::kIndicatorBandOnFace;
inline constexpr Rect kWatchRect = ::zirna::kWatchOnFace;
// The program takes the LCD background colour from this face pixel.
using ::zirna::kLcdBackX;
using ::zirna::kLcdBackY;
// Indicators: display byte, bit and rectangle in the LCD picture.
using ::zirna::kIndicators;
// Seven-segment tiles: x offsets into the strips of digits.bmp at y = 44
// (top, 15 x 7), 51 (middle, 15 x 7 as a 7-pixel left and an 8-pixel right
// half) and 58 (bottom, 15 x 6), indexed by the three segments each covers.
using ::zirna::kTopTiles;
using ::zirna::kMiddleTiles;
using ::zirna::kBottomTiles;

QRgb LcdBackColor();
QImage DrawFace();
QImage DrawDigits();
// The demo firmware's character font as assembler source: "db" lines of
// seven row bytes per character (bit 0 the leftmost dot), first the codes
// 0x20-0x7F under the label font5x7, then the Cyrillic capitals A to YA
// under font5x7cyr. Numbers are written as 0x.., whatever the source radix.
std::string FontInclude();

// Writes face.bmp and digits.bmp into dir.
bool WriteZirnaData(const std::filesystem::path& dir, std::string* error);
bool WriteFontInclude(const std::filesystem::path& path, std::string* error);
// PNG pictures for looking at the artwork: the face, the digits sheet
// (enlarged) and the face with text, indicators, digits and watch showing.
bool WriteZirnaPreviews(const std::filesystem::path& dir, std::string* error);

}  // namespace art::zirna
