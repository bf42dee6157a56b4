// The machine's start sequence: loading the data files (short, missing,
// hostile), the clock setting, the reset state, and saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "common/ini.h"
#include "kelvo/core/Def.h"
#include "kelvo/shell/FrontPanel.h"
#include "kelvo/core/Keyboard.h"
#include "kelvo/core/Machine.h"
#include "kelvo_test_rig.h"
#include "testsupport/temp_dir.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder. Every helper reads or writes a named file in that
// folder, so the tests never touch each other's files.
class MachineFiles : public ::testing::Test {
 protected:
  // temp_ must be declared before dir_, because members are built in declaration order and dir_ is
  // copied from temp_.path().
  testsupport::TempDir temp_{"kelvo_files"};
  const fs::path dir_ = temp_.path();

  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    testsupport::WriteBytes(dir_ / name, bytes);
  }
  void WriteText(const std::string& name, const std::string& text) { testsupport::WriteText(dir_ / name, text); }
  std::vector<std::uint8_t> Read(const std::string& name) {
    return testsupport::ReadBytes(dir_ / name);
  }
  // Byte i is i*mul + i/256, cut to 8 bits. The i>>8 term makes each 256-byte block differ, so a
  // read from a wrong offset shows up. For example, with mul 1, i=0 gives 0x00 and i=0x100 gives
  // 0x101, which is 0x01.
  static std::vector<std::uint8_t> Pattern(std::size_t n, int mul) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * mul + (i >> 8));
    return v;
  }

};

// Full-size images. The checks pin where each file lands: address 5 reads rom0 offset 0x0A. The
// first 64 KiB of rom1 sits at its own offsets and the second at 0x20000-0x2FFFF. The 0xA000 bytes
// of ram0 fill 0x16000-0x1FFFF. With no kelvo.ini the clock is 910.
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
  // register.bin holds the 32 registers first. SS and US follow, low byte first: bytes 32 and 33
  // give SS = reg[32] | reg[33] << 8.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(m.cpu.R[i], reg[i]);
  EXPECT_EQ(m.cpu.SS, reg[32] | reg[33] << 8);
  EXPECT_EQ(m.cpu.US, reg[34] | reg[35] << 8);
  EXPECT_EQ(m.run.OscFreq, 910);
}

// Warnings come back in a fixed order: charset, rom0, then one for each of the two rom1 regions.
// Notices go to the separate out-parameter.
TEST_F(MachineFiles, MissingFilesWarnForRequiredImagesAndReadAsFF) {
  Machine m;
  const std::vector<std::string> expected = {
      "Failed to load the file charset.bin\ncharset.bin: missing",
      "Failed to load the file rom0.bin\nrom0.bin: missing",
      "Failed to load the file rom1.bin\nrom1.bin: missing",
      "Failed to load the file rom1.bin\nrom1.bin: missing",  // two regions of rom1.bin
  };
  std::vector<std::string> notices;
  // The returned list holds the warnings; notices are only collected when a vector is passed.
  EXPECT_EQ(MachineLoadFiles(m, dir_, &notices), expected);
  EXPECT_TRUE(notices.empty());  // a missing register.bin or ram0.bin is a first start
  // Registers that were never loaded read 0xFF, so SS and US read 0xFFFF.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(m.cpu.R[i], 0xFF);
  EXPECT_EQ(m.cpu.SS, 0xFFFF);
  EXPECT_EQ(m.cpu.US, 0xFFFF);
  // These addresses span rom0, rom1's low region, RAM and rom1's high region; an empty image reads
  // 0xFF in every one.
  for (std::uint32_t a : {0x00000u, 0x00BFFu, 0x01000u, 0x16000u, 0x1FFFFu, 0x2ABCDu}) EXPECT_EQ(test::Peek(m, a), 0xFF);
}

