// Turns SIGINT and SIGTERM (Ctrl+C in the terminal, a plain kill) into a Qt
// signal delivered by the event loop, so that the program closes its main
// window, which saves the machine, instead of dying on the spot. The signal
// handler only writes a byte into a socket pair (the one thing a handler may
// safely do); a QSocketNotifier reads it on the GUI thread.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace kelvo::app {

class SignalCloser final : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers. One instance per process.
  explicit SignalCloser(QObject* parent = nullptr);
  ~SignalCloser() override;

 signals:
  // SIGINT or SIGTERM arrived.
  void closeRequested();

 private:
  void ReadPending();

  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kelvo::app
