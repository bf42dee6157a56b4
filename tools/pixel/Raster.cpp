/*
 * Pixel-exact drawing onto RGB32 images. Every drawing call ends in Plot, which drops points
 * outside the image, so shapes and text may run off any edge. Rounded fills test each pixel with
 * InRoundRect and shade each row with Mix, and text is measured by TextWidth and TextHeight and
 * drawn dot by dot as filled squares.
 */
#include "tools/pixel/Raster.h"

#include <algorithm>
#include <cmath>

namespace art {

QImage NewImage(int w, int h, QRgb fill) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(fill);
  return img;
}

QRgb Mix(QRgb a, QRgb b, double t) {
  // Each channel is rounded to nearest, so x = 100, y = 200, t = 0.25 gives 125.
  auto ch = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return qRgb(ch(qRed(a), qRed(b)), ch(qGreen(a), qGreen(b)), ch(qBlue(a), qBlue(b)));
}

void Plot(QImage& img, int x, int y, QRgb c) {
  if (x >= 0 && y >= 0 && x < img.width() && y < img.height()) img.setPixel(x, y, c);
}

void FillRect(QImage& img, Rect r, QRgb c) {
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) Plot(img, x, y, c);
}

bool InRoundRect(Rect r, int radius, int px, int py) {
  if (!r.Contains(px, py)) return false;
  // Distance of the pixel centre from the centre of the nearest corner arc.
  double cx = px + 0.5, cy = py + 0.5;
  // Clamping the pixel centre into r shrunk by radius gives the nearest arc centre, and the
  // distance is 0 along the straight edges. With radius 4 and r at the origin, pixel (0, 0) has
  // centre (0.5, 0.5) and arc centre (4, 4), a distance of about 4.95, so it is left out. The 0.25
  // margin also drops pixels that only graze the arc.
  double ax = std::clamp(cx, double(r.x + radius), double(r.x + r.w - radius));
  double ay = std::clamp(cy, double(r.y + radius), double(r.y + r.h - radius));
  return std::hypot(cx - ax, cy - ay) < radius - 0.25;
}

void FillRoundRect(QImage& img, Rect r, int radius, QRgb top, QRgb bottom) {
  for (int y = r.y; y < r.y + r.h; ++y) {
    // Row 0 takes top and the last row takes bottom. A one-row rectangle skips the division by
    // zero and uses top.
    QRgb c = r.h > 1 ? Mix(top, bottom, double(y - r.y) / (r.h - 1)) : top;
    for (int x = r.x; x < r.x + r.w; ++x)
      if (InRoundRect(r, radius, x, y)) Plot(img, x, y, c);
  }
}

void FrameBevel(QImage& img, Rect r, QRgb light, QRgb dark) {
  // The dark edges go first, and the light edges stop one pixel short, so the top-right and
  // bottom-left corners stay dark.
  FillRect(img, {r.x, r.y + r.h - 1, r.w, 1}, dark);
  FillRect(img, {r.x + r.w - 1, r.y, 1, r.h}, dark);
  FillRect(img, {r.x, r.y, r.w - 1, 1}, light);
  FillRect(img, {r.x, r.y, 1, r.h - 1}, light);
}

void Blit(QImage& dst, int dx, int dy, const QImage& src, int sx, int sy, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (src.valid(sx + x, sy + y)) Plot(dst, dx + x, dy + y, src.pixel(sx + x, sy + y));
}

int TextWidth(const TextStyle& s, std::u32string_view text) {
  if (text.empty()) return 0;
  // One scaled gap column follows each glyph except the last. A 5-wide font at scale 2 gives 3 *
  // (10 + 2) - 2 = 34 for three characters.
  int glyph = (s.font->width + (s.bold ? 1 : 0)) * s.scale;
  return static_cast<int>(text.size()) * (glyph + s.scale) - s.scale;
}

int TextHeight(const TextStyle& s) { return s.font->height * s.scale; }

void DrawText(QImage& img, const TextStyle& s, int x, int y, std::u32string_view text, QRgb c) {
  int advance = (s.font->width + (s.bold ? 1 : 0) + 1) * s.scale;
  for (char32_t ch : text) {
    for (int gy = 0; gy < s.font->height; ++gy)
      for (int gx = 0; gx < s.font->width; ++gx) {
        if (!s.font->Dot(ch, gx, gy)) continue;
        // Bold doubles each dot's width, so it spills into the next column, which the advance
        // reserves.
        FillRect(img, {x + gx * s.scale, y + gy * s.scale, s.scale * (s.bold ? 2 : 1), s.scale}, c);
      }
    x += advance;
  }
}

void DrawTextCentered(QImage& img, const TextStyle& s, Rect r, std::u32string_view text, QRgb c) {
  DrawText(img, s, r.x + (r.w - TextWidth(s, text)) / 2, r.y + (r.h - TextHeight(s)) / 2, text, c);
}

}  // namespace art
