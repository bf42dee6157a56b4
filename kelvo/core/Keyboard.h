// The FX-870P key matrix and the PC keyboard's mapping onto it.
//
// A key code names one front-panel key: 0 = none, 1-81 = keys of the matrix,
// 82 and 83 = the window's minimize and close buttons (no matrix position).
// A key can be held with the mouse (MouseKey) and on the PC keyboard (PcKey)
// at the same time; the matrix reads the OR of both.
#pragma once

#include <cstdint>

namespace kelvo {

inline constexpr int kKeyCodeCount = 84;
inline constexpr int kKeyMinimize = 82;
inline constexpr int kKeyClose = 83;
inline constexpr int kKeyPower = 67;  // wakes the machine on mouse release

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

// PC keys with a fixed meaning that are not typed characters.
enum class PcSpecialKey { Backspace, Enter, Escape, PageUp, PageDown, Left, Up, Right, Down, Insert, F3, F4, F9 };

enum class PcKeyAction {
  HoldKey,        // PcKey = code
  ShowDebugger,   // F3
  ShowComm,       // F4
  ResetMachine,   // F9
};

struct PcKeyEffect {
  PcKeyAction action;
  int code;  // the key code to hold for HoldKey, else 0
};

PcKeyEffect PcSpecialKeyEffect(PcSpecialKey key);

// The PC keyboard events, on the held-key state. Each returns true when it
// set PcKey, so the caller runs the key interrupt check.
bool PcKeyPress(Keyboard& kb, char32_t ch);
// Any PC key release lets go of the held key.
inline void PcKeyRelease(Keyboard& kb) { kb.PcKey = 0; }

}  // namespace kelvo
