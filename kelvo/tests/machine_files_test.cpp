// The machine's start sequence: loading the data files (short, missing,
// hostile), the clock setting, the reset state, and saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kelvo/core/Def.h"
#include "kelvo/core/Machine.h"
#include "kelvo_test_rig.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

class MachineFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kelvo_files_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
  }
  void WriteText(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  std::vector<std::uint8_t> Read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::vector<std::uint8_t> Pattern(std::size_t n, int mul) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * mul + (i >> 8));
    return v;
  }

  fs::path dir_;
};

TEST_F(MachineFiles, CompleteFilesLoadWithoutWarnings) {
  const auto rom0 = Pattern(0x1800, 3), rom1 = Pattern(0x20000, 5), ram0 = Pattern(0xA000, 7);
  Write("rom0.bin", rom0);
  Write("rom1.bin", rom1);
  Write("ram0.bin", ram0);
  Write("charset.bin", Pattern(2048, 1));
  std::vector<std::uint8_t> reg = Pattern(36, 11);
  Write("register.bin", reg);
  Machine m;
  EXPECT_TRUE(MachineLoadFiles(m, dir_).empty());
  EXPECT_EQ(test::Peek(m, 0x00005), rom0[0x0A]);
  EXPECT_EQ(test::Peek(m, 0x00C00), rom1[0x0C00]);
  EXPECT_EQ(test::Peek(m, 0x0FFFF), rom1[0xFFFF]);
  EXPECT_EQ(test::Peek(m, 0x20000), rom1[0x10000]);
  EXPECT_EQ(test::Peek(m, 0x2FFFF), rom1[0x1FFFF]);
  EXPECT_EQ(test::Peek(m, 0x16000), ram0[0]);
  EXPECT_EQ(test::Peek(m, 0x1FFFF), ram0[0x9FFF]);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(m.cpu.R[i], reg[i]);
  EXPECT_EQ(m.cpu.SS, reg[32] | reg[33] << 8);
  EXPECT_EQ(m.cpu.US, reg[34] | reg[35] << 8);
  EXPECT_EQ(m.run.OscFreq, 910);
}

TEST_F(MachineFiles, MissingFilesWarnForRequiredImagesAndReadAsFF) {
  Machine m;
  const std::vector<std::string> expected = {
      "Failed to load the file charset.bin", "Failed to load the file rom0.bin",
      "Failed to load the file rom1.bin", "Failed to load the file rom1.bin",  // two regions of rom1.bin
  };
  EXPECT_EQ(MachineLoadFiles(m, dir_), expected);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(m.cpu.R[i], 0xFF);
  EXPECT_EQ(m.cpu.SS, 0xFFFF);
  EXPECT_EQ(m.cpu.US, 0xFFFF);
  for (std::uint32_t a : {0x00000u, 0x00BFFu, 0x01000u, 0x16000u, 0x1FFFFu, 0x2ABCDu}) EXPECT_EQ(test::Peek(m, a), 0xFF);
}

TEST_F(MachineFiles, ShortFilesKeepWhatWasReadAndWarnOnlyForIncompleteRegions) {
  Write("rom0.bin", Pattern(0x1800, 3));
  Write("rom1.bin", Pattern(0x10005, 5));  // region 1 complete, region 3 has 5 bytes
  Write("charset.bin", Pattern(2048, 1));
  Write("register.bin", {0x12, 0x34});
  Machine m;
  EXPECT_EQ(MachineLoadFiles(m, dir_), std::vector<std::string>{"Failed to load the file rom1.bin"});
  EXPECT_EQ(test::Peek(m, 0x20004), Pattern(0x10005, 5)[0x10004]);
  EXPECT_EQ(test::Peek(m, 0x20005), 0xFF);
  EXPECT_EQ(m.cpu.R[1], 0x34);
  EXPECT_EQ(m.cpu.R[2], 0xFF);
  EXPECT_EQ(m.cpu.SS, 0xFFFF);
}

