// The debugger window, "Debug Window". While it is shown the processor is
// stopped (StopFlag); hiding it lets the machine run again after SkipTicks
// (30 ticks, 300 ms). F3 on the main window shows it, and so does the run
// slice when a step count runs out or a breakpoint is reached.
//
// Panels: Disassembly (type over a line to assemble into memory, ROM
// included), Registers (click a flag name to toggle it), Main Register File,
// Hex Editor (the RAM), and the three ways to resume: Single step, Number of
// steps, Breakpoint address. The window only draws and forwards events; the
// panels' logic is kelvo/debug/Debug.
#pragma once

#include "common/debug_panel.h"
#include "common/debugui/DebugWidgets.h"
#include "kelvo/debug/Debug.h"
#include "kelvo/core/Machine.h"

namespace kelvo::app {

inline constexpr int kResumeSkipTicks = common::kResumeSkipTicks;

class TDebugForm final : public common::debugui::DebugWindow {
  Q_OBJECT

 public:
  explicit TDebugForm(Machine& machine, QWidget* parent = nullptr);

  DebugState& State() { return state_; }

 private:

  Machine& machine_;
  DebugState state_;
};

}  // namespace kelvo::app
