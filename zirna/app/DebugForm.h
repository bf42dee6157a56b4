// The debugger window, "Debug Window". While it is shown the run loop
// executes nothing; hiding it resumes running 30 ticks later. For now the
// window is an empty placeholder: it only keeps that run-control protocol,
// so the main window can already open it with F3 and when a step count runs
// out or the breakpoint is reached.
#pragma once

#include <QWidget>

#include "zirna/core/Def.h"
#include "zirna/core/RunLoop.h"

namespace zirna::app {

class TDebugForm final : public QWidget {
  Q_OBJECT

 public:
  TDebugForm(Machine& machine, RunControl& run, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  Machine& machine_;
  RunControl& run_;
};

}  // namespace zirna::app
