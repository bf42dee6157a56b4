// The debugger window, "Debug Window". While it is shown the processor is
// stopped (StopFlag); hiding it lets the machine run again after SkipTicks
// (30 ticks, 300 ms). F3 on the main window shows it, and so does the run
// slice when a step count runs out or a breakpoint is reached.
//
// Panels: Disassembly (type over a line to assemble into memory, ROM
// included), Registers (click a flag name to toggle it), Main Register File,
// Hex Editor (the RAM), and the three ways to resume: Single step, Number of
// steps, Breakpoint address. The window only draws and forwards events; the
// panels' logic is kelvo/core/Debug.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "common/debug_panel.h"
#include "common/debugui/DebugWidgets.h"
#include "kelvo/core/Debug.h"
#include "kelvo/core/Machine.h"

namespace kelvo::app {

inline constexpr int kResumeSkipTicks = common::kResumeSkipTicks;

class TDebugForm final : public QWidget {
  Q_OBJECT

 public:
  explicit TDebugForm(Machine& machine, QWidget* parent = nullptr);

  // The window's parts, for the main window's tests and tools.
  DebugState& State() { return state_; }
  common::debugui::GridPanel* Panel(int panel) const { return frame_.Panel(panel); }
  common::debugui::PanelGroupBox* GroupBox(int panel) const { return frame_.Box(panel); }
  QPushButton* StepButton() const { return stepButton_; }
  QPushButton* TraceButton() const { return traceButton_; }
  QPushButton* BpButton() const { return bpButton_; }
  QLineEdit* TraceEdit() const { return traceEdit_; }
  QLineEdit* BpEdit() const { return bpEdit_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void AddGridPanel(int panel, const QRect& paintRect, const QRect& scrollRect);
  void Select(int panel);
  void StepButtonClick();
  void TraceButtonClick();
  void BpButtonClick();
  // Brings the panels, editors, captions and the focus up to date with the
  // state after an event.
  void Sync() { frame_.Sync(state_); }

  Machine& machine_;
  DebugState state_;
  common::debugui::DebugFrame frame_;
  QPushButton* stepButton_ = nullptr;
  QPushButton* traceButton_ = nullptr;
  QPushButton* bpButton_ = nullptr;
  QLineEdit* traceEdit_ = nullptr;
  QLineEdit* bpEdit_ = nullptr;
};

}  // namespace kelvo::app
