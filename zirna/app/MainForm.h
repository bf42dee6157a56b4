// The main window, "ZIRNA": the machine itself. A borderless window of the
// front panel's size (745 x 700, times the "Scale" setting) showing
// "face.bmp" with the LCD drawn at (70, 110) and the watch at (255, 237);
// keys are pressed on it with the mouse or the PC keyboard. Every pixel
// comes from the back buffer (FaceBitmap), and only the rectangles that
// changed are repainted.
//
// The window owns the machine, the run control and four timers: RunTimer
// (the run loop; each tick waits 10 ms after the previous one returned, so
// ticks never overlap), RefreshTimer (32 ms, the LCD), CursorTimer (400 ms,
// the cursor's blink) and WatchTimer (167 ms, the watch). Closing it, by any
// way, stops the timers and saves "ram.bin".
#pragma once

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>

#include "zirna/core/Display.h"
#include "zirna/core/Images.h"
#include "zirna/core/RunLoop.h"

namespace zirna::app {

class TDebugForm;

// Where the program's messages go: every one is a warning about a file
// that failed to load or to save. Tests pass a sink that collects them.
using MessageSink = std::function<void(QWidget* parent, const QString& text)>;

// Set in the environment, it keeps the message boxes away.
inline constexpr char kNoDialogsVariable[] = "ZIRNA_NO_DIALOGS";
// Boxes, and standard error as "zirna: ...".
MessageSink DefaultMessageSink();

struct MainFormOptions {
  // The folder the machine's files are read from and "ram.bin" saved into.
  std::filesystem::path dir = ".";
  // Where load and save warnings go; empty: DefaultMessageSink().
  MessageSink messages;
  // False: the timers never start and the caller runs the handlers itself
  // (tests that move the machine in exact ticks).
  bool startTimers = true;
  // The watch's clock; empty: the PC's local date and time.
  std::function<WatchTime()> clock;
};

class TMainForm final : public QWidget {
  Q_OBJECT

 public:
  explicit TMainForm(MainFormOptions options);
  ~TMainForm() override;

  // The debugger window that F3 and the run loop's stops show (may be null).
  void SetDebugForm(TDebugForm* debug);

  Machine& machine() { return *machine_; }
  RunControl& run() { return run_; }
  const Settings& settings() const { return settings_; }
  DisplayState& display() { return *display_; }
  const QImage& FaceBitmap() const { return faceBitmap_; }
  int Scale() const { return settings_.Scale; }
  bool IsClosed() const { return closed_; }

 public slots:
  void OnRunTimer();
  void OnRefreshTimer();
  void OnCursorTimer();
  void OnWatchTimer();

 signals:
  // A press off the keys handed the window to the window system to move.
  void dragStarted();
  // The close sequence has run: "ram.bin" is saved.
  void closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void FormPaint(const QRegion& region);
  void FormClose();
  void Warn(const std::string& text);
  void ShowDebugWindow();
  QPoint ToPanel(QPointF windowPos) const;
  void UpdatePanel(const Rect& panelRect);

  MainFormOptions options_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<DisplayState> display_;
  RunControl run_;
  Settings settings_;
  ImageLoad load_;
  QImage faceBitmap_;  // the back buffer: the front panel as the window shows it
  QPointer<TDebugForm> debug_;
  QTimer runTimer_;
  QTimer refreshTimer_;
  QTimer cursorTimer_;
  QTimer watchTimer_;
  bool shown_ = false;
  bool running_ = false;
  bool closed_ = false;
};

}  // namespace zirna::app
