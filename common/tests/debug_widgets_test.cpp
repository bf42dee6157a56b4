// The debugger windows' widgets on the offscreen platform: filtered typing,
// the in-place editor's keys and placement, a panel's grid, scroll bar and
// clicks, and anchoring.
#include "common/debugui/DebugWidgets.h"

#include "common/fonts/ProgramFonts.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace common::debugui {
namespace {

// Qt allows only one QApplication, so the first test makes it and later tests reuse it. argc and
// argv are static because QApplication keeps referring to them while it lives. The program fonts
// are set once, when the application is created.
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "common_debugui_tests";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() != nullptr) return;
  new QApplication(argc, argv);
  fonts::UseProgramFonts();
}

TEST(DebugWidgets, TypingIsFilteredWhereTheCaretIs) {
  EnsureApplication();
  QWidget window;
  FieldEdit edit(&window);
  // With this filter, the 'g' and 'x' typed below are dropped and 'a' is put in as 'A'.
  edit.SetFilter([] { return FieldFilter{16, true}; });
  window.show();
  QTest::keyClicks(&edit, "12g4");
  EXPECT_EQ(edit.text(), "124");
  edit.setCursorPosition(1);
  QTest::keyClicks(&edit, "x9a");
  // Traced: the caret at 1 splits "1|24". '9' gives "19|24", 'x' is dropped and 'a' gives
  // "19A|24", so the caret ends at 3.
  EXPECT_EQ(edit.text(), "19A24");
  EXPECT_EQ(edit.cursorPosition(), 3);
  // Text set by the program is not filtered.
  edit.setText("zz");
  EXPECT_EQ(edit.text(), "zz");
}

TEST(DebugWidgets, TheInPlaceEditorTakesPanelKeysAndEmptiesOnANewPlacement) {
  EnsureApplication();
  QWidget window;
  InPlaceEditor editor(&window);
  std::vector<PanelKey> taken;
  // Every panel key reaches the handler, but the letters typed below do not. Returning false for
  // Home leaves that key to the edit, which is why the caret ends at 0.
  editor.SetKeyHandler([&](PanelKey k) {
    taken.push_back(k);
    return k != PanelKey::Home;  // Home stays the edit's own
  });
  window.show();
  EditorSlot slot;
  slot.column = 7;
  slot.row = 2;
  slot.width = 10;
  slot.maxLength = 10;
  slot.serial = 1;
  // Placement trace with 8-pixel cells and 15-pixel lines from the origin (8, 16): column 7 gives
  // x = 8 + 56 = 64, row 2 gives y = 16 + 30 = 46, and a width of 10 cells gives 80 pixels.
  editor.Apply(slot, 8, 16, 8, 15);
  EXPECT_EQ(editor.geometry(), QRect(8 + 56, 16 + 30, 80, 15));
  QTest::keyClicks(&editor, "ld a");
  QTest::keyClick(&editor, Qt::Key_Home);
  QTest::keyClick(&editor, Qt::Key_Down);
  QTest::keyClick(&editor, Qt::Key_Return);
  QTest::keyClick(&editor, Qt::Key_Escape);
  EXPECT_EQ(taken, (std::vector<PanelKey>{PanelKey::Home, PanelKey::Down, PanelKey::Enter, PanelKey::Escape}));
  EXPECT_EQ(editor.text(), "ld a");
  EXPECT_EQ(editor.cursorPosition(), 0);  // Home moved the caret

  // The serial decides whether the text survives. An equal serial keeps it, a new one empties it,
  // and width 0 gives a zero-wide editor.
  editor.Apply(slot, 8, 16, 8, 15);  // the same placement keeps the text
  EXPECT_EQ(editor.text(), "ld a");
  slot.serial = 2;
  slot.width = 0;
  editor.Apply(slot, 8, 16, 8, 15);
  EXPECT_EQ(editor.text(), "");
  EXPECT_EQ(editor.geometry().width(), 0);
}

