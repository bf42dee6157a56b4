/*
 * Draws Kelvo's artwork in code: the front panel with its keys, a picture of each key group's
 * pressed and released rim, and a 256-glyph 8 x 8 character set. It then writes them as BMP and
 * binary files, or as PNG previews. Key geometry comes from kKeyGroups and KeyRect. ForEachKey
 * numbers the keys from 1 in group order, and that number picks each key's label and special
 * colours. ShowKey replays the program's press animation by shifting the key face and laying the
 * matching rim from the key-frames picture over it, so DrawKeyFrames and the rim functions must
 * agree.
 */
#include "tools/kelvo-skin/KelvoSkin.h"

#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

#include "common/file_io.h"
#include "tools/pixel/Bmp.h"

namespace art::kelvo {

namespace {

constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kCase = qRgb(0x2b, 0x2d, 0x32);
constexpr QRgb kPlate = qRgb(0x1f, 0x20, 0x24);
constexpr QRgb kOutline = qRgb(0x0d, 0x0e, 0x10);
constexpr QRgb kSilver = qRgb(0xc0, 0xc0, 0xc0);

// A key's look: the colour of its top, the colour its skirt (the four-pixel
// bevelled rim shared by every key of a group, since one frame picture
// serves the whole group) is shaded from, and the label ink.
struct KeyStyle {
  QRgb top, skirt, ink;
};
constexpr KeyStyle kLetterKey{qRgb(0x4c, 0x50, 0x58), qRgb(0x4c, 0x50, 0x58), qRgb(0xf2, 0xf3, 0xf5)};
constexpr KeyStyle kFunctionKey{qRgb(0x3a, 0x4b, 0x68), qRgb(0x3a, 0x4b, 0x68), qRgb(0xe9, 0xee, 0xf6)};
constexpr KeyStyle kPadKey{qRgb(0x86, 0x8b, 0x94), qRgb(0x78, 0x7d, 0x86), qRgb(0x14, 0x15, 0x18)};
constexpr KeyStyle kEnterKey{qRgb(0xcf, 0x7a, 0x2e), qRgb(0xb3, 0x68, 0x27), qRgb(0x1a, 0x14, 0x0e)};
constexpr KeyStyle kWindowButton{qRgb(0x44, 0x47, 0x4e), qRgb(0x44, 0x47, 0x4e), qRgb(0xf0, 0xf0, 0xf0)};

// Indexed by position in kKeyGroups: groups 0 to 4 are letter keys, 5 function keys, 6 pad keys, 7
// Enter and 8 window buttons.
constexpr std::array<const KeyStyle*, 9> kGroupStyle{&kLetterKey,   &kLetterKey, &kLetterKey,
                                                     &kLetterKey,   &kLetterKey, &kFunctionKey,
                                                     &kPadKey,      &kEnterKey,  &kWindowButton};

// Keys whose top differs from the rest of their group.
QRgb KeyTop(int code, const KeyStyle& style) {
  switch (code) {
    case 66: return qRgb(0x5c, 0x61, 0x6a);  // Backspace
    case 67: return qRgb(0xb3, 0x36, 0x2e);  // Esc, which also switches the machine on
    case 83: return qRgb(0x9e, 0x31, 0x2b);  // close button
    default: return style.top;
  }
}

QRgb KeyInk(int code, const KeyStyle& style) {
  return code == 66 || code == 67 ? qRgb(0xf4, 0xf4, 0xf4) : style.ink;
}

// What each key types on the PC keyboard; keys without a PC key stay plain.
std::array<std::u32string, 84> KeyLabels() {
  // Indexed by the key code ForEachKey hands out; codes in neither table keep an empty label, and
  // DrawKey writes nothing on them.
  std::array<std::u32string, 84> l;
  auto run = [&l](int first, std::u32string_view chars) {
    for (size_t i = 0; i < chars.size(); ++i) l[first + i] = std::u32string(1, chars[i]);
  };
  // Each run labels consecutive codes with one character each: codes 14 to 22 get A to L.
  run(14, U"ASDFGHJKL");
  run(24, U"QWERTYUIOP");
  run(35, U"ZXCVBNM:,");
  run(59, U"()^");
  run(63, U"789");
  run(68, U"456*/123+-0.");
  const std::pair<int, std::u32string_view> named[] = {
      {3, U"PGDN"}, {8, U"↑"},   {9, U"↓"},   {10, U"←"},   {11, U"→"},    {12, U"INS"}, {13, U"PGUP"},
      {44, U"SPC"}, {66, U"BS"}, {67, U"ESC"}, {81, U"ENTER"}, {82, U"_"}, {83, U"×"},
  };
  for (const auto& [code, label] : named) l[code] = label;
  return l;
}

enum class Side { Top, Left, Bottom, Right };

// The rim side a pixel of a w x h key belongs to (the nearest edge; the
// top and left win ties, so the corners are mitred).
Side NearestSide(int w, int h, int x, int y, int* distance) {
  // Distances to each edge. For pixel (0,0), t and l are both 0 and Top wins; for (w-1,0), t and r
  // are 0 and it also goes to Top.
  int t = y, l = x, b = h - 1 - y, r = w - 1 - x;
  *distance = std::min(std::min(t, l), std::min(b, r));
  if (t == *distance) return Side::Top;
  if (l == *distance) return Side::Left;
  if (b == *distance) return Side::Bottom;
  return Side::Right;
}

bool CornerCut(int w, int h, int x, int y) { return !InRoundRect({0, 0, w, h}, 2, x, y); }

// The released rim: an outline, then three pixels of bevel lit from the top
// left. Empty for pixels that are not rim (the corners and the key top).
std::optional<QRgb> ReleasedRim(QRgb skirt, int w, int h, int x, int y) {
  if (CornerCut(w, h, x, y)) return std::nullopt;
  int d = 0;
  Side side = NearestSide(w, h, x, y, &d);
  // Only the outer four rings are rim; deeper pixels belong to the key top.
  if (d > 3) return std::nullopt;
  if (d == 0) return kOutline;
  // k runs from 0 to 2 across the bevel, so moving inward the top side is lightened by 0.30, 0.22
  // and 0.14, and the bottom is darkened by 0.42, 0.34 and 0.26.
  double k = d - 1;
  switch (side) {
    case Side::Top: return Lighter(skirt, 0.30 - 0.08 * k);
    case Side::Left: return Lighter(skirt, 0.14 - 0.04 * k);
    case Side::Right: return Darker(skirt, 0.24 - 0.05 * k);
    case Side::Bottom: return Darker(skirt, 0.42 - 0.08 * k);
  }
  return std::nullopt;
}

// The pressed rim: the key top has moved one pixel right and down, so the
// rim is five pixels deep at the top and left (a shadow under the sunken
// key) and three at the bottom and right.
std::optional<QRgb> PressedRim(QRgb skirt, int w, int h, int x, int y) {
  if (CornerCut(w, h, x, y)) return std::nullopt;
  // x or y from 0 to 4 is a five-pixel band at the top or left; x or y within the last three
  // pixels is the band at the bottom or right.
  bool topLeft = x <= 4 || y <= 4;
  bool bottomRight = x >= w - 3 || y >= h - 3;
  if (!topLeft && !bottomRight) return std::nullopt;
  int d = 0;
  Side side = NearestSide(w, h, x, y, &d);
  if (d == 0) return kOutline;
  // The top and left shadow fades inward (darkened by 0.72 at d = 1, 0.45 at d = 4), while the
  // bottom and right darken inward (0.18 at d = 1, 0.26 at d = 2).
  if (side == Side::Top || side == Side::Left) return Darker(skirt, 0.72 - 0.09 * (d - 1));
  return Darker(skirt, 0.18 + 0.08 * (d - 1));
}

void DrawKey(QImage& img, int group, int index, int code, const std::u32string& label) {
  const KeyGroup& g = kKeyGroups[group];
  const KeyStyle& style = *kGroupStyle[group];
  Rect r = KeyRect(g, index);
  QRgb top = KeyTop(code, style);
  Rect inner = r.Inset(4);
  // Each row blends from 10% lighter at the top to 8% darker at the bottom; a top only one row
  // high gets the first colour, which avoids dividing by zero.
  for (int y = 0; y < inner.h; ++y)
    FillRect(img, {inner.x, inner.y + y, inner.w, 1},
             Mix(Lighter(top, 0.10), Darker(top, 0.08), inner.h > 1 ? double(y) / (inner.h - 1) : 0));
  // The rim is drawn over the whole rect after the top; pixels that ReleasedRim leaves empty,
  // including the cut corners, keep whatever lies beneath.
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x)
      if (auto c = ReleasedRim(style.skirt, r.w, r.h, x, y)) img.setPixel(r.x + x, r.y + y, *c);
  if (label.empty()) return;
  // Labels of one character on the pad group are drawn at size 2, all others at size 1.
  TextStyle text{&Font5x7(), group == 6 && label.size() == 1 ? 2 : 1, false};
  DrawTextCentered(img, text, inner, label, KeyInk(code, style));
}

// The all-reset spot: a small recessed hole.
void DrawSpot(QImage& img, Rect r) {
  FillRoundRect(img, r, 2, qRgb(0x08, 0x08, 0x0a));
  img.setPixel(r.x + r.w / 2 + 1, r.y + r.h / 2 + 1, qRgb(0x30, 0x32, 0x37));
}

void DrawCase(QImage& img) {
  Rect all{0, 0, img.width(), img.height()};
  FrameBevel(img, all, qRgb(0x55, 0x58, 0x5f), qRgb(0x10, 0x11, 0x13));
  FrameBevel(img, all.Inset(1), qRgb(0x3c, 0x3f, 0x45), qRgb(0x1a, 0x1b, 0x1e));
  // Plates behind the three key blocks.
  FillRoundRect(img, {12, 137, 461, 136}, 5, kPlate);
  FillRoundRect(img, {474, 10, 228, 262}, 5, kPlate);
}

void DrawLcdWindow(QImage& img) {
  FillRoundRect(img, {44, 26, 404, 84}, 6, qRgb(0x11, 0x12, 0x15));
  // A frame three pixels wider than the LCD on each side: a light outer ring, then a dark band,
  // with the silver display area filled over the middle.
  Rect frame{kLcdRect.x - 3, kLcdRect.y - 3, kLcdRect.w + 6, kLcdRect.h + 6};
  FillRect(img, frame, qRgb(0x3a, 0x3d, 0x44));
  FillRect(img, frame.Inset(1), qRgb(0x16, 0x17, 0x1a));
  FillRect(img, kLcdRect, kSilver);
  // Two pinstripes under the display.
  FillRect(img, {44, 117, 404, 2}, qRgb(0xc4, 0x6a, 0x2c));
  FillRect(img, {44, 121, 404, 1}, qRgb(0x3f, 0x6f, 0xa8));
}

void DrawLegends(QImage& img) {
  TextStyle brand{&Font5x7(), 2, true};
  DrawText(img, brand, 54, 7, U"KELVO", qRgb(0xd9, 0xdb, 0xe0));
  TextStyle small{&Font5x7(), 1, false};
  // Placed 12 pixels after the brand's measured width, so the subtitle follows the brand wherever
  // it ends.
  DrawText(img, small, 54 + TextWidth(brand, U"KELVO") + 12, 14, U"POCKET COMPUTER", qRgb(0x8e, 0x92, 0x9a));
  // Esc doubles as the power key.
  Rect esc = KeyRect(kKeyGroups[6], 4);
  // Centred over Esc (group 6, index 4), 12 pixels above its top edge.
  DrawText(img, small, esc.x + (esc.w - TextWidth(small, U"ON")) / 2, esc.y - 12, U"ON", qRgb(0xe0, 0x55, 0x48));
}

void ForEachKey(const std::function<void(int group, int index, int code)>& f) {
  // Codes start at 1 and advance for every key, spots included, so a key's code depends on the
  // order and sizes of all earlier groups.
  int code = 1;
  for (int g = 0; g < static_cast<int>(kKeyGroups.size()); ++g)
    for (int i = 0; i < kKeyGroups[g].keys; ++i) f(g, i, code++);
}

using Cell = std::array<std::uint8_t, 8>;  // column bytes, bit 7 the top dot

Cell CellFrom(const std::function<bool(int x, int y)>& dot) {
  Cell c{};
  // Column x becomes byte x; row 0 sets bit 7 and row 7 sets bit 0.
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y)
      if (dot(x, y)) c[x] |= static_cast<std::uint8_t>(0x80 >> y);
  return c;
}

