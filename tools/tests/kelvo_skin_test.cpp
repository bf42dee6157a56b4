// Kelvo's generated face, key frames and character set against the machine's
// key geometry, the frame pictures' placement and the glyph file format.
#include <array>
#include <set>
#include <string_view>
#include <vector>

#include "tools/kelvo-skin/KelvoSkin.h"
#include "tools/tests/ArtTest.h"

using art_test::Box;
using art_test::HasLabel;
using art_test::KeyDrawnAt;
using art_test::Px;

namespace {

struct Key {
  int group, index, code;
  Box rect;
};

// Every key as the machine hit-tests it (kelvo/shell/FrontPanel.h).
std::vector<Key> AllKeys() {
  std::vector<Key> keys;
  for (int code = 1; code <= kelvo::kKeyClose; ++code) {
    const kelvo::PanelKey k = kelvo::PanelKeyOf(code);
    keys.push_back({k.group, k.index, code, {k.rect.x, k.rect.y, k.rect.w, k.rect.h}});
  }
  return keys;
}

bool IsWhite(QRgb c) { return (c & 0xFFFFFF) == 0xFFFFFF; }

// Rim pixels of a w x h frame: four deep all round when released; five at
// the top and left and three at the bottom and right when pressed (the key
// top has moved one pixel). The four corner pixels show the case.
bool Rim(int w, int h, int x, int y, bool pressed) {
  bool corner = (x == 0 || x == w - 1) && (y == 0 || y == h - 1);
  if (corner) return false;
  if (pressed) return x <= 4 || y <= 4 || x >= w - 3 || y >= h - 3;
  return x <= 3 || y <= 3 || x >= w - 4 || y >= h - 4;
}

class KelvoSkin : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    face_ = new QImage(art::kelvo::DrawFace());
    keys_ = new QImage(art::kelvo::DrawKeyFrames());
  }
  static void TearDownTestSuite() {
    delete face_;
    delete keys_;
  }
  static QImage* face_;
  static QImage* keys_;
};
QImage* KelvoSkin::face_ = nullptr;
QImage* KelvoSkin::keys_ = nullptr;

}  // namespace

TEST_F(KelvoSkin, EveryKeyIsDrawnExactlyOnItsHitRectangle) {
  for (const Key& k : AllKeys()) EXPECT_TRUE(KeyDrawnAt(*face_, k.rect)) << "code " << k.code;
}

TEST_F(KelvoSkin, LcdAreaIsPlainSilverAtItsPlace) {
  for (int y = 36; y < 36 + 64; ++y)
    for (int x = 54; x < 54 + 384; ++x) ASSERT_EQ(Px(*face_, x, y), 0xC0C0C0u) << x << "," << y;
  EXPECT_NE(Px(*face_, 53, 36), 0xC0C0C0u);
  EXPECT_NE(Px(*face_, 54 + 384, 99), 0xC0C0C0u);
}

TEST_F(KelvoSkin, FramesSitAtTheirSourcesAndAreTransparentInside) {
  std::vector<std::vector<bool>> used(54, std::vector<bool>(202, false));
  for (const kelvo::KeyGroup& g : kelvo::kKeyGroups) {
    if (g.frameX >= 512) continue;
    for (bool pressed : {true, false}) {
      int fx = g.frameX + (pressed ? 0 : g.width);
      for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
          used[g.frameY + y][fx + x] = true;
          bool white = IsWhite(keys_->pixel(fx + x, g.frameY + y));
          ASSERT_EQ(white, !Rim(g.width, g.height, x, y, pressed))
              << "frame at " << g.frameX << "," << g.frameY << (pressed ? " pressed " : " released ") << x << "," << y;
        }
    }
  }
  for (int y = 0; y < 54; ++y)
    for (int x = 0; x < 202; ++x)
      if (!used[y][x]) {
        EXPECT_TRUE(IsWhite(keys_->pixel(x, y))) << "stray ink at " << x << "," << y;
      }
}

TEST_F(KelvoSkin, ReleasedFrameRepeatsTheFaceOfEveryKeyOfItsGroup) {
  for (const Key& k : AllKeys()) {
    const kelvo::KeyGroup& g = kelvo::kKeyGroups[k.group];
    if (g.frameX >= 512) continue;
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        QRgb f = keys_->pixel(g.frameX + g.width + x, g.frameY + y);
        if (!IsWhite(f)) {
          ASSERT_EQ(f & 0xFFFFFF, Px(*face_, k.rect.x + x, k.rect.y + y)) << "code " << k.code;
        }
      }
  }
}