TEST(DebugWidgets, APanelPaintsScrollsAndReportsClicksInCells) {
  EnsureApplication();
  QWidget window;
  window.resize(300, 200);
  auto* box = new PanelGroupBox(" Panel ", &window);
  box->setGeometry(8, 8, 280, 160);
  int scrolledTo = -1, changes = 0, selections = 0;
  QPoint pressedAt(-1, -1);
  PanelKey lastKey = PanelKey::Other;
  GridPanelHandlers h;
  h.paint = [](GridSize g) {
    PanelView v;
    // Each text is row, column and string. The "x" at column 2 reads back as "  x", padded with
    // spaces up to its column.
    v.texts = {{0, 0, "row 0 of " + std::to_string(g.rows)}, {1, 2, "x"}};
    // Of these values, the test checks value 5, maximum 40 and large change 7, and one single step
    // moves 5 to 6.
    v.scroll = {5, 0, 40, 1, 7};
    return v;
  };
  h.scrolled = [&](int p) { scrolledTo = p; };
  h.pressed = [&](int x, int y, GridSize) { pressedAt = QPoint(x, y); };
  h.key = [&](PanelKey k, const ScrollBarState& bar, const std::u16string&, GridSize) {
    lastKey = k;
    EXPECT_EQ(bar.largeChange, 7);
    // With this outcome, the test then finds the editor's caret at 1.
    return PanelKeyOutcome{true, {true, 1}};
  };
  h.selected = [&] { ++selections; };
  h.changed = [&] { ++changes; };
  GridPanel panel(box, QRect(8, 16, 240, 136), QRect(256, 16, 16, 136), h);
  window.show();
  panel.Refresh();
  // The row count is the paint box's 136 pixels divided by the line height, and paint receives it
  // in GridSize.
  const int rows = panel.Grid()->Grid().rows;
  EXPECT_EQ(rows, 136 / panel.Grid()->LineHeight());
  EXPECT_EQ(panel.Rows()[0], "row 0 of " + std::to_string(rows));
  EXPECT_EQ(panel.Rows()[1], "  x");
  EXPECT_EQ(panel.Bar()->value(), 5);
  EXPECT_EQ(panel.Bar()->maximum(), 40);
  EXPECT_EQ(changes, 0);  // refreshing is no user scroll

  panel.Bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(scrolledTo, 6);
  const int cw = panel.Grid()->CellWidth(), lh = panel.Grid()->LineHeight();
  // This point is one pixel past the corner of cell (3, 2). The pressed handler receives cell
  // coordinates, not pixels.
  QTest::mouseClick(panel.Grid(), Qt::LeftButton, {}, QPoint(3 * cw + 1, 2 * lh + 1));
  EXPECT_EQ(panel.Grid()->CellCentre(3, 2), QPoint(3 * cw + cw / 2, 2 * lh + lh / 2));
  EXPECT_EQ(pressedAt, QPoint(3, 2));
  // The point (2, 2) is on the box's own frame, outside the grid, and the click counts as a
  // selection.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(selections, 1);

  // A rejected line: the caret goes where the core says.
  panel.Editor()->setText("abc");
  QTest::keyClick(panel.Editor(), Qt::Key_Enter);
  EXPECT_EQ(lastKey, PanelKey::Enter);
  EXPECT_EQ(panel.Editor()->cursorPosition(), 1);
  EXPECT_EQ(changes, 4);

  box->SetSelected(true);
  EXPECT_TRUE(box->Selected());

  // A taller paint box shows more rows at once.
  panel.Grid()->resize(240, 136 + 3 * lh);
  EXPECT_EQ(panel.Rows()[0], "row 0 of " + std::to_string(rows + 3));
}

TEST(DebugWidgets, TheGridFontHasTheCellsTheWindowsAreLaidOutFor) {
  EnsureApplication();
  QWidget window;
  TextGridBox grid(&window);
  // Because the design constants match this font's cells, the next test's first FitToGridFont
  // changes nothing.
  EXPECT_EQ(grid.CellWidth(), kDesignCellWidth);
  EXPECT_EQ(grid.LineHeight(), kDesignLineHeight);
}

