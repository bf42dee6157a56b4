/*
 * Encodes a QImage in memory as an uncompressed 24-bit BMP and hands the bytes to SaveFileSafely.
 * Put16 and Put32 write the multi-byte header fields in little-endian order.
 */
#include "tools/pixel/Bmp.h"

#include "common/file_io.h"

namespace art {

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp24(const QImage& img) {
  const std::uint32_t w = img.width(), h = img.height();
  // Rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded up to 16.
  const std::uint32_t stride = (w * 3 + 3) & ~3u;
  const std::uint32_t headers = 14 + 40;
  std::vector<std::uint8_t> out;
  out.reserve(headers + stride * h);
  // BITMAPFILEHEADER
  out.push_back('B');
  out.push_back('M');
  // File size: both headers plus the padded pixel rows.
  Put32(out, headers + stride * h);
  Put32(out, 0);
  Put32(out, headers);
  // BITMAPINFOHEADER: positive height = rows stored bottom-up.
  Put32(out, 40);
  Put32(out, w);
  Put32(out, h);
  Put16(out, 1);   // planes
  Put16(out, 24);  // bits per pixel
  Put32(out, 0);   // BI_RGB
  Put32(out, stride * h);
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = static_cast<int>(h) - 1; y >= 0; --y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // Alpha is dropped; each pixel is stored as blue, green, red.
      QRgb c = img.pixel(x, y);
      out.push_back(qBlue(c));
      out.push_back(qGreen(c));
      out.push_back(qRed(c));
    }
    for (std::uint32_t pad = w * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

bool WriteBmp24(const std::filesystem::path& path, const QImage& img) {
  return common::SaveFileSafely(path, EncodeBmp24(img));
}

}  // namespace art
