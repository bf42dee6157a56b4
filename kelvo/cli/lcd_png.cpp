/*
 * Turns the LCD display memory into its screen buffer, draws that into an LcdPicture as the window
 * does, and saves the picture's 32-bit pixels as a PNG through a QImage.
 */
#include "kelvo/cli/lcd_png.h"

#include <QImage>

#include "common/qt/SavePng.h"
#include "kelvo/shell/LcdPicture.h"

namespace kelvo::cli {

common::SaveResult WriteLcdPng(Lcd& lcd, const std::filesystem::path& path) {
  LcdRender(lcd);
  LcdPicture picture;
  LcdPictureReset(picture, lcd.LcdControl);
  DrawLcd(picture, lcd.LcdControl, lcd.screen);
  QImage image(reinterpret_cast<const uchar*>(picture.pixels.data()), kLcdPictureWidth, kLcdPictureHeight,
               kLcdPictureWidth * 4, QImage::Format_RGB32);
  return common::qt::SavePng(image, path);
}

}  // namespace kelvo::cli
