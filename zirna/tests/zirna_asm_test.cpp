// The file assembler: numbers, names and directives, the errors it reports
// (file, line, column; no image), the image layout, and a program of our
// own assembled by zirna-asm and run by zirna-cli.
#include "zirna/asm/FileAsm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "common/debugger.h"
#include "zirna/debug/Pdp11dis.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"

namespace zirna {
namespace {

// Words are read little-endian, low byte at the address, high byte at the next one: bytes 0x41 and
// 0x42 give 0x4241.
std::vector<std::uint16_t> WordsAt(const AsmProgram& p, std::uint32_t address, int count) {
  std::vector<std::uint16_t> words;
  for (int i = 0; i < count; ++i, address += 2)
    words.push_back(static_cast<std::uint16_t>(p.memory[address] | (p.memory[address + 1] << 8)));
  return words;
}

// The default radix is the assembler's source radix, which the error cases rely on (a 9 is refused
// as no octal digit).
AsmProgram Assemble(const std::string& source, int radix = kSourceRadix) {
  FileAsmOptions options;
  options.radix = radix;
  return AssembleFile(source, options);
}

// Each diagnostic becomes "line:column: message" on its own line, used only as assertion text.
std::string ErrorsOf(const AsmProgram& p) {
  std::string text;
  for (const AsmDiagnostic& d : p.errors)
    text += std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.message + "\n";
  return text;
}

// Numbers without a point or 0x are octal: the code starts at 0x200, the stack at 0x2200 and the
// result word at 0x2000; the table sums to 1+2+3+10+16 = 32, which double makes 64.
constexpr char kDemo[] = R"(; Sums a table, doubles the sum in a subroutine, stores it in the
; RAM, shows a letter on the display and stops in a loop.
        org 0
        dw start, 0             ; reset: PC and PSW
        org 1000
start:  mov #stack,sp
        mov #table,r1
        mov #count,r2
        clr r0
loop:   add (r1)+,r0
        sob r2,loop
        jsr pc,double
        mov r0,@#result
        movb #'A',@#200         ; the first display character
        mov @#result,r3
done:   br done
double: asl r0
        rts pc
table:  dw 1, 2, 3, 10., 0x10
count   equ 5
stack   = 21000
result  equ 20000
)";

// The words are compared from address 0 in the radix the case gives.
struct WordCase {
  const char* source;
  int radix;
  std::vector<std::uint16_t> words;  // from address 0
};

// In the expression case "." is the address of the statement, so it gives 0 and ".+4" gives 4, and
// a later "a = 10" makes a - 2 = 6. In the labels case data is at 022, so "mov data,r1" stores 022
// - 010 = 012 and "br start" from 020 stores -9 as 0367, giving 000767. Odd byte counts are padded
// with a zero byte before the next word.
const WordCase kWordCases[] = {
    // Numbers: the source radix, a trailing point, 0x, characters.
    {"dw 177776, 10., 0x1F, 'A', '\\n', -1, 0", 8, {0177776, 10, 0x1F, 0x41, 10, 0xFFFF, 0}},
    {"dw 10, 0FF, 12.", 16, {0x10, 0xFF, 12}},
    {"dw 10, 0x10, 17", 10, {10, 16, 17}},
    // Expressions and ".".
    {"dw 1+2-1, . , .+4, -2+3\ndw a - 2\na = 10", 8, {2, 0, 4, 1, 6}},
    {"x: dw y-x, y\ny: dw 0", 8, {4, 4, 0}},
    // Strings: bytes, and packed words.
    {"db \"AB\", 'C', \"\\\"\\0\"", 8, {0x4241, 0x2243, 0x0000}},
    {"dw \"ABC\", 1", 8, {0x4241, 0x0043, 1}},
    {"db -1, 377, 0\neven\ndw 5", 8, {0xFFFF, 0, 5}},
    // Instructions with labels before and after, as operands of every form.
    {"start: mov #data,r0\n mov data,r1\n mov @#data,r2\n mov data(r3),r4\n br start\n"
     "data: dw 7",
     8, {012700, 022, 016701, 012, 013702, 022, 016304, 022, 000767, 7}},
    {"loop: sob r1,loop\n br .\n jsr pc,sub\nsub: rts pc", 8, {077101, 000777, 004767, 0, 000207}},
    {"\tMOV\t#1 , R0\t; tabs and upper case\n\tCLEAR\tCV", 8, {012700, 1, 000243}},
    {".word 1234\n clr @(r1)\n movb #';',r0 ; a quoted ;", 8, {01234, 005071, 0, 0112700, 073}},
};

TEST(FileAsm, NumbersNamesAndDirectives) {
  for (const WordCase& c : kWordCases) {
    SCOPED_TRACE(c.source);
    const AsmProgram p = Assemble(c.source, c.radix);
    ASSERT_TRUE(p.errors.empty()) << ErrorsOf(p);
    EXPECT_EQ(WordsAt(p, 0, static_cast<int>(c.words.size())), c.words);
  }
}

// end - start = 0200 - 0100 = 0100 although both labels come after the equ; the highest address is
// the last byte written (0201), not the end of the last org gap.
TEST(FileAsm, OrgLeavesGapsOfZerosAndEquMayUseLaterLabels) {
  const AsmProgram p = Assemble(
      "size equ end-start\n"
      "      org 100\n"
      "start: mov #size,r0\n"
      "      org 200\n"
      "end:  dw size\n");
  ASSERT_TRUE(p.errors.empty()) << ErrorsOf(p);
  EXPECT_EQ(WordsAt(p, 0100, 2), (std::vector<std::uint16_t>{012700, 0100}));
  EXPECT_EQ(WordsAt(p, 0104, 2), (std::vector<std::uint16_t>{0, 0}));
  EXPECT_EQ(WordsAt(p, 0200, 1), (std::vector<std::uint16_t>{0100}));
  EXPECT_EQ(p.lowest, 0100u);
  EXPECT_EQ(p.highest, 0201u);
  EXPECT_EQ(p.symbols.at("size").value, 0100);
  EXPECT_FALSE(p.symbols.at("size").label);
}

struct ErrorCase {
  const char* source;
  int line;
  int column;
  const char* message;  // a part of the message
};

// Columns start at 1, a tab counts as one (column 9 in "\tmov\tr0,r9" is the r of r9), and an
// error may point one past the last character, as at column 14 of the 13-character "start: br
// far".
const ErrorCase kErrorCases[] = {
    {"  br nowhere", 1, 6, "undefined name 'nowhere'"},
    {"a: nop\n  a: nop", 2, 3, "already defined on line 1"},
    {"start: br far\n org 2000\nfar: nop", 1, 14, "branch target out of range"},
    {"  mov r0", 1, 9, "\",\" expected"},
    {"  foo r1", 1, 3, "unknown instruction or directive 'foo'"},
    {"  movr0,r1", 1, 3, "unknown instruction or directive 'movr0'"},
    {"  db 1\n  nop", 2, 3, "odd address"},
    {"  db 1\n  dw 2", 2, 5, "odd address"},
    {" dw 1\n org 0\n dw 2", 3, 2, "already filled by line 1"},
    {" dw 19", 1, 6, "'9' is no digit in radix 8 (write 19. for a decimal number)"},
    {" dw 0x", 1, 7, "hexadecimal digits expected"},
    {" dw 200000", 1, 5, "does not fit in 16 bits"},
    {" dw 177777+1", 1, 5, "does not fit in 16 bits"},
    {" db 400", 1, 5, "does not fit in a byte"},
    {" db 1,", 1, 7, "a value expected"},
    {" db 1 2", 1, 7, "\",\" or the end of the line expected"},
    {" db \"abc", 1, 5, "not closed"},
    {" db '\\q'", 1, 6, "unknown escape"},
    {"sp: nop", 1, 1, "is a register"},
    {" mov #r0,r1", 1, 7, "'r0' is a register"},
    {" org later\nlater: nop", 1, 6, "known at this point"},
    {" equ 5", 1, 2, "equ needs a name"},
    {"a equ b\nb equ c\nc equ 1", 1, 7, "the value of 'b' is not known here"},
    {" spl n\nn = 10", 1, 7, "out of range"},
    {" emt n*0+2\nn = 3", 1, 7, "unexpected text"},
    {" clear vc", 1, 9, "flag letters"},
    {" illop", 1, 7, "\"illop\" is no instruction"},
    {"\tmov\tr0,r9", 1, 9, "undefined name 'r9'"},
    {" nop\n org 177776\n dw 1, 2", 3, 2, "past the end of the address space"},
    {" br 1+", 1, 7, "a number or name is expected here"},
};

TEST(FileAsm, ErrorsNameLineAndColumn) {
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.source);
    const AsmProgram p = Assemble(c.source);
    // Each case must give exactly one error, so an error that is also reported again as a
    // follow-up error fails the case.
    ASSERT_EQ(p.errors.size(), 1u) << ErrorsOf(p);
    EXPECT_EQ(p.errors[0].line, c.line);
    EXPECT_EQ(p.errors[0].column, c.column);
    EXPECT_NE(p.errors[0].message.find(c.message), std::string::npos) << p.errors[0].message;
  }
}

