/*
 * Checks how the settings file and the ROM and RAM images get into a Machine, and how the RAM goes
 * back to disk. ReadSettings parses the settings file alone. LoadMachine reads the settings, ROM
 * and RAM into the machine and a Settings value, and returns an ImageLoad. SaveRamImage later
 * takes that ImageLoad, so whether a save goes ahead depends on what the load met. SaveRamImage
 * returns no value on success and a message otherwise. The expectations fix the layout: ROM at
 * 0x0000 to 0x1FFF, and RAM from 0x2000 for RamSize bytes.
 */
#include "zirna/core/Images.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_io.h"
#include "testsupport/temp_dir.h"

namespace zirna {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder, which starts empty, and its own Machine.
class Images : public ::testing::Test {
 protected:
  testsupport::TempDir temp{"zirna_images"};
  const fs::path dir = temp.path();
  void WriteFile(const char* name, const std::vector<std::uint8_t>& bytes) { testsupport::WriteBytes(dir / name, bytes); }
  void WriteIni(const std::string& text) { testsupport::WriteText(dir / kIniFileName, text); }
  // Byte i is seed + 13*i cut to 8 bits; e.g. Bytes(100, 1)[99] is 1 + 1287 = 1288, which is 8.
  // This lets loaded bytes be told apart from the zeros left where nothing loads.
  static std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 13);
    return v;
  }
  std::unique_ptr<Machine> m = std::make_unique<Machine>();
};

// The default 2048-byte RAM starts at 0x2000, so it ends at 0x2000 + 2048 - 1 = 0x27FF.
TEST_F(Images, DefaultsWithoutIniFile) {
  const Settings s = ReadSettings(dir);
  EXPECT_EQ(s.CpuSpeed, 1000);
  EXPECT_EQ(s.RamSize, 2048);
  EXPECT_EQ(RamEndFor(s.RamSize), 0x27FF);
  EXPECT_EQ(s.WatchMode, 0);
}