// rom1 has 0x10005 bytes. The first 0x10000 fill the low region completely, and the remaining 5
// bytes go to 0x20000-0x20004. The message counts the whole file: 65541 against 131072. A short
// register.bin is only a notice: R[0]=0x12 and R[1]=0x34, while R[2] onward and SS stay 0xFF.
TEST_F(MachineFiles, ShortFilesKeepWhatWasReadAndWarnOnlyForIncompleteRegions) {
  Write("rom0.bin", Pattern(0x1800, 3));
  Write("rom1.bin", Pattern(0x10005, 5));  // region 1 complete, region 3 has 5 bytes
  Write("charset.bin", Pattern(2048, 1));
  Write("register.bin", {0x12, 0x34});
  Machine m;
  std::vector<std::string> notices;
  const std::string shortRom1 = "Failed to load the file rom1.bin\nrom1.bin: 65541 bytes where 131072 are needed";
  EXPECT_EQ(MachineLoadFiles(m, dir_, &notices), std::vector<std::string>{shortRom1});
  EXPECT_EQ(notices, std::vector<std::string>{"register.bin: 2 bytes where 36 are needed; the rest reads as 0xFF"});
  EXPECT_EQ(test::Peek(m, 0x20004), Pattern(0x10005, 5)[0x10004]);
  EXPECT_EQ(test::Peek(m, 0x20005), 0xFF);
  EXPECT_EQ(m.cpu.R[1], 0x34);
  EXPECT_EQ(m.cpu.R[2], 0xFF);
  EXPECT_EQ(m.cpu.SS, 0xFFFF);
}

// charset.bin is also missing here and is warned about first, so the rom0 warning is the second
// entry. ASSERT_GE keeps the index in range.
TEST_F(MachineFiles, AFolderInPlaceOfAnImageIsAFailedLoad) {
  fs::create_directories(dir_ / "rom0.bin");
  Machine m;
  const auto warnings = MachineLoadFiles(m, dir_);
  ASSERT_GE(warnings.size(), 2u);
  EXPECT_EQ(warnings[1], "Failed to load the file rom0.bin\nrom0.bin: not a regular file");
  EXPECT_EQ(test::Peek(m, 0x00000), 0xFF);
}

// The cases show that section and key names match regardless of case, spaces around '=' are
// allowed, and hex is read. A non-number, 0 or a negative value falls back to 910. 1000000 is
// taken as it is. A key under another section, behind binary junk, is ignored.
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
    // A fallback clock is a notice, never a warning, so no warning may mention OscFreq.
    EXPECT_TRUE(std::none_of(warnings.begin(), warnings.end(),
                             [](const std::string& w) { return w.find("OscFreq") != std::string::npos; }))
        << text;
    // MachineStart derives the timing from the clock: CyclesPerTick = 10 * OscFreq at 100 ticks a
    // second. For example, 1820 gives 18200.
    MachineStart(m);
    EXPECT_EQ(m.run.OscFreq, osc) << text;
    EXPECT_EQ(m.run.CyclesPerTick, 10 * osc) << text;
    EXPECT_EQ(m.run.TicksPerSecond, 100);
  }
}

// A clock above the highest runs at the highest, and the start says so.
TEST_F(MachineFiles, ClockAboveTheHighestIsClampedWithANotice) {
  // 2147483647 is the largest int, so the edge of the int range must clamp as well.
  for (const char* text : {"[Settings]\nOscFreq=1000001\n", "[Settings]\nOscFreq=2147483647\n"}) {
    WriteText("kelvo.ini", text);
    Machine m;
    std::vector<std::string> notices;
    MachineLoadFiles(m, dir_, &notices);
    EXPECT_EQ(m.run.OscFreq, kMaxOscFreq) << text;
    // Asserted first so that back() is never called on an empty vector.
    ASSERT_FALSE(notices.empty());
    EXPECT_NE(notices.back().find("OscFreq"), std::string::npos) << notices.back();
    EXPECT_NE(notices.back().find("1000000 is used"), std::string::npos) << notices.back();
  }
}

// Every field is set to a non-start value first, so each check below proves that MachineStart
// either resets it or leaves it alone on purpose. PD and the R registers survive the start. The F,
// PC, PE, LCD, key, trace, break, stop and skip state are all reset.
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
  // -1 means no step count and no breakpoint is armed.
  EXPECT_EQ(m.run.TraceCount, -1);
  EXPECT_EQ(m.run.BreakAddress, -1);
  EXPECT_FALSE(m.run.StopFlag);
  EXPECT_EQ(m.run.SkipTicks, 0);
  EXPECT_EQ(m.port.PortInput, 0xDF);
  EXPECT_EQ(m.port.PrevPortPins, 0xDF);
}