// A line the first pass rejects stops the assembly there: the labels after
// it may be misplaced, so no errors that follow from them are reported.
TEST(FileAsm, FirstPassErrorsStopBeforeTheSecondPass) {
  const AsmProgram p = Assemble(" mov r0\n br undefined\n foo\n");
  ASSERT_EQ(p.errors.size(), 2u) << ErrorsOf(p);
  EXPECT_EQ(p.errors[0].line, 1);
  EXPECT_EQ(p.errors[1].line, 3);
}

TEST(FileAsm, ImageLayout) {
  // org 20000 is 0x2000 and org 20010 is 0x2008, so the image spans nine bytes with seven zero
  // bytes between the word and the byte. The program is not const because LayOutImage appends its
  // errors to it.
  AsmProgram p = Assemble(" org 20000\n dw 1\n org 20010\n db 2\n");
  ASSERT_TRUE(p.errors.empty());
  // Default: from the lowest to the highest byte written.
  auto image = LayOutImage(p, std::nullopt, std::nullopt);
  ASSERT_TRUE(image);
  EXPECT_EQ(*image, (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 2}));
  // A RAM image of a given size starting at 0x2000.
  image = LayOutImage(p, 0x2000, 16);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), 16u);
  EXPECT_EQ((*image)[8], 2);
  // A byte outside the image names the line that wrote it.
  image = LayOutImage(p, 0x2000, 8);
  EXPECT_FALSE(image);
  ASSERT_EQ(p.errors.size(), 1u);
  EXPECT_EQ(p.errors[0].line, 4);
  EXPECT_NE(p.errors[0].message.find("0x2008 lies outside the image (0x2000 to 0x2007)"), std::string::npos)
      << p.errors[0].message;
}

