#include "zirna/app/DebugForm.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

namespace zirna::app {
namespace {

constexpr int kWidth = 625;
constexpr int kHeight = 373;

}  // namespace

TDebugForm::TDebugForm(Machine& machine, RunControl& run, QWidget* parent)
    : QWidget(parent, Qt::Window), machine_(machine), run_(run) {
  setWindowTitle("Debug Window");
  resize(kWidth, kHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

// Only the program's own show and hide count: a window manager minimizing
// or restoring the window does not start or stop the machine.
void TDebugForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) DebuggerShown(run_);
}

void TDebugForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) DebuggerHidden(run_);
}

}  // namespace zirna::app
