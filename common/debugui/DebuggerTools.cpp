/*
 * Builds a tool window for the debug window that lists the engine's breakpoints and watchpoints,
 * edits them from one definition line and a hit count, and offers step over, step out, run to
 * cursor, tracing and symbol loading. Every list action goes to the engine, then Refresh rebuilds
 * the list from it. Each row stores whether it is a watchpoint and its index in the engine's list.
 * Run commands act only while the debug window is visible and resume by hiding it. WindowShown
 * reports and clears the stop reason; WindowHidden remembers whether this window was open and arms
 * the engine with the run control.
 */
#include "common/debugui/DebuggerTools.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

#include "common/debugui/DebugWidgets.h"

namespace common::debugui {
namespace {

// Breakpoints and watchpoints are numbered from 0 in separate lists, so an index means something
// only together with kWatchRole.
constexpr int kWatchRole = Qt::UserRole;      // true for a watchpoint row
constexpr int kIndexRole = Qt::UserRole + 1;  // its index in the engine's list

QPushButton* Button(const char* text, QWidget* parent, QLayout* layout) {
  auto* b = new QPushButton(text, parent);
  b->setFont(WindowFont());
  layout->addWidget(b);
  return b;
}

}  // namespace

DebuggerTools::DebuggerTools(Debugger& engine, RunControl& rc, DebugWindow* window, DebuggerToolsHooks hooks)
    : QWidget(window, Qt::Tool), engine_(engine), rc_(rc), window_(window), hooks_(std::move(hooks)) {
  setWindowTitle("Breakpoints");
  setFont(WindowFont());
  auto* v = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setFont(GridFont());
  v->addWidget(list_);

  auto* edit = new QHBoxLayout;
  definition_ = new QLineEdit(this);
  definition_->setFont(GridFont());
  definition_->setPlaceholderText("ADDRESS[:CONDITION]  or  FIRST-LAST[:CONDITION on VALUE]");
  edit->addWidget(definition_, 1);
  edit->addWidget(new QLabel("hits", this));
  hitCount_ = new QSpinBox(this);
  // Passed to the engine as an unsigned count.
  hitCount_->setRange(0, 1000000);
  edit->addWidget(hitCount_);
  v->addLayout(edit);

  auto* listButtons = new QHBoxLayout;
  addBreak_ = Button("Add breakpoint", this, listButtons);
  addWatch_ = Button("Add watchpoint", this, listButtons);
  change_ = Button("Change", this, listButtons);
  delete_ = Button("Delete", this, listButtons);
  v->addLayout(listButtons);

  auto* runButtons = new QHBoxLayout;
  QPushButton* over = Button("Step over (F8)", this, runButtons);
  QPushButton* out = Button("Step out (Shift+F8)", this, runButtons);
  QPushButton* toCursor = Button("Run to cursor (F4)", this, runButtons);
  v->addLayout(runButtons);

  auto* traceRow = new QHBoxLayout;
  traceRow->addWidget(new QLabel("Trace file", this));
  traceFile_ = new QLineEdit("trace.txt", this);
  traceRow->addWidget(traceFile_, 1);
  traceRow->addWidget(new QLabel("steps (0: to the next stop)", this));
  traceSteps_ = new QSpinBox(this);
  // 0 traces up to the next stop, as the label says.
  traceSteps_->setRange(0, 100000000);
  traceRow->addWidget(traceSteps_);
  trace_ = Button("Start trace", this, traceRow);
  v->addLayout(traceRow);

  auto* bottom = new QHBoxLayout;
  status_ = new QLabel(this);
  status_->setWordWrap(true);
  bottom->addWidget(status_, 1);
  QPushButton* symbols = Button("Load symbols...", this, bottom);
  v->addLayout(bottom);
  resize(620, 300);

  connect(addBreak_, &QPushButton::clicked, this, [this] { Add(false); });
  connect(addWatch_, &QPushButton::clicked, this, [this] { Add(true); });
  connect(change_, &QPushButton::clicked, this, [this] { Change(); });
  connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });
  // itemChanged also fires while Refresh fills the list; ItemChanged ignores those through
  // refreshing_.
  connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { ItemChanged(item); });
  connect(list_, &QListWidget::currentRowChanged, this, [this] { Picked(); });
  connect(over, &QPushButton::clicked, this, [this] { StepOver(); });
  connect(out, &QPushButton::clicked, this, [this] { StepOut(); });
  connect(toCursor, &QPushButton::clicked, this, [this] { RunToCursor(); });
  connect(trace_, &QPushButton::clicked, this, [this] { ToggleTrace(); });
  connect(symbols, &QPushButton::clicked, this, [this] { BrowseSymbols(); });

  // The debug window's keys.
  const auto key = [this](QKeySequence seq, std::function<void()> fn) {
    // Parented to the debug window in window context, so these keys work while the debug window is
    // active, not this one.
    auto* s = new QShortcut(seq, window_);
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, this, std::move(fn));
  };
  key(QKeySequence(Qt::Key_F8), [this] { StepOver(); });
  key(QKeySequence(Qt::SHIFT | Qt::Key_F8), [this] { StepOut(); });
  key(QKeySequence(Qt::Key_F4), [this] { RunToCursor(); });
  // Refreshes before showing, so the list matches the engine.
  key(QKeySequence(Qt::CTRL | Qt::Key_B), [this] {
    Refresh();
    show();
    raise();
  });
  Refresh();
}

