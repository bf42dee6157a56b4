/*
 * Test fixtures for the drive: a temporary folder that deletes itself, whole-file read and write
 * helpers, drive names padded with blanks, a drive formatted on a disk image, and an in-memory
 * image plugged into a drive through a glibc fopencookie stream. The three cookie callbacks share
 * one MemoryImage: they move its offset, count its sector reads and refuse writes to chosen
 * sectors.
 */
#include "pellumsrv/testsupport/TestDisk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <sys/types.h>

namespace pellum::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pellum-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so afterwards the string holds the name of the folder it
  // created.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void MakeBlankImage(const std::filesystem::path& path, std::size_t bytes) {
  WriteFile(path, std::vector<std::uint8_t>(bytes, 0));
}

DriveName N(std::string_view text) {
  DriveName name;
  name.fill(' ');
  std::memcpy(name.data(), text.data(), std::min(text.size(), name.size()));
  return name;
}

namespace {

ssize_t MemRead(void* cookie, char* buf, size_t size) {
  auto* m = static_cast<MemoryImage*>(cookie);
  if (m->offset % kSectorBytes == 0) ++m->reads;  // the stream may fetch a sector in pieces
  const long left = static_cast<long>(m->bytes.size()) - m->offset;
  // At or past the end n is 0, which the stream takes as end of file.
  const size_t n = left > 0 ? std::min(size, static_cast<size_t>(left)) : 0;
  std::memcpy(buf, m->bytes.data() + m->offset, n);
  m->offset += static_cast<long>(n);
  return static_cast<ssize_t>(n);
}

ssize_t MemWrite(void* cookie, const char* buf, size_t size) {
  auto* m = static_cast<MemoryImage*>(cookie);
  // Only the sector that holds the write's first byte is checked.
  if (m->failWrites.count(static_cast<int>(m->offset / kSectorBytes))) return -1;
  // A write that runs past the image's end fails as a whole and never grows the image.
  if (m->offset + static_cast<long>(size) > static_cast<long>(m->bytes.size())) return -1;
  std::memcpy(m->bytes.data() + m->offset, buf, size);
  m->offset += static_cast<long>(size);
  return static_cast<ssize_t>(size);
}

int MemSeek(void* cookie, off64_t* offset, int whence) {
  auto* m = static_cast<MemoryImage*>(cookie);
  const long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->offset : static_cast<long>(m->bytes.size());
  m->offset = base + static_cast<long>(*offset);
  *offset = m->offset;
  return 0;
}

}  // namespace

void AttachMemoryImage(Drive& d, MemoryImage& image) {
  FddCloseImage(d.fdd);
  // The stream keeps a pointer to image, so image must outlive the drive's use of this file.
  std::FILE* f = ::fopencookie(&image, "r+", cookie_io_functions_t{MemRead, MemWrite, MemSeek, nullptr});
  // With no buffering, each stream read or write reaches MemRead or MemWrite directly, and the
  // read count and failWrites depend on that.
  std::setvbuf(f, nullptr, _IONBF, 0);
  d.fdd.file = f;
  d.fdd.sectorCount = static_cast<int>(image.bytes.size() / kSectorBytes);
  d.fdd.cachedSector = -1;
  d.bios.diskPresent = true;
}

// dir is declared before image and drive before link, so both initialisers see members that are
// already constructed.
FormattedDrive::FormattedDrive(int sectors) : image(dir / "disk.bin"), link(DriveLink(drive)) {
  MakeBlankImage(image, static_cast<std::size_t>(sectors) * kSectorBytes);
  drive.fdd.imageName = image.string();
  BiosInit(drive);
  if (HostFormat(link).status != status::kOk) throw std::runtime_error("format failed");
}

std::vector<std::uint8_t> Bytes(Drive& d, std::initializer_list<int> bytes) {
  std::vector<std::uint8_t> replies;
  for (int b : bytes) replies.push_back(BiosExchange(d, static_cast<std::uint8_t>(b)));
  return replies;
}

}  // namespace pellum::test