Cell TextCell(char32_t ch) {
  return CellFrom([ch](int x, int y) { return Font5x7().Dot(ch, x, y); });
}

// Box-drawing lines through column 3 and row 3; arms: left, right, up, down.
Cell BoxCell(bool left, bool right, bool up, bool down) {
  return CellFrom([=](int x, int y) {
    // The arms meet at (3,3); the first kBox entry (left and right) gives a full line along row 3.
    return (y == 3 && ((left && x <= 3) || (right && x >= 3))) || (x == 3 && ((up && y <= 3) || (down && y >= 3)));
  });
}

Cell GlyphCell(int code) {
  if (code >= 0x20 && code <= 0x7E) return TextCell(static_cast<char32_t>(code));
  // 0x7F is a solid block over the text area, columns 0 to 4 and rows 0 to 6.
  if (code == 0x7F) return CellFrom([](int x, int y) { return x < 5 && y < 7; });
  if (code >= 0x1C && code <= 0x1F) return TextCell(U"→←↑↓"[code - 0x1C]);
  // Example: 0x85 sets bits 0 and 2, so both left quadrants are lit and the cell shows its left
  // half.
  if (code >= 0x80 && code <= 0x8F)  // quadrants: bit 0 top left, 1 top right, 2 bottom left, 3 bottom right
    return CellFrom([code](int x, int y) { return (code >> ((y >= 4) * 2 + (x >= 4))) & 1; });
  // Bars from the bottom: 0x90 lights only row 7, each step adds a row, and 0x97 fills the cell.
  if (code >= 0x90 && code <= 0x97) return CellFrom([code](int, int y) { return y >= 7 - (code - 0x90); });
  // Bars from the left: 0x98 lights column 0 and 0x9F lights all eight columns.
  if (code >= 0x98 && code <= 0x9F) return CellFrom([code](int x, int) { return x <= code - 0x98; });
  static constexpr std::array<std::array<bool, 4>, 11> kBox{{{1, 1, 0, 0},
                                                             {0, 0, 1, 1},
                                                             {0, 1, 0, 1},
                                                             {1, 0, 0, 1},
                                                             {0, 1, 1, 0},
                                                             {1, 0, 1, 0},
                                                             {0, 1, 1, 1},
                                                             {1, 0, 1, 1},
                                                             {1, 1, 0, 1},
                                                             {1, 1, 1, 0},
                                                             {1, 1, 1, 1}}};
  if (code >= 0xA0 && code <= 0xAA) {
    const auto& a = kBox[code - 0xA0];
    return BoxCell(a[0], a[1], a[2], a[3]);
  }
  static const std::array<std::function<bool(int, int)>, 5> kShades{
      [](int x, int y) { return x % 2 == 0 && y % 2 == 0; },
      [](int x, int y) { return (x + y) % 2 == 0; },
      [](int x, int y) { return x % 2 == 1 || y % 2 == 1; },
      [](int x, int y) { return x + y == 7; },
      [](int x, int y) { return x == y; }};
  // Five fill patterns for 0xAB to 0xAF: sparse dots, checkerboard, dense grid, then the
  // anti-diagonal and the diagonal.
  if (code >= 0xAB && code <= 0xAF) return CellFrom(kShades[code - 0xAB]);
  constexpr std::u32string_view kSymbols = U"♠♥♦♣●○♪⌂■□▲►▼◄↵×";
  if (code >= 0xB0 && code <= 0xBF) return TextCell(kSymbols[code - 0xB0]);
  if (code >= 0xC0 && code <= 0xDF) return TextCell(U'А' + (code - 0xC0));
  constexpr std::u32string_view kMath = U"°±÷≠≤≥√πµΣΩ∞αβ";
  // The range ends with the table, so codes past its last glyph fall through to a blank.
  if (code >= 0xE0 && code < 0xE0 + static_cast<int>(kMath.size())) return TextCell(kMath[code - 0xE0]);
  return Cell{};  // blanks, including the four the machine may redefine
}

}  // namespace

