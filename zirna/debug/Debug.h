// The panels of Zirna's debugger window, "Debug Window", without Qt: what
// each row of a panel shows, what a click at a cell edits, what Enter
// stores, and the three ways to resume. The window (zirna/app/DebugForm)
// draws the texts these functions give and forwards its events here.
//
// Panels: Disassembly (the ROM or the RAM, one instruction per row, rows
// replaced by typing an instruction), Registers (R0-R5, SP, PC, PSW and the
// letters of the condition flags), Binary Editor (the RAM by bytes or by
// words, with the bytes as characters), and the run controls Single step,
// Number of steps and Breakpoint address. Every number is written and read
// in the debug radix ("zirna.ini", section "Debugger", key "Radix").
//
// While the window is shown StopFlag is set, so the machine is not running.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/debug_panel.h"
#include "common/debugger.h"
#include "zirna/core/Def.h"
#include "zirna/debug/Numbers.h"
#include "zirna/core/RunLoop.h"

namespace zirna {

// Group boxes of the window; the first three have an in-place editor each.
enum DebugPanel : int {
  kListPanel,   // " Disassembly "
  kRegPanel,    // " Registers "
  kBinPanel,    // " Binary Editor "
  kStepPanel,   // " Single step "
  kTracePanel,  // " Number of steps (decimal) "
  kBpPanel,     // " Breakpoint address "
  kDebugPanelCount
};
inline constexpr int kDebugEditorCount = 3;

// What the in-place editor edits (EditMode).
enum DebugEditMode : int {
  kEditNone = 0,
  kEditListAddress = 1,
  kEditListLine = 2,
  kEditRegister = 3,
  kEditBinAddress = 5,
  kEditBinValue = 6,
  kEditBinChar = 7,
};

// Registers panel: R0-R5, SP, PC, PSW and the flag row.
inline constexpr int kRegisterRowCount = 9;
inline constexpr int kRegPanelRows = 10;
inline constexpr int kPswRow = 8;
inline constexpr int kRegValueColumn = 4;
extern const char* const kRegisterLabels[kRegisterRowCount];
// The condition flags as the flag row shows them, bit by bit.
inline constexpr char kFlagLetters[] = "TNZVC";
inline constexpr std::uint16_t kFlagBits[5] = {kFlagT, kFlagN, kFlagZ, kFlagV, kFlagC};

// Longest step count typed (decimal digits).
inline constexpr int kTraceEditLength = 6;

struct DebugState : common::DebugEditState<kDebugEditorCount, kDebugPanelCount> {
  Numbers numbers;                 // DebugRadix, ByteDigits, WordDigits
  std::uint16_t ListAddress = 0;   // even address of the first Disassembly row
  std::uint16_t ListFirst = 0;     // the area it lies in: the ROM or the RAM
  std::uint16_t ListLast = kRomEnd;
  int RegTop = 0;                  // first register row shown
  std::uint16_t BinAddress = kRamStart;  // first binary-editor row, in the RAM
  int BinUnit = 1;                 // 1: bytes, 2: words
  // Labels shown in the Disassembly (after each instruction), or none.
  const common::SymbolTable* symbols = nullptr;
};

// Where "run to the cursor" runs: the Disassembly row being edited, else
// its first row.
std::uint32_t CursorAddress(const DebugState& s);

// The window's width for the radix: wider digits widen the Binary Editor.
int DebugWindowWidth(const Numbers& numbers);

// The window's lifecycle and the run control. radix: the "Radix" setting
// (outside 8-16: 16).
void DebugCreate(DebugState& s, const Machine& m, int radix);
// Stops the machine, forgets the step count and the breakpoint, and shows
// the instruction at PC in the first Disassembly row.
void DebugShow(DebugState& s, const Machine& m, RunControl& rc);
// Lets the machine run again after 30 ticks.
void DebugHide(DebugState& s, RunControl& rc);

// The Disassembly view at address (bit 0 cleared) within the ROM or the
// RAM; an address in neither shows the ROM from 0.
void ListGoto(DebugState& s, const Machine& m, std::uint32_t address);

// What a panel shows for a grid of this size, with its scroll bar.
common::PanelView DebugPaint(DebugState& s, Machine& m, int panel, common::GridSize grid);
// The scroll handler: the view from the bar's position, then the panel is
// selected.
void DebugScroll(DebugState& s, int panel, int position);
// A mouse press at cell column x, row y: selects the panel and opens the
// editor on the field there.
void DebugMouseDown(DebugState& s, Machine& m, int panel, int x, int y, common::GridSize grid);
// Enter in the panel's editor (grid: the panel's grid): stores the open
// field.
common::EnterOutcome DebugEnter(DebugState& s, Machine& m, int panel, std::u16string_view text,
                                common::GridSize grid);
// A key in the panel's editor (bar: the panel's scroll bar as it stands).
common::PanelKeyOutcome DebugKeyDown(DebugState& s, Machine& m, int panel, common::PanelKey key,
                                     const common::ScrollBarState& bar, std::u16string_view text,
                                     common::GridSize grid);
// How typing into a panel's editor (or the step count and breakpoint
// fields) is filtered.
common::FieldFilter DebugFilter(const DebugState& s, int panel);
// The byte/word radio buttons: 1 or 2, then the Binary Editor is selected.
void BinUnitClick(DebugState& s, int unit);

// The three Run buttons. StepClick runs one processor step and stays;
// TraceClick returns true when the window is to hide (a count above 0);
// after BpClick the window always hides.
void StepClick(DebugState& s, Machine& m);
bool TraceClick(DebugState& s, RunControl& rc, std::u16string_view text);
void BpClick(DebugState& s, RunControl& rc, std::u16string_view text);

}  // namespace zirna
