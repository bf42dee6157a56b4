// The front panel as the main window shows it: a 709 x 280 picture with the
// LCD at (54, 36) and the keys pressed with the mouse. This unit holds the
// key geometry, the hit test and what a press or a release of the left
// button does to the machine; the window only draws.
//
// Keys come in nine groups of equal keys on a grid. Key i of a group sits in
// column i % columns and row i / columns; its key code is 1 + the number of
// keys in all earlier groups + i. Codes 82 and 83 are the window's minimize
// and close buttons drawn on the panel.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/ini.h"
#include "common/rect.h"
#include "kelvo/core/Machine.h"

namespace kelvo {

inline constexpr int kPanelWidth = 709;
inline constexpr int kPanelHeight = 280;
inline constexpr int kPanelLcdLeft = 54;
inline constexpr int kPanelLcdTop = 36;
// A frame source x at or beyond this: the group has no frame pictures.
inline constexpr int kNoFramePictures = 512;

struct KeyGroup {
  int left, top;         // corner of key 0
  int width, height;     // of every key
  int pitchX, pitchY;    // distance between columns and rows
  int columns, keys;
  int frameX, frameY;    // pressed frame in "keys.bmp"; the released one is right beside it
};

inline constexpr std::array<KeyGroup, 9> kKeyGroups{{
    {35, 219, 5, 5, 40, 33, 1, 1, 512, 512},    // 0: code 1, a spot that stays held
    {20, 145, 33, 21, 40, 99, 1, 2, 76, 27},    // 1: codes 2, 3
    {60, 145, 33, 21, 40, 66, 10, 20, 76, 27},  // 2: codes 4-23
    {31, 178, 33, 21, 40, 33, 11, 11, 76, 27},  // 3: codes 24-34
    {71, 244, 33, 21, 40, 33, 10, 10, 76, 27},  // 4: codes 35-44
    {484, 17, 30, 19, 36, 33, 6, 18, 142, 27},  // 5: codes 45-62
    {481, 118, 38, 27, 44, 40, 5, 18, 0, 27},   // 6: codes 63-80
    {613, 238, 82, 27, 88, 40, 1, 1, 0, 0},     // 7: code 81
    {5, 5, 17, 17, 18, 33, 2, 2, 164, 0},       // 8: codes 82, 83
}};

// Key i of group g, in panel pixels.
constexpr common::Rect KeyGroupRect(const KeyGroup& g, int i) {
  return {g.left + (i % g.columns) * g.pitchX, g.top + (i / g.columns) * g.pitchY, g.width, g.height};
}

// One key of the panel, in panel pixels.
struct PanelKey {
  int code = 0;
  int group = 0;
  int index = 0;
  common::Rect rect;
  bool hasFrames = false;
};

// The key code under (x, y), 1 to 83, or 0 when the point is off every key.
int PanelKeyAt(int x, int y);

// The key of a code: the first group whose codes hold it (the last group for
// codes beyond every group). index is the key's place in its group.
PanelKey PanelKeyOf(int code);

// A left-button press: the key under (x, y) pressed with the mouse
// (PressKey; 0 off the keys, when the window is to be dragged instead).
// Returns the new MouseKey. The caller releases the previously held key
// first.
int PressMouseKey(Machine& m, int x, int y);

// Lets go of the mouse's key unless (x, y) lies on it; (-1, -1) forces the
// release. The key of a group without frame pictures stays held. Returns
// the key that was let go (to be drawn released), or nothing.
std::optional<PanelKey> ReleaseMouseKey(Keyboard& kb, int x, int y);

enum class PanelAction { None, Minimize, Close };

// The left button went up: releases the held key (returned in released, to
// be drawn) with its release action (ReleaseKey: the power key wakes the
// machine), and says whether the window is to be minimized or closed.
PanelAction MouseButtonUp(Machine& m, std::optional<PanelKey>& released);

}  // namespace kelvo