TEST_F(Images, RamSizeRulesAndHexadecimalValues) {
  struct Case {
    const char* value;
    std::uint16_t size;
    std::uint16_t ramEnd;
  };
  // Sizes round up to a multiple of 16 (3000 gives 3008), stay between 2048 and 0xC000, and keep
  // only the low 16 bits (70000 - 65536 = 4464). Unparsable text falls back to 2048. The end is
  // 0x2000 + size - 1, so 3008 = 0xBC0 gives 0x2BBF.
  const Case cases[] = {
      {"3000", 3008, 0x2BBF},   {"0x1000", 4096, 0x2FFF}, {"0X1000", 4096, 0x2FFF}, {"100", 2048, 0x27FF},
      {"60000", 49152, 0xDFFF}, {"70000", 4464, 0x316F},  {"-1", 49152, 0xDFFF},    {"0x", 2048, 0x27FF},
      {"garbage", 2048, 0x27FF}, {"2049", 2064, 0x280F},  {"0xC000", 49152, 0xDFFF}, {"", 2048, 0x27FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    WriteIni(std::string("[Settings]\nRamSize=") + c.value + "\n");
    const Settings s = ReadSettings(dir);
    EXPECT_EQ(s.RamSize, c.size);
    EXPECT_EQ(RamEndFor(s.RamSize), c.ramEnd);
  }
}

TEST_F(Images, OtherSettings) {
  // Section and key names match in any case and with spaces round '='. Lines starting with ';' and
  // keys of other sections are passed over, and hexadecimal is accepted.
  WriteIni("; comment\n[settings]\ncpuspeed = 0x10\nWatchMode=2\n[Debugger]\nRadix=8\n");
  Settings s = ReadSettings(dir);
  EXPECT_EQ(s.CpuSpeed, 16);
  EXPECT_EQ(s.WatchMode, 2);
  // ReadSettings keeps a negative speed as written, but an unparsable WatchMode becomes 0.
  WriteIni("[Settings]\nCpuSpeed=-5\nWatchMode=x\n");
  s = ReadSettings(dir);
  EXPECT_EQ(s.CpuSpeed, -5);
  EXPECT_EQ(s.WatchMode, 0);
}

// A speed above the highest runs at the highest, and the start says so
// after the images' warnings.
TEST_F(Images, SpeedAboveTheHighestIsClampedWithANotice) {
  WriteIni("[Settings]\nCpuSpeed=2147483647\n");
  Settings s;
  // LoadMachine writes the speed it actually uses back into s.
  ImageLoad load = LoadMachine(*m, s, dir);
  EXPECT_EQ(s.CpuSpeed, kMaxCpuSpeed);
  // The one warning comes from the missing rom.bin; a missing ram.bin adds none.
  ASSERT_EQ(load.warnings.size(), 1u);
  // 31 characters is exactly the heading line, so the reason after the newline is not compared.
  EXPECT_EQ(load.warnings[0].substr(0, 31), "Failed to load the file rom.bin");
  ASSERT_FALSE(load.notices.empty());
  EXPECT_NE(load.notices[0].find("CpuSpeed=2147483647 is above 1000000; 1000000 is used"), std::string::npos)
      << load.notices[0];
  // The highest speed itself is kept and draws no notice, so the limit is inclusive.
  WriteIni("[Settings]\nCpuSpeed=1000000\n");
  load = LoadMachine(*m, s, dir);
  EXPECT_EQ(s.CpuSpeed, 1000000);
  EXPECT_TRUE(std::none_of(load.notices.begin(), load.notices.end(),
                           [](const std::string& n) { return n.find("CpuSpeed") != std::string::npos; }));
}

TEST_F(Images, ShortAndLongImages) {
  // The ROM is shorter than its 8 KB and the RAM file longer than the default 2048 bytes.
  WriteFile(kRomFileName, Bytes(100, 1));
  WriteFile(kRamFileName, Bytes(4096, 7));
  Settings s;
  const ImageLoad load = LoadMachine(*m, s, dir);
  EXPECT_TRUE(load.warnings.empty());
  EXPECT_EQ(m->RamEnd, 0x27FF);
  // 0x0063 is the ROM's last byte (index 99), and 0x0064 is the first byte it does not reach.
  EXPECT_EQ(m->Memory[0x0063], Bytes(100, 1)[99]);
  EXPECT_EQ(m->Memory[0x0064], 0);
  EXPECT_EQ(m->Memory[0x1FFF], 0);
  // RAM index 2047 lands at 0x2000 + 0x7FF.
  EXPECT_EQ(m->Memory[0x27FF], Bytes(4096, 7)[2047]);
  EXPECT_EQ(m->Memory[0x2800], 0);  // only RamSize bytes loaded

  // Closing rewrites the file with exactly RamSize bytes.
  m->Memory[0x2000] = 0xEE;
  // An empty result means the save succeeded.
  EXPECT_FALSE(SaveRamImage(*m, s.RamSize, dir, load));
  const auto saved = common::ReadFileBytes(dir / kRamFileName, 10000);
  ASSERT_TRUE(saved);
  // The file is cut to RamSize rather than its old 4096 bytes, and it starts with the byte at
  // 0x2000.
  EXPECT_EQ(saved->size(), 2048u);
  EXPECT_EQ((*saved)[0], 0xEE);
  EXPECT_EQ((*saved)[2047], Bytes(4096, 7)[2047]);

  // A long ROM fills the 8 KB and nothing beyond; a short RAM leaves zeros.
  auto n = std::make_unique<Machine>();
  // A fresh Machine, so the zeros checked below are not left over from the first load; s still
  // holds RamSize 2048.
  WriteFile(kRomFileName, Bytes(0x3000, 3));
  WriteFile(kRamFileName, Bytes(10, 5));
  LoadMachine(*n, s, dir);
  EXPECT_EQ(n->Memory[0x1FFF], Bytes(0x3000, 3)[0x1FFF]);
  // The RAM's first byte sits at 0x2000, not the ROM file's byte 0x2000, so the ROM's excess does
  // not spill into RAM.
  EXPECT_EQ(n->Memory[0x2000], Bytes(10, 5)[0]);
  EXPECT_EQ(n->Memory[0x2009], Bytes(10, 5)[9]);
  EXPECT_EQ(n->Memory[0x200A], 0);
}

TEST_F(Images, LargestRamLoadsAndSaves) {
  // 0xC000 bytes end at 0x2000 + 0xC000 - 1 = 0xDFFF. Only the first 0xC000 bytes of the 64 KB
  // file load, up to index 0xBFFF.
  WriteIni("[Settings]\nRamSize=0xC000\n");
  WriteFile(kRamFileName, Bytes(0x10000, 9));
  Settings s;
  const ImageLoad load = LoadMachine(*m, s, dir);
  EXPECT_EQ(m->RamEnd, 0xDFFF);
  EXPECT_EQ(m->Memory[0xDFFF], Bytes(0x10000, 9)[0xBFFF]);
  EXPECT_EQ(m->Memory[kMemorySize], 0);  // the guard byte stays untouched
  EXPECT_FALSE(SaveRamImage(*m, s.RamSize, dir, load));
  // Saving trims the file to RamSize.
  EXPECT_EQ(fs::file_size(dir / kRamFileName), 0xC000u);
}

TEST_F(Images, MissingFiles) {
  Settings s;
  const ImageLoad load = LoadMachine(*m, s, dir);
  ASSERT_EQ(load.warnings.size(), 1u);  // a missing ram.bin is no error
  // A warning is a heading line, then the file name and the reason.
  EXPECT_EQ(load.warnings[0], "Failed to load the file rom.bin\nrom.bin: missing");
  EXPECT_TRUE(load.notices.empty());
  // A missing RAM file does not count as unreadable, so a later save may create it.
  EXPECT_FALSE(load.ramFileUnreadable);
  EXPECT_EQ(m->Memory[0], 0);
}

TEST_F(Images, FailedSaveKeepsTheOldFile) {
  const auto old = Bytes(2048, 42);
  WriteFile(kRamFileName, old);
  Settings s;
  const ImageLoad load = LoadMachine(*m, s, dir);
  // Flipping a byte makes a completed save differ from the old file.
  m->Memory[0x2000] ^= 0xFF;
  // A disk that fills up half way through the write: the file size limit
  // stops it (also for root, whom folder permissions do not stop).
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
  // process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // 1000 is below the 2048 bytes to write, so the write stops part way.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit and the handler are put back before any ASSERT. A failing ASSERT returns from the
  // test and would otherwise leave them in place for later tests.
  const auto warning = SaveRamImage(*m, s.RamSize, dir, load);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(warning);
  EXPECT_EQ(*warning, "Failed to save the file ram.bin\nram.bin: file too large");
  // The old contents survive whole, not a 1000-byte stub.
  EXPECT_EQ(*common::ReadFileBytes(dir / kRamFileName, 4096), old);
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 1);  // no temporary file left behind

  // A folder that does not exist.
  const auto missing = SaveRamImage(*m, s.RamSize, dir / "missing", load);
  // A save into a folder that does not exist fails with its own reason.
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, "Failed to save the file ram.bin\nram.bin: no such file or folder");
}

