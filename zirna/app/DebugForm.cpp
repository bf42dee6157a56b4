#include "zirna/app/DebugForm.h"

#include <QHideEvent>
#include <QShowEvent>

#include "common/ini.h"
#include "zirna/core/Images.h"

namespace zirna::app {

using common::debugui::GridPanelHandlers;
using common::debugui::TextOf;

namespace {

// The window's frame: the width and height given for the window include
// 8 and 28 pixels of frame around the client area.
constexpr int kFrameWidth = 8;
constexpr int kHeight = 373 - 28;
// The Binary Editor's group box as laid out for the 625-pixel window.
constexpr int kBinBoxWidth = 601;

}  // namespace

TDebugForm::TDebugForm(Machine& machine, RunControl& run, const std::filesystem::path& dir, QWidget* parent)
    : QWidget(parent, Qt::Window), machine_(machine), run_(run), frame_(this, kDebugPanelCount) {
  DebugCreate(state_, machine_, ReadDebugRadix(common::IniLoad(dir / kIniFileName)));
  const int windowWidth = DebugWindowWidth(state_.numbers);
  setWindowTitle("Debug Window");
  setFont(common::debugui::WindowFont());
  resize(windowWidth - kFrameWidth, kHeight);
  // Closing this window only hides it; the program ends with the main window.
  setAttribute(Qt::WA_QuitOnClose, false);

  frame_.AddBox(kListPanel, " Disassembly ", {8, 8, 313, 161});
  AddGridPanel(kListPanel, {8, 16, 273, 137}, {287, 16, 17, 137});
  frame_.AddBox(kRegPanel, " Registers ", {328, 8, 121, 161});
  AddGridPanel(kRegPanel, {8, 16, 81, 137}, {96, 16, 17, 137});
  // The Binary Editor widens with the window; its paint box and scroll bar
  // keep their distances to the box's right edge.
  const int wider = windowWidth - 24 - kBinBoxWidth;
  common::debugui::PanelGroupBox* bin = frame_.AddBox(kBinPanel, " Binary Editor ", {8, 176, kBinBoxWidth + wider, 161});
  common::debugui::Anchor(bin, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
  AddGridPanel(kBinPanel, {8, 16, 561 + wider, 137}, {576 + wider, 16, 17, 137});
  byteButton_ = AddUnitButton("byte", 1, 104);
  wordButton_ = AddUnitButton("word", 2, 160);
  byteButton_->setChecked(true);

  frame_.AddBox(kStepPanel, " Single step ", {456, 8, 153, 49});
  stepButton_ = frame_.AddButton(kStepPanel, {88, 16, 49, 25});
  frame_.AddBox(kTracePanel, " Number of steps (decimal) ", {456, 64, 153, 49});
  traceEdit_ = frame_.AddEdit(kTracePanel, {16, 16, 57, 21}, [this] { return DebugFilter(state_, kTracePanel); });
  traceEdit_->setMaxLength(kTraceEditLength);
  traceButton_ = frame_.AddButton(kTracePanel, {88, 16, 49, 25});
  frame_.AddBox(kBpPanel, " Breakpoint address ", {456, 120, 153, 49});
  bpEdit_ = frame_.AddEdit(kBpPanel, {16, 16, 57, 21}, [this] { return DebugFilter(state_, kBpPanel); });
  bpEdit_->setMaxLength(state_.numbers.WordDigits);
  bpButton_ = frame_.AddButton(kBpPanel, {88, 16, 49, 25});
  for (int panel : {kStepPanel, kTracePanel, kBpPanel})
    connect(frame_.Box(panel), &common::debugui::PanelGroupBox::clicked, this, [this, panel] { Select(panel); });
  connect(stepButton_, &QPushButton::clicked, this, &TDebugForm::StepButtonClick);
  connect(traceButton_, &QPushButton::clicked, this, &TDebugForm::TraceButtonClick);
  connect(bpButton_, &QPushButton::clicked, this, &TDebugForm::BpButtonClick);

  Sync();
  common::debugui::CentreOnScreen(this);
}

void TDebugForm::AddGridPanel(int panel, const QRect& paintRect, const QRect& scrollRect) {
  GridPanelHandlers h;
  h.paint = [this, panel](common::GridSize grid) { return DebugPaint(state_, machine_, panel, grid); };
  h.scrolled = [this, panel](int position) { DebugScroll(state_, panel, position); };
  h.pressed = [this, panel](int x, int y, common::GridSize grid) { DebugMouseDown(state_, machine_, panel, x, y, grid); };
  h.key = [this, panel](common::PanelKey key, const common::ScrollBarState& bar, const std::u16string& text,
                        common::GridSize grid) { return DebugKeyDown(state_, machine_, panel, key, bar, text, grid); };
  h.filter = [this, panel] { return DebugFilter(state_, panel); };
  h.selected = [this, panel] { state_.SelectPanel(panel); };
  h.changed = [this] { Sync(); };
  frame_.AddGridPanel(panel, paintRect, scrollRect, std::move(h));
}

// A radio button on the top edge of the Binary Editor's group box.
QRadioButton* TDebugForm::AddUnitButton(const char* text, int unit, int left) {
  auto* b = new QRadioButton(text, frame_.Box(kBinPanel));
  b->setGeometry(left, -1, 49, 17);
  b->setFocusPolicy(Qt::NoFocus);
  connect(b, &QRadioButton::clicked, this, [this, unit] {
    BinUnitClick(state_, unit);
    Sync();
  });
  return b;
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
  const bool run = TraceClick(state_, run_, TextOf(traceEdit_));
  Sync();
  if (run) hide();
}

void TDebugForm::BpButtonClick() {
  BpClick(state_, run_, TextOf(bpEdit_));
  Sync();
  hide();
}

// Only the program's own show and hide count: a window manager minimizing
// or restoring the window does not start or stop the machine.
void TDebugForm::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    DebugShow(state_, machine_, run_);
    Sync();
  }
  QWidget::showEvent(event);
}

void TDebugForm::hideEvent(QHideEvent* event) {
  if (!event->spontaneous()) {
    DebugHide(state_, run_);
    Sync();
  }
  QWidget::hideEvent(event);
}

}  // namespace zirna::app
