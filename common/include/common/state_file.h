// The save-state file both emulators write: the whole running machine in
// one file, read back only after every byte of it has been checked.
//
// Layout (all numbers little-endian):
//
//   offset  size
//        0     8  magic "PKSTATE\x1A"
//        8     4  CRC-32 of every byte from offset 12 to the end
//       12     4  size of the whole file
//       16    16  the program's name ("Kelvo", "Zirna"), NUL-padded ASCII
//       32     2  format version (kStateFormatVersion)
//       34     2  number of sections (at most kStateMaxSections)
//       36  12*n  section table: tag (4 ASCII bytes), section version (2),
//                 reserved 0 (2), size in bytes (4)
//          ...    the sections' bodies, in table order, back to back
//
// A section is one unit of the machine (processor, memory, LCD, ...), tagged
// so that a later version can add sections: a reader skips tags it does not
// know, and refuses a known tag whose section version is newer than its own.
// Each program writes its units field by field with explicit sizes
// (StateWriter) and reads them back with bounds-checked reads (StateReader);
// no structure is ever written as it lies in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

inline constexpr std::uint16_t kStateFormatVersion = 1;
inline constexpr std::size_t kStateHeaderBytes = 36;
inline constexpr std::size_t kStateTableEntryBytes = 12;
inline constexpr std::size_t kStateMaxSections = 64;
inline constexpr std::size_t kStateNameBytes = 16;
// No state of these machines comes near it; a bigger file is refused before
// it is read.
inline constexpr std::size_t kStateMaxFileBytes = 16u << 20;

// The messages of a refused or doubtful state file.
inline constexpr char kStateDamaged[] = "The state file is damaged";
inline constexpr char kStateOtherRoms[] = "This state was saved with other ROM images";
// "This state was saved by " + the program named in the file.
std::string StateOtherProgramMessage(std::string_view program);
// "This state was saved by a newer version of " + program.
std::string StateNewerVersionMessage(std::string_view program);

// A four-character tag as a number ('CPU ' is "CPU ").
constexpr std::uint32_t StateTag(const char (&text)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

struct StateSection {
  std::uint32_t tag = 0;
  std::uint16_t version = 1;
  std::vector<std::uint8_t> bytes;
};

// CRC-32 (the polynomial of zip and PNG).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// The whole file for program's sections.
std::vector<std::uint8_t> BuildStateFile(std::string_view program, std::span<const StateSection> sections);

// A parsed file: the sections, or the message why it cannot be used.
struct StateFileParse {
  std::vector<StateSection> sections;
  std::string error;  // empty when the file is sound and the program's own

  bool ok() const { return error.empty(); }
  // The section of that tag, or null.
  const StateSection* Find(std::uint32_t tag) const;
};

// Checks magic, size, checksum, program name, format version and section
// table, in that order; the first failure gives the message
// (kStateDamaged, StateOtherProgramMessage, StateNewerVersionMessage).
StateFileParse ParseStateFile(std::span<const std::uint8_t> file, std::string_view program);

// ---------------------------------------------------------------------------
// Writing and reading a section's fields.

class StateWriter {
 public:
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void Bool(bool v) { U8(v ? 1 : 0); }
  void U16(std::uint16_t v) { Little(v, 2); }
  void U32(std::uint32_t v) { Little(v, 4); }
  void U64(std::uint64_t v) { Little(v, 8); }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void I64(std::int64_t v) { U64(static_cast<std::uint64_t>(v)); }
  void Bytes(std::span<const std::uint8_t> v) { bytes_.insert(bytes_.end(), v.begin(), v.end()); }

  StateSection Finish(std::uint32_t tag, std::uint16_t version = 1) { return {tag, version, std::move(bytes_)}; }

 private:
  void Little(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t> bytes_;
};

// Reads fields in the order they were written. A read past the end, or a
// value outside the range the caller names, marks the reader failed (and
// returns the low end of the range); check ok() once at the end, and that
// the whole section was used (Done()).
class StateReader {
 public:
  explicit StateReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t U8(std::uint8_t lo = 0, std::uint8_t hi = 0xFF) {
    return static_cast<std::uint8_t>(Ranged(Little(1), lo, hi));
  }
  bool Bool() { return U8(0, 1) != 0; }
  std::uint16_t U16(std::uint16_t lo = 0, std::uint16_t hi = 0xFFFF) {
    return static_cast<std::uint16_t>(Ranged(Little(2), lo, hi));
  }
  std::uint32_t U32(std::uint32_t lo = 0, std::uint32_t hi = 0xFFFFFFFF) {
    return static_cast<std::uint32_t>(Ranged(Little(4), lo, hi));
  }
  std::uint64_t U64() { return Little(8); }
  std::int32_t I32(std::int32_t lo, std::int32_t hi);
  std::int64_t I64(std::int64_t lo, std::int64_t hi);
  // One of the values of a set.
  template <class T, std::size_t N>
  T OneOf(T v, const T (&set)[N]) {
    for (T s : set)
      if (s == v) return v;
    failed_ = true;
    return set[0];
  }
  // Copies out.size() bytes, each at most hi.
  void Bytes(std::span<std::uint8_t> out, std::uint8_t hi = 0xFF);

  bool ok() const { return !failed_; }
  bool Done() const { return !failed_ && at_ == bytes_.size(); }
  void Fail() { failed_ = true; }

 private:
  std::uint64_t Little(int n);
  std::uint64_t Ranged(std::uint64_t v, std::uint64_t lo, std::uint64_t hi) {
    if (v < lo || v > hi) {
      failed_ = true;
      return lo;
    }
    return v;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// A fingerprint of the images a machine runs with: each image's size and
// CRC-32, in order. Equal prints: the same images.
struct StateImagePrint {
  std::uint32_t size = 0;
  std::uint32_t crc = 0;
  friend bool operator==(const StateImagePrint&, const StateImagePrint&) = default;
};
StateImagePrint ImagePrint(std::span<const std::uint8_t> image);

// The fingerprint section ('ROMS') and its reading; nullopt when damaged.
inline constexpr std::uint32_t kStateRomTag = StateTag("ROMS");
StateSection RomSection(std::span<const StateImagePrint> prints);
std::optional<std::vector<StateImagePrint>> ReadRomSection(const StateSection& section);

// What loading a state did, for either program.
struct StateLoad {
  bool loaded = false;
  // The file's ROM fingerprint is not the machine's: not loaded unless
  // accepted (message kStateOtherRoms), loaded with this set when accepted.
  bool otherRoms = false;
  // Why the state was not loaded; empty when it was.
  std::string message;
  // Every section of a sound file, for a front end's own sections.
  std::vector<StateSection> sections;
};

// ---------------------------------------------------------------------------
// The file itself.

// The bytes of a state file, or the message why there are none: "Failed to
// load the file NAME" and, on a second line, "NAME: " and the reason.
struct StateFileRead {
  std::vector<std::uint8_t> bytes;
  std::string error;
  bool ok() const { return error.empty(); }
};
StateFileRead ReadStateFile(const std::filesystem::path& path);

// Saves a state file through a temporary file renamed over the old one (a
// failed save keeps the old file): nothing, or "Failed to save the file
// NAME" and, on a second line, "NAME: " and the reason.
std::optional<std::string> WriteStateFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace common
