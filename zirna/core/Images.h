// The memory images and the settings of the machine.
//
// "rom.bin" fills the 8 KB ROM at 0x0000, "ram.bin" the RAM at 0x2000 (both
// raw dumps, low byte of a word first; a shorter file fills what it has, a
// longer one is read only as far as its area goes). "zirna.ini", section
// "Settings", gives the speed, the RAM size and the watch mode. Only
// "ram.bin" is ever written, as exactly RamSize bytes, through a temporary
// file renamed over the old one, so a failed save leaves the old file (a
// link to it stays a link, the file keeps its permissions).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/ini.h"
#include "zirna/core/Def.h"

namespace zirna {

// The radix of the debugging tools ("Radix" in section "Debugger").
inline constexpr int kDefaultRadix = 16;
inline constexpr int kMinRadix = 8;
inline constexpr int kMaxRadix = 16;

inline constexpr char kRomFileName[] = "rom.bin";
inline constexpr char kRamFileName[] = "ram.bin";
inline constexpr char kIniFileName[] = "zirna.ini";
inline constexpr char kLoadFailed[] = "Failed to load the file ";
inline constexpr char kSaveFailed[] = "Failed to save the file ";

inline constexpr std::uint32_t kRomSize = 0x2000;
inline constexpr int kDefaultCpuSpeed = 1000;
// The highest CpuSpeed the settings give, a thousand times the default;
// where the host cannot keep up the desktop program's ticks are bounded by
// host time.
inline constexpr int kMaxCpuSpeed = 1000000;
inline constexpr std::uint16_t kDefaultRamSize = 2048;
inline constexpr std::uint16_t kMinRamSize = 0x0800;
inline constexpr std::uint16_t kMaxRamSize = 0xC000;
inline constexpr int kMaxScale = 4;

struct Settings {
  int CpuSpeed = kDefaultCpuSpeed;     // speed units per 10 ms run-loop tick
  std::uint16_t RamSize = kDefaultRamSize;  // bytes, after AdjustRamSize
  int WatchMode = 0;                   // 0, 1 or 2; anything else keeps the watch still
  int Scale = 1;                       // the window shows the front panel this many times its size, 1-4
  bool LatinMap = false;               // "LatinMap" 0 or 1: Latin letters type Cyrillic ones (FrontPanel.h)
};

// Reads "zirna.ini" in dir. Numbers are decimal, or hexadecimal when longer
// than two characters and starting with "0x"/"0X"; a missing file, key or
// number gives the default. RamSize is cut to its low 16 bits and adjusted;
// Scale is clamped to 1-4. Every value that is not used as written (and a
// "zirna.ini" that is there but cannot be read) adds a one-line notice to
// *notices, "Radix" of section "Debugger" included.
Settings ReadSettings(const std::filesystem::path& dir, std::vector<std::string>* notices = nullptr);

// RamSize rules: at least 0x0800, at most 0xC000, rounded up to 16 bytes.
constexpr std::uint16_t AdjustRamSize(std::uint16_t size) {
  if (size < kMinRamSize) size = kMinRamSize;
  if (size > kMaxRamSize) size = kMaxRamSize;
  return static_cast<std::uint16_t>((size + 15) & 0xFFF0);
}
constexpr std::uint16_t RamEndFor(std::uint16_t ramSize) {
  return static_cast<std::uint16_t>(kRamStart + ramSize - 1);
}

struct ImageLoad {
  // "Failed to load the file " + name, then "\n" + name + ": " + the reason
  // (missing, not a regular file, unreadable).
  std::vector<std::string> warnings;
  // For standard error alone: images of another size than needed, settings
  // that fall back.
  std::vector<std::string> notices;
  // "ram.bin" exists but could not be read: saving over it would destroy
  // what it holds, so SaveRamImage refuses while this is set.
  bool ramFileUnreadable = false;
};

// Loads "rom.bin" (missing: a warning, the ROM stays zero) and then "ram.bin"
// (missing: silently zero RAM) from dir into Memory. A pipe or device in
// the place of either is refused at once (never waited on) with the load
// warning.
ImageLoad LoadMemoryImages(Machine& m, std::uint16_t ramSize, const std::filesystem::path& dir);

// Writes RamSize bytes from 0x2000 to "ram.bin" in dir. Returns the warning
// "Failed to save the file ram.bin" and, on a second line, "ram.bin: " and
// the reason on failure (the old file is then kept); "The file ram.bin was
// not saved: it could not be read at start" when the load found it
// unreadable; nothing on success.
std::optional<std::string> SaveRamImage(const Machine& m, std::uint16_t ramSize, const std::filesystem::path& dir,
                                        const ImageLoad& load);

// What the program does at start before it shows its window: the settings,
// RamEnd and the two images, on a fresh machine. Returns the load report; a
// CpuSpeed above kMaxCpuSpeed runs at kMaxCpuSpeed, with a notice.
ImageLoad LoadMachine(Machine& m, Settings& settings, const std::filesystem::path& dir);

// What showing the window does to the machine: no key held, the first 96
// bytes of DisplayMemory cleared, CpuReset.
void PowerOn(Machine& m);

// The radix from section "Debugger" key "Radix" of "zirna.ini", checked; a
// value that falls back adds a notice to *notices.
int ReadDebugRadix(const common::IniFile& ini, std::vector<std::string>* notices = nullptr);

}  // namespace zirna