// Only register.bin (36 bytes) and ram0.bin (0xA000 bytes) are written. A fresh machine loaded
// from them gets back the registers and the RAM ends.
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
  // The missing ROMs raise warnings here, which this test ignores.
  MachineLoadFiles(back, dir_);
  EXPECT_EQ(back.cpu.R, m.cpu.R);
  EXPECT_EQ(back.cpu.SS, 0x1234);
  EXPECT_EQ(back.cpu.US, 0xABCD);
  EXPECT_EQ(test::Peek(back, 0x16000), 0x11);
  EXPECT_EQ(test::Peek(back, 0x1FFFF), 0x22);
}

// "register.bin" and "ram0.bin" are one machine: when one cannot be saved,
// the other keeps its old contents too, and the messages say which failed
// and why.
TEST_F(MachineFiles, AFailedSaveKeepsBothFilesOld) {
  Write("register.bin", Pattern(36, 1));
  // A folder with an entry inside cannot be replaced by a file, so the save of ram0.bin must fail.
  fs::create_directories(dir_ / "ram0.bin" / "keep");  // cannot be replaced by a file
  Machine m;
  m.cpu.R[0] = 0x42;
  const std::vector<std::string> expected = {
      "The file register.bin was not saved: it belongs with ram0.bin, which could not be saved",
      "Failed to save the file ram0.bin\nram0.bin: a folder is in the way",
  };
  // The messages list register.bin before ram0.bin whichever of the two failed. The surviving
  // Pattern(36, 1) shows register.bin was left untouched.
  EXPECT_EQ(MachineSaveFiles(m, dir_), expected);
  EXPECT_TRUE(fs::is_directory(dir_ / "ram0.bin" / "keep"));
  EXPECT_EQ(Read("register.bin"), Pattern(36, 1));

  const std::vector<std::string> noFolder = {
      "Failed to save the file register.bin\nregister.bin: no such file or folder",
      "The file ram0.bin was not saved: it belongs with register.bin, which could not be saved",
  };
  // Here register.bin is the one that fails first, and ram0.bin is held back to match.
  EXPECT_EQ(MachineSaveFiles(m, dir_ / "no" / "such" / "folder"), noFolder);
}

// The disk fills up half way through "ram0.bin" (the file size limit plays
// the full disk, for root as well): the small "register.bin" was written
// completely, yet neither file is replaced, and nothing is left behind.
TEST_F(MachineFiles, ADiskThatFillsUpKeepsThePairOld) {
  const auto oldRegs = Pattern(36, 1), oldRam = Pattern(0xA000, 2);
  Write("register.bin", oldRegs);
  Write("ram0.bin", oldRam);
  Machine m;
  m.cpu.R[0] = 0x42;
  test::Poke(m, 0x16000, 0x99);
  // The limit and the signal handler are saved so they can be restored right after the save. Later
  // checks then run under the normal limit.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ is ignored, so an over-limit write fails with "file too large" instead of ending the
  // test process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // 8192 bytes fits the 36-byte register.bin but not the 40960-byte ram0.bin.
  small.rlim_cur = 8192;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto messages = MachineSaveFiles(m, dir_);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  const std::vector<std::string> expected = {
      "The file register.bin was not saved: it belongs with ram0.bin, which could not be saved",
      "Failed to save the file ram0.bin\nram0.bin: file too large",
  };
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(Read("register.bin"), oldRegs);
  EXPECT_EQ(Read("ram0.bin"), oldRam);
  // Exactly two entries means the save left no partly written file behind.
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 2);
}

