// The save-state actions of both emulators' main windows: "Quick save" (F2)
// and "Quick load" (Shift+F2) with the slot file "quick.state" in the data
// folder, "Save state…" (Ctrl+S) and "Load state…" (Ctrl+O) with file
// dialogs. The machine stands still while an action runs (its run control's
// stop flag is held for the dialogs, so the snapshot is the machine at the
// key press); a state of other ROM images is loaded only when the user says
// so; a failed save or load leaves the machine as it was and shows why.
#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "common/qt/SkinWindow.h"
#include "common/run_control.h"
#include "common/state_file.h"

class QWidget;

namespace common::qt {

inline constexpr char kQuickStateFile[] = "quick.state";

// Asks a yes/no question; true for yes.
using QuestionSink = std::function<bool(QWidget* parent, const QString& question)>;
// A box with Yes and No where someone can answer it (as DefaultMessageSink
// decides); elsewhere the question goes to standard error as "PROGRAM: ..."
// with the answer no.
QuestionSink DefaultQuestionSink(const char* program, const char* noDialogs);

// Chooses a state file to write (forWriting) or to read, starting in
// folder; empty when cancelled.
using StateFileChooser = std::function<QString(QWidget* parent, bool forWriting, const QString& folder)>;
StateFileChooser DefaultStateFileChooser();

struct StateHooks {
  std::filesystem::path dataDir;  // holds the quick slot; the dialogs start there
  RunControl* run = nullptr;      // held stopped while a dialog is open
  // The state file of the machine as it is.
  std::function<std::vector<std::uint8_t>()> save;
  // Loads a state file's bytes, or leaves the machine as it was.
  std::function<StateLoad(std::span<const std::uint8_t> file, bool acceptOtherRoms)> load;
  // After a load: redraw the machine and bring the program's other windows
  // up to date.
  std::function<void()> loaded;
  std::function<void(const QString&)> warn;
  QuestionSink ask;
  StateFileChooser choose;
};

// The four actions, in menu order.
std::vector<WindowAction> StateActions(QWidget* window, StateHooks hooks);

}  // namespace common::qt
