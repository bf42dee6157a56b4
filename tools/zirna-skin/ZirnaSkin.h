// Zirna's front panel ("face.bmp"), its sprite sheet of watch digits, marks
// and seven-segment tiles ("digits.bmp"), and the 5 x 7 character font of
// the demo firmware, all drawn here from scratch.
#pragma once

#include <QImage>

#include <array>
#include <filesystem>
#include <string>

#include "tools/pixel/Raster.h"

namespace art::zirna {

inline constexpr int kFaceWidth = 745;
inline constexpr int kFaceHeight = 700;
inline constexpr int kDigitsWidth = 187;
inline constexpr int kDigitsHeight = 64;
// The LCD picture the program draws, its top band of indicators (copied
// from the face with every indicator lit), and the watch.
inline constexpr Rect kLcdRect{70, 110, 257, 60};
inline constexpr Rect kIndicatorBand{70, 110, 257, 23};
inline constexpr Rect kWatchRect{255, 237, 77, 51};
// The program takes the LCD background colour from this face pixel.
inline constexpr int kLcdBackX = 68;
inline constexpr int kLcdBackY = 108;

// Key i of a grid sits at (x0 + (i % columns) * pitchX, y0 + (i / columns) *
// pitchY); key numbers run on from 1 through the grids in order.
struct KeyGrid {
  int x0, y0, width, height, pitchX, pitchY, columns, count;
};
inline constexpr std::array<KeyGrid, 6> kKeyGrids{{
    {53, 335, 40, 20, 63, 54, 5, 10},    // keys 1-10
    {53, 442, 40, 20, 63, 54, 1, 1},     // key 11
    {117, 436, 40, 30, 63, 42, 10, 4},   // keys 12-15
    {53, 490, 40, 30, 63, 53, 5, 20},    // keys 16-35
    {419, 153, 59, 57, 64, 64, 5, 40},   // keys 36-75
    {474, 67, 75, 50, 127, 64, 2, 2},    // key 76 halt, key 77 close
}};
Rect KeyRect(const KeyGrid& g, int i);

// One indicator: its display register (0x80-0xFF), bit, and rectangle in
// the LCD picture.
struct Indicator {
  int address, bit;
  Rect rect;
};
inline constexpr std::array<Indicator, 20> kIndicators{{
    {0x80, 0, {2, 10, 12, 12}},   {0x80, 1, {3, 0, 15, 11}},    {0x88, 1, {19, 8, 8, 7}},
    {0x88, 2, {19, 15, 8, 7}},    {0x88, 3, {31, 11, 21, 11}},  {0x88, 4, {34, 0, 14, 11}},
    {0x90, 1, {55, 0, 15, 11}},   {0x90, 2, {55, 11, 15, 11}},  {0x90, 3, {72, 0, 15, 12}},
    {0x90, 4, {72, 11, 15, 11}},  {0x98, 3, {90, 0, 22, 11}},   {0x98, 4, {90, 11, 22, 12}},
    {0xA0, 3, {114, 0, 9, 10}},   {0xA0, 4, {114, 10, 9, 10}},  {0xA8, 1, {125, 0, 10, 10}},
    {0xA8, 2, {125, 10, 10, 10}}, {0xA8, 3, {138, 0, 10, 10}},  {0xA8, 4, {138, 10, 10, 10}},
    {0xD0, 1, {209, 3, 9, 20}},   {0xD8, 4, {241, 0, 15, 11}},
}};

// Seven-segment tiles: x offsets into the strips of digits.bmp at y = 44
// (top, 15 x 7), 51 (middle, 15 x 7 as a 7-pixel left and an 8-pixel right
// half) and 58 (bottom, 15 x 6), indexed by the three segments each covers.
inline constexpr std::array<int, 8> kTopTiles{105, 75, 45, 15, 90, 60, 30, 0};
inline constexpr std::array<int, 8> kMiddleTiles{165, 135, 150, 120, 75, 15, 60, 0};
inline constexpr std::array<int, 8> kBottomTiles{105, 90, 75, 60, 45, 30, 15, 0};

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
