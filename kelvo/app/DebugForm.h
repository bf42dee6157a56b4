// The debugger window, "Debug Window". While it is shown the processor is
// stopped (StopFlag); hiding it lets the machine run again after SkipTicks
// (30 ticks, 300 ms). F3 on the main window shows it, and so does the run
// slice when a step count runs out or a breakpoint is reached.
//
// Panels: Disassembly (type over a line to assemble into memory, ROM
// included), Registers (click a flag name to toggle it), Main Register File,
// Hex Editor (the RAM), and the three ways to resume: Single step, Number of
// steps, Breakpoint address. Beside it the "Breakpoints" window and its keys
// (common/debugui/DebuggerTools). The window only draws and forwards events;
// the panels' logic is kelvo/debug/Debug.
#pragma once

#include <filesystem>

#include "common/debug_panel.h"
#include "common/debugger.h"
#include "common/debugui/DebugWidgets.h"
#include "common/debugui/DebuggerTools.h"
#include "kelvo/debug/DebugAccess.h"
#include "kelvo/debug/Debug.h"
#include "kelvo/core/Machine.h"

namespace kelvo::app {

inline constexpr int kResumeSkipTicks = common::kResumeSkipTicks;

class TDebugForm final : public common::debugui::DebugWindow {
  Q_OBJECT

 public:
  // dir: the data folder, whose matching symbol files are loaded.
  explicit TDebugForm(Machine& machine, const std::filesystem::path& dir = {}, QWidget* parent = nullptr);

  DebugState& State() { return state_; }
  common::Debugger& Engine() { return engine_; }
  common::debugui::DebuggerTools* Tools() const { return tools_; }

 private:
  Machine& machine_;
  DebugState state_;
  KelvoAccess access_{machine_};
  common::Debugger engine_{access_};
  common::debugui::DebuggerTools* tools_ = nullptr;
};

}  // namespace kelvo::app
