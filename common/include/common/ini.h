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
};

// Files larger than this are not settings files; they read as empty.
inline constexpr std::uintmax_t kIniMaxBytes = 1u << 20;

IniFile IniParse(std::string_view text);
// A missing, unreadable or oversized file gives an empty IniFile (every key
// then takes its default).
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

}  // namespace common
