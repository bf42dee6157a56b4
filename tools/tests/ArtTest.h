// Helpers shared by the skin tests: temporary folders, the checks that a
// key is drawn exactly on its hit rectangle, and whether it carries a label.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include "testsupport/temp_dir.h"

namespace art_test {

struct Box {
  int x, y, w, h;
};

using testsupport::TempDir;

inline QRgb Px(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

// A key is drawn on its rectangle when the one-pixel ring just outside it
// is a single colour (the surface it sits on) and the rectangle's centre
// and the middle of each of its four edges differ from that colour.
inline testing::AssertionResult KeyDrawnAt(const QImage& img, Box r) {
  const QRgb around = Px(img, r.x - 1, r.y - 1);
  for (int x = r.x - 1; x <= r.x + r.w; ++x)
    for (int y : {r.y - 1, r.y + r.h})
      if (Px(img, x, y) != around) return testing::AssertionFailure() << "ring not uniform at " << x << "," << y;
  for (int y = r.y - 1; y <= r.y + r.h; ++y)
    for (int x : {r.x - 1, r.x + r.w})
      if (Px(img, x, y) != around) return testing::AssertionFailure() << "ring not uniform at " << x << "," << y;
  const int probes[5][2] = {{r.x + r.w / 2, r.y + r.h / 2},
                            {r.x, r.y + r.h / 2},
                            {r.x + r.w - 1, r.y + r.h / 2},
                            {r.x + r.w / 2, r.y},
                            {r.x + r.w / 2, r.y + r.h - 1}};
  for (const auto& p : probes)
    if (Px(img, p[0], p[1]) == around)
      return testing::AssertionFailure() << "no key at " << p[0] << "," << p[1];
  return testing::AssertionSuccess();
}

// Key tops shade only from top to bottom, so a plain key has uniform rows
// inside its top; a label breaks that.
inline bool HasLabel(const QImage& img, Box inner) {
  for (int y = inner.y; y < inner.y + inner.h; ++y)
    for (int x = inner.x; x < inner.x + inner.w; ++x)
      if (Px(img, x, y) != Px(img, inner.x, y)) return true;
  return false;
}

}  // namespace art_test
