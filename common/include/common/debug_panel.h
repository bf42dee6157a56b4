// What the debugger windows of Kelvo and Zirna share, without Qt: the text
// grid that a panel paints, the scroll bar and its navigation keys, the
// in-place editors and the panel captions, the filtering of typed digits,
// the reading of typed numbers and the run buttons.
//
// Each program's core decides what its panels show and what a click or
// Enter does (kelvo/debug/Debug.h, zirna/debug/Debug.h); the Qt widgets only
// draw the grid, place the editors and forward events.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/rect.h"
#include "common/run_control.h"

namespace common {

// ---------------------------------------------------------------------------
// Text grid. A panel is a grid of fixed-pitch cells measured on the
// character "0": columns of its width, rows of its height.

enum class GridBackground : std::uint8_t { None, White, Silver };

// A piece of text at a cell of the grid.
struct GridText {
  int row = 0;
  int column = 0;
  std::string text;
  GridBackground background = GridBackground::None;
};

struct GridSize {
  int rows = 0;
  int columns = 0;
};

// The panel's grid in whole cells for a paint box of width x height pixels.
GridSize GridSizeFor(int width, int height, int cellWidth, int lineHeight);

// The debugger windows are laid out for cells of 8 x 15 pixels, the
// character "0" of the fixed-pitch font the programs carry (DejaVu Sans Mono
// at 13 pixels). The grid these cells give a paint box is its panel's design
// grid, which the panel shows whatever font it draws with.
inline constexpr int kDesignCellWidth = 8;
inline constexpr int kDesignLineHeight = 15;

// A rectangle of a window's layout, and how much it grows.
struct LayoutBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const LayoutBox&) const = default;
};
struct LayoutGrowth {
  int width = 0;
  int height = 0;
  bool operator==(const LayoutGrowth&) const = default;
};

// How much a paint box of width x height pixels grows so that its cells
// hold the design grid (never less than nothing).
LayoutGrowth GridGrowth(GridSize design, int width, int height, int cellWidth, int lineHeight);

// Grows box i by grow[i] and moves the boxes beside a grown box to the right
// and those under it down, so that the gaps between the boxes stay; moved
// boxes push their own neighbours on. Returns how much the window grows to
// keep its margins to the boxes that moved the furthest.
LayoutGrowth GrowLayout(std::vector<LayoutBox>& boxes, const std::vector<LayoutGrowth>& grow);

// ---------------------------------------------------------------------------
// Scroll bar of a panel (vertical) and the keys that move it.

struct ScrollBarState {
  int position = 0;
  int minimum = 0;
  int maximum = 0;
  int smallChange = 1;
  int largeChange = 1;
};

// What a panel's paint gives: the texts and the scroll bar. A largeChange of
// 0 leaves the bar's large change as it was.
struct PanelView {
  std::vector<GridText> texts;
  ScrollBarState scroll;
};

// The rows of a view as plain lines (texts written over blanks at their
// columns; trailing blanks removed), for tools and tests.
std::vector<std::string> ComposeRows(const PanelView& view, int rows);

// The keys a panel's editor hands to the panel.
enum class PanelKey : std::uint8_t { Other, PageUp, PageDown, End, Home, Up, Down, Enter, Escape };

// The new scroll position for a navigation key, clamped to the bar's range;
// -1 when the key is no navigation key or the position would not change.
int ScrollKeyPosition(PanelKey key, const ScrollBarState& bar);

enum class KeyAction : std::uint8_t {
  Edit,    // the key goes to the editor
  Scroll,  // move the view to KeyDecision::position
  Commit,  // Enter: store the open field
  Cancel,  // Escape: close the editor
};
struct KeyDecision {
  KeyAction action = KeyAction::Edit;
  int position = -1;
};

// A panel's keyboard: navigation keys move the view while no field is being
// edited (editMode 0); otherwise Enter commits and Escape cancels, and every
// other key is the editor's.
KeyDecision DecidePanelKey(PanelKey key, int editMode, const ScrollBarState& bar);

// ---------------------------------------------------------------------------
// Typed text: digit filtering and case. Texts are UTF-16, the way the editor
// holds them, so that positions are the editor's positions.

struct EditText {
  std::u16string text;
  int cursor = 0;
  int selectionStart = 0;  // with selectionLength 0: no selection
  int selectionLength = 0;
};

// How typing into a field is filtered. radix 0: no digit filter.
struct FieldFilter {
  int radix = 0;
  bool upperCase = false;
};

// 0-9 for "0"-"9", 10-15 for "A"-"F" and "a"-"f", 16 for any other character.
int DigitValue(char16_t c);

// Removes every character whose digit value is not below radix; the cursor
// and the selection stay on the same characters. True when the text changed.
bool DigitFilter(EditText& edit, int radix);

// Upper case (letters a-z) when the filter asks for it, then DigitFilter
// when it has a radix. True when the text changed.
bool FilterTypedText(EditText& edit, const FieldFilter& filter);

// Values of 32 bits and more read as this; no 32-bit number matches it.
inline constexpr std::uint64_t kFieldOverflow = std::uint64_t{1} << 32;

// A typed number: blanks around it are ignored, then digits of radix are
// read up to the first other character; an empty field reads as 0. Values
// that do not fit in 32 bits read as kFieldOverflow.
std::uint64_t ParseField(std::u16string_view text, int radix);

