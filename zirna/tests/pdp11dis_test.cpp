/*
 * Checks PdpDisassemble and its helpers: mnemonic, operand text and word count for single
 * instructions, number width per radix, table lookup order, and reads through the machine's read
 * path. The PdpDis fixture owns one Machine per test; Put writes words into its memory and Dis
 * disassembles there. Besides the text, the tests check that EffAddr ends just past the last word
 * read. Cases in a table share the Machine, so each case's words overwrite the previous case's at
 * kOrigin.
 */
#include "zirna/debug/Pdp11dis.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zirna {
namespace {

// 0x2000 prints as 2000, 020000 or 08192 depending on the radix.
constexpr std::uint16_t kOrigin = 0x2000;

class PdpDis : public ::testing::Test {
 protected:
  std::unique_ptr<Machine> m = std::make_unique<Machine>();

  // Low byte first; the address stays 16 bits, so a run written at 0xFFFE continues at 0.
  void Put(std::uint16_t address, const std::vector<std::uint16_t>& words) {
    for (std::uint16_t w : words) {
      m->Memory[address] = static_cast<std::uint8_t>(w);
      m->Memory[address + 1u] = static_cast<std::uint8_t>(w >> 8);
      address = static_cast<std::uint16_t>(address + 2);
    }
  }
  // Only the given words are written; any further word the instruction reads keeps what the
  // Machine already held.
  PdpLine Dis(int radix, const std::vector<std::uint16_t>& words, std::uint16_t address = kOrigin) {
    Put(address, words);
    return PdpDisassemble(MakeNumbers(radix), *m, address);
  }
};

// length counts bytes, so it must equal 2 x count and the distance EffAddr moves.
struct DisCase {
  std::vector<std::uint16_t> words;  // octal
  const char* mnemonic;
  const char* operands;
  int length;  // bytes
};

// One instruction at 0x2000 in radix 16.
const DisCase kHexCases[] = {
    {{010001}, "mov", "r0,r1", 2},
    {{0110001}, "movb", "r0,r1", 2},
    {{012700, 000100}, "mov", "#40,r0", 4},
    {{013700, 001000}, "mov", "@#200,r0", 4},
    {{016501, 000010}, "mov", "0008(r5),r1", 4},
    {{016701, 000010}, "mov", "200C,r1", 4},
    {{017701, 000010}, "mov", "@200C,r1", 4},
    {{005011}, "clr", "(r1)", 2},
    {{005021}, "clr", "(r1)+", 2},
    {{005031}, "clr", "@(r1)+", 2},
    {{005041}, "clr", "-(r1)", 2},
    {{005051}, "clr", "@-(r1)", 2},
    {{000777}, "br", "2000", 2},
    {{001375}, "bne", "1FFC", 2},
    {{077105}, "sob", "r1,1FF8", 2},
    {{004767, 000100}, "jsr", "pc,2044", 4},
    {{000207}, "rts", "pc", 2},
    {{000232}, "spl", "2", 2},
    {{006403}, "mark", "3", 2},
    {{0104401}, "trap", "1", 2},
    {{000243}, "clear", "cv", 2},
    {{000260}, "set", "", 2},
    {{070102}, "mul", "r2,r1", 2},
    {{074102}, "xor", "r1,r2", 2},
    {{075001}, "fadd", "r1", 2},
    {{000010}, "go", "", 2},
    {{007000}, "illop", "", 2},
    {{0105767, 0177776}, "tstb", "2002", 4},
    // Both operands with extra words: the source's comes first.
    {{012737, 000001, 000002}, "mov", "#1,@#2", 6},
    {{016767, 000002, 000004}, "mov", "2006,200A", 6},
    {{066561, 000004, 0177777}, "add", "0004(r5),FFFF(r1)", 6},
    // The program counter in every mode.
    {{005007}, "clr", "pc", 2},
    {{005017}, "clr", "(pc)", 2},
    {{005027, 000005}, "clr", "#5", 4},
    {{005037, 000005}, "clr", "@#5", 4},
    {{005047}, "clr", "-(pc)", 2},
    {{005057}, "clr", "@-(pc)", 2},
    {{005077, 000000}, "clr", "@2004", 4},
    {{005071, 000000}, "clr", "@0000(r1)", 4},
    {{004536}, "jsr", "r5,@(sp)+", 2},
    {{0105066, 000002}, "clrb", "0002(sp)", 4},
    // Branch and sob limits.
    {{000577}, "br", "2100", 2},
    {{000600}, "br", "1F02", 2},
    {{077100}, "sob", "r1,2002", 2},
    {{077177}, "sob", "r1,1F84", 2},
    {{0103000}, "bcc", "2002", 2},
    {{0103400}, "bcs", "2002", 2},
    {{0101777}, "blos", "2000", 2},
    // Numbers, letters and digits.
    {{006477}, "mark", "3F", 2},
    {{0104000}, "emt", "0", 2},
    {{0104777}, "trap", "FF", 2},
    {{000237}, "spl", "7", 2},
    {{000257}, "clear", "cvzn", 2},
    {{000254}, "clear", "zn", 2},
    {{000240}, "nop", "", 2},
    {{000241}, "clc", "", 2},
    {{000261}, "sec", "", 2},
    {{000277}, "set", "cvzn", 2},
    // The halt-mode codes and their aliases.
    {{000012}, "go", "", 2},
    {{000013}, "go", "", 2},
    {{000017}, "step", "", 2},
    {{000030}, "rsel", "", 2},
    {{000021}, "mfus", "", 2},
    {{000023}, "rcpc", "", 2},
    {{000027}, "rcps", "", 2},
    {{000031}, "mtus", "", 2},
    {{000033}, "wcpc", "", 2},
    {{000037}, "wcps", "", 2},
    // Undefined codes, including the range no entry before the last claims.
    {{000007}, "illop", "", 2},
    {{000077}, "illop", "", 2},
    {{000210}, "illop", "", 2},
    {{000227}, "illop", "", 2},
    {{075040}, "illop", "", 2},
    {{076000}, "illop", "", 2},
    {{0107000}, "illop", "", 2},
    {{0170000}, "illop", "", 2},
    {{0177777}, "illop", "", 2},
    // Word-only and byte forms of the single-operand groups.
    {{000301}, "swab", "r1", 2},
    {{006500}, "mfpi", "r0", 2},
    {{006600}, "mtpi", "r0", 2},
    {{006700}, "sxt", "r0", 2},
    {{0106400}, "mtps", "r0", 2},
    {{0106500}, "mfpd", "r0", 2},
    {{0106600}, "mtpd", "r0", 2},
    {{0106700}, "mfps", "r0", 2},
    {{0106200}, "asrb", "r0", 2},
    {{0160001}, "sub", "r0,r1", 2},
    {{073002}, "ashc", "r2,r0", 2},
    {{072002}, "ash", "r2,r0", 2},
    {{071002}, "div", "r2,r0", 2},
    {{075037}, "fdiv", "pc", 2},
    {{000107}, "jmp", "pc", 2},
};

// Relative targets use the PC after the extra word: 016701,000010 gives 0x2004 + 8 = 200C; bne
// 001375 has offset 0375 = -3 words, so 0x2002 - 6 = 1FFC.
TEST_F(PdpDis, KindsInRadixSixteen) {
  for (const DisCase& c : kHexCases) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.words[0]);
    const PdpLine line = Dis(16, c.words);
    EXPECT_EQ(line.mnemonic, c.mnemonic);
    EXPECT_EQ(line.operands, c.operands);
    EXPECT_EQ(line.count * 2, c.length);
    EXPECT_EQ(m->EffAddr, kOrigin + c.length);
    // words holds the words read, one per count, in the order read.
    for (int i = 0; i < line.count; ++i) EXPECT_EQ(line.words[static_cast<std::size_t>(i)], c.words[static_cast<std::size_t>(i)]);
  }
}

