// The main window's save states: the hooks of the shared save-state actions.
#include "zirna/app/DebugForm.h"
#include "zirna/app/MainForm.h"
#include "zirna/core/State.h"

namespace zirna::app {

// The window counts no steps: its states carry the run loop's debt, and
// counts from 0.
common::qt::StateHooks TMainForm::StateHooks() {
  common::qt::StateHooks h;
  h.dataDir = options_.dir;
  h.run = &run_;
  h.save = [this] { return SaveState(*machine_, RunCounters{run_.CycleBudget, 0, 0}); };
  h.load = [this](std::span<const std::uint8_t> file, bool acceptOtherRoms) {
    RunCounters counters{run_.CycleBudget, 0, 0};
    const StateLoad load = LoadState(*machine_, counters, file, acceptOtherRoms);
    if (load.loaded) run_.CycleBudget = counters.cycleBudget;
    return load;
  };
  // The display is drawn afresh; the debugger shows the loaded machine.
  h.loaded = [this] {
    OnRefreshTimer();
    if (debug_ && debug_->isVisible()) debug_->Refresh();
  };
  h.warn = [this](const QString& text) { Warn(text); };
  h.ask = [this](QWidget* parent, const QString& question) { return stateAsk_(parent, question); };
  h.choose = [this](QWidget* parent, bool forWriting, const QString& folder) {
    return stateChooser_(parent, forWriting, folder);
  };
  return h;
}

}  // namespace zirna::app
