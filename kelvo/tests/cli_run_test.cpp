// kelvo-cli run, end to end: small machine-code programs of our own are put
// into image files, the tool runs them, and its JSON state, serial output,
// saved files and LCD picture are checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "kelvo/core/Def.h"
#include "kelvo/core/Machine.h"
#include "kelvo/debug/Asem.h"
#include "kelvo_test_rig.h"
#include "testsupport/temp_dir.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::PokeBytes;
using test::PokeWide;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<std::streamsize>(bytes.size()));
}

// Values of the tool's JSON state.
long long JsonInt(const std::string& json, const std::string& key) {
  std::smatch match;
  if (!std::regex_search(json, match, std::regex("\"" + key + "\": (-?[0-9]+)"))) {
    ADD_FAILURE() << "no integer " << key;
    return -1;
  }
  return std::stoll(match[1]);
}
std::string JsonRaw(const std::string& json, const std::string& key) {
  std::smatch match;
  if (!std::regex_search(json, match, std::regex("\"" + key + "\": (\\[[^\\]]*\\]|[^,\\n]+)"))) return "";
  return match[1];
}
std::vector<int> JsonArray(const std::string& json, const std::string& key) {
  std::vector<int> out;
  const std::string raw = JsonRaw(json, key);
  const std::regex number("[0-9]+");
  for (auto it = std::sregex_iterator(raw.begin(), raw.end(), number); it != std::sregex_iterator(); ++it)
    out.push_back(std::stoi(it->str()));
  return out;
}

class CliRun : public ::testing::Test {
 protected:
  testsupport::TempDir temp_{"kelvo_cli"};
  const fs::path dir_ = temp_.path();

  // Writes rom0.bin and rom1.bin from the machine's ROM regions.
  void WriteRoms(Machine& m) {
    const auto region = [&](int i) {
      const std::uint8_t* image = RegionImage(m, i);
      return std::vector<std::uint8_t>(image, image + RegionSize(kMemoryRegions[i]));
    };
    WriteFile(dir_ / "rom0.bin", region(0));
    std::vector<std::uint8_t> rom1(0x0C00, 0xFF);
    for (int i : {1, 3}) {
      const auto bytes = region(i);
      rom1.insert(rom1.end(), bytes.begin(), bytes.end());
    }
    WriteFile(dir_ / "rom1.bin", rom1);
  }

  // A machine whose reset jumps from the wide region to narrow code at 0x1000.
  static void Boot(Machine& m) { PokeWide(m, 0x0000, {0x37, 0x00, 0xFF, 0x10}); }

