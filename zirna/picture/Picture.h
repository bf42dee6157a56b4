// The bridge between the display's plain pixel buffers and Qt's images:
// reading the skins ("face.bmp", "digits.bmp") and writing pictures. Only Qt
// Gui, no widgets, so the command-line tool uses it without a display.
#pragma once

#include <QImage>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "zirna/shell/Display.h"

namespace zirna::picture {

inline constexpr char kFaceFileName[] = "face.bmp";
inline constexpr char kDigitsFileName[] = "digits.bmp";

// A deep copy either way. A null image gives an empty bitmap.
Bitmap FromImage(const QImage& image);
QImage ToImage(const Bitmap& bitmap);
// The bitmap's pixels as an image without copying them; valid while the
// bitmap is neither changed in size nor destroyed.
QImage ViewImage(const Bitmap& bitmap);

// Reads a picture file; a null image when it is missing or not a picture.
QImage LoadPicture(const std::filesystem::path& path);

// What showing the window loads: "digits.bmp" into the sprite sheet, then
// "face.bmp" for the indicator band, the watch and the LCD background
// colour. A file that is missing or unreadable adds the load warning
// ("Failed to load the file " and its name) and is drawn as blank, or, given
// a builtinFolder (the desktop program's resources, such as ":/zirna"), is
// taken from there with a line that says so.
struct Skins {
  QImage face;  // null when "face.bmp" could not be loaded
  std::vector<std::string> warnings;
};
Skins LoadSkins(DisplayState& display, const std::filesystem::path& dir, const char* builtinFolder = nullptr);

// The LCD picture (257 x 60) of the given display memory, drawn as the
// window draws it with the skins of dir, the cursor in its dark phase.
// Warnings of missing skins are appended.
QImage LcdPicture(std::span<const std::uint8_t> displayMemory, const std::filesystem::path& dir,
                  std::vector<std::string>& warnings);

}  // namespace zirna::picture
