// Turns SIGINT and SIGTERM into a Qt signal on the GUI thread, so the server
// stops through its event loop and closes the image and the log properly.
#pragma once

#include <QObject>
#include <QSocketNotifier>

namespace pellum {

class StopSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; one instance per program.
  explicit StopSignals(QObject* parent = nullptr);
  ~StopSignals() override;

 signals:
  void stopRequested(int signalNumber);

 private:
  void OnPipe();

  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace pellum
