/*
 * Drives the Lcd emulation through its public calls and checks the resulting state. Command and
 * Data model the two transfer phases: Command sets the control byte, starts a transfer and feeds
 * command and parameter nibbles. Data keeps that transfer going with the other control value, so a
 * Data call only means something after a Command. Each test then inspects the two controllers'
 * ram, the address counter, glyphs, cursors or the screen produced by LcdRender.
 */
#include "kelvo/core/Lcd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <vector>

namespace kelvo {
namespace {

// Starts a new command (one transfer instruction) and sends its nibbles in
// the command phase.
void Command(Lcd& lcd, std::initializer_list<int> nibbles) {
  // Differs from the data-phase value only in bit 0; per the other tests, 0x80 is the enable bit
  // and 0x02 the chip select.
  lcd.LcdControl = 0x83;
  LcdBeginTransfer(lcd);
  // Every command-phase nibble reads back as 0x0F, so a stray read during a command shows up as a
  // failure.
  for (int n : nibbles) EXPECT_EQ(LcdAccess(lcd, static_cast<std::uint8_t>(n)), 0x0F);
}

// Data-phase nibbles; returns what each transfer read.
std::vector<int> Data(Lcd& lcd, std::initializer_list<int> nibbles) {
  lcd.LcdControl = 0x82;
  std::vector<int> out;
  for (int n : nibbles) out.push_back(LcdAccess(lcd, static_cast<std::uint8_t>(n)));
  return out;
}

// A byte as the processor sends it: low nibble first.
void DataByte(Lcd& lcd, int byte) { Data(lcd, {byte & 0x0F, byte >> 4}); }

int CountNonZero(const std::array<std::uint8_t, kLcdControllerNibbles>& ram) {
  int n = 0;
  for (auto v : ram) n += v != 0;
  return n;
}

TEST(Lcd, WriteCommandSwapsNibblesAndCombinesWithOldContents) {
  Lcd lcd;
  lcd.ram[0][244] = 0x1;
  lcd.ram[0][247] = 0x2;
  // The second nibble carries the controller in bit 0 and the operation above it. The address is 5
  // + 3 * 16 = 53 plus row 1 * 192, which is 245.
  Command(lcd, {2, 0, 5, 3, 1});  // write, controller 0, operation 0
  EXPECT_EQ(lcd.address, 245u);
  DataByte(lcd, 0xA5);
  // Each data nibble lands on address XOR 1: the low nibble 5 goes to 244 and the high nibble A to
  // 247, while 245 and 246 stay untouched.
  EXPECT_EQ(lcd.ram[0][244], 0x5 & ~0x1);  // 5 AND NOT old
  EXPECT_EQ(lcd.ram[0][247], 0xA & ~0x2);
  EXPECT_EQ(lcd.ram[0][245], 0);
  EXPECT_EQ(lcd.ram[0][246], 0);
  EXPECT_EQ(lcd.address, 247u);
}

TEST(Lcd, AddressParametersFoldColumnsAndSelectRows) {
  struct Case {
    int low, mid, row;
    unsigned address;
  };
  // Column values above 95 fold back. For example, low F, mid 6 makes 111 but lands at 79, and mid
  // 8 starts the second half at 96. Rows add 192 each.
  for (const Case& c : {Case{0xF, 0x6, 0, 79}, Case{0xF, 0xE, 0, 175}, Case{5, 3, 1, 245}, Case{0, 5, 0, 80},
                        Case{0xF, 0x5, 0, 95}, Case{0, 8, 3, 672}, Case{7, 0xF, 2, 384 + 96 + 87}}) {
    // Commands 1, 2 and 3 (read, write, glyph write) all share the same address decoding.
    for (int cmd : {1, 2, 3}) {
      Lcd lcd;
      Command(lcd, {cmd, 0, c.low, c.mid, c.row});
      EXPECT_EQ(lcd.address, c.address) << cmd << " " << c.low << " " << c.mid << " " << c.row;
    }
  }
}

TEST(Lcd, ReadReturnsNibblesUnswappedOnlyWithOperation7) {
  Lcd lcd;
  Command(lcd, {2, 8, 0, 0, 0});  // write with operation 4 (replace)
  DataByte(lcd, 0x3C);            // lands as nibble 0 = 3, nibble 1 = C
  // Second nibble 0xE is controller 0 with operation 7, the only operation that makes a read
  // return memory.
  Command(lcd, {1, 0xE, 0, 0, 0});  // read, controller 0, operation 7
  EXPECT_EQ(Data(lcd, {0, 0}), (std::vector<int>{0x3, 0xC}));
  EXPECT_EQ(lcd.address, 2u);
  // Any other operation reads 0x0F and still advances the address.
  Command(lcd, {1, 0x8, 0, 0, 0});
  // Three reads return 0x0F each and still move the address from 0 to 3.
  EXPECT_EQ(Data(lcd, {0, 0, 0}), (std::vector<int>{0xF, 0xF, 0xF}));
  EXPECT_EQ(lcd.address, 3u);
}

TEST(Lcd, ReadAndWriteUseTheControllerOfTheCommand) {
  Lcd lcd;
  Command(lcd, {2, 9, 4, 0, 0});  // controller 1, operation 4
  DataByte(lcd, 0x21);
  // Controller 1's data must never reach controller 0's memory.
  EXPECT_EQ(CountNonZero(lcd.ram[0]), 0);
  EXPECT_EQ(lcd.ram[1][4], 0x2);
  EXPECT_EQ(lcd.ram[1][5], 0x1);
  Command(lcd, {1, 0xF, 4, 0, 0});
  EXPECT_EQ(Data(lcd, {0, 0}), (std::vector<int>{0x2, 0x1}));
}

TEST(Lcd, CombineOperations) {
  struct Case {
    int op, target, value, result;
  };
  // Checked cases: operation 0 is value AND NOT target (6 & ~3 = 4), 4 replaces, 5 ORs (3 | 6 =
  // 7), and 7 leaves the target as it was.
  for (const Case& c : {Case{0, 0x3, 0x6, 0x4}, Case{1, 0x3, 0x6, 0x5}, Case{2, 0xF, 0x6, 0x0},
                        Case{3, 0xF, 0x6, 0x9}, Case{4, 0x3, 0x6, 0x6}, Case{5, 0x3, 0x6, 0x7},
                        Case{6, 0xF, 0xF, 0x0}, Case{7, 0x3, 0x6, 0x3}}) {
    Lcd lcd;
    lcd.ram[0][11] = static_cast<std::uint8_t>(c.target);
    Command(lcd, {2, c.op << 1, 10, 0, 0});
    Data(lcd, {c.value});  // address 10 lands on nibble 11
    EXPECT_EQ(lcd.ram[0][11], c.result) << "operation " << c.op;
  }
}

TEST(Lcd, WritesWrapAtTheEndOfTheController) {
  Lcd lcd;
  // The address set here is overwritten on the next line so the two writes straddle the end of the
  // controller.
  Command(lcd, {2, 8, 0xF, 0x5, 3});  // address 576 + 95 = 671
  lcd.address = 767;
  Data(lcd, {0x7, 0x9});
  EXPECT_EQ(lcd.ram[0][766], 0x7);  // 767 XOR 1
  // The counter runs past 767, restarts at 0, and the XOR 1 swap puts the second nibble at 1.
  EXPECT_EQ(lcd.ram[0][1], 0x9);    // 768 -> 0, XOR 1
}

// Glyph 0x41 has a recognisable column pattern; the code goes out
// high nibble first.
Lcd LcdWithGlyph41() {
  Lcd lcd;
  std::vector<std::uint8_t> charset(kCharsetFileBytes, 0);
  // Column i holds 0x11 * (i + 1), so a glyph write should produce the nibble pairs 1,1 then 2,2
  // and so on.
  for (int i = 0; i < 8; ++i) charset[0x41 * 8 + i] = static_cast<std::uint8_t>(0x11 * (i + 1));
  LcdSetCharset(lcd, charset);
  return lcd;
}

TEST(Lcd, GlyphWriteCoversGlyphWidthColumns) {
  for (int width : {8, 7, 6, 5}) {
    Lcd lcd = LcdWithGlyph41();
    // Command 8 takes 8 minus the glyph width.
    Command(lcd, {8, 8 - width});
    ASSERT_EQ(lcd.GlyphWidth, width);
    Command(lcd, {3, 8, 0, 1, 0});  // glyph write, operation 4, address 16
    // Sends glyph code 0x41 with its high nibble first. Two columns of nibbles are written per
    // glyph column.
    Data(lcd, {0x4, 0x1});
    EXPECT_EQ(CountNonZero(lcd.ram[0]), 2 * width) << width;
    for (int j = 0; j < 2 * width; ++j) EXPECT_EQ(lcd.ram[0][16 + j], (j / 2) + 1) << j;  // no nibble swap
    EXPECT_EQ(lcd.address, 16u + 2 * width);
    // The next two nibbles are a new code.
    Data(lcd, {0x4, 0x1});
    EXPECT_EQ(CountNonZero(lcd.ram[0]), 4 * width);
  }
}

// Sixteen nibbles starting at 760 fill 760..767 of controller 1 and then 0..7 of the same
// controller, never spilling into controller 0.
TEST(Lcd, GlyphWriteCrossesRowsAndWrapsOnlyAtTheEnd) {
  Lcd lcd = LcdWithGlyph41();
  Command(lcd, {3, 9, 0, 0, 0});  // controller 1, replace
  lcd.address = 760;
  Data(lcd, {0x4, 0x1});
  for (int j = 0; j < 8; ++j) EXPECT_EQ(lcd.ram[1][760 + j], j / 2 + 1);
  for (int j = 8; j < 16; ++j) EXPECT_EQ(lcd.ram[1][j - 8], j / 2 + 1);
  EXPECT_EQ(CountNonZero(lcd.ram[0]), 0);
}

TEST(Lcd, RedefinedGlyphSurvivesResetButDisplayAndCursorsDoNot) {
  Lcd lcd;
  LcdSetCharset(lcd, std::vector<std::uint8_t>(kCharsetFileBytes, 0));
  Command(lcd, {11, 0, 2});  // define glyph 0xFE
  // Definition nibbles are swapped in pairs like ram writes: 1 goes to g[1], 2 to g[0], 3 to g[3].
  Data(lcd, {0x1, 0x2, 0x3});
  const std::uint8_t* g = &lcd.glyphs[0xFE * 16];
  EXPECT_EQ(g[1], 0x1);
  EXPECT_EQ(g[0], 0x2);
  EXPECT_EQ(g[3], 0x3);
  Command(lcd, {2, 8, 0, 0, 0});
  DataByte(lcd, 0xFF);
  Command(lcd, {14, 0, 3, 1, 2});
  Command(lcd, {4, 1});
  Command(lcd, {9, 1});

  // This reset clears memory, cursors, display and cursor mode. It keeps the control byte and the
  // redefined glyph, as the checks below require.
  lcd.LcdControl = 0x03;  // enable bit clear: any nibble resets the pair
  EXPECT_EQ(LcdAccess(lcd, 5), 0x0F);
  EXPECT_EQ(CountNonZero(lcd.ram[0]), 0);
  EXPECT_EQ(lcd.cursors[0].x, 0);
  EXPECT_EQ(lcd.cursors[0].rowOffset, 0);
  EXPECT_FALSE(lcd.DisplayOn);
  EXPECT_EQ(lcd.CursorMode, 0);
  EXPECT_EQ(lcd.LcdControl, 0x03);
  EXPECT_EQ(g[1], 0x1);
  EXPECT_EQ(g[0], 0x2);
}

TEST(Lcd, NibblesWithoutChipSelectAreIgnored) {
  Lcd lcd;
  // Bit 0x02 is clear here, so the nibbles must neither switch the display on nor advance the
  // nibble counter.
  lcd.LcdControl = 0x81;
  LcdBeginTransfer(lcd);
  EXPECT_EQ(LcdAccess(lcd, 4), 0x0F);
  EXPECT_EQ(LcdAccess(lcd, 1), 0x0F);
  EXPECT_FALSE(lcd.DisplayOn);
  EXPECT_EQ(lcd.nibbleCounter, 0u);
}

TEST(Lcd, SingleNibbleSettingsApplyToBothControllers) {
  Lcd lcd;
  // The period values come from the command's parameter nibble: 0 gives 8192, 1 gives 4, 10 gives
  // 2048 and 15 gives 4096.
  Command(lcd, {13, 0});
  EXPECT_EQ(lcd.LcdTimerPeriod, 8192);
  Command(lcd, {13, 1});
  EXPECT_EQ(lcd.LcdTimerPeriod, 4);
  Command(lcd, {13, 10});
  EXPECT_EQ(lcd.LcdTimerPeriod, 2048);
  Command(lcd, {13, 15});
  EXPECT_EQ(lcd.LcdTimerPeriod, 4096);
  Command(lcd, {9, 0xB});
  EXPECT_EQ(lcd.CursorMode, 0xB);
  // Only bit 0 of the parameter decides the display state, so 3 turns it on and 2 turns it off.
  Command(lcd, {4, 3});
  EXPECT_TRUE(lcd.DisplayOn);
  Command(lcd, {4, 2});
  EXPECT_FALSE(lcd.DisplayOn);
}

TEST(Lcd, ParameterNibblesBeyondTheSixthAreNotStored) {
  Lcd lcd;
  // The counter stops at 6 and the sixth nibble is stored; the 7s after it are dropped.
  Command(lcd, {2, 8, 1, 0, 0, 9, 7, 7});
  EXPECT_EQ(lcd.commandBuffer[5], 9);
  EXPECT_EQ(lcd.nibbleCounter, 6u);
  EXPECT_EQ(lcd.address, 1u);
}

TEST(Lcd, DisplayOffRendersBlankButKeepsTheMemory) {
  Lcd lcd;
  Command(lcd, {2, 8, 0, 0, 0});
  DataByte(lcd, 0x5A);
  // With the display off, LcdRender produces zeros even though ram holds 5 and A.
  LcdRender(lcd);
  EXPECT_EQ(lcd.screen[0], 0);
  EXPECT_EQ(lcd.screen[1], 0);
  Command(lcd, {4, 1});
  LcdRender(lcd);
  EXPECT_EQ(lcd.screen[0], 0x5);
  EXPECT_EQ(lcd.screen[1], 0xA);
  Command(lcd, {4, 0});
  LcdRender(lcd);
  for (auto n : lcd.screen) ASSERT_EQ(n, 0);
  EXPECT_EQ(lcd.ram[0][0], 0x5);
}

TEST(Lcd, CursorIsClippedAtTheLastColumnOfItsHalf) {
  Lcd lcd;
  Command(lcd, {4, 1});
  // Bit 0 shows the cursor, and the bits above it choose the operation used to combine the pattern
  // with memory.
  Command(lcd, {9, (5 << 1) | 1});  // shown, OR
  Command(lcd, {6, 1, 0});          // cursor pattern, controller 1, start 0
  Data(lcd, {0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF});
  // 10 + 13 * 16 = 218 decodes to the second half (96) at x = 90, in row 1 (192).
  Command(lcd, {14, 1, 0xA, 0xD, 1});  // x = 10 + 5*16 = 90, half 96, row 1
  EXPECT_EQ(lcd.cursors[1].x, 90);
  EXPECT_EQ(lcd.cursors[1].halfOffset, 96);
  EXPECT_EQ(lcd.cursors[1].rowOffset, 192);
  LcdRender(lcd);
  // The render writes the cursor into the screen array only: screen nibbles start after controller
  // 0's 768, then row 1 and the second half. Just x 90 to 95 fit before the half ends.
  const int base = 768 + 192 + 96;
  int lit = 0;
  for (int i = 0; i < kLcdScreenNibbles; ++i) {
    const bool inside = i >= base + 90 && i <= base + 95;
    EXPECT_EQ(lcd.screen[i], inside ? 0xF : 0) << i;
    lit += lcd.screen[i] != 0;
  }
  EXPECT_EQ(lit, 6);
  EXPECT_EQ(CountNonZero(lcd.ram[1]), 0);  // never written into the memory
}

TEST(Lcd, CursorPatternIsRotatedByItsStartAndCombined) {
  Lcd lcd;
  Command(lcd, {4, 1});
  Command(lcd, {2, 8, 2, 0, 0});
  Data(lcd, {0xF, 0xF});        // nibbles 2 and 3 = F
  Command(lcd, {6, 0, 1});      // controller 0, pattern start 1
  // Pattern nibbles arrive swapped in pairs, like memory writes.
  Data(lcd, {0x1, 0x2, 0x3, 0x4});  // pattern[1]=1, [0]=2, [3]=3, [2]=4
  Command(lcd, {14, 0, 2, 0, 0});   // x = 2
  // Width 6 gives a cursor 12 nibbles wide.
  Command(lcd, {8, 2});             // width 6: 12 nibbles
  Command(lcd, {9, (1 << 1) | 1});  // shown, XOR
  LcdRender(lcd);
  // Nibble 2 + j shows pattern[(1 - 2 + j) & 15].
  EXPECT_EQ(lcd.screen[2], 0xF ^ 0x0);  // pattern[15]
  EXPECT_EQ(lcd.screen[3], 0xF ^ 0x2);  // pattern[0]
  EXPECT_EQ(lcd.screen[4], 0x1);        // pattern[1]
  EXPECT_EQ(lcd.screen[5], 0x4);        // pattern[2]
  EXPECT_EQ(lcd.screen[6], 0x3);        // pattern[3]
  // Cursor shown bit clear: the plain copy.
  Command(lcd, {9, 2});
  LcdRender(lcd);
  EXPECT_EQ(lcd.screen[3], 0xF);
  EXPECT_EQ(lcd.screen[4], 0x0);
}

TEST(Lcd, CursorFromGlyphCopiesTheGlyph) {
  Lcd lcd = LcdWithGlyph41();
  // Command 7 sets the pattern start and fills the cursor's 16 nibbles from the glyph code sent
  // next, leaving the other controller's cursor alone.
  Command(lcd, {7, 1, 3});
  EXPECT_EQ(lcd.cursors[1].patternStart, 3);
  Data(lcd, {0x4, 0x1});
  for (int j = 0; j < 16; ++j) EXPECT_EQ(lcd.cursors[1].pattern[j], j / 2 + 1);
  EXPECT_EQ(lcd.cursors[0].pattern[0], 0);
}

TEST(Lcd, CharsetFileExpandsColumnsIntoNibbles) {
  const auto dir = std::filesystem::temp_directory_path() / "kelvo_lcd_test";
  std::filesystem::create_directories(dir);
  const auto full = dir / "charset.bin";
  const auto shortFile = dir / "short.bin";
  {
    std::ofstream f(full, std::ios::binary);
    // The byte at k is k * 7, truncated to eight bits, so each glyph byte can be checked by its
    // index.
    for (int i = 0; i < kCharsetFileBytes; ++i) f.put(static_cast<char>(i * 7));
    std::ofstream s(shortFile, std::ios::binary);
    s.put(static_cast<char>(0x12));
  }
  Lcd lcd;
  EXPECT_TRUE(LcdLoadCharset(lcd, full));
  for (int k : {0, 1, 0x41 * 8 + 3, kCharsetFileBytes - 1}) {
    const std::uint8_t b = static_cast<std::uint8_t>(k * 7);
    // Each file byte splits into two glyph nibbles, the high nibble first.
    EXPECT_EQ(lcd.glyphs[2 * k], b >> 4) << k;
    EXPECT_EQ(lcd.glyphs[2 * k + 1], b & 0xF) << k;
  }
  EXPECT_FALSE(LcdLoadCharset(lcd, shortFile));
  // A short file fails the load, but its single byte 0x12 is still expanded and every other nibble
  // becomes 0xF.
  EXPECT_EQ(lcd.glyphs[0], 0x1);
  EXPECT_EQ(lcd.glyphs[1], 0x2);
  EXPECT_EQ(lcd.glyphs[2], 0xF);
  EXPECT_EQ(lcd.glyphs[4095], 0xF);
  lcd.glyphs.fill(0);
  EXPECT_FALSE(LcdLoadCharset(lcd, dir / "missing.bin"));
  // A missing file fails the load and fills every glyph nibble with 0xF.
  for (auto n : lcd.glyphs) ASSERT_EQ(n, 0xF);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kelvo
