/*
 * Checks AssembleSource and the kelvo-asm tool: exact bytes in the 8-bit and the 16-bit regions,
 * the file offsets of other banks, the line and column of diagnostics, image base and size,
 * forward references and the symbol table. Two of the programs are also copied into a Machine and
 * stepped with CpuStep to check the registers they leave. The last test runs the built tool
 * through std::system and checks its exit status and the files it writes.
 */
#include "kelvo/asm/AsmFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kelvo/core/Cpu.h"
#include "kelvo/core/Def.h"

namespace kelvo {
namespace {

// Every diagnostic from this helper names the file "test.asm".
AsmFileResult Assemble(const std::string& source, AsmImageOptions options = {}) {
  return AssembleSource(source, "test.asm", options);
}

std::string Errors(const AsmFileResult& r) {
  std::string s;
  for (const auto& e : r.errors) s += FormatDiagnostic(e) + "\n";
  return s;
}

// Copies the regions of a rom0/rom1-layout image into a machine and runs
// from pc (bank 0) until PC reaches stop.
void RunImage(Machine& m, const std::vector<std::uint8_t>& image, int region, std::uint16_t pc, std::uint16_t stop) {
  // Copies from the region's file offset up to the region's size or the end of the image,
  // whichever comes first, so a short image leaves the rest of the storage as it was. The cap of
  // 10000 steps ends a program that never reaches stop, and the assertion then fails.
  const MemoryRegion& r = kMemoryRegions[region];
  std::uint8_t* storage = RegionImage(m, region);
  for (std::uint32_t k = 0; k < RegionSize(r) && r.fileOffset + k < image.size(); ++k)
    storage[k] = image[r.fileOffset + k];
  m.cpu.PC = pc;
  for (int n = 0; n < 10000 && m.cpu.PC != stop; ++n) CpuStep(m);
  ASSERT_EQ(m.cpu.PC, stop);
}

TEST(AsmFile, ProgramWithLabelsRunsAsWritten) {
  const std::string source =
      "; sums 3 five times\n"
      "count   equ 5\n"
      "        org &h1000\n"
      "start:  ld $0,0\n"
      "        ld $1,count\n"
      "loop:   ad $0,3          ; add\n"
      "        sb $1,1\n"
      "        jr nz,loop\n"
      "        jp done\n"
      "text:   db \"ab;c\",0\n"
      "table:  dw done, &h1234\n"
      "done:   ld $2,&h77\n"
      "stop:   jr stop\n";
  const AsmFileResult r = Assemble(source);
  ASSERT_TRUE(r.errors.empty()) << Errors(r);
  // The image starts at file offset 0 by default, so everything before "org &h1000" is 0xFF fill.
  EXPECT_EQ(r.image[0x0FFF], 0xFF);
  const std::vector<std::uint8_t> expected = {
      0x42, 0x00, 0x00,        // 1000 ld $0,0
      0x42, 0x01, 0x05,        // 1003 ld $1,count
      0x48, 0x00, 0x03,        // 1006 loop: ad $0,3
      0x49, 0x01, 0x01,        // 1009 sb $1,1
      0xB4, 0x87,              // 100C jr nz,loop: back 7 from 100D
      0x37, 0x1A, 0x10,        // 100E jp done
      'a', 'b', ';', 'c', 0,   // 1011 text
      0x1A, 0x10, 0x34, 0x12,  // 1016 table
      0x42, 0x02, 0x77,        // 101A done
      0xB7, 0x81,              // 101D stop
  };
  // With no size given, the image ends at the last assembled byte, 0x101E.
  EXPECT_EQ(std::vector<std::uint8_t>(r.image.begin() + 0x1000, r.image.end()), expected);

  Machine m;
  RunImage(m, r.image, 1, 0x1000, 0x101D);
  // Five passes of adding 3 give 15, while $1 counts down to 0.
  EXPECT_EQ(m.cpu.R[0], 15);
  EXPECT_EQ(m.cpu.R[1], 0);
  EXPECT_EQ(m.cpu.R[2], 0x77);
}

TEST(AsmFile, WideRegionIsLaidOutInWords) {
  const std::string source =
      "        org 0\n"
      "        ld $3,&h10\n"
      "        jp next\n"
      "        db 1,2\n"
      "next:   ld $4,$3\n"
      "here:   jr here\n";
  // Base 0 and a size of 6144 bytes, the rom0.bin layout.
  const AsmFileResult r = Assemble(source, {0, 6144});
  ASSERT_TRUE(r.errors.empty()) << Errors(r);
  ASSERT_EQ(r.image.size(), 6144u);
  const std::vector<std::uint8_t> expected = {0x42, 0x03, 0x10, 0xFF,   // ld: three bytes and a filler
                                              0x37, 0x06, 0x00, 0x00,   // jp next: (op, low), (high, high)
                                              0x01, 0xFF, 0x02, 0xFF,   // data: a byte per word
                                              0x02, 0x64, 0x03, 0xFF,   // next (word 6)
                                              0xB7, 0x00};              // here: jr to its own word
  EXPECT_EQ(std::vector<std::uint8_t>(r.image.begin(), r.image.begin() + expected.size()), expected);
  EXPECT_EQ(r.image[expected.size()], 0xFF);

  Machine m;
  // The stop address 8 is "here": ld takes words 0-1, jp words 2-3, the data words 4-5 and next
  // words 6-7.
  RunImage(m, r.image, 0, 0x0000, 0x0008);
  EXPECT_EQ(m.cpu.R[4], 0x10);
}

TEST(AsmFile, BanksLandAtTheirImageFileOffsets) {
  const std::string source =
      "  org &h20000\n"
      "  nop\n"
      "  org &h0C00\n"
      "  rtn\n";
  const AsmFileResult r = Assemble(source, {0, 0x20000});
  ASSERT_TRUE(r.errors.empty()) << Errors(r);
  // Bank 2's address 0x20000 lands at file offset 0x10000.
  EXPECT_EQ(r.image[0x10000], 0xF8);  // bank 2 is the second half of rom1.bin
  EXPECT_EQ(r.image[0x0C00], 0xF7);
  // The offset just below 0x0C00 was not assembled and stays fill.
  EXPECT_EQ(r.image[0x0BFF], 0xFF);
  // The listing shows linear addresses.
  const std::string listing = FormatListing(r);
  // The listing shows the linear address 20000, even though the byte sits at offset 0x10000.
  EXPECT_NE(listing.find("20000  F8"), std::string::npos) << listing;
  EXPECT_NE(listing.find("00C00  F7"), std::string::npos) << listing;
}

TEST(AsmFile, ErrorsNameLineAndColumn) {
  struct Case {
    const char* source;
    int line, column;
    const char* message;
  };
  // Columns count from 1, so "  jp nowhere" points at the 'n' in column 6.
  const Case cases[] = {
      {"  nop\n  jp nowhere\n", 2, 6, "undefined symbol 'nowhere'"},
      {"a: nop\na: nop\n", 2, 1, "already defined on line 1"},
      {"  org &h1000\n  jr far\n  org &h2000\nfar: nop\n", 2, 9, "reaches 127 addresses"},
      {"  ld $5,&h123\n", 1, 14, "cannot assemble"},
      {"  st $5,$6\n", 1, 9, "cannot assemble"},
      {"  adc\n", 1, 6, "incomplete instruction"},
      {"z: nop\n", 1, 1, "reserved word"},
      {"  db 1,300\n", 1, 8, "out of range"},
      {"  db \"abc\n", 1, 6, "unterminated string"},
      {"  org &h40000\n", 1, 7, "out of range"},
      {"  org &h1000\n  nop\n  org &h1000\n  rtn\n", 4, 3, "overlaps the bytes of line 2"},
      {"  frobnicate $1\n", 1, 3, "unknown instruction or directive 'frobnicate'"},
      // A symbol defined through itself has no value.
      {"a equ b\nb equ a\n  db a\n", 1, 7, "the value of 'b' is not known here"},
      {"x equ x+1\n  db x\n", 1, 7, "the value of 'x' is not known here"},
  };
  for (const Case& c : cases) {
    const AsmFileResult r = Assemble(c.source);
    ASSERT_FALSE(r.errors.empty()) << c.source;
    // Any source that fails leaves the image empty.
    EXPECT_TRUE(r.image.empty());
    const AsmDiagnostic& e = r.errors.front();
    EXPECT_EQ(e.file, "test.asm");
    EXPECT_EQ(e.line, c.line) << c.source << Errors(r);
    EXPECT_EQ(e.column, c.column) << c.source << Errors(r);
    EXPECT_NE(e.message.find(c.message), std::string::npos) << c.source << Errors(r);
  }
}

TEST(AsmFile, ImageBaseAndSize) {
  const std::string source = "  org &h16000\n  db 1\n  org &h16004\n  db 2\n";
  AsmFileResult r = Assemble(source);
  ASSERT_TRUE(r.errors.empty()) << Errors(r);
  // "org &h16000" is offset 0 of this image and "&h16004" is offset 4, with 0xFF between them.
  EXPECT_EQ(r.image, (std::vector<std::uint8_t>{1, 0xFF, 0xFF, 0xFF, 2}));  // ram0.bin offsets
  // Base 2 and size 4 cover offsets 2-5, which leaves the byte at offset 0 outside the image.
  r = Assemble(source, {2, 4});
  ASSERT_FALSE(r.errors.empty());
  EXPECT_NE(r.errors[0].message.find("outside the image"), std::string::npos);
  r = Assemble(source, {0, 8});
  // A size larger than the assembled bytes pads the image out to that size.
  EXPECT_EQ(r.image.size(), 8u);
}

TEST(AsmFile, SymbolsInDirectivesAndForwardReferences) {
  const std::string source =
      "base equ &h1000\n"
      "     org base+16\n"
      "     jr later\n"
      "     dw later-base, later+1\n"
      "later: rtn\n";
  const AsmFileResult r = Assemble(source);
  ASSERT_TRUE(r.errors.empty()) << Errors(r);
  // later = 0x1010 + 2 + 4 = 0x1016.
  EXPECT_EQ(std::vector<std::uint8_t>(r.image.begin() + 0x1010, r.image.end()),
            (std::vector<std::uint8_t>{0xB7, 0x05, 0x16, 0x00, 0x17, 0x10, 0xF7}));
}

// Equs may use labels anywhere and equs above them; the symbol table gives
// every label its bank.
TEST(AsmFile, EquFormsAndSymbolTable) {
  const std::string source =
      "size:  equ end-start\n"
      "twice = size+size\n"
      "       org &h21000\n"
      "start: db size, twice\n"
      "end:   rtn\n";
  // With base 0x10000, bank 2's address &h21000 sits at file offset 0x11000, which is index 0x1000
  // of this image.
  const AsmFileResult r = Assemble(source, {0x10000, 0x2000});
  ASSERT_TRUE(r.errors.empty()) << Errors(r);
  // size = end - start covers the two db bytes, so size is 2 and twice is 4.
  EXPECT_EQ(r.image[0x1000], 2);
  EXPECT_EQ(r.image[0x1001], 4);
  // The symbols are ordered by value: size 2, twice 4, start 0x1000, end 0x1001.
  ASSERT_EQ(r.symbols.size(), 4u);
  EXPECT_EQ(r.symbols[0].name, "size");
  EXPECT_FALSE(r.symbols[0].label);
  EXPECT_EQ(r.symbols[2].name, "start");
  EXPECT_EQ(r.symbols[2].value, 0x1000u);
  // The bank of start comes from its linear address 0x21000.
  EXPECT_EQ(r.symbols[2].bank, 2u);
  EXPECT_TRUE(r.symbols[2].label);
}

TEST(AsmFile, ToolWritesNothingOnError) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "kelvo_asm_tool_test";
  fs::create_directories(dir);
  const std::string tool = std::string(POCKET_BIN_DIR) + "/kelvo-asm";
  std::ofstream(dir / "good.asm") << "  org &h16000\n  db \"hi\"\n";
  std::ofstream(dir / "bad.asm") << "  org &h16000\n  jp missing\n";
  auto run = [&](const std::string& args) {
    // Standard output and errors of each run go to out.txt; WEXITSTATUS takes the exit status from
    // std::system's result.
    const int status = std::system((tool + " " + args + " > " + (dir / "out.txt").string() + " 2>&1").c_str());
    return WEXITSTATUS(status);
  };
  EXPECT_EQ(run((dir / "good.asm").string() + " -o " + (dir / "good.bin").string()), 0);
  std::ifstream good(dir / "good.bin", std::ios::binary);
  // good.asm places its bytes at &h16000, which is offset 0, so the image is exactly "hi".
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(good), {}), "hi");

  EXPECT_EQ(run((dir / "bad.asm").string() + " -o " + (dir / "bad.bin").string()), 1);
  // An undefined symbol leaves no image file at all.
  EXPECT_FALSE(fs::exists(dir / "bad.bin"));
  std::ifstream out(dir / "out.txt");
  const std::string message(std::istreambuf_iterator<char>(out), {});
  EXPECT_NE(message.find("bad.asm:2:6: error: undefined symbol 'missing'"), std::string::npos) << message;
  // Below the quoted source line, the caret line puts '^' under column 6.
  EXPECT_NE(message.find("       ^"), std::string::npos) << message;

  // An unknown option and a missing -o are both bad usage, with status 2.
  EXPECT_EQ(run("--frobnicate"), 2);
  EXPECT_EQ(run((dir / "good.asm").string()), 2);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kelvo
