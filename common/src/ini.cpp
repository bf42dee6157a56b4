/*
 * Parses INI text into a flat list of section, key and value entries and answers lookups on it,
 * matching names regardless of ASCII case and taking the first match. IniLoad reads through
 * LoadFile and keeps a problem text instead of entries when the file is too large or unreadable; a
 * missing file gives an empty set with no problem. Integers are read as decimal or 0x hexadecimal
 * text, and IniReadSetting checks them against a range, clamps or falls back to the default, and
 * can append a notice naming the file, the setting and the value used.
 */
#include "common/ini.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>

#include "common/file_io.h"

namespace common {
namespace {

std::string_view Trim(std::string_view s) {
  // Carriage return counts as blank, so lines ending in CRLF lose it.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Any other character gets a value above every base, so the d >= base check rejects it.
  return 99;
}

}  // namespace

IniFile IniParse(std::string_view text) {
  IniFile ini;
  std::string section;
  bool inSection = false;
  // The last line is taken even without a final newline: end is npos, and substr then keeps the
  // rest.
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Only whole-line comments are skipped; a ';' after a value stays part of it.
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      // A header with no ']' is ignored and the previous section stays current.
      if (close == std::string_view::npos) continue;
      section = std::string(Trim(line.substr(1, close - 1)));
      inSection = true;
      continue;
    }
    size_t eq = line.find('=');
    // Pairs before the first header are dropped.
    if (!inSection || eq == std::string_view::npos) continue;
    std::string_view key = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    if (key.empty()) continue;
    // One pair of enclosing quotes is removed: "" becomes empty, a lone " is kept.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // Duplicates are all kept, but IniFind returns the first, so the earliest one wins.
    ini.entries.push_back({section, std::string(key), std::string(value)});
  }
  return ini;
}

IniFile IniLoad(const std::filesystem::path& path) {
  IniFile ini;
  // Asking for one byte beyond the limit lets a file that is too large be told apart from one
  // exactly at it.
  const FileLoad load = LoadFile(path, kIniMaxBytes + 1);
  if (load.ok() && load.size <= kIniMaxBytes) {
    ini = IniParse(std::string_view(reinterpret_cast<const char*>(load.bytes.data()), load.bytes.size()));
  } else if (load.ok()) {
    ini.problem = std::to_string(load.size) + " bytes, too large for a settings file";
  } else if (load.status != LoadStatus::Missing) {
    ini.problem = load.reason;
  }
  ini.name = path.filename().string();
  return ini;
}

std::optional<std::string> IniFind(const IniFile& ini, std::string_view section, std::string_view key) {
  for (const IniEntry& e : ini.entries)
    if (SameName(e.section, section) && SameName(e.key, key)) return e.value;
  return std::nullopt;
}

std::string IniReadString(const IniFile& ini, std::string_view section, std::string_view key,
                          std::string_view def) {
  auto v = IniFind(ini, section, key);
  return v ? *v : std::string(def);
}

std::optional<int> IniParseInteger(std::string_view text) {
  text = Trim(text);
  int base = 10;
  bool negative = false;
  // A sign and 0x do not mix: in "-0x1" the 'x' gets the value 99 and is rejected.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    int d = DigitValue(c);
    if (d >= base) return std::nullopt;
    value = value * base + d;
    // The cap keeps value within 32 bits, so the 64-bit sum never overflows.
    if (value > 0xFFFFFFFFll) return std::nullopt;
  }
  // Hex values from 0x80000000 upward wrap to negative ints.
  if (base == 16) return static_cast<int>(static_cast<std::uint32_t>(value));  // 0xFFFFFFFF is -1
  if (negative) value = -value;
  // "-2147483648" is accepted; "2147483648" passes the cap but fails here.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}

int IniReadInteger(const IniFile& ini, std::string_view section, std::string_view key, int def) {
  auto v = IniFind(ini, section, key);
  if (!v) return def;
  // Text that does not parse falls back to def without a notice.
  return IniParseInteger(*v).value_or(def);
}

namespace {

std::string SettingName(const IniFile& ini, std::string_view section, std::string_view key,
                        std::string_view value) {
  return (ini.name.empty() ? std::string("settings") : ini.name) + ": [" + std::string(section) + "] " +
         std::string(key) + "=" + std::string(value);
}

}  // namespace

int IniReadSetting(const IniFile& ini, const IniIntegerSetting& s, std::vector<std::string>* notices) {
  const auto text = IniFind(ini, s.section, s.key);
  if (!text) return s.def;
  const std::optional<int> value = IniParseInteger(*text);
  std::string why;
  int used = s.def;
  if (!value) {
    why = " is not a valid number";
  } else if (*value >= s.min && *value <= s.max) {
    return *value;
  } else if (s.outOfRange == IniOutOfRange::Clamp || (s.outOfRange == IniOutOfRange::ClampAbove && *value > s.max)) {
    used = *value < s.min ? s.min : s.max;
    why = *value < s.min ? " is below " + std::to_string(s.min) : " is above " + std::to_string(s.max);
  } else {
    why = " is outside " + std::to_string(s.min) + " to " + std::to_string(s.max);
  }
  // E.g. 500 with max 100 under Clamp gives "<name>: [s] k=500 is above 100; 100 is used".
  if (notices != nullptr)
    notices->push_back(SettingName(ini, s.section, s.key, *text) + why + "; " + std::to_string(used) + " is used");
  return used;
}

std::string IniAdjustedNotice(const IniFile& ini, std::string_view section, std::string_view key, int used) {
  // A key that is absent shows an empty value.
  return SettingName(ini, section, key, IniFind(ini, section, key).value_or("")) + " is adjusted; " +
         std::to_string(used) + " is used";
}

std::optional<std::string> IniLoadNotice(const IniFile& ini) {
  if (ini.problem.empty()) return std::nullopt;
  return ini.name + ": " + ini.problem + "; the default settings are used";
}

}  // namespace common
