/*
 * Builds and checks a checksummed container of tagged sections. BuildStateFile writes a fixed
 * header, a table of section entries and then the section bodies back to back. ParseStateFile
 * walks the same layout and rejects anything that does not match it exactly. All integers are
 * little-endian. StateReader reads bounded values from one section and keeps a sticky failure
 * flag, so ReadRomSection can read every field and check once at the end.
 */
#include "common/state_file.h"

#include <algorithm>
#include <array>

#include "common/file_io.h"

namespace common {
namespace {

constexpr std::array<std::uint8_t, 8> kMagic{'P', 'K', 'S', 'T', 'A', 'T', 'E', 0x1A};
// The CRC covers offset 12 to the end: the size, the name, the version, the table and the bodies.
// It does not cover the magic or the CRC stored at offset 8.
constexpr std::size_t kCrcStart = 12;

// This is the standard reflected CRC-32 table, built at compile time. Crc32 inverts the running
// value before and after the loop, so passing an earlier result in continues a checksum across
// chunks.
constexpr std::array<std::uint32_t, 256> CrcTable() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = CrcTable();

// Reads n bytes at offset at as a little-endian number; for example, bytes 34 12 give 0x1234. It
// does no bounds check, so callers check lengths first.
std::uint64_t GetLittle(std::span<const std::uint8_t> b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b[at + static_cast<std::size_t>(i)]) << (8 * i);
  return v;
}
void PutLittle(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The program name of the header: printable ASCII, NUL-padded; nullopt when
// it is not.
std::optional<std::string> HeaderName(std::span<const std::uint8_t> file) {
  std::string name;
  std::size_t i = 16;
  // The loop stops at the first NUL or at the end of the field. A name that fills all
  // kStateNameBytes has no terminator and is still accepted, provided every byte after a NUL is
  // zero.
  for (; i < 16 + kStateNameBytes && file[i] != 0; ++i) {
    if (file[i] < 0x20 || file[i] > 0x7E) return std::nullopt;
    name += static_cast<char>(file[i]);
  }
  for (; i < 16 + kStateNameBytes; ++i)
    if (file[i] != 0) return std::nullopt;
  if (name.empty()) return std::nullopt;
  return name;
}

bool PrintableTag(std::uint32_t tag) {
  for (int i = 0; i < 4; ++i) {
    const unsigned c = (tag >> (8 * i)) & 0xFF;
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace

std::string StateOtherProgramMessage(std::string_view program) {
  return "This state was saved by " + std::string(program);
}
std::string StateNewerVersionMessage(std::string_view program) {
  return "This state was saved by a newer version of " + std::string(program);
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  crc = ~crc;
  for (std::uint8_t b : bytes) crc = kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::vector<std::uint8_t> BuildStateFile(std::string_view program, std::span<const StateSection> sections) {
  // For example, sections of 3 and 5 bytes need kStateHeaderBytes + 2 * kStateTableEntryBytes + 8
  // bytes. The buffer starts zeroed, so the name padding and the two bytes at entry + 6 stay zero,
  // which the parser requires.
  std::size_t size = kStateHeaderBytes + kStateTableEntryBytes * sections.size();
  for (const StateSection& s : sections) size += s.bytes.size();
  std::vector<std::uint8_t> file(size, 0);
  std::copy(kMagic.begin(), kMagic.end(), file.begin());
  PutLittle(file, 12, size, 4);
  std::copy_n(program.begin(), std::min(program.size(), kStateNameBytes), file.begin() + 16);
  PutLittle(file, 32, kStateFormatVersion, 2);
  PutLittle(file, 34, sections.size(), 2);
  // entry walks the table while body walks the data after it, so the bodies follow table order
  // with no gaps.
  std::size_t entry = kStateHeaderBytes, body = kStateHeaderBytes + kStateTableEntryBytes * sections.size();
  for (const StateSection& s : sections) {
    PutLittle(file, entry, s.tag, 4);
    PutLittle(file, entry + 4, s.version, 2);
    PutLittle(file, entry + 8, s.bytes.size(), 4);
    entry += kStateTableEntryBytes;
    std::copy(s.bytes.begin(), s.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(body));
    body += s.bytes.size();
  }
  // The checksum is written last, once every byte it covers is in place.
  PutLittle(file, 8, Crc32(std::span(file).subspan(kCrcStart)), 4);
  return file;
}

const StateSection* StateFileParse::Find(std::uint32_t tag) const {
  for (const StateSection& s : sections)
    if (s.tag == tag) return &s;
  return nullptr;
}

StateFileParse ParseStateFile(std::span<const std::uint8_t> file, std::string_view program) {
  StateFileParse out;
  // Every damage path empties sections, so a caller never gets a partial list.
  auto damaged = [&] {
    out.sections.clear();
    out.error = kStateDamaged;
    return out;
  };
  // Size and magic are checked first, so the fixed-offset header reads below stay in range.
  if (file.size() < kStateHeaderBytes || file.size() > kStateMaxFileBytes ||
      !std::equal(kMagic.begin(), kMagic.end(), file.begin()))
    return damaged();
  // The stored total must equal the real length, which rejects truncated or padded files before
  // the CRC is compared.
  if (GetLittle(file, 12, 4) != file.size() || GetLittle(file, 8, 4) != Crc32(file.subspan(kCrcStart)))
    return damaged();
  const std::optional<std::string> name = HeaderName(file);
  if (!name) return damaged();
  // A wrong program or a newer format gets its own message rather than the damaged one. Both
  // return before any section is read, so sections is empty in those cases.
  if (*name != program) {
    out.error = StateOtherProgramMessage(*name);
    return out;
  }
  if (GetLittle(file, 32, 2) > kStateFormatVersion) {
    out.error = StateNewerVersionMessage(program);
    return out;
  }
  const std::size_t count = GetLittle(file, 34, 2);
  if (count > kStateMaxSections || file.size() < kStateHeaderBytes + count * kStateTableEntryBytes) return damaged();
  std::size_t body = kStateHeaderBytes + count * kStateTableEntryBytes;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = kStateHeaderBytes + i * kStateTableEntryBytes;
    StateSection s;
    s.tag = static_cast<std::uint32_t>(GetLittle(file, entry, 4));
    s.version = static_cast<std::uint16_t>(GetLittle(file, entry + 4, 2));
    const std::size_t size = GetLittle(file, entry + 8, 4);
    // An entry is rejected for a non-printable tag byte, version 0, nonzero bytes at entry + 6, or
    // a duplicate tag. size is compared with file.size() - body, which cannot wrap because body
    // never passes the file size.
    if (!PrintableTag(s.tag) || s.version == 0 || GetLittle(file, entry + 6, 2) != 0 || size > file.size() - body ||
        out.Find(s.tag) != nullptr)
      return damaged();
    s.bytes.assign(file.begin() + static_cast<std::ptrdiff_t>(body),
                   file.begin() + static_cast<std::ptrdiff_t>(body + size));
    body += size;
    out.sections.push_back(std::move(s));
  }
  // The bodies must end exactly at the file's end.
  if (body != file.size()) return damaged();
  return out;
}

std::uint64_t StateReader::Little(int n) {
  // The subtraction cannot overflow, because at_ never passes bytes_.size(). Once failed_ is set,
  // every later read returns 0 without advancing.
  if (failed_ || bytes_.size() - at_ < static_cast<std::size_t>(n)) {
    failed_ = true;
    return 0;
  }
  const std::uint64_t v = GetLittle(bytes_, at_, n);
  at_ += static_cast<std::size_t>(n);
  return v;
}

std::int32_t StateReader::I32(std::int32_t lo, std::int32_t hi) {
  // The four bytes are read as two's complement, so 0xFFFFFFFF becomes -1. A value outside lo..hi
  // sets the failure flag and returns lo.
  const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(Little(4)));
  if (v < lo || v > hi) {
    failed_ = true;
    return lo;
  }
  return v;
}

std::int64_t StateReader::I64(std::int64_t lo, std::int64_t hi) {
  const auto v = static_cast<std::int64_t>(Little(8));
  if (v < lo || v > hi) {
    failed_ = true;
    return lo;
  }
  return v;
}

// Every byte must be at most hi. On any failure nothing is copied and out keeps its old contents.
void StateReader::Bytes(std::span<std::uint8_t> out, std::uint8_t hi) {
  if (failed_ || bytes_.size() - at_ < out.size()) {
    failed_ = true;
    return;
  }
  const auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(at_);
  if (std::any_of(first, first + static_cast<std::ptrdiff_t>(out.size()), [hi](std::uint8_t b) { return b > hi; })) {
    failed_ = true;
    return;
  }
  std::copy_n(first, out.size(), out.begin());
  at_ += out.size();
}

StateImagePrint ImagePrint(std::span<const std::uint8_t> image) {
  return {static_cast<std::uint32_t>(image.size()), Crc32(image)};
}

StateSection RomSection(std::span<const StateImagePrint> prints) {
  StateWriter w;
  // The section layout is a one-byte count, then each image's size and CRC as 32-bit values.
  w.U8(static_cast<std::uint8_t>(prints.size()));
  for (const StateImagePrint& p : prints) {
    w.U32(p.size);
    w.U32(p.crc);
  }
  return w.Finish(kStateRomTag);
}

std::optional<std::vector<StateImagePrint>> ReadRomSection(const StateSection& section) {
  StateReader r(section.bytes);
  // The count byte sizes the vector. The reads inside the loop are not checked one by one;
  // r.Done() is consulted once after it.
  std::vector<StateImagePrint> prints(r.U8());
  for (StateImagePrint& p : prints) {
    p.size = r.U32();
    p.crc = r.U32();
  }
  if (!r.Done()) return std::nullopt;
  return prints;
}

StateFileRead ReadStateFile(const std::filesystem::path& path) {
  StateFileRead out;
  const std::string name = path.filename().string();
  // The load limit is one above kStateMaxFileBytes. A size beyond kStateMaxFileBytes then gets the
  // damaged message instead of returning bytes.
  FileLoad f = LoadFile(path, kStateMaxFileBytes + 1);
  if (!f.ok()) {
    out.error = "Failed to load the file " + name + "\n" + name + ": " + f.reason;
  } else if (f.size > kStateMaxFileBytes) {
    out.error = kStateDamaged;
  } else {
    out.bytes = std::move(f.bytes);
  }
  return out;
}

std::optional<std::string> WriteStateFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const SaveResult r = SaveFile(path, bytes);
  if (r.ok()) return std::nullopt;
  const std::string name = path.filename().string();
  return "Failed to save the file " + name + "\n" + name + ": " + r.reason;
}

}  // namespace common
