// End to end: kelvo-asm builds both ROM images of a small program with
// labels, kelvo-cli runs the machine on them, and the final state shows
// that the program ran as written (the 16-bit region included).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(AsmRun, AssembledRomsRunInTheMachine) {
  const fs::path dir = fs::temp_directory_path() / "kelvo_asm_run_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string bin = POCKET_BIN_DIR;
  // Execution starts at address 0, in the 16-bit region of rom0.bin.
  std::ofstream(dir / "rom0.asm") << "far     equ &h1000          ; in rom1.bin\n"
                                     "        org 0\n"
                                     "start:  pre ss,&h8000     ; a stack in the RAM of bank 1\n"
                                     "        pst ua,&h04\n"
                                     "        ld $0,0\n"
                                     "        ld $1,5\n"
                                     "loop:   ad $0,3\n"
                                     "        sb $1,1\n"
                                     "        jr nz,loop\n"
                                     "        ld $2,&h77\n"
                                     "        jp far\n";
  std::ofstream(dir / "rom1.asm") << "        org &h1000\n"
                                     "far:    ld $3,$2\n"
                                     "        cal twice\n"
                                     "stop:   jr stop\n"
                                     "twice:  ad $3,$3\n"
                                     "        rtn\n";
  const std::string d = dir.string();
  ASSERT_EQ(Shell(bin + "/kelvo-asm " + d + "/rom0.asm -o " + d + "/rom0.bin --size 6144"), 0);
  ASSERT_EQ(Shell(bin + "/kelvo-asm " + d + "/rom1.asm -o " + d + "/rom1.bin --size 0x20000"), 0);
  EXPECT_EQ(fs::file_size(dir / "rom0.bin"), 6144u);
  EXPECT_EQ(fs::file_size(dir / "rom1.bin"), 0x20000u);
  ASSERT_EQ(Shell(bin + "/kelvo-cli run --dir " + d + " --steps 200 --state " + d + "/state.json 2> " + d +
                "/err.txt"),
            0)
      << ReadText(dir / "err.txt");
  const std::string json = ReadText(dir / "state.json");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(json, match, std::regex("\"pc\": (\\d+)"))) << json;
  EXPECT_EQ(std::stoi(match[1]), 0x1006) << json;  // stop: ld (3 bytes) + cal (3 bytes)
  ASSERT_TRUE(std::regex_search(json, match, std::regex("\"regs\": \\[(\\d+), (\\d+), (\\d+), (\\d+),"))) << json;
  EXPECT_EQ(std::stoi(match[1]), 15);
  EXPECT_EQ(std::stoi(match[2]), 0);
  EXPECT_EQ(std::stoi(match[3]), 0x77);
  EXPECT_EQ(std::stoi(match[4]), 0xEE);
  // The labels beside each image: name, address and bank.
  const std::string sym = ReadText(dir / "rom1.sym");
  EXPECT_EQ(sym.rfind("# image rom1.bin 131072 ", 0), 0u) << sym;
  EXPECT_NE(sym.find("\nfar 1000 0\nstop 1006 0\ntwice 1008 0\n"), std::string::npos) << sym;
  fs::remove_all(dir);
}

// The output is never put in the place of something that is not a file: a
// pipe nobody reads is refused (and stays a pipe), a link keeps linking and
// its target gets the image.
TEST(AsmRun, OutputThatIsNotAFileIsNeverReplaced) {
  const fs::path dir = fs::temp_directory_path() / ("kelvo_asm_output_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "store");
  std::ofstream(dir / "k.s") << "        org 0\n        ld $0,1\n";
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  fs::create_symlink("store/rom0.bin", dir / "link.bin");
  const std::string bin = POCKET_BIN_DIR, d = dir.string();
  EXPECT_EQ(Shell(bin + "/kelvo-asm " + d + "/k.s -o " + d + "/pipe 2>" + d + "/err.txt"), 1);
  EXPECT_NE(ReadText(dir / "err.txt").find("a pipe that no program reads"), std::string::npos)
      << ReadText(dir / "err.txt");
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
  ASSERT_EQ(Shell(bin + "/kelvo-asm " + d + "/k.s -o " + d + "/link.bin"), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
  ASSERT_EQ(Shell(bin + "/kelvo-asm " + d + "/k.s -o " + d + "/plain.bin"), 0);
  EXPECT_EQ(ReadText(dir / "store" / "rom0.bin"), ReadText(dir / "plain.bin"));
  EXPECT_GT(fs::file_size(dir / "plain.bin"), 0u);
  fs::remove_all(dir);
}

}  // namespace
