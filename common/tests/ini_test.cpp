/*
 * Tests the INI reader. IniParseInteger turns text into an optional int. IniParse (from text) and
 * IniLoad (from a path) build an IniFile whose entries IniReadInteger, IniReadString and
 * IniReadSetting look up, each falling back to a default. IniReadSetting also appends fallback
 * notices to a vector the caller passes. IniLoadNotice reports a file that is there but yields
 * nothing. Tests that touch the disk make their own temporary folder and remove it at the end.
 */
#include "common/ini.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace common;

// Surrounding spaces are allowed, but a space inside the digits is not. A sign is taken on decimal
// only, so "-0x10" fails. Hex takes 0x or 0X with at least one digit, and any trailing text
// rejects the whole value. "0xFFFFFFFF" gives -1 because a hex value that fits 32 bits becomes
// that bit pattern, while "0x1FFFFFFFF" and "99999999999" do not fit and give nullopt.
TEST(IniInteger, ParsesDecimalHexAndRejectsGarbage) {
  struct Case { const char* text; std::optional<int> want; } cases[] = {
      {"910", 910},          {"  1820 ", 1820},   {"-5", -5},         {"+7", 7},
      {"0x1000", 0x1000},    {"0X7ff", 0x7FF},    {"0x", std::nullopt}, {"0", 0},
      {"00", 0},             {"12abc", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt},
      {"0xG1", std::nullopt}, {"99999999999", std::nullopt}, {"0xFFFFFFFF", -1},
      {"0x1FFFFFFFF", std::nullopt}, {"-0x10", std::nullopt}, {"1 2", std::nullopt},
  };
  // The streamed text names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(IniParseInteger(c.text), c.want) << '"' << c.text << '"';
}

// CRLF and LF line ends are mixed on purpose. "Orphan" comes before any section, so it is not
// found under Settings. The second oscfreq line loses to the first. Lines with no '=' or with an
// empty key are dropped. Quotes around a value are removed, and its backslashes and spaces are
// kept.
TEST(IniFile, SectionsAndKeysIgnoreCaseAndFirstKeyWins) {
  IniFile ini = IniParse(
      "; comment\r\n"
      "Orphan=1\r\n"
      "[Settings]\r\n"
      "OscFreq = 1820\r\n"
      "oscfreq=5\r\n"
      "garbage line without equals\r\n"
      "=no key\r\n"
      "[PELLUM]\n"
      "LogFile = \"C:\\log file.txt\"\n"
      "Port=0x10\n"
      "[broken\n"
      "Bind=0.0.0.0\n");
  // Section and key names both match regardless of case.
  EXPECT_EQ(IniReadInteger(ini, "settings", "OSCFREQ", 910), 1820);
  EXPECT_EQ(IniReadInteger(ini, "Settings", "Orphan", 42), 42);
  EXPECT_EQ(IniReadString(ini, "pellum", "logfile", ""), "C:\\log file.txt");
  EXPECT_EQ(IniReadInteger(ini, "PELLUM", "Port", 0), 16);
  // A malformed section header is skipped; the key stays in the last good section.
  EXPECT_EQ(IniReadString(ini, "PELLUM", "Bind", "127.0.0.1"), "0.0.0.0");
  EXPECT_EQ(IniReadString(ini, "PELLUM", "Missing", "def"), "def");
}

// A value that does not parse, including an empty one, gives the default just as a missing key
// does.
TEST(IniFile, NonIntegerValueGivesDefault) {
  IniFile ini = IniParse("[Settings]\nRamSize=lots\nCpuSpeed=\n");
  EXPECT_EQ(IniReadInteger(ini, "Settings", "RamSize", 2048), 2048);
  EXPECT_EQ(IniReadInteger(ini, "Settings", "CpuSpeed", 1000), 1000);
}

TEST(IniFile, MissingAndBinaryFilesGiveDefaults) {
  auto dir = std::filesystem::temp_directory_path() / "pocket_ini_test";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(IniLoad(dir / "nope.ini").entries.empty());
  // A folder path also gives empty entries rather than a failure.
  EXPECT_TRUE(IniLoad(dir).entries.empty());  // a folder, not a file
  {
    std::ofstream out(dir / "bin.ini", std::ios::binary);
    // Since 131 is odd, i * 131 & 0xFF passes through all 256 byte values in each block of 256, so
    // the file holds NULs, newlines and every other byte.
    for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 131) & 0xFF));
  }
  IniFile ini = IniLoad(dir / "bin.ini");
  EXPECT_EQ(IniReadInteger(ini, "Settings", "OscFreq", 910), 910);
  std::filesystem::remove_all(dir);
}

