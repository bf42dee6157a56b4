// File helpers shared by the emulators: bounded reads of image files and a
// save that never destroys the previous file when the write fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace common {

// Reads at most maxBytes from the start of the file. nullopt when the file
// cannot be opened or read; a shorter file gives fewer bytes.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path, std::size_t maxBytes);

// Writes data to a temporary file in the same folder, flushes it to the disk
// and renames it over path. On any failure (disk full, read-only folder) the
// temporary file is removed, the old file stays untouched and false is
// returned.
bool SaveFileSafely(const std::filesystem::path& path, std::span<const std::uint8_t> data);

}  // namespace common
