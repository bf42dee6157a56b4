// The main window's save states: the hooks of the shared save-state actions.
#include "kelvo/app/CommForm.h"
#include "kelvo/app/DebugForm.h"
#include "kelvo/app/MainForm.h"
#include "kelvo/core/State.h"

namespace kelvo::app {

common::qt::StateHooks TMainForm::StateHooks() {
  common::qt::StateHooks h;
  h.dataDir = options_.dir;
  h.run = &machine_->run;
  h.save = [this] { return SaveState(*machine_); };
  h.load = [this](std::span<const std::uint8_t> file, bool acceptOtherRoms) {
    return LoadState(*machine_, file, acceptOtherRoms);
  };
  // The LCD is drawn afresh; the debugger and the Comm. Window show the
  // loaded machine.
  h.loaded = [this] {
    OnRefreshTimer();
    if (debug_ && debug_->isVisible()) debug_->Refresh();
    if (comm_) comm_->SyncView();
  };
  h.warn = [this](const QString& text) { Warn(text); };
  h.ask = [this](QWidget* parent, const QString& question) { return stateAsk_(parent, question); };
  h.choose = [this](QWidget* parent, bool forWriting, const QString& folder) {
    return stateChooser_(parent, forWriting, folder);
  };
  return h;
}

}  // namespace kelvo::app
