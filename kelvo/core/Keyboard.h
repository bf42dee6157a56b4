// The FX-870P key matrix and the PC keyboard's mapping onto it.
//
// A key code names one front-panel key: 0 = none, 1-81 = keys of the matrix,
// 82 and 83 = the window's minimize and close buttons (no matrix position).
// A key can be held with the mouse (MouseKey) and on the PC keyboard (PcKey)
// at the same time; the matrix reads the OR of both.
#pragma once

#include <cstdint>
#include <optional>

#include "common/key_source.h"
#include "common/typing.h"

namespace kelvo {

struct Machine;

// Codes 0-83; the window's two buttons and the power key act of their own.
inline constexpr int kKeyCodeCount = 84;
inline constexpr int kKeyMinimize = 82;
inline constexpr int kKeyClose = 83;
inline constexpr int kKeyPower = 67;  // wakes the machine when let go (not from the PC keyboard)

struct Keyboard {
  int MouseKey = 0;
  int PcKey = 0;

  friend bool operator==(const Keyboard&, const Keyboard&) = default;
};

// The key lines seen at a strobe (callers pass IA AND 0x0F; higher bits are
// ignored). Codes outside 0-83 read as no key.
std::uint16_t ReadKeyMatrix(const Keyboard& kb, std::uint8_t strobe);

// Whether the held keys raise the key interrupt (8) for key-strobe register
// value ia: bit 7 enables the check, bits 0-3 are the strobe and bits 4-5
// choose the mask of key lines that count.
bool KeyInterruptDue(const Keyboard& kb, std::uint8_t ia);

// The key code a typed PC character holds (letters in either case), or 0.
int PcCharKey(char32_t ch);

// PC keys that hold a machine key and are not typed characters. (The keys
// that act on the program, such as F3 for the debugger, are the window's.)
enum class PcSpecialKey { Backspace, Enter, Escape, PageUp, PageDown, Left, Up, Right, Down, Insert };

// The key code a special PC key holds.
int PcSpecialKeyCode(PcSpecialKey key);

// ---------------------------------------------------------------------------
// Key input: every press and release of a machine key, whatever its source,
// goes through these two calls.
//
// The mouse holds its key in MouseKey, every other source in PcKey (one key
// at a time: a press replaces the held key).

// Holds code (0-83) from source and, for a key of the matrix (1-81), runs
// the key interrupt check. Codes 82 and 83 (the window's buttons) and 0 hold
// nothing the machine sees.
void PressKey(Machine& m, common::KeySource source, int code);

// The source lets go of code (0: whatever it holds): the source's held key
// is cleared when it is that key, and the key's release acts: letting go of
// the power key (67) wakes a sleeping machine, except from the PC keyboard
// (Esc holds the power key but only presses it).
void ReleaseKey(Machine& m, common::KeySource source, int code);

// A typed PC character: holds its key (PressKey from the PC keyboard); false
// when the character has no key (nothing changes).
bool PcKeyPress(Machine& m, char32_t ch);

// ---------------------------------------------------------------------------
// Text typed as key presses (common/typing.h).

inline constexpr int kKeyEnter = 81;
// Times that the demo firmware reads every typed key with ("Typing" in
// "kelvo.ini" changes them).
inline constexpr common::TypingTimes kTypingDefaults{40, 40, 200};

// The key that types a character: the PC keyboard's characters (letters in
// either case, digits, space and : , ( ) ^ * / + - .) and '\n' as Enter.
// The machine's keyboard types each of them with one key.
std::optional<common::CharKeys> TypedKeysFor(char32_t ch);

// A typed key goes down or up: PressKey or ReleaseKey with KeySource::Text,
// so the key interrupt check runs as for any press.
void TypeKey(Machine& m, common::TypedKey key, bool press);

}  // namespace kelvo
