// Kelvo's front panel ("face.bmp"), its key frame pictures ("keys.bmp") and
// its 8 x 8 character set ("charset.bin"), all drawn here from scratch.
#pragma once

#include <QImage>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvo/shell/FrontPanel.h"
#include "kelvo/shell/LcdPicture.h"
#include "tools/pixel/Raster.h"

namespace art::kelvo {

// The panel, its LCD (192 x 32 dots at two pixels each) and its key groups
// are the machine's own (kelvo/shell/FrontPanel.h): the face is drawn where
// the program hit-tests and paints.
inline constexpr int kFaceWidth = ::kelvo::kPanelWidth;
inline constexpr int kFaceHeight = ::kelvo::kPanelHeight;
inline constexpr int kKeysWidth = 202;
inline constexpr int kKeysHeight = 54;
inline constexpr int kCharsetBytes = 2048;
inline constexpr Rect kLcdRect{::kelvo::kPanelLcdLeft, ::kelvo::kPanelLcdTop, ::kelvo::kLcdPictureWidth,
                               ::kelvo::kLcdPictureHeight};
inline constexpr int kNoFrames = ::kelvo::kNoFramePictures;
using ::kelvo::KeyGroup;
using ::kelvo::kKeyGroups;
inline constexpr Rect KeyRect(const KeyGroup& g, int i) { return ::kelvo::KeyGroupRect(g, i); }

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
