// A small reader for the programs' INI files ("kelvo.ini", "zirna.ini",
// "pellumsrv.ini"). The programs only read their settings, never write them.
//
// Format: "[Section]" lines open a section, "Key=Value" lines set a key in the
// current section. Section and key names compare without regard to case,
// blanks around names and values are ignored, a value enclosed in double
// quotes loses them, lines starting with ';' or '#' are comments, and any
// other line (garbage, a key before the first section, a line without '=')
// is skipped. The first occurrence of a key wins.
#pragma once

#include <climits>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

struct IniEntry {
  std::string section;
  std::string key;
  std::string value;
};

struct IniFile {
  std::vector<IniEntry> entries;
  // The bare file name, for notices ("kelvo.ini"); empty for parsed text.
  std::string name;
  // Why a file that is there gave no settings (not a regular file,
  // unreadable, too large); empty when it was read or is missing.
  std::string problem;
};

// Files larger than this are not settings files; they read as empty.
inline constexpr std::uintmax_t kIniMaxBytes = 1u << 20;

IniFile IniParse(std::string_view text);
// A missing, unreadable or oversized file, or anything that is not a regular
// file, gives an empty IniFile (every key then takes its default); problem
// says why when the file is there.
IniFile IniLoad(const std::filesystem::path& path);

std::optional<std::string> IniFind(const IniFile& ini, std::string_view section, std::string_view key);
std::string IniReadString(const IniFile& ini, std::string_view section, std::string_view key,
                          std::string_view def);
// The value as a 32-bit integer: decimal with an optional sign, or
// hexadecimal when it is longer than two characters and starts with "0x" or
// "0X". A missing key or a value that is not such an integer gives def.
int IniReadInteger(const IniFile& ini, std::string_view section, std::string_view key, int def);

// The integer rule above on its own; nullopt when text is not an integer.
std::optional<int> IniParseInteger(std::string_view text);

// ---------------------------------------------------------------------------
// Settings with notices. A program reads each integer setting with the
// values it may take; a value that is there but cannot be used as written
// falls back, and a one-line notice names the file, the key, the value and
// what is used instead, e.g.
//   kelvo.ini: [Settings] OscFreq=fast is not a valid number; 910 is used
// The programs print these on standard error; they are never warning boxes.

enum class IniOutOfRange {
  UseDefault,  // a value outside min..max gives the default
  Clamp,       // a value outside min..max gives min or max
  ClampAbove,  // a value below min gives the default, one above max gives max
};

struct IniIntegerSetting {
  std::string_view section;
  std::string_view key;
  int def;
  int min = INT_MIN;
  int max = INT_MAX;
  IniOutOfRange outOfRange = IniOutOfRange::UseDefault;
};

// The setting's value; a missing key gives def without a notice. Notices are
// appended to *notices when it is not null.
int IniReadSetting(const IniFile& ini, const IniIntegerSetting& setting, std::vector<std::string>* notices);

// The notice for a value that the program adjusts on its own rules:
// "FILE: [SECTION] KEY=VALUE is adjusted; USED is used".
std::string IniAdjustedNotice(const IniFile& ini, std::string_view section, std::string_view key, int used);

// "kelvo.ini: not a regular file; the default settings are used" when the
// file is there but gave no settings; nothing otherwise.
std::optional<std::string> IniLoadNotice(const IniFile& ini);

}  // namespace common