// Saved files that are there but cannot be read (here: links to a file whose
// every read fails) are reported at start and never saved over, so the
// user's RAM survives until the file can be read again.
TEST_F(MachineFiles, UnreadableSavedFilesAreReportedAndNeverSavedOver) {
  // The names exist as links, so they are not a first start. Reading through them fails, which
  // makes both files unreadable saved files.
  for (const char* name : {"register.bin", "ram0.bin"}) fs::create_symlink("/proc/self/mem", dir_ / name);
  Write("rom0.bin", Pattern(0x1800, 3));
  Write("rom1.bin", Pattern(0x20000, 5));
  Write("charset.bin", Pattern(2048, 1));
  Machine m;
  const std::vector<std::string> loaded = {
      "Failed to load the file register.bin\nregister.bin: unreadable (input/output error)",
      "Failed to load the file ram0.bin\nram0.bin: unreadable (input/output error)"};
  EXPECT_EQ(MachineLoadFiles(m, dir_), loaded);
  // The RAM that could not be read stays at 0xFF.
  EXPECT_EQ(test::Peek(m, 0x16000), 0xFF);
  const std::vector<std::string> saved = {"The file register.bin was not saved: it could not be read at start",
                                          "The file ram0.bin was not saved: it could not be read at start"};
  // The save refuses both files and leaves the links in place.
  EXPECT_EQ(MachineSaveFiles(m, dir_), saved);
  EXPECT_TRUE(fs::is_symlink(dir_ / "register.bin"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "ram0.bin"));

  // Once they read again, the next start loads and saves them as usual.
  for (const char* name : {"register.bin", "ram0.bin"}) fs::remove(dir_ / name);
  // The same machine is loaded again with the files now absent. No warning means the earlier
  // unreadable mark does not carry over, and the following save writes both files.
  EXPECT_TRUE(MachineLoadFiles(m, dir_).empty());
  EXPECT_TRUE(MachineSaveFiles(m, dir_).empty());
  EXPECT_EQ(Read("ram0.bin").size(), 0xA000u);
}

// A pipe or a device in the place of a data file is refused at once (the
// load never waits for a writer); when it stands for "ram0.bin", the
// readable "register.bin" is not saved either, so the two never part.
TEST_F(MachineFiles, APipeInPlaceOfRamIsRefusedAndKeepsTheRegistersOld) {
  // A fifo opened for reading would wait for a writer; the load must refuse it instead.
  ASSERT_EQ(::mkfifo((dir_ / "ram0.bin").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir_ / "charset.bin").c_str(), 0644), 0);
  const auto oldRegs = Pattern(36, 1);
  Write("register.bin", oldRegs);
  Write("rom0.bin", Pattern(0x1800, 3));
  Write("rom1.bin", Pattern(0x20000, 5));
  Machine m;
  const std::vector<std::string> loaded = {"Failed to load the file charset.bin\ncharset.bin: not a regular file",
                                           "Failed to load the file ram0.bin\nram0.bin: not a regular file"};
  EXPECT_EQ(MachineLoadFiles(m, dir_), loaded);
  // Only ram0.bin is recorded as unreadable. charset.bin is never saved, so it needs no guard.
  EXPECT_EQ(m.unreadableFiles, std::vector<std::string>{"ram0.bin"});
  m.cpu.R[0] = 0x42;
  const std::vector<std::string> saved = {
      "The file register.bin was not saved: it belongs with ram0.bin, which could not be read at start",
      "The file ram0.bin was not saved: it could not be read at start"};
  // The readable register.bin is held back, and its message names ram0.bin and the reason.
  EXPECT_EQ(MachineSaveFiles(m, dir_), saved);
  EXPECT_EQ(Read("register.bin"), oldRegs);
  EXPECT_TRUE(fs::is_fifo(dir_ / "ram0.bin"));
}

// Sizes that loaded but are not the ones needed, and settings that fall
// back, are one-line notices; only what the program has always warned about
// gets a box, now with its reason.
TEST_F(MachineFiles, WrongSizesAndFallbackSettingsAreNoticed) {
  // Only the short rom0.bin becomes a warning. Long files use their first bytes, short RAM fills
  // with 0xFF, and the ini fallbacks are all notices.
  Write("rom0.bin", Pattern(100, 3));
  Write("rom1.bin", Pattern(0x20010, 5));
  Write("charset.bin", Pattern(4096, 1));
  Write("register.bin", Pattern(40, 1));
  Write("ram0.bin", Pattern(100, 7));
  WriteText("kelvo.ini", "[Settings]\nOscFreq=fast\nScale=7\n");
  Machine m;
  std::vector<std::string> notices;
  EXPECT_EQ(MachineLoadFiles(m, dir_, &notices),
            std::vector<std::string>{"Failed to load the file rom0.bin\nrom0.bin: 100 bytes where 6144 are needed"});
  // Notices follow a fixed order: charset, register, rom1, ram0, then the ini settings. Scale=7 is
  // clamped to 4.
  const std::vector<std::string> expected = {
      "charset.bin: 4096 bytes where 2048 are needed; only the first 2048 are used",
      "register.bin: 40 bytes where 36 are needed; only the first 36 are used",
      "rom1.bin: 131088 bytes where 131072 are needed; only the first 131072 are used",
      "ram0.bin: 100 bytes where 40960 are needed; the rest reads as 0xFF",
      "kelvo.ini: [Settings] OscFreq=fast is not a valid number; 910 is used",
      "kelvo.ini: [Settings] Scale=7 is above 4; 4 is used",
  };
  EXPECT_EQ(notices, expected);
  EXPECT_EQ(m.run.OscFreq, 910);
  // 100 RAM bytes fill 0x16000-0x16063 (99 = 0x63). 0x16064 is the first byte past them.
  EXPECT_EQ(test::Peek(m, 0x16063), Pattern(100, 7)[99]);
  EXPECT_EQ(test::Peek(m, 0x16064), 0xFF);
}