QImage DrawFace() {
  QImage img = NewImage(kFaceWidth, kFaceHeight, kCase);
  DrawCase(img);
  DrawLcdWindow(img);
  DrawLegends(img);
  const auto labels = KeyLabels();
  ForEachKey([&](int g, int i, int code) {
    // Groups at or beyond kNoFrames have no frame picture and are drawn as reset spots, not keys.
    if (kKeyGroups[g].frameX >= kNoFrames) DrawSpot(img, KeyRect(kKeyGroups[g], i));
    else DrawKey(img, g, i, code, labels[code]);
  });
  return img;
}

QImage DrawKeyFrames() {
  // White is the colour ShowKey treats as transparent, so unset pixels stay see-through.
  QImage img = NewImage(kKeysWidth, kKeysHeight, kWhite);
  for (size_t gi = 0; gi < kKeyGroups.size(); ++gi) {
    const KeyGroup& g = kKeyGroups[gi];
    if (g.frameX >= kNoFrames) continue;
    QRgb skirt = kGroupStyle[gi]->skirt;
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        // Each group's cell holds the pressed rim at frameX and the released rim one group width
        // to its right, which is the layout ShowKey reads back.
        if (auto c = PressedRim(skirt, g.width, g.height, x, y)) img.setPixel(g.frameX + x, g.frameY + y, *c);
        if (auto c = ReleasedRim(skirt, g.width, g.height, x, y))
          img.setPixel(g.frameX + g.width + x, g.frameY + y, *c);
      }
  }
  return img;
}

