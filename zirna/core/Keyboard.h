// The keyboard word of the machine: the processor reads the whole keyboard
// as one 16-bit word at address 0x0100, the OR of the line patterns of the
// key held with the mouse and the key held on the PC keyboard.
#pragma once

#include <array>
#include <cstdint>

namespace zirna {

// Key numbers: 0 is no key; 1-77 are the keys drawn on the front panel;
// 78-81 exist on the PC keyboard only (F8, F7, F6, F5) and press six lines.
inline constexpr int kKeyCount = 82;
inline constexpr int kHaltKey = 76;   // released: requests halt mode
inline constexpr int kPowerKey = 77;  // released: closes the program

// Line pattern of each key number.
inline constexpr std::array<std::uint16_t, kKeyCount> KeyLineTable = {
    0x0000, 0x0006, 0x000A, 0x0012, 0x0014, 0x000C, 0x0820, 0x0420, 0x0220, 0x1400,  //
    0x0C00, 0x1020, 0x1040, 0x0120, 0x00A0, 0x0060, 0x0840, 0x0440, 0x0240, 0x0140,  //
    0x00C0, 0x1080, 0x0880, 0x0480, 0x0280, 0x0180, 0x0009, 0x1100, 0x0900, 0x0500,  //
    0x0300, 0x0005, 0x0018, 0x1200, 0x0A00, 0x1800, 0x0404, 0x0402, 0x0408, 0x0011,  //
    0x0410, 0x0024, 0x0022, 0x0028, 0x0021, 0x0030, 0x0044, 0x0042, 0x0048, 0x0041,  //
    0x0050, 0x0084, 0x0082, 0x0088, 0x0081, 0x0090, 0x0104, 0x0102, 0x0108, 0x0101,  //
    0x0110, 0x0204, 0x0202, 0x0208, 0x0201, 0x0210, 0x0804, 0x0802, 0x0808, 0x0801,  //
    0x0810, 0x1004, 0x1002, 0x1008, 0x1001, 0x1010, 0x0401, 0x0003, 0x1570, 0x15B0,  //
    0x11E2, 0x11F0};

// Line pattern of one key number; a number outside the table holds no line.
constexpr std::uint16_t KeyLines(unsigned key) { return key < KeyLineTable.size() ? KeyLineTable[key] : 0; }

// The word the processor reads at 0x0100, from the key held with the mouse
// (`MouseKey`, 0-77) and the key held on the PC keyboard (`PcKey`, 0-81).
constexpr std::uint16_t KeyboardWord(unsigned mouseKey, unsigned pcKey) {
  return KeyLines(mouseKey) | KeyLines(pcKey);
}

}  // namespace zirna
