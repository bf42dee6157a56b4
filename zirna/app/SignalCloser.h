// Ctrl+C in the terminal (SIGINT) and a plain kill (SIGTERM) close the main
// window, which saves "ram.bin", instead of ending the program on the spot.
// The two signals are blocked in every thread and read from a signalfd on
// the GUI thread, so no code runs inside a signal handler.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace zirna::app {

class SignalCloser final : public QObject {
  Q_OBJECT

 public:
  // Call first in main(), before Qt starts any thread: blocks the signals
  // for the threads to come.
  static void BlockCloseSignals();

  // Starts reading the blocked signals; if that fails they are unblocked
  // again and end the program as usual.
  explicit SignalCloser(QObject* parent = nullptr);
  ~SignalCloser() override;

  // A signal has arrived (also before anything was connected).
  bool Requested() const { return requested_; }

 signals:
  void closeRequested();

 private:
  void ReadPending();

  int fd_ = -1;
  bool requested_ = false;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace zirna::app