TEST_F(KelvoSkin, PressingChangesOnlyTheKeyAndReleasingRestoresTheFace) {
  for (const Key& k : AllKeys()) {
    if (kelvo::kKeyGroups[k.group].frameX >= kelvo::kNoFramePictures) continue;
    SCOPED_TRACE(k.code);
    QImage img = *face_;
    art::kelvo::ShowKey(img, *keys_, k.group, k.index, true);
    int changed = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        if (Px(img, x, y) == Px(*face_, x, y)) continue;
        ++changed;
        ASSERT_TRUE(x >= k.rect.x && x < k.rect.x + k.rect.w && y >= k.rect.y && y < k.rect.y + k.rect.h);
      }
    // The whole rim changes look, not just a pixel or two.
    EXPECT_GT(changed, k.rect.w + k.rect.h);
    art::kelvo::ShowKey(img, *keys_, k.group, k.index, false);
    EXPECT_TRUE(img == *face_) << "release does not restore the face";
  }
}

TEST_F(KelvoSkin, KeysAreLabelledExactlyWhereThePcKeyboardTypesThem) {
  // Character i (from 1) of this layout is typed by key code i + 13; "a"
  // marks a key without a character.
  constexpr std::string_view kTyped = "ASDFGHJKLaQWERTYUIOPaZXCVBNM:, aaaaaaaaaaaaaa()^a789aa456*/123+-0.";
  std::set<int> labelled{66, 81, 67, 13, 3, 10, 8, 11, 9, 12, 82, 83};  // Enter, Backspace, Esc, cursor and page keys, window buttons
  for (size_t i = 0; i < kTyped.size(); ++i)
    if (kTyped[i] != 'a') labelled.insert(static_cast<int>(i) + 14);
  for (const Key& k : AllKeys()) {
    if (kelvo::kKeyGroups[k.group].frameX >= kelvo::kNoFramePictures) continue;
    Box inner{k.rect.x + 4, k.rect.y + 4, k.rect.w - 8, k.rect.h - 8};
    EXPECT_EQ(HasLabel(*face_, inner), labelled.count(k.code) == 1) << "code " << k.code;
  }
}

namespace {

// Renders glyph `code` of a charset file the way the LCD takes it: the file
// byte k becomes nibbles 2k (high half) and 2k + 1 (low half); nibbles 2i
// and 2i + 1 are column i, the even one the upper four dots, bit 3 on top.
std::array<std::string, 8> RenderGlyph(const std::vector<std::uint8_t>& file, int code) {
  std::array<std::uint8_t, 16> nibbles{};
  for (int j = 0; j < 16; ++j) {
    std::uint8_t b = file[code * 8 + j / 2];
    nibbles[j] = j % 2 == 0 ? b >> 4 : b & 0x0F;
  }
  std::array<std::string, 8> rows;
  rows.fill(std::string(8, '.'));
  for (int col = 0; col < 8; ++col)
    for (int half = 0; half < 2; ++half)
      for (int bit = 3; bit >= 0; --bit)
        if (nibbles[2 * col + half] >> bit & 1) rows[4 * half + 3 - bit][col] = '#';
  return rows;
}

}  // namespace

TEST(KelvoCharset, GlyphsShowUprightAndUnmirroredThroughTheFileFormat) {
  const auto file = art::kelvo::BuildCharset();
  ASSERT_EQ(file.size(), 2048u);
  struct Case {
    int code;
    std::array<std::string, 8> picture;
  };
  const Case cases[] = {
      {'A', {".###....", "#...#...", "#...#...", "#####...", "#...#...", "#...#...", "#...#...", "........"}},
      {'F', {"#####...", "#.......", "#.......", "####....", "#.......", "#.......", "#.......", "........"}},
      {'/', {"........", "....#...", "...#....", "..#.....", ".#......", "#.......", "........", "........"}},
      {0x80 + 0x9, {"####....", "####....", "####....", "####....", "....####", "....####", "....####", "....####"}},
  };
  for (const Case& c : cases) EXPECT_EQ(RenderGlyph(file, c.code), c.picture) << "glyph " << c.code;
}

TEST(KelvoCharset, TextFitsTheSixDotWidthAndEveryCharacterIsDistinct) {
  const auto file = art::kelvo::BuildCharset();
  std::set<std::vector<std::uint8_t>> seen;
  for (int code = 0x20; code <= 0x7E; ++code) {
    SCOPED_TRACE(code);
    std::vector<std::uint8_t> glyph(file.begin() + code * 8, file.begin() + code * 8 + 8);
    for (int col = 5; col < 8; ++col) EXPECT_EQ(glyph[col], 0) << "ink beyond the sixth column";
    for (int col = 0; col < 8; ++col) EXPECT_EQ(glyph[col] & 1, 0) << "ink on the line-spacing row";
    EXPECT_EQ(glyph == std::vector<std::uint8_t>(8, 0), code == ' ');
    EXPECT_TRUE(seen.insert(glyph).second) << "same picture as an earlier character";
  }
}