TEST_F(MachineFiles, AFolderInPlaceOfAnImageIsAFailedLoad) {
  fs::create_directories(dir_ / "rom0.bin");
  Machine m;
  const auto warnings = MachineLoadFiles(m, dir_);
  ASSERT_GE(warnings.size(), 2u);
  EXPECT_EQ(warnings[1], "Failed to load the file rom0.bin");
  EXPECT_EQ(test::Peek(m, 0x00000), 0xFF);
}

TEST_F(MachineFiles, ClockSettingFromTheIniFile) {
  const std::pair<std::string, int> cases[] = {
      {"[Settings]\nOscFreq=1820\n", 1820}, {"[settings]\noscfreq = 455\n", 455},
      {"[Settings]\nOscFreq=0x200\n", 512}, {"[Settings]\nOscFreq=fast\n", 910},
      {"[Settings]\nOscFreq=0\n", 910},     {"[Settings]\nOscFreq=-5\n", 910},
      {"[Settings]\nOscFreq=1000000\n", 1000000}, {"\x01\x02garbage\n[Other]\nOscFreq=1\n", 910},
  };
  for (const auto& [text, osc] : cases) {
    WriteText("kelvo.ini", text);
    Machine m;
    const auto warnings = MachineLoadFiles(m, dir_);
    EXPECT_TRUE(std::none_of(warnings.begin(), warnings.end(),
                             [](const std::string& w) { return w.find("OscFreq") != std::string::npos; }))
        << text;
    MachineStart(m);
    EXPECT_EQ(m.run.OscFreq, osc) << text;
    EXPECT_EQ(m.run.CyclesPerTick, 10 * osc) << text;
    EXPECT_EQ(m.run.TicksPerSecond, 100);
  }
}

// A clock above the highest runs at the highest, and the start says so.
TEST_F(MachineFiles, ClockAboveTheHighestIsClampedWithANotice) {
  for (const char* text : {"[Settings]\nOscFreq=1000001\n", "[Settings]\nOscFreq=2147483647\n"}) {
    WriteText("kelvo.ini", text);
    Machine m;
    const auto warnings = MachineLoadFiles(m, dir_);
    EXPECT_EQ(m.run.OscFreq, kMaxOscFreq) << text;
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.back().find("OscFreq"), std::string::npos) << warnings.back();
    EXPECT_NE(warnings.back().find("1000000 kHz"), std::string::npos) << warnings.back();
  }
}

TEST_F(MachineFiles, StartResetsTheMachineAndSetsTheSwitchBit) {
  Machine m;
  m.cpu.F = 0xF7;
  m.cpu.PC = 0x1234;
  m.cpu.PE = 0xFF;
  m.cpu.PD = 0x5A;
  m.cpu.R[4] = 0x44;
  m.lcd.LcdControl = 0xC3;
  m.lcd.ram[1][3] = 0x0F;
  m.keys.PcKey = 14;
  common::SetStepCount(m.run, 5);
  common::SetBreakpoint(m.run, 0x10);
  m.run.StopFlag = true;
  m.run.SkipTicks = 3;
  MachineStart(m);
  EXPECT_EQ(m.cpu.F, 0x08);
  EXPECT_EQ(m.cpu.PC, 0);
  EXPECT_EQ(m.cpu.PE, 0);
  EXPECT_EQ(m.cpu.PD, 0x5A);
  EXPECT_EQ(m.cpu.R[4], 0x44);
  EXPECT_EQ(m.cpu.InputLines, 0x0C00);
  EXPECT_EQ(m.lcd.LcdControl, 0);
  EXPECT_EQ(m.lcd.ram[1][3], 0);
  EXPECT_EQ(m.keys.PcKey, 0);
  EXPECT_EQ(m.run.TraceCount, -1);
  EXPECT_EQ(m.run.BreakAddress, -1);
  EXPECT_FALSE(m.run.StopFlag);
  EXPECT_EQ(m.run.SkipTicks, 0);
  EXPECT_EQ(m.port.PortInput, 0xDF);
  EXPECT_EQ(m.port.PrevPortPins, 0xDF);
}