// A font whose cells are larger than the layout's: the panel grows until it
// holds its design grid, the box under it moves down, the window grows.
TEST(DebugWidgets, APanelTooSmallForItsFontGrowsAndPushesThePanelBelow) {
  EnsureApplication();
  QWidget window;
  window.resize(300, 200);
  DebugFrame frame(&window, 2);
  frame.AddBox(0, " Upper ", {8, 8, 280, 57});
  GridPanelHandlers h;
  h.paint = [](GridSize g) {
    PanelView v;
    for (int row = 0; row < g.rows; ++row) v.texts.push_back({row, 0, "row " + std::to_string(row)});
    return v;
  };
  GridPanel* upper = frame.AddGridPanel(0, {8, 16, 240, 33}, {256, 16, 16, 33}, h);
  frame.AddBox(1, " Lower ", {8, 72, 280, 100});
  // The design grid comes from the 240 by 33 rectangle: 30 columns and 2 rows.
  EXPECT_EQ(upper->DesignGrid().rows, 2);
  EXPECT_EQ(upper->DesignGrid().columns, 30);

  // Nothing to do with the program's font.
  frame.FitToGridFont();
  EXPECT_EQ(window.size(), QSize(300, 200));

  // The asserts make sure the larger font really fits fewer than 2 rows in 33 pixels, so the
  // growth below is exercised.
  upper->Grid()->setFont(fonts::FixedFont(20));
  const int cw = upper->Grid()->CellWidth(), lh = upper->Grid()->LineHeight();
  ASSERT_GT(lh, 33 / 2);
  ASSERT_GT(cw, 8);
  EXPECT_LT(upper->Grid()->Grid().rows, 2);
  frame.FitToGridFont();
  window.show();
  upper->Refresh();
  EXPECT_EQ(upper->Grid()->Grid().rows, 2);
  EXPECT_EQ(upper->Grid()->Grid().columns, 30);
  EXPECT_EQ(upper->Rows(), (std::vector<std::string>{"row 0", "row 1"}));
  // This is the growth needed to hold the design grid. For example, with lh 24 and cw 12, taller =
  // 48 - 33 = 15 and wider = 360 - 240 = 120. The upper box grows by both amounts, and its bar
  // moves right and lengthens. The lower box only moves down, and the window grows by both.
  const int taller = 2 * lh - 33, wider = 30 * cw - 240;
  EXPECT_EQ(frame.Box(0)->geometry(), QRect(8, 8, 280 + wider, 57 + taller));
  EXPECT_EQ(upper->Bar()->geometry(), QRect(256 + wider, 16, 16, 33 + taller));
  EXPECT_EQ(frame.Box(1)->geometry(), QRect(8, 72 + taller, 280, 100));
  EXPECT_EQ(window.size(), QSize(300 + wider, 200 + taller));
}

// The parent grows by 60 and 30. Anchoring both sides of a dimension stretches it, so all becomes
// 160 by 80. Right alone moves with its edge, from x 150 to 210. Bottom's height stretches from 20
// to 50.
TEST(DebugWidgets, AnchorsStretchOrMoveWithTheParent) {
  EnsureApplication();
  QWidget parent;
  parent.resize(200, 100);
  auto* all = new QWidget(&parent);
  all->setGeometry(10, 10, 100, 50);
  auto* right = new QWidget(&parent);
  right->setGeometry(150, 10, 20, 50);
  auto* bottom = new QWidget(&parent);
  bottom->setGeometry(10, 70, 30, 20);
  Anchor(all, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  Anchor(right, Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  Anchor(bottom, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
  parent.show();
  parent.resize(260, 130);
  EXPECT_EQ(all->geometry(), QRect(10, 10, 160, 80));
  EXPECT_EQ(right->geometry(), QRect(210, 10, 20, 80));
  EXPECT_EQ(bottom->geometry(), QRect(10, 70, 30, 50));
}

}  // namespace
}  // namespace common::debugui
