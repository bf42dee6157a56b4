// The panels of the debugger window without a window: rows, clicks, Enter,
// digit filtering and the run control, on a machine of our own code.
#include "kelvo/debug/Debug.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kelvo/debug/Asem.h"
#include "kelvo/core/RunSlice.h"
#include "common/tests/debug_typing.h"
#include "kelvo_test_rig.h"

namespace kelvo {
namespace {

using common::GridSize;
using common::PanelKey;
using test::Peek;
using test::Poke;
using test::PokeBytes;
using test::PokeWide;

// GridSize takes rows first, then columns: nine rows of 33 cells.
constexpr GridSize kListGrid{9, 33};  // 265 x 137 pixels in 8 x 15 cells
constexpr GridSize kRegGrid{9, 12};
// Two rows: registers $00..$15 and $16..$31.
constexpr GridSize kMainGrid{2, 71};
// 71 columns: a five-digit address and ": " (columns 0-6), 16 bytes of three columns each (7-54),
// then 16 characters (55-70).
constexpr GridSize kBinGrid{9, 71};
// A one-byte instruction that the listing shows as "nop".
constexpr std::uint8_t kNop = 0xF8;

// Owns a machine and a debugger state made by DebugCreate. owned is declared before m, so the
// reference binds to an existing machine.
struct DebugRig {
  std::unique_ptr<Machine> owned = std::make_unique<Machine>();
  Machine& m = *owned;
  DebugState s;
  DebugRig() { DebugCreate(s); }

