// The serial transfer window, "Comm. Window": the far end of the machine's
// serial line. It feeds a PC file to the machine's receiver (Send), or writes
// every byte the machine sends into a PC file (Receive). The transfer itself
// (flow control, end of file, char delay, progress arithmetic) is the core's
// CommTransfer; this window sets its options, runs its buttons and shows its
// state. Closing the window only hides it; a transfer goes on while hidden.
//
// "Far end" chooses who serves the line: these transfers, or a program on
// the PC through the core's SerialLink (a pseudo-terminal, a TCP port
// listened on, or a TCP connection to a host), opened and closed with the
// Open/Close button. The link's name and state show under it, and its events
// (the terminal's name, connections) go to standard error too. The main
// window polls the link from its run timer (PollLink).
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>

#include "common/qt/Messages.h"
#include "common/qt/SkinWindow.h"
#include "kelvo/shell/Comm.h"
#include "kelvo/shell/SerialLink.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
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
  SerialLink& Link() { return link_; }
  QString StatusText() const;
  // The link's line under the far-end choice.
  QString LinkStatusText() const;
  // Serves the link, if one is open: called by the run timer after each tick.
  void PollLink();
  // Send with the file name given (a file dropped on the main window), with
  // the window's options; false while a transfer runs or a PC link is open.
  bool SendFile(const QString& name);

 public slots:
  void SendButtonClick();
  void RecvButtonClick();
  void StopButtonClick();
  // Opens the chosen far end, or closes the open link.
  void LinkButtonClick();
  // Brings the controls up to date with the transfer, which the run slice
  // advances (and may end) between the window's events.
  void SyncView();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CommFormCreate();
  void StartWatching();
  // Returns the column's width.
  int CreateFarEndControls(int left);
  void FarEndChanged(int index);
  void EndLink();

  SerialLine& line_;
  CommTransfer transfer_;
  SerialLink link_;
  bool linkOpen_ = false;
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
  QComboBox* farEndBox_ = nullptr;
  QLabel* farEndLabel_ = nullptr;
  QLineEdit* farEndEdit_ = nullptr;
  QPushButton* linkButton_ = nullptr;
  QLabel* linkStatusLabel_ = nullptr;
};

}  // namespace kelvo::app
