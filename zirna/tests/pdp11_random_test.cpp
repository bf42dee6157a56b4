// Random input for the line assembler and random words for the
// disassembler: no crash, no read past the line (each line lives in a heap
// block of exactly its length, so AddressSanitizer sees any overrun), error
// positions inside the line, and never more than three words.
#include "zirna/debug/Pdp11dis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

namespace zirna {
namespace {

constexpr int kLines = 80000;

// Assembles text held in a block of exactly its size and checks the result.
void AssembleExact(const std::string& text, const Numbers& numbers, std::uint16_t origin) {
  auto block = std::make_unique<char[]>(text.size() + 1);  // +1: new char[0] is not addressable
  std::copy(text.begin(), text.end(), block.get());
  PdpAsm out;
  const int pos = PdpAsmLine(out, numbers, std::string_view(block.get(), text.size()), origin);
  const int used = static_cast<int>(std::min(text.size(), kPdpAsmLineLength));
  if (pos == 0) {
    ASSERT_GE(out.PdpAsmCount, 0) << text;
    ASSERT_LE(out.PdpAsmCount, kPdpMaxWords) << text;
    ASSERT_EQ(out.error, PdpAsmError::None) << text;
  } else {
    ASSERT_GE(pos, 1) << text;
    ASSERT_LE(pos, used + 1) << text;
    ASSERT_EQ(out.PdpAsmCount, 0) << text;
    ASSERT_NE(out.error, PdpAsmError::None) << text;
  }
}

TEST(PdpRandom, RandomTextToTheLineAssembler) {
  std::mt19937 rng(20240611);
  const std::string alphabet = "movbclrjsr0123456789ABCDEFabcdefnzv#@()+-,. ;\t\x80\xff";
  for (int i = 0; i < kLines; ++i) {
    std::string text(rng() % 90, ' ');
    for (char& c : text) c = (rng() % 8 == 0) ? static_cast<char>(rng()) : alphabet[rng() % alphabet.size()];
    AssembleExact(text, MakeNumbers(8 + static_cast<int>(rng() % 9)), static_cast<std::uint16_t>(rng()));
    if (HasFatalFailure()) return;
  }
}

// Lines that are nearly right reach deeper into the operand reader: printed
// lines with one character changed, dropped or cut off.
TEST(PdpRandom, DamagedPrintedLines) {
  std::mt19937 rng(77);
  auto m = std::make_unique<Machine>();
  const std::string junk = "()@#-+, rspc0F9zb";
  for (int i = 0; i < kLines; ++i) {
    const Numbers numbers = MakeNumbers(8 + static_cast<int>(rng() % 9));
    for (std::uint16_t a = 0x2000; a < 0x2006; ++a) m->Memory[a] = static_cast<std::uint8_t>(rng());
    std::string text = PdpDisassemble(numbers, *m, 0x2000).Text();
    const std::size_t at = rng() % (text.size() + 1);
    switch (rng() % 3) {
      case 0: text.insert(at, 1, junk[rng() % junk.size()]); break;
      case 1: if (at < text.size()) text.erase(at, 1); break;
      default: text.resize(at); break;
    }
    AssembleExact(text, numbers, 0x2000);
    if (HasFatalFailure()) return;
  }
}

// Random instructions anywhere in the address space, in every radix: the
// disassembler reads one to three words and its line assembles back.
TEST(PdpRandom, RandomWordsToTheDisassembler) {
  std::mt19937 rng(4242);
  auto m = std::make_unique<Machine>();
  SetRamEnd(*m, kMaxRamEnd);
  for (int i = 0; i < kLines; ++i) {
    const Numbers numbers = MakeNumbers(8 + static_cast<int>(rng() % 9));
    const std::uint16_t address = static_cast<std::uint16_t>((rng() % (kMemorySize - 6)) & ~1u);
    for (int b = 0; b < 6; ++b) m->Memory[address + static_cast<unsigned>(b)] = static_cast<std::uint8_t>(rng());
    const PdpLine line = PdpDisassemble(numbers, *m, address);
    ASSERT_GE(line.count, 1);
    ASSERT_LE(line.count, kPdpMaxWords);
    ASSERT_EQ(m->EffAddr, static_cast<std::uint16_t>(address + 2 * line.count));
    ASSERT_FALSE(line.mnemonic.empty());
    if (line.mnemonic == "illop" || line.Text() == "set") continue;
    PdpAsm out;
    ASSERT_EQ(PdpAsmLine(out, numbers, line.Text(), address), 0) << line.Text() << " radix " << numbers.DebugRadix;
    ASSERT_EQ(out.PdpAsmCount, line.count) << line.Text();
    for (int w = 1; w < line.count; ++w) ASSERT_EQ(out.PdpAsmWords[static_cast<std::size_t>(w)], line.words[static_cast<std::size_t>(w)]);
    if (PdpTable[static_cast<std::size_t>(PdpLookup(line.words[0]))].kind != kKindNone) {
      ASSERT_EQ(out.PdpAsmWords[0], line.words[0]) << line.Text();
    }
  }
}

}  // namespace
}  // namespace zirna
