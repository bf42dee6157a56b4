// Writes 24-bit uncompressed Windows bitmaps: the format the emulators load
// their skins from.
#pragma once

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace art {

// File bytes of a 24-bit bottom-up bitmap (BITMAPINFOHEADER, rows padded to
// four bytes) holding the image's RGB pixels.
std::vector<std::uint8_t> EncodeBmp24(const QImage& img);
// Writes the file safely (a failed write leaves an older file untouched).
bool WriteBmp24(const std::filesystem::path& path, const QImage& img);

}  // namespace art
