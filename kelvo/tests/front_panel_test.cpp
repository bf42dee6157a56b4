/*
 * Tests how points on the front panel image map to keys, and how mouse presses drive the machine's
 * keys. PanelKeyAt turns a pixel into a key code, with 0 meaning no key. PanelKeyOf gives each
 * code's rectangle. PressMouseKey stores the hit code in m.keys.MouseKey and may raise the key
 * interrupt bit in IB. ReleaseMouseKey and MouseButtonUp later clear that held code, return the
 * released key, and report window actions or wake the halted CPU. PanelScaleSetting reads the
 * display scale from parsed INI text.
 */
#include "kelvo/shell/FrontPanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace kelvo {
namespace {

TEST(FrontPanel, HitTestFindsTheKeyUnderThePoint) {
  struct Case {
    int x, y, code;
  };
  // Pairs such as 92 inside and 93 outside of code 4 pin the right edge as exclusive. Negative and
  // far-off points must give 0, not an error.
  const Case cases[] = {
      {60, 145, 4},   {92, 165, 4},    {93, 145, 0},   {60, 211, 14},  {31, 178, 24},  {31, 200, 0},
      {20, 145, 2},   {20, 244, 3},    {20, 178, 0},   {35, 219, 1},   {39, 223, 1},   {40, 219, 0},
      {5, 5, 82},     {23, 5, 83},     {22, 5, 0},     {657, 118, 67}, {613, 238, 81}, {694, 264, 81},
      {695, 238, 0},  {481, 118, 63},  {484, 17, 45},  {-1, -1, 0},    {708, 279, 0},  {100000, 145, 0},
      {71, 244, 35},  {431, 244, 44},  {471, 244, 0},  {60, 277, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PanelKeyAt(c.x, c.y), c.code) << c.x << "," << c.y;
}

TEST(FrontPanel, EveryCodeHasOneKeyWhoseWholeRectangleHitsIt) {
  std::set<std::pair<int, int>> corners;
  // For each code, all four corner pixels must hit it, and one pixel past the right or bottom edge
  // must not. The rectangle must fit in the panel, and no two keys may share a top-left corner.
  for (int code = 1; code <= kKeyClose; ++code) {
    const PanelKey k = PanelKeyOf(code);
    EXPECT_EQ(k.code, code);
    EXPECT_GT(k.rect.w, 0);
    for (int x : {k.rect.x, k.rect.x + k.rect.w - 1})
      for (int y : {k.rect.y, k.rect.y + k.rect.h - 1}) EXPECT_EQ(PanelKeyAt(x, y), code) << code;
    EXPECT_NE(PanelKeyAt(k.rect.x + k.rect.w, k.rect.y), code);
    EXPECT_NE(PanelKeyAt(k.rect.x, k.rect.y + k.rect.h), code);
    EXPECT_TRUE(k.rect.x + k.rect.w <= kPanelWidth && k.rect.y + k.rect.h <= kPanelHeight) << code;
    EXPECT_TRUE(corners.insert({k.rect.x, k.rect.y}).second) << code;
    // Code 1 is the only key drawn without frames.
    EXPECT_EQ(k.hasFrames, code != 1);
  }
  const PanelKey enter = PanelKeyOf(81);
  EXPECT_EQ(enter.group, 7);
  EXPECT_EQ(enter.rect.w, 82);
  EXPECT_EQ(PanelKeyOf(24).rect.x, 31);
  EXPECT_EQ(PanelKeyOf(3).rect.y, 244);
}

struct PanelMachine : ::testing::Test {
  std::unique_ptr<Machine> owner = std::make_unique<Machine>();
  Machine& m = *owner;
  void SetUp() override { m.cpu.IE = 0x40; }  // key interrupt enabled
};

TEST_F(PanelMachine, PressHoldsTheKeyAndChecksTheKeyInterrupt) {
  struct Case {
    int x, y;
    std::uint8_t ia;
    int code;
    bool interrupt;
  };
  const Case cases[] = {
      {657, 118, 0x91, 67, true},   // the power key on strobe 1, mask 0x0080
      {657, 118, 0x81, 67, false},  // mask 0x0000
      {657, 118, 0x11, 67, false},  // key interrupt checking off
      {60, 145, 0xB3, 4, true},     // strobe 3 bit 7 under mask 0xF0FF
      {5, 5, 0xBD, 82, false},      // window buttons are no matrix keys
      {93, 145, 0xBD, 0, false},    // off the keys: nothing held, the window is dragged
  };
  for (const Case& c : cases) {
    // IB is cleared so that bit 0x08 reflects only this press. MouseKey starts at 5 to show that
    // every press overwrites it, even with 0 off the keys.
    m.cpu.IB = 0;
    m.cpu.IA = c.ia;
    m.keys.MouseKey = 5;
    EXPECT_EQ(PressMouseKey(m, c.x, c.y), c.code);
    EXPECT_EQ(m.keys.MouseKey, c.code);
    EXPECT_EQ((m.cpu.IB & 0x08) != 0, c.interrupt) << c.x << "," << c.y;
  }
}

TEST_F(PanelMachine, MovingOffAKeyOrForcingReleasesItExceptTheStickySpot) {
  PressMouseKey(m, 31, 178);
  // Key 24 starts at 31,178, so 63,198 is still inside: x runs from 31 to 63 and y from 178 to
  // 198.
  EXPECT_FALSE(ReleaseMouseKey(m.keys, 63, 198));  // still on the key's last pixel
  EXPECT_EQ(m.keys.MouseKey, 24);
  const auto released = ReleaseMouseKey(m.keys, 31, 200);
  ASSERT_TRUE(released);
  EXPECT_EQ(released->code, 24);
  EXPECT_EQ(released->rect.x, 31);
  EXPECT_EQ(released->rect.y, 178);
  EXPECT_EQ(m.keys.MouseKey, 0);
  EXPECT_FALSE(ReleaseMouseKey(m.keys, -1, -1));

  // Key 1 is sticky. Moving away, forcing with -1,-1, and button-up all leave it held, so it keeps
  // driving strobe 6 of the matrix.
  PressMouseKey(m, 35, 219);
  EXPECT_FALSE(ReleaseMouseKey(m.keys, 300, 10));
  EXPECT_FALSE(ReleaseMouseKey(m.keys, -1, -1));
  std::optional<PanelKey> up;
  EXPECT_EQ(MouseButtonUp(m, up), PanelAction::None);
  EXPECT_FALSE(up);
  EXPECT_EQ(m.keys.MouseKey, 1);
  EXPECT_EQ(ReadKeyMatrix(m.keys, 6), 0x0080);
  PressMouseKey(m, 93, 145);  // the next press anywhere replaces it
  EXPECT_EQ(m.keys.MouseKey, 0);
}

TEST_F(PanelMachine, ButtonUpWakesOnThePowerKeyAndNamesTheWindowButtons) {
  struct Case {
    int x, y;
    PanelAction action;
    bool wakes;
  };
  const Case cases[] = {
      {657, 118, PanelAction::None, true},  {5, 5, PanelAction::Minimize, false},
      {23, 5, PanelAction::Close, false},   {60, 145, PanelAction::None, false},
  };
  for (const Case& c : cases) {
    // Halted and the wake-cause flag are set before each case. Button-up over the power key is the
    // only case that clears both.
    m.cpu.Halted = true;
    m.cpu.F = kFlagWakeCause;
    PressMouseKey(m, c.x, c.y);
    EXPECT_TRUE(m.cpu.Halted);  // the press alone never wakes
    std::optional<PanelKey> up;
    EXPECT_EQ(MouseButtonUp(m, up), c.action);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->code, PanelKeyAt(c.x, c.y));
    EXPECT_EQ(m.keys.MouseKey, 0);
    EXPECT_EQ(m.cpu.Halted, !c.wakes);
    EXPECT_EQ((m.cpu.F & kFlagWakeCause) == 0, c.wakes);  // woken by the panel, not an interrupt
  }
}

TEST(FrontPanel, ScaleSettingIsClampedToOneToFour) {
  struct Case {
    const char* text;
    int scale;
  };
  // Section and key names match regardless of case. A missing, non-numeric or misplaced value
  // gives 1, and out-of-range numbers are clamped to 1 or 4.
  const Case cases[] = {{"", 1},         {"[Settings]\nScale=2", 2},  {"[Settings]\nScale=4", 4},
                        {"[settings]\nscale=3", 3}, {"[Settings]\nScale=0", 1}, {"[Settings]\nScale=9", 4},
                        {"[Settings]\nScale=-3", 1}, {"[Settings]\nScale=big", 1}, {"[Other]\nScale=2", 1}};
  for (const Case& c : cases) EXPECT_EQ(PanelScaleSetting(common::IniParse(c.text)), c.scale) << c.text;
}

}  // namespace
}  // namespace kelvo