// A save keeps the files' permissions, and a link to the RAM file stays a
// link: the file it names is saved.
TEST_F(MachineFiles, SaveKeepsPermissionsAndLinks) {
  fs::create_directory(dir_ / "store");
  Write("register.bin", Pattern(36, 1));
  // Mode 0640, which the save must keep.
  fs::permissions(dir_ / "register.bin", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::ofstream(dir_ / "store" / "ram0.bin") << "old";
  // A relative link to a file in store/ holding three bytes. After the save, that file grows to
  // 0xA000 bytes and the link itself stays.
  fs::create_symlink("store/ram0.bin", dir_ / "ram0.bin");
  Machine m;
  test::Poke(m, 0x16000, 0x5A);
  EXPECT_TRUE(MachineSaveFiles(m, dir_).empty());
  EXPECT_EQ(fs::status(dir_ / "register.bin").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(fs::is_symlink(dir_ / "ram0.bin"));
  EXPECT_EQ(fs::file_size(dir_ / "store" / "ram0.bin"), 0xA000u);
  // Read follows the link, so this sees the byte written into store/ram0.bin.
  EXPECT_EQ(Read("ram0.bin").at(0), 0x5A);
}

// The settings file the build ships holds every setting at its default.
TEST_F(MachineFiles, TheShippedSettingsAreTheDefaults) {
  // The build defines POCKET_SOURCE_DIR. The shipped file is copied into the temporary folder so
  // the load reads it there.
  const fs::path shipped = fs::path(POCKET_SOURCE_DIR) / "kelvo" / "app" / "kelvo.ini";
  fs::copy_file(shipped, dir_ / "kelvo.ini");
  const common::IniFile ini = common::IniLoad(dir_ / "kelvo.ini");
  std::vector<std::string> keys;
  // Entries come in file order, as section/key=value.
  for (const common::IniEntry& e : ini.entries) keys.push_back(e.section + "/" + e.key + "=" + e.value);
  EXPECT_EQ(keys, (std::vector<std::string>{"Settings/OscFreq=910", "Settings/Scale=1", "Typing/KeyHold=40",
                                            "Typing/KeyRelease=40", "Typing/EnterPause=200"}));
  std::vector<std::string> typingNotices;
  // The shipped typing times equal kTypingDefaults and raise no notice.
  EXPECT_EQ(common::ReadTypingTimes(ini, kTypingDefaults, &typingNotices), kTypingDefaults);
  EXPECT_TRUE(typingNotices.empty());
  // One machine loads the shipped file and one loads with no kelvo.ini. The clock and panel scale
  // must be the same either way, and the shipped file raises no notice.
  Machine m, defaults;
  std::vector<std::string> notices;
  MachineLoadFiles(m, dir_, &notices);
  fs::remove(dir_ / "kelvo.ini");
  MachineLoadFiles(defaults, dir_);
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(m.run.OscFreq, defaults.run.OscFreq);
  EXPECT_EQ(PanelScaleSetting(ini), PanelScaleSetting(common::IniFile{}));
}

// RegisterBlock lays out the 36 bytes loaded from register.bin: R[0..31], then SS and US, each low
// byte first. For example, 0x0102 gives 0x02 then 0x01.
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