// A setting holds section, key, default, minimum and maximum, plus an optional out-of-range rule.
// Without Clamp an out-of-range value gives the default; with Clamp it gives the nearer bound. A
// value that does not parse always gives the default.
TEST(IniSetting, ValuesThatFallBackGiveANotice) {
  IniFile ini = IniParse(
      "[Settings]\nOscFreq=fast\nZero=0\nScale=9\nLow=-3\nGood=0x10\nEmpty=\n");
  // The name prefixes every notice; parsed text has no file name, so it is set here.
  ini.name = "kelvo.ini";
  struct Case {
    IniIntegerSetting setting;
    int want;
    const char* notice;  // nullptr: none
  } cases[] = {
      {{"Settings", "OscFreq", 910, 1, 1000000}, 910,
       "kelvo.ini: [Settings] OscFreq=fast is not a valid number; 910 is used"},
      {{"Settings", "Zero", 910, 1, 1000000}, 910, "kelvo.ini: [Settings] Zero=0 is outside 1 to 1000000; 910 is used"},
      {{"Settings", "Scale", 1, 1, 4, IniOutOfRange::Clamp}, 4, "kelvo.ini: [Settings] Scale=9 is above 4; 4 is used"},
      {{"Settings", "Low", 1, 1, 4, IniOutOfRange::Clamp}, 1, "kelvo.ini: [Settings] Low=-3 is below 1; 1 is used"},
      {{"Settings", "Empty", 7}, 7, "kelvo.ini: [Settings] Empty= is not a valid number; 7 is used"},
      {{"Settings", "Good", 1, 1, 100}, 16, nullptr},
      {{"Settings", "Missing", 5, 1, 4}, 5, nullptr},  // a missing key is no fallback worth telling
  };
  for (const Case& c : cases) {
    std::vector<std::string> notices;
    EXPECT_EQ(IniReadSetting(ini, c.setting, &notices), c.want) << c.setting.key;
    EXPECT_EQ(notices, c.notice ? std::vector<std::string>{c.notice} : std::vector<std::string>{}) << c.setting.key;
  }
  // A null notices pointer is accepted, and the value still comes back.
  EXPECT_EQ(IniReadSetting(ini, cases[0].setting, nullptr), 910);
}

TEST(IniFile, AFileThatIsThereButGivesNothingIsNoticed) {
  // The process id in the folder name keeps concurrent runs from sharing files.
  const auto dir = std::filesystem::temp_directory_path() / ("pocket_ini_load_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "folder.ini");
  // A named pipe is a path that exists but is not a regular file.
  ASSERT_EQ(::mkfifo((dir / "pipe.ini").c_str(), 0644), 0);
  {
    std::ofstream big(dir / "big.ini", std::ios::binary);
    // The header is 24 bytes ("[Settings]\n" is 11, "OscFreq=1820\n" is 13), so the file is
    // kIniMaxBytes + 24 bytes. Its valid setting is still not read.
    big << "[Settings]\nOscFreq=1820\n" << std::string(kIniMaxBytes, ';');
  }
  std::ofstream(dir / "good.ini") << "[Settings]\nOscFreq=1820\n";
  EXPECT_EQ(IniLoadNotice(IniLoad(dir / "pipe.ini")), "pipe.ini: not a regular file; the default settings are used");
  EXPECT_EQ(IniLoadNotice(IniLoad(dir / "folder.ini")),
            "folder.ini: not a regular file; the default settings are used");
  const IniFile big = IniLoad(dir / "big.ini");
  EXPECT_TRUE(big.entries.empty());
  EXPECT_EQ(IniLoadNotice(big), "big.ini: " + std::to_string(kIniMaxBytes + 24) +
                                    " bytes, too large for a settings file; the default settings are used");
  EXPECT_FALSE(IniLoadNotice(IniLoad(dir / "missing.ini")));
  const IniFile good = IniLoad(dir / "good.ini");
  EXPECT_FALSE(IniLoadNotice(good));
  // The name is the file name alone, without its folder.
  EXPECT_EQ(good.name, "good.ini");
  EXPECT_EQ(IniReadInteger(good, "Settings", "OscFreq", 910), 1820);
  std::filesystem::remove_all(dir);
}
