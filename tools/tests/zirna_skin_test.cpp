// Zirna's generated face, digits sheet and firmware font against the
// machine's display layout, key grids and key tables.
#include <array>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "tools/tests/ArtTest.h"
#include "tools/zirna-skin/ZirnaSkin.h"

using art_test::Box;
using art_test::HasLabel;
using art_test::KeyDrawnAt;
using art_test::Px;

namespace {

class ZirnaSkin : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    face_ = new QImage(art::zirna::DrawFace());
    digits_ = new QImage(art::zirna::DrawDigits());
  }
  static void TearDownTestSuite() {
    delete face_;
    delete digits_;
  }
  // The LCD background as the program takes it from the face.
  static QRgb Back() { return Px(*face_, 68, 108); }
  static bool DigitsInk(int x, int y) { return Px(*digits_, x, y) != Back(); }
  static QImage* face_;
  static QImage* digits_;
};
QImage* ZirnaSkin::face_ = nullptr;
QImage* ZirnaSkin::digits_ = nullptr;

// ---- seven-segment tiles ----

// The tiles as the display copies them (zirna/shell/Display.h).
constexpr const std::array<int, 8>& kTop = zirna::kTopTiles;
constexpr const std::array<int, 8>& kMiddle = zirna::kMiddleTiles;
constexpr const std::array<int, 8>& kBottom = zirna::kBottomTiles;

using Digit = std::array<std::array<bool, 15>, 20>;

// Puts a digit together from four tiles of the sheet, as the display does
// for a segment byte s (bit 0 top, 1 upper right, 2 lower right, 3 bottom,
// 4 lower left, 5 upper left, 6 middle).
Digit Compose(const QImage& sheet, QRgb back, int s) {
  auto b = [s](int n) { return s >> n & 1; };
  Digit d{};
  auto copy = [&](int sx, int sy, int w, int h, int dx, int dy) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) d[dy + y][dx + x] = Px(sheet, sx + x, sy + y) != back;
  };
  copy(kTop[b(0) + 2 * b(1) + 4 * b(5)], 44, 15, 7, 0, 0);
  copy(kMiddle[b(4) + 2 * b(5) + 4 * b(6)], 51, 7, 7, 0, 7);
  copy(kMiddle[b(1) + 2 * b(2) + 4 * b(6)] + 7, 51, 8, 7, 7, 7);
  copy(kBottom[b(2) + 2 * b(3) + 4 * b(4)], 58, 15, 6, 0, 14);
  return d;
}

}  // namespace

TEST_F(ZirnaSkin, EverySegmentPatternComposesFromTheTiles) {
  std::array<Digit, 7> single;
  for (int seg = 0; seg < 7; ++seg) single[seg] = Compose(*digits_, Back(), 1 << seg);
  // Where each segment lies on a 15 x 20 digit.
  const int probe[7][2] = {{7, 0}, {14, 5}, {14, 14}, {7, 19}, {0, 14}, {0, 5}, {7, 9}};
  for (int s = 0; s < 128; ++s) {
    Digit d = Compose(*digits_, Back(), s);
    for (int seg = 0; seg < 7; ++seg)
      ASSERT_EQ(d[probe[seg][1]][probe[seg][0]], (s >> seg & 1) == 1) << "pattern " << s << " segment " << seg;
    // Lit exactly the union of its segments: nothing more, nothing missing.
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 15; ++x) {
        bool expected = false;
        for (int seg = 0; seg < 7; ++seg) expected |= (s >> seg & 1) && single[seg][y][x];
        ASSERT_EQ(d[y][x], expected) << "pattern " << s << " at " << x << "," << y;
      }
  }
  // The segments do not share pixels.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 15; ++x) {
      int owners = 0;
      for (const Digit& one : single) owners += one[y][x];
      EXPECT_LE(owners, 1) << x << "," << y;
    }
}

TEST_F(ZirnaSkin, LcdBackgroundIsAnLcdColourAndFramesTheLcdSeamlessly) {
  const QRgb back = Back();
  EXPECT_GT(qGreen(back), qBlue(back));
  EXPECT_GT(qGray(back), 120);
  EXPECT_LT(qGray(back), 230);
  EXPECT_EQ(back, art::zirna::LcdBackColor() & 0xFFFFFF);
  // The program fills its LCD picture with this colour and lays it at
  // (70, 110); the glass around it must match.
  for (int x = 68; x < 70 + 257 + 2; ++x)
    for (int y : {108, 109, 170, 171}) EXPECT_EQ(Px(*face_, x, y), back) << x << "," << y;
  for (int y = 108; y < 172; ++y)
    for (int x : {68, 69, 327, 328}) EXPECT_EQ(Px(*face_, x, y), back) << x << "," << y;
}

