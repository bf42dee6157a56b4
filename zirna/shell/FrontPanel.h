// Keyboard and front-panel input: the keys drawn on the front panel, the
// hit test of mouse clicks, the PC keys and characters that hold machine
// keys, and the two panel keys that act when released (76 requests halt
// mode, 77 closes the program). The window only translates its toolkit's
// events into these calls.
//
// The machine sees at most two held keys: MouseKey (the panel key under the
// left button) and PcKey (the key held on the PC keyboard); see Keyboard.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/rect.h"
#include "common/key_source.h"
#include "common/typing.h"
#include "zirna/core/Def.h"

namespace zirna {

// Six grids of equal keys. Key i of a grid (from 0, row by row) has its
// top-left corner at (X0 + (i mod Columns) * PitchX, Y0 + (i div Columns) *
// PitchY); key numbers run on from 1 through the grids in order. Window
// client pixels, "face.bmp" at (0, 0).
struct KeyGrid {
  int X0, Y0, Width, Height, PitchX, PitchY, Columns, Count;
};
inline constexpr std::array<KeyGrid, 6> KeyGrids{{
    {53, 335, 40, 20, 63, 54, 5, 10},   // keys 1-10
    {53, 442, 40, 20, 63, 54, 1, 1},    // key 11
    {117, 436, 40, 30, 63, 42, 10, 4},  // keys 12-15
    {53, 490, 40, 30, 63, 53, 5, 20},   // keys 16-35
    {419, 153, 59, 57, 64, 64, 5, 40},  // keys 36-75
    {474, 67, 75, 50, 127, 64, 2, 2},   // keys 76 (halt), 77 (close)
}};
inline constexpr int kPanelKeys = 77;

// The panel key under (x, y), 1-77, or 0 when there is none.
int KeyAt(int x, int y);
// The rectangle of panel key 1-77 (a number beyond the grids: the last grid's
// formula, as the release check has it).
common::Rect KeyRectOf(int key);

// Key input: every press and release of a machine key, whatever its source,
// goes through these two calls. The mouse holds its key in MouseKey, every
// other source in PcKey (one key at a time: a press replaces the held key).
void PressKey(Machine& m, common::KeySource source, int key);
// The source lets go of key (0: whatever it holds): the mouse's key is
// cleared when it is that key, PcKey on any release; letting go of key 76
// requests halt mode.
void ReleaseKey(Machine& m, common::KeySource source, int key);

// Releases the mouse's key when (x, y) lies outside it, without its release
// action; (-1, -1) always releases it.
void MouseKeyCheck(Machine& m, int x, int y);

// Left button pressed at (x, y): the held mouse key is let go, then the key
// under the pointer is held. False when there is no key there (the window
// is then to be dragged).
bool FormMouseDown(Machine& m, int x, int y);

enum class MouseUpAction { None, Close };
// Left button released: lets go of the mouse's key (ReleaseKey: key 76
// requests halt mode); key 77 asks for the program to close.
MouseUpAction FormMouseUp(Machine& m);

// PC keys that hold machine keys and are not typed characters. (F3, which
// opens the debugger, is the window's.)
enum class PcKeyCode { Backspace, Enter, End, Home, Left, Up, Right, Down, Insert, Delete, F5, F6, F7, F8, Equals, Minus };

// The machine key a PC key holds, without and with Ctrl; 0 none.
int PcKeyFor(PcKeyCode key, bool ctrl);

// A PC key went down: holds its machine key, or no key when the table has
// none for it (Up without Ctrl lets go of a held key).
void FormKeyDown(Machine& m, PcKeyCode key, bool ctrl);

// A typed character: its key and whether it is typed with the machine's
// shift (bit 0 of the RAM byte at 0x2070).
struct CharKey {
  int key;
  bool shift;
  friend bool operator==(const CharKey&, const CharKey&) = default;
};
inline constexpr std::uint16_t kShiftByteAddress = 0x2070;
// Control characters count as typed: Ctrl+P is 16, Esc 27. The Cyrillic
// letters (capital and small, Ё and ё) have keys, the Latin letters none.
std::optional<CharKey> CharKeyFor(char32_t c);
// Holds the character's key and ORs its shift into 0x2070; false when the
// character has no key (nothing changes).
bool FormKeyPress(Machine& m, char32_t c);

// Any PC key went up.
inline void FormKeyUp(Machine& m) { ReleaseKey(m, common::KeySource::Keyboard, 0); }
// The window lost the focus: both keys are let go.
void FormDeactivate(Machine& m);

// ---------------------------------------------------------------------------
// Text typed as key presses (common/typing.h).

inline constexpr int kEnterKey = 75;
// Times that the demo firmware reads every typed key with ("Typing" in
// "zirna.ini" changes them).
inline constexpr common::TypingTimes kTypingDefaults{40, 40, 200};
// TypedKey::mode bit: the key is typed with the machine's shift.
inline constexpr std::uint8_t kTypedShift = 1;

// The Latin letter map (off by default): the Latin letters, and [ \ ] ^ `,
// type the Cyrillic letters they stood for in the 7-bit Cyrillic character
// sets of the machine's time (KOI-7): A Б... by sound, as the table in
// FrontPanel.cpp lists: A→А B→Б C→Ц D→Д E→Е F→Ф G→Г H→Х I→И J→Й K→К L→Л
// M→М N→Н O→О P→П Q→Я R→Р S→С T→Т U→У V→Ж W→В X→Ь Y→Ы Z→З [→Ш \→Э ]→Щ
// ^→Ч `→Ю, in either case.
std::optional<char32_t> LatinToCyrillic(char32_t c);

// The key that types a character (CharKeyFor, with the shift as the mode
// bit), '\n' as Enter; with latinMap the Latin letters through
// LatinToCyrillic.
std::optional<common::CharKeys> TypedKeysFor(char32_t c, bool latinMap);

// A typed key goes down or up: PressKey or ReleaseKey with KeySource::Text;
// a shifted key ORs the shift into 0x2070 as the PC keyboard does.
void TypeKey(Machine& m, common::TypedKey key, bool press);

}  // namespace zirna
