/*
 * Checks the debugger's numbers. MakeNumbers picks a radix and the digit widths of a byte and a
 * word. FormatWord and FormatByte write values in those widths, and ParseNumber and
 * ParseWholeNumber read text back. The last test ties both directions together by reading every
 * formatted word back in every radix.
 */
#include "zirna/debug/Numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zirna {
namespace {

struct RadixCase {
  int radix;
  int byteDigits;
  int wordDigits;
  const char* word0x2000;  // FormatWord(0x2000, '0')
  const char* wordMax;     // FormatWord(0xFFFF, ' ')
  const char* byteMax;     // FormatByte(0xFF, '0')
};

// Every radix the debugger accepts, with the widths of a byte and a word.
constexpr RadixCase kRadixCases[] = {
    {8, 3, 6, "020000", "177777", "377"}, {9, 3, 6, "012212", "108806", "313"},
    {10, 3, 5, "08192", "65535", "255"},  {11, 3, 5, "06178", "45268", "212"},
    {12, 3, 5, "048A8", "31B13", "193"},  {13, 3, 5, "03962", "23AA2", "168"},
    {14, 3, 5, "02DB2", "19C51", "143"},  {15, 3, 5, "02662", "14640", "120"},
    {16, 2, 4, "2000", "FFFF", "FF"},
};

TEST(Numbers, WidthsAndFormatsOfEveryRadix) {
  for (const RadixCase& c : kRadixCases) {
    SCOPED_TRACE(c.radix);
    // A 16-bit word needs 6 digits in radix 8 (177777), 5 in radix 10 (65535) and 4 in radix 16. A
    // byte needs 3 digits except in radix 16.
    const Numbers n = MakeNumbers(c.radix);
    EXPECT_EQ(n.DebugRadix, c.radix);
    EXPECT_EQ(n.ByteDigits, c.byteDigits);
    EXPECT_EQ(n.WordDigits, c.wordDigits);
    EXPECT_EQ(FormatWord(n, 0x2000, '0'), c.word0x2000);
    EXPECT_EQ(FormatWord(n, 0xFFFF, ' '), c.wordMax);
    EXPECT_EQ(FormatByte(n, 0xFF, '0'), c.byteMax);
  }
}

TEST(Numbers, RadixOutsideEightToSixteenBecomesSixteen) {
  // Any radix outside 8 to 16 gives the whole hexadecimal setup, widths included.
  for (int radix : {-1, 0, 2, 7, 17, 20, 1000}) EXPECT_EQ(MakeNumbers(radix).DebugRadix, 16) << radix;
  EXPECT_EQ(MakeNumbers(7).WordDigits, 4);
}

TEST(Numbers, RadixFromTheSettingsFile) {
  struct Case {
    const char* ini;
    int radix;
  } cases[] = {
      {"", 16},
      {"[Debugger]\nRadix=8\n", 8},
      {"[debugger]\nradix = 10\n", 10},
      {"[Debugger]\nRadix=0x0C\n", 12},
      {"[Debugger]\nRadix=20\n", 16},
      {"[Debugger]\nRadix=7\n", 16},
      {"[Debugger]\nRadix=eight\n", 16},
      {"[Settings]\nRadix=8\n", 16},
  };
  // Only Radix in the [Debugger] section counts. Names match in any case, 0x works, and anything
  // unusable gives 16.
  for (const Case& c : cases) EXPECT_EQ(ReadDebugRadix(common::IniParse(c.ini)), c.radix) << c.ini;
}

TEST(Numbers, FormatNumberFillsAnElevenCharacterField) {
  // Eleven is the length of the largest 32-bit value in octal, 37777777777, so any value fits in
  // the radixes used here.
  EXPECT_EQ(FormatNumber(0x2000, 16, ' '), "       2000");
  EXPECT_EQ(FormatNumber(0, 8, '0'), "00000000000");
  EXPECT_EQ(FormatNumber(0, 10, ' '), "          0");
  EXPECT_EQ(FormatNumber(0xFFFFFFFFu, 8, ' '), "37777777777");
  EXPECT_EQ(FormatNumber(0xABCDEF, 16, '0'), "00000ABCDEF");
}

TEST(Numbers, FormatWordAndByteCutTheValue) {
  const Numbers hex = MakeNumbers(16);
  // A space fill drops leading zeros but keeps one digit for 0. A word is cut to 16 bits (0x12345
  // gives 2345) and a byte to 8.
  EXPECT_EQ(FormatWord(hex, 0x40, ' '), "40");
  EXPECT_EQ(FormatWord(hex, 0x40, '0'), "0040");
  EXPECT_EQ(FormatWord(hex, 0, ' '), "0");
  EXPECT_EQ(FormatWord(hex, 0x12345, '0'), "2345");
  EXPECT_EQ(FormatByte(hex, 0x1FF, ' '), "FF");
  EXPECT_EQ(FormatByte(hex, 5, ' '), "5");
  const Numbers oct = MakeNumbers(8);
  EXPECT_EQ(FormatByte(oct, 5, '0'), "005");
  EXPECT_EQ(FormatWord(oct, 0x10000, '0'), "000000");
}

TEST(Numbers, DigitValues) {
  struct Case {
    char c;
    int value;
  } cases[] = {{'0', 0},  {'9', 9},  {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15},
               {'G', 16}, {'g', 16}, {' ', 16}, {'\0', 16}, {'-', 16}, {'\xC3', 16}};
  // Letters of either case count from 10. Anything else gives 16, which is not a digit in any
  // radix up to 16.
  for (const Case& c : cases) EXPECT_EQ(DigitValue(c.c), c.value) << static_cast<int>(c.c);
}

TEST(Numbers, ParseNumberStopsAtTheFirstNonDigitOfTheRadix) {
  struct Case {
    const char* text;
    int radix;
    std::uint32_t value;
  } cases[] = {
      {"  1f", 16, 31},       {"ff ", 16, 255},   {"19", 8, 1},    {"0A", 10, 0},
      {"", 10, 0},            {"   ", 16, 0},     {"xyz", 16, 0},  {"-5", 10, 0},
      {"777777", 8, 0777777}, {"1 2", 16, 1},     {"CAFE", 16, 0xCAFE}, {"12", 13, 15},
  };
  // Leading spaces are skipped, then digits are read until one is not below the radix. For
  // example, "19" in radix 8 is 1, "12" in radix 13 is 13 + 2 = 15, and text with no digit gives
  // 0.
  for (const Case& c : cases) EXPECT_EQ(ParseNumber(c.text, c.radix), c.value) << c.text << " radix " << c.radix;
}

TEST(Numbers, WholeNumbersForCommandLines) {
  struct Case {
    const char* text;
    int radix;
    std::optional<std::uint32_t> value;
  } cases[] = {
      {"2000", 16, 0x2000}, {"20000", 8, 0x2000},   {"0x2000", 8, 0x2000}, {"ffff", 16, 0xFFFF},
      {"8192", 10, 0x2000}, {"10000", 16, {}},      {"", 16, {}},          {"0x", 16, {}},
      {"12G", 16, {}},      {"8", 8, {}},           {" 1", 16, {}},        {"-1", 10, {}},
  };
  // The whole text must be digits, and a leading 0x means hexadecimal in any radix. Values above
  // 0xFFFF give no value, so "10000" in hexadecimal fails.
  for (const Case& c : cases) EXPECT_EQ(ParseWholeNumber(c.text, c.radix, 0xFFFF), c.value) << c.text;
}

TEST(Numbers, EveryWordReadsBackInEveryRadix) {
  for (int radix = kMinRadix; radix <= kMaxRadix; ++radix) {
    const Numbers n = MakeNumbers(radix);
    // Every small value, then a sample of the rest, and the largest.
    std::vector<std::uint32_t> values;
    // Steps of 13 from 0x400 never land on 0xFFFF, since 64511 is not a multiple of 13, so it is
    // added separately.
    for (std::uint32_t v = 0; v <= 0xFFFF; v += v < 0x400 ? 1 : 13) values.push_back(v);
    values.push_back(0xFFFF);
    for (std::uint32_t v : values) {
      // The space-filled form reads back too, because ParseNumber skips leading spaces.
      ASSERT_EQ(ParseNumber(FormatWord(n, v, '0'), radix), v) << radix;
      ASSERT_EQ(ParseNumber(FormatWord(n, v, ' '), radix), v) << radix;
    }
  }
}

}  // namespace
}  // namespace zirna
