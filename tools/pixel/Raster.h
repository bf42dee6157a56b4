// Small pixel-exact drawing helpers over QImage (RGB32). No antialiasing and
// no system fonts: what these draw is the same on every machine.
#pragma once

#include <QImage>
#include <QRgb>

#include <string_view>

#include "common/rect.h"
#include "tools/pixel/PixelFont.h"

namespace art {

using common::Rect;

QImage NewImage(int w, int h, QRgb fill);
// Linear mix: t = 0 gives a, t = 1 gives b.
QRgb Mix(QRgb a, QRgb b, double t);
inline QRgb Lighter(QRgb c, double t) { return Mix(c, qRgb(255, 255, 255), t); }
inline QRgb Darker(QRgb c, double t) { return Mix(c, qRgb(0, 0, 0), t); }

void Plot(QImage& img, int x, int y, QRgb c);
void FillRect(QImage& img, Rect r, QRgb c);
// Whether pixel (px, py) lies inside r with its corners rounded by radius.
bool InRoundRect(Rect r, int radius, int px, int py);
// Rounded rectangle filled with a vertical gradient from top to bottom.
void FillRoundRect(QImage& img, Rect r, int radius, QRgb top, QRgb bottom);
inline void FillRoundRect(QImage& img, Rect r, int radius, QRgb c) { FillRoundRect(img, r, radius, c, c); }
// A one-pixel frame along the inside of r, lit from the top left.
void FrameBevel(QImage& img, Rect r, QRgb light, QRgb dark);
// Copies a w x h block of src at (sx, sy) to dst at (dx, dy).
void Blit(QImage& dst, int dx, int dy, const QImage& src, int sx, int sy, int w, int h);

// Text in a pixel font: each dot becomes a scale x scale square; bold
// widens every dot by one more square to the right. Unknown characters are skipped
// as blanks.
struct TextStyle {
  const PixelFont* font = nullptr;
  int scale = 1;
  bool bold = false;
};
int TextWidth(const TextStyle& s, std::u32string_view text);
int TextHeight(const TextStyle& s);
void DrawText(QImage& img, const TextStyle& s, int x, int y, std::u32string_view text, QRgb c);
// Centres the text in r (rounding towards the top left).
void DrawTextCentered(QImage& img, const TextStyle& s, Rect r, std::u32string_view text, QRgb c);

}  // namespace art
