// Keyboard and front-panel input without a window: the hit test, the
// mouse key's press, move and release, the PC keys and characters.
#include "zirna/shell/FrontPanel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

#include "common/ini.h"
#include "zirna/core/Images.h"
#include "zirna/core/Keyboard.h"

namespace zirna {
namespace {

struct Panel {
  std::unique_ptr<Machine> owned = std::make_unique<Machine>();
  Machine& m = *owned;
  std::uint16_t Word() { return ReadWordAt(m, kKeyboardAddress); }
};

TEST(FrontPanel, HitTest) {
  struct Case {
    int x, y, key;
  };
  const Case cases[] = {
      {60, 340, 1},   {116, 340, 2},  {100, 340, 0},  // key 1, the next key's left edge, the gap
      {53, 335, 1},   {92, 354, 1},   {93, 354, 0},   {92, 355, 0},  {52, 335, 0},
      {305, 389, 10}, {368, 335, 0},                  // the last key of grid 0; right of the grid
      {53, 442, 11},  {117, 436, 12}, {306, 465, 15}, {369, 436, 0}, // grid 2 has 4 of its 10 columns
      {53, 490, 16},  {305, 1026, 0}, {305, 649, 35}, {305, 702, 0},
      {419, 153, 36}, {677, 153, 40}, {419, 217, 41}, {677, 657, 75}, {419, 665, 0},
      {500, 70, 76},  {601, 70, 77},  {675, 116, 77}, {676, 116, 0}, {549, 70, 0},
      {-1, -1, 0},    {0, 0, 0},      {744, 699, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyAt(c.x, c.y), c.key) << c.x << "," << c.y;
  // Every key's rectangle hits that key at its corners and nowhere past them.
  for (int key = 1; key <= kPanelKeys; ++key) {
    const common::Rect r = KeyRectOf(key);
    EXPECT_EQ(KeyAt(r.x, r.y), key);
    EXPECT_EQ(KeyAt(r.x + r.w - 1, r.y + r.h - 1), key);
    EXPECT_NE(KeyAt(r.x + r.w, r.y), key);
    EXPECT_NE(KeyAt(r.x, r.y + r.h), key);
  }
}

TEST(FrontPanel, MousePressMoveAndRelease) {
  Panel p;
  EXPECT_TRUE(FormMouseDown(p.m, 60, 340));
  EXPECT_EQ(p.m.MouseKey, 1);
  MouseKeyCheck(p.m, 92, 354);  // still on the key
  EXPECT_EQ(p.m.MouseKey, 1);
  MouseKeyCheck(p.m, 93, 354);  // off it: released, and not pressed again on the way back
  EXPECT_EQ(p.m.MouseKey, 0);
  MouseKeyCheck(p.m, 60, 340);
  EXPECT_EQ(p.m.MouseKey, 0);
  // A press off the keys holds nothing (the window is dragged instead).
  EXPECT_TRUE(FormMouseDown(p.m, 116, 340));
  EXPECT_FALSE(FormMouseDown(p.m, 100, 340));
  EXPECT_EQ(p.m.MouseKey, 0);
  EXPECT_EQ(FormMouseUp(p.m), MouseUpAction::None);
}

TEST(FrontPanel, HaltAndCloseKeysActWhenReleased) {
  Panel p;
  FormMouseDown(p.m, 500, 70);
  EXPECT_EQ(p.m.MouseKey, kHaltKey);
  EXPECT_FALSE(p.m.HaltRequest);
  EXPECT_EQ(FormMouseUp(p.m), MouseUpAction::None);
  EXPECT_TRUE(p.m.HaltRequest);
  EXPECT_EQ(p.m.MouseKey, 0);

  // Dragged off the key before the release: no halt request.
  p.m.HaltRequest = false;
  FormMouseDown(p.m, 500, 70);
  MouseKeyCheck(p.m, 500, 200);
  EXPECT_EQ(FormMouseUp(p.m), MouseUpAction::None);
  EXPECT_FALSE(p.m.HaltRequest);

  FormMouseDown(p.m, 610, 90);
  EXPECT_EQ(p.m.MouseKey, kPowerKey);
  EXPECT_EQ(FormMouseUp(p.m), MouseUpAction::Close);
  EXPECT_FALSE(p.m.HaltRequest);
}

TEST(FrontPanel, PcKeysWithAndWithoutCtrl) {
  struct Case {
    PcKeyCode key;
    int plain, ctrl;
  };
  const Case cases[] = {
      {PcKeyCode::Backspace, 39, 39}, {PcKeyCode::Enter, 75, 25}, {PcKeyCode::End, 40, 40},
      {PcKeyCode::Home, 36, 36},      {PcKeyCode::Left, 4, 9},    {PcKeyCode::Up, 0, 3},
      {PcKeyCode::Right, 5, 10},      {PcKeyCode::Down, 0, 8},    {PcKeyCode::Insert, 38, 38},
      {PcKeyCode::Delete, 13, 20},    {PcKeyCode::F5, 81, 81},    {PcKeyCode::F6, 80, 80},
      {PcKeyCode::F7, 79, 79},        {PcKeyCode::F8, 78, 78},    {PcKeyCode::Equals, 0, 35},
      {PcKeyCode::Minus, 0, 30},
  };
  for (const Case& c : cases) {
    for (const bool ctrl : {false, true}) {
      Panel p;
      p.m.PcKey = 27;  // "2" still held: a table key without a machine key lets it go
      FormKeyDown(p.m, c.key, ctrl);
      EXPECT_EQ(p.m.PcKey, ctrl ? c.ctrl : c.plain) << static_cast<int>(c.key) << " ctrl " << ctrl;
    }
  }
}

// Every source presses and releases through the same two calls: the mouse
// in MouseKey, the others in PcKey, where any release lets go; letting go of
// key 76 requests halt mode from any source.
TEST(FrontPanel, KeyCallsFromEverySource) {
  using common::KeySource;
  for (const KeySource source : {KeySource::Mouse, KeySource::Keyboard, KeySource::Script, KeySource::Text}) {
    SCOPED_TRACE(static_cast<int>(source));
    Panel p;
    PressKey(p.m, source, kHaltKey);
    EXPECT_EQ(p.Word(), KeyLines(kHaltKey));
    EXPECT_FALSE(p.m.HaltRequest);
    ReleaseKey(p.m, source, kHaltKey);
    EXPECT_EQ(p.Word(), 0);
    EXPECT_TRUE(p.m.HaltRequest);
  }
  // A script's release of another key still lets go of the held one.
  Panel p;
  PressKey(p.m, KeySource::Script, 10);
  PressKey(p.m, KeySource::Script, 20);
  ReleaseKey(p.m, KeySource::Script, 10);
  EXPECT_EQ(p.m.PcKey, 0);
  EXPECT_FALSE(p.m.HaltRequest);
  // The mouse lets go only of its own key.
  PressKey(p.m, KeySource::Mouse, 5);
  ReleaseKey(p.m, KeySource::Mouse, 6);
  EXPECT_EQ(p.m.MouseKey, 5);
}

TEST(FrontPanel, TypedCharacters) {
  struct Case {
    char32_t c;
    int key;  // 0: no key
    bool shift;
  };
  const Case cases[] = {
      {16, 1, false},    {14, 2, false},     {20, 6, false},    {27, 12, false},   {U' ', 73, false},
      {U'!', 48, true},  {U'"', 49, true},   {U'$', 51, true},  {U'%', 15, false}, {U'\'', 45, true},
      {U'(', 41, true},  {U')', 42, true},   {U'*', 24, false}, {U'+', 34, false}, {U',', 44, true},
      {U'-', 29, false}, {U'.', 32, false},  {U'/', 19, false}, {U'0', 31, false}, {U'1', 26, false},
      {U'2', 27, false}, {U'3', 28, false},  {U'4', 21, false}, {U'5', 22, false}, {U'6', 23, false},
      {U'7', 16, false}, {U'8', 17, false},  {U'9', 18, false}, {U':', 43, true},  {U';', 53, true},
      {U'<', 54, true},  {U'=', 33, false},  {U'>', 55, true},  {U'?', 56, true},
      {U'А', 41, false}, {U'а', 41, false},  {U'Е', 46, false}, {U'Ё', 47, false}, {U'ё', 47, false},
      {U'Ж', 48, false}, {U'Й', 51, false},  {U'П', 57, false}, {U'Щ', 67, false}, {U'ъ', 57, true},
      {U'Ы', 68, false}, {U'я', 72, false},  {U'Я', 72, false},
      {U'#', 0, false},  {U'&', 0, false},   {U'A', 0, false},  {U'z', 0, false},  {13, 0, false},
      {0, 0, false},     {U'@', 0, false},   {U'Ѐ', 0, false},  {U'ѐ', 0, false},  {0x10FFFF, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.c));
    Panel p;
    p.m.PcKey = 75;  // Enter went down: its character 13 leaves the key
    EXPECT_EQ(FormKeyPress(p.m, c.c), c.key != 0);
    EXPECT_EQ(p.m.PcKey, c.key == 0 ? 75 : c.key);
    EXPECT_EQ(p.m.Memory[kShiftByteAddress], c.shift ? 1 : 0);
  }
}

TEST(FrontPanel, ShiftBitStaysAndKeysCombine) {
  Panel p;
  p.m.Memory[kShiftByteAddress] = 0x40;
  FormKeyPress(p.m, U'!');
  EXPECT_EQ(p.m.Memory[kShiftByteAddress], 0x41);  // ORed in
  EXPECT_EQ(p.Word(), KeyLines(48));
  FormKeyUp(p.m);
  EXPECT_EQ(p.m.PcKey, 0);
  EXPECT_EQ(p.m.Memory[kShiftByteAddress], 0x41);  // the program clears it, not the release
  // Key 36 with the mouse and "2" on the PC keyboard read as 0x1504.
  FormMouseDown(p.m, 419, 153);
  FormKeyPress(p.m, U'2');
  EXPECT_EQ(p.Word(), 0x1504);
  // Losing the focus lets both go.
  FormDeactivate(p.m);
  EXPECT_EQ(p.m.MouseKey, 0);
  EXPECT_EQ(p.m.PcKey, 0);
  EXPECT_EQ(p.Word(), 0);
}

TEST(FrontPanel, ScaleSettingAndTheShippedSettings) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zirna_scale_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    const char* ini;
    int scale;
  };
  const Case cases[] = {
      {"", 1}, {"[Settings]\nScale=2\n", 2}, {"[Settings]\nScale=4\n", 4}, {"[Settings]\nScale=9\n", 4},
      {"[Settings]\nScale=0\n", 1}, {"[Settings]\nScale=-3\n", 1}, {"[Settings]\nScale=big\n", 1},
      {"[Other]\nScale=3\n", 1},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / kIniFileName) << c.ini;
    EXPECT_EQ(ReadSettings(dir).Scale, c.scale) << c.ini;
  }
  std::filesystem::remove_all(dir);
  // The settings file the build ships holds the defaults.
  const std::filesystem::path app = std::filesystem::path(POCKET_SOURCE_DIR) / "zirna" / "app";
  const common::IniFile ini = common::IniLoad(app / kIniFileName);
  for (const char* key : {"CpuSpeed", "RamSize", "WatchMode", "Scale"})
    EXPECT_TRUE(common::IniFind(ini, "Settings", key)) << key;
  EXPECT_EQ(common::IniFind(ini, "Debugger", "Radix"), "16");
  const Settings shipped = ReadSettings(app);
  EXPECT_EQ(shipped.CpuSpeed, kDefaultCpuSpeed);
  EXPECT_EQ(shipped.RamSize, kDefaultRamSize);
  EXPECT_EQ(shipped.WatchMode, 0);
  EXPECT_EQ(shipped.Scale, 1);
}

}  // namespace
}  // namespace zirna
