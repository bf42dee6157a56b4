#include "tools/zirna-skin/ZirnaSkin.h"

#include <cmath>
#include <cstdio>
#include <system_error>
#include <vector>

#include "common/file_io.h"
#include "tools/pixel/Bmp.h"

namespace art::zirna {

namespace {

constexpr QRgb kBack = qRgb(0xb6, 0xc2, 0xa4);  // LCD glass
constexpr QRgb kInk = qRgb(0x1c, 0x21, 0x18);   // lit LCD segments
constexpr QRgb kCase = qRgb(0x30, 0x31, 0x35);
constexpr QRgb kPlate = qRgb(0x24, 0x25, 0x29);
constexpr QRgb kMembrane = qRgb(0xc9, 0xc2, 0xb0);
constexpr QRgb kLight = qRgb(0xf2, 0xf3, 0xf5);
constexpr QRgb kDark = qRgb(0x16, 0x17, 0x1a);

// ---- seven-segment shapes ----------------------------------------------

// A seven-segment digit in a box of w x h pixels at (ox, oy) of its cell,
// strokes t pixels thick, leaning right by `slant` pixels over its height.
// Segments are numbered as the bits of a segment byte: 0 top, 1 upper
// right, 2 lower right, 3 bottom, 4 lower left, 5 upper left, 6 middle.
// Each segment is a hexagon along the box's skeleton, half a pixel short of
// its neighbours, so lit segments show the thin gaps of a real display.
struct SegmentBox {
  double ox, oy, w, h, t, slant;
};
constexpr SegmentBox kLcdDigit{0, 0, 15, 20, 2, 0};
constexpr SegmentBox kLargeDigit{1, 1, 13, 23, 3, 2};
constexpr SegmentBox kSmallDigit{1, 1, 9, 18, 2, 1};
constexpr std::array<int, 10> kDigitSegments{0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

bool SegmentDot(const SegmentBox& b, int segment, int px, int py) {
  const double y = py + 0.5 - b.oy;
  const double x = px + 0.5 - b.ox - b.slant * (b.h - y) / b.h;
  const double half = b.t / 2, gap = 0.5;
  const double left = half, right = b.w - half, top = half, middle = b.h / 2, bottom = b.h - half;
  auto across = [&](double cy) {
    double d = std::abs(y - cy);
    return d < half && x >= left + gap + d && x <= right - gap - d;
  };
  auto down = [&](double cx, double y1, double y2) {
    double d = std::abs(x - cx);
    return d < half && y >= y1 + gap + d && y <= y2 - gap - d;
  };
  switch (segment) {
    case 0: return across(top);
    case 1: return down(right, top, middle);
    case 2: return down(right, middle, bottom);
    case 3: return across(bottom);
    case 4: return down(left, middle, bottom);
    case 5: return down(left, top, middle);
    case 6: return across(middle);
  }
  return false;
}

bool DigitDot(const SegmentBox& b, int segments, int px, int py) {
  for (int s = 0; s < 7; ++s)
    if ((segments >> s & 1) && SegmentDot(b, s, px, py)) return true;
  return false;
}

// Paints the part (cx, cy, cw x ch) of a digit showing `segments` at (x, y).
void PaintDigitPart(QImage& img, int x, int y, const SegmentBox& b, int segments, Rect part) {
  for (int py = part.y; py < part.y + part.h; ++py)
    for (int px = part.x; px < part.x + part.w; ++px)
      img.setPixel(x + px - part.x, y + py - part.y, DigitDot(b, segments, px, py) ? kInk : kBack);
}

// The segments a tile shows for its table index: bit 0 of the index is the
// first segment of the triple, bit 1 the second, bit 2 the third.
int TileSegments(int index, int first, int second, int third) {
  return (index & 1) << first | (index >> 1 & 1) << second | (index >> 2 & 1) << third;
}

void DrawSegmentTiles(QImage& img) {
  for (int i = 0; i < 8; ++i) {
    PaintDigitPart(img, kTopTiles[i], 44, kLcdDigit, TileSegments(i, 0, 1, 5), {0, 0, 15, 7});
    PaintDigitPart(img, kMiddleTiles[i], 51, kLcdDigit, TileSegments(i, 4, 5, 6), {0, 7, 7, 7});
    PaintDigitPart(img, kMiddleTiles[i] + 7, 51, kLcdDigit, TileSegments(i, 1, 2, 6), {7, 7, 8, 7});
    PaintDigitPart(img, kBottomTiles[i], 58, kLcdDigit, TileSegments(i, 2, 3, 4), {0, 14, 15, 6});
  }
}

// ---- the watch ------------------------------------------------------------

// Day-of-week slots of the watch, Monday to Sunday, as x offsets.
constexpr std::array<int, 7> kDaySlots{0, 7, 13, 20, 26, 33, 39};
constexpr std::u32string_view kDayLetters = U"MTWTFSS";

// A small triangle pointing up at the day's letter, inside a 7 x 7 cell.
void PaintDayMark(QImage& img, int x, int y) {
  for (int row = 0; row < 3; ++row) FillRect(img, {x + 3 - row, y + 2 + row, 1 + 2 * row, 1}, kInk);
}

// The blinking mark between hours and minutes: a colon in a 6 x 7 cell.
void PaintColonMark(QImage& img, int x, int y) {
  FillRect(img, {x + 2, y + 1, 2, 2}, kInk);
  FillRect(img, {x + 2, y + 4, 2, 2}, kInk);
}

void DrawWatchFace(QImage& img) {
  FillRoundRect(img, {kWatchRect.x - 10, kWatchRect.y - 10, kWatchRect.w + 20, kWatchRect.h + 20}, 6, kDark);
  FillRect(img, {kWatchRect.x - 4, kWatchRect.y - 4, kWatchRect.w + 8, kWatchRect.h + 8}, kBack);
  TextStyle tiny{&Font3x5(), 1, false};
  for (size_t d = 0; d < kDaySlots.size(); ++d)
    DrawText(img, tiny, kWatchRect.x + 3 + kDaySlots[d] + 2, kWatchRect.y + 35, kDayLetters.substr(d, 1), kInk);
}

// ---- the LCD --------------------------------------------------------------

enum class Icon { Text, Battery, Colon };
struct IndicatorArt {
  Icon icon;
  std::u32string_view text;
};
// What each indicator of kIndicators shows when lit, in the same order.
constexpr std::array<IndicatorArt, 20> kIndicatorArt{{
    {Icon::Battery, U""}, {Icon::Text, U"RUS"},  {Icon::Text, U"▲"},   {Icon::Text, U"▼"},
    {Icon::Text, U"SHIFT"}, {Icon::Text, U"LAT"}, {Icon::Text, U"INS"}, {Icon::Text, U"CTL"},
    {Icon::Text, U"DEG"}, {Icon::Text, U"RAD"},  {Icon::Text, U"GRAD"}, {Icon::Text, U"PRG"},
    {Icon::Text, U"M"},   {Icon::Text, U"E"},    {Icon::Text, U"◄"},   {Icon::Text, U"►"},
    {Icon::Text, U"▲"},   {Icon::Text, U"▼"},    {Icon::Colon, U""},   {Icon::Text, U"RUN"},
}};

void PaintIndicator(QImage& img, Rect r, const IndicatorArt& art) {
  switch (art.icon) {
    case Icon::Battery:
      FillRect(img, {r.x + 1, r.y + 4, 9, 6}, kInk);
      FillRect(img, {r.x + 2, r.y + 5, 7, 4}, kBack);
      FillRect(img, {r.x + 10, r.y + 6, 1, 2}, kInk);
      FillRect(img, {r.x + 3, r.y + 6, 2, 2}, kInk);
      break;
    case Icon::Colon:
      FillRect(img, {r.x + 3, r.y + 4, 3, 3}, kInk);
      FillRect(img, {r.x + 3, r.y + 12, 3, 3}, kInk);
      break;
    case Icon::Text: {
      TextStyle s{art.text.size() == 1 ? &Font5x7() : &Font3x5(), 1, false};
      DrawTextCentered(img, s, r, art.text, kInk);
      break;
    }
  }
}

void DrawLcdWindow(QImage& img) {
  FillRoundRect(img, {56, 96, 285, 87}, 6, kDark);
  Rect glass{64, 104, 269, 71};
  FillRect(img, glass, kBack);
  FrameBevel(img, glass, Darker(kBack, 0.25), Lighter(kBack, 0.2));
  for (size_t i = 0; i < kIndicators.size(); ++i) {
    Rect r = kIndicators[i].rect;
    PaintIndicator(img, {kLcdRect.x + r.x, kLcdRect.y + r.y, r.w, r.h}, kIndicatorArt[i]);
  }
}

// ---- the keys -------------------------------------------------------------

struct KeyLabel {
  std::u32string_view main, shift;
};

// What each key types on the PC keyboard (Ctrl shown as ^); the shifted
// character, where a key has one, is printed in the key's corner.
std::array<KeyLabel, 78> KeyLabels() {
  std::array<KeyLabel, 78> l{};
  const std::pair<int, std::u32string_view> named[] = {
      {1, U"^P"},    {2, U"^N"},   {3, U"↑"},     {4, U"←"},    {5, U"→"},    {6, U"^T"},
      {8, U"↓"},     {9, U"⇤"},    {10, U"⇥"},    {12, U"ESC"}, {13, U"DEL"}, {15, U"%"},
      {19, U"/"},    {20, U"^DEL"}, {24, U"*"},   {25, U"^↵"},  {29, U"-"},   {30, U"^-"},
      {32, U"."},    {33, U"="},   {34, U"+"},    {35, U"^="},  {36, U"HOME"}, {38, U"INS"},
      {39, U"BS"},   {40, U"END"}, {73, U"SPACE"}, {75, U"ENTER"}, {76, U"HALT"}, {77, U"OFF"},
  };
  for (const auto& [key, label] : named) l[key].main = label;
  const std::u32string_view digits = U"0123456789";
  const int digitKeys[10] = {31, 26, 27, 28, 21, 22, 23, 16, 17, 18};
  for (int d = 0; d < 10; ++d) l[digitKeys[d]].main = digits.substr(d, 1);
  // The Cyrillic letters run alphabetically over keys 41-72, Ё on 47 and Ж
  // on 48; Ъ shares key 57 with П as its shifted letter.
  const std::u32string_view letters = U"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЫЬЭЮЯ";
  for (int i = 0; i < 32; ++i) l[41 + i].main = letters.substr(i, 1);
  const std::u32string_view shifted = U"():,'  !\" $ ;<>?Ъ";
  for (size_t i = 0; i < shifted.size(); ++i)
    if (shifted[i] != U' ') l[41 + i].shift = shifted.substr(i, 1);
  return l;
}

struct CapStyle {
  QRgb top, ink;
};

CapStyle CapFor(int key) {
  if (key == 76) return {qRgb(0xd2, 0x80, 0x2c), qRgb(0x1e, 0x14, 0x0a)};
  if (key == 77) return {qRgb(0xb2, 0x36, 0x2e), kLight};
  if (key >= 16 && key <= 35) {
    if ((key - 16) % 5 == 4) return {qRgb(0x3d, 0x4c, 0x69), kLight};
    return {qRgb(0x8d, 0x92, 0x9b), qRgb(0x14, 0x15, 0x18)};
  }
  return {qRgb(0x4b, 0x4e, 0x56), kLight};
}

// A raised key cap: dark outline, a rim shaded light at the top and dark at
// the bottom, and a top face with a soft vertical gradient.
void DrawCapKey(QImage& img, Rect r, int key, const KeyLabel& label) {
  CapStyle s = CapFor(key);
  FillRoundRect(img, r, 4, kDark);
  FillRoundRect(img, r.Inset(1), 3, Lighter(s.top, 0.35), Darker(s.top, 0.5));
  Rect face{r.x + 2, r.y + 2, r.w - 4, r.h - 5};
  FillRoundRect(img, face, 3, Lighter(s.top, 0.1), Darker(s.top, 0.06));
  if (label.main.empty()) return;
  bool big = (label.main.size() == 1 && r.h >= 30) || key >= 76;
  TextStyle text{&Font5x7(), big ? 2 : 1, key >= 76};
  DrawTextCentered(img, text, face, label.main, s.ink);
}

// A flat membrane key: a printed outline, the letter large, its shifted
// character small and red in the top right corner; word keys in blue.
void DrawMembraneKey(QImage& img, Rect r, const KeyLabel& label) {
  FillRoundRect(img, r, 5, qRgb(0x8a, 0x83, 0x73));
  FillRoundRect(img, r.Inset(1), 4, qRgb(0xf5, 0xf1, 0xe7), qRgb(0xe0, 0xda, 0xc9));
  if (label.main.empty()) return;
  if (label.main.size() > 1) {
    DrawTextCentered(img, {&Font5x7(), 1, false}, r, label.main, qRgb(0x2a, 0x4a, 0x86));
    return;
  }
  TextStyle big{&Font5x7(), 3, false};
  if (label.shift.empty()) {
    DrawTextCentered(img, big, r, label.main, qRgb(0x2b, 0x25, 0x1d));
    return;
  }
  DrawText(img, big, r.x + 9, r.y + r.h - 9 - TextHeight(big), label.main, qRgb(0x2b, 0x25, 0x1d));
  TextStyle small{&Font5x7(), 2, false};
  DrawText(img, small, r.x + r.w - 8 - TextWidth(small, label.shift), r.y + 7, label.shift, qRgb(0xb8, 0x33, 0x29));
}

void DrawKeys(QImage& img) {
  FillRoundRect(img, {41, 323, 317, 367}, 6, kPlate);
  FillRoundRect(img, {411, 145, 331, 521}, 6, kMembrane);
  FrameBevel(img, {411, 145, 331, 521}, Darker(kMembrane, 0.3), Lighter(kMembrane, 0.3));
  const auto labels = KeyLabels();
  int key = 1;
  for (size_t g = 0; g < ::zirna::KeyGrids.size(); ++g)
    for (int i = 0; i < ::zirna::KeyGrids[g].Count; ++i, ++key) {
      const Rect r = ::zirna::KeyRectOf(key);
      if (g == 4) DrawMembraneKey(img, r, labels[key]);
      else DrawCapKey(img, r, key, labels[key]);
    }
}

void DrawCase(QImage& img) {
  Rect all{0, 0, img.width(), img.height()};
  FrameBevel(img, all, qRgb(0x5a, 0x5c, 0x62), qRgb(0x10, 0x11, 0x13));
  FrameBevel(img, all.Inset(1), qRgb(0x42, 0x44, 0x4a), qRgb(0x1a, 0x1b, 0x1e));
  TextStyle brand{&Font5x7(), 3, true};
  DrawText(img, brand, 56, 32, U"ZIRNA", qRgb(0xd9, 0xdb, 0xe0));
  DrawText(img, {&Font5x7(), 1, false}, 56, 64, U"POCKET COMPUTER", qRgb(0x8e, 0x92, 0x9a));
  // Speaker grille beside the watch.
  for (int y = 236; y <= 286; y += 6)
    for (int x = 62; x <= 224; x += 6) FillRect(img, {x, y, 2, 2}, qRgb(0x17, 0x18, 0x1b));
}

// ---- previews ----------------------------------------------------------------

// Draws a seven-segment digit from the tiles of digits.bmp, as the program does.
void ComposeSegmentDigit(QImage& dst, int x, int y, const QImage& digits, int s) {
  auto bit = [s](int b) { return s >> b & 1; };
  Blit(dst, x, y, digits, kTopTiles[bit(0) + 2 * bit(1) + 4 * bit(5)], 44, 15, 7);
  Blit(dst, x, y + 7, digits, kMiddleTiles[bit(4) + 2 * bit(5) + 4 * bit(6)], 51, 7, 7);
  Blit(dst, x + 7, y + 7, digits, kMiddleTiles[bit(1) + 2 * bit(2) + 4 * bit(6)] + 7, 51, 8, 7);
  Blit(dst, x, y + 14, digits, kBottomTiles[bit(2) + 2 * bit(3) + 4 * bit(4)], 58, 15, 6);
}

QImage DemoFace(const QImage& face, const QImage& digits) {
  QImage img = face;
  const std::u32string text = U"ZIRNA READY_";
  for (int g = 0; g < 12; ++g)
    for (int k = 1; k <= 7; ++k)
      for (int c = 0; c < 5; ++c)
        FillRect(img, {kLcdRect.x + 22 * g + 3 * c, kLcdRect.y + 32 + 4 * (k - 1), 2, 3},
                 Font5x7().Dot(text[g], c, k - 1) ? qRgb(0, 0, 0) : kBack);
  const int xs[4] = {153, 172, 191, 219};
  for (int d = 0; d < 4; ++d)
    ComposeSegmentDigit(img, kLcdRect.x + xs[d], kLcdRect.y, digits, kDigitSegments[(d * 3 + 1) % 10]);
  // The watch at 12:34, 56 seconds, on a Tuesday.
  const int large[4] = {1, 2, 3, 4};
  const int largeX[4] = {2, 19, 42, 59};
  for (int i = 0; i < 4; ++i) Blit(img, kWatchRect.x + largeX[i], kWatchRect.y, digits, 17 * large[i], 0, 17, 25);
  Blit(img, kWatchRect.x + 51, kWatchRect.y + 30, digits, 12 * 5, 25, 12, 19);
  Blit(img, kWatchRect.x + 64, kWatchRect.y + 30, digits, 12 * 6, 25, 12, 19);
  Blit(img, kWatchRect.x + 35, kWatchRect.y + 19, digits, 133, 26, 6, 7);
  Blit(img, kWatchRect.x + 3 + 7, kWatchRect.y + 42, digits, 133 + 7, 35, 7, 7);
  return img;
}

std::string FontLine(char32_t ch, const std::string& comment) {
  const auto* rows = Font5x7().Find(ch);
  std::string line = "        db ";
  for (int y = 0; y < 7; ++y) {
    int v = ch == 0x7F ? 0x1F : rows ? (*rows)[y] : 0;
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", v);
    line += byte + std::string(y < 6 ? ", " : "");
  }
  return line + "    ; " + comment + "\n";
}

}  // namespace

QRgb LcdBackColor() { return kBack; }

QImage DrawFace() {
  QImage img = NewImage(kFaceWidth, kFaceHeight, kCase);
  DrawCase(img);
  DrawLcdWindow(img);
  DrawWatchFace(img);
  DrawKeys(img);
  return img;
}

QImage DrawDigits() {
  QImage img = NewImage(kDigitsWidth, kDigitsHeight, kBack);
  for (int d = 0; d < 10; ++d) {
    PaintDigitPart(img, 17 * d, 0, kLargeDigit, kDigitSegments[d], {0, 0, 17, 25});
    PaintDigitPart(img, 12 * d, 25, kSmallDigit, kDigitSegments[d], {0, 0, 12, 19});
  }
  PaintColonMark(img, 133, 26);
  for (int slot : kDaySlots) PaintDayMark(img, 133 + slot, 35);
  DrawSegmentTiles(img);
  return img;
}

std::string FontInclude() {
  std::string out =
      "; 5 x 7 character font of the Zirna demo firmware, drawn for this project.\n"
      "; Generated by zirna-skin (tools/zirna-skin); regenerate, do not edit.\n"
      "; Seven bytes per character, the rows from top to bottom: bit 0 is the\n"
      "; leftmost dot and bit 4 the rightmost, as the display rows take them.\n"
      "; Numbers are hexadecimal (0x), which reads the same in any source radix.\n";
  out += "\nfont5x7:                ; codes 0x20-0x7F, space to 0x7F (a solid block)\n";
  for (char32_t c = 0x20; c <= 0x7F; ++c) {
    char comment[32];
    if (c == 0x20 || c == '"' || c == '\'' || c == 0x7F) std::snprintf(comment, sizeof comment, "0x%02X", unsigned(c));
    else std::snprintf(comment, sizeof comment, "0x%02X %c", unsigned(c), char(c));
    out += FontLine(c, comment);
  }
  out += "\nfont5x7cyr:             ; the Cyrillic capitals in alphabetical order\n";
  for (char32_t c = 0x410; c <= 0x42F; ++c) {
    char comment[32];
    std::snprintf(comment, sizeof comment, "U+%04X", unsigned(c));
    out += FontLine(c, comment);
  }
  return out;
}

bool WriteZirnaData(const std::filesystem::path& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  for (auto [name, image] : {std::pair{"face.bmp", DrawFace()}, std::pair{"digits.bmp", DrawDigits()}}) {
    if (!WriteBmp24(dir / name, image)) {
      if (error) *error = "cannot write " + (dir / name).string();
      return false;
    }
  }
  return true;
}

bool WriteFontInclude(const std::filesystem::path& path, std::string* error) {
  std::string text = FontInclude();
  if (common::SaveFileSafely(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) return true;
  if (error) *error = "cannot write " + path.string();
  return false;
}

bool WriteZirnaPreviews(const std::filesystem::path& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  QImage face = DrawFace(), digits = DrawDigits();
  auto path = [&dir](const char* name) { return QString::fromStdString((dir / name).string()); };
  bool ok = face.save(path("zirna-face.png")) &&
            digits.scaled(digits.width() * 4, digits.height() * 4).save(path("zirna-digits.png")) &&
            DemoFace(face, digits).save(path("zirna-demo.png"));
  if (!ok && error) *error = "cannot write the previews into " + dir.string();
  return ok;
}

}  // namespace art::zirna