std::vector<std::uint8_t> BuildCharset() {
  std::vector<std::uint8_t> bytes;
  // 256 glyphs of 8 bytes fill exactly kCharsetBytes.
  bytes.reserve(kCharsetBytes);
  for (int code = 0; code < 256; ++code) {
    Cell c = GlyphCell(code);
    bytes.insert(bytes.end(), c.begin(), c.end());
  }
  return bytes;
}

void ShowKey(QImage& bb, const QImage& keys, int group, int index, bool pressed) {
  const KeyGroup& g = kKeyGroups[group];
  if (g.frameX >= kNoFrames) return;
  Rect r = KeyRect(g, index);
  // Pressing copies the face from inset 4 to inset 5, one pixel right and down; releasing copies
  // it back.
  int from = pressed ? 4 : 5, to = pressed ? 5 : 4;
  QImage face = bb.copy(r.x + from, r.y + from, r.w - 8, r.h - 8);
  Blit(bb, r.x + to, r.y + to, face, 0, 0, r.w - 8, r.h - 8);
  int fx = g.frameX + (pressed ? 0 : g.width);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      if (!keys.valid(fx + x, g.frameY + y)) continue;
      QRgb c = keys.pixel(fx + x, g.frameY + y);
      // Only the RGB bits are compared, so white with any alpha counts as transparent.
      if ((c & 0xFFFFFF) != 0xFFFFFF) bb.setPixel(r.x + x, r.y + y, c);
    }
}

