// The debugger window on the offscreen platform, opened from the main
// window: F3 stops the machine at PC, the Run buttons step, count and break,
// typing into the panels changes registers and memory, and the radix of
// "zirna.ini" shapes the numbers and the window.
#include "zirna/app/DebugForm.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/debugger.h"
#include "common/fonts/ProgramFonts.h"
#include "testsupport/temp_dir.h"

#include "zirna/app/MainForm.h"

namespace zirna::app {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kCode = 0x1000;

// Our ROM: reset to 0x1000, where six "inc r0" and a branch back loop.
std::vector<std::uint8_t> LoopRom() {
  std::vector<std::uint8_t> rom(0x2000, 0);
  const auto put = [&](std::uint16_t a, std::uint16_t w) {
    rom[a] = static_cast<std::uint8_t>(w);
    rom[a + 1] = static_cast<std::uint8_t>(w >> 8);
  };
  put(0x0000, kCode);
  for (int i = 0; i < 6; ++i) put(static_cast<std::uint16_t>(kCode + 2 * i), 0005200);
  put(kCode + 12, 0000771);  // br 1000
  return rom;
}

class DebugWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "zirna_gui_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
      new QApplication(argc, argv);
      common::fonts::UseProgramFonts();
    }
    QApplication::setQuitOnLastWindowClosed(false);
    const std::vector<std::uint8_t> rom = LoopRom();
    std::ofstream(dir / "rom.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
  }
  void TearDown() override {
    debug.reset();
    form.reset();
  }

  // The main window with its timers left to the test, and the debugger.
  void Open(const char* ini = nullptr) {
    if (ini) std::ofstream(dir / "zirna.ini") << ini;
    form = std::make_unique<TMainForm>(MainFormOptions{dir, [](QWidget*, const QString&) {}, false, {}});
    debug = std::make_unique<TDebugForm>(form->machine(), form->run(), dir);
    form->SetDebugForm(debug.get());
    form->show();
  }
  Machine& m() { return form->machine(); }
  std::vector<std::string> Rows(int panel) { return debug->Panel(panel)->Rows(); }
  void ClickCell(int panel, int column, int row) {
    common::debugui::TextGridBox* grid = debug->Panel(panel)->Grid();
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellCentre(column, row));
  }
  void Type(int panel, const QString& text) {
    QTest::keyClicks(debug->Panel(panel)->Editor(), text);
    QTest::keyClick(debug->Panel(panel)->Editor(), Qt::Key_Return);
  }
  bool TicksUntilShown(int limit) {
    for (int i = 0; i < limit && !debug->isVisible(); ++i) form->OnRunTimer();
    return debug->isVisible();
  }

  testsupport::TempDir temp{"zirna_debug"};
  const fs::path dir = temp.path();
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TDebugForm> debug;
};

TEST_F(DebugWindow, F3StopsTheMachineAndShowsTheInstructionAtPc) {
  Open();
  form->OnRunTimer();
  form->OnRunTimer();
  m().Regs[kPC] = kCode + 4;
  const std::uint16_t pc = m().Regs[kPC];
  QTest::keyClick(form.get(), Qt::Key_F3);
  ASSERT_TRUE(debug->isVisible());
  EXPECT_TRUE(form->run().StopFlag);
  EXPECT_EQ(Rows(kListPanel)[0], "1004: inc   r0");
  EXPECT_TRUE(debug->GroupBox(kListPanel)->Selected());
  EXPECT_EQ(debug->width(), 625 - 8);
  EXPECT_EQ(debug->BpEdit()->maxLength(), 4);
  EXPECT_GE(debug->Panel(kBinPanel)->Grid()->Grid().columns, 70);
  form->OnRunTimer();
  EXPECT_EQ(m().Regs[kPC], pc);
}

