// zirna-cli run, driven as a user would: a folder with a small ROM of our
// own, the JSON state on standard output or in a file, saving the RAM.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/file_io.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string out, err;
};

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ZirnaCli : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteRom();
  }

  // Reset to 0x1000: fast clock, SP, "AB" on the display, 0x1234 at 0x2002,
  // then a loop reading the keyboard into R1 and counting in R0. Halt mode
  // enters at 0x1100: R3 = 0x5555, then WAIT.
  void WriteRom() {
    std::vector<std::uint16_t> rom(0x1000, 0);
    const auto put = [&](std::uint16_t address, std::initializer_list<std::uint16_t> words) {
      for (std::uint16_t w : words) rom[(address += 2) / 2 - 1] = w;
    };
    put(0x0000, {0x1000, 0x0000});
    put(0x0078, {0x1100, 0x0000});
    put(0x1000, {0012737, 0x0C00, 0x0104,    // MOV #0x0C00,@#0x0104
                 0012706, 0x2700,            // MOV #0x2700,SP
                 0012737, 0x4241, 0x0080,    // MOV #0x4241,@#0x0080
                 0012737, 0x1234, 0x2002,    // MOV #0x1234,@#0x2002
                 0013701, 0x0100,            // 0x1016: MOV @#0x0100,R1
                 0005200,                    // INC R0
                 0000774});                  // BR 0x1016
    put(0x1100, {0012703, 0x5555, 0000001});  // MOV #0x5555,R3; WAIT
    std::ofstream f(dir / "rom.bin", std::ios::binary);
    f.write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size() * 2));
  }

  Result Run(const std::string& args) {
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    const std::string cmd = std::string(POCKET_BIN_DIR) + "/zirna-cli " + args + " >" + out.string() + " 2>" +
                            err.string();
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(out), ReadText(err)};
  }
  Result RunHere(const std::string& args) { return Run("run --dir " + dir.string() + " " + args); }

  testsupport::TempDir temp{"zirna_cli"};
  const fs::path dir = temp.path();
};

long Number(const std::string& json, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(json, m, std::regex("\"" + key + "\":(-?[0-9]+)"))) return -999999;
  return std::stol(m[1]);
}
std::string Raw(const std::string& json, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(json, m, std::regex("\"" + key + "\":(\\[[^\\]]*\\]|\"[^\"]*\"|[a-z0-9]+)"))) return "";
  return m[1];
}

TEST_F(ZirnaCli, StateHasExactlyTheKnownKeys) {
  const Result r = RunHere("--steps 10 --state -");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // rom.bin present, ram.bin missing: no warning
  std::vector<std::string> keys;
  const std::regex key("\"([a-z_0-9]+)\":");
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), key); it != std::sregex_iterator(); ++it)
    keys.push_back((*it)[1]);
  const std::vector<std::string> expected = {"r",          "psw",          "saved_pc",       "saved_psw",
                                             "port102",    "port104",      "waiting",        "halt_request",
                                             "step_flag",  "slow_next_step", "trace_inhibit", "steps",
                                             "cost",       "ram_end",      "display",        "stopped",
                                             "stop_reason", "kind"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(Number(r.out, "steps"), 10);
  EXPECT_EQ(Number(r.out, "cost"), 64 + 9);
  EXPECT_EQ(Number(r.out, "port104"), 0x0C00);
  EXPECT_EQ(Number(r.out, "ram_end"), 0x27FF);
  EXPECT_EQ(Raw(r.out, "waiting"), "false");
  EXPECT_EQ(Raw(r.out, "slow_next_step"), "false");
  // Steps 5-9 went round the loop: R0 counted twice, PC back at the read.
  EXPECT_EQ(Raw(r.out, "r"), "[2,0,0,0,0,0,9984,4118]");
  EXPECT_EQ(Raw(r.out, "display"), "\"4142" + std::string(252, '0') + "\"");
}