  // Runs kelvo-cli with the arguments; the state goes to state.json.
  int Run(const std::string& args) {
    const std::string cmd = std::string(POCKET_BIN_DIR) + "/kelvo-cli " + args + " >" + (dir_ / "out.txt").string() +
                            " 2>" + (dir_ / "err.txt").string();
    const int status = std::system(cmd.c_str());
    out_ = ReadText(dir_ / "out.txt");
    err_ = ReadText(dir_ / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int RunMachine(const std::string& args) {
    const int status = Run("run --dir " + dir_.string() + " --state " + (dir_ / "state.json").string() + " " + args);
    state_ = ReadText(dir_ / "state.json");
    return status;
  }

  std::string out_, err_, state_;
};

TEST_F(CliRun, HelpAndUsageErrors) {
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_NE(out_.find("run"), std::string::npos);
  EXPECT_EQ(Run("run --help"), 0);
  EXPECT_NE(out_.find("--ticks"), std::string::npos);
  const char* const bad[] = {
      "",                       // no command
      "frobnicate",             // unknown command
      "run --bogus",            // unknown option
      "run --steps 12x",        // not a number
      "run --steps",            // missing value
      "run --ticks -3",
      "run --key 99@1",         // no such key
      "run --key 14",           // no tick
      "run --key 14@2+z",
      "run --break 0x10000",    // beyond 16 bits
      "run --trace 0",
  };
  for (const char* args : bad) {
    EXPECT_EQ(Run(args), 2) << args;
    EXPECT_FALSE(err_.empty()) << args;
  }
}

TEST_F(CliRun, MissingFilesAreReportedAndTheStateHasEveryKey) {
  EXPECT_EQ(RunMachine("--steps 3"), 0);
  EXPECT_NE(err_.find("Failed to load the file charset.bin"), std::string::npos);
  EXPECT_NE(err_.find("Failed to load the file rom0.bin"), std::string::npos);
  EXPECT_NE(err_.find("Failed to load the file rom1.bin"), std::string::npos);
  EXPECT_EQ(err_.find("ram0.bin"), std::string::npos);
  const char* const keys[] = {
      "pc", "ss", "us", "ix", "iy", "iz", "sx", "sy", "sz", "ua", "ia", "ib", "ie", "pe", "pd", "tm", "f",
      "in_service", "slow_shift", "code_bank", "input_lines", "steps", "cycles", "strobe_latch", "lcd_control",
      "glyph_width", "cursor_mode", "lcd_timer_period", "bit_time", "frame_bits", "char_delay",
  };
  for (const char* key : keys) EXPECT_GE(JsonInt(state_, key), 0) << key;
  EXPECT_EQ(JsonArray(state_, "regs"), std::vector<int>(32, 0xFF));
  EXPECT_EQ(JsonArray(state_, "io_write").size(), 8u);
  EXPECT_EQ(JsonArray(state_, "io_read"), (std::vector<int>{0xC0, 0x38, 0x1A, 0xFF, 0x03, 0, 0, 0}));
  EXPECT_EQ(JsonRaw(state_, "halted"), "false");
  EXPECT_EQ(JsonRaw(state_, "display_on"), "false");
  EXPECT_EQ(JsonRaw(state_, "screen"), "\"" + std::string(1536, '0') + "\"");
  EXPECT_EQ(JsonInt(state_, "f"), 0x08);
  EXPECT_EQ(JsonInt(state_, "input_lines"), 0x0C00);
  EXPECT_EQ(JsonInt(state_, "steps"), 3);
  EXPECT_EQ(JsonInt(state_, "bit_time"), 10000);
}

TEST_F(CliRun, StepsRunSingleInstructionsAndCountTheirCycles) {
  Machine m;
  Boot(m);
  PokeBytes(m, 0x1000, {0x51, 0x01, 0x11, 0x48, 0x01, 0x01});  // ld $1,&H11; ad $1,&H01
  WriteRoms(m);
  ASSERT_EQ(RunMachine("--steps 2"), 0);
  EXPECT_EQ(JsonInt(state_, "pc"), 0x1003);
  EXPECT_EQ(JsonInt(state_, "cycles"), 11 + 17);
  EXPECT_EQ(JsonArray(state_, "regs")[1], 0x11);
  EXPECT_EQ(JsonInt(state_, "ticks"), 0);
}

TEST_F(CliRun, TicksStopOnTheStepCountAndTheBreakpoint) {
  Machine m;
  Boot(m);
  // ad $1,&H01; ad $2,&H01; jr back to 0x1000
  PokeBytes(m, 0x1000, {0x48, 0x01, 0x01, 0x48, 0x02, 0x01, 0xB7, 0x87});
  WriteRoms(m);
  ASSERT_EQ(RunMachine("--ticks 10 --trace 3"), 0);  // jp, ad, ad
  EXPECT_EQ(JsonRaw(state_, "stop"), "\"trace\"");
  EXPECT_EQ(JsonInt(state_, "steps"), 3);
  EXPECT_EQ(JsonInt(state_, "pc"), 0x1006);
  EXPECT_NE(err_.find("stopped"), std::string::npos);

  ASSERT_EQ(RunMachine("--ticks 10 --break 0x1003"), 0);  // jp, ad
  EXPECT_EQ(JsonRaw(state_, "stop"), "\"break\"");
  EXPECT_EQ(JsonInt(state_, "pc"), 0x1003);
  EXPECT_EQ(JsonArray(state_, "regs")[1], 0x00);  // $1 was 0xFF
  EXPECT_EQ(JsonInt(state_, "steps"), 2);
  EXPECT_EQ(JsonInt(state_, "ticks"), 1);

  ASSERT_EQ(RunMachine("--ticks 3"), 0);
  EXPECT_EQ(JsonRaw(state_, "stop"), "\"none\"");
  EXPECT_EQ(JsonInt(state_, "ticks"), 3);
  EXPECT_GE(JsonInt(state_, "cycles"), 3 * 9100);
}

// End to end: the program enables the key interrupt and waits; a key press
// enters interrupt 8, whose handler reads KY and writes the glyph it names to
// the LCD.
TEST_F(CliRun, KeyInterruptProgramDrawsAGlyph) {
  Machine m;
  Boot(m);
  PokeWide(m, 0x0062, {0x37, 0x00, 0xFF, 0x11});  // interrupt 8: jp &H1100
  PokeBytes(m, 0x1000, {
                           0x56, 0x60, 0x04,        // pst ua,&H04 (stack in bank 1)
                           0xD7, 0x00, 0x00, 0x80,  // pre ss,&H8000
                           0x57, 0x00, 0xBD,        // pst ia,&HBD (keys, mask &HF0FF, strobe 13)
                           0x57, 0x20, 0x40,        // pst ie,&H40 (interrupt 8)
                           0xB7, 0x81,              // jr to itself
                       });
  PokeBytes(m, 0x1100, {
                           0x9F, 0x20,              // gre $0,ky
                           0x54, 0x00, 0x83,        // ppo &H83 (command phase)
                           0x52, 0x14,              // stl &H14: display on
                           0x51, 0x02, 0x83,        // ld $2,&H83: command 3, controller 0, operation 4
                           0x51, 0x03, 0x00,        // ld $3,&H00: address 0
                           0x51, 0x04, 0x00,        // ld $4,&H00: row 0
                           0xD2, 0x02, 0x40,        // stlm $2,3
                           0x54, 0x00, 0x82,        // ppo &H82 (data phase)
                           0x12, 0x00,              // stl $0: the glyph code, low nibble first
                           0xFD,                    // rtni
                       });
  WriteRoms(m);
  std::vector<std::uint8_t> charset(2048);
  for (int i = 0; i < 2048; ++i) charset[i] = static_cast<std::uint8_t>(i * 37 + 11);
  WriteFile(dir_ / "charset.bin", charset);

  ASSERT_EQ(RunMachine("--ticks 20"), 0);
  EXPECT_EQ(JsonRaw(state_, "screen"), "\"" + std::string(1536, '0') + "\"");  // no key: nothing drawn

  ASSERT_EQ(RunMachine("--ticks 20 --key 14@5+10"), 0);
  // Key 14 is bit 7 at strobe 13: KY = &H0C80, and "stl $0" sends &H80 low
  // nibble first, so glyph &H08 appears at the top left.
  EXPECT_EQ(JsonArray(state_, "regs")[0], 0x80);
  EXPECT_EQ(JsonArray(state_, "regs")[1], 0x0C);
  std::string expected;
  for (int col = 0; col < 8; ++col) {
    const int byte = charset[8 * 8 + col];
    expected += "0123456789ABCDEF"[byte >> 4];
    expected += "0123456789ABCDEF"[byte & 15];
  }
  const std::string screen = JsonRaw(state_, "screen");
  ASSERT_EQ(screen.size(), 1538u);
  EXPECT_EQ(screen.substr(1, 16), expected);
  EXPECT_EQ(screen.substr(17, 1536 - 16), std::string(1536 - 16, '0'));
  EXPECT_EQ(JsonRaw(state_, "display_on"), "true");
  EXPECT_EQ(JsonInt(state_, "in_service"), 0);
  EXPECT_EQ(JsonInt(state_, "pc"), 0x100D);
}

// End to end: the program sleeps with off and is woken by the minute
// roll-over (interrupt 2 with its wake enable). off cleared UA, so the
// handler restores the banks before it uses anything in RAM.
TEST_F(CliRun, OffProgramWakesOnTheMinute) {
  Machine m;
  Boot(m);
  PokeWide(m, 0x0010, {0x37, 0x00, 0xFF, 0x12});  // resume after off: jp &H1200
  PokeWide(m, 0x0042, {0x37, 0x00, 0xFF, 0x13});  // interrupt 2: jp &H1300
  PokeBytes(m, 0x1000, {
                           0x56, 0x60, 0x04,        // pst ua,&H04
                           0xD7, 0x00, 0x00, 0x80,  // pre ss,&H8000
                           0x57, 0x20, 0x10,        // pst ie,&H10 (interrupt 2)
                           0x56, 0x40, 0x20,        // pst ib,&H20 (its wake enable)
                           0x51, 0x0A, 0x11,        // ld $10,&H11
                           0xFE,                    // off
                       });
  PokeBytes(m, 0x1300, {
                           0x56, 0x60, 0x04,  // pst ua,&H04
                           0x51, 0x0C, 0x33,  // ld $12,&H33: the handler ran
                           0xFC,              // cani
                           0x37, 0x00, 0x12,  // jp &H1200
                       });
  PokeBytes(m, 0x1200, {
                           0x56, 0x60, 0x04,  // pst ua,&H04
                           0x51, 0x0B, 0x22,  // ld $11,&H22: running again
                           0xB7, 0x81,        // jr to itself
                       });
  WriteRoms(m);
  std::ofstream(dir_ / "kelvo.ini") << "[Settings]\nOscFreq=10\n";  // short ticks: a minute passes quickly

  ASSERT_EQ(RunMachine("--ticks 5900"), 0);  // 59 seconds: still asleep
  EXPECT_EQ(JsonRaw(state_, "halted"), "true");
  EXPECT_EQ(JsonArray(state_, "regs")[10], 0x11);
  EXPECT_EQ(JsonArray(state_, "regs")[11], 0xFF);
  EXPECT_EQ(JsonInt(state_, "pc"), 0x0010);
  EXPECT_EQ(JsonInt(state_, "f") & 0x04, 0x04);  // off copies the switch bit into the wake-cause bit

  ASSERT_EQ(RunMachine("--ticks 6100"), 0);
  EXPECT_EQ(JsonRaw(state_, "halted"), "false");
  EXPECT_EQ(JsonArray(state_, "regs")[12], 0x33);
  EXPECT_EQ(JsonArray(state_, "regs")[11], 0x22);
  EXPECT_EQ(JsonInt(state_, "f") & 0x04, 0x04);  // woken by an interrupt
  EXPECT_EQ(JsonInt(state_, "tm"), 0x41);
  EXPECT_EQ(JsonInt(state_, "in_service"), 0);
  EXPECT_EQ(JsonInt(state_, "pc"), 0x1206);
}

// Letting go of the power key (67) wakes a machine asleep in off, as the
// front panel's power key does, with the wake-cause bit clear; letting go of
// any other key leaves it asleep.
TEST_F(CliRun, PowerKeyReleaseWakesTheMachine) {
  Machine m;
  PokeWide(m, 0x0000, {0xFE, 0xFF});              // off at once
  PokeWide(m, 0x0010, {0x37, 0x00, 0xFF, 0x12});  // after the wake: jp &H1200
  PokeBytes(m, 0x1200, {
                           0x51, 0x0B, 0x22,  // ld $11,&H22: running again
                           0xB7, 0x81,        // jr to itself
                       });
  WriteRoms(m);
  struct Case {
    const char* key;
    bool awake;
  };
  for (const Case& c : {Case{"67@3+2", true}, Case{"14@3+2", false}, Case{"67@3+20", false}}) {
    SCOPED_TRACE(c.key);
    ASSERT_EQ(RunMachine(std::string("--ticks 10 --key ") + c.key), 0) << err_;
    EXPECT_EQ(JsonRaw(state_, "halted"), c.awake ? "false" : "true");
    EXPECT_EQ(JsonArray(state_, "regs")[11], c.awake ? 0x22 : 0xFF);
    EXPECT_EQ(JsonInt(state_, "pc"), c.awake ? 0x1203 : 0x0010);
    EXPECT_EQ(JsonInt(state_, "f") & 0x04, c.awake ? 0 : 0x04);  // woken by the power key, not an interrupt
  }
}

// A program that echoes every byte the serial receiver gets (9600 baud, 9
// bits: one frame is 94 cycles a bit).
void WriteSerialEcho(Machine& m) {
  PokeBytes(m, 0x1000, {
                           0x56, 0x60, 0x34,        // pst ua,&H34 (pointer bank 3: the I/O block)
                           0xD1, 0x00, 0x00, 0x00,  // ldw $0,&H0000
                           0xD1, 0x02, 0x01, 0x00,  // ldw $2,&H0001
                           0xD1, 0x04, 0x02, 0x00,  // ldw $4,&H0002
                           0xD1, 0x06, 0x03, 0x00,  // ldw $6,&H0003
                           0x51, 0x08, 0x1C,        // ld $8,&H1C: 9600 baud, 9 bits
                           0x10, 0x68, 0x00,        // st $8,($0)
                           0x51, 0x08, 0x03,        // ld $8,&H03: transmitter and receiver on
                           0x10, 0x68, 0x02,        // st $8,($2)
                           // 0x101F:
                           0x11, 0x69, 0x00,        // ld $9,($0): status
                           0x4C, 0x09, 0x02,        // an $9,&H02: byte ready?
                           0xB0, 0x87,              // jr z,&H101F
                           0x11, 0x6A, 0x04,        // ld $10,($4): the byte
                           0x10, 0x6A, 0x06,        // st $10,($6): send it back
                           0xB7, 0x8F,              // jr &H101F
                       });
}

TEST_F(CliRun, SerialEchoThroughTheEndpointFiles) {
  Machine m;
  Boot(m);
  WriteSerialEcho(m);
  WriteRoms(m);
  const std::vector<std::uint8_t> message = {'H', 'e', 'l', 'l', 'o', 0x00, 0xFF, 0x1A, '!'};
  WriteFile(dir_ / "in.bin", message);
  ASSERT_EQ(RunMachine("--ticks 20 --serial-in " + (dir_ / "in.bin").string() + " --serial-out " +
                       (dir_ / "out.bin").string()),
            0);
  const std::string echoed = ReadText(dir_ / "out.bin");
  EXPECT_EQ(std::vector<std::uint8_t>(echoed.begin(), echoed.end()), message);
  EXPECT_EQ(JsonInt(state_, "bit_time"), 94);
  EXPECT_EQ(JsonInt(state_, "frame_bits"), 9);
}

// The serial files go through the Comm window's transfer objects: XOFF from
// the machine pauses the file, the char delay spaces the bytes, EOF is
// appended or stops the transfer as asked.
TEST_F(CliRun, SerialTransferOptionsOfTheCommWindow) {
  Machine m;
  Boot(m);
  WriteSerialEcho(m);
  WriteRoms(m);
  WriteFile(dir_ / "in.bin", {'a', 'b', 0x13, 'c', 0x1A, 'd'});
  struct Case {
    const char* options;
    std::string echoed;
  };
  const Case cases[] = {
      // The byte under way when the echoed XOFF comes back still arrives;
      // the rest of the file waits for an XON.
      {"", std::string("ab\x13" "c", 4)},
      {"--no-xon-xoff", std::string("ab\x13" "c\x1A" "d", 6)},
      {"--no-xon-xoff --append-eof", std::string("ab\x13" "c\x1A" "d\x1A", 7)},
      {"--no-xon-xoff --stop-on-eof", std::string("ab\x13" "c\x1A", 5)},
      {"--char-delay 150", std::string("ab", 2)},               // one byte each 150 ms in 200 ms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_EQ(RunMachine(std::string("--ticks 20 ") + c.options + " --serial-in " + (dir_ / "in.bin").string() +
                         " --serial-out " + (dir_ / "out.bin").string()),
              0)
        << err_;
    EXPECT_EQ(ReadText(dir_ / "out.bin"), c.echoed);
  }
  EXPECT_EQ(RunMachine("--char-delay 251"), 2);
  EXPECT_EQ(RunMachine("--serial-in " + (dir_ / "missing.bin").string()), 2);
}

