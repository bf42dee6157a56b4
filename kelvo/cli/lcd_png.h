// Writes the LCD as the window shows it (192 x 32 LCD pixels at 2 x 2 screen
// pixels, black on white, silver while the display is unpowered) to a PNG.
#pragma once

#include <filesystem>

#include "common/file_io.h"
#include "kelvo/core/Lcd.h"

namespace kelvo::cli {

// Renders the screen buffer from the display memory first. The result says
// why the file could not be written (the old file is then kept).
common::SaveResult WriteLcdPng(Lcd& lcd, const std::filesystem::path& path);

}  // namespace kelvo::cli
