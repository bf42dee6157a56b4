// The main window, "FX-870P": the machine itself. A borderless window of the
// front panel's size (times the "Scale" setting) showing "face.bmp" with the
// LCD at (54, 36) and the keys pressed with the mouse or the PC keyboard.
// Every pixel comes from the back buffer; the LCD and the keys are drawn
// into it and only the rectangles that changed are repainted.
//
// The window owns the machine and its three timers: RunTimer (the 10 ms run
// slice; the next tick waits 10 ms after the previous one returned, so ticks
// never overlap), RefreshTimer (50 ms, the LCD) and SecTimer (1 s, the
// machine's clock). Closing it, by any way, stops the timers and saves
// "register.bin" and "ram0.bin".
#pragma once

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "common/qt/Messages.h"
#include "kelvo/core/FrontPanel.h"
#include "kelvo/core/LcdPicture.h"
#include "kelvo/core/Machine.h"

namespace kelvo::app {

using common::qt::MessageKind;
using common::qt::MessageSink;

// Set in the environment, it keeps the message boxes away.
inline constexpr char kNoDialogsVariable[] = "KELVO_NO_DIALOGS";
// Boxes, and standard error as "kelvo: ...".
MessageSink DefaultMessageSink();

class TDebugForm;
class TCommForm;

struct MainFormOptions {
  // The folder the machine's files are read from and saved into.
  std::filesystem::path dir = ".";
  // Where load and save warnings go; empty: DefaultMessageSink().
  MessageSink messages;
  // False: the timers are never started and the caller runs the handlers
  // (tests that need the machine to move in exact steps).
  bool startTimers = true;
};

// What the window repainted, for the CPU-usage benchmark.
struct PaintStats {
  std::uint64_t paints = 0;
  std::uint64_t pixels = 0;  // window pixels repainted, summed
};

class TMainForm final : public QWidget {
  Q_OBJECT

 public:
  explicit TMainForm(MainFormOptions options);
  ~TMainForm() override;

  // The debugger and serial windows that F3 and F4 show (either may be null).
  void SetWindows(TDebugForm* debug, TCommForm* comm);

  Machine& machine() { return *machine_; }
  int Scale() const { return scale_; }
  const QImage& BackBuffer() const { return backBuffer_; }
  const PaintStats& Paints() const { return paintStats_; }
  bool TimersActive() const { return runTimer_.isActive() || refreshTimer_.isActive() || secTimer_.isActive(); }

 public slots:
  void OnRunTimer();
  void OnRefreshTimer();
  void OnSecTimer();

 signals:
  // A press off the keys handed the window to the window system to move.
  void dragStarted();
  // The close sequence has run: the machine is saved.
  void closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void FormKeyDown(int qtKey);
  void FormKeyPress(const QString& text);
  void FormMouseDown(QPoint p);
  void FormMouseUp();
  void FormDeactivate();

  void Warn(const QString& text);
  QImage LoadBitmap(const char* name);
  QPoint ToPanel(QPointF windowPos) const;
  void UpdatePanel(const QRect& panelRect);
  void ShowLcdChanges();
  void ReleaseMouseKeyAt(int x, int y);
  void MoveKeyFace(const PanelKey& key, int from, int to);
  void DrawKeyFrame(const PanelKey& key, bool pressed);

  MainFormOptions options_;
  std::unique_ptr<Machine> machine_;
  LcdPicture lcdPicture_;
  int scale_ = 1;
  QImage backBuffer_;
  // "keys.bmp" with white made transparent.
  QImage keyFrames_;
  // Null once the windows are gone, whatever the order of destruction.
  QPointer<TDebugForm> debug_;
  QPointer<TCommForm> comm_;
  QTimer runTimer_;
  QTimer refreshTimer_;
  QTimer secTimer_;
  bool shown_ = false;
  bool running_ = false;
  bool closed_ = false;
  PaintStats paintStats_;
};

}  // namespace kelvo::app