// Every panel shows the whole grid it is laid out for, on any machine: the
// font is the program's own (the *_other_fonts run has another monospace
// font on the machine).
TEST_F(DebugWindow, EveryPanelShowsItsWholeGrid) {
  struct Case {
    const char* ini;
    int listColumns, registerColumns, binaryColumns;
  };
  for (const Case& c : {Case{nullptr, 34, 10, 70}, Case{"[Debugger]\nRadix=8\n", 34, 10, 88}}) {
    SCOPED_TRACE(c.ini ? c.ini : "radix 16");
    Open(c.ini);
    QTest::keyClick(form.get(), Qt::Key_F3);
    for (const auto& [panel, columns] : {std::pair{kListPanel, c.listColumns}, std::pair{kRegPanel, c.registerColumns},
                                         std::pair{kBinPanel, c.binaryColumns}}) {
      const common::GridSize grid = debug->Panel(panel)->Grid()->Grid();
      EXPECT_EQ(grid.rows, 9);
      EXPECT_EQ(grid.columns, columns);
      for (const std::string& row : Rows(panel)) EXPECT_LE(static_cast<int>(row.size()), grid.columns) << row;
    }
    EXPECT_EQ(debug->height(), 373 - 28);  // nothing had to grow
    debug.reset();
    form.reset();
  }
}

TEST_F(DebugWindow, SingleStepAdvancesPcAndTheViewFollows) {
  Open();
  QTest::keyClick(form.get(), Qt::Key_F3);
  ASSERT_EQ(Rows(kListPanel)[0], "1000: inc   r0");
  QTest::mouseClick(debug->StepButton(), Qt::LeftButton);
  EXPECT_EQ(m().Regs[kPC], kCode + 2);
  EXPECT_EQ(Rows(kListPanel)[0], "1002: inc   r0");
  EXPECT_EQ(Rows(kRegPanel)[0], "R0: 0001");
  EXPECT_TRUE(debug->GroupBox(kStepPanel)->Selected());
}

TEST_F(DebugWindow, NumberOfStepsAndBreakpointReopenTheWindow) {
  Open();
  QTest::keyClick(form.get(), Qt::Key_F3);
  QTest::keyClicks(debug->TraceEdit(), "A5");
  EXPECT_EQ(debug->TraceEdit()->text(), "5");
  QTest::mouseClick(debug->TraceButton(), Qt::LeftButton);
  EXPECT_FALSE(debug->isVisible());
  ASSERT_TRUE(TicksUntilShown(40));
  EXPECT_EQ(m().Regs[kPC], kCode + 10);
  EXPECT_EQ(m().Regs[0], 5);
  EXPECT_EQ(Rows(kListPanel)[0], "100A: inc   r0");

  QTest::keyClicks(debug->BpEdit(), "1g0045");
  EXPECT_EQ(debug->BpEdit()->text(), "1004");  // four digits at most
  QTest::mouseClick(debug->BpButton(), Qt::LeftButton);
  EXPECT_FALSE(debug->isVisible());
  ASSERT_TRUE(TicksUntilShown(40));
  EXPECT_EQ(m().Regs[kPC], 0x1004);
  EXPECT_EQ(m().Regs[0], 8);
  EXPECT_EQ(Rows(kListPanel)[0], "1004: inc   r0");
  EXPECT_EQ(form->run().BreakAddress, -1);
}

