#include "kelvo/app/DebugForm.h"

#include <QHideEvent>
#include <QShowEvent>

namespace kelvo::app {

using common::debugui::GridPanelHandlers;
using common::debugui::TextOf;

namespace {

// The client area: the window is 633 x 437 with its frame.
constexpr int kWidth = 625;
constexpr int kHeight = 409;

}  // namespace

TDebugForm::TDebugForm(Machine& machine, QWidget* parent)
    : QWidget(parent, Qt::Window), machine_(machine), frame_(this, kDebugPanelCount) {
  setWindowTitle("Debug Window");
  setFont(common::debugui::WindowFont());
  resize(kWidth, kHeight);
  // Closing this window only hides it; the program ends with the main window.
  setAttribute(Qt::WA_QuitOnClose, false);

  frame_.AddBox(kListPanel, " Disassembly ", {8, 8, 305, 161});
  AddGridPanel(kListPanel, {8, 16, 265, 137}, {280, 16, 16, 137});
  frame_.AddBox(kRegPanel, " Registers ", {320, 8, 137, 161});
  AddGridPanel(kRegPanel, {8, 16, 97, 137}, {112, 16, 16, 137});
  frame_.AddBox(kMainPanel, " Main Register File ", {8, 176, 609, 57});
  AddGridPanel(kMainPanel, {8, 16, 569, 33}, {584, 16, 16, 33});
  common::debugui::PanelGroupBox* bin = frame_.AddBox(kBinPanel, " Hex Editor ", {8, 240, 609, 161});
  common::debugui::Anchor(bin, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
  AddGridPanel(kBinPanel, {8, 16, 569, 137}, {585, 16, 16, 137});

  frame_.AddBox(kStepPanel, " Single step ", {464, 8, 153, 49});
  stepButton_ = frame_.AddButton(kStepPanel, {80, 16, 57, 25});
  frame_.AddBox(kTracePanel, " Number of steps (decimal) ", {464, 64, 153, 49});
  traceEdit_ = frame_.AddEdit(kTracePanel, {16, 16, 49, 21}, [this] { return DebugFilter(state_, kTracePanel); });
  traceButton_ = frame_.AddButton(kTracePanel, {80, 16, 57, 25});
  frame_.AddBox(kBpPanel, " Breakpoint address (hex) ", {464, 120, 153, 49});
  bpEdit_ = frame_.AddEdit(kBpPanel, {16, 16, 49, 21}, [this] { return DebugFilter(state_, kBpPanel); });
  bpButton_ = frame_.AddButton(kBpPanel, {80, 16, 57, 25});
  for (int panel : {kStepPanel, kTracePanel, kBpPanel})
    connect(frame_.Box(panel), &common::debugui::PanelGroupBox::clicked, this, [this, panel] { Select(panel); });
  connect(stepButton_, &QPushButton::clicked, this, &TDebugForm::StepButtonClick);
  connect(traceButton_, &QPushButton::clicked, this, &TDebugForm::TraceButtonClick);
  connect(bpButton_, &QPushButton::clicked, this, &TDebugForm::BpButtonClick);

  DebugCreate(state_);
  Sync();
  common::debugui::CentreOnScreen(this);
}

void TDebugForm::AddGridPanel(int panel, const QRect& paintRect, const QRect& scrollRect) {
  GridPanelHandlers h;
  h.paint = [this, panel](common::GridSize grid) { return DebugPaint(state_, machine_, panel, grid); };
  h.scrolled = [this, panel](int position) { DebugScroll(state_, panel, position); };
  h.pressed = [this, panel](int x, int y, common::GridSize grid) { DebugMouseDown(state_, machine_, panel, x, y, grid); };
  h.key = [this, panel](common::PanelKey key, const common::ScrollBarState& bar, const std::u16string& text,
                        common::GridSize) { return DebugKeyDown(state_, machine_, panel, key, bar, text); };
  h.filter = [this, panel] { return DebugFilter(state_, panel); };
  h.selected = [this, panel] { state_.SelectPanel(panel); };
  h.changed = [this] { Sync(); };
  frame_.AddGridPanel(panel, paintRect, scrollRect, std::move(h));
}

void TDebugForm::Select(int panel) {
  state_.SelectPanel(panel);
  Sync();
}

void TDebugForm::StepButtonClick() {
  StepClick(state_, machine_);
  Sync();
}

void TDebugForm::TraceButtonClick() {
  const bool run = TraceClick(state_, machine_, TextOf(traceEdit_));
  Sync();
  if (run) hide();
}

void TDebugForm::BpButtonClick() {
  BpClick(state_, machine_, TextOf(bpEdit_));
  Sync();
  hide();
}

// Minimizing and restoring (spontaneous events from the window system) do
// not stop or resume the machine; showing and hiding the window do.
void TDebugForm::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    DebugShow(state_, machine_);
    Sync();
  }
  QWidget::showEvent(event);
}

void TDebugForm::hideEvent(QHideEvent* event) {
  if (!event->spontaneous()) {
    DebugHide(state_, machine_);
    Sync();
  }
  QWidget::hideEvent(event);
}

}  // namespace kelvo::app
