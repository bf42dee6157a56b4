/*
 * Moves 256-byte sectors between the image file and the shared sector buffer. GetSector and
 * PutSector keep cachedSector in step, so re-reading the sector just read or written skips the
 * file.
 */
#include "pellumsrv/core/Fdd.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace pellum {

namespace {

bool SeekSector(std::FILE* file, int n) {
  // Clearing the stream's flags first means the ferror checks after a transfer see only that
  // transfer's failures.
  std::clearerr(file);
  return std::fseek(file, static_cast<long>(n) * kSectorBytes, SEEK_SET) == 0;
}

}  // namespace

bool FddOpenImage(Fdd& fdd) {
  FddCloseImage(fdd);
  fdd.openError.clear();
  std::error_code ec;
  const std::filesystem::path path(fdd.imageName);
  // A missing file or an empty name fails with openError empty, which MountImage reports as no
  // such file.
  if (fdd.imageName.empty() || !std::filesystem::exists(path, ec)) return false;
  if (std::filesystem::is_directory(path, ec)) {
    fdd.openError = "is a folder, not a disk image";
    return false;
  }
  // Neither mode creates a file.
  std::FILE* file = std::fopen(fdd.imageName.c_str(), fdd.readOnly ? "rb" : "r+b");
  if (!file) {
    fdd.openError = std::strerror(errno);
    return false;
  }
  // Every sector transfer goes straight to the file: the cache above is the
  // only buffering, so a write has reached the image when it returns.
  std::setvbuf(file, nullptr, _IONBF, 0);
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    fdd.openError = ec.message();
    std::fclose(file);
    return false;
  }
  // Only whole sectors count: a 1000-byte file gives 3 sectors, and its last 232 bytes are never
  // used.
  const auto sectors = size / kSectorBytes;
  fdd.file = file;
  fdd.sectorCount = sectors > static_cast<std::uintmax_t>(INT_MAX) ? INT_MAX : static_cast<int>(sectors);
  return true;
}

bool FddCloseImage(Fdd& fdd) {
  if (fdd.file) std::fclose(fdd.file);
  fdd.file = nullptr;
  // A count of -1 makes every later read or write fail its range check.
  fdd.sectorCount = -1;
  return true;
}

bool FddReadSector(Fdd& fdd, int n) {
  if (n < 0 || n >= fdd.sectorCount || !fdd.file) return false;
  if (!SeekSector(fdd.file, n)) return false;
  const std::size_t got = std::fread(fdd.sectorBuffer.data(), 1, kSectorBytes, fdd.file);
  return got == kSectorBytes && !std::ferror(fdd.file);
}

bool FddWriteSector(Fdd& fdd, int n) {
  if (n < 0 || n >= fdd.sectorCount || !fdd.file) return false;
  if (!SeekSector(fdd.file, n)) return false;
  const std::size_t put = std::fwrite(fdd.sectorBuffer.data(), 1, kSectorBytes, fdd.file);
  const bool flushed = std::fflush(fdd.file) == 0;
  return put == kSectorBytes && flushed && !std::ferror(fdd.file);
}

bool GetSector(Fdd& fdd, int n) {
  if (n == fdd.cachedSector && n >= 0) return true;
  // The cache is dropped first, because a failed or short read leaves the buffer holding neither
  // the old sector nor sector n.
  fdd.cachedSector = -1;
  if (!FddReadSector(fdd, n)) return false;
  fdd.cachedSector = n;
  return true;
}

bool PutSector(Fdd& fdd, int n) {
  fdd.cachedSector = -1;
  if (!FddWriteSector(fdd, n)) return false;
  fdd.cachedSector = n;
  return true;
}

}  // namespace pellum
