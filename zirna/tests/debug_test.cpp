// The panels of the debugger window without a window: rows, clicks, Enter,
// the radix, digit filtering and the run control, on our own code.
#include "zirna/debug/Debug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zirna/debug/Pdp11dis.h"
#include "common/tests/debug_typing.h"
#include "zirna_machine_fixture.h"

namespace zirna {
namespace {

using common::GridSize;
using common::PanelKey;

// GridSize lists rows first, then columns: Rows composes grid.rows lines, so {3, 34} gives three
// rows of a list 34 cells wide.
constexpr GridSize kListGrid{9, 34};  // 273 x 137 pixels in 8 x 15 cells
constexpr GridSize kRegGrid{9, 10};
constexpr GridSize kBinGrid{9, 70};
// SingleStepIntoHaltModeAndOutAgain sets this vector to PC 0x1000 and PSW 0, and the halt key then
// steps the processor to that PC.
constexpr std::uint16_t kHaltVector = 0x0078;

// Each rig builds a test machine with a debugger state and run control, and its helpers pass both
// to the debugger calls, so every panel reads and writes the same machine m.
struct DebugRig : test::TestMachine {
  DebugState s;
  RunControl rc;
  // The radix test shows that only 16, 8 and 10 are kept: 20 or 7 give 16.
  explicit DebugRig(int radix = 16) { DebugCreate(s, m, radix); }

