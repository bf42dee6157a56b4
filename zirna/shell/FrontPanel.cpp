/*
 * Turns window input into held machine keys. Mouse clicks are hit-tested against KeyGrids, whose
 * keys are numbered from 1 through the grids in order. PC keys and typed characters are looked up
 * in the tables below. Every press and release ends in PressKey or ReleaseKey, which write
 * MouseKey or PcKey on the Machine; a shifted character also ORs bit 0 into the RAM byte at
 * kShiftByteAddress. Text typed through common/typing.h takes the same path through TypeKey,
 * optionally mapping Latin letters to Cyrillic first.
 */
#include "zirna/shell/FrontPanel.h"

#include <string_view>

#include "zirna/core/Keyboard.h"

namespace zirna {
namespace {

// PC keys: the machine key without Ctrl, then with Ctrl (0 none); in the
// order of PcKeyCode.
struct PcKeyKeys {
  std::uint8_t plain, ctrl;
};
// PcKeyFor indexes this table with the PcKeyCode value, so the rows must stay in the enum's order.
// A 0 entry makes PressKey hold key 0, so Up or Down without Ctrl lets go of any held key.
constexpr std::array<PcKeyKeys, 16> kPcKeys{{
    {39, 39},  // Backspace
    {75, 25},  // Enter
    {40, 40},  // End
    {36, 36},  // Home
    {4, 9},    // Left
    {0, 3},    // Up
    {5, 10},   // Right
    {0, 8},    // Down
    {38, 38},  // Insert
    {13, 20},  // Delete
    {81, 81},  // F5
    {80, 80},  // F6
    {79, 79},  // F7
    {78, 78},  // F8
    {0, 35},   // "=" key
    {0, 30},   // "-" key
}};

// Typed characters below the letters that hold a key.
struct CharEntry {
  char32_t c;
  CharKey key;
};
// CharKeyFor searches this list linearly, after the Cyrillic ranges. Entries below ' ' are control
// characters, such as Ctrl+P (16) and Esc (27).
constexpr CharEntry kChars[] = {
    {16, {1, false}},   {14, {2, false}},   {20, {6, false}},   {27, {12, false}},  {U' ', {73, false}},
    {U'!', {48, true}}, {U'"', {49, true}}, {U'$', {51, true}}, {U'%', {15, false}}, {U'\'', {45, true}},
    {U'(', {41, true}}, {U')', {42, true}}, {U'*', {24, false}}, {U'+', {34, false}}, {U',', {44, true}},
    {U'-', {29, false}}, {U'.', {32, false}}, {U'/', {19, false}}, {U'0', {31, false}}, {U'1', {26, false}},
    {U'2', {27, false}}, {U'3', {28, false}}, {U'4', {21, false}}, {U'5', {22, false}}, {U'6', {23, false}},
    {U'7', {16, false}}, {U'8', {17, false}}, {U'9', {18, false}}, {U':', {43, true}}, {U';', {53, true}},
    {U'<', {54, true}}, {U'=', {33, false}}, {U'>', {55, true}}, {U'?', {56, true}},
};

// The Cyrillic alphabet А to Я in order; Ъ is П's key with shift.
constexpr std::array<CharKey, 32> kCyrillic{{
    {41, false}, {42, false}, {43, false}, {44, false}, {45, false}, {46, false}, {48, false}, {49, false},
    {50, false}, {51, false}, {52, false}, {53, false}, {54, false}, {55, false}, {56, false}, {57, false},
    {58, false}, {59, false}, {60, false}, {61, false}, {62, false}, {63, false}, {64, false}, {65, false},
    {66, false}, {67, false}, {57, true},  {68, false}, {69, false}, {70, false}, {71, false}, {72, false},
}};
constexpr CharKey kYo{47, false};

constexpr common::Rect GridKeyRect(const KeyGrid& g, int i) {
  return {g.X0 + (i % g.Columns) * g.PitchX, g.Y0 + (i / g.Columns) * g.PitchY, g.Width, g.Height};
}

}  // namespace

// The first grid that matches wins. The x test is bounded by Columns, but y has no upper bound, so
// i < Count rejects rows past the last key. Example: (120, 340) in grid 0 gives (120-53)%63 = 4 <
// 40, column 1, row 0, so i = 1 and the result is key 2.
int KeyAt(int x, int y) {
  int n = 1;
  for (const KeyGrid& g : KeyGrids) {
    if (x >= g.X0 && x < g.X0 + g.PitchX * g.Columns && (x - g.X0) % g.PitchX < g.Width && y >= g.Y0 &&
        (y - g.Y0) % g.PitchY < g.Height) {
      const int i = (x - g.X0) / g.PitchX + (y - g.Y0) / g.PitchY * g.Columns;
      if (i < g.Count) return n + i;
    }
    n += g.Count;
  }
  return 0;
}

common::Rect KeyRectOf(int key) {
  int first = 1;
  for (const KeyGrid& g : KeyGrids) {
    // A key number past every grid falls into the last grid's formula rather than returning an
    // empty rect.
    if (key < first + g.Count || &g == &KeyGrids.back()) return GridKeyRect(g, key - first);
    first += g.Count;
  }
  return {};  // not reached: the last grid answers
}

void MouseKeyCheck(Machine& m, int x, int y) {
  if (m.MouseKey == 0) return;
  if (!KeyRectOf(m.MouseKey).Contains(x, y)) m.MouseKey = 0;
}

void PressKey(Machine& m, common::KeySource source, int key) {
  (source == common::KeySource::Mouse ? m.MouseKey : m.PcKey) = static_cast<std::uint8_t>(key);
}

void ReleaseKey(Machine& m, common::KeySource source, int key) {
  if (source == common::KeySource::Mouse) {
    // The mouse's key is cleared only when it matches, but PcKey is cleared on any release.
    // HaltRequest is set whatever the source.
    if (key == 0) key = m.MouseKey;
    if (m.MouseKey == key) m.MouseKey = 0;
  } else {
    if (key == 0) key = m.PcKey;
    m.PcKey = 0;
  }
  if (key == kHaltKey) m.HaltRequest = true;
}

bool FormMouseDown(Machine& m, int x, int y) {
  // No key rect contains (-1, -1), so a key left held is dropped without ReleaseKey's halt
  // request.
  MouseKeyCheck(m, -1, -1);
  PressKey(m, common::KeySource::Mouse, KeyAt(x, y));
  return m.MouseKey != 0;
}

MouseUpAction FormMouseUp(Machine& m) {
  // The key is read first because ReleaseKey zeroes MouseKey.
  const int key = m.MouseKey;
  ReleaseKey(m, common::KeySource::Mouse, key);
  return key == kPowerKey ? MouseUpAction::Close : MouseUpAction::None;
}

int PcKeyFor(PcKeyCode key, bool ctrl) {
  const PcKeyKeys& k = kPcKeys[static_cast<std::size_t>(key)];
  return ctrl ? k.ctrl : k.plain;
}

void FormKeyDown(Machine& m, PcKeyCode key, bool ctrl) {
  // A key of the table without a machine key holds none.
  PressKey(m, common::KeySource::Keyboard, PcKeyFor(key, ctrl));
}

std::optional<CharKey> CharKeyFor(char32_t c) {
  // А to Я and а to я are each contiguous in Unicode, giving indices 0 to 31. Ё and ё lie outside
  // both ranges.
  if (c >= U'А' && c <= U'Я') return kCyrillic[c - U'А'];
  if (c >= U'а' && c <= U'я') return kCyrillic[c - U'а'];
  if (c == U'Ё' || c == U'ё') return kYo;
  for (const CharEntry& e : kChars)
    if (e.c == c) return e.key;
  return std::nullopt;
}

bool FormKeyPress(Machine& m, char32_t c) {
  const std::optional<CharKey> k = CharKeyFor(c);
  if (!k) return false;
  PressKey(m, common::KeySource::Keyboard, k->key);
  // The shift bit is only ORed in here; nothing in this file clears it on release.
  if (k->shift) m.Memory[kShiftByteAddress] |= 1;
  return true;
}

void FormDeactivate(Machine& m) {
  MouseKeyCheck(m, -1, -1);
  m.PcKey = 0;
}

namespace {

// The Latin letters A to Z and the signs [ \ ] ^ ` as KOI-7 paired them with
// the Cyrillic letters.
constexpr std::u32string_view kLatinLetters = U"ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^`";
constexpr std::u32string_view kKoi7Cyrillic = U"АБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧЮ";
static_assert(kLatinLetters.size() == kKoi7Cyrillic.size());

}  // namespace

std::optional<char32_t> LatinToCyrillic(char32_t c) {
  if (c >= U'a' && c <= U'z') c -= U'a' - U'A';
  const std::size_t i = kLatinLetters.find(c);
  if (i == std::u32string_view::npos) return std::nullopt;
  return kKoi7Cyrillic[i];
}

std::optional<common::CharKeys> TypedKeysFor(char32_t c, bool latinMap) {
  // A newline becomes Enter before any mapping, because CharKeyFor has no entry for it.
  if (c == U'\n') return common::OneKey(kEnterKey);
  if (latinMap)
    if (const auto cyrillic = LatinToCyrillic(c)) c = *cyrillic;
  const std::optional<CharKey> k = CharKeyFor(c);
  if (!k) return std::nullopt;
  return common::OneKey(k->key, k->shift ? kTypedShift : 0);
}

void TypeKey(Machine& m, common::TypedKey key, bool press) {
  if (!press) {
    ReleaseKey(m, common::KeySource::Text, key.key);
    return;
  }
  PressKey(m, common::KeySource::Text, key.key);
  if (key.mode & kTypedShift) m.Memory[kShiftByteAddress] |= 1;
}

}  // namespace zirna
