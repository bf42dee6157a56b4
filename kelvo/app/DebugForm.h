// The debugger window, "Debug Window". While it is shown the processor is
// stopped (StopFlag); hiding it lets the machine run again after SkipTicks
// (30 ticks, 300 ms). F3 on the main window shows it, and so does the run
// slice when a step count runs out or a breakpoint is reached. The panels
// of the debugger (disassembly, registers, register file, hex editor, step
// and breakpoint controls) are not in this version: the window is the place
// where they will live, already wired into the run control.
#pragma once

#include <QWidget>

#include "kelvo/core/Machine.h"

namespace kelvo::app {

inline constexpr int kResumeSkipTicks = 30;

class TDebugForm final : public QWidget {
  Q_OBJECT

 public:
  explicit TDebugForm(RunControl& run, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  RunControl& run_;
};

}  // namespace kelvo::app