  // Paints the panel and composes its texts into grid.rows strings. Rows with nothing drawn come
  // back empty.
  std::vector<std::string> Rows(int panel, GridSize grid) {
    return common::ComposeRows(DebugPaint(s, m, panel, grid), grid.rows);
  }
  // x and y are cell column and row, not pixels.
  void Click(int panel, int x, int y, GridSize grid) { DebugMouseDown(s, m, panel, x, y, grid); }
  common::EnterOutcome Enter(int panel, std::u16string_view text) { return DebugEnter(s, m, panel, text); }
  // The editor slots are indexed by panel number.
  const common::EditorSlot& Editor(int panel) const { return s.editors[static_cast<std::size_t>(panel)]; }
};

// ---------------------------------------------------------------------------
// Disassembly panel.

TEST(DebugList, RowsStopAtTheRegionEndAndTheBarCountsAddresses) {
  DebugRig r;
  // The region ends at 0xFFFF, so only three rows have instructions and the other six are empty.
  PokeBytes(r.m, 0xFFFC, {0x02, 0x05, kNop, kNop});  // ld $5,$sx; nop; nop
  ListGoto(r.s, 0xFFFC);
  const common::PanelView v = DebugPaint(r.s, r.m, kListPanel, kListGrid);
  EXPECT_EQ(common::ComposeRows(v, kListGrid.rows),
            (std::vector<std::string>{"0FFFC: ld    $5,$sx", "0FFFE: nop", "0FFFF: nop", "", "", "", "", "", ""}));
  // The bar counts addresses from the region's start at 0x0C00, so 0xFFFC sits at 0xF3FC. The
  // maximum is the region's 0xF400 addresses less the nine rows.
  EXPECT_EQ(v.scroll.position, 0xFFFC - 0x0C00);
  EXPECT_EQ(v.scroll.maximum, 0x10000 - 0x0C00 - 9);
  EXPECT_EQ(v.scroll.largeChange, 0);  // the page reaches past the region: the bar keeps its own

  // Inside the region the page is as many addresses as its rows took.
  PokeBytes(r.m, 0x1000, {0x02, 0x65, 0x07, 0x02, 0x05});  // ld $5,$7; ld $5,$sx; then 0xFF bytes
  ListGoto(r.s, 0x1000);
  const common::PanelView mid = DebugPaint(r.s, r.m, kListPanel, kListGrid);
  EXPECT_EQ(common::ComposeRows(mid, 2), (std::vector<std::string>{"01000: ld    $5,$7", "01003: ld    $5,$sx"}));
  // The three-byte and two-byte instructions take 5 addresses, and the seven rows after them take
  // one each: 12 in all.
  EXPECT_EQ(mid.scroll.largeChange, 5 + 7);  // two instructions, then seven one-byte rows

  // Down moves the start by one address, into the middle of the instruction.
  DebugKeyDown(r.s, r.m, kListPanel, PanelKey::Down, mid.scroll, u"", kListGrid);
  // Down steps by one address, not by one instruction, so the view may start mid-instruction.
  EXPECT_EQ(r.s.ListAddress, 0x1001u);
}

TEST(DebugList, RowsInTheWideRegionAdvanceByWords) {
  DebugRig r;
  // Each wide-region address holds two bytes. The three-byte jump uses addresses 0x0400 and
  // 0x0401, so the nop is listed at 0x0402.
  PokeWide(r.m, 0x0400, {0x37, 0x34, 0x99, 0x12, kNop, 0x00, 0x02, 0x05});
  ListGoto(r.s, 0x0400);
  EXPECT_EQ(r.Rows(kListPanel, {3, 33}),
            (std::vector<std::string>{"00400: jp    &H1234", "00402: nop", "00403: ld    $5,$sx"}));
  // Near the wide region's end the listing stops at 0x00C00.
  ListGoto(r.s, 0x0BFE);
  // Only two addresses remain before 0x00C00, so the third row is empty.
  EXPECT_EQ(r.Rows(kListPanel, {4, 33})[2], "");
}

TEST(DebugList, TheRowWalkBorrowsTheFetchAndGivesItBack) {
  DebugRig r;
  Cpu& c = r.m.cpu;
  c.PC = 0x4321;
  c.UA = 0x55;
  c.CodeBank = 0x66;
  c.IB = 0;  // no common area
  PokeBytes(r.m, 0x21000, {0x02, 0x05});  // bank 2
  PokeBytes(r.m, 0x01000, {kNop});        // bank 0
  ListGoto(r.s, 0x21000);
  EXPECT_EQ(r.Rows(kListPanel, {1, 33})[0], "21000: ld    $5,$sx");
  // Painting decodes through the processor's fetch, and afterwards PC, UA and CodeBank are as they
  // were.
  EXPECT_EQ(c.PC, 0x4321);
  EXPECT_EQ(c.UA, 0x55);
  EXPECT_EQ(c.CodeBank, 0x66);

  // Inside an interrupt service the processor fetches from bank 0, and so
  // does the panel.
  c.InService = 0x08;
  // Same address, now read from bank 0, where 0x1000 holds the nop.
  EXPECT_EQ(r.Rows(kListPanel, {1, 33})[0], "21000: nop");
}

TEST(DebugList, ShowStopsTheMachineAndStartsTheViewAtPc) {
  DebugRig r;
  common::SetStepCount(r.m.run, 3);
  common::SetBreakpoint(r.m.run, 0x100);
  r.m.cpu.CodeBank = 2;
  r.m.cpu.PC = 0x1234;
  r.s.EditMode = kEditRegister;
  DebugShow(r.s, r.m);
  EXPECT_TRUE(r.m.run.StopFlag);
  EXPECT_EQ(r.m.run.TraceCount, -1);
  EXPECT_EQ(r.m.run.BreakAddress, -1);
  // CodeBank 2 and PC 0x1234 give the 20-bit address 0x21234.
  EXPECT_EQ(r.s.ListAddress, 0x21234u);
  EXPECT_EQ(r.s.ListRegion, 3);
  EXPECT_EQ(r.s.focus, kListPanel);
  EXPECT_TRUE(r.s.blueCaption[kListPanel]);
  EXPECT_EQ(r.s.EditMode, kEditNone);

  // A PC outside every region shows region 0 from its start.
  r.m.cpu.CodeBank = 1;
  r.m.cpu.PC = 0x0100;
  DebugShow(r.s, r.m);
  // Bank 1 at 0x0100 lies in no region, so the view falls back to region 0 at address 0.
  EXPECT_EQ(r.s.ListAddress, 0u);
  EXPECT_EQ(r.s.ListRegion, 0);

  DebugHide(r.s, r.m);
  EXPECT_FALSE(r.m.run.StopFlag);
  // Hide releases the machine but skips 30 ticks first; the run test relies on this when PC stays
  // put for its first 30 ticks.
  EXPECT_EQ(r.m.run.SkipTicks, 30);
}

TEST(DebugList, ClicksOpenTheAddressOrTheLineOfTheRowClicked) {
  DebugRig r;
  PokeBytes(r.m, 0xFFFC, {0x02, 0x05, kNop, kNop});
  ListGoto(r.s, 0xFFFC);
  // Columns 0-4 are the address field (width 5). Columns 5 and 6 open nothing. Columns 7-32 are
  // the line field, width 26 = 33 - 7, targeting the address of the clicked row. Row 3 lies past
  // the region's last instruction.
  struct Case { int x, y, mode; std::uint32_t target; int column, width; } cases[] = {
      {0, 0, kEditListAddress, 0, 0, 5}, {4, 0, kEditListAddress, 0, 0, 5},
      {5, 0, kEditNone, 0, 0, 0},        {6, 2, kEditNone, 0, 0, 0},
      {7, 0, kEditListLine, 0xFFFC, 7, 26}, {20, 1, kEditListLine, 0xFFFE, 7, 26},
      {32, 2, kEditListLine, 0xFFFF, 7, 26}, {33, 1, kEditNone, 0, 0, 0},
      {10, 3, kEditNone, 0, 0, 0},       // past the region's end
      {10, 9, kEditNone, 0, 0, 0},       // below the panel
  };
  for (const auto& c : cases) {
    // Reset each case, so a target left by the previous click is not taken for a new one.
    r.s.EditTarget = 0;
    r.Click(kListPanel, c.x, c.y, kListGrid);
    EXPECT_EQ(r.s.EditMode, c.mode) << c.x << "," << c.y;
    EXPECT_EQ(r.s.EditTarget, c.target) << c.x << "," << c.y;
    EXPECT_EQ(r.Editor(kListPanel).column, c.column) << c.x << "," << c.y;
    EXPECT_EQ(r.Editor(kListPanel).width, c.width) << c.x << "," << c.y;
    // The editor's row is the clicked row only when a field opened; otherwise it stays 0.
    EXPECT_EQ(r.Editor(kListPanel).row, c.mode ? c.y : 0);
    if (c.mode != kEditNone) {
      // Only the hex address field is upper-cased; the line field keeps the typed case.
      EXPECT_EQ(r.Editor(kListPanel).upperCase, c.mode == kEditListAddress);
    }
    EXPECT_TRUE(r.s.blueCaption[kListPanel]);
  }
  // Enter in mode 1 moves the view.
  r.Click(kListPanel, 0, 0, kListGrid);
  r.Enter(kListPanel, u"20010");
  EXPECT_EQ(r.s.ListAddress, 0x20010u);
  // 0x20010 lies in region 3, the same region as 0x21234 above.
  EXPECT_EQ(r.s.ListRegion, 3);
  EXPECT_EQ(r.s.EditMode, kEditNone);
}

TEST(DebugList, EnterAssemblesIntoTheRomOrLeavesTheCaretAtTheError) {
  DebugRig r;
  PokeBytes(r.m, 0x1000, {kNop, kNop, kNop, kNop});
  ListGoto(r.s, 0x1000);
  r.Click(kListPanel, 7, 1, kListGrid);
  // The nops are one byte each, so row 1 is address 0x1001.
  ASSERT_EQ(r.s.EditTarget, 0x1001u);

  // A bad line: nothing is stored, the editor stays open at the error.
  const common::EnterOutcome bad = r.Enter(kListPanel, u"ld $5,$zz");
  EXPECT_TRUE(bad.rejected);
  // The caret is one before the assembler's errorPos, and the check below shows it lies past the
  // line's start.
  EXPECT_EQ(bad.caret, AsmLine("ld $5,$zz", 0x1001, false).errorPos - 1);
  EXPECT_GT(bad.caret, 0);
  EXPECT_EQ(r.s.EditMode, kEditListLine);
  EXPECT_EQ(Peek(r.m, 0x1001), kNop);

  // A good line lands in the read-only image through the read path.
  const std::uint32_t serial = r.Editor(kListPanel).serial;
  EXPECT_FALSE(r.Enter(kListPanel, u"ld $5,$7").rejected);
  EXPECT_EQ(r.s.EditMode, kEditNone);
  // An accepted line raises the editor's serial.
  EXPECT_GT(r.Editor(kListPanel).serial, serial);
  // The three-byte ld now fills 0x1001-0x1003 and is listed as one row.
  EXPECT_EQ(r.Rows(kListPanel, {2, 33}), (std::vector<std::string>{"01000: nop", "01001: ld    $5,$7"}));

  // Only the first 64 characters are read.
  r.Click(kListPanel, 7, 0, kListGrid);
  // "nop" plus 61 spaces is exactly 64 characters, so the trailing "junk" is never read and the
  // line is accepted.
  EXPECT_FALSE(r.Enter(kListPanel, u"nop" + std::u16string(61, u' ') + u"junk").rejected);
}

TEST(DebugList, EnterInTheWideRegionStoresWordsAndStoresOutsideTheRegionsVanish) {
  DebugRig r;
  ListGoto(r.s, 0x0400);
  r.Click(kListPanel, 7, 0, kListGrid);
  EXPECT_FALSE(r.Enter(kListPanel, u"jp &H1234").rejected);
  EXPECT_EQ(MemReadPtr(r.m, 0x0400)[0], 0x37);
  EXPECT_EQ(MemReadPtr(r.m, 0x0400)[1], 0x34);
  // The jump's third byte is in the second half of address 0x0401.
  EXPECT_EQ(MemReadPtr(r.m, 0x0401)[1], 0x12);
  EXPECT_EQ(r.Rows(kListPanel, {2, 33})[1], "00402: trp");  // 0xFFFF: untouched

  // A three-byte instruction on the last two addresses of bank 0: the third
  // byte falls on unmapped space, which still reads 0xFF afterwards.
  ListGoto(r.s, 0xFFFE);
  r.Click(kListPanel, 7, 0, kListGrid);
  EXPECT_FALSE(r.Enter(kListPanel, u"ld $5,$7").rejected);
  EXPECT_EQ(Peek(r.m, 0xFFFE), 0x02);
  EXPECT_EQ(Peek(r.m, 0xFFFF), 0x65);
  EXPECT_EQ(Peek(r.m, 0x10000), 0xFF);
  EXPECT_EQ(MemReadPtr(r.m, 0x10000)[1], 0xFF);

  // The same at the end of bank 2 does not reach the I/O registers.
  const std::uint8_t io0 = r.m.port.IoRead[0];
  ListGoto(r.s, 0x2FFFE);
  r.Click(kListPanel, 7, 0, kListGrid);
  EXPECT_FALSE(r.Enter(kListPanel, u"ld $5,$7").rejected);
  EXPECT_EQ(Peek(r.m, 0x2FFFF), 0x65);
  EXPECT_EQ(r.m.port.IoRead[0], io0);
}

// ---------------------------------------------------------------------------
// Registers panel.

TEST(DebugRegisters, RowsShowFlagsAndMaskedRegisters) {
  DebugRig r;
  Cpu& c = r.m.cpu;
  // F shows each flag by its set or clear name, here NZ and NLZ set with C and NUZ clear.
  c.F = kFlagNZ | kFlagNLZ;
  c.PC = 0x1234;
  c.SX = 0xFF;
  c.IE = 0xA5;
  const common::PanelView v = DebugPaint(r.s, r.m, kRegPanel, kRegGrid);
  const std::vector<std::string> rows = common::ComposeRows(v, kRegGrid.rows);
  EXPECT_EQ(rows[0], "F:NZNCNLZUZ");
  EXPECT_EQ(rows[1], "PC: 1234");
  // SX is shown masked to its low five bits: 0xFF appears as 1F.
  EXPECT_EQ(rows[7], "SX: 1F");
  EXPECT_EQ(rows[8], "SY: 00");
  std::vector<common::GridBackground> backgrounds;
  // Row 0 past the "F:" label holds the four flag texts, whose backgrounds alternate white and
  // silver.
  for (const auto& t : v.texts)
    if (t.row == 0 && t.column >= 2) backgrounds.push_back(t.background);
  using common::GridBackground;
  EXPECT_EQ(backgrounds, (std::vector<GridBackground>{GridBackground::White, GridBackground::Silver,
                                                       GridBackground::White, GridBackground::Silver}));
  // Row 0 holds the flags and the other eight rows scroll through the registers: a page of 8 and a
  // maximum of 5 give 13 register rows.
  EXPECT_EQ(v.scroll.maximum, 5);
  EXPECT_EQ(v.scroll.largeChange, 8);

  DebugScroll(r.s, kRegPanel, 5);
  // Scrolled by 5, the last row shows the thirteenth register, IE.
  EXPECT_EQ(r.Rows(kRegPanel, kRegGrid)[8], "IE: A5");
  EXPECT_TRUE(r.s.blueCaption[kRegPanel]);
}

TEST(DebugRegisters, ClicksOpenAValueOrToggleAFlag) {
  DebugRig r;
  // Row 1 (PC) has a four-digit field at columns 4-7; row 7 (SX) has two digits, so column 6 opens
  // nothing. On row 0, columns 2-3 toggle NZ, 4-5 C, 6-8 NLZ and 9-11 NUZ. Row 9 lies below the
  // grid.
  struct Case { int x, y, mode; std::uint8_t flip; int width; } cases[] = {
      {4, 1, kEditRegister, 0, 4},  {7, 1, kEditRegister, 0, 4},  {8, 1, kEditNone, 0, 0},
      {3, 1, kEditNone, 0, 0},      {5, 7, kEditRegister, 0, 2},  {6, 7, kEditNone, 0, 0},
      {0, 0, kEditNone, 0, 0},      {1, 0, kEditNone, 0, 0},      {2, 0, kEditFlag, kFlagNZ, 0},
      {3, 0, kEditFlag, kFlagNZ, 0}, {4, 0, kEditFlag, kFlagC, 0}, {5, 0, kEditFlag, kFlagC, 0},
      {6, 0, kEditFlag, kFlagNLZ, 0}, {8, 0, kEditFlag, kFlagNLZ, 0}, {9, 0, kEditFlag, kFlagNUZ, 0},
      {11, 0, kEditFlag, kFlagNUZ, 0}, {12, 0, kEditNone, 0, 0},   {4, 9, kEditNone, 0, 0},
  };
  for (const auto& c : cases) {
    // F is reset each case, so the XOR check sees only the toggle of this click.
    r.m.cpu.F = 0x5A;
    r.Click(kRegPanel, c.x, c.y, kRegGrid);
    EXPECT_EQ(r.s.EditMode, c.mode) << c.x << "," << c.y;
    EXPECT_EQ(r.m.cpu.F, 0x5A ^ c.flip) << c.x << "," << c.y;
    EXPECT_EQ(r.Editor(kRegPanel).width, c.width) << c.x << "," << c.y;
    if (c.mode == kEditRegister) {
      // At scroll 0 the register index is the row minus one, the flag row being row 0.
      EXPECT_EQ(r.s.EditTarget, static_cast<std::uint32_t>(c.y - 1));
      EXPECT_EQ(r.Editor(kRegPanel).column, 4);
      EXPECT_EQ(r.Editor(kRegPanel).row, c.y);
    }
  }
}

TEST(DebugRegisters, EnterStoresTheMaskedValueAndANewUaFetchesAtOnce) {
  DebugRig r;
  // A 14-row grid shows all 13 register rows at once: row 0 is PC, 6 SX, 9 UA and 3 IX. An empty
  // entry stores 0, as IX shows.
  struct Case { int row; const char16_t* text; } cases[] = {{0, u"BEEF"}, {6, u"FF"}, {9, u"23"}, {3, u""}};
  r.m.cpu.IX = 0x7777;
  for (const auto& c : cases) {
    r.Click(kRegPanel, 4, c.row + 1, {14, 12});
    ASSERT_EQ(r.s.EditMode, kEditRegister);
    r.Enter(kRegPanel, c.text);
    EXPECT_EQ(r.s.EditMode, kEditNone);
  }
  EXPECT_EQ(r.m.cpu.PC, 0xBEEF);
  // The entered FF is stored masked to 0x1F.
  EXPECT_EQ(r.m.cpu.SX, 0x1F);
  EXPECT_EQ(r.m.cpu.UA, 0x23);
  // Storing UA also sets CodeBank, so the next fetch uses the new bank.
  EXPECT_EQ(r.m.cpu.CodeBank, 0x23);
  EXPECT_EQ(r.m.cpu.IX, 0);
}

// ---------------------------------------------------------------------------
// Main Register File panel.

TEST(DebugMainFile, RowsInGroupsOfFourAndTheColumnArithmeticOfClicks) {
  DebugRig r;
  for (int i = 0; i < 32; ++i) r.m.cpu.R[i] = static_cast<std::uint8_t>(i * 3);
  EXPECT_EQ(r.Rows(kMainPanel, kMainGrid)[0],
            "$00..$15: 00 03 06 09  0C 0F 12 15  18 1B 1E 21  24 27 2A 2D");
  EXPECT_EQ(r.Rows(kMainPanel, kMainGrid)[1].substr(0, 12), "$16..$31: 30");

  // Column X -> register in the row (-1: no field there).
  const std::pair<int, int> columns[] = {{9, -1}, {10, 0}, {11, 0}, {12, -1}, {13, 1}, {19, 3}, {20, 3}, {21, -1},
                                         {22, -1}, {23, 4}, {24, 4}, {25, -1}, {36, 8}, {58, 15}, {59, 15}, {60, -1},
                                         {61, -1}};
  for (const auto& [x, b] : columns) {
    for (int y : {0, 1}) {
      r.Click(kMainPanel, x, y, kMainGrid);
      if (b < 0) {
        EXPECT_EQ(r.s.EditMode, kEditNone) << x;
        continue;
      }
      EXPECT_EQ(r.s.EditMode, kEditMainRegister) << x;
      EXPECT_EQ(r.s.EditTarget, static_cast<std::uint32_t>(16 * y + b)) << x;
      EXPECT_EQ(r.Editor(kMainPanel).column, 10 + 3 * b + b / 4) << x;
      EXPECT_EQ(r.Editor(kMainPanel).width, 2);
    }
  }
  // Row 2 of a three-row grid has no registers.
  r.Click(kMainPanel, 10, 2, {3, 71});  // no third row
  EXPECT_EQ(r.s.EditMode, kEditNone);

  // One row showing the upper half.
  DebugScroll(r.s, kMainPanel, 1);
  EXPECT_EQ(r.Rows(kMainPanel, {1, 71})[0].substr(0, 15), "$16..$31: 30 33");
  // Column 13 is the field of b = 1. The shown row is the upper half, so the target is 16 + 1 =
  // 17.
  r.Click(kMainPanel, 13, 0, {1, 71});
  EXPECT_EQ(r.s.EditTarget, 17u);
  r.Enter(kMainPanel, u"A5");
  EXPECT_EQ(r.m.cpu.R[17], 0xA5);
}

// ---------------------------------------------------------------------------
// Hex Editor panel.

TEST(DebugHexEditor, GotoKeepsToTheWritableRegion) {
  // Only region 2, 0x16000-0x1FFFF, is editable. An address inside it is rounded down to its
  // 16-byte row (0x17A3C to 0x17A30), and any other address goes to the region's start.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0x16005, 0x16000}, {0x1FFFF, 0x1FFF0}, {0x17A3C, 0x17A30},
      {0x00C00, 0x16000}, {0x12345, 0x16000}, {0x30000, 0x16000}, {0xFFFFF, 0x16000},
  };
  for (const auto& [typed, want] : cases) {
    DebugState s;
    DebugCreate(s);
    BinGoto(s, typed);
    EXPECT_EQ(s.BinAddress, want) << std::hex << typed;
    EXPECT_EQ(s.BinRegion, 2);
  }
}

TEST(DebugHexEditor, RowsShowBytesAndCharacters) {
  DebugRig r;
  const std::uint8_t bytes[16] = {'H', 'i', 0x1F, 0x7F, ' ', '~', 0, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  // Written straight into the image, so the panel reads exactly these bytes.
  for (int i = 0; i < 16; ++i) *MemWritePtr(r.m, 0x16000 + i) = bytes[i];
  const common::PanelView v = DebugPaint(r.s, r.m, kBinPanel, kBinGrid);
  EXPECT_EQ(common::ComposeRows(v, 1)[0],
            "16000: 48 69 1F 7F 20 7E 00 FF 61 62 63 64 65 66 67 68 Hi.. ~..abcdefgh");
  // The region's 0xA000 bytes make 0xA00 rows of 16, less the nine rows shown.
  EXPECT_EQ(v.scroll.maximum, 0xA000 / 16 - 9);
  // The last row of the region is the last one shown.
  BinGoto(r.s, 0x1FFF0);
  EXPECT_EQ(r.Rows(kBinPanel, kBinGrid)[1], "");
}

TEST(DebugHexEditor, ClicksOpenAddressByteOrCharacterFields) {
  DebugRig r;
  BinGoto(r.s, 0x1FFE0);
  // Byte k opens at columns 7+3k and 8+3k, so byte 15 starts at 52 and column 9 falls in a gap.
  // Character k is at column 55+k. The address field opens only on the top row, and row 2 lies
  // past 0x1FFFF.
  struct Case { int x, y, mode; std::uint32_t target; int column, width; } cases[] = {
      {0, 0, kEditBinAddress, 0, 0, 5},      {4, 0, kEditBinAddress, 0, 0, 5},
      {4, 1, kEditNone, 0, 0, 0},            {5, 0, kEditNone, 0, 0, 0},
      {7, 0, kEditBinByte, 0x1FFE0, 7, 2},   {8, 1, kEditBinByte, 0x1FFF0, 7, 2},
      {9, 0, kEditNone, 0, 0, 0},            {10, 0, kEditBinByte, 0x1FFE1, 10, 2},
      {53, 1, kEditBinByte, 0x1FFFF, 52, 2}, {54, 0, kEditNone, 0, 0, 0},
      {55, 0, kEditBinChar, 0x1FFE0, 55, 1}, {70, 1, kEditBinChar, 0x1FFFF, 70, 1},
      {71, 0, kEditNone, 0, 0, 0},           {7, 2, kEditNone, 0, 0, 0},  // past the region
      {60, 2, kEditNone, 0, 0, 0},
  };
  for (const auto& c : cases) {
    r.s.EditTarget = 0;
    r.Click(kBinPanel, c.x, c.y, kBinGrid);
    EXPECT_EQ(r.s.EditMode, c.mode) << c.x << "," << c.y;
    // The address field's target is not checked, since Enter there moves the view rather than
    // storing.
    if (c.mode != kEditNone && c.mode != kEditBinAddress) {
      EXPECT_EQ(r.s.EditTarget, c.target) << c.x << "," << c.y;
    }
    EXPECT_EQ(r.Editor(kBinPanel).column, c.column) << c.x << "," << c.y;
    EXPECT_EQ(r.Editor(kBinPanel).width, c.width) << c.x << "," << c.y;
    if (c.mode != kEditNone) {
      // Hex fields are upper-cased; the character field keeps the typed case.
      EXPECT_EQ(r.Editor(kBinPanel).upperCase, c.mode == kEditBinAddress || c.mode == kEditBinByte);
    }
  }
}

TEST(DebugHexEditor, EnterWritesThroughTheWritePath) {
  DebugRig r;
  // From 0x16000, row 2 column 10 is byte 1 of the third row: 0x16021.
  r.Click(kBinPanel, 10, 2, kBinGrid);
  r.Enter(kBinPanel, u"3C");
  EXPECT_EQ(Peek(r.m, 0x16021), 0x3C);
  r.Click(kBinPanel, 57, 0, kBinGrid);
  // Column 57 is character 2 on row 0 (0x16002). Only the first typed character is stored.
  r.Enter(kBinPanel, u"AB");
  EXPECT_EQ(Peek(r.m, 0x16002), 'A');
  r.Click(kBinPanel, 57, 0, kBinGrid);
  r.Enter(kBinPanel, u"");  // nothing to store
  EXPECT_EQ(Peek(r.m, 0x16002), 'A');
  EXPECT_EQ(r.s.EditMode, kEditNone);
  r.Click(kBinPanel, 2, 0, kBinGrid);
  // The typed address is rounded down to its row, 0x18000.
  r.Enter(kBinPanel, u"18004");
  EXPECT_EQ(r.s.BinAddress, 0x18000u);
}

// ---------------------------------------------------------------------------
// Typing filters and the run control.

std::u16string Type(const DebugState& s, int panel, std::u16string_view keys) {
  // Feeds each key through the filter that DebugFilter gives for the panel, and returns what the
  // field kept.
  return common::test::TypeKeys(keys, [&] { return DebugFilter(s, panel); });
}

TEST(DebugFilters, EachFieldTakesItsDigits) {
  DebugRig r;
  // The breakpoint field keeps hex digits, the step count keeps decimal ones, and the register
  // field upper-cases hex. The list and hex panels filter by the field the last click opened: the
  // line and character fields pass any text.
  EXPECT_EQ(Type(r.s, kBpPanel, u"12G4"), u"124");
  EXPECT_EQ(Type(r.s, kTracePanel, u"A5"), u"5");
  EXPECT_EQ(Type(r.s, kRegPanel, u"bz9"), u"B9");
  r.Click(kListPanel, 0, 0, kListGrid);
  EXPECT_EQ(Type(r.s, kListPanel, u"c1x0"), u"C10");
  r.Click(kListPanel, 8, 0, kListGrid);
  EXPECT_EQ(Type(r.s, kListPanel, u"ld $5,$7"), u"ld $5,$7");
  r.Click(kBinPanel, 7, 0, kBinGrid);
  EXPECT_EQ(Type(r.s, kBinPanel, u"fg"), u"F");
  r.Click(kBinPanel, 60, 0, kBinGrid);
  EXPECT_EQ(Type(r.s, kBinPanel, u"g"), u"g");
}

// A machine looping over 64 nops at 0x1000 of bank 0, shown in the
// debugger.
struct RunRig : DebugRig {
  // 64 one-byte nops at 0x1000-0x103F, then a jump back to 0x1000 at 0x1040.
  RunRig() {
    for (std::uint16_t a = 0x1000; a < 0x1040; ++a) Poke(m, a, kNop);
    PokeBytes(m, 0x1040, {0x37, 0x00, 0x10});  // jp &H1000
    m.cpu.PC = 0x1000;
    m.run.CyclesPerTick = 30;  // a few nops a tick
    // Shown in the debugger, so the machine starts stopped.
    DebugShow(s, m);
  }
  // Ticks until the slice stops for the debugger (at most limit ticks).
  TickEnd RunUntilStop(int limit) {
    // Returns at the first tick that ends on the step count or a breakpoint. After limit ticks it
    // returns Done.
    for (int i = 0; i < limit; ++i) {
      const TickEnd e = RunTick(m);
      if (e == TickEnd::StepCount || e == TickEnd::Breakpoint) return e;
    }
    return TickEnd::Done;
  }
};

TEST(DebugRun, SingleStepRunsOneStepAndTheViewFollows) {
  RunRig r;
  r.m.cpu.Halted = true;
  // A halted processor runs one idle step, so PC does not move.
  StepClick(r.s, r.m);  // a halted processor idles one step
  EXPECT_EQ(r.m.cpu.PC, 0x1000);
  r.m.cpu.Halted = false;
  StepClick(r.s, r.m);
  EXPECT_EQ(r.m.cpu.PC, 0x1001);
  EXPECT_EQ(r.s.ListAddress, 0x1001u);
  EXPECT_EQ(r.s.focus, kStepPanel);
  EXPECT_TRUE(r.s.blueCaption[kStepPanel]);
  EXPECT_TRUE(r.m.run.StopFlag);
  // StepClick leaves StopFlag set, so a tick runs nothing.
  EXPECT_EQ(RunTick(r.m), TickEnd::Stopped);  // still stopped
}

TEST(DebugRun, StepCountRunsExactlyThatManyStepsAfterTheSkippedTicks) {
  RunRig r;
  // An empty or zero count is refused and leaves TraceCount at -1.
  EXPECT_FALSE(TraceClick(r.s, r.m, u""));
  EXPECT_FALSE(TraceClick(r.s, r.m, u"0"));
  EXPECT_EQ(r.m.run.TraceCount, -1);
  common::SetBreakpoint(r.m.run, 0x1001);
  // An accepted count clears any breakpoint.
  ASSERT_TRUE(TraceClick(r.s, r.m, u"25"));
  EXPECT_EQ(r.m.run.BreakAddress, -1);
  DebugHide(r.s, r.m);
  // The 30 ticks skipped after Hide run no instruction.
  for (int i = 0; i < 30; ++i) RunTick(r.m);
  EXPECT_EQ(r.m.cpu.PC, 0x1000);
  EXPECT_EQ(r.RunUntilStop(10), TickEnd::StepCount);
  // Each nop is one byte, so 25 steps move PC from 0x1000 to 0x1019.
  EXPECT_EQ(r.m.cpu.PC, 0x1000 + 25);
  EXPECT_TRUE(r.m.run.StopFlag);
}

TEST(DebugRun, BreakpointStopsAtItsAddressUnlessItCanNeverMatch) {
  // "80001013" parses to a negative value, so, like -1, it sets no breakpoint test even though its
  // low bits name 0x1013.
  struct Case { const char16_t* typed; std::int32_t breakAddress; bool stops; } cases[] = {
      {u"1013", 0x1013, true},
      {u"", 0, false},                  // address 0: never reached here
      {u"12345", 0x12345, false},       // beyond 16 bits: never matches
      {u"FFFFFFFF", -1, false},         // negative: no breakpoint test
      {u"80001013", INT32_MIN + 0x1013, false},
  };
  for (const auto& c : cases) {
    RunRig r;
    BpClick(r.s, r.m, c.typed);
    EXPECT_EQ(r.m.run.BreakAddress, c.breakAddress);
    EXPECT_EQ(r.m.run.TraceCount, -1);
    EXPECT_TRUE(r.s.blueCaption[kBpPanel]);
    DebugHide(r.s, r.m);
    EXPECT_EQ(r.RunUntilStop(100), c.stops ? TickEnd::Breakpoint : TickEnd::Done);
    if (c.stops) {
      EXPECT_EQ(r.m.cpu.PC, 0x1013);
    } else {
      EXPECT_GT(r.m.run.stepsRun, 0x80u);  // went round the loop, past 0x1013, twice
    }
  }
}

}  // namespace
}  // namespace kelvo
