/*
 * Checks the line assembler against expected words and 1-based error columns, then against the
 * disassembler. PdpAsmLine fills a PdpAsm with up to kPdpMaxWords words and an error kind, and
 * returns 0 or the column where it stopped. The tables pin exact results at origin 0x2000, the
 * wrap test moves the origin, and RoundTrip feeds the printed line of every first word back
 * through the assembler and disassembler.
 */
#include "zirna/debug/Pdp11dis.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zirna {
namespace {

// Relative operands count from the PC after every extra word: mov 200C,r1 stores 0x200C - 0x2004 =
// 8 (octal 010).
constexpr std::uint16_t kOrigin = 0x2000;

// A rejected line expects no words, since it must leave PdpAsmCount at 0.
struct AsmCase {
  const char* line;
  int error;                         // 1-based position, 0 = accepted
  std::vector<std::uint16_t> words;  // octal
  int radix = 16;
};

// Branch offsets are (target - origin - 2) / 2 in a signed byte: br 2100 gives 0x7F (000577), br
// 2102 would need 0x80 and fails at column 8, just past the target; sob only counts backward, so
// 1FF8 gives 5, 2002 gives 0 and 1F82 would need 64.
const AsmCase kCases[] = {
    {"mov r0,r1", 0, {010001}},
    {"MOVB R0,R1", 0, {0110001}},
    {"mov #40,r0", 0, {012700, 000100}},
    {"mov @#200,r0", 0, {013700, 001000}},
    {"mov 8(r5),r1", 0, {016501, 000010}},
    {"mov 200C,r1", 0, {016701, 000010}},
    {"mov @200C,r1", 0, {017701, 000010}},
    {"mov 10,20", 0, {016767, 0160014, 0160032}},
    {"mov #1,@#2", 0, {012737, 000001, 000002}},
    {"mov #12345,r0", 0, {012700, 021505}},
    {"mov r6,r7", 0, {010607}},
    {"clr @r1", 0, {005011}},
    {"clr @(r1)", 0, {005071, 000000}},
    {"clr -(sp)", 0, {005046}},
    {"br 2000", 0, {000777}},
    {"br 2100", 0, {000577}},
    {"br 2102", 8, {}},
    {"br 1F02", 0, {000600}},
    {"br 1F00", 8, {}},
    {"sob r1,1FF8", 0, {077105}},
    {"sob r1,2002", 0, {077100}},
    {"sob r1,1F82", 12, {}},
    {"spl 8", 6, {}},
    {"emt FF", 0, {0104377}},
    {"clear cv", 0, {000243}},
    {"clear vc", 8, {}},
    {"set", 4, {}},
    {".word 1234", 0, {011064}},
    {"illop", 6, {}},
    {"movr0,r1", 4, {}},
    {"mov r0 , r1", 0, {010001}},
    {"mov ( r0),r1", 6, {}},
    {"mov r0,r1 ; note", 11, {}},
    {"clr ", 5, {}},
    {"addb r0,r1", 4, {}},
    {"mov #100,r0", 0, {012700, 000100}, 8},
    {"br 20000", 0, {000777}, 8},
    // Blank lines, blanks around the instruction.
    {"", 0, {}},
    {"      ", 0, {}},
    {"   nop   ", 0, {000240}},
    {"halt", 0, {000000}},
    // The first entry of a name gives the code.
    {"go", 0, {000012}},
    {"step", 0, {000016}},
    {"rsel", 0, {000020}},
    {"bhis 2002", 0, {0103000}},
    {"blo 2002", 0, {0103400}},
    {"blos 2002", 0, {0101400}},
    {"ashc r0,r2", 0, {073200}},
    {"ash r0,r2", 0, {072200}},
    // Operand forms not in the disassembler's notation.
    {"jmp @(pc)+", 0, {000137}},
    {"jsr pc,@r4", 0, {004714}},
    {"mov -(r7),@-(r6)", 0, {014756}},
    {"tstb @2002", 0, {0105777, 0177776}},
    {"clear ", 0, {000240}},
    {"set cvzn", 0, {000277}},
    {"mark 3F", 0, {006477}},
    {"mul (r1)+,r2", 0, {070221}},
    {"xor r1,(r2)", 0, {074112}},
    {"rts r7", 0, {000207}},
    {"fsub r3", 0, {075013}},
    {"br 2001", 0, {000777}},  // an odd target rounds down
    // Malformed lines.
    {"foo r0", 1, {}},
    {"   foo", 4, {}},
    {"mov", 4, {}},
    {"mov #,r0", 6, {}},
    {"mov @,r0", 6, {}},
    {"mov (r0,r1", 8, {}},
    {"mov -(r0,r1", 9, {}},
    {"mov r0", 7, {}},
    {"mov r0,", 8, {}},
    {"mov r0 r1", 8, {}},
    {"mov r8,r1", 5, {}},
    {"rts x", 5, {}},
    {"rts", 4, {}},
    {"nop x", 5, {}},
    {"emt 100", 8, {}},
    {"mark 40", 8, {}},
    {"clear CV", 7, {}},
    {"jsr 1,r1", 5, {}},
    {"sob r1,2004", 12, {}},
    {"mul r1,#3", 8, {}},
    {"mov #FFFFFFFF,r0", 0, {012700, 0177777}},  // numbers wrap
    {"mov #12,r0", 0, {012700, 000012}, 8},
    {"mov #18,r0", 7, {}, 8},  // 8 is no octal digit: the line goes on at "8"
};

// Only the first PdpAsmCount words are meaningful; later entries of PdpAsmWords are left out of
// the comparison.
std::vector<std::uint16_t> Words(const PdpAsm& a) {
  return std::vector<std::uint16_t>(a.PdpAsmWords.begin(), a.PdpAsmWords.begin() + a.PdpAsmCount);
}

TEST(PdpAsm, LinesAndErrorPositions) {
  for (const AsmCase& c : kCases) {
    SCOPED_TRACE(c.line);
    PdpAsm out;
    // The radix decides how numbers are read: #40 in radix 16 and #100 in radix 8 both give
    // 000100.
    EXPECT_EQ(PdpAsmLine(out, MakeNumbers(c.radix), c.line, kOrigin), c.error);
    EXPECT_EQ(Words(out), c.words);
    // The error kind is None exactly when the returned column is 0.
    EXPECT_EQ(out.error == PdpAsmError::None, c.error == 0);
  }
}

TEST(PdpAsm, ErrorKinds) {
  struct Case {
    const char* line;
    PdpAsmError error;
  } cases[] = {
      {"foo", PdpAsmError::Mnemonic},     {"illop", PdpAsmError::Undefined},  {"set", PdpAsmError::Blank},
      {"rts x", PdpAsmError::Register},   {"mov r0 r1", PdpAsmError::Comma},  {"mov @,r0", PdpAsmError::Operand},
      {"mov #,r0", PdpAsmError::Number},  {"mov (r0,r1", PdpAsmError::CloseParen},
      {"spl 8", PdpAsmError::Range},      {"br 2102", PdpAsmError::BranchRange},
      {"clear vc", PdpAsmError::Flags},   {"nop x", PdpAsmError::Trailing},
  };
  for (const Case& c : cases) {
    PdpAsm out;
    EXPECT_NE(PdpAsmLine(out, MakeNumbers(16), c.line, kOrigin), 0) << c.line;
    EXPECT_EQ(out.error, c.error) << c.line;
    EXPECT_FALSE(PdpAsmErrorText(out.error).empty());
  }
}

TEST(PdpAsm, OnlyTheFirstSixtyFourCharactersCount) {
  // 9 characters of instruction and 55 blanks fill exactly kPdpAsmLineLength, 64.
  const std::string padded = "mov r0,r1" + std::string(55, ' ');
  ASSERT_EQ(padded.size(), kPdpAsmLineLength);
  PdpAsm out;
  // Text past column 64 is never read, so the appended junk is not trailing text.
  EXPECT_EQ(PdpAsmLine(out, MakeNumbers(16), padded + "junk", kOrigin), 0);
  EXPECT_EQ(Words(out), std::vector<std::uint16_t>{010001});
  // Replacing the last blank with x puts trailing text in the last column read, and 64 is
  // returned.
  EXPECT_EQ(PdpAsmLine(out, MakeNumbers(16), padded.substr(0, 63) + "x", kOrigin), 64);
}

// Branch targets and relative operands are distances modulo 64 KB, so an
// instruction near address 0 reaches the top of the address space and back.
TEST(PdpAsm, DistancesWrapAtSixteenBits) {
  struct Case {
    const char* line;
    std::uint16_t origin;
    std::vector<std::uint16_t> words;
  } cases[] = {
      {"br FFFE", 0x0000, {000776}},
      {"br 0002", 0xFFFE, {000401}},
      {"br 0000", 0xFFFE, {000400}},
      {"sob r0,FFFC", 0x0000, {077003}},
      {"mov 0002,r0", 0x0000, {016700, 0177776}},
  };
  // br FFFE at origin 0 is (0xFFFE - 0x0002) / 2 modulo 64 KB = -2, stored as 0376; mov 0002,r0 at
  // 0 stores 0x0002 - 0x0004 = 0177776.
  for (const Case& c : cases) {
    PdpAsm out;
    EXPECT_EQ(PdpAsmLine(out, MakeNumbers(16), c.line, c.origin), 0) << c.line;
    EXPECT_EQ(Words(out), c.words) << c.line;
  }
}

// The code the assembler writes for the entry's name: the match value of the
// first entry with the name. For an instruction without operands it can
// differ from the word that was printed: the halt-mode codes 000010-000037
// have several codes per name ("go" is 000010-000013, written as 000012).
std::uint16_t FirstCodeOfName(int index) {
  // Scans in table order, so the first entry with the name wins; the entry at index always matches
  // itself.
  for (const PdpEntry& e : PdpTable)
    if (e.name == PdpTable[static_cast<std::size_t>(index)].name) return e.match;
  return 0;
}

// Every line the disassembler prints assembles back to the words it was
// printed from and prints the same text again; the extra words cover every
// addressing mode.
void RoundTrip(int radix, std::uint16_t origin) {
  auto m = std::make_unique<Machine>();
  SetRamEnd(*m, kMaxRamEnd);
  const Numbers numbers = MakeNumbers(radix);
  auto put = [&](std::uint16_t address, std::uint16_t w) {
    m->Memory[address] = static_cast<std::uint8_t>(w);
    m->Memory[address + 1u] = static_cast<std::uint8_t>(w >> 8);
  };
  int checked = 0;
  // A 32-bit counter: a 16-bit one would wrap from 0xFFFF to 0 and never end the loop.
  for (std::uint32_t w = 0; w <= 0xFFFF; ++w) {
    put(origin, static_cast<std::uint16_t>(w));
    // The extra words change with w, so each addressing mode meets many operand values.
    put(origin + 2, static_cast<std::uint16_t>(w * 7 + 0x1234));
    put(origin + 4, static_cast<std::uint16_t>(0xFFFF - w));
    const PdpLine line = PdpDisassemble(numbers, *m, origin);
    // These two lines are printed but rejected by the assembler (Undefined and Blank), so they are
    // skipped and subtracted from the expected count.
    if (line.mnemonic == "illop" || line.Text() == "set") continue;
    const int index = PdpLookup(static_cast<std::uint16_t>(w));
    const bool noOperands = PdpTable[static_cast<std::size_t>(index)].kind == kKindNone;
    PdpAsm out;
    ASSERT_EQ(PdpAsmLine(out, numbers, line.Text(), origin), 0) << line.Text() << " radix " << radix;
    ASSERT_EQ(out.PdpAsmCount, line.count) << line.Text();
    // Words without operands come back as the name's first code: 000013 prints go and assembles to
    // 000012.
    ASSERT_EQ(out.PdpAsmWords[0], noOperands ? FirstCodeOfName(index) : w) << line.Text() << " radix " << radix;
    for (int i = 1; i < line.count; ++i)
      ASSERT_EQ(out.PdpAsmWords[static_cast<std::size_t>(i)], line.words[static_cast<std::size_t>(i)]) << line.Text();
    // The assembled words replace the originals, and their disassembly must print the same text
    // even where an alias changed the first word.
    for (int i = 0; i < out.PdpAsmCount; ++i)
      put(static_cast<std::uint16_t>(origin + 2 * i), out.PdpAsmWords[static_cast<std::size_t>(i)]);
    ASSERT_EQ(PdpDisassemble(numbers, *m, origin).Text(), line.Text());
    ++checked;
  }
  // Undefined: 000007, 000040-000077, 000210-000227, 007000-007777,
  // 075040-076777, 107000-107777, 170000-177777; and the bare "set".
  EXPECT_EQ(checked, 65536 - (1 + 32 + 16 + 512 + 992 + 512 + 4096) - 1);
}

TEST(PdpAsmRoundTrip, RadixSixteen) { RoundTrip(16, kOrigin); }
TEST(PdpAsmRoundTrip, RadixEight) { RoundTrip(8, kOrigin); }
TEST(PdpAsmRoundTrip, RadixTen) { RoundTrip(10, kOrigin); }
// At origin 0 backward targets wrap to the top of the address space.
TEST(PdpAsmRoundTrip, AtAddressZero) { RoundTrip(16, 0x0000); }
TEST(PdpAsmRoundTrip, AtTheTopOfTheRam) { RoundTrip(8, 0xDFF0); }

}  // namespace
}  // namespace zirna
