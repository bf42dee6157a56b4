// A rectangle of pixels: left, top, width and height, right and bottom
// exclusive. The front panels' keys and indicators, the LCD pictures'
// changed areas, the debugger's editors and the skin generators' drawing all
// use it, so a table written for one of them serves the others.
#pragma once

#include <algorithm>

namespace common {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;

  constexpr int Right() const { return x + w; }
  constexpr int Bottom() const { return y + h; }
  constexpr bool Empty() const { return w <= 0 || h <= 0; }
  constexpr bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  // Shrunk by d on every side.
  constexpr Rect Inset(int d) const { return {x + d, y + d, w - 2 * d, h - 2 * d}; }
  // Moved by (dx, dy).
  constexpr Rect Moved(int dx, int dy) const { return {x + dx, y + dy, w, h}; }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// The smallest rectangle holding both; an empty one counts as nothing.
constexpr Rect Union(const Rect& a, const Rect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  const int left = std::min(a.x, b.x);
  const int top = std::min(a.y, b.y);
  return {left, top, std::max(a.Right(), b.Right()) - left, std::max(a.Bottom(), b.Bottom()) - top};
}

}  // namespace common
