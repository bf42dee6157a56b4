#include "common/ini.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace common;

TEST(IniInteger, ParsesDecimalHexAndRejectsGarbage) {
  struct Case { const char* text; std::optional<int> want; } cases[] = {
      {"910", 910},          {"  1820 ", 1820},   {"-5", -5},         {"+7", 7},
      {"0x1000", 0x1000},    {"0X7ff", 0x7FF},    {"0x", std::nullopt}, {"0", 0},
      {"00", 0},             {"12abc", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt},
      {"0xG1", std::nullopt}, {"99999999999", std::nullopt}, {"0xFFFFFFFF", -1},
      {"0x1FFFFFFFF", std::nullopt}, {"-0x10", std::nullopt}, {"1 2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(IniParseInteger(c.text), c.want) << '"' << c.text << '"';
}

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
  EXPECT_EQ(IniReadInteger(ini, "settings", "OSCFREQ", 910), 1820);
  EXPECT_EQ(IniReadInteger(ini, "Settings", "Orphan", 42), 42);
  EXPECT_EQ(IniReadString(ini, "pellum", "logfile", ""), "C:\\log file.txt");
  EXPECT_EQ(IniReadInteger(ini, "PELLUM", "Port", 0), 16);
  // A malformed section header is skipped; the key stays in the last good section.
  EXPECT_EQ(IniReadString(ini, "PELLUM", "Bind", "127.0.0.1"), "0.0.0.0");
  EXPECT_EQ(IniReadString(ini, "PELLUM", "Missing", "def"), "def");
}

TEST(IniFile, NonIntegerValueGivesDefault) {
  IniFile ini = IniParse("[Settings]\nRamSize=lots\nCpuSpeed=\n");
  EXPECT_EQ(IniReadInteger(ini, "Settings", "RamSize", 2048), 2048);
  EXPECT_EQ(IniReadInteger(ini, "Settings", "CpuSpeed", 1000), 1000);
}

TEST(IniFile, MissingAndBinaryFilesGiveDefaults) {
  auto dir = std::filesystem::temp_directory_path() / "pocket_ini_test";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(IniLoad(dir / "nope.ini").entries.empty());
  EXPECT_TRUE(IniLoad(dir).entries.empty());  // a folder, not a file
  {
    std::ofstream out(dir / "bin.ini", std::ios::binary);
    for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 131) & 0xFF));
  }
  IniFile ini = IniLoad(dir / "bin.ini");
  EXPECT_EQ(IniReadInteger(ini, "Settings", "OscFreq", 910), 910);
  std::filesystem::remove_all(dir);
}