TEST_F(ZirnaSkin, EveryIndicatorIsLitInTheBandAndOverlapsAreBlank) {
  // The indicators as the machine lights them (zirna/shell/Display.h).
  std::vector<std::vector<int>> owners(23, std::vector<int>(257, 0));
  for (const zirna::Indicator& indicator : zirna::kIndicators) {
    const common::Rect& r = indicator.rect;
    ASSERT_LE(r.y + r.h, 23);
    bool ink = false;
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) {
        ink |= Px(*face_, 70 + x, 110 + y) != Back();
        ++owners[y][x];
      }
    EXPECT_TRUE(ink) << "indicator at " << r.x << "," << r.y << " is blank";
  }
  // Drawn in any order, one indicator must not paint over another's ink.
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 257; ++x)
      if (owners[y][x] > 1) {
        EXPECT_EQ(Px(*face_, 70 + x, 110 + y), Back()) << x << "," << y;
      }
}

TEST_F(ZirnaSkin, WatchDigitsFollowSevenSegmentShapes) {
  // Cell d of a strip at (x0 + step * d, y0); cell 10 is the blank.
  struct Strip {
    int x0, y0, step, w, h;
  };
  for (Strip s : {Strip{0, 0, 17, 17, 25}, Strip{0, 25, 12, 12, 19}}) {
    SCOPED_TRACE(s.step);
    auto ink = [&](int d) {
      std::vector<bool> v;
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) v.push_back(DigitsInk(s.x0 + s.step * d + x, s.y0 + y));
      return v;
    };
    auto subset = [&](int a, int b) {  // every lit pixel of a is lit in b
      auto va = ink(a), vb = ink(b);
      for (size_t i = 0; i < va.size(); ++i)
        if (va[i] && !vb[i]) return false;
      return true;
    };
    EXPECT_EQ(ink(10), std::vector<bool>(s.w * s.h, false));
    for (int d = 0; d < 10; ++d) {
      EXPECT_NE(ink(d), ink(10)) << d;
      EXPECT_TRUE(subset(d, 8)) << d;
      for (int e = 0; e < d; ++e) EXPECT_NE(ink(d), ink(e)) << d << " looks like " << e;
    }
    const int chains[][5] = {{1, 7, 3, 9, 8}, {1, 4, 9, 8, 8}, {5, 6, 8, 8, 8}, {0, 8, 8, 8, 8}, {2, 8, 8, 8, 8}};
    for (const auto& c : chains)
      for (int i = 0; i < 4; ++i) EXPECT_TRUE(subset(c[i], c[i + 1])) << c[i] << " within " << c[i + 1];
    EXPECT_FALSE(subset(8, 0));
  }
}

TEST_F(ZirnaSkin, WatchMarksAndDayMarksAreWhereTheWatchTakesThem) {
  auto count = [&](int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) n += DigitsInk(x, y);
    return n;
  };
  EXPECT_EQ(count(127, 26, 6, 7), 0) << "mark off";
  EXPECT_GT(count(133, 26, 6, 7), 0) << "mark on";
  const int offsets[7] = {0, 7, 13, 20, 26, 33, 39};  // Monday to Sunday
  for (int i = 0; i < 7; ++i) {
    EXPECT_GT(count(133 + offsets[i], 35, 7, 7), 0) << "day " << i;
    // Neighbouring 7 x 7 cells share a column; it must stay blank so that a
    // day's cell never shows a piece of the next day's mark.
    if (i == 6) continue;
    for (int x = 133 + offsets[i + 1]; x < 133 + offsets[i] + 7; ++x) EXPECT_EQ(count(x, 35, 1, 7), 0) << x;
  }
  // The watch face under the digits and marks is plain LCD background.
  for (Box b : {Box{2, 0, 74, 25}, Box{51, 30, 25, 19}, Box{3, 42, 46, 7}})
    for (int y = b.y; y < b.y + b.h; ++y)
      for (int x = b.x; x < b.x + b.w; ++x) ASSERT_EQ(Px(*face_, 255 + x, 237 + y), Back()) << x << "," << y;
}

