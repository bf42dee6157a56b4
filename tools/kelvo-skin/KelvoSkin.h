// Kelvo's front panel ("face.bmp"), its key frame pictures ("keys.bmp") and
// its 8 x 8 character set ("charset.bin"), all drawn here from scratch.
#pragma once

#include <QImage>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/pixel/Raster.h"

namespace art::kelvo {

inline constexpr int kFaceWidth = 709;
inline constexpr int kFaceHeight = 280;
inline constexpr int kKeysWidth = 202;
inline constexpr int kKeysHeight = 54;
inline constexpr int kCharsetBytes = 2048;
// Where the program paints the 192 x 32 LCD at two pixels per dot.
inline constexpr Rect kLcdRect{54, 36, 384, 64};
// A frame source x at or beyond this means the group has no frame pictures.
inline constexpr int kNoFrames = 512;

// One group of equal keys on a grid, key i at column i % columns and row
// i / columns; its codes follow on from the earlier groups' (first code 1).
struct KeyGroup {
  int left, top, width, height, pitchX, pitchY, columns, keys, frameX, frameY;
};
inline constexpr std::array<KeyGroup, 9> kKeyGroups{{
    {35, 219, 5, 5, 40, 33, 1, 1, 512, 512},     // 0: code 1, a recessed spot
    {20, 145, 33, 21, 40, 99, 1, 2, 76, 27},     // 1: codes 2-3
    {60, 145, 33, 21, 40, 66, 10, 20, 76, 27},   // 2: codes 4-23
    {31, 178, 33, 21, 40, 33, 11, 11, 76, 27},   // 3: codes 24-34
    {71, 244, 33, 21, 40, 33, 10, 10, 76, 27},   // 4: codes 35-44
    {484, 17, 30, 19, 36, 33, 6, 18, 142, 27},   // 5: codes 45-62
    {481, 118, 38, 27, 44, 40, 5, 18, 0, 27},    // 6: codes 63-80
    {613, 238, 82, 27, 88, 40, 1, 1, 0, 0},      // 7: code 81, Enter
    {5, 5, 17, 17, 18, 33, 2, 2, 164, 0},        // 8: codes 82-83, window buttons
}};

Rect KeyRect(const KeyGroup& g, int i);
// The group and index of a key code (1-83); false for other codes.
bool FindKey(int code, int* group, int* index);

QImage DrawFace();
QImage DrawKeyFrames();
// 256 glyphs of 8 column bytes, bit 7 the top dot; text glyphs use columns
// 0-4 and rows 0-6 so they read well in the 6-dot and 8-dot widths alike.
std::vector<std::uint8_t> BuildCharset();

// Shows a key pressed or released on a back buffer the way the program does:
// the key face moves one pixel right and down (or back), then the group's
// frame from the keys picture is laid over it, white being transparent.
void ShowKey(QImage& backBuffer, const QImage& keys, int group, int index, bool pressed);

// Writes face.bmp, keys.bmp and charset.bin into dir.
bool WriteKelvoData(const std::filesystem::path& dir, std::string* error);
// Writes PNG pictures for looking at the artwork: the face, the key frames
// (enlarged), the character set, and the face with text on the LCD and a few
// keys held down.
bool WriteKelvoPreviews(const std::filesystem::path& dir, std::string* error);

}  // namespace art::kelvo
