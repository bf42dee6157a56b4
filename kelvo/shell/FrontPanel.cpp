/*
 * Maps panel pixels to key codes and back using the kKeyGroups table, and turns left-button
 * presses and releases into key presses on the machine. PanelKeyAt and PanelKeyOf both walk the
 * groups in order, adding up key counts so that codes run 1, 2, 3… across the groups.
 * Keyboard::MouseKey holds the one key the mouse has down: PressMouseKey sets it through PressKey,
 * and ReleaseMouseKey and MouseButtonUp read it and clear it.
 */
#include "kelvo/shell/FrontPanel.h"

#include <algorithm>

#include "kelvo/core/Keyboard.h"

namespace kelvo {
namespace {

PanelKey KeyInGroup(int group, int index, int code) {
  const KeyGroup& g = kKeyGroups[group];
  PanelKey k;
  k.code = code;
  k.group = group;
  k.index = index;
  k.rect = KeyGroupRect(g, index);
  // Group 0 has frameX 512, so its key, the spot that stays held, has no pictures.
  k.hasFrames = g.frameX < kNoFramePictures;
  return k;
}

// The index of the key of group g under (x, y), or -1.
int IndexInGroup(const KeyGroup& g, int x, int y) {
  // Points outside the grid's left and right edges or above it are rejected; points below it give
  // an index that fails the last check.
  if (x < g.left || x >= g.left + g.pitchX * g.columns || y < g.top) return -1;
  const int dx = x - g.left;
  const int dy = y - g.top;
  // Points in the gaps between keys fall here: in group 1 (left 20, pitch 40, width 33), x = 55
  // gives dx 35, and 35 % 40 ≥ 33.
  if (dx % g.pitchX >= g.width || dy % g.pitchY >= g.height) return -1;
  // In group 2 (left 60, top 145, pitches 40 × 66, ten columns), (105, 215) gives dx 45 and dy 70,
  // so i = 1·10 + 1 = 11 and the code is 4 + 11 = 15.
  const int i = (dy / g.pitchY) * g.columns + dx / g.pitchX;
  return i < g.keys ? i : -1;
}

}  // namespace

int PanelKeyAt(int x, int y) {
  int code = 1;
  for (const KeyGroup& g : kKeyGroups) {
    const int i = IndexInGroup(g, x, y);
    if (i >= 0) return code + i;
    code += g.keys;
  }
  return 0;
}

PanelKey PanelKeyOf(int code) {
  int first = 1;
  const int last = static_cast<int>(kKeyGroups.size()) - 1;
  for (int g = 0; g <= last; ++g) {
    // For code 15: group 0 covers codes below 2 and group 1 codes below 4, so group 2 (first 4)
    // takes it with index 11.
    if (code < first + kKeyGroups[g].keys || g == last) return KeyInGroup(g, code - first, code);
    first += kKeyGroups[g].keys;
  }
  return {};
}

int PressMouseKey(Machine& m, int x, int y) {
  PressKey(m, common::KeySource::Mouse, PanelKeyAt(x, y));
  return m.keys.MouseKey;
}

std::optional<PanelKey> ReleaseMouseKey(Keyboard& kb, int x, int y) {
  if (kb.MouseKey == 0) return std::nullopt;
  const PanelKey key = PanelKeyOf(kb.MouseKey);
  // A key with frames stays down while the pointer is still on it.
  if (key.rect.Contains(x, y) || !key.hasFrames) return std::nullopt;
  kb.MouseKey = 0;
  return key;
}

PanelAction MouseButtonUp(Machine& m, std::optional<PanelKey>& released) {
  const int code = m.keys.MouseKey;
  // (-1, -1) lies on no key, so any key with frames is let go.
  released = ReleaseMouseKey(m.keys, -1, -1);
  // The key the button lets go acts; the switch spot stays held and does not.
  if (released) ReleaseKey(m, common::KeySource::Mouse, code);
  // The switch uses the code read before the release, because ReleaseMouseKey has already cleared
  // MouseKey.
  switch (code) {
    case kKeyMinimize: return PanelAction::Minimize;
    case kKeyClose: return PanelAction::Close;
    default: return PanelAction::None;
  }
}

}  // namespace kelvo
