// The debugger's tools beside the "Debug Window" of both programs: the
// "Breakpoints" window (a list of breakpoints and watchpoints to add, edit,
// enable, disable and delete; step over, step out, run to the cursor; the
// trace file; loading symbols) and the debug window's keys for them:
//
//   F8         step over (a call or trap runs to its return; otherwise one step)
//   Shift+F8   step out (runs until the current routine returns)
//   F4         run to the instruction under the Disassembly's cursor
//   Ctrl+B     the "Breakpoints" window
//
// The engine (common/debugger.h) holds the lists; the window only shows
// them and forwards what is clicked. Running on hides the debug window,
// which arms the engine; a stop shows it again, and the "Breakpoints" window
// with the reason.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "common/debugger.h"
#include "common/run_control.h"

namespace common::debugui {

class DebugWindow;

struct DebuggerToolsHooks {
  std::function<void()> singleStep;         // the debug window's Single step
  std::function<std::uint32_t()> cursor;    // the address under the Disassembly's cursor
  std::function<void()> changed;            // the debug window repaints
};

class DebuggerTools final : public QWidget {
 public:
  DebuggerTools(Debugger& engine, RunControl& rc, DebugWindow* window, DebuggerToolsHooks hooks);

  // What the keys and buttons do.
  void StepOver();
  void StepOut();
  void RunToCursor();
  // Labels from a symbol file; the reason on failure (also shown).
  std::optional<std::string> LoadSymbolFile(const std::string& path);
  // The symbol files of folder that match its images.
  void LoadMatchingSymbols(const std::string& folder);

  // The debug window was shown (a stop, or F3) and hidden (running on).
  void WindowShown();
  void WindowHidden();

  // Rebuilds the list and the status line from the engine.
  void Refresh();

  // The parts, for the tests.
  QListWidget* List() const { return list_; }
  QLineEdit* SpecEdit() const { return definition_; }
  QSpinBox* HitCountBox() const { return hitCount_; }
  QPushButton* AddBreakButton() const { return addBreak_; }
  QPushButton* AddWatchButton() const { return addWatch_; }
  QPushButton* ChangeButton() const { return change_; }
  QPushButton* DeleteButton() const { return delete_; }
  QLineEdit* TraceFileEdit() const { return traceFile_; }
  QSpinBox* TraceStepsBox() const { return traceSteps_; }
  QPushButton* TraceButton() const { return trace_; }
  QLabel* Status() const { return status_; }

 private:
  void Add(bool watch);
  void Change();
  void Delete();
  void ItemChanged(QListWidgetItem* item);
  void Picked();
  void ToggleTrace();
  void BrowseSymbols();
  void Say(const std::string& text);
  void Resume();

  Debugger& engine_;
  RunControl& rc_;
  DebugWindow* window_;
  DebuggerToolsHooks hooks_;
  bool reopen_ = false;  // the tools were open when the debug window hid
  bool refreshing_ = false;

  QListWidget* list_;
  QLineEdit* definition_;
  QSpinBox* hitCount_;
  QPushButton* addBreak_;
  QPushButton* addWatch_;
  QPushButton* change_;
  QPushButton* delete_;
  QLineEdit* traceFile_;
  QSpinBox* traceSteps_;
  QPushButton* trace_;
  QLabel* status_;
};

}  // namespace common::debugui
