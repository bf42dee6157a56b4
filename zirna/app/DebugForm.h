// The debugger window, "Debug Window". While it is shown the run loop
// executes nothing; hiding it resumes running 30 ticks later. F3 on the main
// window shows it, and so does the run loop when a step count runs out or
// the breakpoint is reached.
//
// Panels: Disassembly of the ROM or the RAM (type over a line to assemble
// into memory, ROM included), Registers (R0-R5, SP, PC, PSW and the flags
// "TNZVC"), Binary Editor (the RAM by bytes or by words), and the three ways
// to resume: Single step, Number of steps, Breakpoint address; beside it the
// "Breakpoints" window and its keys (common/debugui/DebuggerTools), with the
// symbol files of the data folder that match its images. Numbers are
// written and read in the radix of "zirna.ini" section "Debugger" key
// "Radix" (8 to 16, default 16); the window widens with wider numbers. The
// window only draws and forwards events; the panels' logic is
// zirna/debug/Debug.
#pragma once

#include <QRadioButton>

#include <filesystem>

#include "common/debugger.h"
#include "common/debugui/DebugWidgets.h"
#include "common/debugui/DebuggerTools.h"
#include "zirna/debug/DebugAccess.h"
#include "zirna/debug/Debug.h"
#include "zirna/core/Def.h"
#include "zirna/core/RunLoop.h"

namespace zirna::app {

class TDebugForm final : public common::debugui::DebugWindow {
  Q_OBJECT

 public:
  // dir: where "zirna.ini" is read from.
  TDebugForm(Machine& machine, RunControl& run, const std::filesystem::path& dir = ".", QWidget* parent = nullptr);

  DebugState& State() { return state_; }
  QRadioButton* ByteButton() const { return byteButton_; }
  QRadioButton* WordButton() const { return wordButton_; }
  common::Debugger& Engine() { return engine_; }
  common::debugui::DebuggerTools* Tools() const { return tools_; }

 private:
  QRadioButton* AddUnitButton(const char* text, int unit, int left);

  Machine& machine_;
  RunControl& run_;
  DebugState state_;
  ZirnaAccess access_{machine_, state_.numbers};
  common::Debugger engine_{access_};
  common::debugui::DebuggerTools* tools_ = nullptr;
  QRadioButton* byteButton_ = nullptr;
  QRadioButton* wordButton_ = nullptr;
};

}  // namespace zirna::app