void DebuggerTools::Say(const std::string& text) { status_->setText(QString::fromStdString(text)); }

void DebuggerTools::Resume() {
  // Hiding the debug window runs the machine on; WindowHidden arms the engine.
  window_->hide();
}

// When the engine's StepOver returns true, the machine resumes. Otherwise the hooks do a single
// step and bring the window up to date.
void DebuggerTools::StepOver() {
  if (!window_->isVisible()) return;
  if (engine_.StepOver()) {
    Resume();
    return;
  }
  hooks_.singleStep();
  hooks_.changed();
}

void DebuggerTools::StepOut() {
  // Does nothing unless the debug window is shown, that is, the machine is stopped.
  if (!window_->isVisible()) return;
  engine_.StepOut();
  Resume();
}

void DebuggerTools::RunToCursor() {
  if (!window_->isVisible()) return;
  engine_.RunTo(hooks_.cursor());
  Resume();
}

// On an error the definition stays in the field for correcting; success clears it and the status.
void DebuggerTools::Add(bool watch) {
  const std::string definition = definition_->text().toStdString();
  const auto error = watch ? engine_.AddWatchpoint(definition)
                           : engine_.AddBreakpoint(definition, static_cast<std::uint32_t>(hitCount_->value()));
  if (error) {
    Say(*error);
    return;
  }
  Say("");
  definition_->clear();
  Refresh();
}

void DebuggerTools::Change() {
  QListWidgetItem* item = list_->currentItem();
  if (!item) return;
  // The row's stored index, not its list row, picks the engine entry.
  const auto index = static_cast<std::size_t>(item->data(kIndexRole).toInt());
  const std::string definition = definition_->text().toStdString();
  std::optional<std::string> error;
  if (item->data(kWatchRole).toBool()) {
    // A watchpoint is changed by replacing it.
    const bool enabled = engine_.Watchpoints()[index].enabled;
    error = engine_.AddWatchpoint(definition);
    if (!error) {
      engine_.RemoveWatchpoint(index);
      engine_.SetWatchpointEnabled(engine_.Watchpoints().size() - 1, enabled);
    }
  } else {
    error = engine_.EditBreakpoint(index, definition, static_cast<std::uint32_t>(hitCount_->value()));
  }
  // Without an error the empty string clears the status.
  Say(error.value_or(""));
  Refresh();
}

void DebuggerTools::Delete() {
  QListWidgetItem* item = list_->currentItem();
  if (!item) return;
  // Removing an entry shifts the later indices; Refresh renumbers the rows from the engine.
  const auto index = static_cast<std::size_t>(item->data(kIndexRole).toInt());
  if (item->data(kWatchRole).toBool()) engine_.RemoveWatchpoint(index);
  else engine_.RemoveBreakpoint(index);
  Refresh();
}

// A checkbox toggle enables or disables the entry in the engine; toggles made while Refresh builds
// items are ignored.
void DebuggerTools::ItemChanged(QListWidgetItem* item) {
  if (refreshing_) return;
  const auto index = static_cast<std::size_t>(item->data(kIndexRole).toInt());
  const bool on = item->checkState() == Qt::Checked;
  if (item->data(kWatchRole).toBool()) engine_.SetWatchpointEnabled(index, on);
  else engine_.SetBreakpointEnabled(index, on);
}

