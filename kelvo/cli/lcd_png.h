// Writes the LCD as the window shows it (192 x 32 LCD pixels at 2 x 2 screen
// pixels, black on white, silver while the display is unpowered) to a PNG.
#pragma once

#include <filesystem>

#include "kelvo/core/Lcd.h"

namespace kelvo::cli {

// Renders the screen buffer from the display memory first. False when the
// file cannot be written.
bool WriteLcdPng(Lcd& lcd, const std::filesystem::path& path);

}  // namespace kelvo::cli