struct RadixCase {
  int radix;
  std::vector<std::uint16_t> words;
  const char* operands;
};

// Index offsets and addresses are padded to a full word's width (4 digits in radix 16, 5 in radix
// 10, 6 in radix 8 and 9), immediates and small fields are not. In radix 12, 65535 = 3*12^4 +
// 1*12^3 + 11*12^2 + 1*12 + 3, printed 31B13.
const RadixCase kRadixCases[] = {
    {8, {012700, 000100}, "#100,r0"},
    {8, {013700, 001000}, "@#1000,r0"},
    {8, {016501, 000010}, "000010(r5),r1"},
    {8, {016701, 000010}, "020014,r1"},
    {8, {001375}, "017774"},
    {8, {006477}, "77"},
    {8, {0104777}, "377"},
    {10, {012700, 000100}, "#64,r0"},
    {10, {016501, 000010}, "00008(r5),r1"},
    {10, {000777}, "08192"},
    {10, {0104777}, "255"},
    {12, {012700, 0177777}, "#31B13,r0"},
    {9, {016501, 000010}, "000008(r5),r1"},
};

TEST_F(PdpDis, OperandsInOtherRadixes) {
  for (const RadixCase& c : kRadixCases) {
    SCOPED_TRACE(::testing::Message() << "radix " << c.radix << " word " << std::oct << c.words[0]);
    EXPECT_EQ(Dis(c.radix, c.words).operands, c.operands);
  }
}