bool WriteKelvoData(const std::filesystem::path& dir, std::string* error) {
  std::error_code ec;
  // A folder error is not reported here; it shows up as the first failed write below.
  std::filesystem::create_directories(dir, ec);
  auto fail = [error](const std::filesystem::path& p) {
    if (error) *error = "cannot write " + p.string();
    return false;
  };
  if (!WriteBmp24(dir / "face.bmp", DrawFace())) return fail(dir / "face.bmp");
  if (!WriteBmp24(dir / "keys.bmp", DrawKeyFrames())) return fail(dir / "keys.bmp");
  if (!common::SaveFileSafely(dir / "charset.bin", BuildCharset())) return fail(dir / "charset.bin");
  return true;
}

namespace {

// Text on the LCD in the 6-dot glyph width, dark 2 x 2 squares on white.
void PaintLcdText(QImage& img, const std::vector<std::uint8_t>& charset, const std::array<std::string, 4>& lines) {
  FillRect(img, kLcdRect, kWhite);
  for (int row = 0; row < 4; ++row)
    for (size_t p = 0; p < lines[row].size() && p < 32; ++p) {
      // Bytes are read unsigned, so codes above 0x7F index the upper half of the charset.
      int code = static_cast<unsigned char>(lines[row][p]);
      // Only glyph columns 0 to 5 are shown: 32 characters of 6 dots make the 192-dot row, and 4
      // rows of 8 bits make the 32-dot height, each dot tested top row first.
      for (int col = 0; col < 6; ++col)
        for (int bit = 0; bit < 8; ++bit)
          if ((charset[code * 8 + col] << bit) & 0x80)
            FillRect(img, {kLcdRect.x + 2 * (int(p) * 6 + col), kLcdRect.y + 2 * (row * 8 + bit), 2, 2},
                     qRgb(0, 0, 0));
    }
}

QImage CharsetSheet(const std::vector<std::uint8_t>& charset) {
  // Each dot is 3 x 3 pixels, so a cell is 24 pixels plus a margin and a grid line, 26 in all, and
  // the sheet is 417 pixels square.
  const int cell = 8 * 3 + 2;
  QImage img = NewImage(16 * cell + 1, 16 * cell + 1, qRgb(0x9a, 0x9e, 0xa6));
  for (int code = 0; code < 256; ++code) {
    int ox = (code % 16) * cell + 1, oy = (code / 16) * cell + 1;
    FillRect(img, {ox, oy, cell - 1, cell - 1}, kWhite);
    for (int col = 0; col < 8; ++col)
      for (int bit = 0; bit < 8; ++bit)
        if ((charset[code * 8 + col] << bit) & 0x80) FillRect(img, {ox + col * 3 + 1, oy + bit * 3 + 1, 3, 3}, qRgb(0, 0, 0));
  }
  return img;
}

}  // namespace

