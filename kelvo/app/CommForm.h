// The serial transfer window, "Comm. Window": the far end of the machine's
// serial line. It feeds a PC file to the machine's receiver (Send), or writes
// every byte the machine sends into a PC file (Receive). The transfer itself
// (flow control, end of file, char delay, progress arithmetic) is the core's
// CommTransfer; this window sets its options, runs its buttons and shows its
// state. Closing the window only hides it; a transfer goes on while hidden.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>

#include "common/qt/Messages.h"
#include "common/qt/SkinWindow.h"
#include "kelvo/shell/Comm.h"

class QCheckBox;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStatusBar;

namespace kelvo::app {

using common::qt::MessageKind;
using common::qt::MessageSink;

class TCommForm final : public QWidget {
  Q_OBJECT

 public:
  // Asks the user for a file: to read (Send) or to write (Receive), starting
  // in folder. An empty result means cancelled.
  using FileChooser = std::function<QString(bool forWriting, const QString& folder)>;

  // Serves line (the machine's serial line) from now on; the dialogs start
  // in folder. When first shown, the window places itself beside besideOf
  // (the main window), so that it leaves the LCD in view.
  TCommForm(SerialLine& line, const std::filesystem::path& folder, MessageSink messages,
            common::qt::SkinWindow* besideOf);
  ~TCommForm() override;

  void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
  CommTransfer& Transfer() { return transfer_; }
  QString StatusText() const;
  // Send with the file name given (a file dropped on the main window), with
  // the window's options; false while a transfer runs.
  bool SendFile(const QString& name);

 public slots:
  void SendButtonClick();
  void RecvButtonClick();
  void StopButtonClick();
  // Brings the controls up to date with the transfer, which the run slice
  // advances (and may end) between the window's events.
  void SyncView();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CommFormCreate();
  void StartWatching();

  SerialLine& line_;
  CommTransfer transfer_;
  MessageSink messages_;
  common::qt::SkinWindow* besideOf_;
  QString folder_;
  FileChooser chooseFile_;
  bool placed_ = false;
  // Runs while a transfer runs, to show its progress and its end.
  QTimer watch_;

  QProgressBar* sendProgressBar_ = nullptr;
  QPushButton* sendButton_ = nullptr;
  QSpinBox* delaySpinEdit_ = nullptr;
  QCheckBox* flowCheckBox_ = nullptr;
  QCheckBox* appendEofCheckBox_ = nullptr;
  QPushButton* recvButton_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QCheckBox* stopEofCheckBox_ = nullptr;
  QStatusBar* commStatusBar_ = nullptr;
};

}  // namespace kelvo::app
