// Where a press or a release of a machine key comes from. Both emulators
// take their keys through one press and one release call of their core
// (kelvo/core/Keyboard.h, zirna/shell/FrontPanel.h), whichever way the key
// came: the mouse on the drawn front panel, the PC keyboard, a command-line
// script, or text typed in as key presses.
#pragma once

#include <cstdint>

namespace common {

enum class KeySource : std::uint8_t {
  Mouse,     // the key under the left button on the front panel
  Keyboard,  // a PC key held in the main window
  Script,    // a key held by the command-line tool's schedule
  Text,      // a character of text typed in as key presses
};

}  // namespace common
