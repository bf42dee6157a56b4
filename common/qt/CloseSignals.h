// Ctrl+C in the terminal (SIGINT), a plain kill (SIGTERM) and the terminal
// closing (SIGHUP) as a Qt signal on the GUI thread, so that a program closes
// its window or stops its event loop, saving what it must, instead of dying
// on the spot. SIGHUP is left alone when the program was started with it
// ignored (nohup): then the terminal closing does not end it.
//
// No code runs inside a signal handler: the two signals are blocked in every
// thread and read from a signalfd that a QSocketNotifier watches. A blocked
// signal waits, pending, until it is read, so nothing is lost whenever it
// comes: before the notifier exists (while the application starts), while a
// modal start-up warning box has the event loop (Requested() remembers it
// for the code that connects afterwards), or aimed at a thread Qt started
// (those threads inherit the blocked mask from main()).
#pragma once

#include <QObject>

class QSocketNotifier;

namespace common::qt {

class CloseSignals final : public QObject {
  Q_OBJECT

 public:
  // Call first in main(), before the application object starts any thread:
  // blocks the signals for this thread and every thread to come.
  static void BlockEarly();

  // Starts reading the signals (blocking them here too, should BlockEarly()
  // have been missed). If no signalfd can be had, they are unblocked again
  // and end the program as usual. One instance per process.
  explicit CloseSignals(QObject* parent = nullptr);
  // Reads what is still pending and gives the signals back their default
  // action: from now on Ctrl+C ends the program at once.
  ~CloseSignals() override;

  // A signal has arrived, also one read before anything was connected.
  bool Requested() const { return lastSignal_ != 0; }
  // SIGINT, SIGTERM or SIGHUP, the latest that arrived; 0 before any.
  int LastSignal() const { return lastSignal_; }

 signals:
  void closeRequested(int signalNumber);

 private:
  void ReadPending();

  int fd_ = -1;
  int lastSignal_ = 0;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace common::qt
