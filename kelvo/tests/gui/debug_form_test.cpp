// The debugger window on the offscreen platform, opened from the main
// window: F3 stops the machine at PC, the Run buttons step, count and break,
// typing into the panels changes registers and memory, and the
// "Breakpoints" window adds, enables, disables and deletes breakpoints.
#include "kelvo/app/DebugForm.h"

#include <QKeyEvent>
#include <QTest>

#include <memory>

#include "kelvo/app/MainForm.h"
#include "kelvo/core/Def.h"
#include "kelvo/tests/gui/gui_test_support.h"

namespace kelvo::app::test {
namespace {

constexpr std::uint8_t kNop = 0xF8;
constexpr std::uint16_t kCode = 0x1000;

// The main window (timers off: the test runs the ticks) with our own code
// at 0x1000 of bank 0: ld $5,$7, then nops up to a jump back to the start.
class DebugFormTest : public DataFolder {
 protected:
  void SetUp() override {
    DataFolder::SetUp();
    CopyBuildData({"face.bmp", "keys.bmp", "charset.bin"});
    form = std::make_unique<TMainForm>(MainFormOptions{dir, Collector(), false});
    debug = std::make_unique<TDebugForm>(form->machine());
    form->SetWindows(debug.get(), nullptr);
    form->show();
    Machine& m = form->machine();
    const std::uint8_t code[] = {0x02, 0x65, 0x07};
    for (int i = 0; i < 0x40; ++i) *MemReadPtr(m, kCode + i) = i < 3 ? code[i] : kNop;
    *MemReadPtr(m, kCode + 0x40) = 0x37;  // jp &H1000
    *MemReadPtr(m, kCode + 0x41) = 0x00;
    *MemReadPtr(m, kCode + 0x42) = 0x10;
    m.cpu.PC = kCode;
    m.cpu.UA = 0;
    m.cpu.CodeBank = 0;
    m.cpu.IE = 0;
    m.cpu.Halted = false;
  }
  void TearDown() override {
    debug.reset();
    form.reset();
    DataFolder::TearDown();
  }

  Machine& M() { return form->machine(); }
  std::vector<std::string> Rows(int panel) { return debug->Panel(panel)->Rows(); }

  void PressF3() {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &event);
  }
  // Clicks the middle of a cell of a panel's grid.
  void ClickCell(int panel, int column, int row) {
    common::debugui::TextGridBox* grid = debug->Panel(panel)->Grid();
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellCentre(column, row));
  }
  void TypeInto(QWidget* w, const QString& text) { QTest::keyClicks(w, text); }
  void Enter(int panel) { QTest::keyClick(debug->Panel(panel)->Editor(), Qt::Key_Return); }
  // Run ticks until the run slice opens the window again (at most limit).
  bool TicksUntilShown(int limit) {
    for (int i = 0; i < limit && !debug->isVisible(); ++i) form->OnRunTimer();
    return debug->isVisible();
  }

  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TDebugForm> debug;
};

TEST_F(DebugFormTest, F3StopsTheMachineAndShowsTheInstructionAtPc) {
  common::SetStepCount(M().run, 7);
  PressF3();
  ASSERT_TRUE(debug->isVisible());
  EXPECT_EQ(debug->windowTitle(), "Debug Window");
  EXPECT_TRUE(M().run.StopFlag);
  EXPECT_EQ(M().run.TraceCount, -1);
  EXPECT_EQ(Rows(kListPanel)[0], "01000: ld    $5,$7");
  EXPECT_EQ(Rows(kListPanel)[1], "01003: nop");
  EXPECT_EQ(Rows(kRegPanel)[1], "PC: 1000");
  EXPECT_TRUE(debug->GroupBox(kListPanel)->Selected());
  EXPECT_FALSE(debug->GroupBox(kRegPanel)->Selected());
  // The grid holds what the panels need: 33 columns and 9 rows of the
  // Disassembly, the 71 columns of the Hex Editor.
  EXPECT_GE(debug->Panel(kListPanel)->Grid()->Grid().columns, 30);
  EXPECT_GE(debug->Panel(kBinPanel)->Grid()->Grid().columns, 71);
  EXPECT_EQ(debug->Panel(kMainPanel)->Grid()->Grid().rows, 2);

  form->OnRunTimer();
  EXPECT_EQ(M().cpu.PC, kCode);  // nothing runs while the window is open

  debug->close();
  EXPECT_FALSE(M().run.StopFlag);
  EXPECT_EQ(M().run.SkipTicks, kResumeSkipTicks);
}