// The text as 8-bit characters for the line assemblers and the character
// fields: characters above 0xFF become 0x7F, which no syntax accepts.
std::string NarrowText(std::u16string_view text);

// The byte a character field stores: the code of its first character;
// nothing when the field is empty or the character has no 8-bit code.
std::optional<std::uint8_t> CharacterCode(std::u16string_view text);

// A byte in the character columns of a memory view: itself when it is
// printable (32-126), else ".".
inline char ShownCharacter(std::uint8_t b) { return (b < 32 || b > 126) ? '.' : static_cast<char>(b); }

// ---------------------------------------------------------------------------
// The run buttons, on the shared run control (common/run_control.h, which
// also holds what showing and hiding the window does).

// The breakpoint a typed address gives. The run slice compares it with the
// 16-bit PC: 0x10000 and above never match, and a value whose 32 bits read
// as a negative number turns the test off. A value beyond 32 bits never
// matches either.
inline std::int32_t BreakpointFromField(std::uint64_t value) {
  if (value >= kFieldOverflow) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// The step-count and breakpoint buttons of a window with state s (a
// DebugEditState): read the field (the count in decimal, the address in
// radix), select the button's panel, then start counting (StartStepCount)
// or set the breakpoint (StartBreakpoint). StepCountButton returns whether
// the window is to hide; after BreakpointButton it always hides.
template <class State>
bool StepCountButton(State& s, RunControl& run, int panel, std::u16string_view text) {
  const std::uint64_t count = ParseField(text, 10);
  s.SelectPanel(panel);
  return StartStepCount(run, count);
}
template <class State>
void BreakpointButton(State& s, RunControl& run, int panel, std::u16string_view text, int radix) {
  const std::int32_t address = BreakpointFromField(ParseField(text, radix));
  s.SelectPanel(panel);
  StartBreakpoint(run, address);
}

// ---------------------------------------------------------------------------
// In-place editors and panel captions.

// Where a panel's in-place editor is, in cells of the panel's grid. A closed
// editor has width 0 at 0,0; it keeps the focus and receives the panel's
// keys. Every PlaceEditor and CloseEditor empties the editor's text; serial
// counts them, so the widget knows when to clear it.
struct EditorSlot {
  int column = 0;
  int row = 0;
  int width = 0;  // characters; 0: closed
  int maxLength = 0;
  bool upperCase = false;
  std::uint32_t serial = 0;
};

// The editor's rectangle in pixels, relative to the parent of the panel
// whose paint box starts at panelLeft, panelTop.
Rect EditorPlacement(const EditorSlot& slot, int panelLeft, int panelTop, int cellWidth, int lineHeight);

// The part of a debugger window's state that does not depend on the
// machine: what the open editor edits, the editors, which caption is blue
// and which panel has the focus. Panels 0 to Editors - 1 have an editor each.
template <std::size_t Editors, std::size_t Panels>
struct DebugEditState {
  int EditMode = 0;
  std::uint32_t EditTarget = 0;
  std::array<EditorSlot, Editors> editors{};
  std::array<bool, Panels> blueCaption{};
  int focus = 0;

  // Every caption in the normal window-text colour.
  void ResetCaptions() { blueCaption.fill(false); }

  // No field is edited: every editor is emptied and shrinks to nothing at
  // 0,0.
  void CloseEditor() {
    EditMode = 0;
    for (EditorSlot& e : editors) {
      e.column = 0;
      e.row = 0;
      e.width = 0;
      ++e.serial;
    }
  }

  // Puts the panel's editor over its grid, emptied, taking at most width
  // characters.
  void PlaceEditor(int panel, int column, int width, int row, bool upperCase) {
    EditorSlot& e = editors[static_cast<std::size_t>(panel)];
    e.column = column;
    e.row = row;
    e.width = width;
    e.maxLength = width;
    e.upperCase = upperCase;
    ++e.serial;
  }

  // Panel selection: the panel takes the focus and the blue caption, and
  // any open field is dropped.
  void SelectPanel(int panel) {
    focus = panel;
    ResetCaptions();
    blueCaption[static_cast<std::size_t>(panel)] = true;
    CloseEditor();
  }
};

// What Enter in a panel's editor did: after a rejected line the editor
// stays open with the caret at caret (counted from 0).
struct EnterOutcome {
  bool rejected = false;
  int caret = -1;
};

// What a key in a panel's editor did; handled false: the key is the
// editor's own.
struct PanelKeyOutcome {
  bool handled = false;
  EnterOutcome enter;
};

// The keyboard of a panel (DecidePanelKey) on a window's state: scroll(p)
// moves the view as the panel's scroll handler does, commit() stores the
// open field, Escape closes the editor.
template <class State, class Scroll, class Commit>
PanelKeyOutcome PanelKeyDown(State& state, PanelKey key, const ScrollBarState& bar, Scroll&& scroll,
                             Commit&& commit) {
  const KeyDecision d = DecidePanelKey(key, state.EditMode, bar);
  switch (d.action) {
    case KeyAction::Scroll: scroll(d.position); return {true, {}};
    case KeyAction::Commit: return {true, commit()};
    case KeyAction::Cancel: state.CloseEditor(); return {true, {}};
    case KeyAction::Edit: break;
  }
  return {};
}

}  // namespace common
