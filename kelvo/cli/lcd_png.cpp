#include "kelvo/cli/lcd_png.h"

#include <QImage>
#include <QString>

#include "kelvo/core/LcdPicture.h"

namespace kelvo::cli {

bool WriteLcdPng(Lcd& lcd, const std::filesystem::path& path) {
  LcdRender(lcd);
  LcdPicture picture;
  LcdPictureReset(picture, lcd.LcdControl);
  DrawLcd(picture, lcd.LcdControl, lcd.screen);
  QImage image(reinterpret_cast<const uchar*>(picture.pixels.data()), kLcdPictureWidth, kLcdPictureHeight,
               kLcdPictureWidth * 4, QImage::Format_RGB32);
  return image.save(QString::fromStdString(path.string()), "PNG");
}

}  // namespace kelvo::cli