// Every panel shows the whole grid it is laid out for, on any machine: the
// font is the program's own (the *_other_fonts run has another monospace
// font on the machine). The Main Register File shows both its rows.
TEST_F(DebugFormTest, EveryPanelShowsItsWholeGrid) {
  PressF3();
  struct Case {
    int panel, rows, columns;
  };
  for (const Case& c : {Case{kListPanel, 9, 33}, Case{kRegPanel, 9, 12}, Case{kMainPanel, 2, 71},
                        Case{kBinPanel, 9, 71}}) {
    SCOPED_TRACE(c.panel);
    const common::GridSize grid = debug->Panel(c.panel)->Grid()->Grid();
    EXPECT_EQ(grid.rows, c.rows);
    EXPECT_EQ(grid.columns, c.columns);
    for (const std::string& row : Rows(c.panel)) EXPECT_LE(static_cast<int>(row.size()), grid.columns) << row;
  }
  const std::vector<std::string> main = Rows(kMainPanel);
  ASSERT_EQ(main.size(), 2u);
  EXPECT_EQ(main[0].substr(0, 9), "$00..$15:");
  EXPECT_EQ(main[1].substr(0, 9), "$16..$31:");
  EXPECT_EQ(main[1].size(), 60u);  // all sixteen bytes of $16..$31
  EXPECT_EQ(debug->size(), QSize(625, 409));  // nothing had to grow
}

TEST_F(DebugFormTest, SingleStepAdvancesPcAndTheViewFollows) {
  PressF3();
  QTest::mouseClick(debug->StepButton(), Qt::LeftButton);
  EXPECT_EQ(M().cpu.PC, kCode + 3);
  EXPECT_EQ(Rows(kListPanel)[0], "01003: nop");
  EXPECT_EQ(Rows(kRegPanel)[1], "PC: 1003");
  EXPECT_TRUE(debug->GroupBox(kStepPanel)->Selected());
  EXPECT_TRUE(debug->isVisible());
}

TEST_F(DebugFormTest, NumberOfStepsRunsThatManyAndReopensTheWindow) {
  PressF3();
  TypeInto(debug->TraceEdit(), "A5");
  EXPECT_EQ(debug->TraceEdit()->text(), "5");
  QTest::mouseClick(debug->TraceButton(), Qt::LeftButton);
  EXPECT_FALSE(debug->isVisible());
  EXPECT_FALSE(M().run.StopFlag);
  EXPECT_EQ(M().run.TraceCount, 5);
  ASSERT_TRUE(TicksUntilShown(60));
  EXPECT_EQ(M().cpu.PC, kCode + 3 + 4);  // ld, then four nops
  EXPECT_EQ(Rows(kListPanel)[0], "01007: nop");
  EXPECT_TRUE(M().run.StopFlag);
  EXPECT_EQ(M().run.TraceCount, -1);
  EXPECT_EQ(debug->TraceEdit()->text(), "5");  // kept for the next run
}

TEST_F(DebugFormTest, ABreakpointReopensTheWindowAtItsAddress) {
  PressF3();
  TypeInto(debug->BpEdit(), "1g013");
  EXPECT_EQ(debug->BpEdit()->text(), "1013");
  QTest::mouseClick(debug->BpButton(), Qt::LeftButton);
  EXPECT_FALSE(debug->isVisible());
  EXPECT_EQ(M().run.BreakAddress, 0x1013);
  ASSERT_TRUE(TicksUntilShown(200));
  EXPECT_EQ(M().cpu.PC, 0x1013);
  EXPECT_EQ(Rows(kListPanel)[0], "01013: nop");
  EXPECT_EQ(M().run.BreakAddress, -1);
}

// The "Breakpoints" window: a breakpoint with a condition added there stops
// the machine only while the condition holds and the breakpoint is enabled,
// and the window says why; deleted, it is gone from the run.
TEST_F(DebugFormTest, TheBreakpointsWindowAddsEnablesAndDeletes) {
  common::debugui::DebuggerTools* tools = debug->Tools();
  M().cpu.R[7] = 0x41;  // ld $5,$7 copies it every time round the loop
  PressF3();
  tools->SpecEdit()->setText("1010:$5 == &H42");
  QTest::mouseClick(tools->AddBreakButton(), Qt::LeftButton);
  ASSERT_EQ(tools->List()->count(), 1);
  EXPECT_EQ(tools->List()->item(0)->text().toStdString(), "B1  1010:$5 == &H42  hits 0");
  debug->hide();
  EXPECT_FALSE(TicksUntilShown(40));  // the condition never holds

  PressF3();
  M().cpu.R[7] = 0x42;
  tools->List()->item(0)->setCheckState(Qt::Unchecked);
  debug->hide();
  EXPECT_FALSE(TicksUntilShown(40));  // it would hold, but the breakpoint is off

  PressF3();
  tools->List()->item(0)->setCheckState(Qt::Checked);
  debug->hide();
  ASSERT_TRUE(TicksUntilShown(40));
  EXPECT_EQ(M().cpu.PC, 0x1010);
  EXPECT_EQ(Rows(kListPanel)[0], "01010: nop");
  EXPECT_TRUE(tools->isVisible());
  EXPECT_EQ(tools->Status()->text().toStdString(), "stopped: breakpoint 1 at 1010");

  tools->List()->setCurrentRow(0);
  QTest::mouseClick(tools->DeleteButton(), Qt::LeftButton);
  EXPECT_EQ(tools->List()->count(), 0);
  debug->hide();
  EXPECT_EQ(M().run.checks, 0u);
  EXPECT_FALSE(TicksUntilShown(40));
}