void DebuggerTools::Picked() {
  QListWidgetItem* item = list_->currentItem();
  // Copies the picked entry's definition, and a breakpoint's hit count, into the fields, so Change
  // starts from them.
  if (!item || refreshing_) return;
  const auto index = static_cast<std::size_t>(item->data(kIndexRole).toInt());
  if (item->data(kWatchRole).toBool()) {
    definition_->setText(QString::fromStdString(engine_.WatchpointSpecText(index)));
  } else {
    definition_->setText(QString::fromStdString(engine_.BreakpointSpecText(index)));
    hitCount_->setValue(static_cast<int>(engine_.Breakpoints()[index].hitCount));
  }
}

void DebuggerTools::ToggleTrace() {
  if (engine_.Tracing()) {
    engine_.StopTrace();
    // TraceLines is read after stopping, so the count is the final one.
    Say("trace stopped: " + std::to_string(engine_.TraceLines()) + " steps written");
  } else if (const auto error = engine_.StartTrace(traceFile_->text().toStdString(),
                                                   static_cast<std::uint64_t>(traceSteps_->value()))) {
    Say(*error);
  } else {
    Say("tracing into " + traceFile_->text().toStdString() + " while the machine runs");
  }
  Refresh();
}

// Returns the error so callers can report it too; the changed hook brings the debug window up to
// date after loading.
std::optional<std::string> DebuggerTools::LoadSymbolFile(const std::string& path) {
  const auto error = LoadSymbols(path, engine_.Symbols());
  Say(error ? "cannot load " + path + ": " + *error
            : std::to_string(engine_.Symbols().Size()) + " symbols loaded");
  hooks_.changed();
  return error;
}

void DebuggerTools::LoadMatchingSymbols(const std::string& folder) {
  // At the start: the panels show the labels when the window is first shown.
  common::LoadMatchingSymbols(folder, engine_.Symbols());
}

void DebuggerTools::BrowseSymbols() {
  // Cancelling returns an empty name, and nothing is loaded.
  const QString file = QFileDialog::getOpenFileName(this, "Load symbols", QString(), "Symbol files (*.sym);;All files (*)");
  if (!file.isEmpty()) LoadSymbolFile(file.toStdString());
}

void DebuggerTools::WindowShown() {
  // The reason is read and then cleared, so each stop is reported once; an empty reason blanks the
  // status.
  engine_.ClearOneShot();
  const std::string why = DescribeStop(engine_.LastStop(), engine_.Access());
  engine_.ClearStop();
  Say(why.empty() ? "" : "stopped: " + why);
  Refresh();
  // A stop of the engine shows its reason here.
  if (reopen_ || !why.empty()) show();
  // reopen_ applies to one show only.
  reopen_ = false;
}

void DebuggerTools::WindowHidden() {
  // Remembers whether this window was open for the next WindowShown, then hides it while the
  // machine runs.
  reopen_ = isVisible();
  hide();
  engine_.Arm(rc_);
}

// Refills the list with refreshing_ set, so the signals raised by clear, setCheckState and
// setCurrentRow do nothing. Breakpoints come first as B1, B2 and so on, then watchpoints as W1,
// W2. The selected row number is restored while it is still in range.
void DebuggerTools::Refresh() {
  refreshing_ = true;
  const int row = list_->currentRow();
  list_->clear();
  const auto add = [this](const std::string& text, bool enabled, bool watch, std::size_t index) {
    auto* item = new QListWidgetItem(QString::fromStdString(text), list_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
    item->setData(kWatchRole, watch);
    item->setData(kIndexRole, static_cast<int>(index));
  };
  for (std::size_t i = 0; i < engine_.Breakpoints().size(); ++i) {
    const Breakpoint& b = engine_.Breakpoints()[i];
    std::string text = "B" + std::to_string(i + 1) + "  " + engine_.BreakpointSpecText(i) + "  hits " +
                       std::to_string(b.hits);
    // A target appears only above 1: 3 hits with a count of 5 shows "hits 3/5"; with 0 or 1 it
    // shows "hits 3".
    if (b.hitCount > 1) text += "/" + std::to_string(b.hitCount);
    add(text, b.enabled, false, i);
  }
  for (std::size_t i = 0; i < engine_.Watchpoints().size(); ++i) {
    add("W" + std::to_string(i + 1) + "  " + engine_.WatchpointSpecText(i), engine_.Watchpoints()[i].enabled, true, i);
  }
  if (row >= 0 && row < list_->count()) list_->setCurrentRow(row);
  // The button's label follows the engine's tracing state after every rebuild.
  trace_->setText(engine_.Tracing() ? "Stop trace" : "Start trace");
  refreshing_ = false;
}

}  // namespace common::debugui
