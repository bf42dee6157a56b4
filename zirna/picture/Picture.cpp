/*
 * Bridges Qt images and the display's Bitmap buffers, so skin files can be read and LCD pictures
 * written without any widget. LoadSkins reads "digits.bmp" and then "face.bmp", falling back to a
 * built-in folder when one is given, and hands the results to DisplayLoadPictures, which copies
 * what it needs into the DisplayState. LcdPicture builds a fresh DisplayState, loads the skins
 * into it, starts it blank and renders the given display memory, giving a copy of the finished LCD
 * bitmap.
 */
#include "zirna/picture/Picture.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>

#include "zirna/core/Images.h"

namespace zirna::picture {

Bitmap FromImage(const QImage& image) {
  if (image.isNull()) return {};
  // Converting to RGB32 first makes every scan line exactly width QRgb values, so each row can be
  // copied straight into the bitmap; each pixel is ORed with kBlack, as DisplayLoadPictures does
  // with the background colour.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  Bitmap b(rgb.width(), rgb.height());
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    std::transform(line, line + rgb.width(), &b.Pixel(0, y), [](QRgb c) { return c | kBlack; });
  }
  return b;
}

QImage ViewImage(const Bitmap& bitmap) {
  // The stride is width * 4 because each pixel is one 32-bit word; the image points into
  // bitmap.pixels and owns nothing.
  return QImage(reinterpret_cast<const uchar*>(bitmap.pixels.data()), bitmap.width, bitmap.height, bitmap.width * 4,
                QImage::Format_RGB32);
}

// copy() detaches the picture from the bitmap's buffer, so the result outlives the bitmap.
QImage ToImage(const Bitmap& bitmap) { return ViewImage(bitmap).copy(); }

QImage LoadPicture(const std::filesystem::path& path) {
  const QString name = QString::fromStdString(path.string());
  QImage image;
  // Checking isFile first also makes a directory or a missing path give a null image.
  if (!QFileInfo(name).isFile() || !image.load(name)) return {};
  return image;
}

Skins LoadSkins(DisplayState& display, const std::filesystem::path& dir, const char* builtinFolder) {
  Skins skins;
  const auto load = [&](const char* name) {
    QImage image = LoadPicture(dir / name);
    if (!image.isNull()) return image;
    // The failure warning comes first, even when the built-in copy then loads and adds its own
    // line; without a builtin folder the null image is returned.
    skins.warnings.push_back(std::string(kLoadFailed) + name);
    if (builtinFolder != nullptr && image.load(QString(builtinFolder) + '/' + name))
      skins.warnings.push_back(std::string("Using the built-in ") + name + " instead");
    return image;
  };
  // Digits load before the face, so their warnings come first.
  const QImage digits = load(kDigitsFileName);
  skins.face = load(kFaceFileName);
  const Bitmap faceBitmap = FromImage(skins.face), digitsBitmap = FromImage(digits);
  // A null image is passed as nullptr, so DisplayLoadPictures leaves that part in the background
  // colour; it copies the pixels it needs, so the local bitmaps can be destroyed on return.
  DisplayLoadPictures(display, skins.face.isNull() ? nullptr : &faceBitmap, digits.isNull() ? nullptr : &digitsBitmap);
  return skins;
}

QImage LcdPicture(std::span<const std::uint8_t> displayMemory, const std::filesystem::path& dir,
                  std::vector<std::string>& warnings) {
  auto display = std::make_unique<DisplayState>();
  Skins skins = LoadSkins(*display, dir);
  warnings.insert(warnings.end(), skins.warnings.begin(), skins.warnings.end());
  // Started on a blank display, as the window is, then drawn.
  const std::array<std::uint8_t, kDisplaySize> blank{};
  // DisplayStart draws the blank memory and fills the shadows with it, so RenderLcd then draws
  // every byte of the given memory that differs from blank.
  DisplayStart(*display, blank);
  RenderLcd(*display, displayMemory);
  return ToImage(display->LcdBitmap);
}

}  // namespace zirna::picture