TEST_F(DebugFormTest, EditingRegistersFlagsMemoryAndCodeChangesTheMachine) {
  PressF3();
  // PC: the value of the first register row.
  ClickCell(kRegPanel, 5, 1);
  common::debugui::InPlaceEditor* regEdit = debug->Panel(kRegPanel)->Editor();
  EXPECT_GT(regEdit->width(), 0);
  TypeInto(regEdit, "20x4c");
  EXPECT_EQ(regEdit->text(), "204C");
  Enter(kRegPanel);
  EXPECT_EQ(M().cpu.PC, 0x204C);
  EXPECT_EQ(regEdit->width(), 0);
  EXPECT_EQ(Rows(kRegPanel)[1], "PC: 204C");

  // A flag name toggles its bit.
  const std::uint8_t f = M().cpu.F;
  ClickCell(kRegPanel, 4, 0);
  EXPECT_EQ(M().cpu.F, f ^ kFlagC);

  // A byte of the Hex Editor, written into the RAM.
  ClickCell(kBinPanel, 10, 1);
  TypeInto(debug->Panel(kBinPanel)->Editor(), "5a");
  Enter(kBinPanel);
  EXPECT_EQ(*MemReadPtr(M(), 0x16011), 0x5A);
  EXPECT_EQ(Rows(kBinPanel)[1].substr(0, 13), "16010: FF 5A ");

  // A main register.
  ClickCell(kMainPanel, 13, 1);
  TypeInto(debug->Panel(kMainPanel)->Editor(), "e7");
  Enter(kMainPanel);
  EXPECT_EQ(M().cpu.R[17], 0xE7);

  // A Disassembly line: a bad one keeps the editor with the caret at the
  // error; a good one is assembled into the ROM.
  ClickCell(kListPanel, 8, 1);
  common::debugui::InPlaceEditor* listEdit = debug->Panel(kListPanel)->Editor();
  TypeInto(listEdit, "ld $5,$zz");
  Enter(kListPanel);
  EXPECT_EQ(listEdit->text(), "ld $5,$zz");
  EXPECT_GT(listEdit->width(), 0);
  EXPECT_GT(listEdit->cursorPosition(), 0);
  EXPECT_LT(listEdit->cursorPosition(), 9);
  EXPECT_EQ(*MemReadPtr(M(), 0x1003), kNop);
  listEdit->selectAll();
  TypeInto(listEdit, "ld $6,$8");
  Enter(kListPanel);
  EXPECT_EQ(listEdit->width(), 0);
  EXPECT_EQ(*MemReadPtr(M(), 0x1003), 0x02);
  EXPECT_EQ(Rows(kListPanel)[1], "01003: ld    $6,$8");
}

TEST_F(DebugFormTest, NavigationKeysScrollTheSelectedPanel) {
  PressF3();
  common::debugui::InPlaceEditor* listEdit = debug->Panel(kListPanel)->Editor();
  QTest::keyClick(listEdit, Qt::Key_Down);
  EXPECT_EQ(debug->State().ListAddress, kCode + 1u);
  EXPECT_EQ(Rows(kListPanel)[0].substr(0, 7), "01001: ");  // the middle of the ld
  QTest::keyClick(listEdit, Qt::Key_Up);
  EXPECT_EQ(Rows(kListPanel)[0], "01000: ld    $5,$7");
  debug->Panel(kBinPanel)->Bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(debug->State().BinAddress, 0x16010u);
  EXPECT_TRUE(debug->GroupBox(kBinPanel)->Selected());
  // Escape closes an open field without storing it.
  ClickCell(kRegPanel, 5, 2);
  TypeInto(debug->Panel(kRegPanel)->Editor(), "1234");
  QTest::keyClick(debug->Panel(kRegPanel)->Editor(), Qt::Key_Escape);
  EXPECT_NE(M().cpu.SS, 0x1234);
  EXPECT_EQ(debug->Panel(kRegPanel)->Editor()->text(), "");
}

}  // namespace
}  // namespace kelvo::app::test