TEST_F(ZirnaCli, HeldKeysAndTheHaltKey) {
  struct Case {
    const char* args;
    const char* registers;
  };
  // Steps 4, 7, 10, ... read the keyboard into R1.
  const Case cases[] = {
      {"--steps 5 --key 5@4", "[0,12,0,0,0,0,9984,4122]"},
      {"--steps 5 --key 5@5", "[0,0,0,0,0,0,9984,4122]"},      // not yet pressed
      {"--steps 8 --key 5@4+3", "[1,0,0,0,0,0,9984,4122]"},    // released before step 7
      {"--steps 8 --key 5@4+4", "[1,12,0,0,0,0,9984,4122]"},   // still held at step 7
      {"--steps 8 --key 5@4 --key 1@6", "[1,6,0,0,0,0,9984,4122]"},  // a later key replaces it
      // Key 76, read at step 10, released before step 11: step 11 enters
      // halt mode, step 12 runs the halt-mode code (R3 = 0x5555).
      {"--steps 13 --key 76@10+1", "[2,1025,0,21845,0,0,9984,4356]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = RunHere(std::string(c.args) + " --state -");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Raw(r.out, "r"), c.registers);
  }
  const Result r = RunHere("--steps 13 --key 76@10+1 --state -");
  EXPECT_EQ(Number(r.out, "psw"), 0x0100);
  EXPECT_EQ(Number(r.out, "saved_pc"), 0x101A);
  EXPECT_EQ(Raw(r.out, "halt_request"), "false");
}

TEST_F(ZirnaCli, TicksUseTheSpeedSetting) {
  Result r = RunHere("--ticks 2 --state -");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Number(r.out, "steps"), 937 + 1000);  // 64 + 936 x 1, then 1000 x 1
  EXPECT_EQ(Number(r.out, "cost"), 2000);
  std::ofstream(dir / "zirna.ini") << "[Settings]\nCpuSpeed=100\nRamSize=0x1000\n";
  r = RunHere("--ticks 1 --state -");
  EXPECT_EQ(Number(r.out, "steps"), 37);
  EXPECT_EQ(Number(r.out, "ram_end"), 0x2FFF);
  r = RunHere("--ticks 5 --break 0x1016 --state -");
  EXPECT_EQ(Number(r.out, "steps"), 4);
  EXPECT_EQ(Raw(r.out, "stopped"), "true");
  // --steps and --ticks add up.
  r = RunHere("--steps 3 --ticks 1 --state -");
  EXPECT_EQ(Number(r.out, "steps"), 3 + 100);  // the tick's steps all cost 1
}

TEST_F(ZirnaCli, SaveWritesTheRamAndTheStateGoesToAFile) {
  std::vector<std::uint8_t> ram(3000, 0x77);
  ASSERT_TRUE(common::SaveFileSafely(dir / "ram.bin", ram));
  const Result r = RunHere("--steps 5 --save --state " + (dir / "state.json").string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Number(ReadText(dir / "state.json"), "steps"), 5);
  const auto saved = common::ReadFileBytes(dir / "ram.bin", 10000);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->size(), 2048u);
  EXPECT_EQ((*saved)[0], 0x77);
  EXPECT_EQ((*saved)[2], 0x34);
  EXPECT_EQ((*saved)[3], 0x12);
  EXPECT_EQ((*saved)[2047], 0x77);
}

TEST_F(ZirnaCli, MessagesAndFailures) {
  fs::remove(dir / "rom.bin");
  Result r = RunHere("--steps 1 --state -");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Failed to load the file rom.bin\nrom.bin: missing\n");
  EXPECT_EQ(Raw(r.out, "r"), "[0,0,0,0,0,0,0,0]");  // zero ROM: reset to 0, a HALT through a zero vector

  r = RunHere("--steps 1 --state " + (dir / "no" / "such" / "state.json").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no such file or folder"), std::string::npos) << r.err;
  // A data folder that is not there is an error, not a blank machine.
  for (const char* command : {"run --save --dir %", "dis --dir % 0"}) {
    std::string args = command;
    args.replace(args.find('%'), 1, (dir / "missing").string());
    r = Run(args);
    EXPECT_EQ(r.status, 2) << command;
    EXPECT_NE(r.err.find("the data folder " + (dir / "missing").string() + " does not exist"), std::string::npos)
        << r.err;
  }
  // A RAM file that could not be read is reported as not saved, not as a
  // failed save.
  fs::create_directory(dir / "ram.bin");
  r = RunHere("--save");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("The file ram.bin was not saved: it could not be read at start"), std::string::npos) << r.err;
}

