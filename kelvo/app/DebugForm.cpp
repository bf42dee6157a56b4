/*
 * Builds the debugger window over one Machine: four grid panels, the three run panels and the
 * breakpoint tools, each placed by rectangles in client coordinates. Every hook and tool callback
 * forwards to the panel functions with state_ and machine_, so the window holds no panel logic of
 * its own.
 */
#include "kelvo/app/DebugForm.h"

namespace kelvo::app {

namespace {

// The client area: the window is 633 x 437 with its frame.
constexpr int kWidth = 625;
constexpr int kHeight = 409;

}  // namespace

// access_ and engine_ are built from machine_ by their member initializers, which works because
// machine_ is declared before them.
TDebugForm::TDebugForm(Machine& machine, const std::filesystem::path& dir, QWidget* parent)
    : DebugWindow(kDebugPanelCount, parent), machine_(machine) {
  // The frame adds 8 x 28 pixels, so this client size gives the 633 x 437 window.
  resize(kWidth, kHeight);
  // Group box, paint box and scroll bar of each panel.
  AddGridPanel(state_, machine_, kListPanel, " Disassembly ", {8, 8, 305, 161}, {8, 16, 265, 137},
               {280, 16, 16, 137});
  AddGridPanel(state_, machine_, kRegPanel, " Registers ", {320, 8, 137, 161}, {8, 16, 97, 137},
               {112, 16, 16, 137});
  AddGridPanel(state_, machine_, kMainPanel, " Main Register File ", {8, 176, 609, 57}, {8, 16, 569, 33},
               {584, 16, 16, 33});
  AddGridPanel(state_, machine_, kBinPanel, " Hex Editor ", {8, 240, 609, 161}, {8, 16, 569, 137},
               {585, 16, 16, 137});
  // The Hex Editor grows with the window's height.
  common::debugui::Anchor(GroupBox(kBinPanel), Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
  AddRunPanels({kStepPanel, kTracePanel, kBpPanel, 464, {80, 16, 57, 25}, {16, 16, 49, 21},
                " Breakpoint address (hex) "});
  tools_ = new common::debugui::DebuggerTools(
      engine_, machine_.run, this,
      {[this] { StepClick(state_, machine_); }, [this] { return CursorAddress(state_); }, [this] { Sync(); }});
  // engine_ is a member, so this pointer stays valid for as long as the window lives.
  state_.symbols = &engine_.Symbols();
  // The default empty dir skips symbol loading.
  if (!dir.empty()) tools_->LoadMatchingSymbols(dir.string());
  SetHooks({
      [this] {
        DebugShow(state_, machine_);
        tools_->WindowShown();
      },
      [this] {
        DebugHide(state_, machine_);
        tools_->WindowHidden();
      },
      [this] { StepClick(state_, machine_); },
      [this](std::u16string_view text) { return TraceClick(state_, machine_, text); },
      [this](std::u16string_view text) { BpClick(state_, machine_, text); },
      [this](int panel) { state_.SelectPanel(panel); },
      [this](int panel) { return DebugFilter(state_, panel); },
      [this] { Frame().Sync(state_); },
  });
  // Called only once every panel, tool and hook is in place; FinishLayout comes last.
  DebugCreate(state_);
  FinishLayout();
}

}  // namespace kelvo::app