bool WriteKelvoPreviews(const std::filesystem::path& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  QImage face = DrawFace(), keys = DrawKeyFrames();
  auto charset = BuildCharset();
  QImage demo = face;
  // The escaped bytes in the third line select glyphs outside the ASCII range that GlyphCell
  // builds.
  PaintLcdText(demo, charset, {"KELVO BASIC  Ready P0", "10 PRINT \"Hello, world!\";A$",
                               "\xB0\xB1\xB2\xB3 \xCA\xC5\xCB\xC2\xCE \xE6\xE7\xE8\xE9\xEA \x1C\x1D\x1E\x1F",
                               "{[(<0123456789>)]} @#$%&*+-=/?"});
  // In KeyLabels these codes are A, Esc, Enter and the close button; each one is shown held down.
  for (int code : {14, 67, 81, 83}) {
    const ::kelvo::PanelKey key = ::kelvo::PanelKeyOf(code);
    ShowKey(demo, keys, key.group, key.index, true);
  }
  // The saves stop at the first failure; keys is enlarged four times with Qt's default fast
  // scaling, so its pixels stay sharp blocks.
  bool ok = face.save(QString::fromStdString((dir / "kelvo-face.png").string())) &&
            keys.scaled(keys.width() * 4, keys.height() * 4).save(QString::fromStdString((dir / "kelvo-keys.png").string())) &&
            CharsetSheet(charset).save(QString::fromStdString((dir / "kelvo-charset.png").string())) &&
            demo.save(QString::fromStdString((dir / "kelvo-demo.png").string()));
  if (!ok && error) *error = "cannot write the previews into " + dir.string();
  return ok;
}

}  // namespace art::kelvo