TEST(FileAsm, ListingAndDiagnosticText) {
  const std::string source = "start: mov #5,r0 ; five\nn equ 7\n db \"hello\"\n";
  const AsmProgram p = Assemble(source);
  ASSERT_TRUE(p.errors.empty());
  // The five string bytes go four on the numbered line, and the fifth, 'o' = 157, on a
  // continuation line at address 000010 without a line number.
  const std::string listing = FormatListing(p, source, 8);
  EXPECT_NE(listing.find("    1  000000  012700 000005          start: mov #5,r0 ; five\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("    2          = 000007"), std::string::npos) << listing;
  EXPECT_NE(listing.find("    3  000004  150 145 154 154"), std::string::npos) << listing;
  EXPECT_NE(listing.find("       000010  157\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("  start            000000  label, line 1"), std::string::npos) << listing;

  const AsmDiagnostic d{2, 5, "bad"};
  EXPECT_EQ(FormatDiagnostic(d, "prog.s", SourceLines("nop\n\tmov x\n")), "prog.s:2:5: error: bad\n  \tmov x\n  \t   ^\n");
  EXPECT_EQ(FormatDiagnostic({0, 0, "too big"}, "prog.s", {}), "prog.s: error: too big\n");
}

// Every line the disassembler prints in radix 8 is also a source line that
// gives back its words: the file notation contains the debugger's.
TEST(FileAsm, AcceptsEveryPrintedLine) {
  auto m = std::make_unique<Machine>();
  // RAM is set to its maximum end so that the test words written from 0x2000 on can be read back
  // by the disassembler.
  SetRamEnd(*m, kMaxRamEnd);
  const Numbers octal = MakeNumbers(8);
  constexpr std::uint32_t kPerChunk = 6000;  // 6 bytes each fit between 0x2000 and 0xDFFF
  // Every 16-bit first word is tried, in chunks of 6000 (the last from 60000 to 65535), each
  // followed by w * 3 + 1 and ~w as possible operand words.
  for (std::uint32_t first = 0; first <= 0xFFFF; first += kPerChunk) {
    std::string source;
    std::vector<PdpLine> lines;
    for (std::uint32_t w = first; w < first + kPerChunk && w <= 0xFFFF; ++w) {
      const auto address = static_cast<std::uint16_t>(0x2000 + 6 * (w - first));
      WriteWordAt(*m, address, static_cast<std::uint16_t>(w));
      WriteWordAt(*m, address + 2, static_cast<std::uint16_t>(w * 3 + 1));
      WriteWordAt(*m, address + 4, static_cast<std::uint16_t>(~w));
      PdpLine line = PdpDisassemble(octal, *m, address);
      // Lines that are no instruction, the bare "set", and entries whose table kind is none are
      // left out, since the file notation need not accept them.
      if (line.mnemonic == "illop" || line.Text() == "set" || PdpTable[PdpLookup(line.words[0])].kind == kKindNone) continue;
      // Each line gets its own org, so a line that assembles to a different length cannot shift
      // the addresses of the lines after it.
      source += " org " + FormatWord(octal, address, '0') + "\n " + line.Text() + "\n";
      lines.push_back(line);
    }
    const AsmProgram p = Assemble(source);
    ASSERT_TRUE(p.errors.empty()) << ErrorsOf(p).substr(0, 400);
    for (const PdpLine& line : lines)
      ASSERT_EQ(WordsAt(p, line.address, line.count),
                std::vector<std::uint16_t>(line.words.begin(), line.words.begin() + line.count))
          << line.Text();
  }
}

// Damaged copies of a real source, in every radix: no crash, no read past
// the text, every error inside its line, and a clean assembly lays out.
TEST(FileAsm, RandomDamageIsReportedInsideTheLine) {
  std::mt19937 rng(99);
  const std::string junk = "()@#-+,.:;'\" \trspc0179AFxz=\n";
  for (int i = 0; i < 1500; ++i) {
    std::string text = kDemo;
    // The count starts at 0 to 3 and runs down to 0 inclusive, so each copy gets one to four
    // edits.
    for (int k = static_cast<int>(rng() % 4); k >= 0; --k) {
      const std::size_t at = rng() % (text.size() + 1);
      switch (rng() % 3) {
        case 0: text.insert(at, 1, junk[rng() % junk.size()]); break;
        case 1: if (at < text.size()) text.erase(at, 1); break;
        default: if (at < text.size()) text[at] = junk[rng() % junk.size()]; break;
      }
    }
    // The text is assembled from its own heap block through a view of exactly its length, not from
    // the std::string, so a read past the end of the view is a read past the text.
    auto block = std::make_unique<char[]>(text.size() + 1);
    std::copy(text.begin(), text.end(), block.get());
    FileAsmOptions options;
    // Radixes 8 to 16 are chosen, so the same damaged text is read with different digit sets.
    options.radix = 8 + static_cast<int>(rng() % 9);
    AsmProgram p = AssembleFile(std::string_view(block.get(), text.size()), options);
    const std::vector<std::string_view> lines = SourceLines(text);
    for (const AsmDiagnostic& d : p.errors) {
      ASSERT_GE(d.line, 1) << text;
      ASSERT_LE(static_cast<std::size_t>(d.line), lines.size()) << text;
      ASSERT_GE(d.column, 1) << text;
      // A column may be one past the line's last character, matching the errors reported at the
      // end of a line.
      ASSERT_LE(static_cast<std::size_t>(d.column), lines[static_cast<std::size_t>(d.line - 1)].size() + 1) << text;
    }
    if (p.errors.empty()) {
      ASSERT_TRUE(LayOutImage(p, std::nullopt, std::nullopt)) << ErrorsOf(p);
    }
  }
}

// ---------------------------------------------------------------------------
// The tools.

using testsupport::RunTool;
using testsupport::TempDir;


TEST(ZirnaAsmTool, AssembledProgramRunsOnTheMachine) {
  TempDir dir("zirna_asm_run");
  {
    std::ofstream(dir.path() / "demo.s") << kDemo;
  }
  // Base 0 and size 8192 make a ROM image of exactly 8 KiB with the reset vector at address 0.
  const auto assembled = RunTool("zirna-asm", {(dir.path() / "demo.s").string(), "-o", (dir.path() / "rom.bin").string(),
                                               "--base", "0", "--size", "8192"});
  ASSERT_EQ(assembled.status, 0) << assembled.err;
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "rom.bin"), 8192u);

  // 300 steps are enough to reach the loop at "done"; "--state -" prints the machine state as JSON
  // on stdout.
  const auto run = RunTool("zirna-cli", {"run", "--dir", dir.path().string(), "--steps", "300", "--state", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  // R0 = 2 × (1+2+3+10+16) = 64, R1 past the table (octal 1052 + 10), R2 = 0,
  // R3 = the word read back from the RAM, SP back at 0x2200, PC at "done".
  EXPECT_NE(run.out.find("\"r\":[64,564,0,64,0,0,8704,548]"), std::string::npos) << run.out;
  // 0x41 is the 'A' that the program moves to the first display character.
  EXPECT_NE(run.out.find("\"display\":\"41"), std::string::npos) << run.out;

  // The labels beside the image, found by the debugger as matching rom.bin
  // and typed as a breakpoint address.
  const std::string sym = testsupport::ReadText(dir.path() / "rom.sym");
  EXPECT_EQ(sym.rfind("# image rom.bin 8192 ", 0), 0u) << sym;
  // The symbol file gives addresses in hexadecimal: 0224 is the 548 checked below.
  EXPECT_NE(sym.find("\ndone 0224\n"), std::string::npos) << sym;
  common::SymbolTable table;
  EXPECT_EQ(common::LoadMatchingSymbols(dir.path().string(), table).size(), 1u);
  ASSERT_TRUE(table.Find("done"));
  EXPECT_EQ(table.Find("done")->address, 548u);
  const auto stopped = RunTool("zirna-cli", {"run", "--dir", dir.path().string(), "--ticks", "1", "--symbols",
                                             (dir.path() / "rom.sym").string(), "--break", "done", "--state", "-"});
  EXPECT_NE(stopped.out.find("\"stop_reason\":{\"kind\":\"breakpoint\",\"index\":1,\"pc\":548}"),
            std::string::npos)
      << stopped.out << stopped.err;
}

TEST(ZirnaAsmTool, ErrorsWriteNoImage) {
  TempDir dir("zirna_asm_errors");
  {
    std::ofstream(dir.path() / "bad.s") << "start: br far\n org 2000\nfar: mov r0\n";
  }
  const auto image = dir.path() / "rom.bin";
  const auto result = RunTool("zirna-asm", {(dir.path() / "bad.s").string(), "-o", image.string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(std::filesystem::exists(image));
  EXPECT_NE(result.err.find("bad.s:3:12: error: \",\" expected\n  far: mov r0\n             ^\n"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("was not written"), std::string::npos);
}

// The output is never put in the place of something that is not a file: a
// pipe nobody reads is refused (and stays a pipe), a link keeps linking and
// its target gets the image.
TEST(ZirnaAsmTool, OutputThatIsNotAFileIsNeverReplaced) {
  TempDir dir("zirna_asm_output");
  // The source is one word, "br" to itself, so a written image is exactly 2 bytes.
  std::ofstream(dir.path() / "p.s") << "start: br start\n";
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0644), 0);
  std::filesystem::create_directory(dir.path() / "store");
  // The link target is relative to the link's folder and does not exist yet, so the image has to
  // be created through the link.
  std::filesystem::create_symlink("store/rom.bin", dir.path() / "link.bin");
  const auto piped = RunTool("zirna-asm", {(dir.path() / "p.s").string(), "-o", (dir.path() / "pipe").string()});
  EXPECT_EQ(piped.status, 1);
  EXPECT_NE(piped.err.find("a pipe that no program reads"), std::string::npos) << piped.err;
  EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "pipe"));
  const auto linked = RunTool("zirna-asm", {(dir.path() / "p.s").string(), "-o", (dir.path() / "link.bin").string()});
  ASSERT_EQ(linked.status, 0) << linked.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.bin"));
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "store" / "rom.bin"), 2u);
}

TEST(ZirnaAsmTool, UsageAndListing) {
  // Exit status 2 means usage errors: no arguments, no -o, a radix of 7 and an unknown option.
  EXPECT_EQ(RunTool("zirna-asm", {}).status, 2);
  EXPECT_EQ(RunTool("zirna-asm", {"x.s"}).status, 2);                       // no -o
  EXPECT_EQ(RunTool("zirna-asm", {"x.s", "-o", "y", "--radix", "7"}).status, 2);
  EXPECT_EQ(RunTool("zirna-asm", {"x.s", "-o", "y", "--bogus"}).status, 2);
  const auto help = RunTool("zirna-asm", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("octal by default"), std::string::npos);

  TempDir dir("zirna_asm_list");
  {
    std::ofstream(dir.path() / "p.s") << " org 0x2000\nstart: br start\n";
  }
  const auto listed = RunTool("zirna-asm", {(dir.path() / "p.s").string(), "-o", (dir.path() / "ram.bin").string(),
                                            "--list", "--radix", "16"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // In radix 16 "br start" to itself is 0x01FF, that is 000777 in octal.
  EXPECT_NE(listed.out.find("    2  2000  01FF"), std::string::npos) << listed.out;
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "ram.bin"), 2u);
  // The same listing into a file, as kelvo-asm writes it.
  const auto toFile = RunTool("zirna-asm", {(dir.path() / "p.s").string(), "-o", (dir.path() / "ram.bin").string(),
                                            "--radix", "16", "--list", (dir.path() / "p.lst").string()});
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  // Given a file name, --list writes the listing there and nothing to stdout, and the file must
  // equal the listing printed before.
  EXPECT_TRUE(toFile.out.empty());
  EXPECT_EQ(testsupport::ReadText(dir.path() / "p.lst"), listed.out);
}

// The tools' one convention: an unknown option is "unknown option X" with
// exit status 2, whatever follows it.
TEST(ZirnaAsmTool, UnknownOptionsAreNamed) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"zirna-asm", {"x.s", "-o", "y", "--bogus"}},
      {"zirna-cli", {"run", "--bogus"}},
      {"zirna-cli", {"dis", "--bogus", "0"}},
      {"zirna-cli", {"asm", "--bogus", "nop"}},
  };
  for (const auto& [tool, args] : cases) {
    const auto r = RunTool(tool, args);
    EXPECT_EQ(r.status, 2) << tool << " " << args[0];
    EXPECT_NE(r.err.find("unknown option --bogus"), std::string::npos) << r.err;
    // A usage error prints nothing to stdout, so scripts reading the tools' output get no partial
    // result.
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  // An option given without its value is reported by name.
  EXPECT_NE(RunTool("zirna-cli", {"run", "--steps"}).err.find("--steps needs a value"), std::string::npos);
}

}  // namespace
}  // namespace zirna