namespace {

// Every key as the machine hit-tests it (zirna/shell/FrontPanel.h).
std::vector<Box> KeyBoxes() {
  std::vector<Box> keys{{}};  // key numbers from 1
  for (int key = 1; key <= zirna::kPanelKeys; ++key) {
    const common::Rect r = zirna::KeyRectOf(key);
    keys.push_back({r.x, r.y, r.w, r.h});
  }
  return keys;
}

}  // namespace

TEST_F(ZirnaSkin, EveryKeyIsDrawnOnItsRectangleClearOfLcdAndWatch) {
  auto keys = KeyBoxes();
  ASSERT_EQ(keys.size(), 78u);
  for (int k = 1; k <= 77; ++k) {
    EXPECT_TRUE(KeyDrawnAt(*face_, keys[k])) << "key " << k;
    for (Box b : {Box{70, 110, 257, 60}, Box{255, 237, 77, 51}}) {
      bool apart = keys[k].x >= b.x + b.w || b.x >= keys[k].x + keys[k].w || keys[k].y >= b.y + b.h ||
                   b.y >= keys[k].y + keys[k].h;
      EXPECT_TRUE(apart) << "key " << k;
    }
  }
}

TEST_F(ZirnaSkin, KeysAreLabelledExactlyWhereThePcTypesThem) {
  // Keys reached by PC characters (with and without shift), Cyrillic
  // letters (41-72), PC keys with and without Ctrl, and the halt and close
  // keys; the rest are plain.
  std::set<int> labelled{1,  2,  6,  12, 73, 48, 49, 51, 15, 45, 41, 42, 34, 44, 29, 32, 19, 31, 26, 27, 28, 21,
                         22, 23, 24, 16, 17, 18, 43, 53, 54, 33, 55, 56, 39, 75, 25, 40, 36, 4,  9,  3,  5,  10,
                         8,  38, 13, 20, 35, 30, 76, 77};
  for (int k = 41; k <= 72; ++k) labelled.insert(k);
  auto keys = KeyBoxes();
  for (int k = 1; k <= 77; ++k) {
    Box inner{keys[k].x + 5, keys[k].y + 5, keys[k].w - 10, keys[k].h - 10};
    EXPECT_EQ(HasLabel(*face_, inner), labelled.count(k) == 1) << "key " << k;
  }
}

namespace {

// The "db" lines of a font include, as numbers; -1 for an item that is not
// written 0xHH (only that form reads the same whatever the source radix).
std::vector<std::vector<int>> ParseDb(const std::string& text) {
  std::vector<std::vector<int>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find(';'));
    auto at = line.find(" db ");
    if (at == std::string::npos) continue;
    std::vector<int> values;
    std::stringstream items(line.substr(at + 4));
    static const std::regex hex(" *0x[0-9A-F]{2} *");
    for (std::string item; std::getline(items, item, ',');)
      values.push_back(std::regex_match(item, hex) ? std::stoi(item, nullptr, 16) : -1);
    lines.push_back(values);
  }
  return lines;
}

}  // namespace

TEST(ZirnaFont, IncludeHoldsSevenRowsPerCharacter) {
  // "A": .###. / #...# x2 / ##### / #...# x3, bit 0 the leftmost dot.
  const std::vector<int> a{14, 17, 17, 31, 17, 17, 17};
  // "7": #####, then a stroke stepping left: ....#, ...#., ..#.., .#... x3
  const std::vector<int> seven{31, 16, 8, 4, 2, 2, 2};
  const std::string text = art::zirna::FontInclude();
  auto lines = ParseDb(text);
  ASSERT_EQ(lines.size(), 96u + 32u);
  for (const auto& l : lines) {
    ASSERT_EQ(l.size(), 7u);
    for (int v : l) ASSERT_TRUE(v >= 0 && v < 32);
  }
  EXPECT_EQ(lines['A' - 0x20], a);
  EXPECT_EQ(lines['7' - 0x20], seven);
  EXPECT_EQ(lines[0], std::vector<int>(7, 0));             // space
  EXPECT_EQ(lines[96], a);                                 // Cyrillic A
  EXPECT_EQ(lines[0x7F - 0x20], std::vector<int>(7, 31));  // solid block
}

TEST(ZirnaFont, CommittedIncludeMatchesTheGenerator) {
  std::ifstream in(std::string(ART_TOOLS_DIR) + "/zirna-font/font5x7.inc", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), art::zirna::FontInclude()) << "run: cmake --build BUILD --target zirna-font";
}