// The panel's first row: the address as a word with zeros, then ":".
TEST(PdpDisAddress, AddressesAreWrittenWithZeros) {
  // Fill '0' pads to the word width of the radix.
  EXPECT_EQ(FormatWord(MakeNumbers(16), kOrigin, '0') + ":", "2000:");
  EXPECT_EQ(FormatWord(MakeNumbers(8), kOrigin, '0') + ":", "020000:");
  EXPECT_EQ(FormatWord(MakeNumbers(10), kOrigin, '0') + ":", "08192:");
}

TEST_F(PdpDis, MnemonicSuffixOnlyForByteKinds) {
  // Byte-capable kinds take b or a blank as suffix, so mov keeps movb's width; sub and bmi also
  // have bit 15 set but take no suffix.
  EXPECT_EQ(PdpMnemonic(PdpLookup(0110001), PdpSuffix(0110001)), "movb");
  EXPECT_EQ(PdpMnemonic(PdpLookup(010001), PdpSuffix(010001)), "mov ");
  EXPECT_EQ(PdpMnemonic(PdpLookup(0160001), PdpSuffix(0160001)), "sub");
  EXPECT_EQ(PdpMnemonic(PdpLookup(0100400), PdpSuffix(0100400)), "bmi");
}

TEST_F(PdpDis, LookupFollowsTableOrder) {
  // PdpLookup returns the index of the first matching entry, so earlier names win shared codes.
  EXPECT_EQ(PdpLookup(0103000), 74);  // "bcc" before "bhis"
  EXPECT_EQ(PdpLookup(0103400), 80);  // "bcs" before "blo"
  EXPECT_EQ(PdpLookup(000012), 7);
  EXPECT_EQ(PdpLookup(000010), 8);
  EXPECT_EQ(PdpLookup(000220), 88);  // the entry for 000210-000227 never matches
  EXPECT_EQ(PdpTable[89].name, ".word");
  // No word looks up .word or any entry after it.
  for (std::uint32_t w = 0; w <= 0xFFFF; ++w) ASSERT_LT(PdpLookup(static_cast<std::uint16_t>(w)), 89);
}

// The disassembler reads what the processor would read: I/O words, the ROM
// under the display registers, 0 above the RAM.
TEST_F(PdpDis, ReadsThroughTheProcessorsReadPath) {
  // 0x0104 + 2 + 0 = 0x0106 is the printed target.
  m->Port104 = 0x0500;  // 002400: blt with offset 0
  PdpLine line = PdpDisassemble(MakeNumbers(16), *m, 0x0104);
  EXPECT_EQ(line.Text(), "blt 0106");

  m->PcKey = 5;  // the keyboard word 0x000C at 0x0100 is 000014: "step"
  EXPECT_EQ(PdpDisassemble(MakeNumbers(16), *m, 0x0100).mnemonic, "step");

  // What Put wrote at 0x0080 is disassembled, unaffected by the 0xFF written into DisplayMemory.
  Put(0x0080, {010203});
  m->DisplayMemory[0] = 0xFF;
  m->DisplayMemory[1] = 0xFF;
  EXPECT_EQ(PdpDisassemble(MakeNumbers(16), *m, 0x0080).Text(), "mov r2,r3");

  // The extra word lies past the end of the RAM and reads as 0.
  line = Dis(16, {012700}, static_cast<std::uint16_t>(m->RamEnd - 1));
  // Starting at RamEnd - 1, the two words end at RamEnd + 3, so EffAddr moves 4 bytes even though
  // the operand read as 0.
  EXPECT_EQ(line.Text(), "mov #0,r0");
  EXPECT_EQ(line.count, 2);
  EXPECT_EQ(m->EffAddr, m->RamEnd + 3);
}

TEST_F(PdpDis, AddressesWrapAtSixteenBits) {
  // 000776 at 0 branches -2 words from PC 2, giving 2 - 4 = FFFE; 0177776 from PC 4 gives 2.
  EXPECT_EQ(Dis(16, {000776}, 0x0000).operands, "FFFE");  // br back past address 0
  EXPECT_EQ(Dis(16, {016700, 0177776}, 0x0000).operands, "0002,r0");
  // An instruction at the top of the address space reads its extra word at 0.
  Put(0x0000, {01234});
  // PdpFetchWord reads at EffAddr and advances it by 2: at 0xFFFE it reads 0 and EffAddr wraps to
  // 0.
  m->EffAddr = 0xFFFE;
  const std::uint16_t word = PdpFetchWord(*m);
  EXPECT_EQ(word, 0);
  EXPECT_EQ(m->EffAddr, 0);
  // The immediate is fetched at EffAddr 0, where Put stored 01234, printed in radix 8; EffAddr
  // then moves to 2.
  EXPECT_EQ(PdpOperands(MakeNumbers(8), *m, PdpLookup(012700), 012700), "#1234,r0");
  EXPECT_EQ(m->EffAddr, 2);
}

}  // namespace
}  // namespace zirna