// zirna-cli with a pipe in place of its files does not hang; the LCD
// picture and the state report a full disk.
TEST_F(ZirnaCli, PipesAndAFullDisk) {
  ASSERT_EQ(::mkfifo((dir / "ram.bin").c_str(), 0644), 0);
  Result r = RunHere("--steps 1 --save");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Failed to load the file ram.bin\nram.bin: not a regular file"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_fifo(dir / "ram.bin"));
  if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full";
  r = RunHere("--steps 1 --state /dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no space left on the disk"), std::string::npos) << r.err;
}

TEST_F(ZirnaCli, BadUsage) {
  const char* cases[] = {
      "",
      "nosuch",
      "run --steps",
      "run --steps x",
      "run --steps -1",
      "run --bogus",
      "run extra",
      "run --key 0@1",
      "run --key 82@1",
      "run --key 5",
      "run --key 5@1+0",
      "run --key 5@x",
      "run --break 0x10000",
      "run --save=yes",
  };
  for (const char* args : cases) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err, "") << args;
  }
  Result r = Run("run --help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: zirna-cli run"), std::string::npos);
  r = Run("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("run"), std::string::npos);
}

// The debugger options: conditional breakpoints (numbers in the debug
// radix), write watchpoints on the RAM and a display register, labels, the
// trace file, and why the run stopped.
TEST_F(ZirnaCli, DebuggerOptions) {
  const auto reason = [](const std::string& json) {
    std::smatch m;
    return std::regex_search(json, m, std::regex("\"stop_reason\":(\\{[^}]*\\})")) ? m[1].str() : "";
  };
  Result r = RunHere("--ticks 1 --state -");
  EXPECT_EQ(reason(r.out), "{\"kind\":\"ticks\"}");
  r = RunHere("--steps 3 --state -");
  EXPECT_EQ(reason(r.out), "{\"kind\":\"steps\"}");

  r = RunHere("--ticks 5 --break '0x1016:R0 == 9' --break '0x101C:R0 == 1 && (SP) == 0' --state -");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(reason(r.out), "{\"kind\":\"breakpoint\",\"index\":2,\"pc\":4124}");
  EXPECT_EQ(Raw(r.out, "stopped"), "true");

  r = RunHere("--ticks 5 --watch 0x2002-0x2003:w --state -");
  EXPECT_EQ(reason(r.out), "{\"kind\":\"watchpoint\",\"index\":1,\"pc\":4118,\"at\":4112,\"address\":8194,\"value\":52,\"access\":\"write\"}");
  // The single steps of --steps stop the same way.
  r = RunHere("--steps 10 --watch 0x2002-0x2003:w --state -");
  EXPECT_EQ(reason(r.out), "{\"kind\":\"watchpoint\",\"index\":1,\"pc\":4118,\"at\":4112,\"address\":8194,\"value\":52,\"access\":\"write\"}");
  r = RunHere("--steps 10 --break 0x1016 --state -");
  EXPECT_EQ(reason(r.out), "{\"kind\":\"breakpoint\",\"index\":1,\"pc\":4118}");
  EXPECT_EQ(Number(r.out, "steps"), 4);
  r = RunHere("--ticks 5 --watch '0x0080-0x00FF:w:VALUE == 42' --state -");  // "B" of "AB"
  EXPECT_EQ(reason(r.out), "{\"kind\":\"watchpoint\",\"index\":1,\"pc\":4112,\"at\":4106,\"address\":129,\"value\":66,\"access\":\"write\"}");

  std::ofstream(dir / "rom.sym") << "loop 1016\n";
  r = RunHere("--ticks 5 --symbols " + (dir / "rom.sym").string() + " --break loop --state -");
  EXPECT_EQ(Number(r.out, "steps"), 4);

  r = RunHere("--steps 4 --trace-file " + (dir / "trace.txt").string());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string trace = ReadText(dir / "trace.txt");
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 4);
  EXPECT_EQ(trace.substr(0, 23), "1000 | 15DF 0C00 0104 |") << trace;

  for (const char* bad : {"--break 0x10000", "--break '0x1000:R8 == 1'", "--watch '0x2000:rw:VALUE =='", "--watch 0x2010-0x2000",
                          "--symbols /nonexistent.sym", "--break nolabel"}) {
    r = RunHere(std::string("--ticks 1 ") + bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_FALSE(r.err.empty()) << bad;
  }
}

}  // namespace
