/*
 * Tests the debugger window's logic. The cases cover navigation keys moving a scroll bar or
 * passing to an open field, typed text filtered to a radix, fields parsed into numbers and
 * breakpoints, and run buttons arming one stop condition. They also cover editor placement, panels
 * growing when the font's cells exceed the design grid, row composition and character narrowing.
 */
#include "common/debug_panel.h"

#include <gtest/gtest.h>

#include <climits>

#include "common/tests/debug_typing.h"

using namespace common;

TEST(DebugScrollKeys, NavigationKeysMoveWithinTheBarAndReportNoMoveAsMinusOne) {
  // The expected values show the bar fields in order: position, lowest, highest, line step and
  // page step. From 10, Up and Down move by 1 and the page keys by 5.
  const ScrollBarState mid{10, 0, 20, 1, 5};
  const ScrollBarState nearTop{2, 0, 20, 1, 5};
  const ScrollBarState atEnd{20, 0, 20, 1, 5};
  // A move is clamped to the range, so PageUp from 2 gives 0. A key that would not change the
  // position, or is not a navigation key, gives -1.
  struct Case { PanelKey key; ScrollBarState bar; int want; } cases[] = {
      {PanelKey::PageUp, mid, 5},      {PanelKey::PageDown, mid, 15}, {PanelKey::End, mid, 20},
      {PanelKey::Home, mid, 0},        {PanelKey::Up, mid, 9},        {PanelKey::Down, mid, 11},
      {PanelKey::PageUp, nearTop, 0},  {PanelKey::PageDown, atEnd, -1}, {PanelKey::Down, atEnd, -1},
      {PanelKey::End, atEnd, -1},      {PanelKey::Home, {0, 0, 20, 1, 5}, -1},
      {PanelKey::Enter, mid, -1},      {PanelKey::Escape, mid, -1},  {PanelKey::Other, mid, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScrollKeyPosition(c.key, c.bar), c.want) << static_cast<int>(c.key) << " at " << c.bar.position;
}

TEST(DebugScrollKeys, AnOpenFieldKeepsNavigationKeysAndEnterAndEscapeAlwaysAct) {
  const ScrollBarState bar{10, 0, 20, 1, 5};
  // Mode 0 has no open field, so Down scrolls. With a field open (mode 2), Down goes to the field,
  // and so does Home when the bar is already at the top.
  EXPECT_EQ(DecidePanelKey(PanelKey::Down, 0, bar).action, KeyAction::Scroll);
  EXPECT_EQ(DecidePanelKey(PanelKey::Down, 0, bar).position, 11);
  EXPECT_EQ(DecidePanelKey(PanelKey::Down, 2, bar).action, KeyAction::Edit);
  EXPECT_EQ(DecidePanelKey(PanelKey::Home, 0, {0, 0, 20, 1, 5}).action, KeyAction::Edit);
  for (int mode : {0, 3})
    EXPECT_EQ(DecidePanelKey(PanelKey::Enter, mode, bar).action, KeyAction::Commit);
  EXPECT_EQ(DecidePanelKey(PanelKey::Escape, 5, bar).action, KeyAction::Cancel);
  EXPECT_EQ(DecidePanelKey(PanelKey::Other, 0, bar).action, KeyAction::Edit);

  // The window's state: Escape closes the editor, Enter commits through the
  // panel, a scroll key moves the view.
  DebugEditState<1, 1> s;
  s.EditMode = 3;
  int scrolledTo = -1, commits = 0;
  auto scroll = [&](int p) { scrolledTo = p; };
  auto commit = [&] { ++commits; return EnterOutcome{}; };
  EXPECT_TRUE(PanelKeyDown(s, PanelKey::Enter, bar, scroll, commit).handled);
  EXPECT_EQ(commits, 1);
  // With EditMode 3 the open editor gets Up, so it is not handled here. After Escape closes the
  // editor, Up scrolls from 10 to 9.
  EXPECT_FALSE(PanelKeyDown(s, PanelKey::Up, bar, scroll, commit).handled);
  EXPECT_TRUE(PanelKeyDown(s, PanelKey::Escape, bar, scroll, commit).handled);
  EXPECT_EQ(s.EditMode, 0);
  EXPECT_TRUE(PanelKeyDown(s, PanelKey::Up, bar, scroll, commit).handled);
  EXPECT_EQ(scrolledTo, 9);
}

std::u16string TypeInto(std::u16string_view keys, const FieldFilter& filter) {
  return test::TypeKeys(keys, [&] { return filter; });
}

// A filter is {radix, upper case}. Other characters are dropped, letters are upper-cased when
// asked, and radix 0 keeps every character.
TEST(DebugDigitFilter, KeepsOnlyDigitsOfTheRadix) {
  EXPECT_EQ(TypeInto(u"12G4", {16, true}), u"124");
  EXPECT_EQ(TypeInto(u"A5", {10, true}), u"5");
  EXPECT_EQ(TypeInto(u"ff-7\u00e9", {16, true}), u"FF7");
  EXPECT_EQ(TypeInto(u"ff", {16, false}), u"ff");
  EXPECT_EQ(TypeInto(u"778", {8, false}), u"77");
  EXPECT_EQ(TypeInto(u"ld $2,$3", {0, false}), u"ld $2,$3");
  EXPECT_EQ(TypeInto(u"ld a", {0, true}), u"LD A");
}

TEST(DebugDigitFilter, CaretAndSelectionStayOnTheSameCharacters) {
  // "1G2H3" with the caret after "2" and "G2H" selected: the two letters go.
  EditText e{u"1G2H3", 3, 1, 3};
  EXPECT_TRUE(DigitFilter(e, 10));
  EXPECT_EQ(e.text, u"123");
  EXPECT_EQ(e.cursor, 2);
  EXPECT_EQ(e.selectionStart, 1);
  EXPECT_EQ(e.selectionLength, 1);
  // A pasted text whose bad characters all follow the caret.
  EditText tail{u"12xy", 1, 0, 0};
  EXPECT_TRUE(DigitFilter(tail, 10));
  EXPECT_EQ(tail.cursor, 1);
  // When nothing is removed, DigitFilter returns false.
  EditText clean{u"12", 2, 0, 0};
  EXPECT_FALSE(DigitFilter(clean, 10));
}

TEST(DebugFields, TypedNumbersAndBreakpoints) {
  // A blank field reads as 0, and spaces around the number are ignored. More than 32 bits gives
  // kFieldOverflow, and parsing ends at an inner space, so octal "17 9" is 15.
  struct Case { const char16_t* text; int radix; std::uint64_t want; } cases[] = {
      {u"", 16, 0},          {u"   ", 16, 0},           {u" 1f ", 16, 0x1F},
      {u"FFFFFFFF", 16, 0xFFFFFFFF}, {u"100000000", 16, kFieldOverflow},
      {u"000000001234", 16, 0x1234}, {u"12345", 10, 12345}, {u"99999999999", 10, kFieldOverflow},
      {u"17 9", 8, 15},
  };
  for (const auto& c : cases) {
    std::u16string_view t = c.text;
    EXPECT_EQ(ParseField(t, c.radix), c.want) << std::string(t.begin(), t.end());
  }
  // Values are read as 32-bit two's complement, so 0xFFFFFFFF is -1 and 0x80000000 is INT_MIN; an
  // overflowing field gives INT_MAX.
  EXPECT_EQ(BreakpointFromField(0x12345), 0x12345);
  EXPECT_EQ(BreakpointFromField(0xFFFFFFFF), -1);
  EXPECT_EQ(BreakpointFromField(0x80000000), INT_MIN);
  EXPECT_EQ(BreakpointFromField(kFieldOverflow), INT_MAX);
}

TEST(DebugRunControl, ShowStopsHideResumesAfterThirtyTicksAndTheButtonsSetOneCondition) {
  RunControl run;
  SetStepCount(run, 7);
  SetBreakpoint(run, 0x100);
  // Stopping sets both conditions to -1 and clears every check bit.
  StopForDebugger(run);
  EXPECT_TRUE(run.StopFlag);
  EXPECT_EQ(run.TraceCount, -1);
  EXPECT_EQ(run.BreakAddress, -1);
  EXPECT_EQ(run.checks, 0u);

  // A step count of 0 is refused and changes nothing. A real count clears the breakpoint, so only
  // one condition is armed, and an overflowing count becomes INT_MAX.
  EXPECT_FALSE(StartStepCount(run, 0));
  EXPECT_EQ(run.TraceCount, -1);
  SetBreakpoint(run, 0x200);
  EXPECT_TRUE(StartStepCount(run, 5));
  EXPECT_EQ(run.TraceCount, 5);
  EXPECT_EQ(run.BreakAddress, -1);
  EXPECT_EQ(run.checks, kCheckStepCount);
  EXPECT_TRUE(StartStepCount(run, kFieldOverflow));
  EXPECT_EQ(run.TraceCount, INT_MAX);

  StartBreakpoint(run, 0x1234);
  EXPECT_EQ(run.BreakAddress, 0x1234);
  EXPECT_EQ(run.TraceCount, -1);
  EXPECT_EQ(run.checks, kCheckBreakpoint);

  ResumeFromDebugger(run);
  EXPECT_FALSE(run.StopFlag);
  EXPECT_EQ(run.SkipTicks, 30);
}

TEST(DebugEditors, PlacementCaptionsAndClosing) {
  DebugEditState<2, 3> s;
  // The checks show the arguments: editor 1 at column 7 and row 2, 26 characters wide, upper case.
  // With origin 8,16 and 8 x 15 cells it sits at 64,46 and is 208 x 15.
  s.PlaceEditor(1, 7, 26, 2, true);
  Rect r = EditorPlacement(s.editors[1], 8, 16, 8, 15);
  EXPECT_EQ(r.x, 8 + 7 * 8);
  EXPECT_EQ(r.y, 16 + 2 * 15);
  EXPECT_EQ(r.w, 26 * 8);
  EXPECT_EQ(r.h, 15);
  EXPECT_EQ(s.editors[1].maxLength, 26);
  EXPECT_TRUE(s.editors[1].upperCase);

  const std::uint32_t serial = s.editors[1].serial;
  s.EditMode = 2;
  // Selecting panel 2 makes only its caption blue and closes editing. It also empties editor 1:
  // the serial grows and the placement becomes all zero.
  s.SelectPanel(2);
  EXPECT_EQ(s.focus, 2);
  EXPECT_EQ(s.blueCaption, (std::array<bool, 3>{false, false, true}));
  EXPECT_EQ(s.EditMode, 0);
  EXPECT_GT(s.editors[1].serial, serial);  // emptied
  r = EditorPlacement(s.editors[1], 8, 16, 8, 15);
  EXPECT_EQ(r.x + r.y + r.w + r.h, 0);
  s.ResetCaptions();
  EXPECT_EQ(s.blueCaption, (std::array<bool, 3>{}));
}

// Kelvo's debugger layout: Disassembly, Registers, two Run panels, Main
// Register File, Hex Editor.
std::vector<LayoutBox> DebuggerBoxes() {
  return {{8, 8, 305, 161}, {320, 8, 137, 161}, {464, 8, 153, 49}, {464, 64, 153, 49}, {8, 176, 609, 57},
          {8, 240, 609, 161}};
}

TEST(DebugGrid, APanelTooSmallForItsDesignGridGrowsAndPushesItsNeighbours) {
  // Cells of 9 x 18 pixels in paint boxes laid out for 8 x 15.
  EXPECT_EQ(GridGrowth({9, 33}, 265, 137, 9, 18), (LayoutGrowth{32, 25}));
  EXPECT_EQ(GridGrowth({2, 71}, 569, 33, 8, 18), (LayoutGrowth{0, 3}));
  EXPECT_EQ(GridGrowth({2, 71}, 569, 33, 8, 15), (LayoutGrowth{0, 0}));
  EXPECT_EQ(GridGrowth({2, 71}, 569, 33, 7, 13), (LayoutGrowth{0, 0}));  // smaller cells: no shrinking

  std::vector<LayoutBox> boxes = DebuggerBoxes();
  EXPECT_EQ(GrowLayout(boxes, std::vector<LayoutGrowth>(boxes.size())), (LayoutGrowth{0, 0}));
  EXPECT_EQ(boxes, DebuggerBoxes());

  // The panels beside a wider one move right, those under a taller one
  // down, each by the most that pushes it; the window keeps its margins.
  const LayoutGrowth window = GrowLayout(boxes, {{32, 25}, {11, 25}, {}, {}, {70, 3}, {70, 25}});
  EXPECT_EQ(boxes, (std::vector<LayoutBox>{{8, 8, 337, 186},
                                            {352, 8, 148, 186},
                                            {507, 8, 153, 49},
                                            {507, 64, 153, 49},
                                            {8, 201, 679, 60},
                                            {8, 268, 679, 186}}));
  EXPECT_EQ(window, (LayoutGrowth{70, 53}));
}

TEST(DebugGrid, SizesRowsAndCharacters) {
  // There are 137 / 15 = 9 rows and 265 / 8 = 33 columns. A negative size or a zero cell gives 0.
  EXPECT_EQ(GridSizeFor(265, 137, 8, 15).rows, 9);
  EXPECT_EQ(GridSizeFor(265, 137, 8, 15).columns, 33);
  EXPECT_EQ(GridSizeFor(-5, 10, 8, 15).columns, 0);
  EXPECT_EQ(GridSizeFor(100, 100, 0, 15).rows, 0);

  PanelView v;
  v.texts = {{0, 0, "00C10:"}, {0, 7, "ld"}, {0, 13, "$2,$3"}, {1, 4, "X"}, {5, 0, "gone"}, {1, 2, "ab"}};
  // Texts are {row, column, text} laid over spaces, so "ab" at column 2 fills the gap before "X".
  // Rows past the count are dropped, and rows get no trailing padding.
  EXPECT_EQ(ComposeRows(v, 3), (std::vector<std::string>{"00C10: ld    $2,$3", "  abX", ""}));

  // CharacterCode returns the first unit only when it fits in a byte, and NarrowText writes 0x7F
  // for any unit that does not. ShownCharacter shows codes below 32 and 127 as a dot.
  EXPECT_EQ(CharacterCode(u"Az"), 'A');
  EXPECT_EQ(CharacterCode(u"\u00e9"), 0xE9);
  EXPECT_EQ(CharacterCode(u""), std::nullopt);
  EXPECT_EQ(CharacterCode(u"\u20ac"), std::nullopt);
  EXPECT_EQ(NarrowText(u"a\u20acb"), std::string("a\x7f" "b"));
  EXPECT_EQ(ShownCharacter(31), '.');
  EXPECT_EQ(ShownCharacter(32), ' ');
  EXPECT_EQ(ShownCharacter(126), '~');
  EXPECT_EQ(ShownCharacter(127), '.');
}