TEST_F(CliRun, SaveWritesTheRegistersAndTheRamIntoTheFolder) {
  Machine m;
  Boot(m);
  PokeBytes(m, 0x1000, {
                           0x56, 0x60, 0x10,        // pst ua,&H10 (pointer bank 1)
                           0xD1, 0x00, 0x00, 0x60,  // ldw $0,&H6000
                           0x51, 0x07, 0x77,        // ld $7,&H77
                           0x10, 0x67, 0x00,        // st $7,($0)
                           0xD6, 0x60, 0xCD, 0xAB,  // pre us,&HABCD
                           0xB7, 0x81,              // jr to itself
                       });
  WriteRoms(m);
  ASSERT_EQ(RunMachine("--steps 10 --save"), 0);
  const std::string reg = ReadText(dir_ / "register.bin");
  ASSERT_EQ(reg.size(), 36u);
  EXPECT_EQ(static_cast<std::uint8_t>(reg[1]), 0x60);
  EXPECT_EQ(static_cast<std::uint8_t>(reg[7]), 0x77);
  EXPECT_EQ(static_cast<std::uint8_t>(reg[34]), 0xCD);
  EXPECT_EQ(static_cast<std::uint8_t>(reg[35]), 0xAB);
  const std::string ram = ReadText(dir_ / "ram0.bin");
  ASSERT_EQ(ram.size(), 0xA000u);
  EXPECT_EQ(static_cast<std::uint8_t>(ram[0]), 0x77);
  // The next start sees what was saved.
  ASSERT_EQ(RunMachine(""), 0);
  EXPECT_EQ(JsonArray(state_, "regs")[7], 0x77);
  EXPECT_EQ(JsonInt(state_, "us"), 0xABCD);
}