  std::vector<std::string> Rows(int panel, GridSize grid) {
    return common::ComposeRows(DebugPaint(s, m, panel, grid), grid.rows);
  }
  void Click(int panel, int x, int y, GridSize grid) { DebugMouseDown(s, m, panel, x, y, grid); }
  common::EnterOutcome Enter(int panel, std::u16string_view text, GridSize grid = kBinGrid) {
    return DebugEnter(s, m, panel, text, grid);
  }
  // The editor slot is indexed by panel number; a click sets its column and width, and a miss
  // leaves both at 0.
  const common::EditorSlot& Editor(int panel) const { return s.editors[static_cast<std::size_t>(panel)]; }
};

// ---------------------------------------------------------------------------
// Radix.

TEST(ZirnaDebugRadix, DigitsAndWindowWidthFollowTheRadix) {
  // Each case gives the radix asked, the radix used, the byte and word digit counts and the window
  // width: octal needs six word digits and is the widest at 769, and 20 and 7 behave like 16.
  struct Case { int radix, used, byteDigits, wordDigits, width; } cases[] = {
      {16, 16, 2, 4, 625}, {8, 8, 3, 6, 769}, {10, 10, 3, 5, 761}, {20, 16, 2, 4, 625}, {7, 16, 2, 4, 625},
  };
  for (const auto& c : cases) {
    DebugRig r(c.radix);
    EXPECT_EQ(r.s.numbers.DebugRadix, c.used) << c.radix;
    EXPECT_EQ(r.s.numbers.ByteDigits, c.byteDigits) << c.radix;
    EXPECT_EQ(r.s.numbers.WordDigits, c.wordDigits) << c.radix;
    EXPECT_EQ(DebugWindowWidth(r.s.numbers), c.width) << c.radix;
  }
}

// ---------------------------------------------------------------------------
// Disassembly panel.

TEST(ZirnaDebugList, RowsEndWithTheRomOrTheRamAndNumbersFollowTheRadix) {
  DebugRig r;
  // The words are octal literals; 0x1FFC and 0x1FFE are the last two ROM words, so the third row
  // stays empty because the list stops at ListLast 0x1FFF.
  r.Poke(0x1FFC, {0010001, 0012700, 0000100});  // mov r0,r1; mov #40,r0 (its word in the RAM)
  ListGoto(r.s, r.m, 0x1FFC);
  const common::PanelView v = DebugPaint(r.s, r.m, kListPanel, kListGrid);
  EXPECT_EQ(common::ComposeRows(v, 3), (std::vector<std::string>{"1FFC: mov   r0,r1", "1FFE: mov   #40,r0", ""}));
  // Scroll positions count words from ListFirst: 0x1FFC / 2 = 0xFFE in the ROM, where largeChange
  // is 0.
  EXPECT_EQ(v.scroll.position, 0x1FFC / 2);
  EXPECT_EQ(v.scroll.maximum, 0x1FFF / 2);
  EXPECT_EQ(v.scroll.largeChange, 0);

  // Relative target: the word after the operand is 0x2800, and 0177776 is -2, so the shown address
  // is 0x27FE; the rows after it are past the RAM's end at 0x27FF.
  r.Poke(0x27FC, {0105767, 0177776});  // tstb with its word on the last RAM word
  ListGoto(r.s, r.m, 0x27FC);
  EXPECT_EQ(r.Rows(kListPanel, {3, 34}), (std::vector<std::string>{"27FC: tstb  27FE", "", ""}));

  // The poke comes after ListGoto and still appears, so the panel reads memory when it paints.
  ListGoto(r.s, r.m, 0x2000);
  r.Poke(0x2000, {0110001, 0000777});  // movb r0,r1; br .
  const common::PanelView ram = DebugPaint(r.s, r.m, kListPanel, kListGrid);
  EXPECT_EQ(common::ComposeRows(ram, 2), (std::vector<std::string>{"2000: movb  r0,r1", "2002: br    2002"}));
  EXPECT_EQ(ram.scroll.position, 0);
  // The RAM spans 0x2000 to 0x27FF, so its last word is 0x7FF / 2 = 0x3FF words from position 0.
  EXPECT_EQ(ram.scroll.maximum, 0x7FF / 2);
  EXPECT_EQ(ram.scroll.largeChange, 9);  // nine one-word rows

  // Down moves one word; scrolling in the RAM counts from 0x2000.
  DebugKeyDown(r.s, r.m, kListPanel, PanelKey::Down, ram.scroll, u"", kListGrid);
  EXPECT_EQ(r.s.ListAddress, 0x2002);
  // 0x10 words from 0x2000 is 0x2000 + 0x20 = 0x2020.
  DebugScroll(r.s, kListPanel, 0x10);
  EXPECT_EQ(r.s.ListAddress, 0x2020);

  DebugRig octal(8);
  // In octal, 0001375 is bne with offset -3 words: from 020006 that is 020000, and addresses show
  // six octal digits.
  octal.Poke(0x2000, {0016501, 0000010, 0001375});
  ListGoto(octal.s, octal.m, 0x2000);
  EXPECT_EQ(octal.Rows(kListPanel, {2, 34}),
            (std::vector<std::string>{"020000: mov   000010(r5),r1", "020004: bne   020000"}));
  DebugRig decimal(10);
  ListGoto(decimal.s, decimal.m, 0x2000);
  // 0x2000 is 8192, padded to five decimal digits.
  EXPECT_EQ(decimal.Rows(kListPanel, {1, 34})[0].substr(0, 6), "08192:");
}

TEST(ZirnaDebugList, GotoKeepsToTheRomOrTheRam) {
  DebugRig r;
  // Odd addresses round down to even; anything outside the ROM (0 to 0x1FFF) and the RAM (0x2000
  // to 0x27FF), including 0x12000 beyond 16 bits, lands on 0.
  const std::pair<std::uint32_t, std::uint16_t> cases[] = {
      {0x1235, 0x1234}, {0x0000, 0x0000}, {0x1FFF, 0x1FFE}, {0x2001, 0x2000}, {0x27FE, 0x27FE},
      {0x2800, 0x0000}, {0xE000, 0x0000}, {0xFFFE, 0x0000}, {0x12000, 0x0000},
  };
  for (const auto& [typed, want] : cases) {
    ListGoto(r.s, r.m, typed);
    EXPECT_EQ(r.s.ListAddress, want) << std::hex << typed;
    // ListFirst and ListLast bound the list to whichever region the address fell in.
    const bool ram = IsRamAddress(r.m, want);
    EXPECT_EQ(r.s.ListFirst, ram ? 0x2000 : 0) << std::hex << typed;
    EXPECT_EQ(r.s.ListLast, ram ? 0x27FF : 0x1FFF) << std::hex << typed;
  }
}

TEST(ZirnaDebugList, ClicksOpenTheAddressOrTheLineOfTheRowClicked) {
  DebugRig r;
  r.Poke(0x27F8, {0012700, 0000100, 0010001, 0010001});
  ListGoto(r.s, r.m, 0x27F8);
  // Columns 0 to 3 hold the address, 4 and 5 miss, and 6 to 33 are the line field 28 wide; row 1
  // targets 0x27FC because the mov #100,r0 on row 0 takes two words, and row 3 would be 0x2800.
  struct Case { int x, y, mode; std::uint32_t target; int column, width; } cases[] = {
      {0, 0, kEditListAddress, 0, 0, 4}, {3, 0, kEditListAddress, 0, 0, 4}, {4, 0, kEditNone, 0, 0, 0},
      {5, 1, kEditNone, 0, 0, 0},        {6, 0, kEditListLine, 0x27F8, 6, 28}, {20, 1, kEditListLine, 0x27FC, 6, 28},
      {33, 2, kEditListLine, 0x27FE, 6, 28}, {34, 1, kEditNone, 0, 0, 0},
      {10, 3, kEditNone, 0, 0, 0},  // past the RAM's end
  };
  for (const auto& c : cases) {
    // Reset before each click so a miss shows 0 rather than the previous click's target.
    r.s.EditTarget = 0;
    r.Click(kListPanel, c.x, c.y, kListGrid);
    EXPECT_EQ(r.s.EditMode, c.mode) << c.x << "," << c.y;
    EXPECT_EQ(r.s.EditTarget, c.target) << c.x << "," << c.y;
    EXPECT_EQ(r.Editor(kListPanel).column, c.column) << c.x << "," << c.y;
    EXPECT_EQ(r.Editor(kListPanel).width, c.width) << c.x << "," << c.y;
    // Every click on the list, hit or miss, turns its caption blue.
    EXPECT_TRUE(r.s.blueCaption[kListPanel]);
  }
  r.Click(kListPanel, 0, 0, kListGrid);
  // 1001 rounds down to 0x1000, and the list's window moves to the ROM.
  r.Enter(kListPanel, u"1001");
  EXPECT_EQ(r.s.ListAddress, 0x1000);
  EXPECT_EQ(r.s.ListLast, 0x1FFF);
}

TEST(ZirnaDebugList, EnterPatchesTheRomOrLeavesTheCaretAtTheError) {
  DebugRig r;
  ListGoto(r.s, r.m, 0x1000);
  r.Click(kListPanel, 6, 0, kListGrid);
  // The caret lands on the ';' at index 10; the rejected line leaves the editor open and memory
  // unchanged.
  const common::EnterOutcome bad = r.Enter(kListPanel, u"mov r0,r1 ; note");
  EXPECT_TRUE(bad.rejected);
  EXPECT_EQ(bad.caret, 10);
  EXPECT_EQ(r.s.EditMode, kEditListLine);
  EXPECT_EQ(r.Peek(0x1000), 0);

  // An accepted line writes both words of the instruction into the ROM and closes the editor.
  EXPECT_FALSE(r.Enter(kListPanel, u"mov #40,r0").rejected);
  EXPECT_EQ(r.s.EditMode, kEditNone);
  EXPECT_EQ(r.Peek(0x1000), 0012700);
  EXPECT_EQ(r.Peek(0x1002), 0000100);
  EXPECT_EQ(r.Rows(kListPanel, {1, 34})[0], "1000: mov   #40,r0");

  // Relative operands count from the line's own address.
  ListGoto(r.s, r.m, 0x2000);
  r.Click(kListPanel, 6, 0, kListGrid);
  // The offset is 0x200C minus the word after the operand, 0x2004, which is 8, stored as octal
  // 0000010.
  r.Enter(kListPanel, u"mov 200C,r1");
  EXPECT_EQ(r.Peek(0x2002), 0000010);
}

TEST(ZirnaDebugList, StoresReachPort104ButNotTheZeroWordOrPastTheRam) {
  DebugRig r;
  // A store to 0x0104 goes to Port104 instead of memory.
  r.m.Port104 = 0x0C00;
  ListGoto(r.s, r.m, 0x0104);
  r.Click(kListPanel, 6, 0, kListGrid);
  r.Enter(kListPanel, u".word 500");
  EXPECT_EQ(r.m.Port104, 0x0500);

  ListGoto(r.s, r.m, 0x0102);
  r.Click(kListPanel, 6, 0, kListGrid);
  r.Enter(kListPanel, u".word 1234");
  EXPECT_EQ(r.m.ZeroWord, 0);
  r.m.EffAddr = 0x0106;
  EXPECT_EQ(ReadWord(MemReadPtr(r.m)), 0);

  ListGoto(r.s, r.m, 0x27FE);
  r.Click(kListPanel, 6, 0, kListGrid);
  // This mov takes three words; only the first fits at 0x27FE, and the two that would fall at
  // 0x2800 and 0x2802 are not stored.
  r.Enter(kListPanel, u"mov #1,@#2");
  EXPECT_EQ(r.Peek(0x27FE), 0012737);
  EXPECT_EQ(r.Peek(0x2800), 0);
  EXPECT_EQ(r.Peek(0x2802), 0);
}

// ---------------------------------------------------------------------------
// Registers panel.

TEST(ZirnaDebugRegisters, RowsShowRegistersPswAndFlagLetters) {
  DebugRig r;
  // 0x0115 is the halt bit 0x100 plus T 0x10, Z 4 and C 1; the flag row prints T N Z V C as
  // letters or dashes.
  r.m.Regs = {0x1234, 1, 2, 3, 4, 5, 0x2700, 0x2000};
  r.m.PSW = kHaltModeBit | kFlagT | kFlagZ | kFlagC;
  EXPECT_EQ(r.Rows(kRegPanel, {10, 10}),
            (std::vector<std::string>{"R0: 1234", "R1: 0001", "R2: 0002", "R3: 0003", "R4: 0004", "R5: 0005",
                                      "SP: 2700", "PC: 2000", "PSW:0115", "T-Z-C"}));
  const common::PanelView v = DebugPaint(r.s, r.m, kRegPanel, kRegGrid);
  EXPECT_EQ(common::ComposeRows(v, 9)[8], "T-Z-C");
  // The panel has ten lines in nine rows, so it scrolls by one. The flag row stays last, and a
  // scroll of one brings the PSW into row 7.
  EXPECT_EQ(v.scroll.maximum, 1);
  EXPECT_EQ(v.scroll.largeChange, 8);
  DebugScroll(r.s, kRegPanel, 1);
  EXPECT_EQ(r.Rows(kRegPanel, kRegGrid)[7], "PSW:0115");

  DebugRig octal(8);
  octal.m.Regs[0] = 011064;
  octal.m.PSW = kFlagN | kFlagV;
  // Registers use six digits in octal; N|V gives -N-V-.
  EXPECT_EQ(octal.Rows(kRegPanel, {10, 10})[0], "R0: 011064");
  EXPECT_EQ(octal.Rows(kRegPanel, {10, 10})[9], "-N-V-");
}

TEST(ZirnaDebugRegisters, ClicksAndEnterKeepSpAndPcEven) {
  DebugRig r;
  // Column 3 is the space after the name, column 8 is past the four digits at 4 to 7, and rows 8
  // and 9 of the nine-row grid are the flags and nothing.
  const std::pair<int, int> misses[] = {{3, 0}, {8, 0}, {4, 8}, {4, 9}};  // name, past the digits, flag row, below
  for (const auto& [x, y] : misses) {
    r.Click(kRegPanel, x, y, kRegGrid);
    EXPECT_EQ(r.s.EditMode, kEditNone) << x << "," << y;
  }
  // SP 2701 and PC 1235 are made even, PSW 0100 is typed into halt mode, and empty text on R0
  // stores 0 over 0x5555.
  struct Case { int row; const char16_t* text; } cases[] = {
      {3, u"FFFF"}, {6, u"2701"}, {7, u"1235"}, {8, u"0100"}, {0, u""},
  };
  r.m.Regs[0] = 0x5555;
  for (const auto& c : cases) {
    r.Click(kRegPanel, 7, c.row, {10, 10});
    ASSERT_EQ(r.s.EditMode, kEditRegister);
    EXPECT_EQ(r.Editor(kRegPanel).column, 4);
    EXPECT_EQ(r.Editor(kRegPanel).width, 4);
    r.Enter(kRegPanel, c.text);
  }
  EXPECT_EQ(r.m.Regs[3], 0xFFFF);
  EXPECT_EQ(r.m.Regs[kSP], 0x2700);
  EXPECT_EQ(r.m.Regs[kPC], 0x1234);
  EXPECT_EQ(r.m.PSW, kHaltModeBit);  // typed into halt mode
  EXPECT_EQ(r.m.Regs[0], 0);
}

TEST(ZirnaDebugRegisters, SingleStepIntoHaltModeAndOutAgain) {
  DebugRig r;
  // The halt vector starts at 0x1000 with PSW 0, and the word there shows as go.
  r.Vector(kHaltVector, 0x1000, 0x0000);
  r.Poke(0x1000, {0000010});  // go
  r.Code({0005200, 0005200});  // inc r0; inc r0
  DebugShow(r.s, r.m, r.rc);
  r.m.HaltRequest = true;  // the halt key
  // With HaltRequest set, one step enters halt mode: the list follows PC into the ROM, the PSW
  // shows the halt bit, and focus moves to the step panel.
  StepClick(r.s, r.m);
  EXPECT_EQ(r.m.Regs[kPC], 0x1000);
  EXPECT_EQ(r.s.ListAddress, 0x1000);
  EXPECT_EQ(r.s.ListLast, 0x1FFF);
  EXPECT_EQ(r.Rows(kRegPanel, {10, 10})[8], "PSW:0100");
  EXPECT_EQ(r.Rows(kListPanel, {1, 34})[0], "1000: go");
  EXPECT_EQ(r.s.focus, kStepPanel);

  StepClick(r.s, r.m);  // go: back to the program, out of halt mode
  EXPECT_EQ(r.m.Regs[kPC], test::kCode);
  EXPECT_EQ(r.s.ListAddress, test::kCode);
  EXPECT_EQ(r.Rows(kRegPanel, {10, 10})[8], "PSW:0000");
  // The third step runs only the first inc r0 and then sets StopFlag.
  StepClick(r.s, r.m);
  EXPECT_EQ(r.m.Regs[0], 1);
  EXPECT_TRUE(r.rc.StopFlag);
}

// ---------------------------------------------------------------------------
// Binary Editor panel.

TEST(ZirnaDebugBinary, RowsByBytesAndByWords) {
  DebugRig r;
  // The character column prints 0x20 to 0x7E as they are and every other byte as a dot.
  const std::uint8_t bytes[16] = {'H', 'i', 0x1F, 0x7F, ' ', '~', 0, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  for (int i = 0; i < 16; ++i) r.m.Memory[0x2000 + i] = bytes[i];
  const common::PanelView v = DebugPaint(r.s, r.m, kBinPanel, kBinGrid);
  EXPECT_EQ(common::ComposeRows(v, 1)[0], "2000: 48 69 1F 7F 20 7E 00 FF 61 62 63 64 65 66 67 68 Hi.. ~..abcdefgh");
  // 0x800 bytes in rows of 16 make 128 rows, less one screen of nine: 119.
  EXPECT_EQ(v.scroll.maximum, 0x800 / 16 - 9);

  BinUnitClick(r.s, 2);
  EXPECT_TRUE(r.s.blueCaption[kBinPanel]);
  // Words are little-endian: 'H' 0x48 at 0x2000 and 'i' 0x69 give 6948.
  EXPECT_EQ(r.Rows(kBinPanel, kBinGrid)[0], "2000: 6948  7F1F  7E20  FF00  6261  6463  6665  6867  Hi.. ~..abcdefgh");

  DebugRig octal(8);
  // Byte 0x2001 = 0xFF shows as 377, and the word at 0x2000 is 0xFF00, which is 177400.
  octal.m.Memory[0x2001] = 0xFF;
  EXPECT_EQ(octal.Rows(kBinPanel, {1, 88})[0].substr(0, 22), "020000: 000 377 000 00");
  EXPECT_EQ(octal.Rows(kBinPanel, {1, 88})[0].substr(72), "................");
  BinUnitClick(octal.s, 2);
  EXPECT_EQ(octal.Rows(kBinPanel, {1, 88})[0].substr(0, 24), "020000: 177400  000000  ");

  // The last RAM row is the last row shown.
  DebugScroll(r.s, kBinPanel, 0x7F);
  // 0x2000 + 0x7F * 16 = 0x27F0, the last RAM row.
  EXPECT_EQ(r.s.BinAddress, 0x27F0);
  EXPECT_EQ(r.Rows(kBinPanel, kBinGrid)[0].substr(0, 5), "27F0:");
  EXPECT_EQ(r.Rows(kBinPanel, kBinGrid)[1], "");
}

TEST(ZirnaDebugBinary, ClicksFindValuesWordsAndCharacters) {
  // After scrolling 0x7E, rows 0 and 1 start at 0x27E0 and 0x27F0. Byte k sits at column 6 + 3k,
  // width 2, a word at 6 + 6k, width 4, and a character at 54 + k. The address field exists only
  // on row 0.
  struct Case { int unit, x, y, mode; std::uint32_t target; int column, width; } cases[] = {
      {1, 0, 0, kEditBinAddress, 0, 0, 4},    {1, 3, 1, kEditNone, 0, 0, 0},
      {1, 6, 0, kEditBinValue, 0x27E0, 6, 2}, {1, 7, 1, kEditBinValue, 0x27F0, 6, 2},
      {1, 8, 0, kEditNone, 0, 0, 0},          {1, 9, 0, kEditBinValue, 0x27E1, 9, 2},
      {1, 52, 0, kEditBinValue, 0x27EF, 51, 2}, {1, 53, 0, kEditNone, 0, 0, 0},
      {2, 6, 0, kEditBinValue, 0x27E0, 6, 4}, {2, 9, 1, kEditBinValue, 0x27F0, 6, 4},
      {2, 10, 0, kEditNone, 0, 0, 0},         {2, 11, 0, kEditNone, 0, 0, 0},  // between two words
      {2, 12, 0, kEditBinValue, 0x27E2, 12, 4}, {2, 51, 1, kEditBinValue, 0x27FE, 48, 4},
      {2, 54, 0, kEditBinChar, 0x27E0, 54, 1}, {1, 69, 1, kEditBinChar, 0x27FF, 69, 1},
      {1, 70, 0, kEditNone, 0, 0, 0},         {1, 6, 2, kEditNone, 0, 0, 0},  // past the RAM
      {2, 60, 2, kEditNone, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // A fresh rig per case, so unit and scroll start the same.
    DebugRig r;
    BinUnitClick(r.s, c.unit);
    DebugScroll(r.s, kBinPanel, 0x7E);
    r.Click(kBinPanel, c.x, c.y, kBinGrid);
    EXPECT_EQ(r.s.EditMode, c.mode) << c.unit << ": " << c.x << "," << c.y;
    if (c.mode == kEditBinValue || c.mode == kEditBinChar) {
      EXPECT_EQ(r.s.EditTarget, c.target) << c.unit << ": " << c.x << "," << c.y;
      // Value fields upper-case what is typed; the character field does not.
      EXPECT_EQ(r.Editor(kBinPanel).upperCase, c.mode == kEditBinValue);
    }
    EXPECT_EQ(r.Editor(kBinPanel).column, c.column) << c.unit << ": " << c.x << "," << c.y;
    EXPECT_EQ(r.Editor(kBinPanel).width, c.width) << c.unit << ": " << c.x << "," << c.y;
  }
}

TEST(ZirnaDebugBinary, EnterStoresBytesWordsCharactersAndMovesOnlyWithinTheRam) {
  DebugRig r;
  // Column 9 is byte 1 and row 1 is 0x2010, so the byte goes to 0x2011.
  r.Click(kBinPanel, 9, 1, kBinGrid);
  r.Enter(kBinPanel, u"7F");
  EXPECT_EQ(r.m.Memory[0x2011], 0x7F);
  BinUnitClick(r.s, 2);
  r.Click(kBinPanel, 12, 0, kBinGrid);
  r.Enter(kBinPanel, u"BEEF");
  EXPECT_EQ(r.Peek(0x2002), 0xBEEF);
  // Column 55 is character 1, at 0x2001; an empty Enter then keeps the byte and closes the editor.
  r.Click(kBinPanel, 55, 0, kBinGrid);
  r.Enter(kBinPanel, u"Z");
  EXPECT_EQ(r.m.Memory[0x2001], 'Z');
  r.Click(kBinPanel, 55, 0, kBinGrid);
  r.Enter(kBinPanel, u"");
  EXPECT_EQ(r.m.Memory[0x2001], 'Z');
  EXPECT_EQ(r.s.EditMode, kEditNone);

  // 0x2345 rounds down to its row, 0x2340. After 0x2760, the other three all end at 0x2760 too.
  const std::pair<const char16_t*, std::uint16_t> moves[] = {
      {u"2345", 0x2340}, {u"2760", 0x2760}, {u"2770", 0x2760}, {u"1000", 0x2760}, {u"FFF0", 0x2760},
  };
  for (const auto& [typed, want] : moves) {
    r.Click(kBinPanel, 0, 0, kBinGrid);
    r.Enter(kBinPanel, typed, kBinGrid);
    EXPECT_EQ(r.s.BinAddress, want) << std::u16string_view(typed).size();
  }
}

// ---------------------------------------------------------------------------
// Typing filters and the run control.

std::u16string Type(const DebugState& s, int panel, std::u16string_view keys) {
  // TypeKeys asks DebugFilter before each key, so the filter follows the editor the last click
  // opened.
  return common::test::TypeKeys(keys, [&] { return DebugFilter(s, panel); });
}

TEST(ZirnaDebugFilters, FieldsTakeDigitsOfTheRadix) {
  DebugRig hex;
  // The breakpoint field drops the non-hex G, the trace field drops A, and the register field
  // upper-cases.
  EXPECT_EQ(Type(hex.s, kBpPanel, u"12G4"), u"124");
  EXPECT_EQ(Type(hex.s, kTracePanel, u"A5"), u"5");
  EXPECT_EQ(Type(hex.s, kRegPanel, u"ab"), u"AB");
  DebugRig octal(8);
  // Octal fields drop 8 and 9; the list's line field at column 10 passes assembly text as it is.
  EXPECT_EQ(Type(octal.s, kBpPanel, u"1289"), u"12");
  octal.Click(kListPanel, 0, 0, kListGrid);
  EXPECT_EQ(Type(octal.s, kListPanel, u"2a7"), u"27");
  octal.Click(kListPanel, 10, 0, kListGrid);
  EXPECT_EQ(Type(octal.s, kListPanel, u"mov r0,r1"), u"mov r0,r1");
  octal.Click(kBinPanel, 75, 0, {9, 88});
  EXPECT_EQ(Type(octal.s, kBinPanel, u"9"), u"9");  // a character field
}

// Runs ticks until the loop stops for the debugger (at most limit ticks).
bool RunUntilStop(DebugRig& r, int limit) {
  // The third argument is the tick's step budget; this returns true at the first tick that stops
  // for the debugger.
  for (int i = 0; i < limit; ++i)
    if (common::StopsForDebugger(RunTick(r.m, r.rc, 100))) return true;
  return false;
}

TEST(ZirnaDebugRun, StepCountAndBreakpoints) {
  DebugRig r;
  // 0000771 is br -7 words, from the word after it back to the first inc.
  r.Code({0005200, 0005200, 0005200, 0005200, 0005200, 0005200, 0000771});  // inc r0 six times; br back
  DebugShow(r.s, r.m, r.rc);
  // While the window is shown, a tick stops at once and runs nothing.
  EXPECT_EQ(RunTick(r.m, r.rc, 100), TickEnd::Stopped);
  EXPECT_EQ(r.m.Regs[0], 0);  // stopped

  // A count of 0 is rejected and 5 is accepted.
  EXPECT_FALSE(TraceClick(r.s, r.rc, u"0"));
  ASSERT_TRUE(TraceClick(r.s, r.rc, u"5"));
  DebugHide(r.s, r.rc);
  // The first thirty ticks after hiding report Skipped; the next one runs the five steps.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(RunTick(r.m, r.rc, 100), TickEnd::Skipped);
  EXPECT_TRUE(RunUntilStop(r, 1));
  EXPECT_EQ(r.m.Regs[0], 5);
  // Five incs of two bytes each leave PC 10 bytes on.
  EXPECT_EQ(r.m.Regs[kPC], test::kCode + 10);

  DebugShow(r.s, r.m, r.rc);
  // Setting a breakpoint clears the step count to -1.
  BpClick(r.s, r.rc, u"2004");
  EXPECT_EQ(r.rc.BreakAddress, 0x2004);
  EXPECT_EQ(r.rc.TraceCount, -1);
  DebugHide(r.s, r.rc);
  EXPECT_TRUE(RunUntilStop(r, 40));
  EXPECT_EQ(r.m.Regs[kPC], 0x2004);
  // From kCode + 10, the loop runs inc (6), br, then inc (7) and inc (8) before reaching 0x2004.
  EXPECT_EQ(r.m.Regs[0], 8);  // round the loop once more

  // An address beyond 16 bits never matches.
  DebugShow(r.s, r.m, r.rc);
  // 0x12004 cannot equal a 16-bit PC, so forty ticks pass without a stop while R0 keeps rising.
  BpClick(r.s, r.rc, u"12004");
  DebugHide(r.s, r.rc);
  EXPECT_FALSE(RunUntilStop(r, 40));
  EXPECT_GT(r.m.Regs[0], 8);
}

}  // namespace
}  // namespace zirna
