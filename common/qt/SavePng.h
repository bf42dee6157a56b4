// Saving a picture as a PNG file through the programs' safe save: QImage's
// own save does not notice a write that fails when the file is flushed (a
// full disk leaves an empty file and reports success), so the picture is
// encoded in memory and written with common::SaveFile, which reports the
// reason and keeps the old file on failure. Header-only: needs Qt Gui,
// which the users link.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <filesystem>
#include <span>

#include "common/file_io.h"

namespace common::qt {

inline common::SaveResult SavePng(const QImage& image, const std::filesystem::path& path) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
    return {0, "the picture could not be encoded as PNG"};
  return common::SaveFile(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                          static_cast<std::size_t>(bytes.size())));
}

}  // namespace common::qt