// A ram.bin that exists but cannot be read is reported and never saved over.
TEST_F(Images, UnreadableRamFileIsNotOverwritten) {
  fs::create_directories(dir / kRamFileName);  // a folder in the file's place
  WriteFile(kRomFileName, Bytes(8192, 1));
  Settings s;
  const ImageLoad load = LoadMachine(*m, s, dir);
  ASSERT_EQ(load.warnings.size(), 1u);
  // Unlike a missing file, a folder sets ramFileUnreadable.
  EXPECT_EQ(load.warnings[0], "Failed to load the file ram.bin\nram.bin: not a regular file");
  EXPECT_TRUE(load.ramFileUnreadable);
  // Because of the flag set at load, SaveRamImage refuses outright, so the folder stays.
  EXPECT_EQ(SaveRamImage(*m, s.RamSize, dir, load), "The file ram.bin was not saved: it could not be read at start");
  EXPECT_TRUE(fs::is_directory(dir / kRamFileName));
}

// Pipes in place of the images: refused at once (the load never waits for
// a writer) with the load warning, and never saved over.
TEST_F(Images, PipesInPlaceOfTheImagesAreRefused) {
  for (const char* name : {kRomFileName, kRamFileName, kIniFileName})
    ASSERT_EQ(::mkfifo((dir / name).c_str(), 0644), 0);
  Settings s;
  const ImageLoad load = LoadMachine(*m, s, dir);
  // Both images give warnings, ROM first. The settings file gives only a notice, and the defaults
  // are used.
  EXPECT_EQ(load.warnings, (std::vector<std::string>{"Failed to load the file rom.bin\nrom.bin: not a regular file",
                                                     "Failed to load the file ram.bin\nram.bin: not a regular file"}));
  EXPECT_EQ(load.notices,
            std::vector<std::string>{"zirna.ini: not a regular file; the default settings are used"});
  // A RAM file that was not a regular file at load is not saved: a message comes back and the pipe
  // stays.
  EXPECT_TRUE(SaveRamImage(*m, s.RamSize, dir, load));
  EXPECT_TRUE(fs::is_fifo(dir / kRamFileName));
}

