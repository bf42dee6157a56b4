// The panels of Kelvo's debugger window, "Debug Window", without Qt: what
// each row of a panel shows, what a click at a cell edits, what Enter
// stores, and the three ways to resume. The window (kelvo/app/DebugForm)
// draws the texts these functions give and forwards its events here.
//
// Panels: Disassembly (a view of one memory region, one instruction per row,
// rows replaced by typing an instruction), Registers (the flag row and the
// 16- and 8-bit registers), Main Register File ($0-$31), Hex Editor (the
// writable region, 16 bytes a row), and the run controls Single step,
// Number of steps and Breakpoint address.
//
// While the window is shown StopFlag is set, so the machine is not running;
// every row walk that borrows the processor's fetch restores its state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/debug_panel.h"
#include "common/debugger.h"
#include "kelvo/core/Machine.h"

namespace kelvo {

// Group boxes of the window; the first four have an in-place editor each.
enum DebugPanel : int {
  kListPanel,   // " Disassembly "
  kRegPanel,    // " Registers "
  kMainPanel,   // " Main Register File "
  kBinPanel,    // " Hex Editor "
  kStepPanel,   // " Single step "
  kTracePanel,  // " Number of steps (decimal) "
  kBpPanel,     // " Breakpoint address (hex) "
  kDebugPanelCount
};
inline constexpr int kDebugEditorCount = 4;

// What the in-place editor edits (EditMode).
enum DebugEditMode : int {
  kEditNone = 0,
  kEditListAddress = 1,
  kEditListLine = 2,
  kEditRegister = 3,
  kEditFlag = 4,  // no editor: a flag click toggles the bit at once
  kEditMainRegister = 5,
  kEditBinAddress = 6,
  kEditBinByte = 7,
  kEditBinChar = 8,
};

// Columns of the panels' grids.
inline constexpr int kListMnemonicColumn = 7;
inline constexpr int kListOperandColumn = 13;
inline constexpr int kRegValueColumn = 4;
inline constexpr int kMainFirstColumn = 10;
inline constexpr int kBinByteColumn = 7;
inline constexpr int kBinCharColumn = 55;

// The register list below the flag row, in display order.
struct RegisterRow {
  const char* name;
  int digits;  // fewer than 3: the register is a byte
  std::uint16_t mask;
  std::uint16_t Cpu::*word;  // null for a byte register
  std::uint8_t Cpu::*byte;   // null for a word register
};
inline constexpr int kRegisterRowCount = 13;
// Rows of the Registers panel: the flag row and the thirteen registers.
inline constexpr int kRegPanelRows = 14;
extern const RegisterRow kRegisterRows[kRegisterRowCount];

// The four flag bits of F on the Registers panel's first row.
struct FlagField {
  std::uint8_t mask;
  const char* clearText;
  const char* setText;
  int column;
  common::GridBackground background;
};
inline constexpr int kFlagFieldCount = 4;
extern const FlagField kFlagFields[kFlagFieldCount];

struct DebugState : common::DebugEditState<kDebugEditorCount, kDebugPanelCount> {
  std::uint32_t ListAddress = 0;  // linear address of the first Disassembly row
  int ListRegion = 0;             // its region (memory-region table)
  int RegTop = 0;                 // first register row shown
  int MainTop = 0;                // first main register shown: 0 or 16
  std::uint32_t BinAddress = 0;   // linear address of the first hex-editor row
  int BinRegion = 2;
  // Labels shown in the Disassembly (after each instruction), or none.
  const common::SymbolTable* symbols = nullptr;
};

// The window's lifecycle and the run control.
void DebugCreate(DebugState& s);
// Stops the machine, forgets the step count and the breakpoint, and shows
// the instruction at PC in the first Disassembly row.
void DebugShow(DebugState& s, Machine& m);
// Lets the machine run again after 30 ticks.
void DebugHide(DebugState& s, Machine& m);

// The Disassembly view at address (region 0's start when no region holds
// it), and the hex-editor view at the row of address (region 2's start when
// no writable region holds it).
void ListGoto(DebugState& s, std::uint32_t address);
void BinGoto(DebugState& s, std::uint32_t address);

// What a panel shows for a grid of this size, with its scroll bar.
common::PanelView DebugPaint(DebugState& s, Machine& m, int panel, common::GridSize grid);
// The scroll handler: the view from the bar's position, then the panel is
// selected.
void DebugScroll(DebugState& s, int panel, int position);
// A mouse press at cell column x, row y: selects the panel and opens the
// editor on the field there (or toggles a flag).
void DebugMouseDown(DebugState& s, Machine& m, int panel, int x, int y, common::GridSize grid);
// Enter in the panel's editor: stores the open field.
common::EnterOutcome DebugEnter(DebugState& s, Machine& m, int panel, std::u16string_view text);
// A key in the panel's editor (bar: the panel's scroll bar as it stands;
// grid: the panel's grid, which Kelvo's fields do not need, taken alike in
// both programs' debuggers).
common::PanelKeyOutcome DebugKeyDown(DebugState& s, Machine& m, int panel, common::PanelKey key,
                                     const common::ScrollBarState& bar, std::u16string_view text,
                                     common::GridSize grid);
// How typing into a panel's editor (or the step count and breakpoint
// fields) is filtered.
common::FieldFilter DebugFilter(const DebugState& s, int panel);

// The three Run buttons. StepClick runs one processor step and stays;
// TraceClick returns true when the window is to hide (a count above 0);
// after BpClick the window always hides.
void StepClick(DebugState& s, Machine& m);
bool TraceClick(DebugState& s, Machine& m, std::u16string_view text);
void BpClick(DebugState& s, Machine& m, std::u16string_view text);

// Where "run to the cursor" runs: the 16-bit address of the Disassembly row
// being edited, else of its first row.
std::uint32_t CursorAddress(const DebugState& s);

// The linear address of the instruction at PC.
std::uint32_t PcAddress(const Machine& m);

}  // namespace kelvo