TEST_F(CliRun, LcdPictureIsAPngOfTheScreen) {
  ASSERT_EQ(RunMachine("--lcd " + (dir_ / "lcd.png").string()), 0);
  const std::string png = ReadText(dir_ / "lcd.png");
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 384);
  EXPECT_EQ(be32(20), 64);
  EXPECT_EQ(Run("run --dir " + dir_.string() + " --lcd " + (dir_ / "no" / "such" / "x.png").string()), 1);
  EXPECT_NE(err_.find("no such file or folder"), std::string::npos) << err_;
}

// A full disk: the picture and the state are reported as not written, with
// the reason, and the exit status says so (/dev/full fails every write with
// "no space left").
TEST_F(CliRun, AFullDiskIsReported) {
  if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(RunMachine("--lcd /dev/full"), 1);
  EXPECT_NE(err_.find("cannot write /dev/full: no space left on the disk"), std::string::npos) << err_;
  EXPECT_EQ(Run("run --dir " + dir_.string() + " --state /dev/full"), 1);
  EXPECT_NE(err_.find("cannot write /dev/full: no space left on the disk"), std::string::npos) << err_;
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(CliRun, AMissingDataFolderIsAnError) {
  EXPECT_EQ(Run("run --dir " + (dir_ / "nonexistent").string() + " --ticks 30 --save"), 2);
  EXPECT_NE(err_.find("the data folder " + (dir_ / "nonexistent").string() + " does not exist"), std::string::npos)
      << err_;
  EXPECT_FALSE(fs::exists(dir_ / "nonexistent"));
  WriteFile(dir_ / "file", {1});
  EXPECT_EQ(Run("run --dir " + (dir_ / "file").string()), 2);
  EXPECT_NE(err_.find("is not a folder"), std::string::npos) << err_;
}

// A pipe in place of "ram0.bin" neither hangs the tool nor is replaced, and
// "register.bin" is then not saved either: the pair stays together.
TEST_F(CliRun, APipeInPlaceOfTheRamIsRefused) {
  Machine m;
  Boot(m);
  WriteRoms(m);
  ASSERT_EQ(::mkfifo((dir_ / "ram0.bin").c_str(), 0644), 0);
  WriteFile(dir_ / "register.bin", std::vector<std::uint8_t>(36, 0x11));
  std::ofstream(dir_ / "kelvo.ini") << "[Settings]\nOscFreq=0\n";
  EXPECT_EQ(RunMachine("--ticks 3 --save"), 1);
  EXPECT_NE(err_.find("Failed to load the file ram0.bin\nram0.bin: not a regular file\n"), std::string::npos) << err_;
  EXPECT_NE(err_.find("kelvo.ini: [Settings] OscFreq=0 is outside 1 to 1000000; 910 is used\n"), std::string::npos)
      << err_;
  EXPECT_NE(err_.find("The file register.bin was not saved: it belongs with ram0.bin, which could not be read at "
                      "start\n"),
            std::string::npos)
      << err_;
  EXPECT_NE(err_.find("The file ram0.bin was not saved: it could not be read at start\n"), std::string::npos) << err_;
  EXPECT_EQ(ReadText(dir_ / "register.bin"), std::string(36, '\x11'));
  EXPECT_TRUE(fs::is_fifo(dir_ / "ram0.bin"));
}

// The debugger options: conditional breakpoints, a write watchpoint on a
// stack push, labels from a symbol file, a trace file, and why the run
// stopped in the JSON state.
TEST_F(CliRun, DebuggerOptions) {
  Machine m;
  Boot(m);
  std::uint16_t at = 0x1000;
  for (const char* line : {"pst ua,&h54", "pre ss,&hf000", "ld $5,&h41", "phs $5", "jr &h100c"}) {
    const AsmResult r = AsmLine(line, at, false);
    ASSERT_EQ(r.errorPos, 0) << line;
    for (int k = 0; k < r.count; ++k) test::Poke(m, at++, r.bytes[static_cast<std::size_t>(k)]);
  }
  WriteRoms(m);
  const auto reason = [&] {
    std::smatch match;
    return std::regex_search(state_, match, std::regex("\"stop_reason\": (\\{[^}]*\\})")) ? match[1].str() : "";
  };

  ASSERT_EQ(RunMachine("--ticks 3"), 0) << err_;
  EXPECT_EQ(reason(), "{\"kind\":\"ticks\"}");

  // Conditions are hexadecimal, as in the debugger window; the first
  // breakpoint never holds.
  ASSERT_EQ(RunMachine("--ticks 3 --break '0x100A:$5==42' --break '0x100C:$5 == 41 && SS == EFFF'"), 0) << err_;
  EXPECT_EQ(reason(), "{\"kind\":\"breakpoint\",\"index\":2,\"pc\":4108}");
  EXPECT_EQ(JsonRaw(state_, "stop"), "\"break\"");

  ASSERT_EQ(RunMachine("--ticks 3 --watch 0x1EFF0-0x1EFFF:w"), 0) << err_;
  EXPECT_EQ(reason(), "{\"kind\":\"watchpoint\",\"index\":1,\"pc\":4108,\"at\":4106,\"address\":126975,\"value\":65,\"access\":\"write\"}");
  EXPECT_NE(err_.find("watchpoint 1: the instruction at 100A wrote 41 to 1EFFF"), std::string::npos) << err_;

  // The same stops in single steps before any tick.
  ASSERT_EQ(RunMachine("--steps 20 --break '0x100C:$5 == 41'"), 0) << err_;
  EXPECT_EQ(reason(), "{\"kind\":\"breakpoint\",\"index\":1,\"pc\":4108}");
  ASSERT_EQ(RunMachine("--steps 20 --watch 0x1EFF0-0x1EFFF:w"), 0) << err_;
  EXPECT_EQ(reason(), "{\"kind\":\"watchpoint\",\"index\":1,\"pc\":4108,\"at\":4106,\"address\":126975,\"value\":65,\"access\":\"write\"}");

  std::ofstream(dir_ / "prog.sym") << "# symbols\npush 100A 0\n";
  ASSERT_EQ(RunMachine("--ticks 3 --symbols " + (dir_ / "prog.sym").string() + " --break push"), 0) << err_;
  EXPECT_EQ(JsonInt(state_, "pc"), 0x100A);

  ASSERT_EQ(RunMachine("--steps 4 --trace-file " + (dir_ / "trace.txt").string()), 0) << err_;
  const std::string trace = ReadText(dir_ / "trace.txt");
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 4);
  // The reset's jump in the 16-bit region, then the program.
  EXPECT_EQ(trace.substr(0, 26), "00000 | 37 00 FF 10 | jp &") << trace;
  EXPECT_NE(trace.find("\n01000 | 56 60 54 | pst ua,&H54 | PC=1003 "), std::string::npos) << trace;

  for (const char* bad : {"--break 0x10000", "--break '0x1000:$99 == 1'", "--watch 0x40000", "--watch '0x1000:r:VALUE =='",
                          "--symbols /nonexistent.sym", "--break nolabel"}) {
    EXPECT_EQ(RunMachine(std::string("--ticks 1 ") + bad), 2) << bad;
    EXPECT_FALSE(err_.empty()) << bad;
  }
}

}  // namespace
}  // namespace kelvo