// Images that load but have another size than needed, and settings that are
// not used as written, get one-line notices; no warning boxes.
TEST_F(Images, WrongSizesAndFallbackSettingsAreNoticed) {
  WriteFile(kRomFileName, Bytes(100, 1));
  WriteFile(kRamFileName, Bytes(4096, 7));
  WriteIni("[Settings]\nCpuSpeed=fast\nRamSize=100\nScale=9\n[Debugger]\nRadix=20\n");
  Settings s;
  ImageLoad load = LoadMachine(*m, s, dir);
  EXPECT_TRUE(load.warnings.empty());
  const std::vector<std::string> expected = {
      "zirna.ini: [Settings] CpuSpeed=fast is not a valid number; 1000 is used",
      "zirna.ini: [Settings] RamSize=100 is adjusted; 2048 is used",
      "zirna.ini: [Settings] Scale=9 is above 4; 4 is used",
      "zirna.ini: [Debugger] Radix=20 is outside 8 to 16; 16 is used",
      "rom.bin: 100 bytes where 8192 are needed; the rest of the ROM reads as 0",
      "ram.bin: 4096 bytes where 2048 are needed; only the first 2048 are used",
  };
  // The settings' notices come first in the order shown, then the ROM's, then the RAM's.
  EXPECT_EQ(load.notices, expected);
  EXPECT_EQ(s.CpuSpeed, 1000);
  EXPECT_EQ(s.Scale, 4);

  // An empty ROM said nothing before.
  WriteFile(kRomFileName, {});
  // With the settings file gone, no settings notices come first, so front() is the ROM's.
  fs::remove(dir / kIniFileName);
  load = LoadMachine(*m, s, dir);
  EXPECT_TRUE(load.warnings.empty());
  EXPECT_EQ(load.notices.front(), "rom.bin: 0 bytes where 8192 are needed; the rest of the ROM reads as 0");
}

TEST_F(Images, SaveKeepsThePermissionsOfTheRamFile) {
  WriteFile(kRamFileName, Bytes(2048, 3));
  fs::permissions(dir / kRamFileName, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Settings s;
  const ImageLoad load = LoadMachine(*m, s, dir);
  m->Memory[0x2000] = 0xAB;
  EXPECT_FALSE(SaveRamImage(*m, s.RamSize, dir, load));
  // Masking with perms::all compares only the permission bits.
  EXPECT_EQ(fs::status(dir / kRamFileName).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Reading one byte is enough to see that the change reached the file.
  EXPECT_EQ(common::ReadFileBytes(dir / kRamFileName, 1)->at(0), 0xAB);
}

TEST_F(Images, PowerOnClearsTheDisplayAndResets) {
  // Filling all of display memory shows what PowerOn clears against what it leaves.
  m->DisplayMemory.fill(0x55);
  m->Memory[0] = 0x01;
  m->Memory[1] = 0x10;
  m->PcKey = 4;
  // PowerOn loads PC from the first word, low byte first: 0x01 and 0x10 give 0x1000.
  PowerOn(*m);
  EXPECT_EQ(m->DisplayMemory[0x5F], 0);
  EXPECT_EQ(m->DisplayMemory[0x60], 0x55);  // beyond the first 96 bytes
  EXPECT_EQ(m->PcKey, 0);
  EXPECT_EQ(m->Regs[kPC], 0x1000);
  EXPECT_EQ(m->Port104, 0x0500);
}

}  // namespace
}  // namespace zirna
