#include "kelvo/app/DebugForm.h"

#include <QHideEvent>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kelvo::app {

TDebugForm::TDebugForm(RunControl& run, QWidget* parent) : QWidget(parent, Qt::Window), run_(run) {
  setWindowTitle("Debug Window");
  resize(633, 437);
  // Closing this window only hides it; the program ends with the main window.
  setAttribute(Qt::WA_QuitOnClose, false);
  auto* note = new QLabel("The machine is stopped while this window is open.\nClose it to let the machine run on.", this);
  note->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(note);
}

// Minimizing and restoring (spontaneous events from the window system) do
// not stop or resume the machine; showing and hiding the window do.
void TDebugForm::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) run_.StopFlag = true;
  QWidget::showEvent(event);
}

void TDebugForm::hideEvent(QHideEvent* event) {
  if (!event->spontaneous()) {
    run_.StopFlag = false;
    run_.SkipTicks = kResumeSkipTicks;
  }
  QWidget::hideEvent(event);
}

}  // namespace kelvo::app
