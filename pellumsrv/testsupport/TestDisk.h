// Fixtures shared by the drive's tests: temporary folders, blank and
// formatted images, an in-memory image whose sector writes can be made to
// fail, and drive names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pellumsrv/client/Host.h"
#include "pellumsrv/core/Drive.h"

namespace pellum::test {

// A fresh folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);
// A file of `bytes` zero bytes.
void MakeBlankImage(const std::filesystem::path& path, std::size_t bytes);

// The 11-byte drive name, padded with blanks.
DriveName N(std::string_view text);

// An image held in memory and attached to a drive as its open file. Writes
// to the sectors in failWrites fail; reads counts the sector reads (reads
// that start at a sector's first byte).
struct MemoryImage {
  std::vector<std::uint8_t> bytes;
  std::set<int> failWrites;
  int reads = 0;
  long offset = 0;
};
void AttachMemoryImage(Drive& d, MemoryImage& image);

// A drive with a blank image of `sectors` sectors in its own folder, mounted
// and formatted through the protocol.
struct FormattedDrive {
  explicit FormattedDrive(int sectors = 2048);
  TempDir dir;
  std::filesystem::path image;
  Drive drive;
  HostLink link;
};

// Sends the bytes and returns the replies.
std::vector<std::uint8_t> Bytes(Drive& d, std::initializer_list<int> bytes);

}  // namespace pellum::test