TEST_F(MachineFiles, SaveWritesRegistersAndTheRamAndTheyLoadBack) {
  Machine m;
  for (int i = 0; i < 32; ++i) m.cpu.R[i] = static_cast<std::uint8_t>(i + 1);
  m.cpu.SS = 0x1234;
  m.cpu.US = 0xABCD;
  test::Poke(m, 0x16000, 0x11);
  test::Poke(m, 0x1FFFF, 0x22);
  test::Poke(m, 0x01000, 0x33);  // ROM is not saved
  EXPECT_TRUE(MachineSaveFiles(m, dir_).empty());
  EXPECT_EQ(Read("register.bin").size(), 36u);
  EXPECT_EQ(Read("ram0.bin").size(), 0xA000u);
  EXPECT_FALSE(fs::exists(dir_ / "rom1.bin"));
  Machine back;
  MachineLoadFiles(back, dir_);
  EXPECT_EQ(back.cpu.R, m.cpu.R);
  EXPECT_EQ(back.cpu.SS, 0x1234);
  EXPECT_EQ(back.cpu.US, 0xABCD);
  EXPECT_EQ(test::Peek(back, 0x16000), 0x11);
  EXPECT_EQ(test::Peek(back, 0x1FFFF), 0x22);
}

TEST_F(MachineFiles, AFailedSaveIsReportedAndTheOtherFilesAreStillSaved) {
  fs::create_directories(dir_ / "ram0.bin" / "keep");  // cannot be replaced by a file
  Machine m;
  m.cpu.R[0] = 0x42;
  EXPECT_EQ(MachineSaveFiles(m, dir_), std::vector<std::string>{"Failed to save the file ram0.bin"});
  EXPECT_TRUE(fs::is_directory(dir_ / "ram0.bin" / "keep"));
  EXPECT_EQ(Read("register.bin").at(0), 0x42);

  const std::vector<std::string> both = {"Failed to save the file register.bin", "Failed to save the file ram0.bin"};
  EXPECT_EQ(MachineSaveFiles(m, dir_ / "no" / "such" / "folder"), both);
}

// Saved files that are there but cannot be read (here: links to a file whose
// every read fails) are reported at start and never saved over, so the
// user's RAM survives until the file can be read again.
TEST_F(MachineFiles, UnreadableSavedFilesAreReportedAndNeverSavedOver) {
  for (const char* name : {"register.bin", "ram0.bin"}) fs::create_symlink("/proc/self/mem", dir_ / name);
  Write("rom0.bin", Pattern(0x1800, 3));
  Write("rom1.bin", Pattern(0x20000, 5));
  Write("charset.bin", Pattern(2048, 1));
  Machine m;
  const std::vector<std::string> loaded = {"Failed to load the file register.bin", "Failed to load the file ram0.bin"};
  EXPECT_EQ(MachineLoadFiles(m, dir_), loaded);
  EXPECT_EQ(test::Peek(m, 0x16000), 0xFF);
  const std::vector<std::string> saved = {"Failed to save the file register.bin", "Failed to save the file ram0.bin"};
  EXPECT_EQ(MachineSaveFiles(m, dir_), saved);
  EXPECT_TRUE(fs::is_symlink(dir_ / "register.bin"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "ram0.bin"));

  // Once they read again, the next start loads and saves them as usual.
  for (const char* name : {"register.bin", "ram0.bin"}) fs::remove(dir_ / name);
  EXPECT_TRUE(MachineLoadFiles(m, dir_).empty());
  EXPECT_TRUE(MachineSaveFiles(m, dir_).empty());
  EXPECT_EQ(Read("ram0.bin").size(), 0xA000u);
}

TEST_F(MachineFiles, RegisterBlockLayout) {
  Cpu c;
  for (int i = 0; i < 32; ++i) c.R[i] = static_cast<std::uint8_t>(0xA0 + i);
  c.SS = 0x0102;
  c.US = 0x0304;
  const auto block = RegisterBlock(c);
  EXPECT_EQ(block[0], 0xA0);
  EXPECT_EQ(block[31], 0xBF);
  EXPECT_EQ(block[32], 0x02);
  EXPECT_EQ(block[33], 0x01);
  EXPECT_EQ(block[34], 0x04);
  EXPECT_EQ(block[35], 0x03);
}

}  // namespace
}  // namespace kelvo
