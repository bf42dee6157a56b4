#include "zirna/app/DebugForm.h"

#include "common/ini.h"
#include "zirna/core/Images.h"

namespace zirna::app {

namespace {

// The window's frame: the width and height given for the window include
// 8 and 28 pixels of frame around the client area.
constexpr int kFrameWidth = 8;
constexpr int kHeight = 373 - 28;
// The Binary Editor's group box as laid out for the 625-pixel window.
constexpr int kBinBoxWidth = 601;

}  // namespace

TDebugForm::TDebugForm(Machine& machine, RunControl& run, const std::filesystem::path& dir, QWidget* parent)
    : DebugWindow(kDebugPanelCount, parent), machine_(machine), run_(run) {
  DebugCreate(state_, machine_, ReadDebugRadix(common::IniLoad(dir / kIniFileName)));
  const int windowWidth = DebugWindowWidth(state_.numbers);
  resize(windowWidth - kFrameWidth, kHeight);
  // Group box, paint box and scroll bar of each panel.
  AddGridPanel(state_, machine_, kListPanel, " Disassembly ", {8, 8, 313, 161}, {8, 16, 273, 137},
               {287, 16, 17, 137});
  AddGridPanel(state_, machine_, kRegPanel, " Registers ", {328, 8, 121, 161}, {8, 16, 81, 137},
               {96, 16, 17, 137});
  // The Binary Editor widens with the window (and grows with its height);
  // its paint box and scroll bar keep their distances to the box's right.
  const int wider = windowWidth - 24 - kBinBoxWidth;
  AddGridPanel(state_, machine_, kBinPanel, " Binary Editor ", {8, 176, kBinBoxWidth + wider, 161},
               {8, 16, 561 + wider, 137}, {576 + wider, 16, 17, 137});
  common::debugui::Anchor(GroupBox(kBinPanel), Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
  byteButton_ = AddUnitButton("byte", 1, 104);
  wordButton_ = AddUnitButton("word", 2, 160);
  byteButton_->setChecked(true);
  AddRunPanels({kStepPanel, kTracePanel, kBpPanel, 456, {88, 16, 49, 25}, {16, 16, 57, 21}, " Breakpoint address "});
  TraceEdit()->setMaxLength(kTraceEditLength);
  BpEdit()->setMaxLength(state_.numbers.WordDigits);
  tools_ = new common::debugui::DebuggerTools(
      engine_, run_, this,
      {[this] { StepClick(state_, machine_); }, [this] { return CursorAddress(state_); }, [this] { Sync(); }});
  state_.symbols = &engine_.Symbols();
  tools_->LoadMatchingSymbols(dir.string());
  SetHooks({
      [this] {
        DebugShow(state_, machine_, run_);
        tools_->WindowShown();
      },
      [this] {
        DebugHide(state_, run_);
        tools_->WindowHidden();
      },
      [this] { StepClick(state_, machine_); },
      [this](std::u16string_view text) { return TraceClick(state_, run_, text); },
      [this](std::u16string_view text) { BpClick(state_, run_, text); },
      [this](int panel) { state_.SelectPanel(panel); },
      [this](int panel) { return DebugFilter(state_, panel); },
      [this] { Frame().Sync(state_); },
  });
  FinishLayout();
}

// A radio button on the top edge of the Binary Editor's group box.
QRadioButton* TDebugForm::AddUnitButton(const char* text, int unit, int left) {
  auto* b = new QRadioButton(text, GroupBox(kBinPanel));
  b->setGeometry(left, -1, 49, 17);
  b->setFocusPolicy(Qt::NoFocus);
  connect(b, &QRadioButton::clicked, this, [this, unit] {
    BinUnitClick(state_, unit);
    Sync();
  });
  return b;
}

}  // namespace zirna::app