// The "Breakpoints" window: a conditional breakpoint added there stops the
// machine and shows the reason; a label from the data folder's symbol file
// is shown in the Disassembly and typed as an address; F4 runs to the row
// under the cursor (run to cursor).
TEST_F(DebugWindow, BreakpointListLabelsAndRunToCursor) {
  std::vector<std::uint8_t> rom = LoopRom();
  std::ofstream(dir / "rom.sym") << common::FormatSymbolFile({{"third", kCode + 4, -1}}, "rom.bin", rom);
  Open();
  QTest::keyClick(form.get(), Qt::Key_F3);
  common::debugui::DebuggerTools* tools = debug->Tools();
  EXPECT_EQ(Rows(kListPanel)[2], "1004: inc   r0 <third>");

  tools->SpecEdit()->setText("third:R0 == 8");
  QTest::mouseClick(tools->AddBreakButton(), Qt::LeftButton);
  ASSERT_EQ(tools->List()->count(), 1);
  EXPECT_EQ(tools->List()->item(0)->text().toStdString(), "B1  third:R0 == 8  hits 0");
  tools->SpecEdit()->setText("1004:R9 == 1");
  QTest::mouseClick(tools->AddBreakButton(), Qt::LeftButton);
  EXPECT_EQ(tools->List()->count(), 1);  // refused, with the reason
  EXPECT_NE(tools->Status()->text().toStdString().find("unknown name"), std::string::npos);

  QTest::mouseClick(debug->StepButton(), Qt::LeftButton);  // the window stays; the list is armed on hiding
  debug->hide();
  ASSERT_TRUE(TicksUntilShown(40));
  EXPECT_EQ(m().Regs[kPC], kCode + 4);
  EXPECT_EQ(m().Regs[0], 8);  // the second time at 1004: R0 is 2 the first time
  EXPECT_TRUE(tools->isVisible());
  EXPECT_EQ(tools->Status()->text().toStdString(), "stopped: breakpoint 1 at 1004");

  // Disabled, the breakpoint lets the machine run; F4 runs to the row clicked.
  tools->List()->item(0)->setCheckState(Qt::Unchecked);
  ASSERT_EQ(Rows(kListPanel)[2].substr(0, 4), "1008");
  ClickCell(kListPanel, 8, 2);
  tools->RunToCursor();  // what F4 and the "Run to cursor (F4)" button do
  EXPECT_FALSE(debug->isVisible());
  ASSERT_TRUE(TicksUntilShown(40));
  EXPECT_EQ(m().Regs[kPC], kCode + 8);
  EXPECT_EQ(tools->Status()->text().toStdString(), "stopped: ran to 1008");
}

TEST_F(DebugWindow, EditingARegisterAndMemoryChangesTheMachine) {
  Open();
  QTest::keyClick(form.get(), Qt::Key_F3);
  ClickCell(kRegPanel, 5, 1);
  Type(kRegPanel, "beef");
  EXPECT_EQ(m().Regs[1], 0xBEEF);
  EXPECT_EQ(Rows(kRegPanel)[1], "R1: BEEF");

  ClickCell(kBinPanel, 6, 0);
  Type(kBinPanel, "5a");
  EXPECT_EQ(m().Memory[0x2000], 0x5A);
  QTest::mouseClick(debug->WordButton(), Qt::LeftButton);
  EXPECT_EQ(debug->State().BinUnit, 2);
  ClickCell(kBinPanel, 12, 0);
  Type(kBinPanel, "1234");
  EXPECT_EQ(m().Memory[0x2002], 0x34);
  EXPECT_EQ(m().Memory[0x2003], 0x12);
  EXPECT_EQ(Rows(kBinPanel)[0].substr(0, 18), "2000: 005A  1234  ");

  // A line typed over the Disassembly patches the ROM image.
  ClickCell(kListPanel, 8, 1);
  Type(kListPanel, "mov #40,r0");
  EXPECT_EQ(Rows(kListPanel)[1], "1002: mov   #40,r0");
  QTest::mouseClick(debug->StepButton(), Qt::LeftButton);
  QTest::mouseClick(debug->StepButton(), Qt::LeftButton);
  EXPECT_EQ(m().Regs[0], 0x40);
}

TEST_F(DebugWindow, TheRadixOfTheSettingsShapesNumbersAndWindow) {
  Open("[Debugger]\nRadix=8\n");
  QTest::keyClick(form.get(), Qt::Key_F3);
  EXPECT_EQ(debug->width(), 769 - 8);
  EXPECT_EQ(debug->GroupBox(kBinPanel)->width(), 769 - 24);
  EXPECT_EQ(debug->BpEdit()->maxLength(), 6);
  EXPECT_GE(debug->Panel(kBinPanel)->Grid()->Grid().columns, 88);
  EXPECT_EQ(Rows(kListPanel)[0], "010000: inc   r0");
  EXPECT_EQ(Rows(kBinPanel)[0].substr(0, 16), "020000: 000 000 ");
  QTest::keyClicks(debug->BpEdit(), "10008");
  EXPECT_EQ(debug->BpEdit()->text(), "1000");
}

}  // namespace
}  // namespace zirna::app
